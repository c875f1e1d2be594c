// DO loops. A DO statement (or the implied DO of an input/output list)
// opens a loop; the statement that carries its terminal label, or END DO,
// closes it. With TL and TS hidden temporaries of the DO variable's type:
//
//       TL = conv(e2); TS = conv(e3); v = conv(e1)   one chained parse
//       JMP E                  left out when v starts at S-1 instead
//   H:  v = v + s              for an integer v: ADD and JO X
//   E:  IF (v .GT. TL) GO TO X .LT. for a negative step; both tests,
//       body                   chosen by the sign of TS, when that is
//       JMP H                  not known
//   X:
//
// A REAL loop tests IF (.NOT. v .LE. TL) GO TO X (.GE. for a negative
// step) instead, so that a NaN limit, start or step ends it.
//
// A constant limit or step is used as it stands and needs no temporary.
// An integer increment that passes the type's largest (or smallest) value
// leaves the loop: the loop then ends after as many trips as its iteration
// count, also when the limit is the largest value of the type. The
// optimiser's counted form keeps the trip count in ECX instead.
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "compiler/codegen/code_generator.h"
#include "compiler/codegen/instruction_numbers.h"
#include "compiler/codegen/operand_instructions.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/neighbours.h"
#include "compiler/expr/symbol_marks.h"
#include "compiler/stmt/control_support.h"
#include "compiler/driver/statement_queue.h"
#include "compiler/stmt/neighbours.h"
#include "compiler/stmt/statement_compilers.h"

