/*
 * Turns a program name into a path, starts it with an argument vector and waits for its end. Both
 * public searches run through search_program and differ only in whether the running program's
 * directory is tried after PATH. spawn_and_wait searches first, then builds the word list and the
 * child's environment: on Windows through this process's own variables, which the child inherits,
 * elsewhere as a separate list handed to posix_spawn. A failure before the child runs answers -1
 * with errno set.
 */
#include "process.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "command_line.h"
#include "program_control.h"
#include "text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace platform {
namespace {

#ifdef _WIN32
constexpr char PATH_LIST_SEPARATOR = ';';
#else
constexpr char PATH_LIST_SEPARATOR = ':';
#endif

bool is_program_file(const std::filesystem::path& candidate) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(candidate, error)) return false;
#ifdef _WIN32
  return true;
#else
  // A .exe is started through wine, so it counts as a program even without execute permission.
  return access(candidate.c_str(), X_OK) == 0 || LCASE(candidate.extension().string()) == ".exe";
#endif
}

// The order is the preference within one directory: "make" gives "make.exe" then "make" on
// Windows, and the reverse elsewhere. A name already ending in .exe, in either letter case, is
// tried alone.
std::vector<std::string> candidate_names(std::string_view name) {
  std::string plain(name);
  std::string extension = LCASE(std::filesystem::path(plain).extension().string());
  if (extension == ".exe") return {plain};
#ifdef _WIN32
  return {plain + ".exe", plain};
#else
  return {plain, plain + ".exe"};
#endif
}

#ifndef _WIN32
bool ends_with_exe(std::string_view path) {
  return path.size() >= 4 && LCASE(path.substr(path.size() - 4)) == ".exe";
}
#endif

std::optional<std::string> search_program(std::string_view name, bool beside_self) {
  if (name.empty()) return std::nullopt;
  if (name.find_first_of("/\\") != std::string_view::npos) {
    for (const std::string& candidate : candidate_names(name))
      if (is_program_file(candidate)) return candidate;
    return std::nullopt;
  }
  std::vector<std::string> directories;
  std::string path_list = GETENV("PATH").value_or("");
  std::size_t start = 0;
  // The bound includes the size so that a last entry without a separator is still taken.
  // "/bin:/usr/bin" has 13 characters: start goes 0, 5, 14, and 14 ends the loop.
  while (start <= path_list.size()) {
    std::size_t end = path_list.find(PATH_LIST_SEPARATOR, start);
    if (end == std::string::npos) end = path_list.size();
    std::string directory = path_list.substr(start, end - start);
    // An empty entry or "." would mean the current directory: never searched.
    if (!directory.empty() && directory != ".") directories.push_back(directory);
    start = end + 1;
  }
  if (beside_self) directories.push_back(extract_path());
  // Directories form the outer loop, so an earlier directory wins even when a later one holds the
  // preferred spelling.
  for (const std::string& directory : directories)
    for (const std::string& candidate : candidate_names(name)) {
      std::filesystem::path full = std::filesystem::path(directory) / candidate;
      if (is_program_file(full)) return full.string();
    }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> FIND_PROGRAM(std::string_view name) { return search_program(name, true); }

std::optional<std::string> FIND_ON_PATH(std::string_view name) { return search_program(name, false); }

std::string QUOTE_COMMAND_LINE(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    // An empty word must go through the quoted form, or it would vanish from the line.
    if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) {
      line += word;
      continue;
    }
    line += '"';
    // Backslashes are held back until the next character is known, because they are special to the
    // C run-time only in front of a quote.
    std::size_t backslashes = 0;
    for (char c : word) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      // One backslash before a quote becomes three: two stand for the backslash itself, the third
      // escapes the quote.
      if (c == '"') line.append(backslashes * 2 + 1, '\\');
      else line.append(backslashes, '\\');
      backslashes = 0;
      line += c;
    }
    // Trailing backslashes are doubled, or the last would escape the closing quote.
    line.append(backslashes * 2, '\\');
    line += '"';
  }
  return line;
}

int spawn_and_wait(std::string_view program, const std::vector<std::string>& arguments,
                   const SpawnSettings& settings) {
  std::optional<std::string> found = FIND_PROGRAM(program);
  if (!found) {
    errno = ENOENT;
    return -1;
  }
  std::vector<std::string> words;
#ifndef _WIN32
  if (ends_with_exe(*found)) {
    std::optional<std::string> wine = FIND_PROGRAM(GETENV("KORVO_WINE").value_or("wine"));
    if (!wine) {
      errno = ENOENT;
      return -1;
    }
    // Wine becomes the program started, and the .exe its first argument.
    words.push_back(*wine);
  }
#endif
  words.push_back(*found);
  words.insert(words.end(), arguments.begin(), arguments.end());

#ifdef _WIN32
  for (const auto& [variable, value] : settings.environment)
    SetEnvironmentVariableA(variable.c_str(), value.c_str());
  std::string command_line = QUOTE_COMMAND_LINE(words);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(found->c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      nullptr, &startup, &process)) {
    DWORD error = GetLastError();
    errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT
            : error == ERROR_ACCESS_DENIED                                 ? EACCES
                                                                           : ENOEXEC;
    return -1;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
#else
  std::vector<std::string> environment_words;
  for (char** entry = environ; *entry; ++entry) {
    std::string_view text(*entry);
    bool replaced = false;
    for (const auto& setting : settings.environment)
      if (text.size() > setting.first.size() && text.substr(0, setting.first.size()) == setting.first &&
          text[setting.first.size()] == '=')
        replaced = true;
    if (!replaced) environment_words.emplace_back(text);
  }
  for (const auto& [variable, value] : settings.environment)
    environment_words.push_back(variable + "=" + value);

  // The pointers lead into the strings themselves, so both lists must stay alive and unchanged
  // until the spawn. The null marks the end of each array.
  auto to_pointers = [](std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
  };
  std::vector<char*> argv = to_pointers(words);
  std::vector<char*> envp = to_pointers(environment_words);
  // Output still buffered here is written first, so that it comes before the child's.
  std::fflush(nullptr);
  pid_t child = 0;
  // posix_spawn answers its error as a value, so it is copied to errno for the caller.
  if (int error = posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()); error != 0) {
    errno = error;
    return -1;
  }
  int status = 0;
  // A signal may interrupt the wait while the child still runs, so that case waits again.
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by a signal answers 128 plus its number, as shells do: signal 9 gives 137.
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
#endif
}

}  // namespace platform
