// Reads COFF objects back for the tests: headers, sections with their raw
// data, relocations and line numbers, and the symbol table with auxiliary
// entries and names, every part checked to lie within the bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace compiler_test {

using Bytes = std::vector<std::uint8_t>;

struct CoffRelocation {
  std::uint32_t offset, symbol;
  std::uint16_t type;
};

struct CoffLine {
  std::uint32_t address;
  std::uint16_t line;
};

struct CoffSection {
  std::string name;
  std::uint32_t virtual_size, virtual_address, raw_size, raw_offset, relocations_offset, lines_offset;
  std::uint16_t relocation_count, line_count;
  std::uint32_t characteristics;
  Bytes data;
  std::vector<CoffRelocation> relocations;
  std::vector<CoffLine> lines;
};

struct CoffSymbolRecord {
  std::uint32_t index;
  std::string name;
  bool long_name;  // kept in the string table
  std::uint32_t value;
  std::int16_t section;
  std::uint16_t type;
  std::uint8_t storage_class;
  std::vector<std::array<std::uint8_t, 18>> aux;
  std::uint32_t aux32(std::size_t offset, std::size_t record = 0) const;
  std::uint16_t aux16(std::size_t offset, std::size_t record = 0) const;
};

struct CoffObject {
  std::uint16_t machine, section_count;
  std::uint32_t time_stamp, symbol_table_offset, symbol_count;
  std::uint16_t optional_size, characteristics;
  std::vector<CoffSection> sections;
  std::vector<CoffSymbolRecord> symbols;  // one per symbol, auxiliary entries attached
  Bytes strings;                          // the string table, its size word included
  std::size_t size;                       // bytes of the object

  const CoffSection& section(const std::string& name) const;
  const CoffSymbolRecord& symbol(const std::string& name) const;  // the first of the name
  const CoffSymbolRecord& at_index(std::uint32_t index) const;
};

// The object at `offset`; throws std::runtime_error when it is malformed.
CoffObject read_coff_object(const Bytes& bytes, std::size_t offset = 0);
// The objects written one after the other; they must fill the bytes.
std::vector<CoffObject> read_coff_objects(const Bytes& bytes);

}  // namespace compiler_test
