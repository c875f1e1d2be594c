// File units: small integer handles for the files that the tools read and
// write, -1 when closed. Every call answers a status word, 0 on success,
// otherwise an errno value that UNIXERR turns into a text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

using Unit = std::int16_t;
inline constexpr Unit CLOSED_UNIT = -1;

// Open an existing file for reading, a file for writing (created or
// emptied) and a file for reading and writing (created when missing).
int OPENR(std::string_view name, Unit& unit);
int OPENW(std::string_view name, Unit& unit);
int OPENRW(std::string_view name, Unit& unit);
int CLOSEF(Unit& unit);  // the unit word becomes CLOSED_UNIT

// One text record without its line end (LF or CRLF). Answers the record's
// length, or -1 at the end of the file (and on a read failure).
int READFA(Unit unit, std::string& record);
// One text record followed by the host's line end.
int WRITEFA(Unit unit, std::string_view record);

// Raw bytes. READF answers the number of bytes read in `count`.
int READF(Unit unit, void* buffer, std::size_t size, std::size_t& count);
int WRITEF(Unit unit, const void* buffer, std::size_t size);

// Positions: set, note, go to the end.
int FPOS(Unit unit, std::int64_t position);
int RFPOS(Unit unit, std::int64_t& position);
int FPOS_EOF(Unit unit);
// Cut the file off at the current position.
int EMPTY(Unit unit);

int ERASE(std::string_view name);
bool FILE_EXISTS(std::string_view name);
// The name under which the file on `unit` was opened.
int GET_PATH(Unit unit, std::string& path);
// The absolute form of a name (the file need not exist).
int RESOLVE_PATH_NAME(std::string_view name, std::string& path);

// A new, empty, uniquely named file in the system's temporary directory.
// It is removed at the end of the run on every exit path unless it was
// renamed or erased before.
int TEMP_PATH(std::string& path);
// A unique temporary file in the directory of `target`, for a system
// temporary directory that cannot be used; removed like TEMP_PATH's.
int TEMP_PATH_BESIDE(const std::string& target, std::string& path);
void REMOVE_TEMPORARY_FILES();
// The permission bits that the user's umask gives a newly created file
// (0666 less the mask); 0644 where there is no umask.
unsigned CREATED_FILE_MODE();
// Gives a file made under a private temporary name those bits, before it
// takes its real name.
void GIVE_CREATED_FILE_MODE(const std::string& path);

// `name` with its suffix replaced by (or, when it has none, given)
// `suffix`, lower-case as written. Directories are left alone.
std::string SET_SUFFIX(std::string_view name, std::string_view suffix);

// The system's text for a status word, and a report of a nonzero status
// with a context text on the error stream (the caller goes on).
std::string UNIXERR(int status);
void PRERR(int status, std::string_view context);
void ERR77(int status, std::string_view context);

}  // namespace platform
