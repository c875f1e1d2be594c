#include "debug_tables.h"

#include <unordered_map>

#include "coff_format.h"
#include "diagnostics.h"

namespace klink {
namespace {

constexpr std::uint32_t LINE_COUNT_LIMIT = 0xFFFF;

bool is_function(std::uint16_t type) { return ((type >> 4) & 3) == coff::DERIVED_FUNCTION; }

class DebugTableBuilder {
 public:
  explicit DebugTableBuilder(Link& link) : link_(link), out_(link.image.debug) {}

  void run() {
    out_.strings.assign(4, 0);
    if (OutputSection* text = link_.image.section(".text"))
      for (const InputSection* section : text->contributions) add_line_numbers(*section);
    if (out_.line_number_count > LINE_COUNT_LIMIT)
      throw LinkError("the program has " + std::to_string(out_.line_number_count) +
                      " line numbers; the executable can hold at most 65,535");
    for (ObjectFile* object : link_.objects) add_symbols(*object);
    chain_file_symbols();
    put_u32(out_.strings, 0, static_cast<std::uint32_t>(out_.strings.size()));
  }

 private:
  // The records with line 0 mark a function's start by symbol index; the
  // executable keeps only the address-ordered statement records.
  void add_line_numbers(const InputSection& section) {
    std::size_t count = section.line_numbers.size() / coff::LINE_NUMBER_SIZE;
    std::vector<std::uint32_t>& index = line_index_[&section];
    index.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      index[i] = out_.line_number_count;
      std::uint32_t address = section.line_numbers.u32(i * coff::LINE_NUMBER_SIZE);
      std::uint16_t line = section.line_numbers.u16(i * coff::LINE_NUMBER_SIZE + 4);
      if (line == 0) continue;
      std::size_t at = out_.line_numbers.size();
      out_.line_numbers.resize(at + coff::LINE_NUMBER_SIZE);
      put_u32(out_.line_numbers, at, section.rva + address);
      put_u16(out_.line_numbers, at + 4, line);
      ++out_.line_number_count;
    }
  }

  // Whether a symbol goes into the executable's table, and with what value
  // and section number.
  bool place_symbol(const ObjectFile& object, const ObjectSymbol& symbol, std::uint32_t& value,
                    std::int16_t& section_number) {
    value = symbol.value;
    section_number = symbol.section;
    if (symbol.section > 0) {
      const InputSection& section = object.sections[symbol.section - 1];
      if (!section.output) return false;
      value += section.rva;
      section_number = static_cast<std::int16_t>(section.output->number);
      return true;
    }
    if (symbol.section != coff::SYM_UNDEFINED) return true;
    // An undefined external is dropped: its definition has a symbol of its
    // own. A COMMON block is kept once, where the image gives it storage.
    GlobalSymbol* global = symbol.global;
    if (!global || global->kind != GlobalSymbol::Kind::common || symbol.value == 0 || global->in_debug_table)
      return false;
    global->in_debug_table = true;
    value = global->common_rva;
    section_number = static_cast<std::int16_t>(link_.image.section(".bss")->number);
    return true;
  }

  void add_symbols(const ObjectFile& object) {
    std::size_t count = object.symbols.size();
    std::vector<bool> keep(count);
    std::vector<std::uint32_t> value(count);
    std::vector<std::int16_t> section(count);
    for (std::size_t i = 0; i < count; ++i) {
      const ObjectSymbol& symbol = object.symbols[i];
      if (symbol.is_aux) continue;
      bool kept = place_symbol(object, symbol, value[i], section[i]);
      for (std::size_t k = 0; k <= symbol.aux_count; ++k) keep[i + k] = kept;
    }
    // New index of every slot; a dropped slot maps to the next kept one.
    std::vector<std::uint32_t> renumber(count + 1);
    std::uint32_t next = out_.symbol_count;
    for (std::size_t i = 0; i < count; ++i)
      if (keep[i]) renumber[i] = next++;
    renumber[count] = next;
    for (std::size_t i = count; i-- > 0;)
      if (!keep[i]) renumber[i] = renumber[i + 1];

    for (std::size_t i = 0; i < count; ++i) {
      const ObjectSymbol& symbol = object.symbols[i];
      if (symbol.is_aux || !keep[i]) continue;
      if (symbol.storage_class == coff::CLASS_FILE) file_symbols_.push_back(out_.symbol_count);
      std::size_t at = append_record(symbol.record);
      if (symbol.record.u32(0) == 0) put_u32(out_.symbols, at + 4, intern(symbol.name));
      put_u32(out_.symbols, at + 8, value[i]);
      put_u16(out_.symbols, at + 12, static_cast<std::uint16_t>(section[i]));
      for (std::size_t k = 1; k <= symbol.aux_count; ++k) {
        std::size_t aux = append_record(object.symbols[i + k].record);
        rewrite_aux(object, symbol, k, aux, renumber);
      }
    }
  }

