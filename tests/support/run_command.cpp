/*
 * Runs a child program by fork and execvp and returns its exit status with all that it wrote. Both
 * output streams go to files in a temporary directory, not to pipes, so the parent can wait first
 * and read afterwards without a full pipe stalling the child. The other functions prepare or
 * interpret such runs: the settings for wine, the check for emulation, binary file access and line
 * ends.
 */
#include "run_command.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "build_paths.h"

extern char** environ;

namespace test_support {

CommandResult run_command(const Command& command) {
  CommandResult result;
  if (command.argv.empty()) return result;
  TemporaryDirectory capture;
  std::filesystem::path output_path = capture.path() / "stdout";
  std::filesystem::path error_path = capture.path() / "stderr";

  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    std::string text(*entry);
    bool replaced = false;
    // The equals sign is part of the comparison, so that replacing PATH leaves PATHEXT alone.
    for (const auto& [name, value] : command.environment)
      if (text.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
    if (!replaced) environment.push_back(text);
  }
  for (const auto& [name, value] : command.environment) environment.push_back(name + "=" + value);

  // These pointers borrow the strings' own buffers, so argv_copy and environment must not change
  // from here to the exec.
  std::vector<char*> argv, envp;
  std::vector<std::string> argv_copy = command.argv;
  for (std::string& word : argv_copy) argv.push_back(word.data());
  argv.push_back(nullptr);
  for (std::string& word : environment) envp.push_back(word.data());
  envp.push_back(nullptr);

  pid_t child = fork();
  if (child < 0) return result;
  if (child == 0) {
    if (command.timeout_seconds > 0) setpgid(0, 0);  // so that a timeout kills the whole group
    if (!command.working_directory.empty() && chdir(command.working_directory.c_str()) != 0) _exit(126);
    // Opened after the chdir, so a relative path is taken from the child's working directory.
    int input = open(command.standard_input.empty() ? "/dev/null" : command.standard_input.c_str(), O_RDONLY);
    int output = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int error = open(error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input < 0 || output < 0 || error < 0) _exit(126);
    dup2(input, 0);
    dup2(output, 1);
    dup2(error, 2);
    // Set before execvp, which searches the PATH of this new environment.
    environ = envp.data();
    execvp(argv[0], argv.data());
    // Reached only when execvp fails; _exit keeps the child from flushing stdio buffers copied
    // from the parent.
    _exit(127);
  }
  int status = 0;
  if (command.timeout_seconds > 0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(command.timeout_seconds);
    for (;;) {
      pid_t ended = waitpid(child, &status, WNOHANG);
      if (ended == child) break;
      if (ended < 0 && errno != EINTR) return result;
      if (std::chrono::steady_clock::now() >= deadline) {
        // The negative number addresses the group; the second kill reaches the child even if it
        // has no group of its own.
        kill(-child, SIGKILL);
        kill(child, SIGKILL);
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        result.timed_out = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  } else {
    while (waitpid(child, &status, 0) < 0)
      if (errno != EINTR) return result;
  }
  // SIGKILL, number 9, gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.output = read_file(output_path);
  result.error = read_file(error_path);
  return result;
}

std::vector<std::pair<std::string, std::string>> wine_environment() {
  return {{"WINEPREFIX", test_paths::WINEPREFIX},
          {"WINEDEBUG", "-all"},
          {"WINEDLLOVERRIDES", "mscoree,mshtml="},
          {"WINEPATH", test_paths::NATIVE_BIN},
          {"DISPLAY", ""}};
}

// Looked up once and remembered; a missing entry counts as not emulated.
bool x86_is_emulated() {
  static const bool emulated = [] {
    for (const char* name : {"korvo-i386", "qemu-i386"}) {
      std::ifstream entry(std::string("/proc/sys/fs/binfmt_misc/") + name);
      std::string state;
      if (std::getline(entry, state) && state == "enabled") return true;
    }
    return false;
  }();
  return emulated;
}

// A file that cannot be opened gives an empty string and no error.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream stream(path, std::ios::binary);
  stream << text;
  if (!stream) throw std::runtime_error("cannot write " + path.string());
}

// Only a carriage return directly before a line feed goes: "a\r\r\n" becomes "a\r\n".
std::string normalise_line_ends(std::string text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) result += text[i];
  return result;
}

TemporaryDirectory::TemporaryDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "korvo-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in pattern.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  // The error_code overload reports a failed removal without throwing from the destructor.
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace test_support
