// The loader as glycin meets it: the program runs with one end of a socket
// pair on its standard input, and GDBus, on the other end, is the server
// that calls glycin's loader interface and checks the answers against the
// bit-by-bit reference decoder.
#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <ifquill.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/reference_lzss.h"
#include "tests/support/shot_files.h"
#include "tools/best_shot_writer.h"

// Starts a loader process per protocol test, sends it files through Init, asks for pictures
// through Frame, and compares sizes, pixels and error names with what the reference decoder and
// the library give. Loader owns the process and the D-Bus connection; Reply and Frame own what one
// call brought back and release it at the end of their scope. Init has to come before Frame, since
// a Frame with no picture loaded is expected to fail. FramePixels then checks the memory file
// itself and turns it into plain rows for comparison. The last test leaves the protocol aside and
// checks the launcher alone.
extern char **environ;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr char kPath[] = "/org/gnome/glycin";
constexpr char kInterface[] = "org.gnome.glycin.Loader";
// Expected in the frame's format field. The stride and row checks go with it and count three bytes
// a pixel.
constexpr std::uint32_t kR8g8b8 = 7;

// Holds either a value, with descriptors if some came, or an error name and text. It owns both
// pointers, so it cannot be copied: a copy would release them twice. Loader::Call overwrites the
// pointers without releasing old ones, so use a fresh Reply for each call.
struct Reply {
  GVariant *value = nullptr;
  GUnixFDList *fds = nullptr;
  std::string error_name, error_text;
  Reply() = default;
  Reply(const Reply &) = delete;
  Reply &operator=(const Reply &) = delete;
  ~Reply() {
    if (value) g_variant_unref(value);
    if (fds) g_object_unref(fds);
  }
  // Takes ownership of the error and frees it; null means the call succeeded and leaves the
  // strings empty. The name must be read before the strip, because for an error name GDBus has no
  // registration for, the name is carried in the message text that the strip removes. A local
  // failure such as a timeout has no remote name and gets the placeholder, so it cannot pass for
  // an expected D-Bus error.
  void TakeError(GError *error) {
    if (error == nullptr) return;
    gchar *name = g_dbus_error_get_remote_error(error);
    error_name = name ? name : "(not a remote error)";
    g_free(name);
    g_dbus_error_strip_remote_error(error);
    error_text = error->message;
    g_error_free(error);
  }
};

// The frame glycin takes: the memory file as it came, and what it says.
struct Frame {
  std::uint32_t width = 0, height = 0, stride = 0, format = 0;
  // Stays -1 when no frame came, and the destructor then closes nothing.
  int fd = -1;
  ~Frame() {
    if (fd >= 0) close(fd);
  }
};

// One loader process, and GDBus as glycin's side of its connection.
class Loader {
 public:
  // A constructor cannot use ASSERT, which returns a value-less failure from a function, so
  // failures here are only recorded; tests check Connected() before going on.
  Loader() {
    int pair[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on standard input does not inherit close-on-exec, while both original ends do.
    // The child therefore keeps its own end as descriptor 0 and nothing else of the pair.
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
    // The loader alone, or through a launcher (IFQUILL_GLYCIN_LAUNCHER).
    std::vector<char *> argv;
    // The order makes the argument list: with both variables set, argv[0] is the launcher and the
    // loader's path is its argument; with only the second set, the loader is started directly. An
    // empty variable counts as unset.
    for (const char *name : {"IFQUILL_GLYCIN_LAUNCHER", "IFQUILL_GLYCIN_LOADER"}) {
      const char *value = std::getenv(name);
      if (value != nullptr && *value != '\0') argv.push_back(const_cast<char *>(value));
    }
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copy by now. If this one stayed open, the test would not see the
    // connection end when the loader dies.
    close(pair[1]);
    GError *error = nullptr;
    // The GSocket takes over pair[0], which is why it is not closed by hand, and the stream and
    // the connection each keep their own reference to what they wrap.
    GSocket *socket = g_socket_new_from_fd(pair[0], &error);
    EXPECT_NE(socket, nullptr);
    GSocketConnection *stream = g_socket_connection_factory_create_connection(socket);
    g_object_unref(socket);
    gchar *guid = g_dbus_generate_guid();
    // glycin's side: the server of a peer-to-peer connection, anonymous.
    connection_ = g_dbus_connection_new_sync(
        G_IO_STREAM(stream), guid,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_SERVER |
                                          G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_ALLOW_ANONYMOUS),
        nullptr, nullptr, &error);
    g_free(guid);
    g_object_unref(stream);
    EXPECT_NE(connection_, nullptr) << (error ? error->message : "");
    if (error) g_error_free(error);
  }

