#include "files.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {
namespace {

struct OpenFile {
  std::FILE* stream = nullptr;
  std::string name;
  // Where the stream stands, while only READFA has moved it since the last
  // RFPOS: asking the stream costs a system call, which the source reader
  // would pay for every line.
  std::int64_t known_position = -1;
};

// Enough units for every source, include, listing, object and scratch file
// that one compilation keeps open at once, with a wide margin.
constexpr std::size_t UNIT_COUNT = 256;
std::array<OpenFile, UNIT_COUNT> unit_table;

// The open file of a unit, for reading lines or asking the position: the
// known position stays.
OpenFile* file_at(Unit unit) {
  if (unit < 0 || static_cast<std::size_t>(unit) >= UNIT_COUNT) return nullptr;
  OpenFile& file = unit_table[static_cast<std::size_t>(unit)];
  return file.stream ? &file : nullptr;
}

// The open file of a unit, for anything else: the position must be asked anew.
OpenFile* file_on(Unit unit) {
  OpenFile* file = file_at(unit);
  if (file) file->known_position = -1;
  return file;
}

int open_with_mode(std::string_view name, const char* mode, Unit& unit) {
  unit = CLOSED_UNIT;
  std::size_t free_slot = UNIT_COUNT;
  for (std::size_t i = 0; i < UNIT_COUNT; ++i)
    if (!unit_table[i].stream) { free_slot = i; break; }
  if (free_slot == UNIT_COUNT) return EMFILE;
  std::string path(name);
  if (path.empty()) return ENOENT;
  std::FILE* stream = std::fopen(path.c_str(), mode);
  if (!stream) return errno ? errno : EIO;
  unit_table[free_slot] = {stream, path};
  unit = static_cast<Unit>(free_slot);
  return 0;
}

int seek(std::FILE* stream, std::int64_t offset, int whence) {
#ifdef _WIN32
  return _fseeki64(stream, offset, whence) == 0 ? 0 : errno;
#else
  return fseeko(stream, static_cast<off_t>(offset), whence) == 0 ? 0 : errno;
#endif
}

std::vector<std::string>& temporary_files() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

int OPENR(std::string_view name, Unit& unit) { return open_with_mode(name, "rb", unit); }
int OPENW(std::string_view name, Unit& unit) { return open_with_mode(name, "wb", unit); }

int OPENRW(std::string_view name, Unit& unit) {
  int status = open_with_mode(name, "r+b", unit);
  if (status == ENOENT) status = open_with_mode(name, "w+b", unit);
  return status;
}

int CLOSEF(Unit& unit) {
  OpenFile* file = file_on(unit);
  unit = CLOSED_UNIT;
  if (!file) return EBADF;
  int status = std::fclose(file->stream) == 0 ? 0 : (errno ? errno : EIO);
  *file = {};
  return status;
}

int READFA(Unit unit, std::string& record) {
  record.clear();
  OpenFile* file = file_at(unit);
  if (!file) return -1;
  // Each unit is read by one thread only: the stream's lock is not needed.
  std::FILE* stream = file->stream;
#ifdef _WIN32
  auto next = [stream] { return _getc_nolock(stream); };
#else
  auto next = [stream] { return getc_unlocked(stream); };
#endif
  int c = next();
  if (c == EOF) return -1;
  while (c != EOF && c != '\n') {
    record.push_back(static_cast<char>(c));
    c = next();
  }
  if (file->known_position >= 0)
    file->known_position += static_cast<std::int64_t>(record.size()) + (c == '\n' ? 1 : 0);
  if (!record.empty() && record.back() == '\r') record.pop_back();
  return static_cast<int>(record.size());
}

int WRITEFA(Unit unit, std::string_view record) {
  OpenFile* file = file_on(unit);
  if (!file) return EBADF;
#ifdef _WIN32
  constexpr std::string_view line_end = "\r\n";
#else
  constexpr std::string_view line_end = "\n";
#endif
  // An empty record's data() may be null, which fwrite must not be given.
  if ((!record.empty() && std::fwrite(record.data(), 1, record.size(), file->stream) != record.size()) ||
      std::fwrite(line_end.data(), 1, line_end.size(), file->stream) != line_end.size())
    return errno ? errno : EIO;
  return 0;
}

int READF(Unit unit, void* buffer, std::size_t size, std::size_t& count) {
  count = 0;
  OpenFile* file = file_on(unit);
  if (!file) return EBADF;
  count = std::fread(buffer, 1, size, file->stream);
  return std::ferror(file->stream) ? EIO : 0;
}

int WRITEF(Unit unit, const void* buffer, std::size_t size) {
  OpenFile* file = file_on(unit);
  if (!file) return EBADF;
  if (size > 0 && std::fwrite(buffer, 1, size, file->stream) != size) return errno ? errno : EIO;
  return 0;
}

int FPOS(Unit unit, std::int64_t position) {
  OpenFile* file = file_on(unit);
  if (!file) return EBADF;
  if (position < 0) return EINVAL;
  return seek(file->stream, position, SEEK_SET);
}

int RFPOS(Unit unit, std::int64_t& position) {
  position = 0;
  OpenFile* file = file_at(unit);
  if (!file) return EBADF;
  if (file->known_position >= 0) {
    position = file->known_position;
    return 0;
  }
#ifdef _WIN32
  position = _ftelli64(file->stream);
#else
  position = ftello(file->stream);
#endif
  if (position < 0) return errno;
  file->known_position = position;
  return 0;
}

int FPOS_EOF(Unit unit) {
  OpenFile* file = file_on(unit);
  if (!file) return EBADF;
  return seek(file->stream, 0, SEEK_END);
}

int EMPTY(Unit unit) {
  OpenFile* file = file_on(unit);
  if (!file) return EBADF;
  std::int64_t position = 0;
  if (int status = RFPOS(unit, position)) return status;
  if (std::fflush(file->stream) != 0) return errno;
#ifdef _WIN32
  if (_chsize_s(_fileno(file->stream), position) != 0) return errno;
#else
  // A device or pipe has nothing to cut off.
  struct stat facts;
  if (fstat(fileno(file->stream), &facts) == 0 && !S_ISREG(facts.st_mode)) return 0;
  if (ftruncate(fileno(file->stream), static_cast<off_t>(position)) != 0) return errno;
#endif
  return 0;
}

int ERASE(std::string_view name) {
  std::string path(name);
  // A device or pipe named as an output is written through, never owned:
  // it is left standing (as root, removing /dev/null would break the system).
  std::error_code error;
  auto kind = std::filesystem::symlink_status(path, error).type();
  if (!error && kind != std::filesystem::file_type::regular && kind != std::filesystem::file_type::symlink &&
      kind != std::filesystem::file_type::not_found)
    return 0;
  return std::remove(path.c_str()) == 0 ? 0 : (errno ? errno : EIO);
}

bool FILE_EXISTS(std::string_view name) {
  std::error_code error;
  return !name.empty() && std::filesystem::is_regular_file(std::filesystem::path(name), error);
}

int GET_PATH(Unit unit, std::string& path) {
  OpenFile* file = file_on(unit);
  if (!file) { path.clear(); return EBADF; }
  path = file->name;
  return 0;
}

int RESOLVE_PATH_NAME(std::string_view name, std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(name), error);
  if (error || name.empty()) { path = std::string(name); return error ? error.value() : ENOENT; }
  path = absolute.lexically_normal().string();
  return 0;
}

