/*
 * Compiles single statements for the input/output tests and turns what they leave behind into text
 * that a test can compare. A test declares its symbols first, then compile() writes the statement
 * to a source file, reads it back and runs the compiler that its keyword selects. The linker's
 * "--wrap" leads calls of the code generator, the DO-loop compiler and EMIT_CALL to the routines
 * here, which add to one shared record that calls() hands over and empties. Messages, format words
 * and data are read from the console and the images instead.
 */
#include "io_fixture.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/keywords.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/placeholders.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/source_reader.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/driver/tokens.h"
#include "compiler/emit/external_symbols.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/tree_building.h"
#include "compiler/stmt/statement_compilers.h"
#include "platform/files.h"

namespace compiler_test {
namespace {

using namespace korvo;

// At namespace level because the wrapped routines are free functions without access to the fixture
// object.
std::vector<std::string> RECORDED_CALLS;

std::string trimmed_name(const SYMBOL_ENTRY& entry) {
  std::string name;
  for (const char* c = SYMBOL_NAME_TEXT(entry); *c && *c != ' '; ++c) name += *c;
  return name;
}

// Labels numbered from 131072 up all read "L#", so expected texts do not depend on which number
// was handed out. An alias keeps the word of its target entry in H4 and reads as "&" and that
// name.
std::string entry_text(const SYMBOL_ENTRY* entry) {
  if (!entry) return "-";
  switch (entry->KIND & KIND_MASK) {
    case LABEL_KIND:
    case FREE_LABEL_KIND:
      return entry->NAME >= 131072 ? "L#" : "L" + std::to_string(entry->NAME);
    case ALIAS_KIND: return "&" + trimmed_name(*POINTER_OF<SYMBOL_ENTRY>(entry->H4));
    default: return trimmed_name(*entry);
  }
}

// Only the low 16 bits are shown, so -1 reads "ffff".
std::string hex4(std::int32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(value) & 0xFFFF);
  return text;
}

// The descriptor in the first word decides how the rest is read. Names and labels refer to a
// symbol and must be dealt with before RECORD_OF, which is for operands that own a record.
// Subscripts, substring bounds and function arguments are left out of the text, so a test cannot
// tell two elements of an array apart.
std::string operand_text(Word* operand) {
  const Word kind = OPERAND_KIND(operand[0]);
  const std::uint32_t type = OPERAND_TYPE(operand[0]);
  if (kind == CONSTANT_OPERAND) {
    const std::int32_t index = POOL_INDEX_OF(operand);
    if (type == CHTYPE) {
      std::string text = "'";
      for (std::int32_t k = 1; k <= CHARACTER_LENGTH_AT(index); ++k) text += static_cast<char>(CHARACTER_AT(index, k));
      return text + "'";
    }
    if (type >= I1TYPE && type <= I4TYPE) return std::to_string(CONSTANT_INTEGER(type, index));
    return "constant";
  }
  if (kind == NAME_OPERAND || kind == LABEL_OPERAND) return entry_text(SYMBOL_OF(operand));
  Word* record = RECORD_OF(operand);
  if (kind == ARRAY_OPERAND) return entry_text(SYMBOL_OF(OPERAND(record, 1))) + "()";
  if (kind == SUBSTRING_OPERAND) return entry_text(SYMBOL_OF(OPERAND(record, 1))) + "(:)";
  if (kind == FUNCTION_OPERAND) return entry_text(SYMBOL_OF(OPERAND(record, 1))) + "(...)";
  // Any other record shows its kind and its first operand only, followed down recursively.
  return "#" + std::to_string(RECORD_KIND(record)) + "(" + operand_text(OPERAND(record, 1)) + ")";
}

// An initiation call shows its pairs as "code word:value", a transfer call
// its arguments.
std::string call_text(Word* call) {
  const std::string name = operand_text(OPERAND(call, 1));
  const std::int32_t n = OPERAND_COUNT(call);
  std::string text = name + "(";
  // Operand 2 of an initiation call must count the operands behind it. With six operands it must
  // be 4, and the pairs are operands 3 and 4, then 5 and 6. A wrong count replaces the whole text,
  // so the comparison fails visibly.
  if (name.size() > 2 && name.substr(name.size() - 2) == "@@") {
    if (CONSTANT_WORD_VALUE(OPERAND(call, 2)) != n - 2) return name + "(wrong count)";
    for (std::int32_t i = 3; i < n; i += 2) {
      text += (i > 3 ? ", " : "") + hex4(CONSTANT_WORD_VALUE(OPERAND(call, i)));
      text += ":" + operand_text(OPERAND(call, i + 1));
    }
  } else {
    for (std::int32_t i = 2; i <= n; ++i) text += (i > 2 ? ", " : "") + operand_text(OPERAND(call, i));
  }
  return text + ")";
}

// Both ends belong to the range, but an end token stops it early.
std::string token_text(std::int32_t from, std::int32_t to) {
  std::string text;
  for (std::int32_t t = from; t <= to && TOKEN_BUFFER[t] != END_TOKEN; ++t) text += TOKEN_CHARACTER(TOKEN_BUFFER[t]);
  return text;
}

}  // namespace
}  // namespace compiler_test

