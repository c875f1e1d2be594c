/*
 * Splits an archive's bytes into named views of its object members. After the signature,
 * read_members walks from header to header, keeping the latest long-names member at hand for names
 * that are stored as offsets. The views point into the caller's buffer, which must outlive them.
 * Bad input is thrown as MalformedInput inside and leaves read_archive as a LinkError that names
 * the path.
 */
#include "archive_reader.h"

#include <cctype>

#include "diagnostics.h"

namespace klink {
namespace {

constexpr std::string_view SIGNATURE = "!<arch>\n";
constexpr std::size_t HEADER_SIZE = 60;

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Only trailing blanks are dropped, so a leading or inner blank fails as a non-digit. The limit is
// tested before each multiplication, which keeps the 64-bit value from wrapping; the result may
// still exceed 32 bits.
std::uint64_t decimal_field(std::string_view field, std::string_view what) {
  field = trim_blanks(field);
  if (field.empty()) throw MalformedInput(std::string(what) + " is blank");
  std::uint64_t value = 0;
  for (char c : field) {
    if (!std::isdigit(static_cast<unsigned char>(c)) || value > 0xFFFFFFFFu)
      throw MalformedInput(std::string(what) + " \"" + std::string(field) + "\" is not a decimal number");
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// A long name: ended by NUL (our librarian) or by "/" and a line feed (ar).
std::string long_name(ByteView names, std::uint64_t offset) {
  // Until a long-names member has been met the table is empty, so every offset fails here.
  if (offset >= names.size()) throw MalformedInput("a member's long name lies outside the long-names member");
  std::string_view text = names.text_from(static_cast<std::size_t>(offset));
  std::size_t end = text.find('\n');
  if (end != std::string_view::npos) text = text.substr(0, end);
  if (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return std::string(text);
}

std::vector<ArchiveMember> read_members(ByteView bytes) {
  std::vector<ArchiveMember> members;
  ByteView long_names;
  std::uint64_t position = SIGNATURE.size();
  while (position < bytes.size()) {
    // Stray line feeds after the last member are padding.
    if (bytes.size() - position == 1 && bytes.u8(position) == '\n') break;
    ByteView header = bytes.slice(position, HEADER_SIZE, "a member header");
    if (header.u8(58) != 0x60 || header.u8(59) != 0x0A)
      throw MalformedInput("the member header at offset " + std::to_string(position) + " has no end mark");
    std::string_view raw_name(reinterpret_cast<const char*>(header.data()), 16);
    std::uint64_t size = decimal_field(
        std::string_view(reinterpret_cast<const char*>(header.data()) + 48, 10), "a member size");
    ByteView data = bytes.slice(position + HEADER_SIZE, size, "the data of member \"" +
                                                                   std::string(trim_blanks(raw_name)) + "\"");
    // Members start at even offsets, so data of odd size is followed by one pad byte: a 5-byte
    // member whose header is at 8 puts the next header at 8 + 60 + 5 + 1 = 74.
    position += HEADER_SIZE + size + (size & 1);

    std::string_view name = trim_blanks(raw_name);
    if (name == "/" || name == "/SYM64/") continue;  // symbol indexes
    if (name == "//") {
      long_names = data;
      continue;
    }
    std::string member_name;
    // "/12" means offset 12 in the long-names member, whereas in "a.obj/" the slash only marks the
    // end of a short name.
    if (name.size() > 1 && name[0] == '/' && std::isdigit(static_cast<unsigned char>(name[1])))
      member_name = long_name(long_names, decimal_field(name.substr(1), "a long-name offset"));
    else if (!name.empty() && name.back() == '/')
      member_name = std::string(name.substr(0, name.size() - 1));
    else
      member_name = std::string(name);
    members.push_back({member_name, data});
  }
  return members;
}

}  // namespace

bool is_archive(ByteView bytes) {
  return bytes.size() >= SIGNATURE.size() && bytes.text(0, SIGNATURE.size()) == SIGNATURE;
}

std::vector<ArchiveMember> read_archive(ByteView bytes, const std::string& path) {
  try {
    return read_members(bytes);
  } catch (const MalformedInput& problem) {
    fail_malformed(path, "archive", problem.what());
  }
}

}  // namespace klink
