// Where the linker finds the files that are named without a directory: the
// run-time DLL, the start-up archive, other archives and DLLs, and the
// system DLLs of the host (or of the wine installation).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace klink {

// A name as the host's file calls take it ("\" and "/" both separate path parts).
std::string host_path(std::string_view name);
bool has_directory(std::string_view name);

// The directories to search, in order: those of KORVOLIBDIR, the linker's
// own directory, and, for system DLLs, the host's DLL directories.
std::vector<std::string> search_directories(bool system_dll);

// The first file of that name in the search directories.
std::optional<std::string> find_in_directories(std::string_view name, const std::vector<std::string>& directories);

}  // namespace klink
