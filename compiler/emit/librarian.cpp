// The object librarian: under "mklib" the objects of the run are packed
// into one COFF archive that the linker searches. Inputs are single COFF
// objects, files of objects written one after the other, and archives;
// each object or archive member becomes a member of the new archive. The
// archive is
//
//   "!<arch>\n", the first linker member (big-endian: the symbol count,
//   the header offset of each symbol's member, the names, in member
//   order), the second linker member (little-endian: the member count and
//   offsets, the symbol count, each symbol's member number and the names,
//   sorted), the long-names member when a name does not fit its header,
//   then every member with its header,
//
// each part padded to an even offset with "\n". Messages go to the console.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/emit/object_output.h"
#include "compiler/emit/output_files.h"
#include "platform/files.h"
#include "platform/console.h"
#include "platform/text.h"

namespace korvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

enum LibraryMessage : int {
  CORRUPT_ARCHIVE = 1,
  COULD_NOT_OPEN = 2,
  CANNOT_CREATE = 3,
  DUPLICATE_SYMBOL = 4,
  NO_MEMBERS = 5,
  CORRUPT_OBJECT = 6,
  FAILED_COMPILATION = 7,
  FOREIGN_OBJECT = 8,
  UNKNOWN_OBJECT = 9,
};

constexpr const char* LIBRARY_MESSAGES[] = {
    "",
    "Corrupt Archive file: ",
    "Could not open: ",
    "Unable to create import library file: ",
    "Duplicate symbol found building archive: ",
    "Unable to create archive: No members loaded: ",
    "Corrupt coff object: ",
    "This file is the result of a failed compilation",
    "Cannot accept a BREXT object file",
    "Unknown object type",
};

constexpr std::string_view SIGNATURE = "!<arch>\n";
constexpr std::size_t HEADER_SIZE = 60;
constexpr std::size_t HEADER_NAME_SIZE = 16;
constexpr std::size_t SHORT_MEMBER_NAME = 15;
constexpr std::uint16_t I386_MACHINE = 0x014C;
constexpr std::uint16_t FAILED_OBJECT_MARK = 0xFFFF;
constexpr std::size_t OBJECT_HEADER_SIZE = 20;
constexpr std::size_t SYMBOL_SIZE = 18;
constexpr std::size_t OBJECT_SEARCH = 8;  // bytes after an object searched for the next one
constexpr std::uint8_t EXTERNAL_CLASS = 2;

std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::size_t even(std::size_t n) { return n + (n & 1); }

// A decimal number, left-aligned in a blank-padded field.
bool decimal(std::string_view field, std::uint64_t& value) {
  field = field.substr(0, field.find(' '));
  auto [end, failure] = std::from_chars(field.data(), field.data() + field.size(), value);
  return !field.empty() && failure == std::errc() && end == field.data() + field.size();
}

struct Member {
  std::size_t input;   // which input's bytes
  std::size_t offset;  // where the member starts in them
  std::size_t size;    // its true size, without a pad byte
  std::string name;    // as given: the input's path, or the name in an input archive
  bool long_name = false;
  std::uint32_t header_offset = 0;
};

struct Symbol {
  std::string name;
  std::size_t member;  // its index in the member list
};

class Librarian {
 public:
  bool load_input(const std::string& path);
  bool write_archive(const std::string& path);
  int status = 1;

 private:
  std::vector<Bytes> inputs_;
  std::vector<Member> members_;
  std::vector<Symbol> symbols_;

  bool error(LibraryMessage message, std::string_view name) {
    platform::COU("*** " + std::string(LIBRARY_MESSAGES[message]) + " " + std::string(name) + " ");
    status = 0;
    return false;
  }
  bool load_objects(const std::string& path);
  bool load_archive(const std::string& path);
  bool collect_symbols(std::size_t member);
  std::string_view bytes_of(const Member& member) const {
    return {reinterpret_cast<const char*>(inputs_[member.input].data()) + member.offset, member.size};
  }
};