  // The loader ends cleanly once glycin closes the connection.
  ~Loader() {
    if (connection_) {
      // Closing must come before waitpid: the loader is expected to run until its connection ends,
      // so waiting first could block for good. A loader killed by a signal, such as SIGSYS under
      // the launcher, fails the check below.
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    int status = -1;
    EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }

  bool Connected() const { return connection_ != nullptr; }

  // Blocks for at most 20 seconds. The bus name is null because a peer-to-peer connection has no
  // bus to route by. With a reply_type, GDBus turns an answer of another type into an error; null
  // accepts an answer of whatever type.
  void Call(const char *member, GVariant *arguments, const char *reply_type, GUnixFDList *fds,
            Reply &reply) {
    GError *error = nullptr;
    reply.value = g_dbus_connection_call_with_unix_fd_list_sync(
        connection_, nullptr, kPath, kInterface, member, arguments,
        reply_type ? G_VARIANT_TYPE(reply_type) : nullptr, G_DBUS_CALL_FLAGS_NONE, 20000, fds,
        &reply.fds, nullptr, &error);
    reply.TakeError(error);
  }

  // Init with the file written into a socket, as glycin streams it, from
  // another thread while the loader reads.
  void Init(const Bytes &file, Reply &reply, const char *mime_type = "image/x-best-shot") {
    GVariantBuilder details;
    g_variant_builder_init(&details, G_VARIANT_TYPE("a{sv}"));
    // A handle in a D-Bus body is an index into the descriptor list sent along, not a descriptor
    // number. The builder is used up by g_variant_new, so this callback may run only once for each
    // initialised builder.
    CallWithFile(file, reply, [&](GUnixFDList *fds, int index) {
      Call("Init", g_variant_new("((hsa{sv}))", index, mime_type, &details), "(uua{sv})", fds,
           reply);
    });
  }

  // Runs `call` with a descriptor list holding the reading end and that end's index in it. The
  // list duplicates the descriptor, so the original is closed at once.
  template <typename CallFunction>
  void CallWithFile(const Bytes &file, Reply &, CallFunction call) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    GUnixFDList *fds = g_unix_fd_list_new();
    int index = g_unix_fd_list_append(fds, pair[0], nullptr);
    close(pair[0]);
    // A socket buffers only so much, so writing a large file before the call could block with
    // nobody reading. One send may take only part of the rest, hence the loop. Closing the
    // descriptor is what marks the end of the file; for an empty file that is all the thread does.
    std::thread writer([&file, fd = pair[1]] {
      std::size_t at = 0;
      while (at < file.size()) {
        ssize_t sent = send(fd, file.data() + at, file.size() - at, MSG_NOSIGNAL);
        if (sent <= 0) break;
        at += static_cast<std::size_t>(sent);
      }
      close(fd);
    });
    call(fds, index);
    // The thread refers to the caller's `file`, so it must end before this returns.
    writer.join();
    g_object_unref(fds);
  }

