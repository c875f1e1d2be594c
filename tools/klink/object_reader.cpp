/*
 * Reads one or more COFF objects laid end to end in a buffer into ObjectFile records. read_objects
 * finds where each object starts, and read_one_object checks and decodes it and answers its
 * length, from which the search for the next one begins. File offsets are relative to the object's
 * own first byte. Symbol names and section data are views into the buffer, which has to outlive
 * the records.
 */
#include "object_reader.h"

#include <algorithm>
#include <charconv>

#include "coff_format.h"
#include "diagnostics.h"

namespace klink {
namespace {

struct StringTable {
  ByteView bytes;  // the whole table, its size word included

  // Offsets below 4 would point into the size word. An object without a symbol table leaves the
  // view empty, so every offset is refused.
  std::string_view name_at(std::uint32_t offset) const {
    if (offset < 4 || offset >= bytes.size())
      throw MalformedInput("a name refers to offset " + std::to_string(offset) + " outside the string table");
    return bytes.text_from(offset);
  }
};

// An 8-byte name field: the name itself, NUL padded, or four zero bytes
// and the name's offset in the string table.
std::string_view symbol_name(ByteView field, const StringTable& strings) {
  // A short name cannot begin with four zero bytes, so the first word tells the two forms apart.
  if (field.u32(0) == 0) return strings.name_at(field.u32(4));
  return field.text(0, 8);
}

// A section name longer than 8 characters is written "/<decimal offset>".
std::string section_name(ByteView field, const StringTable& strings) {
  std::string_view name = field.text(0, 8);
  if (name.size() > 1 && name[0] == '/') {
    std::uint32_t offset = 0;
    // Everything after the slash must be a decimal number that fits 32 bits: "/4" is looked up at
    // offset 4, while "/abc" is taken as the name itself.
    auto [end, error] = std::from_chars(name.data() + 1, name.data() + name.size(), offset);
    if (error == std::errc() && end == name.data() + name.size()) return std::string(strings.name_at(offset));
  }
  return std::string(name);
}

// The field holds the power of two plus one: code 1 gives 1, code 5 gives 16, code 14 gives 8192.
// Code 0 means that none was stated and, like 15, falls back to 16.
std::uint32_t alignment_of(std::uint32_t characteristics) {
  std::uint32_t code = (characteristics & coff::SCN_ALIGN_MASK) >> 20;
  if (code == 0 || code > 14) return 16;
  return 1u << (code - 1);
}

// Reads the object that starts at the first byte of `bytes`; answers its
// length, up to the end of its last part.
std::uint64_t read_one_object(ByteView bytes, ObjectFile& object) {
  std::uint64_t end = 0;
  // The parts may lie in any order in the file, so the furthest end seen is kept. The sum is
  // 64-bit and cannot wrap.
  auto note_end = [&end](std::uint64_t offset, std::uint64_t length) { end = std::max(end, offset + length); };
  if (bytes.size() < coff::FILE_HEADER_SIZE) throw MalformedInput("the file header is cut short");
  if (bytes.u16(0) != coff::MACHINE_I386)
    throw MalformedInput("not an i386 COFF object (machine " + std::to_string(bytes.u16(0)) + ")");
  std::uint32_t section_count = bytes.u16(2);
  std::uint32_t symbol_table = bytes.u32(8);
  std::uint32_t symbol_count = bytes.u32(12);
  std::uint32_t optional_size = bytes.u16(16);

  StringTable strings;
  ByteView symbol_records;
  if (symbol_table != 0 || symbol_count != 0) {
    symbol_records = bytes.slice(symbol_table, std::uint64_t{symbol_count} * coff::SYMBOL_SIZE, "the symbol table");
    // The string table follows the last 18-byte symbol record directly: a symbol table at 0x200
    // with 10 records puts it at 0x2B4.
    std::uint64_t strings_offset = std::uint64_t{symbol_table} + std::uint64_t{symbol_count} * coff::SYMBOL_SIZE;
    std::uint32_t strings_size = bytes.slice(strings_offset, 4, "the string table's size").u32(0);
    if (strings_size == 0) strings_size = 4;  // written as a single 0 when there are no names
    if (strings_size < 4) throw MalformedInput("the string table's size " + std::to_string(strings_size) + " is too small");
    strings.bytes = bytes.slice(strings_offset, strings_size, "the string table");
    note_end(strings_offset, strings_size);
  }

  // The optional header's contents are not read; its size only moves the section headers.
  std::uint64_t headers = coff::FILE_HEADER_SIZE + optional_size;
  ByteView section_headers =
      bytes.slice(headers, std::uint64_t{section_count} * coff::SECTION_HEADER_SIZE, "the section headers");
  note_end(headers, section_headers.size());

  object.sections.resize(section_count);
  for (std::uint32_t i = 0; i < section_count; ++i) {
    ByteView header = section_headers.slice(i * coff::SECTION_HEADER_SIZE, coff::SECTION_HEADER_SIZE, "a section header");
    InputSection& section = object.sections[i];
    section.name = section_name(header.slice(0, 8, "a section name"), strings);
    // This is the raw size field. For uninitialised data it gives the number of bytes to reserve,
    // though the file holds none.
    section.size = header.u32(16);
    std::uint32_t raw_offset = header.u32(20);
    std::uint32_t relocation_offset = header.u32(24);
    std::uint32_t line_offset = header.u32(28);
    std::uint32_t relocation_count = header.u16(32);
    std::uint32_t line_count = header.u16(34);
    section.characteristics = header.u32(36);
    section.alignment = alignment_of(section.characteristics);
    std::string what = "section " + std::to_string(i + 1) + " (" + section.name + ")";

    // Uninitialised sections keep an empty data view whatever their raw offset says.
    if (!(section.characteristics & coff::SCN_CNT_UNINITIALIZED_DATA) && section.size > 0) {
      if (raw_offset == 0) throw MalformedInput(what + " has " + std::to_string(section.size) + " bytes but no data");
      section.data = bytes.slice(raw_offset, section.size, "the data of " + what);
      note_end(raw_offset, section.size);
    }
    if (relocation_count > 0) {
      std::uint64_t total = relocation_count;
      // More than 65,535 relocations: the first record holds the true count,
      // itself included.
      bool overflow = (section.characteristics & coff::SCN_LNK_NRELOC_OVFL) && relocation_count == 0xFFFF;
      // With 70,000 relocations the count field holds 0xFFFF and the first record 70,001, so that
      // one counting record and 70,000 real ones are sliced.
      if (overflow) {
        total = bytes.slice(relocation_offset, coff::RELOCATION_SIZE, "the relocations of " + what).u32(0);
        // The count includes its own record, so 0 is impossible, and the slice below would have no
        // first record to skip.
        if (total == 0) throw MalformedInput("the relocation count of " + what + " is 0");
      }
      ByteView records = bytes.slice(relocation_offset, total * coff::RELOCATION_SIZE, "the relocations of " + what);
      note_end(relocation_offset, records.size());
      section.relocations = overflow ? records.from(coff::RELOCATION_SIZE, "the relocations") : records;
    }
    if (line_count > 0) {
      section.line_numbers = bytes.slice(line_offset, std::uint64_t{line_count} * coff::LINE_NUMBER_SIZE,
                                         "the line numbers of " + what);
      section.line_numbers_offset = line_offset;
      note_end(line_offset, section.line_numbers.size());
      // A statement record (line above 0) holds an offset into the section.
      for (std::uint32_t k = 0; k < line_count; ++k)
        if (section.line_numbers.u16(k * coff::LINE_NUMBER_SIZE + 4) != 0 &&
            section.line_numbers.u32(k * coff::LINE_NUMBER_SIZE) > section.size)
          throw MalformedInput("line number " + std::to_string(k) + " of " + what + " lies outside the section");
    }
  }

  // Auxiliary records keep their slots because relocations and line numbers refer to symbols by
  // raw table index.
  object.symbols.resize(symbol_count);
  for (std::uint32_t i = 0; i < symbol_count; ++i) {
    ObjectSymbol& symbol = object.symbols[i];
    symbol.record = symbol_records.slice(std::uint64_t{i} * coff::SYMBOL_SIZE, coff::SYMBOL_SIZE, "a symbol");
    // An earlier symbol has marked this slot; its bytes have another layout, so only the raw
    // record is kept.
    if (symbol.is_aux) continue;
    symbol.name = symbol_name(symbol.record.slice(0, 8, "a symbol name"), strings);
    symbol.value = symbol.record.u32(8);
    symbol.section = symbol.record.i16(12);
    symbol.type = symbol.record.u16(14);
    symbol.storage_class = symbol.record.u8(16);
    symbol.aux_count = symbol.record.u8(17);
    // Besides real section numbers from 1 up, 0 (undefined), -1 (absolute) and -2 (debugging) are
    // allowed.
    if (symbol.section < coff::SYM_DEBUG || symbol.section > static_cast<std::int32_t>(section_count))
      throw MalformedInput("symbol " + std::to_string(i) + " (" + std::string(symbol.name) + ") has section number " +
                           std::to_string(symbol.section));
    // Keeps the marking loop below inside the vector. i is below symbol_count, so the subtraction
    // cannot wrap; for symbol 3 of 5 it allows one auxiliary record.
    if (symbol.aux_count > symbol_count - 1 - i)
      throw MalformedInput("the auxiliary records of symbol " + std::to_string(i) + " pass the end of the symbol table");
    for (std::uint32_t k = 1; k <= symbol.aux_count; ++k) object.symbols[i + k].is_aux = true;
    // A long source name may stand in the string table instead of the records.
    if (symbol.storage_class == coff::CLASS_FILE && symbol.aux_count > 0) {
      // The record exists, since aux_count was checked above. name_at is called just for its range
      // check, and its result is dropped.
      ByteView aux = symbol_records.slice(std::uint64_t{i + 1} * coff::SYMBOL_SIZE, coff::SYMBOL_SIZE, "a symbol");
      if (aux.u32(0) == 0 && aux.u32(4) != 0) strings.name_at(aux.u32(4));
    }
  }
  object.strings = strings.bytes;
  return end;
}

}  // namespace

// Looks at the machine word alone, so a match does not mean that the rest is well formed.
bool starts_coff_object(ByteView bytes) { return bytes.size() >= 2 && bytes.u16(0) == coff::MACHINE_I386; }

std::vector<std::unique_ptr<ObjectFile>> read_objects(ByteView bytes, const std::string& name) {
  std::vector<std::unique_ptr<ObjectFile>> objects;
  std::uint64_t start = 0;
  while (true) {
    auto object = std::make_unique<ObjectFile>();
    std::uint64_t length = 0;
    try {
      length = read_one_object(bytes.from(start, "an object"), *object);
    } catch (const MalformedInput& problem) {
      // The failing object is not in the list yet, so its 1-based number is the list's size plus
      // one.
      std::string which = objects.empty() ? name : name + " (object " + std::to_string(objects.size() + 1) + ")";
      fail_malformed(which, "object", problem.what());
    }
    object->bytes = bytes.slice(start, length, "an object");
    objects.push_back(std::move(object));
    // The next object, if any, starts at once or within the next 8 bytes.
    std::uint64_t end = start + length;
    // Up to 8 bytes left over count as padding and end the reading.
    if (bytes.size() - end <= 8) break;
    // Tries the offsets end to end + 7. More than 8 bytes remain, so the two bytes read at the
    // last offset still exist. An object that ends at 1001 with the next at 1008 is matched on the
    // eighth try.
    std::uint64_t next = end;
    while (next < end + 8 && bytes.u16(next) != coff::MACHINE_I386) ++next;
    // No machine word was found within reach, so the remaining bytes are ignored.
    if (next == end + 8) break;
    start = next;
  }
  // Names wait until the end because only then is it known whether numbers are needed. The list is
  // not empty here, as the loop adds an object before it can break.
  if (objects.size() > 1)
    for (std::size_t i = 0; i < objects.size(); ++i) objects[i]->name = name + " (object " + std::to_string(i + 1) + ")";
  else
    objects[0]->name = name;
  return objects;
}

}  // namespace klink
