#include "compiler/emit/external_symbols.h"

#include <algorithm>
#include <cstring>

#include "compiler/driver/compiler_state.h"

namespace korvo {
namespace {

constexpr std::size_t SHORT_NAME_LENGTH = 8;
constexpr std::size_t DECLARED_NAME_LENGTH = 40;
constexpr std::size_t DECORATED_NAME_LENGTH = 40;

void replace_all(std::string& name, char from, char to) { std::replace(name.begin(), name.end(), from, to); }

// "@" becomes "#", then "!" becomes "@": the library's entries and the
// STDCALL decoration as the object spells them.
std::string object_spelling(std::string name) {
  replace_all(name, '@', '#');
  replace_all(name, '!', '@');
  return name;
}

// An entry's name as stored, up to the blank that ends it.
std::string_view entry_name(const SYMBOL_ENTRY& entry) {
  const char* text = SYMBOL_NAME_TEXT(entry);
  if (!text) return {};
  return std::string_view(text, std::strcspn(text, " "));
}

// The object-file name that a C_EXTERNAL or STDCALL declaration gave, or
// none.
std::string_view declared_name(const ARG_DESCRIPTOR_LIST* declaration) {
  if (!declaration || !declaration->NAME_TEXT_RECORD) return {};
  const auto* record = POINTER_OF<const std::int32_t>(declaration->NAME_TEXT_RECORD);
  std::size_t length = static_cast<std::size_t>(std::max(*record, 0));
  std::string_view name(reinterpret_cast<const char*>(record + 1), length);
  return name.substr(0, DECLARED_NAME_LENGTH);
}

// The STDCALL decoration: "!" and the argument bytes. A declaration without
// an argument list counts no arguments.
std::string argument_bytes(std::int32_t words) { return "!" + std::to_string(4 * std::max(words, 0)); }

// The words a STDCALL routine takes off the stack: what its calls pushed
// (a DOUBLE PRECISION value is two words), or before any call the declared
// argument count.
std::int32_t stdcall_words(const ARG_DESCRIPTOR_LIST* declaration) {
  if (!declaration) return 0;
  const auto pushed = static_cast<std::int32_t>(declaration->RESERVED);
  return pushed > 0 ? pushed : declaration->ARGUMENT_COUNT;
}

std::string external_name(const SYMBOL_ENTRY& entry, bool lower) {
  if (entry.H3A & H3A_DECLARED_EXTERNAL) {
    const auto* declaration = POINTER_OF<const ARG_DESCRIPTOR_LIST>(entry.H4);
    std::string_view alias = declared_name(declaration);
    if (entry.H3A & H3A_STDCALL)
      return std::string(alias.empty() ? entry_name(entry) : alias) + argument_bytes(stdcall_words(declaration));
    if (!alias.empty()) return std::string(alias);
  } else if (entry.H3A & H3A_STDCALL_BY_DECLARATION) {
    const auto* declaration = POINTER_OF<const FPS_CALL_RECORD>(entry.H4);
    return std::string(entry_name(entry)) + argument_bytes(declaration ? declaration->ARGUMENT_WORDS : 0);
  }
  std::string name(entry_name(entry));
  if (!lower) return name;
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (OPTIONS.ext_und && name.find('@') == std::string::npos) name += '_';
  return name;
}

// Finds or makes the external symbol of a formed name.
void find_or_make_external(const std::string& name, std::int32_t auxiliary_count, COFF_SYMBOL*& symbol,
                           std::int32_t& provisional_index) {
  LOOKUP_EXTERNAL_NAME(name);
  EXTERNAL_NAME_RECORD& record = *DRIVER.CURRENT_EXTERNAL_NAME;
  if (DRIVER.EXTERNAL_NAME_WAS_NEW) {
    provisional_index = -(1 + static_cast<std::int32_t>(EMIT.EXTERNAL_SYMBOLS.size()));
    symbol = EMIT.EXTERNAL_SYMBOLS.append(1 + static_cast<std::size_t>(auxiliary_count));
    symbol->AUXILIARY_COUNT = static_cast<std::uint8_t>(auxiliary_count);
    record.FIRST_SYMBOL = symbol;
    record.FIRST_INDEX = provisional_index;
    record.SIZE = -1;
    record.NAME_TEXT = STRING_TABLE_NAME(name, *symbol);
  }
  record.CURRENT_SYMBOL = record.FIRST_SYMBOL;
  record.CURRENT_INDEX = record.FIRST_INDEX;
  symbol = record.FIRST_SYMBOL;
  provisional_index = record.FIRST_INDEX;
}

}  // namespace

std::string EXTERNAL_NAME_TEXT(const SYMBOL_ENTRY& entry) { return external_name(entry, false); }
std::string EXTERNAL_NAME_LOWER(const SYMBOL_ENTRY& entry) { return external_name(entry, true); }

std::string DECORATE_EXTERNAL_NAME(std::string_view name, bool no_trailing_underscore) {
  name = name.substr(0, name.find_last_not_of(' ') + 1);
  std::string decorated = "_" + std::string(name);
  if (!no_trailing_underscore) decorated += '_';
  replace_all(decorated, '@', '#');
  return decorated.substr(0, DECORATED_NAME_LENGTH);
}

// Names are never cut here: a cut name would stand for another routine, or
// lose the STDCALL decoration that the linker matches.
void EXTERN_SYMBOL_FROM_TEXT(std::string_view text, std::int32_t auxiliary_count, COFF_SYMBOL*& symbol,
                             std::int32_t& provisional_index) {
  find_or_make_external(object_spelling("_" + std::string(text)), auxiliary_count, symbol, provisional_index);
}

void COMMON_SYMBOL_FROM_TEXT(std::string_view text, COFF_SYMBOL*& symbol, std::int32_t& provisional_index) {
  find_or_make_external(object_spelling(std::string(text)), 0, symbol, provisional_index);
}

void EXTERN_SYMBOL_FOR_ENTRY(std::string_view name, COFF_SYMBOL*& symbol, const SYMBOL_ENTRY* block,
                             std::int32_t& provisional_index) {
  // No declaration marks a block to go without its trailing underscore: a
  // name entry's CHLEN is its element size, and reading a flag from it would
  // name a block differently in units where its name is also a variable.
  // Every block, blank COMMON ("__") too, gets "_" before and after.
  (void)block;
  find_or_make_external(DECORATE_EXTERNAL_NAME(name, false), DRIVER.DEBUG_INFO_FLAG ? 1 : 0,
                        symbol, provisional_index);
}

// The copy takes as many auxiliary entries as the symbol it copies has.
void COPY_EXTERN_SYMBOL(EXTERNAL_NAME_RECORD& holder, COFF_SYMBOL*& symbol, std::int32_t& provisional_index) {
  const COFF_SYMBOL* original = holder.CURRENT_SYMBOL;
  std::size_t entries = 1 + original->AUXILIARY_COUNT;
  provisional_index = -(1 + static_cast<std::int32_t>(EMIT.EXTERNAL_SYMBOLS.size()));
  symbol = EMIT.EXTERNAL_SYMBOLS.append(entries);
  std::memcpy(symbol, original, entries * sizeof(COFF_SYMBOL));
  holder.CURRENT_SYMBOL = symbol;
  holder.CURRENT_INDEX = provisional_index;
}

void ADD_COFF_SYMBOL(std::string_view text, std::int32_t auxiliary_count, COFF_SYMBOL*& symbol,
                     std::int32_t& index, bool underscore) {
  std::string name(text);
  if (underscore) {
    name.insert(0, 1, '_');
    replace_all(name, '@', '#');
  }
  index = static_cast<std::int32_t>(EMIT.DEFINED_SYMBOLS.size());
  symbol = NEW_COFF_SYMBOLS(1 + static_cast<std::size_t>(auxiliary_count));
  symbol->AUXILIARY_COUNT = static_cast<std::uint8_t>(auxiliary_count);
  STRING_TABLE_NAME(name, *symbol);
}

COFF_SYMBOL* NEW_COFF_SYMBOLS(std::size_t n) { return EMIT.DEFINED_SYMBOLS.append(n); }

void RESERVE_COFF_SYMBOLS(std::size_t n) { EMIT.DEFINED_SYMBOLS.reserve(n); }

const char* STRING_TABLE_NAME(std::string_view name, COFF_SYMBOL& symbol) {
  std::memset(symbol.NAME, 0, sizeof symbol.NAME);
  if (name.size() <= SHORT_NAME_LENGTH) {
    std::memcpy(symbol.NAME, name.data(), name.size());
    return symbol.NAME;
  }
  auto [stored, is_new] = EMIT.STORED_NAMES.try_emplace(std::string(name), StoredName{});
  if (is_new) {
    stored->second.OFFSET = static_cast<std::uint32_t>(4 + EMIT.STRING_TABLE.size());
    char* text = EMIT.STRING_TABLE.append(name.size() + 1);
    std::memcpy(text, name.data(), name.size());
    stored->second.TEXT = text;
  }
  std::uint32_t offset = stored->second.OFFSET;
  std::memcpy(symbol.NAME + 4, &offset, sizeof offset);
  return stored->second.TEXT;
}

}  // namespace korvo