  // Without ask_scale the options stay empty. When the call fails, `frame` keeps its zeros and -1,
  // and the reason is in `reply`.
  void RequestFrame(Frame &frame, Reply &reply, bool ask_scale = false,
                    std::uint32_t scale_width = 0, std::uint32_t scale_height = 0) {
    GVariantBuilder request;
    g_variant_builder_init(&request, G_VARIANT_TYPE("a{sv}"));
    if (ask_scale)
      g_variant_builder_add(&request, "{sv}", "scale",
                            g_variant_new("(uu)", scale_width, scale_height));
    Call("Frame", g_variant_new("(a{sv})", &request), "(uuuuh(tu)a{sv})", nullptr, reply);
    if (reply.value == nullptr) return;
    gint32 handle;
    guint64 seconds;
    guint32 nanoseconds;
    GVariant *details;
    // The @ hands out the dictionary as a GVariant with a reference of its own, released below.
    g_variant_get(reply.value, "(uuuuh(tu)@a{sv})", &frame.width, &frame.height, &frame.stride,
                  &frame.format, &handle, &seconds, &nanoseconds, &details);
    g_variant_unref(details);
    EXPECT_EQ(seconds, 0u);
    EXPECT_EQ(nanoseconds, 0u);
    ASSERT_NE(reply.fds, nullptr);
    ASSERT_EQ(g_unix_fd_list_get_length(reply.fds), 1);
    // This is a duplicate, so the frame's descriptor stays open after the Reply has released its
    // list.
    frame.fd = g_unix_fd_list_get(reply.fds, handle, nullptr);
  }

  // For tests that must build a message by hand instead of going through Call.
  GDBusConnection *Connection() const { return connection_; }

 private:
  pid_t pid_ = -1;
  GDBusConnection *connection_ = nullptr;
};

// The memory file's rows without their padding, checked as glycin takes it:
// sized as its stride says, its size sealed, and left for glycin to seal
// against writing once it has mapped the file.
Bytes FramePixels(const Frame &frame) {
  struct stat status;
  EXPECT_EQ(fstat(frame.fd, &status), 0);
  // Multiplied in 64 bits, so that a large stride times height cannot wrap and match a wrong size.
  EXPECT_EQ(static_cast<std::uint64_t>(status.st_size),
            static_cast<std::uint64_t>(frame.stride) * frame.height);
  int seals = fcntl(frame.fd, F_GET_SEALS);
  EXPECT_EQ(seals, F_SEAL_SHRINK | F_SEAL_GROW);
  std::size_t size = static_cast<std::size_t>(status.st_size);
  void *mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, frame.fd, 0);
  EXPECT_NE(mapped, MAP_FAILED);
  if (mapped == MAP_FAILED) return {};
  Bytes pixels;
  const std::uint8_t *rows = static_cast<const std::uint8_t *>(mapped);
  for (std::uint32_t row = 0; row < frame.height; ++row)
    pixels.insert(pixels.end(), rows + row * std::size_t{frame.stride},
                  rows + row * std::size_t{frame.stride} + frame.width * 3);
  // Must come before the sealing: the kernel refuses F_SEAL_WRITE while a shared writable mapping
  // of the file exists.
  munmap(mapped, size);
  EXPECT_EQ(fcntl(frame.fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL),
            0)
      << std::strerror(errno);
  return pixels;
}

// Looks up `format` as a key of the dictionary. "&s" lends a pointer into `details`, and the
// returned string is a copy that outlives it. A missing key, or a value that is not a string,
// gives "".
std::string Text(const char *format, GVariant *details) {
  const char *text = nullptr;
  return g_variant_lookup(details, format, "&s", &text) ? text : "";
}

class ShotTest : public testing::TestWithParam<ShotCase> {};

TEST_P(ShotTest, GivesTheSizeAndTheLibrarysPixels) {
  const ShotCase &shot = GetParam();
  Bytes file = DamagedShot(shot);
  Loader loader;
  ASSERT_TRUE(loader.Connected());
  Reply info;
  loader.Init(file, info);
  ASSERT_NE(info.value, nullptr) << info.error_name << ": " << info.error_text;
  std::uint32_t width, height;
  GVariant *details;
  g_variant_get(info.value, "(uu@a{sv})", &width, &height, &details);
  EXPECT_EQ(width, shot.width);
  EXPECT_EQ(height, shot.height);
  EXPECT_EQ(Text("format_name", details), "Best-shot screenshot");
  g_variant_unref(details);

  Frame frame;
  Reply reply;
  loader.RequestFrame(frame, reply);
  ASSERT_NE(reply.value, nullptr) << reply.error_name << ": " << reply.error_text;
  EXPECT_EQ(frame.width, shot.width);
  EXPECT_EQ(frame.height, shot.height);
  EXPECT_EQ(frame.stride, shot.width * 3u);
  EXPECT_EQ(frame.format, kR8g8b8);
  // Both sides decode the same damaged bytes, so the expected picture includes whatever the damage
  // does to it.
  EXPECT_EQ(FramePixels(frame), ReferenceRgb(file));
}

