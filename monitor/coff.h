// The records of the executable that the monitor reads: COFF symbols and
// line numbers as the linker leaves them, and the tables built from them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "port.h"

namespace kordbg {

inline std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t le32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline constexpr std::uint32_t SYMBOL_SIZE = 18;
inline constexpr std::uint32_t LINE_ENTRY_SIZE = 6;

// Storage classes that the monitor tells apart.
namespace storage {
inline constexpr std::uint8_t automatic = 1;  // frame variable
inline constexpr std::uint8_t external = 2;
inline constexpr std::uint8_t static_ = 3;
inline constexpr std::uint8_t common_member = 8;
inline constexpr std::uint8_t function = 101;  // .bf and .ef
inline constexpr std::uint8_t end_of_struct = 102;
inline constexpr std::uint8_t file = 103;
}  // namespace storage

// One 18-byte symbol (or auxiliary) record.
struct CoffSymbol {
  std::array<std::uint8_t, SYMBOL_SIZE> raw{};
  std::uint32_t value() const { return le32(&raw[8]); }
  std::int16_t section() const { return static_cast<std::int16_t>(le16(&raw[12])); }
  std::uint16_t type() const { return le16(&raw[14]); }
  std::uint8_t storage_class() const { return raw[16]; }
  std::uint8_t aux_count() const { return raw[17]; }
  // Fields of an auxiliary record by offset.
  std::uint32_t word(int offset) const { return le32(&raw[offset]); }
  std::uint16_t half(int offset) const { return le16(&raw[offset]); }
};

// The program file as the reader sees it.
struct LdHandle {
  FileHandle file = 0;
  std::uint32_t image_base = 0;
  std::uint32_t symbol_offset = 0;
  std::uint32_t string_offset = 0;
  std::uint32_t line_offset = 0;
  std::uint32_t symbol_count = 0;
  std::uint32_t line_count = 0;
};

// One line-number entry: an image-relative code address and its line.
struct LineEntry {
  std::uint32_t address = 0;
  std::uint16_t line = 0;
};

inline constexpr std::uint32_t UNKNOWN_END = 0xFFFFFFFF;

// The routine found for an address.
struct FoundRoutine {
  std::int32_t symndx = -1;
  std::int32_t row = -1;
  std::string name;
  std::uint32_t offset = 0;  // of the address from the routine's start
  std::uint16_t start_line = 0;
  std::string file;
};

// One routine or entry point.
struct ProcRow {
  std::string name;  // without its leading '_'
  std::int32_t symndx = -1;
  std::int32_t owner_symndx = -1;  // the first routine of its group
  std::string file;                // source file, empty when none
  std::int32_t file_symndx = -1;
  std::uint32_t start = 0;
  std::uint32_t end = UNKNOWN_END;
  std::int32_t bf_index = -1;
  std::int32_t ef_index = -1;
  std::uint16_t start_line = 0;  // of the .bf that opened the group's variables
  std::uint16_t bf_line = 0;     // of its own .bf
  std::int32_t line_index = -1;
  std::uint16_t line_count = 0;
  std::int32_t source_found = -1;  // -1 not yet looked for
};

// One COMMON block or other external data symbol.
struct ComRow {
  std::string name;  // as stored, with its leading '_'
  std::uint32_t address = 0;
};

}  // namespace kordbg
