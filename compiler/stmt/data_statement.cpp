// The DATA statement: DATA names /values/ [[,] names /values/] ...
//
// It generates no code. Each item of a name list names bytes of static
// storage (a static local in .data, or a member of a COMMON block, which
// gets an image of its own in .data and becomes a definition there); the
// constants of the matching value list, converted to each item's type, are
// written into the data image at that place. An implied DO runs at compile
// time: while its level is open, its variable stands as an INTEGER*4
// PARAMETER, so that subscripts and substring bounds that use it fold to
// constants. An address value (%name or $label) becomes a 32-bit word with
// a relocation. No value is ever written outside its item's variable.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/codegen/code_generator.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/cross_references.h"
#include "compiler/driver/external_names.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/driver/tokens.h"
#include "compiler/emit/buffers.h"
#include "compiler/emit/external_symbols.h"
#include "compiler/emit/object_output.h"
#include "compiler/emit/relocations.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/tree_building.h"
#include "compiler/stmt/array_descriptors.h"
#include "compiler/stmt/io_statements.h"
#include "compiler/stmt/statement_compilers.h"
#include "compiler/stmt/statement_tokens.h"
#include "compiler/stmt/symbol_flags.h"

namespace korvo {
namespace {

constexpr std::int32_t INCOMPLETE = 47;
constexpr std::int32_t MUST_BE_INTEGER = 29;
constexpr std::int32_t NAME_EXPECTED = 33;
constexpr std::int32_t SLASH_EXPECTED = 44;
constexpr std::int32_t SUBSCRIPTS_OUT_OF_RANGE = 51;
constexpr std::int32_t ALREADY_IN_USE = 60;
constexpr std::int32_t LOCAL_IN_BLOCK_DATA = 66;
constexpr std::int32_t COMMON_OUTSIDE_BLOCK_DATA = 82;
constexpr std::int32_t LEVELS_TOO_DEEP = 87;
constexpr std::int32_t INVALID_IMPLIED_DO = 88;
constexpr std::int32_t VARIABLE_REUSED = 89;
constexpr std::int32_t TOO_FEW_CONSTANTS = 92;
constexpr std::int32_t TOO_MANY_CONSTANTS = 93;
constexpr std::int32_t BAD_SEPARATOR = 96;
constexpr std::int32_t CHARACTER_INTO_NUMERIC = 97;
constexpr std::int32_t BLANK_COMMON = 131;
constexpr std::int32_t NEGATIVE_INCREMENT = 133;
constexpr std::int32_t ILLEGAL_CONVERSION = 213;
constexpr std::int32_t DYNAMIC_STORAGE = 263;
constexpr std::int32_t UPPER_SUBSTRING_RANGE = 271;
constexpr std::int32_t ADDRESS_INTO_NON_INTEGER = 289;
constexpr std::int32_t CONSTANT_TOO_LONG = 290;
constexpr std::int32_t CONSTANT_TOO_SHORT = 291;
constexpr std::int32_t SLASHES_NOT_PAIRED = 323;
constexpr std::int32_t ZERO_OR_SIGNED_REPEAT = 330;
constexpr std::int32_t IMPORTED_COMMON = 387;
constexpr std::int32_t ADDRESS_INTO_COMMON = 405;
constexpr std::int32_t DYNAMIC_VARIABLE = 406;

constexpr std::size_t MAX_LEVELS = 10;
constexpr std::uint32_t INTEGER_PARAMETER = PARAMETER_USAGE | I4TYPE << TYPE_SHIFT;
constexpr std::int32_t ADDRESS_SIZE = 4;

// An open implied-DO level.
struct Level {
  std::int32_t list_start;  // the first token of its list
  std::int32_t list_end;    // the "," that ends its list
  std::int32_t exit;        // the token behind its ")"
  SYMBOL_ENTRY* variable;
  SYMBOL_ENTRY saved;       // the variable's entry as it was
  std::int32_t value_index; // the pool words of its current value
  std::int32_t limit;
  std::int32_t step;
};

// The constant being stored, kept from item to item while its repeat
// count lasts.
struct Value {
  std::uint32_t type = NO_TYPE;
  std::array<unsigned char, 16> bytes{};
  std::string text;                   // a CHARACTER constant
  SYMBOL_ENTRY* address = nullptr;    // an address value: a variable, routine or label
  bool based = false;                 // written in binary, octal or hexadecimal
  std::int32_t repeat_left = 0;
};

// The bytes of storage that an item names.
struct Item {
  SYMBOL_ENTRY* entry = nullptr;
  std::uint32_t type = NO_TYPE;
  std::int32_t elements = 0;        // still to fill
  std::int32_t length = 0;          // of an element
  std::int32_t image = 0;           // data-image offset of the next element
  std::int32_t offset = 0;          // offset of the next element in its storage
  const COMMON_BLOCK_RECORD* block = nullptr;
};

// Writes bytes of the data image, also where it has been spilled already.
void put_image_bytes(std::int32_t offset, const unsigned char* bytes, std::int32_t count) {
  ImageBuffer& data = EMIT.DATA_BUFFER;
  for (std::int32_t i = 0; i < count; ++i, ++offset) {
    if (offset >= data.ORIGIN) {
      *IMAGE_POINTER(data, offset) = bytes[i];
      continue;
    }
    const std::int32_t aligned = offset & ~3;
    std::uint32_t word = READ_IMAGE_WORD(data, aligned);
    const std::int32_t shift = 8 * (offset - aligned);
    word = (word & ~(0xFFu << shift)) | static_cast<std::uint32_t>(bytes[i]) << shift;
    WRITE_IMAGE_WORD(data, aligned, word);
  }
}

bool is_blank_common(const COMMON_BLOCK_RECORD& block) {
  return !block.NAME || SYMBOL_NAME_TEXT(*block.NAME)[0] == ' ';
}

class DataCompiler {
 public:
  void compile();
  void finish();