namespace korvo {
namespace {

constexpr std::int32_t ALREADY_DEFINED = 17;
constexpr std::int32_t INVALID_DO = 121;
constexpr std::int32_t INVALID_DO_VARIABLE = 123;
constexpr std::int32_t DO_VARIABLE_IN_USE = 152;
constexpr std::int32_t NON_EXECUTABLE_LABEL = 155;
constexpr std::int32_t WRONG_NESTING = 156;
constexpr std::int32_t NOT_IN_SAME_BLOCK = 157;
constexpr std::int32_t OWN_LABEL = 161;
constexpr std::int32_t ZERO_STEP = 167;
constexpr std::int32_t NEVER_EXECUTED = 180;
constexpr std::int32_t REFERENCED_BEFORE = 252;
constexpr std::int32_t WILL_NOT_EXECUTE = 381;
constexpr std::int32_t MIXED_NESTING = 411;

// H3 of the DO variable while its loop is open.
constexpr std::uint32_t ACTIVE_DO_VARIABLE = 0x400;
// The run-time error of a zero step.
constexpr Word ZERO_STEP_FAILURE = DIGIT_CLASS + '7';
constexpr Word DIGIT_ZERO = DIGIT_CLASS + '0';
constexpr Word DIGIT_ONE = DIGIT_CLASS + '1';
constexpr std::int32_t JO = 183;

// By the DO variable's type: the intrinsic conversion of its control
// values, and the run-time routine that checks them under "docheck".
constexpr std::array<std::string_view, 6> CONVERSION_NAMES = {"", "INTB@ ", "INTS@ ", "INTL@ ", "REAL@ ", "DBLE@ "};
constexpr std::array<std::string_view, 6> CHECK_ROUTINE_NAMES = {"", "DOCKH@", "DOCKI@", "DOCKJ@", "DOCKR@", "DOCKD@"};

// The operations on an integer DO variable in memory, by its width.
std::int32_t by_width(std::uint32_t type, std::int32_t byte, std::int32_t half, std::int32_t word) {
  return type == I1TYPE ? byte : type == I2TYPE ? half : word;
}

// A part of the control, the statement's tokens `first` up to `end`; an
// absent step stands for the constant 1.
struct Part {
  std::int32_t first = 0;
  std::int32_t end = 0;
  bool present() const { return end > first; }
};

// A control value known when the loop is compiled, read at its type's size.
struct Constant {
  bool known = false;
  std::int64_t integer = 0;
  long double real = 0;
  bool negative() const { return integer < 0 || real < 0; }
  bool zero() const { return integer == 0 && real == 0; }
};

// The DO statement being compiled.
struct Loop {
  std::int32_t mode = 0;
  std::int32_t saved_stkpt = 0;
  std::int32_t replay = 0;  // the optimiser's findings for it (second pass)
  SYMBOL_ENTRY* label = nullptr;
  SYMBOL_ENTRY* variable = nullptr;
  std::uint32_t type = NO_TYPE;
  SYMBOL_ENTRY* conversion = nullptr;
  Part start, limit, step;
  DO_LOOP_RECORD* record = nullptr;
  SYMBOL_ENTRY* limit_temporary = nullptr;
  SYMBOL_ENTRY* step_temporary = nullptr;
  Constant start_value, limit_value, step_value;
  SYMBOL_ENTRY* step_operand = nullptr;  // TS or the step variable, when the step is not constant
  bool initial_jump = true;
  bool trips_known = false;
  std::int64_t trips = 0;
};

bool counted_permitted(const Loop& loop) { return (loop.replay & COUNTED_LOOP_PERMITTED) != 0; }

// ---- Constants of the control ------------------------------------------------------------

Constant constant_of(const Word* operand) {
  const std::uint32_t type = OPERAND_TYPE(operand[0]);
  const std::int32_t index = POOL_INDEX_OF(operand);
  unsigned char bytes[8] = {};
  for (std::int32_t k = 0; k < 2; ++k) {
    const auto word = static_cast<std::uint32_t>(CONSTANT_POOL[index + k]);
    std::memcpy(bytes + 4 * k, &word, 4);
  }
  Constant constant;
  constant.known = true;
  switch (type) {
    case I1TYPE: constant.integer = static_cast<std::int8_t>(bytes[0]); break;
    case I2TYPE: {
      std::int16_t value = 0;
      std::memcpy(&value, bytes, sizeof value);
      constant.integer = value;
      break;
    }
    case I4TYPE: {
      std::int32_t value = 0;
      std::memcpy(&value, bytes, sizeof value);
      constant.integer = value;
      break;
    }
    case R4TYPE: {
      float value = 0;
      std::memcpy(&value, bytes, sizeof value);
      constant.real = value;
      break;
    }
    case R8TYPE: {
      double value = 0;
      std::memcpy(&value, bytes, sizeof value);
      constant.real = value;
      break;
    }
    default: constant.known = false; break;
  }
  return constant;
}

std::int64_t smallest(std::uint32_t type) {
  return type == I1TYPE ? -128 : type == I2TYPE ? -32768 : std::numeric_limits<std::int32_t>::min();
}
std::int64_t largest(std::uint32_t type) {
  return type == I1TYPE ? 127 : type == I2TYPE ? 32767 : std::numeric_limits<std::int32_t>::max();
}

// The literal entry of a constant operand, for the loop optimiser.
SYMBOL_ENTRY* literal_of(const Word* operand) {
  ConstantAccumulator& accumulator = EXPR.CONSTANT_ACCUMULATOR;
  accumulator.WORDS.fill(0);
  for (std::int32_t k = 0; k < 2; ++k)
    accumulator.WORDS[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(CONSTANT_POOL[POOL_INDEX_OF(operand) + k]);
  accumulator.TYPE = OPERAND_TYPE(operand[0]);
  FIND_LITERAL();
  return DRIVER.CURRENT_SYMBOL;
}

// An integer constant of a type entered in the pool; its index.
std::int32_t enter_integer(std::uint32_t type, std::int64_t value) {
  ConstantAccumulator& accumulator = EXPR.CONSTANT_ACCUMULATOR;
  accumulator.WORDS.fill(0);
  accumulator.WORDS[0] = static_cast<std::uint32_t>(value);
  accumulator.TYPE = type;
  accumulator.LENGTH = TYPE_BYTE_SIZE(type);
  return FIND_OR_ADD_CONSTANT();
}

// ---- Temporaries ----------------------------------------------------------------------------

// A free hidden local of the type's size, in use from now on at the
// current BLOCK_DEPTH.
SYMBOL_ENTRY* GET_DO_TEMPORARY(std::uint32_t type) {
  const std::int32_t size = TYPE_BYTE_SIZE(type);
  DO_TEMPORARY_NODE* node = STMT.DO_TEMPORARY_LIST;
  while (node && (node->DEPTH != FREE_DO_TEMPORARY || node->ENTRY->CHLEN != size)) node = node->NEXT;
  if (!node) {
    SYMBOL_ENTRY* entry = NEW_SYMBOL_ENTRY();
    entry->KIND = LOOP_TEMPORARY_KIND;
    entry->NAME = 0;
    entry->H3A = H3A_HIDDEN;
    entry->CHLEN = size;
    entry->LINK = nullptr;
    node = NEW_RECORD<DO_TEMPORARY_NODE>(DRIVER.UNIT_POOL);
    *node = {STMT.DO_TEMPORARY_LIST, entry, 0};
    STMT.DO_TEMPORARY_LIST = node;
  }
  node->ENTRY->H3 = LOCAL_USAGE | type << TYPE_SHIFT;
  node->DEPTH = STMT.BLOCK_DEPTH;
  return node->ENTRY;
}

void free_temporaries_deeper_than(std::int32_t depth) {
  for (DO_TEMPORARY_NODE* node = STMT.DO_TEMPORARY_LIST; node; node = node->NEXT)
    if (node->DEPTH > depth) node->DEPTH = FREE_DO_TEMPORARY;
}

// ---- Written statements ---------------------------------------------------------------------

void put_part(TokenScratch& tokens, const Part& part) {
  if (part.present()) tokens.copy(part.first, part.end);
  else tokens.put(DIGIT_ONE);
}

// conv(part): the conversion to the DO variable's type.
void put_converted(TokenScratch& tokens, const Loop& loop, const Part& part) {
  tokens.put_name(loop.conversion);
  tokens.put(OPEN_BRACKET);
  put_part(tokens, part);
  tokens.put(CLOSE_BRACKET);
}

// Ends a statement of a chain; the next one starts behind it.
void chain(TokenScratch& tokens) {
  tokens.put(CHAIN_TOKEN);
  const std::int32_t link = tokens.reserve(1);
  TOKEN_BUFFER[link] = tokens.position();
}

// ---- Opening a loop -------------------------------------------------------------------------

// What a jump's reference notes of a label, without marking a jump to it.
void note_terminal_reference(SYMBOL_ENTRY& label) {
  if (!(label.H3 & LABEL_FIRST_POSITION_KNOWN)) {
    label.H4 = EMIT.CODE_BUFFER.LOCATION;
    label.H3 |= LABEL_FIRST_POSITION_KNOWN;
  }
  if (&label == DRIVER.CURRENT_STATEMENT_LABEL) REPORT_ERROR(OWN_LABEL);
  if (label.H3 & LABEL_OF_FORMAT) REPORT_ABOUT(&label, NON_EXECUTABLE_LABEL);
}

bool terminal_label(Loop& loop) {
  if (loop.mode != 0) {
    loop.label = DRIVER.CURRENT_SYMBOL;
    note_terminal_reference(*loop.label);
    loop.label->H3 &= ~LABEL_JUMPED_TO;
    return true;
  }
  if (!DRIVER.DEPTH0_EQUALS_SEEN) return false;
  // The loop's own reference is no jump to the label.
  DRIVER.NO_LABEL_CHECK = 1;
  DRIVER.NO_JUMP_MARK = 1;
  SYMBOL_ENTRY* label = nullptr;
  if (IS_DIGIT_TOKEN(TOKEN_HERE())) label = READ_LABEL_AT_CURSOR();
  else if (OPTIONS.noansi) label = MAKE_FORWARD_LABEL();  // closed by END DO
  DRIVER.NO_LABEL_CHECK = 0;
  DRIVER.NO_JUMP_MARK = 0;
  if (!label) return false;
  loop.label = label;
  const std::uint32_t flags = label->H3;
  note_terminal_reference(*label);
  label->H3 &= ~LABEL_JUMPED_TO;
  if (flags & LABEL_JUMPED_TO) {
    REPORT_ABOUT(label, REFERENCED_BEFORE);
    return false;
  }
  if (!ADDRESS_UNASSIGNED(label->ADDRESS)) {
    REPORT_ABOUT(label, ALREADY_DEFINED);
    return false;
  }
  const DO_LOOP_RECORD* innermost = STMT.DO_STACK;
  if ((flags & LABEL_ENDS_DO_LOOP) && innermost && innermost->TERMINAL_LABEL != label) {
    REPORT_ABOUT(innermost->TERMINAL_LABEL, WRONG_NESTING);
    return false;
  }
  return true;
}

bool control_variable(Loop& loop) {
  TAKE_TOKEN(COMMA_TOKEN);
  if (!NAME_HERE()) return false;
  LOOKUP_NAME();
  SYMBOL_ENTRY* variable = DRIVER.CURRENT_SYMBOL;
  const std::uint32_t type = SYMBOL_TYPE(*variable);
  if (type < I1TYPE || type > R8TYPE || (variable->H3A & H3A_ARRAY)) {
    REPORT_ABOUT(variable, INVALID_DO_VARIABLE);
    return false;
  }
  if (!TAKE_TOKEN(EQUALS_TOKEN)) return false;
  if (IS_ACTIVE_DO_VARIABLE(*variable)) {
    REPORT_ABOUT(variable, DO_VARIABLE_IN_USE);
    return false;
  }
  loop.variable = variable;
  loop.type = type;
  loop.conversion = INTRINSIC_NAME(CONVERSION_NAMES[type]);
  return true;
}

// e1, e2 [, e3]: split at the commas outside brackets and strings.
bool control_parts(Loop& loop) {
  std::array<std::int32_t, 2> commas{};
  std::size_t count = 0;
  std::int32_t depth = 0;
  bool quoted = false;
  std::int32_t t = DRIVER.TOKEN_CURSOR;
  for (; t < TOKEN_BUFFER_SIZE && TOKEN_BUFFER[t] != END_TOKEN; ++t) {
    const Word token = TOKEN_BUFFER[t];
    if (token == QUOTE_TOKEN) quoted = !quoted;
    if (quoted || token == QUOTE_TOKEN) continue;
    if (token == RESOLVED_NAME_TOKEN) ++t;  // its entry word follows
    else if (token == OPEN_BRACKET) ++depth;
    else if (token == CLOSE_BRACKET) --depth;
    else if (token == COMMA_TOKEN && depth == 0 && count < commas.size()) commas[count++] = t;
  }
  if (count == 0) return false;
  loop.start = {DRIVER.TOKEN_CURSOR, commas[0]};
  loop.limit = {commas[0] + 1, count == 2 ? commas[1] : t};
  if (count == 2) loop.step = {commas[1] + 1, t};
  return loop.start.present() && loop.limit.present() && (count == 1 || loop.step.present());
}

void push_record(Loop& loop) {
  DO_LOOP_RECORD* record = STMT.DO_RECORD_FREE_LIST;
  if (record) STMT.DO_RECORD_FREE_LIST = record->FREE_LINK;
  else record = NEW_RECORD<DO_LOOP_RECORD>(DRIVER.UNIT_POOL);
  *record = DO_LOOP_RECORD{};
  record->ENCLOSING = STMT.DO_STACK;
  STMT.DO_STACK = record;
  record->BLOCK = STMT.BLOCK_STACK;
  if (STMT.BLOCK_STACK) record->BLOCK_BRANCH_START = STMT.BLOCK_STACK->BRANCH_START;
  record->SAVED_BLOCK_LABELS = DRIVER.BLOCK_LABEL_LIST;
  DRIVER.BLOCK_LABEL_LIST = nullptr;
  record->TERMINAL_LABEL = loop.label;
  record->VARIABLE = loop.variable;
  record->LINE = DRIVER.STATEMENT_LINE;
  if (ANALYSIS_PASS()) record->QUEUE_POSITION = CURRENT_QUEUE_POSITION();
  loop.record = record;
}

// Under "docheck": T = DOCKx@(conv(e1), conv(e2), conv(e3)), a run-time
// check of the control values whose result is not used.
bool checked_control(const Loop& loop) {
  if (!OPTIONS.docheck || OPTIONS.do1) return true;
  SYMBOL_ENTRY* check = RUNTIME_SUBROUTINE(CHECK_ROUTINE_NAMES[loop.type], loop.type);
  TokenScratch tokens(DRIVER.TOKEN_COUNT + 2);
  tokens.put_name(GET_DO_TEMPORARY(loop.type));
  tokens.put(EQUALS_TOKEN);
  tokens.put_name(check);
  tokens.put(OPEN_BRACKET);
  put_converted(tokens, loop, loop.start);
  tokens.put(COMMA_TOKEN);
  put_converted(tokens, loop, loop.limit);
  tokens.put(COMMA_TOKEN);
  put_converted(tokens, loop, loop.step);
  tokens.put({CLOSE_BRACKET, END_TOKEN});
  return COMPILE_WRITTEN_STATEMENT(tokens.start());
}

// TL = conv(e2), TS = conv(e3) (checked not to be 0 under the check
// options), v = conv(e1), parsed as one chain; the Multiple record that
// comes back holds them last first.
Word* parse_control(Loop& loop) {
  loop.limit_temporary = GET_DO_TEMPORARY(loop.type);
  loop.step_temporary = GET_DO_TEMPORARY(loop.type);
  TokenScratch tokens(DRIVER.TOKEN_COUNT + 2);
  tokens.put_name(loop.limit_temporary);
  tokens.put(EQUALS_TOKEN);
  put_converted(tokens, loop, loop.limit);
  chain(tokens);
  tokens.put_name(loop.step_temporary);
  tokens.put(EQUALS_TOKEN);
  if (DRIVER.CHECK_LEVEL >= 1 && loop.step.present()) {
    tokens.put_name(INTRINSIC_NAME("CHKNE@"));
    tokens.put(OPEN_BRACKET);
    put_converted(tokens, loop, loop.step);
    tokens.put(COMMA_TOKEN);
    tokens.put_name(loop.conversion);
    tokens.put({OPEN_BRACKET, DIGIT_ZERO, CLOSE_BRACKET, COMMA_TOKEN});
    tokens.put_name(INTRINSIC_NAME("INTS@ "));
    tokens.put({OPEN_BRACKET, ZERO_STEP_FAILURE, CLOSE_BRACKET, CLOSE_BRACKET});
  } else {
    put_converted(tokens, loop, loop.step);
  }
  chain(tokens);
  tokens.put_name(loop.variable);
  tokens.put(EQUALS_TOKEN);
  put_converted(tokens, loop, loop.start);
  tokens.put({CHAIN_TOKEN, 0});
  const std::int32_t cursor = DRIVER.TOKEN_CURSOR;
  DRIVER.TOKEN_CURSOR = tokens.start();
  EXPR.DO_CONTROL_MODE = 1;
  ZTREE();
  EXPR.DO_CONTROL_MODE = 0;
  DRIVER.TOKEN_CURSOR = cursor;
  Word* root = EXPR.EXPRESSION_ROOT;
  if (DRIVER.PENDING_MESSAGE != 0 || !root || root[0] != MULTIPLE_RECORD) return nullptr;
  Word* multiple = RECORD_OF(root);
  return OPERAND_COUNT(multiple) == 3 ? multiple : nullptr;
}

// The variable that an element v = x assigns when x is a plain variable.
SYMBOL_ENTRY* plain_value(const Word* element) {
  if (!IS_DOWN(element[0])) return nullptr;
  Word* record = RECORD_OF(element);
  if (RECORD_KIND(record) != EQUALS_RECORD) return nullptr;
  const Word* value = OPERAND(record, 2);
  return OPERAND_KIND(value[0]) == NAME_OPERAND ? SYMBOL_OF(value) : nullptr;
}

// An element that needs no code.
void remove(Word* element) { SET_OPERAND(element, 0, 0); }

bool inspect_step(Loop& loop, Word* element) {
  DO_LOOP_RECORD& record = *loop.record;
  loop.step_operand = loop.step_temporary;
  if (IS_CONSTANT(element[0])) {
    loop.step_value = constant_of(element);
    if (loop.step_value.zero()) {
      REPORT_ERROR(ZERO_STEP);
      return false;
    }
    if (CODEGEN.OPTIMISATION_PASS != 0) record.STEP_SYMBOL = literal_of(element);
    loop.step_operand = nullptr;
    remove(element);
  } else if (SYMBOL_ENTRY* variable = plain_value(element)) {
    record.STEP_SYMBOL = variable;
    if (OPTIONS.do1 || (loop.replay & DO_STEP_INVARIANT)) {
      loop.step_operand = variable;
      remove(element);
    }
  }
  return true;
}

void inspect_limit(Loop& loop, Word* element) {
  DO_LOOP_RECORD& record = *loop.record;
  record.LIMIT_OPERAND = loop.limit_temporary;
  if (IS_CONSTANT(element[0])) {
    loop.limit_value = constant_of(element);
    if (loop.variable->H3A & H3A_RANGE) RCHECK(*loop.variable, element);
    record.LIMIT_OPERAND = nullptr;
    remove(element);
  } else if (SYMBOL_ENTRY* variable = plain_value(element)) {
    record.LIMIT_VARIABLE = variable;
    // A limit that the loop may change is copied first: the comparisons of
    // the general form read it on every trip.
    if (OPTIONS.do1 || (loop.replay & DO_LIMIT_INVARIANT)) {
      record.LIMIT_OPERAND = variable;
      remove(element);
    }
  }
}

// v = S with a constant S and no step: v starts at S - 1 and the loop is
// entered at its increment. Not when S is the type's smallest value, whose
// predecessor the type cannot hold.
void inspect_start(Loop& loop, Word* element) {
  if (!IS_DOWN(element[0]) || RECORD_KIND(RECORD_OF(element)) != EQUALS_RECORD) return;
  Word* value = OPERAND(RECORD_OF(element), 2);
  if (!IS_CONSTANT(value[0])) {
    if (ANALYSIS_PASS() && OPERAND_KIND(value[0]) == NAME_OPERAND) loop.record->START_SYMBOL = SYMBOL_OF(value);
    return;
  }
  loop.start_value = constant_of(value);
  if (ANALYSIS_PASS()) loop.record->START_SYMBOL = literal_of(value);
  const std::int64_t start = loop.start_value.integer;
  if (counted_permitted(loop) || loop.step.present() || OPTIONS.do1 || !IS_INTEGER_TYPE(loop.type) ||
      start <= smallest(loop.type))
    return;
  value[1] = enter_integer(loop.type, start - 1);
  loop.initial_jump = false;
}

// Whether the last trip of an integer loop gives its variable a value that
// the type can hold; the trip count is answered.
bool last_trip_fits(std::uint32_t type, std::int64_t start, std::int64_t limit, std::int64_t step,
                    std::int64_t& trips) {
  trips = (limit - start + step) / step;
  const std::int64_t last = start + step * (trips - 1);
  return type == I4TYPE || trips < 1 || (last >= smallest(type) && last <= largest(type));
}

// The value of a part written as an integer literal with its sign (an
// absent step is 1); false for any other part.
bool literal_part(const Part& part, std::int64_t& value) {
  value = 1;
  if (!part.present()) return true;
  std::int32_t at = part.first;
  const bool negative = TOKEN_BUFFER[at] == ARITHMETIC_CLASS + '-';
  if (negative || TOKEN_BUFFER[at] == ARITHMETIC_CLASS + '+') ++at;
  if (at >= part.end) return false;
  value = 0;
  for (; at < part.end; ++at) {
    if (!IS_DIGIT_TOKEN(TOKEN_BUFFER[at])) return false;
    value = value * 10 + static_cast<std::int64_t>((TOKEN_BUFFER[at] & 0xFF) - '0');
    if (value > std::numeric_limits<std::int32_t>::max()) return false;
  }
  if (negative) value = -value;
  return true;
}

// An INTEGER*1 or *2 loop written with literal bounds that its variable
// cannot follow to the last trip is refused before its control values are
// converted to the variable's type, which would only say that a bound does
// not fit.
bool narrow_bounds_fit(const Loop& loop) {
  if (OPTIONS.do1 || (loop.type != I1TYPE && loop.type != I2TYPE)) return true;
  std::int64_t start = 0, limit = 0, step = 0, trips = 0;
  if (!literal_part(loop.start, start) || !literal_part(loop.limit, limit) || !literal_part(loop.step, step) ||
      step == 0 || last_trip_fits(loop.type, start, limit, step, trips))
    return true;
  REPORT_ABOUT(loop.variable, WILL_NOT_EXECUTE);
  return false;
}

// The iteration count when the start, limit and step are all constants.
// An INTEGER*1 or *2 loop whose last trip would give its variable a value
// the type cannot hold is refused.
bool trip_count(Loop& loop) {
  const Constant& s = loop.start_value;
  const Constant& l = loop.limit_value;
  const Constant& i = loop.step_value;
  if (OPTIONS.do1 || !s.known || !l.known || !i.known) return true;
  if (IS_INTEGER_TYPE(loop.type)) {
    if (!last_trip_fits(loop.type, s.integer, l.integer, i.integer, loop.trips)) {
      REPORT_ABOUT(loop.variable, WILL_NOT_EXECUTE);
      return false;
    }
  } else {
    // In the x87's extended precision on values of the variable's type,
    // truncated.
    const long double count = std::trunc((l.real - s.real + i.real) / i.real);
    loop.trips = count >= 1 ? (count > 1e18L ? std::int64_t{1000000000000000000} : static_cast<std::int64_t>(count)) : 0;
  }
  loop.trips_known = true;
  if (loop.trips < 1) REPORT_ERROR(NEVER_EXECUTED);
  return true;
}

// ---- The loop's head ------------------------------------------------------------------------

Word* operand_naming(SYMBOL_ENTRY* symbol, std::uint32_t type) {
  return NEW_OPERAND(DESCRIPTOR(type, NAME_OPERAND), symbol);
}

// v = v + s on the variable in memory, leaving the loop when the sum
// passes the type's range.
void integer_increment(const Loop& loop) {
  const std::uint32_t type = loop.type;
  const std::int32_t add = by_width(type, op::ADDB, op::ADDH, op::ADD);
  if (loop.step_value.known) {
    CODEGEN.CURRENT_OPCODE = add;
    CODEGEN.OPERAND_IMMEDIATE = static_cast<std::int32_t>(loop.step_value.integer);
    CODEGEN.TREE_OPERAND_CURSOR = operand_naming(loop.variable, type);
    CODEGEN.FORCE_MEMORY_OPERAND = 1;
    EMIT_OPERAND_WITH_IMMEDIATE();
  } else {
    ALLOCATE_RESULT_REGISTER(type);
    CODEGEN.CURRENT_OPCODE = by_width(type, op::MOVB, op::MOVH, op::MOV);
    CODEGEN.TREE_OPERAND_CURSOR = operand_naming(loop.step_operand, type);
    EMIT_REG_FROM_OPERAND();
    CODEGEN.CURRENT_OPCODE = add;
    CODEGEN.TREE_OPERAND_CURSOR = operand_naming(loop.variable, type);
    CODEGEN.FORCE_MEMORY_OPERAND = 1;
    EMIT_OPERAND_FROM_REG();
  }
  EMIT_JUMP_TO_LABEL(JO, loop.record->EXIT_LABEL);
  RESET_REGISTER_MODEL();
}

void real_increment(const Loop& loop) {
  TokenScratch tokens(DRIVER.TOKEN_COUNT + 2);
  tokens.put_name(loop.variable);
  tokens.put(EQUALS_TOKEN);
  tokens.put_name(loop.variable);
  tokens.put(PLUS_SIGN);
  if (loop.step_operand) {
    tokens.put_name(loop.step_operand);
  } else {
    tokens.put(OPEN_BRACKET);
    put_part(tokens, loop.step);
    tokens.put(CLOSE_BRACKET);
  }
  tokens.put(END_TOKEN);
  COMPILE_WRITTEN_STATEMENT(tokens.start());
}

// The jump to the exit past the limit: v .GT. limit (.LT. downward), or
// for a REAL loop the failure of v .LE. limit (.GE.), which a NaN fails.
void exit_test(const Loop& loop, bool downward) {
  const bool real = !IS_INTEGER_TYPE(loop.type);
  TokenScratch tokens(DRIVER.TOKEN_COUNT + 2);
  tokens.put_name(loop.variable);
  tokens.put(downward ? (real ? GE_TOKEN : LT_TOKEN) : (real ? LE_TOKEN : GT_TOKEN));
  if (SYMBOL_ENTRY* limit = loop.record->LIMIT_OPERAND) {
    tokens.put_name(limit);
  } else {
    tokens.put(OPEN_BRACKET);
    tokens.copy(loop.limit.first, loop.limit.end);
    tokens.put(CLOSE_BRACKET);
  }
  tokens.put(END_TOKEN);
  COMPILE_WRITTEN_CONDITION(tokens.start(), loop.record->EXIT_LABEL, real ? 1 : 0);
}

void exit_tests(const Loop& loop) {
  if (!loop.step_operand) {
    exit_test(loop, loop.step_value.negative());
    return;
  }
  // The sign of the step decides the test.
  SYMBOL_ENTRY* downward = MAKE_FORWARD_LABEL();
  TokenScratch tokens(DRIVER.TOKEN_COUNT + 2);
  tokens.put_name(loop.step_operand);
  tokens.put({LT_TOKEN, DIGIT_ZERO, END_TOKEN});
  COMPILE_WRITTEN_CONDITION(tokens.start(), downward, 0);
  exit_test(loop, false);
  SYMBOL_ENTRY* tested = MAKE_FORWARD_LABEL();
  EMIT_JUMP_TO_LABEL(op::JMP, tested);
  PLACE_EXISTING_LABEL(downward);
  exit_test(loop, true);
  PLACE_EXISTING_LABEL(tested);
}

void general_head(Loop& loop) {
  DO_LOOP_RECORD& record = *loop.record;
  record.EXIT_LABEL = MAKE_FORWARD_LABEL();
  SYMBOL_ENTRY* entry = nullptr;
  if (loop.initial_jump) {
    entry = MAKE_FORWARD_LABEL();
    EMIT_JUMP_TO_LABEL(op::JMP, entry);
  }
  NEW_LABEL_HERE();
  record.HEAD_LABEL = DRIVER.CURRENT_SYMBOL;
  if (IS_INTEGER_TYPE(loop.type)) integer_increment(loop);
  else real_increment(loop);
  // Under "do1" the first trip is not tested.
  if (entry && !OPTIONS.do1) PLACE_EXISTING_LABEL(entry);
  exit_tests(loop);
  if (entry && OPTIONS.do1) PLACE_EXISTING_LABEL(entry);
}

// The optimiser's form for a step of 1 or -1: ECX counts the trips.
void counted_head(Loop& loop) {
  DO_LOOP_RECORD& record = *loop.record;
  const bool upward = loop.step_value.integer == 1;
  const bool constant_limit = loop.limit_value.known;
  record.COUNTED_FLAGS = COUNTS_IN_ECX;
  if (!upward) record.COUNTED_FLAGS |= STEP_MINUS_ONE | (constant_limit ? 0u : std::uint32_t{COUNT_RISES});
  FREE_REGISTER(ECX);
  if (constant_limit) {
    EMIT.OPERANDS.IMMEDIATE = static_cast<std::int32_t>(static_cast<std::uint32_t>(loop.trips));
    EMIT_OP_REG_REG(op::MOV, ECX, IMMEDIATE_OPERAND);
  } else {
    // ECX := limit - (S - 1), the trip count; with a step of -1 the limit
    // less S + 1, the trip count negated.
    LOAD_SYMBOL_TO_REGISTER(*record.LIMIT_OPERAND, ECX);
    const std::int64_t offset = loop.start_value.integer + (upward ? -1 : 1);
    if (offset != 0) EMIT_OP_REG_MEM(op::SUB, INTEGER_LITERAL(static_cast<std::int32_t>(offset)), ECX);
  }
  record.EXIT_LABEL = MAKE_FORWARD_LABEL();
  if (!constant_limit) {
    EMIT.OPERANDS.IMMEDIATE = 0;
    EMIT_OP_REG_REG(op::CMP, ECX, IMMEDIATE_OPERAND);
    EMIT_JUMP_TO_LABEL(upward ? op::JLE : op::JGE, record.EXIT_LABEL);
  }
  LOCK_REGISTER(ECX);
  HOLD_LOOP_REGISTER(ECX);
  NEW_LABEL_HERE();
  record.HEAD_LABEL = DRIVER.CURRENT_SYMBOL;
}

void loop_head(Loop& loop) {
  const std::int64_t step = loop.step_value.integer;
  const bool counted = counted_permitted(loop) && IS_INTEGER_TYPE(loop.type) && loop.start_value.known &&
                       loop.step_value.known && (step == 1 || step == -1) &&
                       !(loop.trips_known && loop.trips <= 0);
  if (counted) counted_head(loop);
  else general_head(loop);
}

// The loop is open: its variable may not be assigned, and the statement
// with the terminal label closes it.
void activate(Loop& loop) {
  DO_LOOP_RECORD& record = *loop.record;
  record.ACTIVE = 1;
  if (!(loop.variable->H3 & ACTIVE_DO_VARIABLE)) {
    loop.variable->H3 |= ACTIVE_DO_VARIABLE;
    record.MARKED_VARIABLE = 1;
  }
  loop.label->H3 |= LABEL_ENDS_DO_LOOP;
  if (ANALYSIS_PASS() && loop.mode == 0) BEGIN_OPTIMISED_LOOP(1);
}

bool open_loop(Loop& loop) {
  if (!terminal_label(loop) || !control_variable(loop) || !control_parts(loop) || !narrow_bounds_fit(loop))
    return false;
  push_record(loop);
  if (!checked_control(loop)) return false;
  Word* multiple = parse_control(loop);
  if (!multiple) return false;
  if (!inspect_step(loop, OPERAND(multiple, 2))) return false;
  inspect_limit(loop, OPERAND(multiple, 3));
  inspect_start(loop, OPERAND(multiple, 1));
  loop.record->POOL_MARK = DRIVER.STKPT + 1;
  CHECK_STACK_ROOM();
  GENERATE_TREE_CODE();
  DRIVER.STKPT = loop.saved_stkpt;
  if (!trip_count(loop)) return false;
  loop_head(loop);
  activate(loop);
  return true;
}

// A failed DO statement: its record is given back; code already emitted stays.
void give_up(const Loop& loop) {
  REPORT_ERROR(INVALID_DO);
  if (DO_LOOP_RECORD* record = loop.record) {
    STMT.DO_STACK = record->ENCLOSING;
    DRIVER.BLOCK_LABEL_LIST = record->SAVED_BLOCK_LABELS;
    record->FREE_LINK = STMT.DO_RECORD_FREE_LIST;
    STMT.DO_RECORD_FREE_LIST = record;
  }
  --STMT.BLOCK_DEPTH;
  free_temporaries_deeper_than(STMT.BLOCK_DEPTH);
}

// ---- Closing loops --------------------------------------------------------------------------

// The loop is no longer open.
void deactivate(DO_LOOP_RECORD& record) {
  record.ACTIVE = 0;
  if (record.MARKED_VARIABLE) record.VARIABLE->H3 &= ~ACTIVE_DO_VARIABLE;
  record.TERMINAL_LABEL->H3 &= ~LABEL_ENDS_DO_LOOP;
  --STMT.BLOCK_DEPTH;
}

void back_jump(const DO_LOOP_RECORD& record) {
  if (record.COUNTED_FLAGS & COUNTS_IN_ECX) {
    const std::uint32_t type = SYMBOL_TYPE(*record.VARIABLE);
    const bool downward = (record.COUNTED_FLAGS & STEP_MINUS_ONE) != 0;
    CODEGEN.CURRENT_OPCODE =
        downward ? by_width(type, op::DECB, op::DECH, op::DEC) : by_width(type, op::INCB, op::INCH, op::INC);
    CODEGEN.TREE_OPERAND_CURSOR = operand_naming(record.VARIABLE, type);
    CODEGEN.FORCE_MEMORY_OPERAND = 1;
    EMIT_OPERAND_ONLY();
    EMIT_OP_REG((record.COUNTED_FLAGS & COUNT_RISES) ? op::INC : op::DEC, ECX);
    EMIT.OPERANDS.LOOP_CLOSE_FLAG = 1;
    EMIT_JUMP_TO_LABEL(op::JNE, record.HEAD_LABEL);
    return;
  }
  EMIT.OPERANDS.LOOP_CLOSE_FLAG = 1;
  EMIT_JUMP_TO_LABEL(op::JMP, record.HEAD_LABEL);
}

void close_loop(DO_LOOP_RECORD& record, std::int32_t flags) {
  back_jump(record);
  PLACE_EXISTING_LABEL(record.EXIT_LABEL);
  const BLOCK_RECORD* block = STMT.BLOCK_STACK;
  if (block != record.BLOCK || (block && block->BRANCH_START != record.BLOCK_BRANCH_START)) {
    EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(record.LINE);
    REPORT_ERROR(NOT_IN_SAME_BLOCK);
  } else {
    free_temporaries_deeper_than(STMT.BLOCK_DEPTH);
  }
  CLOSE_BLOCK_LABELS(static_cast<std::int32_t>(record.TERMINAL_LABEL->H4), OPTIONS.do1 != 0);
  DRIVER.BLOCK_LABEL_LIST = record.SAVED_BLOCK_LABELS;
  if ((flags & 1) && CODEGEN.OPTIMISATION_PASS != 0) END_OPTIMISED_LOOP();
}

// Closes the loops that end on the label, innermost first. A loop with
// another label inside them is wrongly nested: it is reported and dropped.
void close_loops(const SYMBOL_ENTRY* label, std::int32_t flags) {
  while (DO_LOOP_RECORD* record = STMT.DO_STACK) {
    deactivate(*record);
    STMT.DO_STACK = record->ENCLOSING;
    if (record->TERMINAL_LABEL == label) {
      close_loop(*record, flags);
      if (!STMT.DO_STACK || STMT.DO_STACK->TERMINAL_LABEL != label) break;
      continue;
    }
    const bool generated = static_cast<std::int32_t>(record->TERMINAL_LABEL->NAME) > LAST_USER_LABEL;
    REPORT_ABOUT(record->TERMINAL_LABEL, generated ? MIXED_NESTING : WRONG_NESTING);
    DRIVER.BLOCK_LABEL_LIST = record->SAVED_BLOCK_LABELS;
    free_temporaries_deeper_than(STMT.BLOCK_DEPTH);
  }
  // Nothing is known of the registers behind a loop.
  RESET_REGISTER_MODEL();
}

}  // namespace

void COMPILE_DO(std::int32_t mode) {
  Loop loop;
  loop.mode = mode;
  ++STMT.BLOCK_DEPTH;
  loop.saved_stkpt = DRIVER.STKPT;
  CHECK_STACK_ROOM();
  if (CODEGEN.OPTIMISATION_PASS == 2 && mode == 0) loop.replay = REPLAYED_DO_FLAGS();
  if (!open_loop(loop)) give_up(loop);
  EXPR.DO_CONTROL_MODE = 0;
  DRIVER.STKPT = loop.saved_stkpt;
}

void CLOSE_LABELLED_DO(std::int32_t flags) { close_loops(DRIVER.CURRENT_STATEMENT_LABEL, flags); }

void CLOSE_ENDDO_LOOP(std::int32_t flags) {
  DO_LOOP_RECORD* innermost = STMT.DO_STACK;
  if (!innermost || static_cast<std::int32_t>(innermost->TERMINAL_LABEL->NAME) <= LAST_USER_LABEL) {
    REPORT_ERROR(MIXED_NESTING);
    return;
  }
  SYMBOL_ENTRY* label = innermost->TERMINAL_LABEL;
  close_loops(label, flags);
  // The generated label was never placed; its entry may serve again.
  label->KIND = FREE_LABEL_KIND;
}

bool DO_LOOP_OPEN() { return STMT.DO_STACK != nullptr; }

bool INNERMOST_DO_LOOP_IN_INNERMOST_BLOCK() {
  return STMT.DO_STACK && STMT.DO_STACK->BLOCK == STMT.BLOCK_STACK;
}

void EMPTY_DO_LOOP_LIST() { STMT.DO_STACK = nullptr; }

bool IS_ACTIVE_DO_VARIABLE(const SYMBOL_ENTRY& variable) {
  for (const DO_LOOP_RECORD* record = STMT.DO_STACK; record; record = record->ENCLOSING)
    if (record->ACTIVE && record->VARIABLE == &variable) return true;
  return false;
}

}  // namespace korvo
