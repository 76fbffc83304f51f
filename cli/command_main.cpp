// The entry of every command: its arguments, as RunCommand takes them.
#include "cli/command.h"

#ifdef _WIN32
#include <windows.h>

int wmain(int argc, wchar_t **argv) {
  std::vector<Argument> arguments;
  for (int i = 1; i < argc; ++i) {
    Argument argument;
    argument.native = argv[i];
    argument.text = DisplayName(Path(argument.native));
    arguments.push_back(std::move(argument));
  }
  return RunCommand(arguments);
}
#else
int main(int argc, char **argv) {
  std::vector<Argument> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back({argv[i], argv[i]});
  return RunCommand(arguments);
}
#endif