using compiler_test::RECORDED_CALLS;
using namespace korvo;

// The code generator: the call is recorded, no code is made.
extern "C" void __wrap__ZN5korvo18GENERATE_TREE_CODEEv() {
  Word* root = EXPR.EXPRESSION_ROOT;
  // A call without the mark is recorded as a sentence of its own, so it spoils the expected list
  // instead of passing unnoticed.
  if (!CODEGEN.CODEGEN_REQUEST.IO_CALL) RECORDED_CALLS.push_back("call without the input/output mark");
  else if (root && OPERAND_KIND(root[0]) == FUNCTION_OPERAND) RECORDED_CALLS.push_back(compiler_test::call_text(RECORD_OF(root)));
  else RECORDED_CALLS.push_back("?");
}

// The DO-loop compiler: an implied DO's control is recorded. The real one
// appends tokens of its own behind TOKEN_COUNT, so the control must lie in
// the token buffer with room behind it.
extern "C" void __wrap__ZN5korvo10COMPILE_DOEi(std::int32_t mode) {
  if (DRIVER.TOKEN_CURSOR < 1 || DRIVER.TOKEN_COUNT + 100 >= TOKEN_BUFFER_SIZE) {
    RECORDED_CALLS.push_back("DO outside the token buffer");
    return;
  }
  RECORDED_CALLS.push_back("DO(" + compiler_test::token_text(DRIVER.TOKEN_CURSOR, DRIVER.TOKEN_COUNT) + ")");
  // The control counts as consumed, as the caller would find it after a real DO.
  DRIVER.TOKEN_CURSOR = DRIVER.TOKEN_COUNT + 1;
  ++STMT.BLOCK_DEPTH;  // an open loop is a block level deeper, as with the real one
  (void)mode;
}

// Takes back the level that the DO wrapper added, so a finished implied DO leaves BLOCK_DEPTH as
// it was.
extern "C" void __wrap__ZN5korvo17CLOSE_LABELLED_DOEi(std::int32_t) {
  RECORDED_CALLS.push_back("END DO");
  --STMT.BLOCK_DEPTH;
}

extern "C" void __real__ZN5korvo9EMIT_CALLEPNS_12SYMBOL_ENTRYE(SYMBOL_ENTRY* symbol);
// Unlike the wrappers above, this one also runs the real routine, so the call's bytes still reach
// the code image. The symbol is the mangled name: a changed parameter list needs a new one here.
extern "C" void __wrap__ZN5korvo9EMIT_CALLEPNS_12SYMBOL_ENTRYE(SYMBOL_ENTRY* symbol) {
  RECORDED_CALLS.push_back("CALL " + compiler_test::entry_text(symbol));
  __real__ZN5korvo9EMIT_CALLEPNS_12SYMBOL_ENTRYE(symbol);
}

