/*
 * Loads a whole executable into memory and decodes its headers, sections, .text line numbers and
 * symbols, so that tests can compare them with what the linker should have written. read_pe_image
 * must run first: it fills the file bytes, section list and table offsets that the lookups of
 * PeImage rely on. Imports and strings are decoded from those bytes when asked for. Addresses are
 * turned into file positions through the section list, and damaged or missing data mostly ends in
 * an exception, which fails the calling test.
 */
#include "pe_image.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace klink_test {
namespace {

// Reads a little-endian value: the bytes 00 00 40 00 give 0x400000. The top byte is cast before
// the shift because a byte of 0x80 or more would otherwise be shifted into the sign bit of an int.
std::uint32_t u32(const Bytes& bytes, std::size_t offset) {
  if (offset + 4 > bytes.size()) throw std::runtime_error("read past the end at " + std::to_string(offset));
  return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

std::uint16_t u16(const Bytes& bytes, std::size_t offset) {
  if (offset + 2 > bytes.size()) throw std::runtime_error("read past the end at " + std::to_string(offset));
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// Stops at a NUL, at the limit or at the end of the data, so an 8-character name that fills its
// field without a NUL is read whole. An offset past the end gives an empty text, where u32 and u16
// throw.
std::string text(const Bytes& bytes, std::size_t offset, std::size_t limit) {
  std::string result;
  for (std::size_t i = offset; i < bytes.size() && i < offset + limit && bytes[i] != 0; ++i)
    result += static_cast<char>(bytes[i]);
  return result;
}

}  // namespace

std::uint32_t PeSymbol::aux_u32(std::size_t record, std::size_t offset) const { return u32(aux.at(record), offset); }
std::uint16_t PeSymbol::aux_u16(std::size_t record, std::size_t offset) const { return u16(aux.at(record), offset); }

// The records are joined first because a text longer than 18 bytes runs on from one record into
// the next.
std::string PeSymbol::aux_text() const {
  Bytes all;
  for (const Bytes& record : aux) all.insert(all.end(), record.begin(), record.end());
  return text(all, 0, all.size());
}

const PeSymbol& PeImage::symbol(const std::string& name) const {
  for (const PeSymbol& symbol : symbols)
    if (symbol.name == name) return symbol;
  throw std::runtime_error("no symbol " + name);
}

// An index counts auxiliary records as well, so it is not a position in symbols: after a symbol at
// 10 with one auxiliary record comes index 12. Asking for 11 throws.
const PeSymbol& PeImage::at_index(std::uint32_t index) const {
  for (const PeSymbol& symbol : symbols)
    if (symbol.index == index) return symbol;
  throw std::runtime_error("no symbol at index " + std::to_string(index));
}

// The pointers lead into symbols, in table order, and hold as long as that vector is neither
// changed nor destroyed. No match gives an empty list, not an exception.
std::vector<const PeSymbol*> PeImage::named(const std::string& name) const {
  std::vector<const PeSymbol*> result;
  for (const PeSymbol& symbol : symbols)
    if (symbol.name == name) result.push_back(&symbol);
  return result;
}

// The raw size sets the limit, so addresses without bytes in the file, such as those of .bss,
// throw. With a section at rva 0x1000 and file offset 0x400, rva 0x1010 is read at 0x410.
std::uint32_t PeImage::u32_at_rva(std::uint32_t rva) const {
  for (const PeSection& section : sections)
    if (rva >= section.rva && rva + 4 <= section.rva + section.raw_size)
      return u32(file, section.raw_offset + (rva - section.rva));
  throw std::runtime_error("no file data at rva " + std::to_string(rva));
}

// Takes the low byte of a four-byte read, so the three bytes after rva must lie in the same
// section's file data.
std::uint8_t PeImage::byte_at_rva(std::uint32_t rva) const { return static_cast<std::uint8_t>(u32_at_rva(rva)); }

std::string PeImage::string_at(std::uint32_t offset) const {
  // The string table follows the 18-byte symbol records directly. Offsets count from its start,
  // including its 4-byte size field, so the first string is at 4.
  return text(file, symbol_table_offset + 18 * symbol_count + offset, 256);
}

std::string PeImage::text_at_rva(std::uint32_t rva) const {
  std::string result;
  while (char c = static_cast<char>(byte_at_rva(rva++))) result += c;
  return result;
}

std::string PeImportEntry::label() const { return ordinal ? "ordinal " + std::to_string(*ordinal) : name; }

std::vector<PeImportDll> PeImage::imports() const {
  std::vector<PeImportDll> dlls;
  if (import_directory_rva == 0) return dlls;
  // Descriptors are 20 bytes long, and one whose name address is zero ends the directory.
  for (std::uint32_t entry = import_directory_rva; u32_at_rva(entry + 12) != 0; entry += 20) {
    PeImportDll& dll = dlls.emplace_back();
    dll.name = text_at_rva(u32_at_rva(entry + 12));
    // The lookup table and the address table run in parallel with 4-byte entries, so the third
    // import (i = 2) has its slot at slots + 8. A zero lookup entry ends the list.
    std::uint32_t lookup = u32_at_rva(entry), slots = u32_at_rva(entry + 16);
    for (std::uint32_t i = 0; std::uint32_t value = u32_at_rva(lookup + 4 * i); ++i) {
      PeImportEntry& name = dll.entries.emplace_back();
      name.slot_rva = slots + 4 * i;
      // The top bit marks an import by ordinal: 0x80000005 is ordinal 5. Otherwise the value is
      // the address of a 2-byte hint with the name right after it.
      if (value & 0x80000000) {
        name.ordinal = static_cast<std::uint16_t>(value);
      } else {
        name.hint = static_cast<std::uint16_t>(u32_at_rva(value));
        name.name = text_at_rva(value + 2);
      }
    }
  }
  return dlls;
}

PeImage read_pe_image(const std::filesystem::path& path) {
  PeImage image;
  std::ifstream stream(path, std::ios::binary);
  // A file that cannot be opened leaves this empty, and the MZ check then throws.
  image.file.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  const Bytes& file = image.file;
  if (text(file, 0, 2) != "MZ") throw std::runtime_error("no MZ header");
  std::uint32_t pe = u32(file, 60);
  if (u32(file, pe) != 0x00004550) throw std::runtime_error("no PE signature");
  std::uint32_t header = pe + 4;
  std::uint16_t section_count = u16(file, header + 2);
  image.symbol_table_offset = u32(file, header + 8);
  image.symbol_count = u32(file, header + 12);
  std::uint16_t optional_size = u16(file, header + 16);
  image.characteristics = u16(file, header + 18);
  std::uint32_t optional = header + 20;
  image.entry_rva = u32(file, optional + 16);
  image.image_base = u32(file, optional + 28);
  image.stack_reserve = u32(file, optional + 72);
  // In a 32-bit optional header the data directories start at 96 with 8 bytes each, and imports
  // are the second, hence 104.
  image.import_directory_rva = u32(file, optional + 104);

  // The section headers begin where the optional header ends by its own stated size, which need
  // not be the same in all files.
  for (std::uint32_t i = 0, at = optional + optional_size; i < section_count; ++i, at += 40)
    image.sections.push_back({text(file, at, 8), u32(file, at + 8), u32(file, at + 12), u32(file, at + 16),
                              u32(file, at + 20), u32(file, at + 28), u16(file, at + 34), u32(file, at + 36)});

  for (const PeSection& section : image.sections)
    if (section.name == ".text")
      for (std::uint32_t i = 0; i < section.line_count; ++i)
        image.lines.push_back({u32(file, section.line_offset + 6 * i), u16(file, section.line_offset + 6 * i + 4)});

  std::uint32_t strings = image.symbol_table_offset + 18 * image.symbol_count;
  for (std::uint32_t i = 0; i < image.symbol_count; ++i) {
    std::uint32_t at = image.symbol_table_offset + 18 * i;
    // The section number is signed: 0xFFFF becomes -1, the mark of an absolute symbol.
    PeSymbol symbol{i, "", u32(file, at + 8), static_cast<std::int16_t>(u16(file, at + 12)), u16(file, at + 14),
                    file.at(at + 16), {}};
    // Four zero bytes mean that the name is in the string table at the offset that follows;
    // otherwise up to 8 characters stand in the record itself.
    symbol.name = u32(file, at) == 0 ? text(file, strings + u32(file, at + 4), 256) : text(file, at, 8);
    std::uint8_t aux_count = file.at(at + 17);
    // Advancing i here makes the outer loop skip the auxiliary records: for a symbol at 4 with two
    // of them, i ends at 6 and the next symbol is 7. The symbol's own index was stored before
    // this.
    for (std::uint8_t k = 0; k < aux_count; ++k, ++i) {
      std::uint32_t aux = at + 18 * (k + 1);
      // The copy below goes through iterators, which do not check the file's end themselves.
      if (aux + 18 > file.size()) throw std::runtime_error("auxiliary record past the end");
      symbol.aux.emplace_back(file.begin() + aux, file.begin() + aux + 18);
    }
    image.symbols.push_back(std::move(symbol));
  }
  return image;
}

}  // namespace klink_test
