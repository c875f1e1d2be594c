// Source files: found through the source path, kept open in a small cache
// with a few remembered line positions each, and shown a stretch of lines
// at a time with the marks of the stopped line and the execution point.
#include <algorithm>
#include <cstring>

#include "monitor.h"

namespace kordbg {
namespace {

// Up to this many files stay open at once. When the rows are full, findsourcepos reuses them in
// rotation, whichever file was read last.
constexpr std::size_t CACHE_ROWS = 10;
constexpr std::size_t REMEMBERED_POSITIONS = 10;
constexpr int LONG_SKIP = 100;    // lines; a longer skip remembers where it nearly ended
constexpr int SKIP_MARGIN = 9;    // lines before the target that a long skip remembers
// fgets keeps one byte for the terminator, so a read takes at most 511 characters: a line of 600
// arrives in two reads and moves the line numbers after it up by one.
constexpr int LINE_BUFFER = 512;  // a longer line counts as more than one
constexpr std::size_t OPEN_NAME_LIMIT = 255;
constexpr std::size_t TEST_NAME_LIMIT = 259;

#ifdef _WIN32
constexpr char PATH_SEPARATOR = '\\';
#else
constexpr char PATH_SEPARATOR = '/';
#endif

// A name that is opened as it stands: rooted, or with a drive.
bool is_rooted(std::string_view name) {
  if (!name.empty() && (name[0] == '\\' || name[0] == '/')) return true;
  return name.size() >= 3 && name[1] == ':' && (name[2] == '\\' || name[2] == '/');
}

// Tests by opening for reading, so a file that exists but may not be read counts as absent.
bool file_exists(const std::string& name) {
  std::FILE* file = std::fopen(name.c_str(), "r");
  if (!file) return false;
  std::fclose(file);
  return true;
}

}  // namespace

// Replaces the whole search list, keeping the order of the text as the order of search. An empty
// piece stands for the current directory: "src;;lib" gives src, . and lib, and an empty text gives
// just the current directory.
void Monitor::mksrcpath(std::string_view text) {
  sdptr.clear();
  for (;;) {
    std::size_t end = text.find(';');
    std::string directory(text.substr(0, end));
    if (directory.empty()) directory.assign(1, '.');
    if (diag) dprintf("Adding '%s' to search rule\n", directory.c_str());
    sdptr.push_back(directory);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

bool Monitor::findsourcepos(const std::string& file, std::uint16_t line, bool report_end, int& row,
                            std::uint16_t* last, std::FILE*& stream) {
  if (last) *last = 0;
  row = -1;
  stream = nullptr;
  std::uint16_t best_line = 1;
  long best_offset = 0;
  for (std::size_t r = 0; r < cached_sources.size(); ++r)
    if (cached_sources[r].name == file) {
      row = static_cast<int>(r);
      break;
    }
  if (row >= 0) {
    SourceCacheEntry& entry = cached_sources[row];
    stream = entry.stream.get();
    for (const SourceCacheEntry::Position& position : entry.positions)
      if (position.line <= line && position.line > 1 && position.line > best_line) {
        best_line = position.line;
        best_offset = position.offset;
      }
    if (std::fseek(stream, best_offset, SEEK_SET) != 0) {
      error("Can't position in source file " + file);
      return false;
    }
  } else {
    // Read as bytes, so that remembered offsets are exact whatever the
    // file's line ends; a carriage return before a line feed is dropped
    // with the trailing blanks.
    std::FILE* opened = nullptr;
    if (is_rooted(file)) {
      opened = std::fopen(file.c_str(), "rb");
    } else {
      // The first directory whose file opens wins. A joined name that is too long is passed over,
      // since a shorter directory further on may still fit.
      for (const std::string& directory : sdptr) {
        std::string name = directory + PATH_SEPARATOR + file;
        if (name.size() > OPEN_NAME_LIMIT) continue;
        if (diag) dprintf("Trying to open file '%s'\n", name.c_str());
        if ((opened = std::fopen(name.c_str(), "rb"))) break;
      }
    }
    // The cache has not been touched yet, so a failed open costs no held file and leaves row at
    // -1.
    if (!opened) {
      dprintf("Can't open source file %s\n", file.c_str());
      if (debugging) page();
      return false;
    }
    if (cached_sources.size() < CACHE_ROWS) {
      cached_sources.emplace_back();
      row = static_cast<int>(cached_sources.size() - 1);
    } else {
      row = nextdrop;
      nextdrop = (nextdrop + 1) % static_cast<int>(CACHE_ROWS);
    }
    SourceCacheEntry& entry = cached_sources[row];
    entry.name = file;
    entry.stream.reset(opened);  // closes the file that the row held
    // The old offsets belong to the file that was just closed and would send a seek to the wrong
    // place in the new one.
    entry.positions.clear();
    stream = opened;
  }

  const bool long_skip = line > best_line + LONG_SKIP;
  char buffer[LINE_BUFFER];
  for (std::uint16_t current = best_line; current < line; ++current) {
    if (!std::fgets(buffer, sizeof buffer, stream)) {
      if (report_end) dputs("Beyond end of file\n");
      if (debugging) page();
      if (last) *last = static_cast<std::uint16_t>(current - 1);
      return false;
    }
    if (long_skip && current + 1 == line - SKIP_MARGIN)
      source_cache(row, stream, static_cast<std::uint16_t>(current + 1));
  }
  return true;
}

// The stream must stand at the start of the given line, because its present offset is what gets
// stored. The list stays sorted by line and holds no line twice.
void Monitor::source_cache(int row, std::FILE* stream, std::uint16_t line) {
  std::vector<SourceCacheEntry::Position>& held = cached_sources[row].positions;
  auto same = [line](const SourceCacheEntry::Position& p) { return p.line == line; };
  if (std::any_of(held.begin(), held.end(), same)) return;
  SourceCacheEntry::Position position{line, std::ftell(stream)};
  auto by_line = [](const SourceCacheEntry::Position& a, const SourceCacheEntry::Position& b) {
    return a.line < b.line;
  };
  if (held.size() < REMEMBERED_POSITIONS) {
    held.insert(std::upper_bound(held.begin(), held.end(), position, by_line), position);
    return;
  }
  // Full: the first position (as a rule the file's earliest) stays.
  if (line < held[1].line) {
    held[0] = position;
    return;
  }
  held.erase(held.begin() + 1);
  held.insert(std::upper_bound(held.begin() + 1, held.end(), position, by_line), position);
}

// Returns 0 when the file or its first line cannot be had, otherwise 1. Through next the caller
// learns where to go on: after a full stretch it is first + count, and after an early end it is
// the first line that is missing.
int Monitor::printsource(const std::string& file, std::uint16_t first, int count, std::uint16_t marked,
                         std::uint16_t* next) {
  if (diag) dprintf("Printing %d lines of source starting at %d from file %s\n", count, first, file.c_str());
  if (file.empty()) {
    dputs("Source file not defined\n");
    return 0;
  }
  const std::uint16_t execution_line = file == execfile ? execline : 0;
  int row;
  std::uint16_t last;
  std::FILE* stream;
  if (!findsourcepos(file, first, true, row, &last, stream)) {
    // A last of zero, as when the file cannot be opened, leaves the caller's number unchanged.
    if (next && last) *next = last;
    return 0;
  }
  char buffer[LINE_BUFFER];
  std::uint16_t line = first;
  for (int printed = 0; printed < count; ++printed, ++line) {
    if (!std::fgets(buffer, sizeof buffer, stream)) {
      // findsourcepos also succeeds just past the last line, so the end may show up only at this
      // first read.
      if (printed == 0) {
        dputs("Beyond end of file\n");
        if (next) *next = static_cast<std::uint16_t>(first - 1);
        if (debugging) page();
        return 0;
      }
      if (next) *next = line;
      return 1;
    }
    std::size_t length = std::strlen(buffer);
    while (length > 0 &&
           (buffer[length - 1] == ' ' || buffer[length - 1] == '\n' || buffer[length - 1] == '\r'))
      --length;
    buffer[length] = '\0';
    char stopped_mark = line == marked ? (debugging ? '$' : '>') : ' ';
    char execution_mark = execution_line != 0 && line == execution_line ? '*' : ' ';
    dprintf("%c%c%3d: %.72s\n", stopped_mark, execution_mark, line, buffer);
    if (debugging) page();
  }
  if (next) *next = line;
  // The stream now stands at the line after the stretch, so a listing that continues from there
  // need not read its way forward again.
  source_cache(row, stream, line);
  return 1;
}

void Monitor::print_currline() {
  std::uint16_t line = current_lookat.current_line;
  if (line != 0) printsource(current_lookat.file, line, 1, line, nullptr);
}

// Only tests whether the file can be found and leaves the cache alone. Unlike findsourcepos, it
// tries a relative name as it stands before joining it to the directories.
bool Monitor::find_source_file(const ProcRow& row) {
  const std::string& name = row.file;
  if (name.empty()) return false;
  if (is_rooted(name)) return file_exists(name);
  if (file_exists(name)) return true;
  for (const std::string& directory : sdptr) {
    std::string path = directory + PATH_SEPARATOR + name;
    if (path.size() > TEST_NAME_LIMIT) continue;
    if (diag) dprintf("Trying to open file '%s'\n", path.c_str());
    if (file_exists(path)) return true;
  }
  return false;
}

// Rows are matched by name alone, so a file in the cache is not searched for again when the source
// path changes. Clearing the rows closes the files and makes the next use search afresh.
void Monitor::clrsrccache() { cached_sources.clear(); }

void Monitor::listsrcpath() {
  dputs("Source path: \n");
  for (std::size_t i = 0; i < sdptr.size(); ++i) dprintf("%c%s", i == 0 ? ' ' : ';', sdptr[i].c_str());
  dputs("\n");
}

bool Monitor::locate(const std::string& text, bool forward) {
  const std::string file = current_lookat.file;
  if (file.empty()) {
    error("Current filename not set");
    return false;
  }
  if (!text.empty()) {
    // Stored before the search, so that text which was not found can be sought again with an empty
    // argument, for example in the other direction.
    lastloc = text;
  } else if (lastloc.empty()) {
    error("no previous locate");
    return false;
  }
  std::string wanted = lastloc;
  ucase(wanted);
  char buffer[LINE_BUFFER];
  int row;
  std::FILE* stream;
  auto holds = [&](std::uint16_t line) {
    std::string read = buffer;
    ucase(read);
    if (read.find(wanted) == std::string::npos) return false;
    current_lookat.current_line = line;
    // This must come before print_currline, which moves the same stream. At this point the stream
    // stands just after the matching line, which is the offset to remember.
    source_cache(row, stream, static_cast<std::uint16_t>(line + 1));
    print_currline();
    return true;
  };
  if (forward) {
    std::uint16_t line = static_cast<std::uint16_t>(current_lookat.current_line + 1);
    if (line != 0 && findsourcepos(file, line, false, row, nullptr, stream))
      for (; line != 0 && std::fgets(buffer, sizeof buffer, stream); ++line)
        if (holds(line)) return true;
  } else {
    for (std::uint16_t line = static_cast<std::uint16_t>(current_lookat.current_line - 1);
         line != 0 && line < current_lookat.current_line; --line) {
      if (!findsourcepos(file, line, false, row, nullptr, stream)) {
        if (row < 0) break;  // the file cannot be opened at all
        // The file is open but ends before this line, so the search goes on backward until it
        // comes inside the file.
        continue;
      }
      if (std::fgets(buffer, sizeof buffer, stream) && holds(line)) return true;
    }
  }
  dputs("String not found\n");
  return false;
}

}  // namespace kordbg