bool Librarian::load_input(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  Bytes bytes;
  if (file) bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (bytes.empty()) return error(COULD_NOT_OPEN, path);
  if (bytes.size() == 1) return error(CORRUPT_OBJECT, path);
  inputs_.push_back(std::move(bytes));
  const Bytes& input = inputs_.back();
  if (u16(input.data()) == FAILED_OBJECT_MARK) return error(FAILED_COMPILATION, path);
  if (input[0] == 1 || input[0] == 7) return error(FOREIGN_OBJECT, path);
  if (u16(input.data()) == I386_MACHINE) return load_objects(path);
  if (input.size() < SIGNATURE.size() || std::memcmp(input.data(), SIGNATURE.data(), SIGNATURE.size()) != 0)
    return error(UNKNOWN_OBJECT, path);
  return load_archive(path);
}

// Objects one after the other: each one ends with its string table.
bool Librarian::load_objects(const std::string& path) {
  const Bytes& input = inputs_.back();
  const std::uint64_t size = input.size();
  std::uint64_t start = 0;
  for (;;) {
    if (start + OBJECT_HEADER_SIZE > size) return error(CORRUPT_OBJECT, path);
    const std::uint8_t* header = input.data() + start;
    std::uint64_t strings = start + u32(header + 8) + std::uint64_t{SYMBOL_SIZE} * u32(header + 12);
    if (strings + 4 > size) return error(CORRUPT_OBJECT, path);
    std::uint64_t strings_size = u32(input.data() + strings);
    if (strings_size == 0) strings_size = 4;
    if (strings_size < 4 || strings + strings_size > size) return error(CORRUPT_OBJECT, path);
    if (strings_size != 4 && input[strings + strings_size - 1] != 0) {
      // A size that does not count its own four bytes.
      strings_size += 4;
      if (strings + strings_size > size || input[strings + strings_size - 1] != 0)
        return error(CORRUPT_OBJECT, path);
    }
    std::uint64_t end = strings + strings_size;
    members_.push_back(
        {inputs_.size() - 1, static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), path});
    if (size - end <= OBJECT_SEARCH) return true;
    std::uint64_t next = end;
    while (next < end + OBJECT_SEARCH && u16(input.data() + next) != I386_MACHINE) ++next;
    if (next == end + OBJECT_SEARCH) return true;
    start = next;
  }
}

// The members of an archive, but for its linker members and long names.
bool Librarian::load_archive(const std::string& path) {
  const Bytes& input = inputs_.back();
  std::string_view long_names;
  bool has_long_names = false;
  for (std::size_t at = SIGNATURE.size(); at < input.size();) {
    if (at + HEADER_SIZE > input.size()) return error(CORRUPT_ARCHIVE, path);
    const char* header = reinterpret_cast<const char*>(input.data() + at);
    if (header[58] != '`' || header[59] != '\n') return error(CORRUPT_ARCHIVE, path);
    std::uint64_t size = 0;
    if (!decimal(std::string_view(header + 48, 10), size)) return error(CORRUPT_ARCHIVE, path);
    std::size_t data = at + HEADER_SIZE;
    if (data + size > input.size()) return error(CORRUPT_OBJECT, path);
    std::string_view name(header, HEADER_NAME_SIZE);
    name = name.substr(0, name.find_last_not_of(' ') + 1);
    std::string_view contents(reinterpret_cast<const char*>(input.data()) + data,
                              static_cast<std::size_t>(size));
    if (name == "//") {
      long_names = contents;
      has_long_names = true;
    } else if (name != "/") {
      std::string member_name;
      std::uint64_t offset = 0;
      if (name.size() > 1 && name[0] == '/' && decimal(name.substr(1), offset)) {
        if (!has_long_names) {
          member_name = path;
        } else {
          if (offset >= long_names.size()) return error(CORRUPT_ARCHIVE, path);
          std::string_view text = long_names.substr(static_cast<std::size_t>(offset));
          text = text.substr(0, std::min(text.find('\0'), text.find('\n')));
          if (text.ends_with('/')) text.remove_suffix(1);
          member_name = std::string(text);
        }
      } else if (name.empty() || name[0] == '/') {
        member_name = path;
      } else {
        member_name = std::string(name.substr(0, name.find('/')));
      }
      // Every other member is taken at its true size, whatever its name.
      members_.push_back({inputs_.size() - 1, data, static_cast<std::size_t>(size), member_name});
    }
    at = data + even(static_cast<std::size_t>(size));
  }
  return true;
}