 private:
  bool fail(std::int32_t message) {
    if (message > 0) REPORT_ERROR(message);
    return false;
  }
  bool fail_for(SYMBOL_ENTRY* entry, std::int32_t message) {
    DRIVER.CURRENT_SYMBOL = entry;
    return fail(message);
  }
  // A parse that left a message: it is reported unless it was already.
  bool parse_failed() {
    const std::int32_t pending = DRIVER.PENDING_MESSAGE;
    DRIVER.PENDING_MESSAGE = 0;
    if (pending > 0) REPORT_ERROR(pending);
    return pending != 0;
  }

  bool scan_to(Word target, std::int32_t from, std::int32_t& found, std::int32_t& last_comma);
  bool group();
  bool names();
  bool open_level(bool& entered);
  bool integer_expression(std::int32_t& value, std::int32_t message_when_failed);
  void leave_level();
  bool step_levels();
  bool storage_item();
  bool place_item(Item& item);
  bool common_image(COMMON_BLOCK_RECORD& block);
  bool fill(Item& item);
  bool read_value(const Item& item);
  bool address_value(const Item& item);
  bool store_numeric(Item& item);
  bool store_character(Item& item);
  bool store_address(Item& item);
  bool end_of_value();

  std::vector<Level> levels_;
  Value value_;
  std::int32_t names_end_ = 0;
  std::int32_t values_end_ = 0;
  std::int32_t value_cursor_ = 0;
  bool values_exhausted_ = false;
  bool common_item_ = false;
  bool character_into_numeric_ = false;
};

// The next `target` at bracket level 0 outside quotes, and the last ","
// at level 0 on the way there.
bool DataCompiler::scan_to(Word target, std::int32_t from, std::int32_t& found, std::int32_t& last_comma) {
  std::int32_t depth = 0;
  bool quoted = false;
  last_comma = 0;
  for (std::int32_t position = from;; ++position) {
    const Word token = TOKEN_BUFFER[position];
    if (token == END_TOKEN && !quoted) return false;
    if (token == QUOTE_TOKEN) quoted = !quoted;
    if (quoted) continue;
    if (depth == 0 && token == target) {
      found = position;
      return true;
    }
    if (token == '(') ++depth;
    else if (token == ')') --depth;
    else if (token == ',' && depth == 0) last_comma = position;
  }
}

void DataCompiler::compile() {
  if (AT_STATEMENT_END()) {
    REPORT_ERROR(INCOMPLETE);
    return;
  }
  while (group()) {
    if (AT_STATEMENT_END()) return;
    ACCEPT_TOKEN(COMMA);
  }
}

// One group: its two slashes become the ends of its name and value lists.
bool DataCompiler::group() {
  const std::int32_t names_start = DRIVER.TOKEN_CURSOR;
  std::int32_t comma = 0;
  if (!scan_to(SLASH, names_start, names_end_, comma)) return fail(SLASH_EXPECTED);
  TOKEN_BUFFER[names_end_] = END_TOKEN;
  if (!scan_to(SLASH, names_end_ + 1, values_end_, comma)) return fail(SLASHES_NOT_PAIRED);
  TOKEN_BUFFER[values_end_] = END_TOKEN;
  value_cursor_ = names_end_ + 1;
  values_exhausted_ = false;
  value_.repeat_left = 0;
  DRIVER.TOKEN_CURSOR = names_start;
  if (!names()) return false;
  if (!values_exhausted_) return fail(TOO_MANY_CONSTANTS);
  DRIVER.TOKEN_CURSOR = values_end_ + 1;
  return true;
}

bool DataCompiler::names() {
  for (;;) {
    if (CURRENT_TOKEN() == LEFT_BRACKET) {
      bool entered = false;
      if (!open_level(entered)) return false;
      if (entered) continue;
    } else if (!storage_item()) {
      return false;
    }
    if (step_levels()) continue;
    if (DRIVER.TOKEN_CURSOR == names_end_) return true;
    if (!ACCEPT_TOKEN(COMMA)) return fail(SLASH_EXPECTED);
  }
}

// A constant INTEGER*4 expression of an implied DO's control; a failed
// parse gives its own message, or `message_when_failed` when that is not 0.
bool DataCompiler::integer_expression(std::int32_t& value, std::int32_t message_when_failed) {
  PARSE_CONSTANT_EXPR();
  const std::int32_t pending = DRIVER.PENDING_MESSAGE;
  if (pending != 0) {
    DRIVER.PENDING_MESSAGE = 0;
    if (message_when_failed != 0) return fail(message_when_failed);
    return fail(pending > 0 ? pending : 0);
  }
  if (EXPR.CONSTANT_ACCUMULATOR.TYPE != I4TYPE) return fail(MUST_BE_INTEGER);
  value = static_cast<std::int32_t>(EXPR.CONSTANT_ACCUMULATOR.WORDS[0]);
  return true;
}

// "(list, v = e1, e2[, e3])": the list is read again for each value of v;
// `entered` says whether it is read at all.
bool DataCompiler::open_level(bool& entered) {
  ++DRIVER.TOKEN_CURSOR;
  if (levels_.size() == MAX_LEVELS) return fail(LEVELS_TOO_DEEP);
  Level level{};
  level.list_start = DRIVER.TOKEN_CURSOR;
  std::int32_t equals = 0;
  if (!scan_to(EQUALS, level.list_start, equals, level.list_end) || level.list_end == 0)
    return fail(INVALID_IMPLIED_DO);
  DRIVER.TOKEN_CURSOR = level.list_end + 1;
  if (!IS_LETTER_TOKEN(CURRENT_TOKEN())) return fail(INVALID_IMPLIED_DO);
  LOOKUP_NAME();
  SYMBOL_ENTRY& variable = *DRIVER.CURRENT_SYMBOL;
  for (const Level& open : levels_)
    if (open.variable == &variable) return fail_for(&variable, VARIABLE_REUSED);
  variable.H3A |= H3A_USED | H3A_SET;
  level.variable = &variable;
  level.saved = variable;
  if (!ACCEPT_TOKEN(EQUALS)) return fail(INVALID_IMPLIED_DO);
  std::int32_t first = 0;
  if (!integer_expression(first, 0)) return false;
  if (!ACCEPT_TOKEN(COMMA)) return fail(INVALID_IMPLIED_DO);
  if (!integer_expression(level.limit, INVALID_IMPLIED_DO)) return false;
  level.step = 1;
  if (ACCEPT_TOKEN(COMMA) && !integer_expression(level.step, INVALID_IMPLIED_DO)) return false;
  if (level.step <= 0) return fail(NEGATIVE_INCREMENT);
  if (!ACCEPT_TOKEN(RIGHT_BRACKET)) return fail(INVALID_IMPLIED_DO);
  level.exit = DRIVER.TOKEN_CURSOR;
  level.value_index = RESERVE_CONSTANT_WORDS(2);
  CHECK_STACK_ROOM();
  CONSTANT_POOL[level.value_index] = first;
  CONSTANT_POOL[level.value_index + 1] = 0;
  variable.H3 = INTEGER_PARAMETER;
  variable.H4 = level.value_index;
  levels_.push_back(level);
  if (level.limit < first) {
    leave_level();
    return true;
  }
  DRIVER.TOKEN_CURSOR = level.list_start;
  entered = true;
  return true;
}

void DataCompiler::leave_level() {
  const Level& level = levels_.back();
  DRIVER.TOKEN_CURSOR = level.exit;
  *level.variable = level.saved;
  levels_.pop_back();
}

// After an item or a level: each level whose list has been read steps its
// variable and reads its list again (answers true), or is left.
bool DataCompiler::step_levels() {
  while (!levels_.empty() && DRIVER.TOKEN_CURSOR == levels_.back().list_end) {
    Level& level = levels_.back();
    const std::int64_t next = std::int64_t{static_cast<std::int32_t>(CONSTANT_POOL[level.value_index])} + level.step;
    if (next <= level.limit) {
      CONSTANT_POOL[level.value_index] = static_cast<std::int32_t>(next);
      DRIVER.TOKEN_CURSOR = level.list_start;
      return true;
    }
    leave_level();
  }
  return false;
}

// The bytes that a variable, an element, a substring or a whole array names.
bool DataCompiler::storage_item() {
  if (!AT_NAME()) return fail(NAME_EXPECTED);
  const STORAGE_ITEM* parsed = PARSE_STORAGE_ITEM(false);
  if (!parsed) {
    parse_failed();
    return false;
  }
  Item item;
  SYMBOL_ENTRY& entry = *parsed->ENTRY;
  item.entry = &entry;
  item.type = SYMBOL_TYPE(entry);
  DRIVER.CURRENT_SYMBOL = &entry;
  if (OPTIONS.xref) RECORD_XREF_DEFINITION();
  entry.H3A |= H3A_SET;
  if (SYMBOL_USAGE(entry) == LOCAL_USAGE && ADDRESS_UNASSIGNED(entry.ADDRESS)) {
    entry.H3 |= H3_STATIC;
    ALLOCATE_STORAGE(entry);
  }
  const std::int32_t size = SYMBOL_CHAR_LENGTH(entry);
  std::int32_t offset = 0;
  if (IS_ARRAY(entry) && parsed->SUBSCRIPT_COUNT == 0 && parsed->SUBSTRING_LOWER == 0) {
    item.elements = ELEMENT_COUNT(entry);
    item.length = SYMBOL_LENGTH_WORD(entry);
  } else {
    item.elements = 1;
    if (!CONSTANT_ELEMENT_OFFSET(*parsed, offset, item.length)) {
      parse_failed();
      return false;
    }
    // The element or substring must lie within the variable.
    if (offset < 0 || std::int64_t{offset} + item.length > size)
      return fail_for(&entry, parsed->SUBSTRING_LOWER != 0 ? UPPER_SUBSTRING_RANGE : SUBSCRIPTS_OUT_OF_RANGE);
  }
  item.offset = static_cast<std::int32_t>(entry.ADDRESS) + offset;
  if (!place_item(item)) return false;
  if (values_exhausted_) return fail(TOO_FEW_CONSTANTS);
  const std::int32_t names_cursor = DRIVER.TOKEN_CURSOR;
  const bool filled = fill(item);
  DRIVER.TOKEN_CURSOR = names_cursor;
  return filled;
}

// Where the item's bytes lie in the data image.
bool DataCompiler::place_item(Item& item) {
  SYMBOL_ENTRY& entry = *item.entry;
  switch (SYMBOL_USAGE(entry)) {
    case LOCAL_USAGE:
      if (DRIVER.BLOCK_DATA_FLAG) fail_for(&entry, LOCAL_IN_BLOCK_DATA);
      if (!(entry.H3 & H3_STATIC)) return fail_for(&entry, DYNAMIC_STORAGE);
      item.image = item.offset;
      return true;
    case COMMON_USAGE: {
      common_item_ = true;
      auto& block = *POINTER_OF<COMMON_BLOCK_RECORD>(entry.H5);
      STMT.CURRENT_COMMON_BLOCK = &block;
      if (is_blank_common(block)) return fail_for(&entry, BLANK_COMMON);
      if (block.FLAGS & COMMON_IMPORTED) return fail_for(&entry, IMPORTED_COMMON);
      if (!common_image(block)) return false;
      item.block = &block;
      item.image = static_cast<std::int32_t>(block.SYMBOL->VALUE) + item.offset;
      return true;
    }
    default: return fail_for(&entry, ALREADY_IN_USE);
  }
}

// The first value given to a COMMON block makes the block's image in .data,
// filled with the undefined fill, and the block's symbol a definition
// there; later values, of any unit of the object, go into the same image.
bool DataCompiler::common_image(COMMON_BLOCK_RECORD& block) {
  if (block.SYMBOL && block.SYMBOL->SECTION_NUMBER == DATA_SECTION) return true;
  ImageBuffer& data = EMIT.DATA_BUFFER;
  const std::int32_t start = data.LOCATION;
  data.LOCATION += block.LENGTH;
  CHECK_DATA_ROOM();
  COFF_SYMBOL* symbol = nullptr;
  std::int32_t index = 0;
  EXTERN_SYMBOL_FOR_ENTRY(EXTERNAL_NAME_TEXT(*block.NAME), symbol, block.NAME, index);
  COPY_EXTERN_SYMBOL(*DRIVER.CURRENT_EXTERNAL_NAME, symbol, index);
  symbol->SECTION_NUMBER = DATA_SECTION;
  symbol->STORAGE_CLASS = EXTERNAL_STORAGE_CLASS;
  symbol->VALUE = static_cast<std::uint32_t>(start);
  block.SYMBOL = symbol;
  block.SYMBOL_INDEX = index;
  block.DATA_IMAGE = start;
  std::memset(IMAGE_POINTER(data, start), EMIT.UNDEFINED_FILL_BYTE, static_cast<std::size_t>(block.LENGTH));
  return true;
}

// ---- Values ---------------------------------------------------------------------------------------

// The values for the item's elements, from the value list's cursor on.
bool DataCompiler::fill(Item& item) {
  DRIVER.TOKEN_CURSOR = value_cursor_;
  while (item.elements > 0) {
    if (value_.repeat_left == 0 && !read_value(item)) return false;
    bool stored = false;
    if (value_.address) stored = store_address(item);
    else if (value_.type == CHTYPE) stored = store_character(item);
    else stored = store_numeric(item);
    if (!stored) return false;
    if (value_.repeat_left == 0 && !end_of_value()) return false;
    if (item.elements > 0 && values_exhausted_) return fail(TOO_FEW_CONSTANTS);
  }
  value_cursor_ = DRIVER.TOKEN_CURSOR;
  return true;
}

// [r*] constant: a repeat count stands before "*" after nothing but letters
// and digits.
bool DataCompiler::read_value(const Item& item) {
  std::int32_t star = DRIVER.TOKEN_CURSOR;
  while (TOKEN_BUFFER[star] & DIGIT_CLASS) ++star;
  value_.repeat_left = 1;
  if (TOKEN_BUFFER[star] == ASTERISK && star > DRIVER.TOKEN_CURSOR) {
    TOKEN_BUFFER[star] = END_TOKEN;
    PARSE_CONSTANT_EXPR();
    if (parse_failed()) return false;
    if (EXPR.CONSTANT_ACCUMULATOR.TYPE != I4TYPE) return fail(MUST_BE_INTEGER);
    value_.repeat_left = static_cast<std::int32_t>(EXPR.CONSTANT_ACCUMULATOR.WORDS[0]);
    if (value_.repeat_left <= 0) return fail(ZERO_OR_SIGNED_REPEAT);
    DRIVER.TOKEN_CURSOR = star + 1;
  }
  value_.address = nullptr;
  value_.text.clear();
  const char first = TOKEN_CHARACTER(CURRENT_TOKEN());
  if (OPTIONS.noansi && (first == '%' || first == '$')) return address_value(item);
  PARSE_CONSTANT_EXPR();
  if (parse_failed()) return false;
  value_.type = EXPR.CONSTANT_ACCUMULATOR.TYPE;
  value_.based = DRIVER.BASED_CONSTANT != 0;
  if (value_.type == CHTYPE) {
    const std::int32_t index = EXPR.CONSTANT_ACCUMULATOR.RESULT_INDEX;
    for (std::int32_t k = 1; k <= CHARACTER_LENGTH_AT(index); ++k)
      value_.text += static_cast<char>(CHARACTER_AT(index, k));
  } else {
    std::memcpy(value_.bytes.data(), EXPR.CONSTANT_ACCUMULATOR.WORDS.data(), value_.bytes.size());
  }
  return true;
}

// %name, the address of a variable or routine, or $label, the address of
// a statement; only an INTEGER*4 item outside COMMON takes one.
bool DataCompiler::address_value(const Item& item) {
  const bool label = TOKEN_CHARACTER(CURRENT_TOKEN()) == '$';
  ++DRIVER.TOKEN_CURSOR;
  if (label) {
    if (!IS_DIGIT_TOKEN(CURRENT_TOKEN())) return fail(NAME_EXPECTED);
    DRIVER.CURRENT_SYMBOL = nullptr;
    READ_LABEL_REFERENCE();
    if (!DRIVER.CURRENT_SYMBOL || (DRIVER.CURRENT_SYMBOL->KIND & KIND_MASK) != LABEL_KIND) return false;
  } else {
    if (!IS_LETTER_TOKEN(CURRENT_TOKEN())) return fail(NAME_EXPECTED);
    LOOKUP_NAME();
    SYMBOL_ENTRY& entry = *DRIVER.CURRENT_SYMBOL;
    if (SYMBOL_USAGE(entry) == LOCAL_USAGE && ADDRESS_UNASSIGNED(entry.ADDRESS)) ALLOCATE_STORAGE(entry);
  }
  value_.address = DRIVER.CURRENT_SYMBOL;
  value_.type = I4TYPE;
  if (item.type != I4TYPE) return fail_for(item.entry, ADDRESS_INTO_NON_INTEGER);
  if (SYMBOL_USAGE(*item.entry) == COMMON_USAGE) return fail_for(item.entry, ADDRESS_INTO_COMMON);
  return true;
}

bool DataCompiler::store_numeric(Item& item) {
  if (item.type == CHTYPE) return fail_for(item.entry, ILLEGAL_CONVERSION);
  DRIVER.BASED_CONSTANT = value_.based;
  CONVERT_CONSTANT_VALUE(value_.type, item.type, value_.bytes.data());
  DRIVER.BASED_CONSTANT = 0;
  if (DRIVER.PENDING_MESSAGE != 0) {
    DRIVER.CURRENT_SYMBOL = item.entry;
    parse_failed();
    return false;
  }
  const std::int32_t n = std::min(value_.repeat_left, item.elements);
  value_.repeat_left -= n;
  item.elements -= n;
  const std::int32_t size = TYPE_BYTE_SIZE(item.type);
  for (std::int32_t i = 0; i < n; ++i) {
    put_image_bytes(item.image, reinterpret_cast<const unsigned char*>(EXPR.CONSTANT_ACCUMULATOR.WORDS.data()), size);
    item.image += size;
    item.offset += size;
  }
  return true;
}

bool DataCompiler::store_character(Item& item) {
  const auto n = static_cast<std::int32_t>(value_.text.size());
  std::int32_t elements = 1;
  std::int32_t bytes = item.length;
  if (item.type != CHTYPE) {
    character_into_numeric_ = true;
    elements = (n - 1) / item.length + 1;
    bytes = elements * item.length;
    if (elements > item.elements) return fail(CONSTANT_TOO_LONG);
    if (elements < item.elements && value_.repeat_left <= 1 && TOKEN_BUFFER[DRIVER.TOKEN_CURSOR] != ',')
      return fail(CONSTANT_TOO_SHORT);
  }
  item.elements -= elements;
  value_.repeat_left -= 1;
  std::string stored = value_.text.substr(0, static_cast<std::size_t>(bytes));
  stored.resize(static_cast<std::size_t>(bytes), ' ');
  put_image_bytes(item.image, reinterpret_cast<const unsigned char*>(stored.data()), bytes);
  item.image += bytes;
  item.offset += bytes;
  return true;
}

// The address as a 32-bit word with its relocation.
bool DataCompiler::store_address(Item& item) {
  SYMBOL_ENTRY& target = *value_.address;
  const bool label = (target.KIND & KIND_MASK) == LABEL_KIND;
  if (!label) {
    target.H3A |= H3A_USED | H3A_SET;
    const std::uint32_t usage = SYMBOL_USAGE(target);
    const bool dynamic = usage == DUMMY_ARGUMENT_USAGE || (usage == LOCAL_USAGE && !(target.H3 & H3_STATIC));
    const bool routine = usage == EXTERNAL_USAGE || usage == EXTERNAL_FUNCTION_USAGE || usage == SPECIAL_EXTERNAL_USAGE;
    if (dynamic) return fail_for(&target, DYNAMIC_VARIABLE);
    if (!routine && usage != LOCAL_USAGE && usage != COMMON_USAGE) return fail_for(&target, ALREADY_IN_USE);
  }
  const std::int32_t n = std::min(value_.repeat_left, item.elements);
  value_.repeat_left -= n;
  item.elements -= n;
  for (std::int32_t i = 0; i < n; ++i) {
    std::uint8_t* field = IMAGE_POINTER(EMIT.DATA_BUFFER, item.image);
    const std::uint32_t usage = SYMBOL_USAGE(target);
    if (label) {
      target.H3 |= LABEL_REFERENCED;
      RELOC_LABEL_ADDRESS(field, target);
    } else if (usage == LOCAL_USAGE) {
      RELOC_DATA_ADDRESS(field, static_cast<std::int32_t>(target.ADDRESS));
    } else if (usage == COMMON_USAGE) {
      RELOC_COMMON_ADDRESS(field, static_cast<std::int32_t>(target.ADDRESS),
                           *POINTER_OF<COMMON_BLOCK_RECORD>(target.H5));
    } else {
      RELOC_EXTERNAL_ADDRESS(field, 0, target);
    }
    item.image += ADDRESS_SIZE;
    item.offset += ADDRESS_SIZE;
  }
  return true;
}

// What follows a constant that is used up: "," or the end of the list.
bool DataCompiler::end_of_value() {
  if (ACCEPT_TOKEN(COMMA)) return true;
  if (DRIVER.TOKEN_CURSOR == values_end_) {
    values_exhausted_ = true;
    return true;
  }
  return fail(BAD_SEPARATOR);
}

// The levels still open are left, their variables whole again, and the
// statement's marks reported.
void DataCompiler::finish() {
  while (!levels_.empty()) leave_level();
  DRIVER.BASED_CONSTANT = 0;
  if (common_item_ && !DRIVER.BLOCK_DATA_FLAG) REPORT_ERROR(COMMON_OUTSIDE_BLOCK_DATA);
  if (character_into_numeric_) REPORT_ERROR(CHARACTER_INTO_NUMERIC);
}

}  // namespace

void COMPILE_DATA() {
  const std::int32_t saved_stkpt = DRIVER.STKPT;
  DataCompiler data;
  data.compile();
  data.finish();
  DRIVER.STKPT = saved_stkpt;
  DRIVER.TOKEN_CURSOR = DRIVER.TOKEN_COUNT + 1;
}

}  // namespace korvo
