#include "compiler/emit/debug_symbols.h"

#include <array>
#include <cstring>
#include <string>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/buffers.h"
#include "compiler/emit/external_symbols.h"
#include "compiler/emit/object_output.h"

namespace korvo {
namespace {

constexpr std::int32_t DATA_BUFFER_OVERFLOW = 397;
constexpr std::uint32_t H3A_ARRAY = 0x20;
constexpr std::uint32_t H3A_ASSUMED_SIZE = 0x4000;
constexpr Word LONGEST_NAMED_CONSTANT = 127;
constexpr std::int32_t UNCHECKED_ASSUMED_SIZE = 0x7FFFFFFF;
constexpr std::uint16_t CONSTANT_LENGTH_CODE = 0xFFFF;
constexpr std::uint16_t ASSUMED_LENGTH_CODE = 0xFFFD;
constexpr std::uint32_t BOUND_WORD_MASK = 0x7FFF;

// The COFF base type of each type code.
constexpr std::array<std::uint16_t, 12> BASE_TYPE = {0, 10, 3, 4, 6, 7, 14, 15, 11, 12, 13, 2};

// Derived-type codes, two bits each, the first in the lowest bits.
constexpr std::uint16_t DUMMY_DERIVED = 1;
constexpr std::uint16_t CONSTANT_DERIVED = 2;
constexpr std::uint16_t DIMENSIONED_DERIVED = 3;

bool in_pool(Word index, Word words = 1) { return index >= 1 && index + words - 1 <= CONSTANT_POOL_SIZE; }

std::uint32_t pool_value(Word index) { return static_cast<std::uint32_t>(CONSTANT_POOL[index]); }

void put(COFF_SYMBOL* entry, std::size_t at, std::uint32_t value, int width) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(entry);
  for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The number of dimensions of an array (the first word of its dimension
// block), 0 for a scalar.
std::int32_t dimension_count(const SYMBOL_ENTRY& entry) {
  if (!(entry.H3A & H3A_ARRAY) || !in_pool(entry.H4)) return 0;
  auto count = static_cast<std::int32_t>(pool_value(entry.H4));
  return count > 0 && in_pool(entry.H4, 1 + 2 * Word{count}) ? count : 0;
}

// A copy of a named constant's value at the data counter; answers its
// .data offset. A CHARACTER constant is a length word and one word per
// character; another constant's bytes are the low 32 bits of its words.
std::uint32_t copy_named_constant(SYMBOL_ENTRY& entry) {
  Word first = entry.H4;
  std::string bytes;
  if (SYMBOL_TYPE(entry) == CHTYPE) {
    Word length = in_pool(first) ? static_cast<std::int32_t>(pool_value(first)) : 0;
    if (length < 0 || !in_pool(first, 1 + length)) length = 0;
    entry.CHLEN = length;
    for (Word k = 1; k <= length; ++k) bytes += static_cast<char>(pool_value(first + k) & 0xFF);
  } else {
    Word size = entry.CHLEN > 0 && in_pool(first, (entry.CHLEN + 3) / 4) ? entry.CHLEN : 0;
    for (Word k = 0; k < size; ++k)
      bytes += static_cast<char>(pool_value(first + k / 4) >> (8 * (k % 4)) & 0xFF);
  }
  ImageBuffer& data = EMIT.DATA_BUFFER;
  std::int32_t at = data.LOCATION;
  if (static_cast<std::int64_t>(at) + static_cast<std::int64_t>(bytes.size()) - 1 > data.LIMIT) {
    EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(data.SIZE / 1024);
    REPORT_FATAL(DATA_BUFFER_OVERFLOW);
  }
  if (!bytes.empty()) std::memcpy(IMAGE_POINTER(data, at), bytes.data(), bytes.size());
  data.LOCATION = at + static_cast<std::int32_t>(bytes.size());
  return static_cast<std::uint32_t>(at);
}

// The frame offset of the hidden argument that carries the length of a
// CHARACTER*(*) dummy, as the unit header made it.
std::uint32_t hidden_length_offset(SYMBOL_ENTRY& entry) {
  SYMBOL_ENTRY* current = DRIVER.CURRENT_SYMBOL;
  std::int32_t was_new = DRIVER.SYMBOL_WAS_NEW;
  LOOKUP_NUMBERED_ENTRY(WORD_OF(&entry), CHARACTER_LENGTH_KIND);
  std::uint32_t offset = 0u - DRIVER.CURRENT_SYMBOL->ADDRESS;
  DRIVER.CURRENT_SYMBOL = current;
  DRIVER.SYMBOL_WAS_NEW = was_new;
  return offset;
}

// Section, value and storage class by the item's usage.
void place_item(COFF_SYMBOL& symbol, SYMBOL_ENTRY& entry) {
  std::uint32_t usage = SYMBOL_USAGE(entry);
  if (usage == COMMON_USAGE) {
    symbol.VALUE = entry.ADDRESS;  // the offset in the block
    symbol.SECTION_NUMBER = ABSOLUTE_SECTION;
    symbol.STORAGE_CLASS = MEMBER_STORAGE_CLASS;
  } else if (usage == PARAMETER_USAGE || (usage == LOCAL_USAGE && (entry.H3 & H3_STATIC))) {
    symbol.VALUE = usage == PARAMETER_USAGE ? copy_named_constant(entry) : entry.ADDRESS;
    symbol.SECTION_NUMBER = DATA_SECTION;
    symbol.STORAGE_CLASS = STATIC_STORAGE_CLASS;
  } else {
    symbol.VALUE = 0u - entry.ADDRESS;  // the item, or a dummy's address, lies at EBP - ADDRESS
    symbol.SECTION_NUMBER = ABSOLUTE_SECTION;
    symbol.STORAGE_CLASS = AUTOMATIC_STORAGE_CLASS;
  }
}

std::uint16_t item_type(const SYMBOL_ENTRY& entry, std::int32_t dimensions) {
  std::uint32_t type = SYMBOL_TYPE(entry);
  std::uint16_t derived = dimensions > 0 || type == CHTYPE ? DIMENSIONED_DERIVED : 0;
  if (SYMBOL_USAGE(entry) == PARAMETER_USAGE && OPTIONS.debug) derived = derived * 4 + CONSTANT_DERIVED;
  if (SYMBOL_USAGE(entry) == DUMMY_ARGUMENT_USAGE) derived = derived * 4 + DUMMY_DERIVED;
  return static_cast<std::uint16_t>(derived * 16 + (type < BASE_TYPE.size() ? BASE_TYPE[type] : 0));
}

}  // namespace

DebugBound DEBUG_ARRAY_BOUND(Word bound_word, std::int32_t descriptor, bool assumed_size) {
  if (bound_word >= 0)
    return {bound_word <= INTEGER_VALUE_TABLE_SIZE
                ? EXPR.INTEGER_VALUE_TABLE[static_cast<std::size_t>(bound_word)]
                : 0,
            CONSTANT_BOUND};
  if (assumed_size && DRIVER.CHECK_LEVEL == 0) return {UNCHECKED_ASSUMED_SIZE, CONSTANT_BOUND};
  // The pool word at D - (w AND 0x7FFF) is the index of a pair whose
  // second word is the variable that holds the bound.
  Word pair = descriptor - static_cast<Word>(static_cast<std::uint32_t>(bound_word) & BOUND_WORD_MASK);
  const SYMBOL_ENTRY* variable = nullptr;
  if (in_pool(pair) && in_pool(CONSTANT_POOL[pair], 2))
    variable = POINTER_OF<const SYMBOL_ENTRY>(CONSTANT_POOL[CONSTANT_POOL[pair] + 1]);
  if (!variable) REPORT_FATAL(401);  // "*FCompiler pointer error"
  auto value = static_cast<std::int32_t>(0u - variable->ADDRESS);
  if (assumed_size) return {value, CHECKED_ASSUMED_SIZE};
  return {value, variable->CHLEN == 2 ? SHORT_VARIABLE_BOUND : VARIABLE_BOUND};
}

COFF_SYMBOL* DEBUG_SYMBOL_FOR_ITEM(SYMBOL_ENTRY& entry) {
  std::int32_t dimensions = dimension_count(entry);
  bool character = SYMBOL_TYPE(entry) == CHTYPE;
  std::int32_t auxiliary = character || dimensions > 0 ? 1 : 0;
  COFF_SYMBOL* symbol = nullptr;
  std::int32_t index = 0;
  ADD_COFF_SYMBOL(EXTERNAL_NAME_TEXT(entry), auxiliary, symbol, index, false);
  place_item(*symbol, entry);
  symbol->TYPE = item_type(entry, dimensions);
  if (auxiliary) {
    COFF_SYMBOL* details = symbol + 1;
    if (character && entry.CHLEN < 0) {
      put(details, 4, hidden_length_offset(entry), 4);
      put(details, 12, ASSUMED_LENGTH_CODE, 2);
    } else if (character) {
      put(details, 4, static_cast<std::uint32_t>(entry.CHLEN), 4);
      put(details, 12, CONSTANT_LENGTH_CODE, 2);
    }
    put(details, 8, static_cast<std::uint32_t>(dimensions), 4);
  }
  auto descriptor = static_cast<std::int32_t>(entry.H4);
  COFF_SYMBOL* last = symbol;
  for (std::int32_t k = 1; k <= dimensions; ++k) {
    std::int32_t upper_word = descriptor + 2 * (dimensions - k + 1) - 1;
    bool assumed = k == dimensions && (entry.H3A & H3A_ASSUMED_SIZE);
    DebugBound lower = DEBUG_ARRAY_BOUND(CONSTANT_POOL[upper_word + 1], descriptor, false);
    DebugBound upper = DEBUG_ARRAY_BOUND(CONSTANT_POOL[upper_word], descriptor, assumed);
    ADD_COFF_SYMBOL("$$DUMMY", 1, last, index, false);
    last->SECTION_NUMBER = ABSOLUTE_SECTION;
    put(last + 1, 4, static_cast<std::uint32_t>(lower.value), 4);
    put(last + 1, 8, static_cast<std::uint32_t>(upper.value), 4);
    put(last + 1, 12, lower.code, 2);
    put(last + 1, 14, upper.code, 2);
  }
  return last;
}

void WRITE_DEBUG_SYMBOLS(std::span<SYMBOL_ENTRY* const> entries) {
  for (SYMBOL_ENTRY* entry : entries) {
    if (!entry || (entry->KIND & KIND_MASK) != NAME_KIND) continue;
    std::uint32_t usage = SYMBOL_USAGE(*entry);
    if (usage == PARAMETER_USAGE) {
      // A named constant's symbol stands for the copy made of its value.
      if (entry->CHLEN > LONGEST_NAMED_CONSTANT) continue;
    } else if (usage == LOCAL_USAGE || usage == DUMMY_ARGUMENT_USAGE) {
      if (ADDRESS_UNASSIGNED(entry->ADDRESS)) ALLOCATE_STORAGE(*entry);
    } else {
      continue;
    }
    DEBUG_SYMBOL_FOR_ITEM(*entry);
  }
}

}  // namespace korvo