INSTANTIATE_TEST_SUITE_P(FrontEndShots, ShotTest, testing::ValuesIn(kFrontEndShots),
                         [](const auto &info) { return std::string(info.param.name); });

// One request and the frame it must give. OneSideLarger asks for 32 × 100 of a 64 × 48 picture:
// the width would fit but the height does not, so the whole 64 × 48 is expected rather than a
// frame scaled on one side.
struct ScaleCase {
  const char *name;
  std::uint32_t asked_width, asked_height;  // 0: no scale asked
  std::uint32_t width, height;              // what the frame must be
};

// A 64 × 48 shot, cut, so that black below counts in the averages too. A
// size the picture cannot give gets the whole frame.
const ScaleCase kScales[] = {
    {"Half", 32, 24, 32, 24},
    {"OddShape", 7, 5, 7, 5},
    {"OnePixel", 1, 1, 1, 1},
    {"OwnSize", 64, 48, 64, 48},
    {"LargerThanThePicture", 128, 96, 64, 48},
    {"ZeroWidth", 0, 24, 64, 48},
    {"OneSideLarger", 32, 100, 64, 48},
};

class ScaleTest : public testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleTest, GivesTheSmallerFrameAskedForAndNoLarger) {
  const ScaleCase &scale = GetParam();
  Bytes file = DamagedShot({"CutStream", 2, 64, 48, Damage::kCut});
  Loader loader;
  ASSERT_TRUE(loader.Connected());
  Reply info;
  loader.Init(file, info);
  ASSERT_NE(info.value, nullptr) << info.error_text;
  Frame frame;
  Reply reply;
  loader.RequestFrame(frame, reply, true, scale.asked_width, scale.asked_height);
  ASSERT_NE(reply.value, nullptr) << reply.error_text;
  EXPECT_EQ(frame.width, scale.width);
  EXPECT_EQ(frame.height, scale.height);
  // Rows are packed with no padding: the 7 × 5 case needs a stride of 21, not 24.
  EXPECT_EQ(frame.stride, scale.width * 3);
  EXPECT_EQ(FramePixels(frame), ReferenceScaledRgb(file, scale.width, scale.height));
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaleTest, testing::ValuesIn(kScales),
                         [](const auto &info) { return std::string(info.param.name); });

struct RefusalCase {
  const char *name;
  Bytes file;
  const char *error_name;
  int status;  // whose reason the message gives
};

// Changes its own copy, so the caller's bytes stay whole. `at` is not checked and must lie within
// the file.
Bytes WithByte(Bytes bytes, std::size_t at, std::uint8_t value) {
  bytes[at] = value;
  return bytes;
}

Bytes Shot(int kind, std::uint16_t width, std::uint16_t height) {
  BestShotFields fields;
  fields.kind = kind;
  fields.width = width;
  fields.height = height;
  return MakeBestShotFile(fields, CountingPixels(width, height), 104);
}

TEST(RefusalTest, EachRefusalGetsGlycinsErrorWithTheLibrarysReason) {
  const char *unsupported = "org.gnome.glycin.Error.UnsupportedImageFormat";
  const char *broken = "org.gnome.glycin.Error.LoadingError";
  const RefusalCase cases[] = {
      {"NotAShot", NotAShot(), unsupported, IFQUILL_ERR_WRONG_MAGIC},
      {"Empty", {}, broken, IFQUILL_ERR_TOO_SHORT},
      {"ZeroWidth", Shot(1, 0, 4), broken, IFQUILL_ERR_ZERO_WIDTH},
      {"ZeroHeight", Shot(2, 4, 0), broken, IFQUILL_ERR_ZERO_HEIGHT},
      {"UnknownKind", WithByte(Shot(1, 4, 4), 4, 3), broken, IFQUILL_ERR_UNKNOWN_KIND},
      {"UnknownSecondKindByte", WithByte(Shot(2, 4, 4), 5, 4), broken, IFQUILL_ERR_UNKNOWN_KIND},
  };
  // One process serves all the cases, so each refusal must also leave the connection usable for
  // the next.
  Loader loader;
  ASSERT_TRUE(loader.Connected());
  for (const RefusalCase &refusal : cases) {
    SCOPED_TRACE(refusal.name);
    Reply reply;
    loader.Init(refusal.file, reply);
    EXPECT_EQ(reply.value, nullptr);
    EXPECT_EQ(reply.error_name, refusal.error_name);
    // The library's reason only has to occur in the message, which may say more around it.
    EXPECT_NE(reply.error_text.find(ifquill_status_string(refusal.status)), std::string::npos)
        << reply.error_text;
    // Nothing of a refused picture is left to ask a frame of.
    Frame frame;
    Reply frame_reply;
    loader.RequestFrame(frame, frame_reply);
    EXPECT_EQ(frame_reply.error_name, broken);
  }
}