namespace {

// A new empty file of a unique name in `directory` (a name that begins with
// `prefix` on POSIX), recorded to be removed at every end of the run.
int unique_file_in(const std::string& directory, std::string_view prefix, std::string& path) {
  path.clear();
#ifdef _WIN32
  (void)prefix;
  char name[MAX_PATH + 1];
  if (GetTempFileNameA(directory.c_str(), "kor", 0, name) == 0) return EACCES;
  path = name;
#else
  std::string pattern = directory + "/" + std::string(prefix) + "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  int descriptor = mkstemp(buffer.data());
  if (descriptor < 0) return errno;
  close(descriptor);
  path = buffer.data();
#endif
  temporary_files().push_back(path);
  return 0;
}

}  // namespace

int TEMP_PATH(std::string& path) {
#ifdef _WIN32
  char directory[MAX_PATH + 1];
  DWORD length = GetTempPathA(sizeof directory, directory);
  if (length == 0 || length > MAX_PATH) {
    path.clear();
    return ENOENT;
  }
  return unique_file_in(directory, "korvo", path);
#else
  const char* directory = std::getenv("TMPDIR");
  return unique_file_in(directory && *directory ? directory : "/tmp", "korvo", path);
#endif
}

int TEMP_PATH_BESIDE(const std::string& target, std::string& path) {
  std::string directory = std::filesystem::path(target).parent_path().string();
  return unique_file_in(directory.empty() ? "." : directory, ".korvo", path);
}

unsigned CREATED_FILE_MODE() {
#ifdef _WIN32
  return 0644;
#else
  // umask can only be read by setting it: it is set back at once.
  static std::mutex guard;
  std::lock_guard<std::mutex> lock(guard);
  mode_t mask = umask(0);
  umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
#endif
}

void GIVE_CREATED_FILE_MODE(const std::string& path) {
#ifndef _WIN32
  chmod(path.c_str(), static_cast<mode_t>(CREATED_FILE_MODE()));
#else
  (void)path;
#endif
}

void REMOVE_TEMPORARY_FILES() {
  for (const std::string& name : temporary_files()) std::remove(name.c_str());
  temporary_files().clear();
}

std::string SET_SUFFIX(std::string_view name, std::string_view suffix) {
  std::size_t name_start = name.find_last_of("/\\:");
  name_start = name_start == std::string_view::npos ? 0 : name_start + 1;
  std::size_t dot = name.rfind('.');
  std::string result(name.substr(0, dot != std::string_view::npos && dot >= name_start ? dot : name.size()));
  if (!suffix.empty() && suffix.front() == '.') suffix.remove_prefix(1);
  result += '.';
  result += suffix;
  return result;
}

std::string UNIXERR(int status) {
  if (status == 0) return "No error";
  return std::strerror(status);
}

void PRERR(int status, std::string_view context) {
  if (status == 0) return;
  std::fflush(stdout);
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(context.size()), context.data(),
               UNIXERR(status).c_str());
}

void ERR77(int status, std::string_view context) { PRERR(status, context); }

}  // namespace platform
