/*
 * Builds an ordered list of directories and looks a file name up in it. search_directories fixes
 * the order, which decides between files of the same name, and find_in_directories then asks the
 * file system for each entry in turn.
 */
#include "library_path.h"

#include <filesystem>

#include "platform/command_line.h"

namespace klink {
namespace {

#ifdef _WIN32
constexpr char LIST_SEPARATOR = ';';
#else
constexpr char LIST_SEPARATOR = ':';
#endif

// Empty entries are skipped, so "a;;b" with the separator ';' gives just a and b. The last entry
// needs no separator: the end of the list closes it.
void add_list(std::vector<std::string>& directories, std::string_view list) {
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(LIST_SEPARATOR, start);
    if (end == std::string_view::npos) end = list.size();
    if (end > start) directories.push_back(host_path(list.substr(start, end - start)));
    start = end + 1;
  }
}

void add_system_directories(std::vector<std::string>& directories) {
#ifdef _WIN32
  // A 32-bit program sees the 32-bit DLLs under this name.
  if (auto root = platform::GETENV("SystemRoot")) directories.push_back(*root + "\\System32");
#else
  directories.push_back("/usr/lib/i386-linux-gnu/wine/i386-windows");
  std::string prefix;
  // An empty WINEPREFIX counts as unset and HOME is tried instead; with neither, no prefix
  // directories are added.
  if (auto value = platform::GETENV("WINEPREFIX"); value && !value->empty())
    prefix = *value;
  else if (auto home = platform::GETENV("HOME"))
    prefix = *home + "/.wine";
  if (!prefix.empty()) {
    directories.push_back(prefix + "/drive_c/windows/system32");
    directories.push_back(prefix + "/drive_c/windows/syswow64");
  }
#endif
}

}  // namespace

std::string host_path(std::string_view name) {
  std::string path(name);
#ifndef _WIN32
  for (char& c : path)
    if (c == '\\') c = '/';
#endif
  return path;
}

// A colon counts too, so a drive-relative name such as "C:x.dll" has a directory.
bool has_directory(std::string_view name) { return name.find_first_of("/\\:") != std::string_view::npos; }

std::vector<std::string> search_directories(bool system_dll) {
  std::vector<std::string> directories;
  if (auto list = platform::GETENV("KORVOLIBDIR")) add_list(directories, *list);
  std::string own = platform::extract_path();
  if (!own.empty()) directories.push_back(own);
  if (system_dll) add_system_directories(directories);
  return directories;
}

std::optional<std::string> find_in_directories(std::string_view name, const std::vector<std::string>& directories) {
  for (const std::string& directory : directories) {
    std::filesystem::path candidate = std::filesystem::path(directory) / std::string(name);
    // Passing an error code makes a missing or unreadable directory a plain mismatch instead of an
    // exception.
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate.string();
  }
  return std::nullopt;
}

}  // namespace klink