TEST(RefusalTest, AFileCutAnywhereInTheHeaderIsBroken) {
  Loader loader;
  ASSERT_TRUE(loader.Connected());
  for (int kind : {1, 2}) {
    Bytes whole = Shot(kind, 5, 3);
    // Starts at 0, the empty file, and stops one byte short of the minimum size, so each length in
    // between must give the same error.
    for (std::size_t cut = 0; cut < IFQUILL_MINIMUM_SIZE; ++cut) {
      SCOPED_TRACE("kind " + std::to_string(kind) + ", " + std::to_string(cut) + " bytes");
      Reply reply;
      loader.Init(Bytes(whole.begin(), whole.begin() + cut), reply);
      EXPECT_EQ(reply.error_name, "org.gnome.glycin.Error.LoadingError");
      EXPECT_NE(reply.error_text.find(ifquill_status_string(IFQUILL_ERR_TOO_SHORT)),
                std::string::npos);
    }
  }
  // And the connection goes on: the next whole shot loads.
  Reply reply;
  loader.Init(Shot(2, 5, 3), reply);
  EXPECT_NE(reply.value, nullptr) << reply.error_text;
}

TEST(ProtocolTest, AnotherInitReplacesThePicture) {
  Loader loader;
  ASSERT_TRUE(loader.Connected());
  // The two differ in kind and size, so leftovers of the first would show: 9 × 7 makes 189 bytes
  // of pixels, 3 × 11 makes 99.
  Bytes first = Shot(1, 9, 7), second = Shot(2, 3, 11);
  for (const Bytes *file : {&first, &second}) {
    Reply info;
    loader.Init(*file, info);
    ASSERT_NE(info.value, nullptr);
  }
  Frame frame;
  Reply reply;
  loader.RequestFrame(frame, reply);
  ASSERT_NE(reply.value, nullptr);
  EXPECT_EQ(FramePixels(frame), ReferenceRgb(second));
  // Asked twice, the same frame again.
  Frame again;
  Reply again_reply;
  // This time a 1 × 1 frame is asked for, three bytes in all, so the loader must still hold the
  // picture after giving its first frame.
  loader.RequestFrame(again, again_reply, true, 1, 1);
  ASSERT_NE(again_reply.value, nullptr);
  EXPECT_EQ(FramePixels(again), ReferenceScaledRgb(second, 1, 1));
}