// The external symbols that a member defines: storage class 2 in a
// section; names of more than 8 characters from its string table.
bool Librarian::collect_symbols(std::size_t index) {
  std::string_view member = bytes_of(members_[index]);
  auto bytes = reinterpret_cast<const std::uint8_t*>(member.data());
  if (member.size() < OBJECT_HEADER_SIZE) return error(CORRUPT_OBJECT, members_[index].name);
  std::uint64_t table = u32(bytes + 8);
  std::uint64_t count = u32(bytes + 12);
  std::uint64_t strings = table + SYMBOL_SIZE * count;
  if (strings > member.size()) return error(CORRUPT_OBJECT, members_[index].name);
  std::string_view string_table = member.substr(static_cast<std::size_t>(strings));
  for (std::uint64_t i = 0; i < count;) {
    const std::uint8_t* symbol = bytes + table + SYMBOL_SIZE * i;
    auto section = static_cast<std::int16_t>(u16(symbol + 12));
    if (symbol[16] == EXTERNAL_CLASS && section > 0) {
      std::string name;
      if (u32(symbol) != 0) {
        const char* text = reinterpret_cast<const char*>(symbol);
        name.assign(text, strnlen(text, 8));
      } else {
        std::uint32_t offset = u32(symbol + 4);
        std::size_t end =
            offset < string_table.size() ? string_table.find('\0', offset) : std::string_view::npos;
        if (offset < 4 || end == std::string_view::npos) return error(CORRUPT_OBJECT, members_[index].name);
        name = std::string(string_table.substr(offset, end - offset));
      }
      symbols_.push_back({name, index});
    }
    i += 1 + symbol[17];
  }
  return true;
}

// Header fields are decimal texts, left-aligned and blank padded.
void put_field(Bytes& out, std::string_view text, std::size_t width) {
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), width - text.size(), ' ');
}

// A member's mode in octal, as an extracted member would be created: a
// regular file with the bits that the umask leaves.
std::string member_mode() {
  char text[16];
  std::snprintf(text, sizeof text, "%o", 0100000u | platform::CREATED_FILE_MODE());
  return text;
}

void put_header(Bytes& out, std::string_view name, std::size_t size) {
  put_field(out, name, HEADER_NAME_SIZE);
  put_field(out, "0", 12);
  put_field(out, "0", 6);
  put_field(out, "0", 6);
  put_field(out, member_mode(), 8);
  put_field(out, std::to_string(size), 10);
  out.push_back('`');
  out.push_back('\n');
}

