/*
 * Decodes COFF bytes into plain structures that tests can inspect, throwing as soon as a field or
 * block would pass the end of the input. Reading goes from the file header to the string table,
 * then the sections with their relocations and lines, and last the symbols, whose long names need
 * the string table already loaded. Offsets count from the start of the object, which lets several
 * objects lie one after the other in the same bytes. The lookup methods search the finished
 * vectors and throw when nothing matches.
 */
#include "coff_reader.h"

#include <cstring>
#include <stdexcept>

namespace compiler_test {
namespace {

// A bounds-checked view of one object. It holds a reference, so the bytes must outlive it, and
// base is added to each offset passed in.
struct Reader {
  const Bytes& bytes;
  std::size_t base;

  void need(std::uint64_t offset, std::uint64_t size, const char* what) const {
    // The sum is made in 64 bits, so 32-bit offsets and sizes taken from the input cannot wrap
    // round and slip under the limit.
    if (base + offset + size > bytes.size()) throw std::runtime_error(std::string(what) + " passes the end");
  }
  std::uint32_t u(std::uint64_t offset, int width) const {
    need(offset, static_cast<std::uint64_t>(width), "a field");
    std::uint32_t value = 0;
    // Little-endian: starting from the highest byte, the bytes 34 12 give 0x12 and then 0x1234.
    for (int i = width - 1; i >= 0; --i)
      value = value << 8 | bytes[base + offset + static_cast<std::size_t>(i)];
    return value;
  }
  Bytes slice(std::uint64_t offset, std::uint64_t size, const char* what) const {
    need(offset, size, what);
    auto first = bytes.begin() + static_cast<std::ptrdiff_t>(base + offset);
    return Bytes(first, first + static_cast<std::ptrdiff_t>(size));
  }
};

// The same decoding without a bounds check, for records already cut to their full length.
std::uint32_t little(const std::uint8_t* p, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

}  // namespace

std::uint32_t CoffSymbolRecord::aux32(std::size_t offset, std::size_t record) const {
  // at() throws std::out_of_range when the symbol has no such auxiliary entry. The offset is not
  // checked: offset + 4 must stay within the 18 bytes.
  return little(aux.at(record).data() + offset, 4);
}
std::uint16_t CoffSymbolRecord::aux16(std::size_t offset, std::size_t record) const {
  return static_cast<std::uint16_t>(little(aux.at(record).data() + offset, 2));
}

const CoffSection& CoffObject::section(const std::string& name) const {
  for (const CoffSection& s : sections)
    if (s.name == name) return s;
  throw std::runtime_error("no section " + name);
}

const CoffSymbolRecord& CoffObject::symbol(const std::string& name) const {
  for (const CoffSymbolRecord& s : symbols)
    if (s.name == name) return s;
  throw std::runtime_error("no symbol " + name);
}

const CoffSymbolRecord& CoffObject::at_index(std::uint32_t index) const {
  // The index counts auxiliary entries too, so it is not a position in the vector. An index that
  // falls on an auxiliary entry matches no symbol and throws.
  for (const CoffSymbolRecord& s : symbols)
    if (s.index == index) return s;
  throw std::runtime_error("no symbol at index " + std::to_string(index));
}

CoffObject read_coff_object(const Bytes& bytes, std::size_t offset) {
  Reader r{bytes, offset};
  CoffObject object{};
  object.machine = static_cast<std::uint16_t>(r.u(0, 2));
  object.section_count = static_cast<std::uint16_t>(r.u(2, 2));
  object.time_stamp = r.u(4, 4);
  object.symbol_table_offset = r.u(8, 4);
  object.symbol_count = r.u(12, 4);
  object.optional_size = static_cast<std::uint16_t>(r.u(16, 2));
  object.characteristics = static_cast<std::uint16_t>(r.u(18, 2));
  // The string table follows the last 18-byte symbol record: a table at 200 with 5 records puts it
  // at 290.
  std::uint64_t strings_at = std::uint64_t{object.symbol_table_offset} + 18ull * object.symbol_count;
  std::uint32_t strings_size = r.u(strings_at, 4);
  // A size word of 0 is taken as a table holding just that word, so four bytes are still consumed.
  object.strings = r.slice(strings_at, strings_size == 0 ? 4 : strings_size, "the string table");
  // The string table is taken as the object's last part; read_coff_objects steps to the next
  // object by this size.
  object.size = static_cast<std::size_t>(strings_at + object.strings.size());
  for (std::uint32_t i = 0; i < object.section_count; ++i) {
    // Section headers of 40 bytes follow the 20-byte file header and the optional header. With no
    // optional header the third one (i = 2) starts at 100.
    std::uint64_t h = 20u + object.optional_size + 40u * i;
    CoffSection s{};
    Bytes name = r.slice(h, 8, "a section header");
    s.name.assign(name.begin(), name.end());
    // Cuts the padding at the first NUL; a name that fills all eight bytes stays whole.
    s.name = s.name.c_str();
    s.virtual_size = r.u(h + 8, 4);
    s.virtual_address = r.u(h + 12, 4);
    s.raw_size = r.u(h + 16, 4);
    s.raw_offset = r.u(h + 20, 4);
    s.relocations_offset = r.u(h + 24, 4);
    s.lines_offset = r.u(h + 28, 4);
    s.relocation_count = static_cast<std::uint16_t>(r.u(h + 32, 2));
    s.line_count = static_cast<std::uint16_t>(r.u(h + 34, 2));
    s.characteristics = r.u(h + 36, 4);
    // A raw offset of 0 means that no bytes are stored, so data stays empty even if raw_size is
    // not 0.
    if (s.raw_offset != 0) s.data = r.slice(s.raw_offset, s.raw_size, "section data");
    for (std::uint32_t k = 0; k < s.relocation_count; ++k) {
      std::uint64_t at = s.relocations_offset + 10ull * k;
      s.relocations.push_back({r.u(at, 4), r.u(at + 4, 4), static_cast<std::uint16_t>(r.u(at + 8, 2))});
    }
    for (std::uint32_t k = 0; k < s.line_count; ++k) {
      std::uint64_t at = s.lines_offset + 6ull * k;
      s.lines.push_back({r.u(at, 4), static_cast<std::uint16_t>(r.u(at + 4, 2))});
    }
    object.sections.push_back(std::move(s));
  }
  // The loop has no step of its own: i moves past the symbol and its auxiliary entries at the end
  // of the body.
  for (std::uint32_t i = 0; i < object.symbol_count;) {
    std::uint64_t at = object.symbol_table_offset + 18ull * i;
    Bytes record = r.slice(at, 18, "a symbol");
    CoffSymbolRecord s{};
    s.index = i;
    // Four zero bytes at the start mean that the next four are an offset into the string table
    // instead of name characters.
    if (little(record.data(), 4) == 0) {
      std::uint32_t name_offset = little(record.data() + 4, 4);
      // Offsets count from the size word, so a value below 4 would point into the size itself.
      if (name_offset < 4 || name_offset >= object.strings.size())
        throw std::runtime_error("a name outside the string table");
      const char* text = reinterpret_cast<const char*>(object.strings.data()) + name_offset;
      std::size_t length = strnlen(text, object.strings.size() - name_offset);
      // strnlen stops at the table's end when it finds no NUL. In a 10-byte table, a name at 4 may
      // have 5 characters; a sixth leaves no room for its NUL.
      if (name_offset + length >= object.strings.size()) throw std::runtime_error("a name without its NUL");
      s.name.assign(text, length);
      s.long_name = true;
    } else {
      s.name.assign(reinterpret_cast<const char*>(record.data()),
                    strnlen(reinterpret_cast<const char*>(record.data()), 8));
    }
    s.value = little(record.data() + 8, 4);
    // Kept signed, since COFF uses negative section numbers for special symbols: 0xFFFF becomes
    // -1.
    s.section = static_cast<std::int16_t>(little(record.data() + 12, 2));
    s.type = static_cast<std::uint16_t>(little(record.data() + 14, 2));
    s.storage_class = record[16];
    std::uint8_t count = record[17];
    if (i + 1u + count > object.symbol_count)
      throw std::runtime_error("auxiliary entries pass the symbol table");
    for (std::uint8_t k = 1; k <= count; ++k) {
      Bytes aux = r.slice(at + 18u * k, 18, "an auxiliary entry");
      std::array<std::uint8_t, 18> entry{};
      std::memcpy(entry.data(), aux.data(), 18);
      s.aux.push_back(entry);
    }
    object.symbols.push_back(std::move(s));
    i += 1u + count;
  }
  return object;
}

std::vector<CoffObject> read_coff_objects(const Bytes& bytes) {
  std::vector<CoffObject> objects;
  // The string table is never empty, so each pass advances and the loop ends. Bytes left after the
  // last object are read as another one.
  for (std::size_t at = 0; at < bytes.size();) {
    objects.push_back(read_coff_object(bytes, at));
    at += objects.back().size;
  }
  return objects;
}

}  // namespace compiler_test