TEST(ProtocolTest, CallsItDoesNotKnowGetErrorsAndTheConnectionGoesOn) {
  Loader loader;
  ASSERT_TRUE(loader.Connected());
  Reply unknown;
  loader.Call("Apply", g_variant_new("(s)", "x"), nullptr, nullptr, unknown);
  EXPECT_EQ(unknown.error_name, "org.freedesktop.DBus.Error.UnknownMethod");
  Reply frame_first;
  Frame frame;
  // No Init has succeeded yet, so there is no picture to give.
  loader.RequestFrame(frame, frame_first);
  EXPECT_EQ(frame_first.error_name, "org.gnome.glycin.Error.LoadingError");
  Reply wrong_type;
  loader.Call("Init", g_variant_new("(s)", "image/x-best-shot"), nullptr, nullptr, wrong_type);
  EXPECT_EQ(wrong_type.error_name, "org.freedesktop.DBus.Error.InvalidArgs");
  // A handle past the descriptors sent.
  Reply past;
  GVariantBuilder details;
  g_variant_builder_init(&details, G_VARIANT_TYPE("a{sv}"));
  // The list holds one descriptor, at index 0, while the body names handle 3. The callback ignores
  // the index it is given for that reason.
  loader.CallWithFile(Shot(1, 2, 2), past, [&](GUnixFDList *fds, int) {
    loader.Call("Init", g_variant_new("((hsa{sv}))", 3, "image/x-best-shot", &details), nullptr,
                fds, past);
  });
  EXPECT_EQ(past.error_name, "org.freedesktop.DBus.Error.InvalidArgs");
  Reply frame_options;
  GVariantBuilder request;
  g_variant_builder_init(&request, G_VARIANT_TYPE("a{sv}"));
  // Neither option may make Frame fail. Only the presence of an answer is checked, not whether the
  // clip was applied. The null in the next option stands for an empty string array.
  g_variant_builder_add(&request, "{sv}", "clip", g_variant_new("(uuuu)", 0u, 0u, 1u, 1u));
  g_variant_builder_add(&request, "{sv}", "future", g_variant_new("(asv)", nullptr,
                                                                  g_variant_new_string("x")));
  Reply info;
  // Has to come before the Frame call, which would otherwise be refused for want of a picture and
  // say nothing about the options.
  loader.Init(Shot(1, 2, 2), info);
  ASSERT_NE(info.value, nullptr);
  loader.Call("Frame", g_variant_new("(a{sv})", &request), nullptr, nullptr, frame_options);
  EXPECT_NE(frame_options.value, nullptr) << frame_options.error_text;
}

// A peer may send big-endian messages; GDBus can be made to.
TEST(ProtocolTest, ReadsBigEndianCalls) {
  Loader loader;
  ASSERT_TRUE(loader.Connected());
  Bytes file = Shot(2, 6, 4);
  Reply reply;
  GVariantBuilder details;
  g_variant_builder_init(&details, G_VARIANT_TYPE("a{sv}"));
  loader.CallWithFile(file, reply, [&](GUnixFDList *fds, int index) {
    // Built by hand because the call function used elsewhere offers no choice of byte order. GDBus
    // writes the body in the chosen order when it sends the message.
    GDBusMessage *call = g_dbus_message_new_method_call(nullptr, kPath, kInterface, "Init");
    g_dbus_message_set_body(call, g_variant_new("((hsa{sv}))", index, "image/x-best-shot",
                                                &details));
    g_dbus_message_set_unix_fd_list(call, fds);
    g_dbus_message_set_byte_order(call, G_DBUS_MESSAGE_BYTE_ORDER_BIG_ENDIAN);
    GError *error = nullptr;
    GDBusMessage *answer = g_dbus_connection_send_message_with_reply_sync(
        loader.Connection(), call, G_DBUS_SEND_MESSAGE_FLAGS_NONE, 20000, nullptr, nullptr,
        &error);
    // A failed ASSERT leaves only this callback; CallWithFile still joins its writer.
    ASSERT_NE(answer, nullptr) << error->message;
    // An error answer comes back here as a message, not through `error`, so the type has to be
    // checked before the body is read.
    EXPECT_EQ(g_dbus_message_get_message_type(answer), G_DBUS_MESSAGE_TYPE_METHOD_RETURN);
    std::uint32_t width = 0, height = 0;
    g_variant_get(g_dbus_message_get_body(answer), "(uua{sv})", &width, &height, nullptr);
    EXPECT_EQ(width, 6u);
    EXPECT_EQ(height, 4u);
    g_object_unref(answer);
    g_object_unref(call);
  });
}

// The launcher's list is live: a program that ends through exit_group, as
// every ordinary one does, is killed.
TEST(AllowListTest, TheLauncherRefusesWhatGlycinsListRefuses) {
  const char *launcher = std::getenv("IFQUILL_GLYCIN_LAUNCHER");
  if (launcher == nullptr || *launcher == '\0') GTEST_SKIP() << "no launcher";
  // The launcher replaces itself with the program by execv, so the process id stays the same and
  // waitpid sees how the program itself ended.
  char *argv[] = {const_cast<char *>(launcher), const_cast<char *>("/bin/true"), nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, launcher, nullptr, nullptr, argv, environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) << "status " << status;
}

}  // namespace
