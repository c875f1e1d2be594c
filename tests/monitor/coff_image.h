// Executables as the monitor reads them, made for tests: a COFF symbol
// table with routine, debug and variable records as the compiler writes
// them and the linker keeps them (values image-relative), the line-number
// table of .text, and a PE file around them; or the same tables put into
// an executable that another linker made.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace coff_test {

inline constexpr std::uint32_t IMAGE_BASE = 0x400000;
inline constexpr std::uint32_t TEXT_RVA = 0x1000;
inline constexpr std::uint32_t DATA_RVA = 0x2000;

// Type words of variable symbols: the base type in the low four bits and
// two-bit derived fields from bit 4 up (1 dummy argument, 2 named
// constant, 3 array or CHARACTER).
namespace types {
inline constexpr std::uint16_t character = 2, integer2 = 3, integer4 = 4, real4 = 6, real8 = 7, integer1 = 10,
                               logical1 = 11, logical2 = 12, logical4 = 13, complex8 = 14, complex16 = 15;
inline constexpr std::uint16_t dimensioned(std::uint16_t base) {
  return static_cast<std::uint16_t>(3 << 4 | base);
}
// A dummy argument: the argument field in front of the others.
inline constexpr std::uint16_t argument(std::uint16_t type) {
  return static_cast<std::uint16_t>(((type >> 4) << 6) | 1 << 4 | (type & 15));
}
}  // namespace types

struct Bound {
  std::int32_t lower, upper;
  std::uint16_t lower_code = 1, upper_code = 1;  // 1 the value, 3/2 a frame word, 4 assumed size
};

// The symbol table, record by record; each call answers the index of the
// record it wrote.
class SymbolTable {
 public:
  std::uint32_t file(const std::string& name, std::uint8_t aux_records = 1);
  // A routine or entry point of .text at an image-relative address;
  // `size` 0 writes no auxiliary record (an unknown end).
  std::uint32_t routine(const std::string& name, std::uint32_t address, std::uint32_t size);
  std::uint32_t bf(std::uint32_t address, std::uint16_t line);
  std::uint32_t ef(std::uint32_t address, std::uint16_t line);
  // A variable: storage class 1 (value: frame offset), 3 (image-relative
  // address) or 8 (offset in its COMMON block).
  std::uint32_t variable(const std::string& name, std::uint8_t storage_class, std::uint16_t type,
                         std::uint32_t value);
  // Its auxiliary record and dimension records, for an array or a
  // CHARACTER item.
  std::uint32_t variable(const std::string& name, std::uint8_t storage_class, std::uint16_t type,
                         std::uint32_t value, std::int32_t length, std::int16_t length_code,
                         const std::vector<Bound>& bounds);
  std::uint32_t common_tag(const std::string& stored_name, std::uint32_t size);
  std::uint32_t end_of_common(std::uint32_t tag_index, std::uint32_t size);
  // An external data symbol (a COMMON block's storage) in section 2 or 3.
  std::uint32_t external_data(const std::string& stored_name, std::uint32_t address,
                              std::int16_t section = 2);
  // Any record, for what the helpers above do not cover.
  std::uint32_t raw(const std::string& name, std::uint32_t value, std::int16_t section, std::uint16_t type,
                    std::uint8_t storage_class, const std::vector<std::vector<std::uint8_t>>& aux = {});

  std::uint32_t count() const { return static_cast<std::uint32_t>(records_.size() / 18); }
  const std::vector<std::uint8_t>& records() const { return records_; }
  std::vector<std::uint8_t> strings() const;  // the string table, with its size word
  // Sets the value of the file record at `index` (the next file's index).
  void set_value(std::uint32_t index, std::uint32_t value);

 private:
  std::vector<std::uint8_t> records_;
  std::vector<std::uint8_t> strings_;
};

struct LineEntry {
  std::uint32_t address;  // image-relative
  std::uint16_t line;
};

struct Image {
  std::vector<std::uint8_t> text;  // at TEXT_RVA
  std::vector<std::uint8_t> data;  // at DATA_RVA
  SymbolTable symbols;
  std::vector<LineEntry> lines;
  bool with_text_section = true;
};

// A PE file (not meant to run) holding the image and its tables.
std::vector<std::uint8_t> write_executable(const Image& image);

// Labels of an executable that GNU ld linked: name to image-relative
// address, from the symbol table that ld keeps.
std::map<std::string, std::uint32_t> read_labels(const std::vector<std::uint8_t>& executable);

// Puts the symbol table and line numbers into such an executable in place
// of ld's own, as our linker leaves them.
void replace_debug_tables(std::vector<std::uint8_t>& executable, const SymbolTable& symbols,
                          const std::vector<LineEntry>& lines);

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace coff_test