void put_big_endian(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_little_endian(Bytes& out, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void pad(Bytes& out) {
  if (out.size() & 1) out.push_back('\n');
}

bool Librarian::write_archive(const std::string& path) {
  if (members_.empty()) return error(NO_MEMBERS, path);
  std::size_t name_bytes = 0;
  for (std::size_t m = 0; m < members_.size(); ++m) {
    if (!collect_symbols(m)) return false;
    // A name that holds "/" would read back cut at it: it goes to the
    // long names too.
    members_[m].long_name =
        members_[m].name.size() > SHORT_MEMBER_NAME || members_[m].name.find('/') != std::string::npos;
  }
  for (const Symbol& symbol : symbols_) name_bytes += symbol.name.size() + 1;

  Bytes long_names;
  std::vector<std::string> header_names;
  for (const Member& member : members_) {
    if (member.long_name) {
      header_names.push_back("/" + std::to_string(long_names.size()));
      long_names.insert(long_names.end(), member.name.begin(), member.name.end());
      long_names.push_back(0);
    } else {
      header_names.push_back(member.name + "/");
    }
  }
  std::size_t first = 4 + 4 * symbols_.size() + name_bytes;
  std::size_t second = 4 + 4 * members_.size() + 4 + 2 * symbols_.size() + name_bytes;
  std::size_t offset = SIGNATURE.size() + even(HEADER_SIZE + first) + even(HEADER_SIZE + second) +
                       (long_names.empty() ? 0 : even(HEADER_SIZE + long_names.size()));
  for (Member& member : members_) {
    member.header_offset = static_cast<std::uint32_t>(offset);
    offset += HEADER_SIZE + even(member.size);
  }

  std::vector<const Symbol*> sorted;
  for (const Symbol& symbol : symbols_) sorted.push_back(&symbol);
  std::stable_sort(sorted.begin(), sorted.end(), [](const Symbol* a, const Symbol* b) {
    return std::lexicographical_compare(
        a->name.begin(), a->name.end(), b->name.begin(), b->name.end(),
        [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
  });
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i]->name != sorted[i - 1]->name || sorted[i]->member == sorted[i - 1]->member) continue;
    platform::COU("*** " + std::string(LIBRARY_MESSAGES[DUPLICATE_SYMBOL]) + " " + sorted[i]->name + " ");
    platform::COU("(" + members_[sorted[i - 1]->member].name + ")");
    platform::COU("(" + members_[sorted[i]->member].name + ")");
    status = 0;
  }
  if (status == 0) return false;

  Bytes out(SIGNATURE.begin(), SIGNATURE.end());
  put_header(out, "/", first);
  put_big_endian(out, static_cast<std::uint32_t>(symbols_.size()));
  for (const Symbol& symbol : symbols_) put_big_endian(out, members_[symbol.member].header_offset);
  for (const Symbol& symbol : symbols_)
    out.insert(out.end(), symbol.name.c_str(), symbol.name.c_str() + symbol.name.size() + 1);
  pad(out);
  put_header(out, "/", second);
  put_little_endian(out, static_cast<std::uint32_t>(members_.size()), 4);
  for (const Member& member : members_) put_little_endian(out, member.header_offset, 4);
  put_little_endian(out, static_cast<std::uint32_t>(sorted.size()), 4);
  for (const Symbol* symbol : sorted)
    put_little_endian(out, static_cast<std::uint32_t>(symbol->member + 1), 2);
  for (const Symbol* symbol : sorted)
    out.insert(out.end(), symbol->name.c_str(), symbol->name.c_str() + symbol->name.size() + 1);
  pad(out);
  if (!long_names.empty()) {
    put_header(out, "//", long_names.size());
    out.insert(out.end(), long_names.begin(), long_names.end());
    pad(out);
  }
  for (std::size_t m = 0; m < members_.size(); ++m) {
    std::string header_name = header_names[m];
    if (members_[m].long_name) header_name += ' ';
    put_header(out, header_name, members_[m].size);
    std::string_view bytes = bytes_of(members_[m]);
    out.insert(out.end(), bytes.begin(), bytes.end());
    pad(out);
  }

  std::string temporary;
  std::FILE* file = nullptr;
  if (NEW_TEMPORARY_OUTPUT(path, temporary) != 0 || !(file = std::fopen(temporary.c_str(), "wb"))) {
    if (!temporary.empty()) DISCARD_OUTPUT(temporary);
    return error(CANNOT_CREATE, path);
  }
  platform::COU("Creating archive: " + path);
  bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  int failure = written ? 0 : errno;
  if (std::fclose(file) != 0 && written) {
    written = false;
    failure = errno;
  }
  std::error_code error_code;
  if (written)
    error_code = COMMIT_OUTPUT(temporary, path);
  else
    DISCARD_OUTPUT(temporary);
  if (written && !error_code) return true;
  std::string reason = written ? error_code.message() : std::strerror(failure ? failure : EIO);
  platform::COU("Cannot write to output file " + platform::SHOWN_PATH(path) + ": " + reason);
  status = 0;
  return false;
}

}  // namespace

std::int32_t MAKE_LIBRARY(const std::vector<std::string>& objects, const std::string& archive) {
  Librarian librarian;
  for (const std::string& object : objects)
    if (!librarian.load_input(object)) return 0;
  librarian.write_archive(archive);
  return librarian.status;
}

}  // namespace korvo
