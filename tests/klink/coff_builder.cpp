/*
 * Builds COFF objects, short import members and library archives in memory, byte by byte, as input
 * for linker tests. Objects and archives are made in two passes: the first works out where each
 * part will lie, the second appends the parts in that same order. Nothing checks that the two
 * agree, so a change to the size or order of a part has to be made in both. Numbers go out
 * little-endian through put and append, except in the archive's first index.
 */
#include "coff_builder.h"

#include <algorithm>
#include <stdexcept>

namespace klink_test {
namespace {

// Writes the low width bytes of value, lowest first, so 0x014C in two bytes is 4C 01. The buffer
// grows with zeros if it is too short; otherwise bytes are overwritten in place. The width may be
// at most 4, the size of value.
void put(Bytes& out, std::size_t offset, std::uint32_t value, int width) {
  if (out.size() < offset + width) out.resize(offset + width);
  for (int i = 0; i < width; ++i) out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void append(Bytes& out, std::uint32_t value, int width) { put(out, out.size(), value, width); }

void append_big_endian(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Pads with zeros or cuts to width. There is no terminator unless width exceeds the text, which is
// why callers wanting one pass size() + 1.
void append_text(Bytes& out, const std::string& text, std::size_t width) {
  std::string field = text;
  field.resize(width, '\0');
  out.insert(out.end(), field.begin(), field.end());
}

// The 8-byte name field of a symbol or section.
void append_name(Bytes& out, const std::string& name, Bytes& strings, bool section) {
  // Exactly eight characters still fit, without a terminator. A longer name goes to the string
  // table and the field holds its offset: as text such as "/4" for a section, as four zero bytes
  // and a binary offset for a symbol.
  if (name.size() <= 8) return append_text(out, name, 8);
  std::uint32_t offset = static_cast<std::uint32_t>(strings.size());
  strings.insert(strings.end(), name.begin(), name.end());
  strings.push_back(0);
  if (section) return append_text(out, "/" + std::to_string(offset), 8);
  append(out, 0, 4);
  append(out, offset, 4);
}

}  // namespace

// Fields must end within the 18 bytes: put would lengthen the record, and every symbol after it
// would be misplaced.
Bytes aux_record(std::initializer_list<Field> fields) {
  Bytes record(18, 0);
  for (const Field& field : fields) put(record, field.offset, field.value, field.width);
  return record;
}

Bytes Object::bytes() const {
  // Four bytes are held for the table's length, so the first long name gets offset 4.
  Bytes strings(4, 0);
  Bytes headers;
  // The file header takes 20 bytes and each section header 40; with five sections the contents
  // start at 220.
  std::uint32_t cursor = 20 + 40 * static_cast<std::uint32_t>(sections.size());
  std::vector<std::uint32_t> raw(sections.size()), relocations(sections.size()), lines(sections.size());
  // Answers the current position and moves the cursor past the part. The three loops below reserve
  // all data, then all relocations, then all line numbers.
  auto take = [&](std::size_t size) { return std::exchange(cursor, cursor + static_cast<std::uint32_t>(size)); };
  for (std::size_t i = 0; i < sections.size(); ++i)
    raw[i] = sections[i].data.empty() ? 0 : take(sections[i].data.size());
  for (std::size_t i = 0; i < sections.size(); ++i) relocations[i] = take(10 * sections[i].relocations.size());
  for (std::size_t i = 0; i < sections.size(); ++i)
    lines[i] = sections[i].lines.empty() ? 0 : take(6 * sections[i].lines.size());
  std::uint32_t symbol_table = cursor;

  for (std::size_t i = 0; i < sections.size(); ++i) {
    const Section& section = sections[i];
    append_name(headers, section.name, strings, true);
    append(headers, 0, 4);
    append(headers, 0, 4);
    // A section without data states its uninitialised size here, while its data position stays 0.
    append(headers, section.data.empty() ? section.bss_size : static_cast<std::uint32_t>(section.data.size()), 4);
    append(headers, raw[i], 4);
    append(headers, section.relocations.empty() ? 0 : relocations[i], 4);
    append(headers, lines[i], 4);
    append(headers, static_cast<std::uint32_t>(section.relocations.size()), 2);
    append(headers, static_cast<std::uint32_t>(section.lines.size()), 2);
    append(headers, section.characteristics, 4);
  }

  Bytes symbol_bytes;
  std::uint32_t symbol_count = 0;
  for (const Symbol& symbol : symbols) {
    append_name(symbol_bytes, symbol.name, strings, false);
    append(symbol_bytes, symbol.value, 4);
    // The narrowing keeps negative section numbers in two bytes: -2 becomes 0xFFFE.
    append(symbol_bytes, static_cast<std::uint16_t>(symbol.section), 2);
    append(symbol_bytes, symbol.type, 2);
    append(symbol_bytes, symbol.storage_class, 1);
    append(symbol_bytes, static_cast<std::uint32_t>(symbol.aux.size()), 1);
    for (const Bytes& aux : symbol.aux) symbol_bytes.insert(symbol_bytes.end(), aux.begin(), aux.end());
    // Auxiliary records count as symbols, so one with five of them adds 6.
    symbol_count += 1 + static_cast<std::uint32_t>(symbol.aux.size());
  }
  // Filled in last, since section and symbol names both add to the table. The length includes its
  // own four bytes; without long names 0 is written.
  put(strings, 0, strings.size() == 4 ? 0 : static_cast<std::uint32_t>(strings.size()), 4);

  Bytes out;
  append(out, 0x014C, 2);
  append(out, static_cast<std::uint32_t>(sections.size()), 2);
  append(out, 0, 4);
  append(out, symbol_table, 4);
  append(out, symbol_count, 4);
  append(out, 0, 2);
  append(out, characteristics, 2);
  out.insert(out.end(), headers.begin(), headers.end());
  for (const Section& section : sections) out.insert(out.end(), section.data.begin(), section.data.end());
  for (const Section& section : sections)
    for (const Relocation& relocation : section.relocations) {
      append(out, relocation.offset, 4);
      append(out, relocation.symbol, 4);
      append(out, relocation.type, 2);
    }
  for (const Section& section : sections)
    for (const LineNumber& line : section.lines) {
      append(out, line.address, 4);
      append(out, line.line, 2);
    }
  out.insert(out.end(), symbol_bytes.begin(), symbol_bytes.end());
  out.insert(out.end(), strings.begin(), strings.end());
  return out;
}

// The position in the symbol table as relocations count it, auxiliary records included. In a
// compiler_object .file takes 0 to 5, so .text is 6 and .data 8.
std::uint32_t Object::index_of(const std::string& name) const {
  std::uint32_t index = 0;
  for (const Symbol& symbol : symbols) {
    if (symbol.name == name) return index;
    index += 1 + static_cast<std::uint32_t>(symbol.aux.size());
  }
  throw std::runtime_error("no symbol " + name);
}

// The index that the next symbol added will have; 14 for a fresh compiler_object.
std::uint32_t Object::next_index() const {
  std::uint32_t index = 0;
  for (const Symbol& symbol : symbols) index += 1 + static_cast<std::uint32_t>(symbol.aux.size());
  return index;
}

Symbol& Object::add(Symbol symbol) { return symbols.emplace_back(std::move(symbol)); }

Object compiler_object(const std::string& source_name, Bytes code, Bytes data) {
  // Rounds up to a multiple of four, 5 bytes to 8, filling code with NOPs and data with zeros. The
  // section symbols below state these rounded lengths.
  code.resize((code.size() + 3) / 4 * 4, 0x90);
  data.resize((data.size() + 3) / 4 * 4, 0);
  std::string identification = "\r\n@(#)KORVO Ver 1.0 test object\r\n";
  identification.resize(60, ' ');
  Object object;
  // The order fixes the section numbers, from 1, that the symbols below use. Section 4 gets no
  // symbol.
  object.sections = {
      {".text", 0x00000020, code},
      {".data", 0x00000040, data},
      {".bss", 0x00000080, {}},
      {".breninf", 0x00100A00, Bytes(16, 0)},
      {".comment", 0x00000200, Bytes(identification.begin(), identification.end())},
  };
  Symbol file{".file", 0, -2, 0, 103, {}};
  // Five records of 18 bytes hold up to 90 characters of the source name; a longer name is cut and
  // unused bytes stay zero.
  for (std::size_t piece = 0; piece < 5; ++piece) {
    Bytes aux(18, 0);
    for (std::size_t i = 0; i < 18 && piece * 18 + i < source_name.size(); ++i) aux[i] = source_name[piece * 18 + i];
    file.aux.push_back(aux);
  }
  object.add(file);
  auto section_symbol = [&](const char* name, std::int16_t number, std::uint32_t length) {
    object.add({name, 0, number, 0, 3, {aux_record({{0, length}})}});
  };
  section_symbol(".text", 1, static_cast<std::uint32_t>(code.size()));
  section_symbol(".data", 2, static_cast<std::uint32_t>(data.size()));
  section_symbol(".bss", 3, 0);
  section_symbol(".comment", 5, 60);
  return object;
}

Bytes short_import(const ShortImport& import) {
  Bytes out;
  append(out, 0, 2);
  append(out, 0xFFFF, 2);
  append(out, import.version, 2);
  append(out, import.machine, 2);
  append(out, 0, 4);
  // Counts both strings with their terminators but not the 20 bytes of this header.
  append(out, static_cast<std::uint32_t>(import.symbol.size() + import.dll.size() + 2), 4);
  append(out, import.ordinal_or_hint, 2);
  // The shift binds before the or: type 1 with name type 2 gives 9.
  append(out, import.type | import.name_type << 2, 2);
  append_text(out, import.symbol, import.symbol.size() + 1);
  append_text(out, import.dll, import.dll.size() + 1);
  return out;
}

Bytes librarian_archive(const std::vector<ArchiveMember>& members) {
  std::vector<std::pair<std::string, std::size_t>> symbols;  // name, member
  for (std::size_t m = 0; m < members.size(); ++m)
    for (const std::string& name : members[m].defines) symbols.push_back({name, m});
  std::size_t name_bytes = 0;
  for (const auto& symbol : symbols) name_bytes += symbol.first.size() + 1;

  Bytes long_names;
  std::vector<std::string> header_names;
  for (const ArchiveMember& member : members) {
    // The field has 16 columns and a short name needs one for its closing slash. Longer names are
    // replaced by their offset in the long-names member, "/0" for the first.
    if (member.name.size() > 15) {
      header_names.push_back("/" + std::to_string(long_names.size()));
      long_names.insert(long_names.end(), member.name.begin(), member.name.end());
      long_names.push_back(0);
    } else {
      header_names.push_back(member.name + "/");
    }
  }
  auto even = [](std::size_t n) { return n + (n & 1); };
  // Both index sizes include the 60-byte member header. For one short-named member defining "_f",
  // first is 71 and second 77; evened to 72 and 78 after the 8-byte signature, they put the member
  // at 158.
  std::size_t first = 60 + 4 + 4 * symbols.size() + name_bytes;
  std::size_t second = 60 + 4 + 4 * members.size() + 4 + 2 * symbols.size() + name_bytes;
  std::size_t offset = 8 + even(first) + even(second) + (long_names.empty() ? 0 : even(60 + long_names.size()));
  std::vector<std::uint32_t> member_offsets;
  for (const ArchiveMember& member : members) {
    member_offsets.push_back(static_cast<std::uint32_t>(offset));
    offset += 60 + even(member.bytes.size());
  }

  Bytes out{'!', '<', 'a', 'r', 'c', 'h', '>', '\n'};
  auto field = [](std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
  };
  auto header = [&](const std::string& name, std::size_t size) {
    // The columns add up to 60 with the two closing characters.
    std::string text = field(name, 16) + field("0", 12) + field("0", 6) + field("0", 6) + field("0", 8) +
                       field(std::to_string(size), 10) + "`\n";
    out.insert(out.end(), text.begin(), text.end());
  };
  auto pad = [&]() {
    // Members start at even positions. The filler byte is not part of the size in the header, but
    // even() counts it in the offsets.
    if (out.size() & 1) out.push_back('\n');
  };
  header("/", first - 60);
  append_big_endian(out, static_cast<std::uint32_t>(symbols.size()));
  // This index keeps the symbols in member order and gives each the file position of its member's
  // header.
  for (const auto& symbol : symbols) append_big_endian(out, member_offsets[symbol.second]);
  for (const auto& symbol : symbols) append_text(out, symbol.first, symbol.first.size() + 1);
  pad();
  std::vector<std::pair<std::string, std::size_t>> sorted = symbols;
  // The second index is ordered by name, and equal names by member.
  std::sort(sorted.begin(), sorted.end());
  header("/", second - 60);
  append(out, static_cast<std::uint32_t>(members.size()), 4);
  for (std::uint32_t member_offset : member_offsets) append(out, member_offset, 4);
  append(out, static_cast<std::uint32_t>(sorted.size()), 4);
  // Member numbers count from 1 here, into the list of offsets just written.
  for (const auto& symbol : sorted) append(out, static_cast<std::uint32_t>(symbol.second + 1), 2);
  for (const auto& symbol : sorted) append_text(out, symbol.first, symbol.first.size() + 1);
  pad();
  // Left out when there are no long names, as the offsets above assume.
  if (!long_names.empty()) {
    header("//", long_names.size());
    out.insert(out.end(), long_names.begin(), long_names.end());
    pad();
  }
  for (std::size_t m = 0; m < members.size(); ++m) {
    header(header_names[m], members[m].bytes.size());
    out.insert(out.end(), members[m].bytes.begin(), members[m].bytes.end());
    pad();
  }
  return out;
}

}  // namespace klink_test
