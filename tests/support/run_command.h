// Running a program from a test: argument vector, working directory,
// standard input from a file, output and error streams captured.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct Command {
  std::vector<std::string> argv;  // argv[0] is a path or a name looked up on PATH
  std::filesystem::path working_directory;  // empty: the test's own
  std::filesystem::path standard_input;     // empty: an empty input
  std::vector<std::pair<std::string, std::string>> environment;  // set or replaced
  int timeout_seconds = 0;  // 0: wait for ever; else the program and its children are killed
};

struct CommandResult {
  int status = -1;  // the exit status; 128 + signal when killed; -1 when it could not start
  bool timed_out = false;
  std::string output;
  std::string error;
};

CommandResult run_command(const Command& command);

// The environment for programs run under wine: the build's own prefix,
// no debug chatter, and brenlibc.dll found through WINEPATH.
std::vector<std::pair<std::string, std::string>> wine_environment();

// True where 32-bit programs run under a user-mode emulator (a binfmt
// registration of qemu for i386 ELF) because the kernel cannot run them:
// there, processor exceptions reach wine without the trap details it
// reads, unmasked x87 exceptions never trap, a debugged process cannot
// start, and FPTAN may differ in its last bit.
bool x86_is_emulated();

// Skips the test where the run depends on what emulation cannot give.
#define SKIP_WHERE_X86_IS_EMULATED(what)                                              \
  do {                                                                                \
    if (test_support::x86_is_emulated())                                              \
      GTEST_SKIP() << "32-bit code runs emulated here, and the emulator gives no " what; \
  } while (false)

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& text);
// CRLF to LF, so that Win32 text output compares with LF fixtures.
std::string normalise_line_ends(std::string text);

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace test_support
