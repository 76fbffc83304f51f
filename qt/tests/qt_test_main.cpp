// The tests run inside a Qt program, as the plug-in always does.
#include <gtest/gtest.h>

#include <QGuiApplication>

int main(int argc, char **argv) {
  QGuiApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
