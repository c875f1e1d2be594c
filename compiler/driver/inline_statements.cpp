#include "compiler/driver/inline_statements.h"

#include <cstring>
#include <string>

#include "compiler/codegen/code_generator.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/external_names.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/driver/tokens.h"
#include "compiler/emit/buffers.h"
#include "compiler/emit/external_symbols.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/emit/object_output.h"
#include "compiler/emit/peephole_queue.h"
#include "compiler/expr/expression.h"
#include "compiler/stmt/statement_compilers.h"
#include "platform/text.h"

namespace korvo {
namespace {

constexpr std::int32_t EXPRESSION_NOT_INTEGER = 29;
constexpr std::int32_t TOKEN_BUFFER_FULL = 10;     // "*FCompiler stack overflow - routine is too complex"
constexpr std::int32_t INVALID_RETURN = 222;
constexpr std::int32_t NOT_INTERNAL_PROCEDURE = 264;
constexpr std::int32_t PROCEDURE_IN_BLOCK = 364;
constexpr std::int32_t DATA_BUFFER_OVERFLOW = 397;

// Instruction numbers.
constexpr std::int32_t CALL = 24;
constexpr std::int32_t JMP = 168;
constexpr std::int32_t NOP = 226;
constexpr std::int32_t POP = 239;

// The object symbol of the path that the profiler reports against.
constexpr std::uint16_t STRUCTURE_TYPE = 8;
constexpr std::int16_t DATA_SECTION = 2;

// A descriptor holds its operand's type code in bits 8-11.
std::uint32_t operand_type(Word descriptor) { return static_cast<std::uint32_t>((descriptor >> 8) & 0xF); }

// KORPROF@: the source path with a closing zero byte, in this object's data.
void define_profile_path() {
  COFF_SYMBOL* symbol = nullptr;
  std::int32_t index = 0;
  EXTERN_SYMBOL_FOR_ENTRY("KORPROF@", symbol, nullptr, index);
  EXTERNAL_NAME_RECORD& record = *DRIVER.CURRENT_EXTERNAL_NAME;
  std::string_view path = platform::TRIM_TRAILING(DRIVER.SOURCE_PATH);
  auto length = static_cast<std::int32_t>(path.size()) + 1;
  ImageBuffer& data = EMIT.DATA_BUFFER;
  if (static_cast<std::int64_t>(data.LOCATION) + length - 1 > data.LIMIT) {
    EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(data.SIZE / 1024);
    REPORT_FATAL(DATA_BUFFER_OVERFLOW);
  }
  record.SIZE = length;
  record.TAG_INDEX = 0;
  symbol = record.CURRENT_SYMBOL;
  symbol->VALUE = static_cast<std::uint32_t>(data.LOCATION);
  symbol->SECTION_NUMBER = DATA_SECTION;
  symbol->TYPE = STRUCTURE_TYPE;
  symbol->STORAGE_CLASS = EXTERNAL_STORAGE_CLASS;
  if (DRIVER.DEBUG_INFO_FLAG) {
    // The auxiliary entry: 0 at offset 0, the object's size at offset 6.
    auto* auxiliary = reinterpret_cast<std::uint8_t*>(symbol + 1);
    const std::uint32_t zero = 0;
    const auto size = static_cast<std::uint32_t>(length);
    std::memcpy(auxiliary, &zero, sizeof zero);
    std::memcpy(auxiliary + 6, &size, sizeof size);
  }
  std::uint8_t* bytes = IMAGE_POINTER(data, data.LOCATION);
  std::memcpy(bytes, path.data(), path.size());
  bytes[path.size()] = 0;
  data.LOCATION += length;
  DRIVER.PROFILE_PATH_DEFINED = 1;
}

// Every profiled statement calls PROFILE@ with its line number in the word
// that follows the call.
void profile_call() {
  if (!DRIVER.PROFILE_ENTRY) {
    LOOKUP_NAME_STRING("PROFILE@");
    DRIVER.PROFILE_ENTRY = DRIVER.CURRENT_SYMBOL;
  }
  if (!DRIVER.PROFILE_PATH_DEFINED) define_profile_path();
  EMIT_CALL(DRIVER.PROFILE_ENTRY);
  EMIT_DD(DRIVER.STATEMENT_LINE);
}

// The name after EXIT, INVOKE or PROCEDURE, which must be an internal
// procedure: its entry, or null after message 264.
SYMBOL_ENTRY* internal_procedure() {
  LOOKUP_NAME();
  if (DRIVER.CURRENT_USAGE == INTERNAL_PROCEDURE_USAGE) return DRIVER.CURRENT_SYMBOL;
  REPORT_ERROR(NOT_INTERNAL_PROCEDURE);
  return nullptr;
}

// The label of a procedure's first statement, kept in its entry's H5; the
// unit's procedures are numbered from 102000 in the order they are first
// named. `made` says whether this call made it.
SYMBOL_ENTRY* procedure_label(SYMBOL_ENTRY& procedure, bool& made) {
  made = procedure.H5 == 0;
  if (made) {
    EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(DRIVER.NEXT_INTERNAL_PROCEDURE_LABEL++);
    FIND_LABEL_ENTRY();
    procedure.H5 = WORD_OF(DRIVER.CURRENT_SYMBOL);
  }
  return POINTER_OF<SYMBOL_ENTRY>(procedure.H5);
}

bool in_analysis_pass() { return CODEGEN.OPTIMISATION_PASS == 1; }

}  // namespace

void STATEMENT_PROLOGUE() {
  // The analysis pass of an optimised unit emits no code: records made
  // there would point at the unit's start and stand twice in the object.
  if ((DRIVER.DEBUG_INFO_FLAG || OPTIONS.line_numbers) && !in_analysis_pass())
    NEW_LINE_NUMBER(EMIT.CODE_BUFFER.LOCATION, static_cast<std::uint16_t>(DRIVER.STATEMENT_LINE & 0xFFFF));
  if (DRIVER.DEBUG_INFO_FLAG) {
    // Every statement starts at an address of its own, with no register
    // contents assumed.
    RESET_REGISTER_MODEL();
    EMIT_OP(NOP);
  }
  if (OPTIONS.profile) profile_call();
}

void COMPILE_RETURN() {
  if (!DRIVER.LOGICAL_IF_LABEL) DRIVER.PREVIOUS_WAS_JUMP = 1;
  std::int32_t start = DRIVER.TOKEN_CURSOR;
  if (TOKEN_BUFFER[start] == END_TOKEN) {
    EMIT_JUMP_TO_LABEL(JMP, DRIVER.UNIT_RETURN_LABEL);
    return;
  }
  // RETURN e: the value of one integer expression.
  std::int32_t saved_stkpt = DRIVER.STKPT;
  bool valid = !DRIVER.DEPTH0_EQUALS_SEEN;
  if (valid) {
    ZTREE();
    valid = DRIVER.PENDING_MESSAGE == 0 && TOKEN_BUFFER[DRIVER.TOKEN_CURSOR] == END_TOKEN;
  }
  if (valid) {
    std::uint32_t type = operand_type(*EXPR.EXPRESSION_ROOT);
    if (type < I1TYPE || type > I4TYPE) {
      REPORT_ERROR(EXPRESSION_NOT_INTEGER);
      valid = false;
    } else if (type != I4TYPE) {
      // A shorter integer is computed as INTEGER*4, the width that the
      // alternate return takes.
      WRAP_IN_INTL_CALL(start, DRIVER.TOKEN_COUNT + 1);
    }
  }
  if (!valid) {
    if (DRIVER.PENDING_MESSAGE > 0) REPORT_ERROR(DRIVER.PENDING_MESSAGE);
    REPORT_ERROR(INVALID_RETURN);
    DRIVER.PENDING_MESSAGE = -INVALID_RETURN;
    DRIVER.STKPT = saved_stkpt;
    return;
  }
  CODEGEN.CODEGEN_REQUEST.VALUE = 1;
  GENERATE_TREE_CODE();
  CODEGEN.CODEGEN_REQUEST.VALUE = 0;
  DRIVER.STKPT = saved_stkpt;
  EMIT_JUMP_TO_LABEL(JMP, DRIVER.UNIT_ALTERNATE_RETURN_LABEL);
}

void WRAP_IN_INTL_CALL(std::int32_t start, std::int32_t end) {
  std::int32_t n = DRIVER.TOKEN_COUNT;
  if (n + 9 >= TOKEN_BUFFER_SIZE) REPORT_FATAL(TOKEN_BUFFER_FULL);
  LOOKUP_NAME_STRING("INTL@ ");
  if (DRIVER.SYMBOL_WAS_NEW) LOOKUP_INTRINSIC();
  // The tail INTL@ ( <go on at start> ) <end> behind the statement; the
  // expression's end token goes on at the tail's ")".
  const Word tail[] = {RESOLVED_NAME_TOKEN, WORD_OF(DRIVER.CURRENT_SYMBOL), '(', CONTINUE_AT_TOKEN, start, ')',
                       END_TOKEN};
  std::int32_t at = n + 3;
  for (Word word : tail) TOKEN_BUFFER[at++] = word;
  TOKEN_BUFFER[end] = CONTINUE_AT_TOKEN;
  TOKEN_BUFFER[end + 1] = n + 8;
  DRIVER.TOKEN_CURSOR = n + 3;
  ZTREE();
  // The statement ends where it ended before.
  TOKEN_BUFFER[end] = END_TOKEN;
  DRIVER.TOKEN_CURSOR = end;
}

bool COMPILE_EXIT() {
  SYMBOL_ENTRY* procedure = internal_procedure();
  if (!procedure) return false;
  RESET_REGISTER_MODEL();
  EMIT_OP_MEM(JMP, procedure);  // through its return address
  DRIVER.PREVIOUS_WAS_JUMP = 1;
  return true;
}

bool COMPILE_INVOKE() {
  // Variables may have been given values in the procedure: later uses are
  // no longer taken as reads before any assignment.
  DRIVER.LABEL_PLACED = 1;
  SYMBOL_ENTRY* procedure = internal_procedure();
  if (!procedure) return false;
  // ... so a loop that invokes it keeps no value across it either.
  NOTE_UNTRACKED_LOOP_CHANGE();
  if (in_analysis_pass()) return true;
  bool made = false;
  SYMBOL_ENTRY* label = procedure_label(*procedure, made);
  RESET_REGISTER_MODEL();
  EMIT_JUMP_TO_LABEL(CALL, label);
  return true;
}

bool COMPILE_PROCEDURE() {
  if (STMT.BLOCK_DEPTH != 0) {
    REPORT_ERROR(PROCEDURE_IN_BLOCK);
    return false;
  }
  EMPTY_DO_LOOP_LIST();
  SYMBOL_ENTRY* procedure = internal_procedure();
  if (!procedure) return false;
  if (!in_analysis_pass()) {
    bool made = false;
    SYMBOL_ENTRY* label = procedure_label(*procedure, made);
    RESET_REGISTER_MODEL();
    DRIVER.CURRENT_SYMBOL = label;
    DRIVER.SYMBOL_WAS_NEW = made;
    PLACE_LABEL();
    EMIT_OP_MEM(POP, procedure);  // the return address that INVOKE's CALL pushed
  }
  // The procedure's first statement is reached through its label.
  DRIVER.UNREACHABLE_CHECK = 0;
  return true;
}

}  // namespace korvo
