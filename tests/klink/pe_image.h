// Reads a linked executable the way the run-time monitor does: the PE
// header through the word at offset 60, the image base from the optional
// header, the section headers after it, the .text line-number table and
// the COFF symbol table with its string table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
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

// One name of the import directory: by name (with its hint) or by ordinal,
// and its slot of the import address table.
struct PeImportEntry {
  std::string name;  // empty for an import by ordinal
  std::uint16_t hint = 0;
  std::optional<std::uint16_t> ordinal;
  std::uint32_t slot_rva = 0;
  std::string label() const;  // the name, or "ordinal n"
};

struct PeImportDll {
  std::string name;
  std::vector<PeImportEntry> entries;
};

struct PeImage {
  Bytes file;
  std::uint16_t characteristics = 0;
  std::uint32_t image_base = 0, entry_rva = 0, stack_reserve = 0;
  std::uint32_t symbol_table_offset = 0, symbol_count = 0;
  std::uint32_t import_directory_rva = 0;
  std::vector<PeSection> sections;
  std::vector<PeSymbol> symbols;  // one per symbol; auxiliary records attached
  std::vector<PeLine> lines;

  const PeSymbol& symbol(const std::string& name) const;  // the first of that name
  const PeSymbol& at_index(std::uint32_t index) const;
  std::vector<const PeSymbol*> named(const std::string& name) const;
  std::uint32_t u32_at_rva(std::uint32_t rva) const;
  std::uint8_t byte_at_rva(std::uint32_t rva) const;
  std::string string_at(std::uint32_t offset) const;  // in the string table
  std::string text_at_rva(std::uint32_t rva) const;   // NUL-ended
  // The import directory, one entry per DLL in directory order.
  std::vector<PeImportDll> imports() const;
};

// Throws std::runtime_error when the file is not such an executable.
PeImage read_pe_image(const std::filesystem::path& path);

}  // namespace klink_test
