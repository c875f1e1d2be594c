// File services that blkgen and seq2da share on top of the platform layer:
// opening a file that must exist and hold text, telling whether two names
// reach one file, and ending the run on a failed file operation.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

namespace tools {

// Open an existing file for reading. A directory is refused (EISDIR), so
// that it is reported like any other file that cannot be read.
int open_existing(std::string_view name, platform::Unit& unit);

// True when both names exist and reach the same file, however spelled.
bool same_file(std::string_view first, std::string_view second);

// A nonzero status of a file operation: the context and the system's text
// on the error stream, then the end of the run with status 1.
void stop_on_error(int status, std::string_view context);

// Write one text record or end the run with the context of the failure.
void write_record(platform::Unit unit, std::string_view record, std::string_view context);

}  // namespace tools
