// Setting a file's times (the make utility's touch).
#pragma once

#include <ctime>
#include <string_view>

namespace platform {

// Set the access and modification times of an existing file to `when`.
// Answers 0, or the errno value: ENOENT when the file does not exist.
int SET_FILE_TIME(std::string_view name, std::time_t when);

}  // namespace platform