namespace compiler_test {

void IoTest::SetUp() {
  EmitTest::SetUp();
  OPTIONS.brief = 1;
  OPTIONS.error_numbers = 1;
  RECORDED_CALLS.clear();
  // The routines of other parts that are not built yet answer as an empty
  // state would.
  STAND_IN_WATCHER = [](std::string_view) -> Word { return 0; };
  DRIVER.STATEMENT_LINE = 1;
}

void IoTest::TearDown() {
  // The watcher is global and would otherwise stay in force for later tests of the program.
  STAND_IN_WATCHER = nullptr;
  if (DRIVER.SOURCE_UNIT >= 0) platform::CLOSEF(DRIVER.SOURCE_UNIT);
}

// Enters a name as if it had been declared. load_statement() replaces the tokens of the current
// statement, so this belongs before compile(), not into its course. The length counts for CHTYPE
// alone, where a negative one stands for (*) and is stored as INT32_MIN; other types take their
// size from the type.
SYMBOL_ENTRY& IoTest::local(std::string_view name, std::uint32_t type, std::int32_t length) {
  load_statement(name);
  LOOKUP_NAME();
  SYMBOL_ENTRY* entry = DRIVER.CURRENT_SYMBOL;
  entry->H3 = LOCAL_USAGE | (type << TYPE_SHIFT) | 0x10;
  entry->ADDRESS = UNASSIGNED_ADDRESS;
  entry->CHLEN = type == CHTYPE ? (length < 0 ? INT32_MIN : length) : TYPE_BYTE_SIZE(type);
  return *entry;
}

SYMBOL_ENTRY& IoTest::array(std::string_view name, std::uint32_t type,
                            std::initializer_list<std::pair<std::int32_t, std::int32_t>> bounds, std::int32_t length) {
  // The type and length are in the entry before the dimension block is built on it.
  SYMBOL_ENTRY& entry = local(name, type, length);
  const std::vector<std::pair<std::int32_t, std::int32_t>> list(bounds);
  BUILD_DIMENSION_BLOCK(entry, list);
  return entry;
}

SYMBOL_ENTRY& IoTest::parameter(std::string_view name, std::int32_t value) {
  SYMBOL_ENTRY& entry = local(name, I4TYPE);
  // Replaces the local usage set by local(). H4 then holds the index of the value in the constant
  // pool, not the value itself.
  entry.H3 = PARAMETER_USAGE | (I4TYPE << TYPE_SHIFT);
  entry.H4 = RESERVE_CONSTANT_TOP(1);
  CONSTANT_POOL[entry.H4] = value;
  return entry;
}

COMMON_BLOCK_RECORD& IoTest::common(std::string_view name, std::int32_t length,
                                    std::initializer_list<SYMBOL_ENTRY*> members) {
  auto* block = NEW_RECORD<COMMON_BLOCK_RECORD>(DRIVER.UNIT_POOL);
  // Fields that are not set below must read as zero.
  std::memset(static_cast<void*>(block), 0, sizeof *block);
  LOOKUP_NAME_STRING(name);
  block->NAME = DRIVER.CURRENT_SYMBOL;
  block->LENGTH = length;
  EXTERN_SYMBOL_FOR_ENTRY(name, block->SYMBOL, block->NAME, block->SYMBOL_INDEX);
  // A COFF common symbol carries the size of its block as its value.
  block->SYMBOL->VALUE = static_cast<std::uint32_t>(length);
  for (SYMBOL_ENTRY* member : members) {
    // Only the usage bits change, so each member keeps the type it was declared with; H5 leads
    // from the member to its block.
    member->H3 = (member->H3 & ~USAGE_MASK) | COMMON_USAGE;
    member->H5 = WORD_OF(block);
  }
  // New blocks go to the front, so the list runs from the last declared to the first.
  block->NEXT = STMT.COMMON_BLOCK_LIST;
  STMT.COMMON_BLOCK_LIST = block;
  return *block;
}

// Looks a name up without changing its entry, to examine what a statement made of it.
SYMBOL_ENTRY& IoTest::symbol(std::string_view name) {
  load_statement(name);
  LOOKUP_NAME();
  return *DRIVER.CURRENT_SYMBOL;
}

std::string IoTest::compile(std::string_view statement) {
  std::string label;
  // Leading digits up to the first blank are the statement label, as in "10 FORMAT (I5)"; a blank
  // must follow them.
  if (!statement.empty() && statement[0] >= '0' && statement[0] <= '9') {
    const std::size_t blank = statement.find(' ');
    label = std::string(statement.substr(0, blank));
    statement.remove_prefix(blank + 1);
  }
  if (DRIVER.SOURCE_UNIT >= 0) platform::CLOSEF(DRIVER.SOURCE_UNIT);
  std::string source;
  // Fixed-form source: five columns for the label, one for the continuation mark and 66 of text. A
  // statement of 100 characters gives lines of 66 and 34. The test for 0 lets an empty statement
  // still produce one line.
  for (std::size_t at = 0; at == 0 || at < statement.size(); at += 66) {
    std::string field = at == 0 ? label : "";
    field.resize(5, ' ');
    source += field + (at == 0 ? " " : "&") + std::string(statement.substr(at, 66)) + "\n";
  }
  open_source("prog.for", source);
  // The reader keeps its state between statements; without these resets it would go on from the
  // previous file.
  DRIVER.SOURCE_EOF = 0;
  DRIVER.LINE_BUFFERED = 0;
  DRIVER.CURRENT_STATEMENT_LABEL = nullptr;
  // The result is not used: a fatal end shows only in the messages that are returned.
  ends_fatally([] {
    READ_STATEMENT();
    RESET_TREE_HEAPS();
    DRIVER.TOKEN_CURSOR = 1;
    DRIVER.PENDING_MESSAGE = 0;
    switch (RECOGNISE_KEYWORD()) {
      case 273: COMPILE_NAMELIST(); break;
      case 257: case 258: case 262: case 270: COMPILE_TYPE_STATEMENT(); break;
      case 333: COMPILE_DATA(); break;
      case 385:
        COMPILE_FORMAT();
        // COMPILE_FORMAT leaves the cursor on the last token, not behind it. A format that failed
        // stops earlier and already has its message, so it is not checked.
        if (DRIVER.PENDING_MESSAGE == 0 && DRIVER.TOKEN_CURSOR != DRIVER.TOKEN_COUNT) REPORT_ERROR(25);
        break;
      default: COMPILE_IO_STATEMENT(); break;
    }
    if (DRIVER.PENDING_MESSAGE > 0) REPORT_ERROR(DRIVER.PENDING_MESSAGE);
  });
  return messages();
}

// Cuts each line after its first ": ", so "ERROR   2: (29) The expression" becomes "(29) The
// expression". Empty lines are dropped and the rest joined by line breaks, with none at the end.
std::string IoTest::messages() {
  const std::string messages = console();
  std::string result;
  for (std::size_t at = 0; at < messages.size();) {
    std::size_t end = messages.find('\n', at);
    if (end == std::string::npos) end = messages.size();
    std::string line = messages.substr(at, end - at);
    const std::size_t text = line.find(": ");
    if (text != std::string::npos) line = line.substr(text + 2);
    if (!line.empty()) result += (result.empty() ? "" : "\n") + line;
    at = end + 1;
  }
  return result;
}

// Each call returns what was recorded since the one before.
std::vector<std::string> IoTest::calls() {
  std::vector<std::string> recorded = RECORDED_CALLS;
  RECORDED_CALLS.clear();
  return recorded;
}

std::string IoTest::format_words(std::int32_t from) {
  std::string text;
  // Skips the jump over the format: one opcode byte and a 32-bit distance.
  std::int32_t at = from + 5;
  std::int32_t left = 0;
  while (at + 1 < EMIT.CODE_BUFFER.LOCATION) {
    const std::int32_t word = code_image[static_cast<std::size_t>(at)] | code_image[static_cast<std::size_t>(at) + 1] << 8;
    if (left == 0) {
      if (!text.empty()) text += "; ";
      // The bits from 6 up in an item's first word give its length in words, itself included: 217
      // is 3 * 64 + 25, so two more words belong to it.
      left = word >> 6;
    } else {
      text += " ";
    }
    // Printed as signed, so that the scale factor of -2P reads -2 and not 65534.
    text += std::to_string(static_cast<std::int16_t>(word));
    --left;
    at += 2;
  }
  return text;
}

// The range must lie inside the data image, as the index is not checked.
std::string IoTest::data_bytes(std::int32_t from, std::int32_t count) {
  std::string text;
  for (std::int32_t i = 0; i < count; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", data_image[static_cast<std::size_t>(from + i)]);
    text += (i ? " " : "") + std::string(hex);
  }
  return text;
}

// Each relocation reads "offset:symbol index", in the order in which they were added to the table.
std::string IoTest::data_relocations() {
  std::string text;
  for (const COFF_RELOCATION& relocation : EMIT.DATA_RELOCATIONS)
    text += (text.empty() ? "" : " ") + std::to_string(relocation.OFFSET) + ":" +
            std::to_string(relocation.SYMBOL_INDEX);
  return text;
}

}  // namespace compiler_test
