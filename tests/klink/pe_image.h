// Reads a linked executable the way the run-time monitor does: the PE
// header through the word at offset 60, the image base from the optional
// header, the section headers after it, the .text line-number table and
// the COFF symbol table with its string table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "coff_builder.h"

namespace klink_test {

struct PeSection {
  std::string name;
  std::uint32_t virtual_size, rva, raw_size, raw_offset, line_offset;
  std::uint16_t line_count;
  std::uint32_t characteristics;
};

struct PeSymbol {
  std::uint32_t index;
  std::string name;
  std::uint32_t value;
  std::int16_t section;
  std::uint16_t type;
  std::uint8_t storage_class;
  std::vector<Bytes> aux;
  std::uint32_t aux_u32(std::size_t record, std::size_t offset) const;
  std::uint16_t aux_u16(std::size_t record, std::size_t offset) const;
  std::string aux_text() const;  // the auxiliary records as one NUL-ended text
};

struct PeLine {
  std::uint32_t address;
  std::uint16_t line;
};

struct PeImage {
  Bytes file;
  std::uint16_t characteristics = 0;
  std::uint32_t image_base = 0, entry_rva = 0, stack_reserve = 0;
  std::uint32_t symbol_table_offset = 0, symbol_count = 0;
  std::vector<PeSection> sections;
  std::vector<PeSymbol> symbols;  // one per symbol; auxiliary records attached
  std::vector<PeLine> lines;

  const PeSymbol& symbol(const std::string& name) const;  // the first of that name
  const PeSymbol& at_index(std::uint32_t index) const;
  std::vector<const PeSymbol*> named(const std::string& name) const;
  std::uint32_t u32_at_rva(std::uint32_t rva) const;
  std::uint8_t byte_at_rva(std::uint32_t rva) const;
  std::string string_at(std::uint32_t offset) const;  // in the string table
};

// Throws std::runtime_error when the file is not such an executable.
PeImage read_pe_image(const std::filesystem::path& path);

}  // namespace klink_test
