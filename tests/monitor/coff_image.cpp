/*
 * Builds small PE files with COFF symbol and line-number tables in memory, and exchanges those
 * tables in executables that already exist. A SymbolTable gathers fixed-size records plus the text
 * of long names; its specialised calls all go through raw(), whose returned index other records
 * can refer to. write_executable appends the contents first and fills in the headers once the
 * offsets are known, and replace_debug_tables does the same to a linked file. read_labels must run
 * before that replacement if the linker's own labels are wanted, since the old symbol table is cut
 * off.
 */
#include "coff_image.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace coff_test {
namespace {

// Symbol and auxiliary records have the same size, so an index times 18 is a record's offset
// whichever kinds come before it.
constexpr std::size_t RECORD = 18;
constexpr std::size_t PE_OFFSET = 64;
constexpr std::size_t OPTIONAL_SIZE = 224;
// The headers end at 64 + 4 + 20 + 224 + 2 * 40 = 392, which fits below 512, where the raw data
// begins.
constexpr std::size_t RAW_START = 0x200;

// Writes the low byte first and drops bits above 16: 0x14C becomes 4C 01. The two bytes must
// already exist, as nothing here grows the vector or checks the offset.
void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  out[at] = static_cast<std::uint8_t>(value);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  put16(out, at, value);
  put16(out, at + 2, value >> 16);
}

// Reads go through at(), so a truncated file ends in std::out_of_range instead of a read past the
// end.
std::uint32_t get16(const std::vector<std::uint8_t>& in, std::size_t at) {
  return in.at(at) | in.at(at + 1) << 8;
}
std::uint32_t get32(const std::vector<std::uint8_t>& in, std::size_t at) {
  return get16(in, at) | get16(in, at + 2) << 16;
}

std::vector<std::uint8_t> aux_record() { return std::vector<std::uint8_t>(RECORD, 0); }

void append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void pad_to(std::vector<std::uint8_t>& out, std::size_t alignment) {
  while (out.size() % alignment) out.push_back(0);
}

std::vector<std::uint8_t> line_bytes(const std::vector<LineEntry>& lines) {
  std::vector<std::uint8_t> bytes(lines.size() * 6);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    put32(bytes, i * 6, lines[i].address);
    put16(bytes, i * 6 + 4, lines[i].line);
  }
  return bytes;
}

}  // namespace

// Auxiliary records count as table entries too: a symbol at index 5 with two of them makes the
// next index 8. The index is taken before anything is appended, so it names the symbol itself.
std::uint32_t SymbolTable::raw(const std::string& name, std::uint32_t value, std::int16_t section,
                               std::uint16_t type, std::uint8_t storage_class,
                               const std::vector<std::vector<std::uint8_t>>& aux) {
  std::uint32_t index = count();
  std::vector<std::uint8_t> record(RECORD, 0);
  // A name of exactly eight characters fills the field and has no terminating zero.
  if (name.size() <= 8) {
    std::memcpy(record.data(), name.data(), name.size());
  } else {
    // The first four bytes stay zero to mark a long name. Offsets count from the string table's
    // size word, so the first long name is at 4, not 0.
    put32(record, 4, static_cast<std::uint32_t>(4 + strings_.size()));
    strings_.insert(strings_.end(), name.begin(), name.end());
    strings_.push_back(0);
  }
  put32(record, 8, value);
  // The special sections are negative and wrap: -1 (absolute) is stored as 0xFFFF, -2 (debug) as
  // 0xFFFE.
  put16(record, 12, static_cast<std::uint16_t>(section));
  put16(record, 14, type);
  record[16] = storage_class;
  record[17] = static_cast<std::uint8_t>(aux.size());
  append(records_, record);
  for (const std::vector<std::uint8_t>& extra : aux) {
    std::vector<std::uint8_t> padded = extra;
    // Short auxiliary data is filled up with zeros and longer data cut, as one wrong length would
    // shift all later records.
    padded.resize(RECORD, 0);
    append(records_, padded);
  }
  return index;
}

