/*
 * Keeps the arguments in one record for the whole process, filled by SET_COMMAND_LINE and read
 * through a cursor that CMNAM and CMNUM share and CMNAMR resets. Beside it stand lookups of the
 * program's directory and of environment variables. A wild-card search gathers and sorts its
 * matches on the first call and then hands them out one at a time.
 */
#include "command_line.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace platform {
namespace {
struct CommandLine {
  std::string program;
  std::vector<std::string> arguments;
  std::size_t next = 0;
};
CommandLine& command_line() {
  static CommandLine line;
  return line;
}
}  // namespace

void SET_COMMAND_LINE(int argc, char** argv) {
  CommandLine& line = command_line();
  line.program = argc > 0 && argv[0] ? argv[0] : "";
  line.arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  line.next = 0;
}

int CMNARGS() { return static_cast<int>(command_line().arguments.size()); }

std::string CMNAM() {
  // An empty argument looks the same as the end of the list, though it does move the cursor;
  // CMNARGS gives the true count.
  CommandLine& line = command_line();
  if (line.next >= line.arguments.size()) return {};
  return line.arguments[line.next++];
}

void CMNAMR() { command_line().next = 0; }

// The word is used up even when it is not a number, and value is then 0.
int CMNUM(long& value) {
  value = 0;
  std::string word = CMNAM();
  if (word.empty()) return EINVAL;
  errno = 0;
  char* end = nullptr;
  // Base 0 follows the C prefixes: "0x1F" is 31 and "010" is 8. errno is cleared first because
  // strtol sets it only on overflow. The whole word has to be a number, so "12k" is refused.
  long parsed = std::strtol(word.c_str(), &end, 0);
  if (errno != 0 || end == word.c_str() || *end != '\0') return EINVAL;
  value = parsed;
  return 0;
}

std::string CMPROGNM() { return command_line().program; }

std::string extract_path() {
  std::filesystem::path self;
#ifdef _WIN32
  char buffer[MAX_PATH + 1];
  DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  // A path that was cut off reports the full buffer size, MAX_PATH + 1, and fails this test; the
  // directory then comes back empty.
  if (length > 0 && length <= MAX_PATH) self = std::string(buffer, length);
#else
  std::error_code error;
  self = std::filesystem::read_symlink("/proc/self/exe", error);
  // Without /proc the name as started is taken, relative to the current directory.
  if (error) self = std::filesystem::absolute(command_line().program, error);
#endif
  std::string directory = self.parent_path().string();
  if (!directory.empty() && directory.back() != '/' && directory.back() != '\\')
    directory += std::filesystem::path::preferred_separator;
  return directory;
}

std::optional<std::string> GETENV(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

bool HAS_WILDCARD(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

bool WILDCARD_MATCH(std::string_view pattern, std::string_view name) {
  // Iterative match with one back-track point for the last "*".
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last "*" swallows one more character and matching restarts behind it.
      // With "*ab" and "aab", the b fails against the second a, so the restart at position 1
      // matches "ab".
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

int WildcardSearch::getfirstfilename(std::string_view pattern, std::string& name) {
  matches_.clear();
  next_ = 0;
  std::size_t split = pattern.find_last_of("/\\");
  std::string directory_part(split == std::string_view::npos ? "" : pattern.substr(0, split + 1));
  std::string_view name_pattern = split == std::string_view::npos ? pattern : pattern.substr(split + 1);
  std::error_code error;
  std::filesystem::path directory = directory_part.empty() ? "." : directory_part;
  // With the error code a missing directory gives no matches instead of an exception.
  for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    std::string leaf = it->path().filename().string();
    if (WILDCARD_MATCH(name_pattern, leaf)) matches_.push_back(directory_part + leaf);
  }
  std::sort(matches_.begin(), matches_.end());
  return getnextfilename(name);
}

int WildcardSearch::getnextfilename(std::string& name) {
  if (next_ >= matches_.size()) {
    name.clear();
    return -1;
  }
  name = matches_[next_++];
  return 0;
}

bool ASKS_FOR_HELP(std::string_view word) { return word == "-help" || word == "/help" || word == "-?"; }

}  // namespace platform
