// Builds COFF objects and archives byte by byte for the linker's tests: the
// exact layout the compiler writes, and broken ones.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace klink_test {

using Bytes = std::vector<std::uint8_t>;

struct Relocation {
  std::uint32_t offset;
  std::uint32_t symbol;
  std::uint16_t type;
};

struct LineNumber {
  std::uint32_t address;
  std::uint16_t line;
};

struct Section {
  std::string name;
  std::uint32_t characteristics = 0;
  Bytes data;                 // raw bytes
  std::uint32_t bss_size = 0;  // size of an uninitialised section
  std::vector<Relocation> relocations;
  std::vector<LineNumber> lines;
};

struct Symbol {
  std::string name;
  std::uint32_t value = 0;
  std::int16_t section = 0;
  std::uint16_t type = 0;
  std::uint8_t storage_class = 0;
  std::vector<Bytes> aux;  // 18 bytes each
};

// 18 bytes with little-endian words at the given offsets: {offset, value, width}.
struct Field {
  std::size_t offset;
  std::uint32_t value;
  int width = 4;
};
Bytes aux_record(std::initializer_list<Field> fields);

struct Object {
  std::vector<Section> sections;
  std::vector<Symbol> symbols;
  std::uint16_t characteristics = 0x0100;

  // Header, section headers, raw data, relocations, line numbers, symbol
  // table and string table, in this order.
  Bytes bytes() const;
  // The symbol-table index of the first symbol of that name (auxiliary
  // records counted).
  std::uint32_t index_of(const std::string& name) const;
  std::uint32_t next_index() const;  // the index the next symbol would get
  Symbol& add(Symbol symbol);
};

// An object as the compiler lays one out: .text, .data, .bss, .breninf and
// .comment, and the symbols .file (with the source name), .text, .data,
// .bss and .comment at indexes 0, 6, 8, 10 and 12.
Object compiler_object(const std::string& source_name, Bytes code, Bytes data);

// A member of an import library in the short form: the import header, the
// symbol's name and the DLL's name.
struct ShortImport {
  std::string symbol;
  std::string dll;
  std::uint16_t type = 0;       // 0 code, 1 data, 2 constant
  std::uint16_t name_type = 1;  // 0 ordinal, 1 name, 2 no prefix, 3 undecorated
  std::uint16_t ordinal_or_hint = 0;
  std::uint16_t machine = 0x014C;
  std::uint16_t version = 0;
};
Bytes short_import(const ShortImport& import);

// A COFF archive as the librarian writes one: both linker members, a
// long-names member for names over 15 characters, members padded to even.
struct ArchiveMember {
  std::string name;
  Bytes bytes;
  std::vector<std::string> defines;
};
Bytes librarian_archive(const std::vector<ArchiveMember>& members);

}  // namespace klink_test