// The name runs on through the auxiliary records, 18 characters in each, and is cut where they
// end: 20 characters need two. The value starts as 0, for set_value to fill in once the next
// file's index is known.
std::uint32_t SymbolTable::file(const std::string& name, std::uint8_t aux_records) {
  std::vector<std::vector<std::uint8_t>> aux(aux_records, aux_record());
  for (std::size_t i = 0; i < name.size() && i < aux_records * RECORD; ++i)
    aux[i / RECORD][i % RECORD] = name[i];
  return raw(".file", 0, -2, 0, 103, aux);
}

std::uint32_t SymbolTable::routine(const std::string& name, std::uint32_t address, std::uint32_t size) {
  std::vector<std::vector<std::uint8_t>> aux;
  if (size) {
    aux.push_back(aux_record());
    put32(aux[0], 4, size);
  }
  // Type 0x20 marks a function and class 2 an external symbol, both in section 1.
  return raw(name, address, 1, 0x20, 2, aux);
}

std::uint32_t SymbolTable::bf(std::uint32_t address, std::uint16_t line) {
  std::vector<std::uint8_t> aux = aux_record();
  // The source line is at offset 4 of the auxiliary record, for .bf and .ef alike.
  put16(aux, 4, line);
  return raw(".bf", address, 1, 0, 101, {aux});
}

std::uint32_t SymbolTable::ef(std::uint32_t address, std::uint16_t line) {
  std::vector<std::uint8_t> aux = aux_record();
  put16(aux, 4, line);
  return raw(".ef", address, 1, 0, 101, {aux});
}

std::uint32_t SymbolTable::variable(const std::string& name, std::uint8_t storage_class, std::uint16_t type,
                                    std::uint32_t value) {
  // Only class 3 holds an address, so it alone belongs to section 2; frame and COMMON offsets are
  // given as absolute values.
  return raw(name, value, storage_class == 3 ? 2 : -1, type, storage_class);
}

// Writes the variable and then one dummy symbol per dimension, each with an auxiliary record of
// its own. A two-dimensional array therefore takes 2 + 2 * 2 = 6 entries, and a CHARACTER scalar
// with no bounds takes 2.
std::uint32_t SymbolTable::variable(const std::string& name, std::uint8_t storage_class, std::uint16_t type,
                                    std::uint32_t value, std::int32_t length, std::int16_t length_code,
                                    const std::vector<Bound>& bounds) {
  std::vector<std::uint8_t> aux = aux_record();
  put32(aux, 4, static_cast<std::uint32_t>(length));
  put32(aux, 8, static_cast<std::uint32_t>(bounds.size()));
  put16(aux, 12, static_cast<std::uint16_t>(length_code));
  // Kept from before the dimensions are written, so that the caller gets the variable's index and
  // not a dimension's.
  std::uint32_t index = raw(name, value, storage_class == 3 ? 2 : -1, type, storage_class, {aux});
  for (const Bound& bound : bounds) {
    std::vector<std::uint8_t> dimension = aux_record();
    put32(dimension, 4, static_cast<std::uint32_t>(bound.lower));
    put32(dimension, 8, static_cast<std::uint32_t>(bound.upper));
    put16(dimension, 12, bound.lower_code);
    put16(dimension, 14, bound.upper_code);
    raw("$$DUMMY", 0, -1, 0, 0, {dimension});
  }
  return index;
}

std::uint32_t SymbolTable::common_tag(const std::string& stored_name, std::uint32_t size) {
  std::vector<std::uint8_t> aux = aux_record();
  put32(aux, 6, size);
  return raw(stored_name, 0, -2, 8, 10, {aux});
}

// Closes the block that common_tag opened: tag_index is the value that call returned. The size is
// stored twice, as the symbol's value and in the auxiliary record.
std::uint32_t SymbolTable::end_of_common(std::uint32_t tag_index, std::uint32_t size) {
  std::vector<std::uint8_t> aux = aux_record();
  put32(aux, 0, tag_index);
  put32(aux, 6, size);
  return raw(".eos", size, -1, 0, 102, {aux});
}