  std::size_t append_record(ByteView record) {
    std::size_t at = out_.symbols.size();
    out_.symbols.insert(out_.symbols.end(), record.data(), record.data() + coff::SYMBOL_SIZE);
    ++out_.symbol_count;
    return at;
  }

  // The fields of auxiliary records that refer into the object's own
  // tables: symbol indexes, the file position of line numbers, a long name.
  void rewrite_aux(const ObjectFile& object, const ObjectSymbol& symbol, std::size_t which, std::size_t at,
                    const std::vector<std::uint32_t>& renumber) {
    auto index_at = [&](std::size_t offset) {
      std::uint32_t old = get_u32(out_.symbols, at + offset);
      if (old != 0) put_u32(out_.symbols, at + offset, old < renumber.size() ? renumber[old] : 0);
    };
    std::uint8_t storage_class = symbol.storage_class;
    bool external_or_static = storage_class == coff::CLASS_EXTERNAL || storage_class == coff::CLASS_STATIC;
    std::uint16_t base_type = symbol.type & 0xF;
    if (storage_class == coff::CLASS_FILE) {
      // A long source name lies in the string table.
      if (which == 1 && get_u32(out_.symbols, at) == 0 && get_u32(out_.symbols, at + 4) != 0)
        put_u32(out_.symbols, at + 4, intern(object.strings.text_from(get_u32(out_.symbols, at + 4))));
    } else if (storage_class == coff::CLASS_FUNCTION) {
      index_at(12);  // .bf: the next routine's first symbol
    } else if (external_or_static && is_function(symbol.type) && which == 1) {
      index_at(0);   // the tag of the result type
      put_u32(out_.symbols, at + 8, line_pointer(object, get_u32(out_.symbols, at + 8)));
      index_at(12);  // the next routine
    } else if (storage_class == coff::CLASS_STRUCT_TAG || storage_class == coff::CLASS_UNION_TAG ||
               storage_class == coff::CLASS_ENUM_TAG) {
      index_at(12);  // just past the closing .eos
    } else if (storage_class == coff::CLASS_END_OF_STRUCT ||
               (external_or_static && (base_type == coff::TYPE_STRUCT || base_type == coff::TYPE_UNION))) {
      index_at(0);   // the structure tag (a COMMON block's)
    }
  }

  // A routine's file position of its first line number, in the object,
  // becomes the position of that record in the executable.
  std::uint32_t line_pointer(const ObjectFile& object, std::uint32_t position) {
    if (position == 0) return 0;
    for (const InputSection& section : object.sections) {
      auto found = line_index_.find(&section);
      if (found == line_index_.end() || position < section.line_numbers_offset) continue;
      std::uint32_t entry = (position - section.line_numbers_offset) / coff::LINE_NUMBER_SIZE;
      if (entry >= found->second.size()) continue;
      return link_.image.debug_offset + found->second[entry] * static_cast<std::uint32_t>(coff::LINE_NUMBER_SIZE);
    }
    return 0;
  }

  std::uint32_t intern(std::string_view name) {
    auto [entry, added] = string_offsets_.try_emplace(name, static_cast<std::uint32_t>(out_.strings.size()));
    if (added) {
      out_.strings.insert(out_.strings.end(), name.begin(), name.end());
      out_.strings.push_back(0);
    }
    return entry->second;
  }

  // Each file symbol's value is the index of the next file symbol.
  void chain_file_symbols() {
    for (std::size_t k = 0; k < file_symbols_.size(); ++k) {
      std::uint32_t next = k + 1 < file_symbols_.size() ? file_symbols_[k + 1] : 0;
      put_u32(out_.symbols, file_symbols_[k] * coff::SYMBOL_SIZE + 8, next);
    }
  }

  Link& link_;
  DebugTables& out_;
  std::unordered_map<const InputSection*, std::vector<std::uint32_t>> line_index_;
  std::unordered_map<std::string_view, std::uint32_t> string_offsets_;
  std::vector<std::uint32_t> file_symbols_;
};

}  // namespace

void build_debug_tables(Link& link) { DebugTableBuilder(link).run(); }

}  // namespace klink