std::uint32_t SymbolTable::external_data(const std::string& stored_name, std::uint32_t address,
                                         std::int16_t section) {
  return raw(stored_name, address, section, 0, 2);
}

std::vector<std::uint8_t> SymbolTable::strings() const {
  std::vector<std::uint8_t> table(4, 0);
  append(table, strings_);
  // The size includes its own four bytes, so a table without long names still reads 4.
  put32(table, 0, static_cast<std::uint32_t>(table.size()));
  return table;
}

// The index counts auxiliary records and must come from an earlier call, as it isn't checked.
void SymbolTable::set_value(std::uint32_t index, std::uint32_t value) {
  put32(records_, index * RECORD + 8, value);
}

std::vector<std::uint8_t> write_executable(const Image& image) {
  // Header fields that aren't set below stay zero.
  std::vector<std::uint8_t> out(RAW_START, 0);
  out[0] = 'M';
  out[1] = 'Z';
  // Offset 60 of the DOS header is where a reader finds the PE signature.
  put32(out, 60, PE_OFFSET);
  std::memcpy(&out[PE_OFFSET], "PE\0\0", 4);
  std::size_t header = PE_OFFSET + 4;
  const std::uint16_t sections = 2;
  put16(out, header, 0x14C);
  put16(out, header + 2, sections);
  put16(out, header + 16, OPTIONAL_SIZE);
  put16(out, header + 18, 0x0102);
  std::size_t optional = header + 20;
  put16(out, optional, 0x10B);
  put32(out, optional + 28, IMAGE_BASE);
  put32(out, optional + 32, 0x1000);
  put32(out, optional + 36, 0x200);
  std::size_t section_headers = optional + OPTIONAL_SIZE;

  std::size_t text_offset = out.size();
  append(out, image.text);
  pad_to(out, 4);
  std::size_t data_offset = out.size();
  append(out, image.data);
  pad_to(out, 4);
  std::size_t line_offset = out.size();
  append(out, line_bytes(image.lines));
  // The strings must follow the symbols without a gap: no header field points to them, and readers
  // compute their place as symbol offset + 18 * count.
  std::size_t symbol_offset = out.size();
  append(out, image.symbols.records());
  append(out, image.symbols.strings());

  // Fills one 40-byte section header. The name may have up to eight characters, and the line count
  // is a 16-bit field, so at most 65535 entries can be recorded.
  auto section = [&](int i, const char* name, std::uint32_t rva, std::size_t size, std::size_t raw,
                     std::size_t lines, std::size_t line_count, std::uint32_t flags) {
    std::size_t at = section_headers + 40 * i;
    std::memcpy(&out[at], name, std::strlen(name));
    put32(out, at + 8, static_cast<std::uint32_t>(size));
    put32(out, at + 12, rva);
    put32(out, at + 16, static_cast<std::uint32_t>(size));
    put32(out, at + 20, static_cast<std::uint32_t>(raw));
    put32(out, at + 28, static_cast<std::uint32_t>(lines));
    put16(out, at + 34, static_cast<std::uint32_t>(line_count));
    put32(out, at + 36, flags);
  };
  // With the name .code, a reader that looks for .text by name finds no such section, though the
  // contents are the same.
  section(0, image.with_text_section ? ".text" : ".code", TEXT_RVA, image.text.size(), text_offset,
          image.lines.empty() ? 0 : line_offset, image.lines.size(), 0x60000020);
  section(1, ".data", DATA_RVA, image.data.size(), data_offset, 0, 0, 0xC0000040);
  // An offset of 0 with a count of 0 says that there is no symbol table.
  put32(out, header + 8, image.symbols.count() ? static_cast<std::uint32_t>(symbol_offset) : 0);
  put32(out, header + 12, image.symbols.count());
  return out;
}

namespace {

struct Headers {
  std::size_t coff, sections;
  std::uint32_t section_count, symbol_offset, symbol_count;
};

// Finds the tables through the offsets in the file, so it suits images from any linker. For one
// from write_executable the COFF header is at 68 and the section headers at 68 + 20 + 224 = 312.
Headers headers(const std::vector<std::uint8_t>& exe) {
  Headers h;
  std::size_t pe = get32(exe, 60);
  if (get32(exe, pe) != 0x4550) throw std::runtime_error("not a PE file");
  h.coff = pe + 4;
  h.section_count = get16(exe, h.coff + 2);
  h.symbol_offset = get32(exe, h.coff + 8);
  h.symbol_count = get32(exe, h.coff + 12);
  h.sections = h.coff + 20 + get16(exe, h.coff + 16);
  return h;
}

}  // namespace

std::map<std::string, std::uint32_t> read_labels(const std::vector<std::uint8_t>& exe) {
  Headers h = headers(exe);
  std::vector<std::uint32_t> section_rva;
  for (std::uint32_t i = 0; i < h.section_count; ++i)
    section_rva.push_back(get32(exe, h.sections + 40 * i + 12));
  std::size_t strings = h.symbol_offset + RECORD * h.symbol_count;
  std::map<std::string, std::uint32_t> labels;
  // The step skips a symbol's auxiliary records, whose bytes would otherwise be read as symbols.
  // It stands in the loop header so that continue takes it too.
  for (std::uint32_t i = 0; i < h.symbol_count; i += 1 + exe.at(h.symbol_offset + RECORD * i + 17)) {
    std::size_t at = h.symbol_offset + RECORD * i;
    std::int16_t section = static_cast<std::int16_t>(get16(exe, at + 12));
    // Undefined (0), absolute (-1) and debug (-2) symbols have no section whose address could be
    // added.
    if (section < 1 || static_cast<std::size_t>(section) > section_rva.size()) continue;
    std::string name;
    if (get32(exe, at) == 0)
      name = reinterpret_cast<const char*>(&exe.at(strings + get32(exe, at + 4)));
    else
      name.assign(reinterpret_cast<const char*>(&exe[at]),
                  strnlen(reinterpret_cast<const char*>(&exe[at]), 8));
    // Values in this table are relative to their section: 0x20 in a section at 0x1000 gives
    // 0x1020. Of several symbols with one name, the first is kept.
    labels.emplace(name, get32(exe, at + 8) + section_rva[section - 1]);
  }
  return labels;
}

// Changes the executable in place. New symbol values must already be image-relative, since they
// are copied as they are.
void replace_debug_tables(std::vector<std::uint8_t>& exe, const SymbolTable& symbols,
                          const std::vector<LineEntry>& lines) {
  Headers h = headers(exe);
  // ld's own table goes; everything it leaves behind lies after the
  // sections' raw data.
  if (h.symbol_offset) exe.resize(h.symbol_offset);
  pad_to(exe, 4);
  std::size_t line_offset = exe.size();
  append(exe, line_bytes(lines));
  std::size_t symbol_offset = exe.size();
  append(exe, symbols.records());
  append(exe, symbols.strings());
  put32(exe, h.coff + 8, static_cast<std::uint32_t>(symbol_offset));
  put32(exe, h.coff + 12, symbols.count());
  put16(exe, h.coff + 18, get16(exe, h.coff + 18) & ~0x000Cu);  // line numbers and symbols kept
  for (std::uint32_t i = 0; i < h.section_count; ++i) {
    std::size_t at = h.sections + 40 * i;
    // All eight bytes are compared, so a longer name that merely starts with .text doesn't match.
    // Other sections keep their line fields.
    if (std::memcmp(&exe[at], ".text\0\0\0", 8) != 0) continue;
    put32(exe, at + 28, lines.empty() ? 0 : static_cast<std::uint32_t>(line_offset));
    put16(exe, at + 34, static_cast<std::uint32_t>(lines.size()));
  }
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) throw std::runtime_error("cannot read " + path.string());
  // Stream buffer iterators take each byte as it is, where formatted reading would skip white
  // space. An empty file gives an empty vector.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(stream), {});
}

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream stream(path, std::ios::binary);
  stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // One check covers both a failed open and a failed write, as the stream keeps its error state.
  if (!stream) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace coff_test
