// The in-line assembler: the lines between a CODE statement and the line
// whose first word is EDOC, one instruction a line, assembled through the
// instruction encoder's entries so that they get the same encoding,
// relocations and code listing as generated code.
//
// A line is its mnemonic, the one blank that the source reader keeps in
// code mode, then the operands separated by commas; a ";" (stored behind a
// blank) ends it. Every error is reported and the rest of the line skipped.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "compiler/codegen/code_generator.h"
#include "compiler/codegen/codegen_state.h"
#include "compiler/codegen/operand_instructions.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/source_reader.h"
#include "compiler/driver/numeric_constants.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/external_symbols.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/emit/object_output.h"
#include "compiler/emit/opcode_table.h"
#include "compiler/emit/peephole_queue.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/symbol_marks.h"
#include "compiler/stmt/statement_compilers.h"
#include "compiler/stmt/statement_tokens.h"

namespace korvo {

namespace {

constexpr std::int32_t INVALID_END = 25;
constexpr std::int32_t INVALID_MNEMONIC = 72;
constexpr std::int32_t INVALID_OPERAND = 76;
constexpr std::int32_t INVALID_LABEL = 81;
constexpr std::int32_t SIZE_MISMATCH = 85;
constexpr std::int32_t UNEXPECTED_CHARACTER = 113;
constexpr std::int32_t SHIFT_OUT_OF_RANGE = 147;
constexpr std::int32_t NOT_IN_CODE_BLOCK = 352;
constexpr std::int32_t BAD_REGISTER = 365;
constexpr std::int32_t COMMA_EXPECTED = 366;
constexpr std::int32_t TOO_MANY_OPERANDS = 391;
constexpr std::int32_t IMMEDIATE_NOT_PERMITTED = 399;
constexpr std::int32_t DOUBLE_MEMORY = 400;
constexpr std::int32_t NUMBER_FOR_NAME = 407;
constexpr std::int32_t OPERAND_MISSING = 408;
constexpr std::int32_t CLOSING_MISSING = 424;

constexpr Word BLANK = ' ';
constexpr Word SEMICOLON = ';';
constexpr Word PERCENT = '%';

// Instruction numbers that the forms treat on their own.
constexpr std::int32_t CALL = 24, FCOM = 66, FCOMP = 67, FFREE = 75, MOV = 208;

constexpr std::array<std::string_view, 24> REGISTER_NAMES = {
    "EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI", "AX", "CX", "DX", "BX",
    "SP",  "BP",  "SI",  "DI",  "AL",  "CL",  "DL",  "BL",  "AH", "CH", "DH", "BH"};

// The x87 rounding pseudo-operations, numbered as EMIT_SET_ROUNDING's table.
constexpr std::array<std::string_view, 8> ROUNDING_NAMES = {"FROUND",  "FCHOP",  "FCHOPM",  "FCHOPP",
                                                            "FROUNDQ", "FCHOPQ", "FCHOPMQ", "FCHOPPQ"};

// The bytes that push a segment register; a pop adds 1 to the last byte.
struct SegmentRegister {
  std::string_view name;
  std::uint8_t first;   // 0x0F for the two-byte forms, else the only byte
  std::uint8_t second;  // 0 for the one-byte forms
};
constexpr std::array<SegmentRegister, 6> SEGMENT_REGISTERS = {{
    {"CS", 0x0E, 0}, {"DS", 0x1E, 0}, {"ES", 0x06, 0}, {"FS", 0x0F, 0xA0}, {"GS", 0x0F, 0xA8}, {"SS", 0x16, 0}}};

// One operand as read: a register, an immediate, or a memory operand (an
// entry with the fields it needs, or a register standing in its place).
struct Operand {
  enum Kind { REGISTER, IMMEDIATE, MEMORY } kind = MEMORY;
  std::int32_t reg = 0;
  std::int32_t immediate = 0;
  SYMBOL_ENTRY* symbol = nullptr;
  OperandFields fields;
};

// Reading stops at the first error, which has been reported then.
struct LineError {};

[[noreturn]] void fail(std::int32_t message) {
  REPORT_ERROR(message);
  throw LineError{};
}
[[noreturn]] void fail_reported() { throw LineError{}; }

// "$" before a label number; it reads as a letter where names may hold it.
bool accept_dollar() {
  const Word token = CURRENT_TOKEN();
  if (token != '$' && token != LETTER_CLASS + '$') return false;
  ++DRIVER.TOKEN_CURSOR;
  return true;
}

bool at_line_end() { return CURRENT_TOKEN() == END_TOKEN || CURRENT_TOKEN() == SEMICOLON; }

// The operand fields of the memory operand (or of the register that stands
// in its place) for the next entry; an immediate goes into its own field.
SYMBOL_ENTRY* present(const Operand& operand) {
  CLEAR_OPERAND_FIELDS();
  switch (operand.kind) {
    case Operand::REGISTER: EMIT.OPERANDS.BASE = operand.reg; return nullptr;
    case Operand::IMMEDIATE: EMIT.OPERANDS.IMMEDIATE = operand.immediate; return nullptr;
    case Operand::MEMORY: break;
  }
  const std::int32_t immediate = EMIT.OPERANDS.IMMEDIATE;
  EMIT.OPERANDS = operand.fields;
  EMIT.OPERANDS.IMMEDIATE = immediate;
  return operand.symbol;
}

// ---- registers ------------------------------------------------------------

// Up to three characters and "%" at the cursor: the first character
// whatever it is, at most two letters after it. Answers the characters
// (empty when the text is no register form; the cursor is then unchanged)
// and moves past the "%".
std::string register_text() {
  const std::int32_t start = DRIVER.TOKEN_CURSOR;
  if (at_line_end() || CURRENT_TOKEN() == COMMA) return {};
  std::string text(1, TOKEN_CHARACTER(CURRENT_TOKEN()));
  std::int32_t k = start + 1;
  while (text.size() < 3 && IS_LETTER_TOKEN(TOKEN_BUFFER[k])) text += TOKEN_CHARACTER(TOKEN_BUFFER[k++]);
  if (TOKEN_BUFFER[k] != PERCENT) return {};
  DRIVER.TOKEN_CURSOR = k + 1;
  return text;
}

// A general register at the cursor: its number, or 0 (cursor unchanged)
// when no register form stands there. A register form that names none is
// message 365.
std::int32_t read_register() {
  std::string text = register_text();
  if (text.empty()) return 0;
  auto found = std::find(REGISTER_NAMES.begin(), REGISTER_NAMES.end(), text);
  if (found == REGISTER_NAMES.end()) fail(BAD_REGISTER);
  return static_cast<std::int32_t>(found - REGISTER_NAMES.begin()) + 1;
}

bool is_register32(std::int32_t reg) { return reg >= EAX && reg <= EDI; }

// The accumulator of an instruction's operand size.
std::int32_t accumulator_of(std::int32_t op) {
  switch (OPCODE_SIZE_CODE(op)) {
    case 2: return EAX;
    case 1: return AX;
    default: return AL;
  }
}

// ---- constants --------------------------------------------------------------

// A constant expression at the cursor, left in the CONSTANT_ACCUMULATOR;
// also a based constant Z'..', O'..' or B'..' on its own.
void read_constant() {
  const Word token = CURRENT_TOKEN();
  const char c = TOKEN_CHARACTER(token);
  if (IS_LETTER_TOKEN(token) && (c == 'Z' || c == 'O' || c == 'B') && TOKEN_AFTER(1) == QUOTE_TOKEN) {
    DRIVER.PENDING_MESSAGE = 0;
    SCAN_NUMERIC_CONSTANT();
    if (DRIVER.PENDING_MESSAGE > 0) fail(DRIVER.PENDING_MESSAGE);
    return;
  }
  PARSE_CONSTANT_EXPR();
  if (DRIVER.PENDING_MESSAGE > 0) fail(DRIVER.PENDING_MESSAGE);
  if (DRIVER.PENDING_MESSAGE < 0) fail_reported();
  if (EXPR.CONSTANT_ACCUMULATOR.TYPE == NOT_CONSTANT) fail(INVALID_OPERAND);
}

bool integer_constant() {
  const std::uint32_t type = EXPR.CONSTANT_ACCUMULATOR.TYPE;
  return type >= I1TYPE && type <= I4TYPE;
}

std::int32_t constant_value() {
  const std::uint32_t word = EXPR.CONSTANT_ACCUMULATOR.WORDS[0];
  return EXPR.CONSTANT_ACCUMULATOR.TYPE == I1TYPE ? static_cast<std::int8_t>(word & 0xFF)
                                                  : static_cast<std::int32_t>(word);
}

std::int32_t read_integer() {
  read_constant();
  if (!integer_constant()) fail(INVALID_OPERAND);
  return constant_value();
}

// "+" or "-" and a constant expression, added to the displacement.
bool read_signed_displacement(std::int32_t& displacement) {
  const Word sign = CURRENT_TOKEN();
  if (sign != PLUS && sign != MINUS) return false;
  ++DRIVER.TOKEN_CURSOR;
  const std::int32_t value = read_integer();
  displacement += sign == PLUS ? value : -value;
  return true;
}

// ---- memory operands --------------------------------------------------------

// A register inside an index part: 32 bits, never missing after "+".
std::int32_t read_index_register() {
  const std::int32_t reg = read_register();
  if (reg != 0 && !is_register32(reg)) fail(BAD_REGISTER);
  return reg;
}

// "*" and the scale factor, one digit.
void read_scale(OperandFields& fields) {
  if (!ACCEPT_TOKEN(ASTERISK)) return;
  const std::string_view factors = "1248";
  const std::size_t scale = factors.find(TOKEN_CHARACTER(CURRENT_TOKEN()));
  if (!IS_DIGIT_TOKEN(CURRENT_TOKEN()) || scale == std::string_view::npos) fail(INVALID_OPERAND);
  ++DRIVER.TOKEN_CURSOR;
  fields.SCALE = static_cast<std::int32_t>(scale);
}

// The index part after "[": [base+index*scale+displacement], every part
// optional; a bare "[" may also start with a number.
void read_index_part(OperandFields& fields, bool bare) {
  if (const std::int32_t first = read_index_register()) {
    if (CURRENT_TOKEN() == ASTERISK) {
      fields.INDEX = first;
      read_scale(fields);
    } else {
      fields.BASE = first;
      const std::int32_t start = DRIVER.TOKEN_CURSOR;
      if (ACCEPT_TOKEN(PLUS)) {
        if (const std::int32_t index = read_index_register()) {
          fields.INDEX = index;
          read_scale(fields);
        } else {
          DRIVER.TOKEN_CURSOR = start;
        }
      }
    }
  } else if (bare && IS_DIGIT_TOKEN(CURRENT_TOKEN())) {
    fields.DISPLACEMENT += read_integer();
  }
  read_signed_displacement(fields.DISPLACEMENT);
  if (!ACCEPT_TOKEN(RIGHT_SQUARE)) {
    REPORT_WITH_CHARACTER(UNEXPECTED_CHARACTER);
    fail_reported();
  }
}

// A name as an operand: marked used and set, so that the end of the unit
// does not report it. A dummy argument or procedure is its frame slot, which
// holds the address that the caller passed.
void read_name(Operand& operand) {
  LOOKUP_NAME();
  SYMBOL_ENTRY& entry = *DRIVER.CURRENT_SYMBOL;
  entry.H3A |= H3A_USED | H3A_SET;
  operand.symbol = &entry;
  const std::uint32_t usage = SYMBOL_USAGE(entry);
  if (usage == DUMMY_ARGUMENT_USAGE || usage == DUMMY_PROCEDURE_USAGE) operand.fields.ARGUMENT_SLOT_FLAG = 1;
}

SYMBOL_ENTRY* read_label() {
  DRIVER.CURRENT_SYMBOL = nullptr;
  READ_LABEL_REFERENCE();
  SYMBOL_ENTRY* label = DRIVER.CURRENT_SYMBOL;
  if (!label || (label->KIND & KIND_MASK) != LABEL_KIND) fail_reported();
  return label;
}

// A digit, or a based constant Z'..', O'..' or B'..', where a name belongs.
bool number_at_cursor() {
  const Word token = CURRENT_TOKEN();
  if (IS_DIGIT_TOKEN(token)) return true;
  const char c = TOKEN_CHARACTER(token);
  return IS_LETTER_TOKEN(token) && (c == 'Z' || c == 'O' || c == 'B') && TOKEN_AFTER(1) == QUOTE_TOKEN;
}

void read_memory(Operand& operand) {
  operand.kind = Operand::MEMORY;
  if (ACCEPT_TOKEN(LEFT_SQUARE)) {
    operand.symbol = EMIT.REGISTER_INDIRECT_ENTRY;
    read_index_part(operand.fields, true);
    return;
  }
  if (accept_dollar()) {
    operand.symbol = read_label();
    return;
  }
  if (number_at_cursor()) fail(NUMBER_FOR_NAME);
  if (!AT_NAME()) fail(INVALID_OPERAND);
  read_name(operand);
  read_signed_displacement(operand.fields.DISPLACEMENT);
  if (ACCEPT_TOKEN(LEFT_SQUARE)) read_index_part(operand.fields, false);
}

// A real literal of an x87 operand has the operand's precision: 8 bytes
// under the escapes DC and DD, 4 under D8 and D9.
void match_real_precision(std::int32_t op) {
  ConstantAccumulator& accumulator = EXPR.CONSTANT_ACCUMULATOR;
  if ((accumulator.TYPE != R4TYPE && accumulator.TYPE != R8TYPE) || OPCODE_CLASS(op) != CLASS_X87_MEMORY) return;
  const std::uint8_t escape = OPCODE_LOW_BYTE(op);
  std::uint32_t wanted = accumulator.TYPE;
  if (escape == 0xDC || escape == 0xDD) wanted = R8TYPE;
  if (escape == 0xD8 || escape == 0xD9) wanted = R4TYPE;
  if (wanted == accumulator.TYPE) return;
  if (CONVERT_CONSTANT(accumulator.TYPE, wanted, 0) != 0) fail(DRIVER.PENDING_MESSAGE);
  accumulator.TYPE = wanted;
}

// "=" and what follows: the address of a name, or a constant, which is an
// immediate when the instruction allows one and the value is an integer,
// else the unit's literal of that value in memory.
void read_equals_operand(Operand& operand, std::int32_t op) {
  const bool immediate_allowed = (OPCODE_TABLE[static_cast<std::size_t>(op)].CLASS_WORD & IMMEDIATE_ALLOWED) != 0;
  if (IS_LETTER_TOKEN(CURRENT_TOKEN()) && TOKEN_AFTER(1) != QUOTE_TOKEN) {
    const std::int32_t start = DRIVER.TOKEN_CURSOR;
    LOOKUP_NAME();
    const bool named_constant = SYMBOL_USAGE(*DRIVER.CURRENT_SYMBOL) == PARAMETER_USAGE;
    DRIVER.TOKEN_CURSOR = start;
    if (!named_constant) {
      read_memory(operand);
      operand.fields.ADDRESS_IMMEDIATE_FLAG = 1;
      return;
    }
  }
  read_constant();
  if (immediate_allowed && integer_constant()) {
    operand.kind = Operand::IMMEDIATE;
    operand.immediate = constant_value();
    return;
  }
  match_real_precision(op);
  if (EXPR.CONSTANT_ACCUMULATOR.TYPE == CHTYPE) CODEGEN.LITERAL_POOL_INDEX = EXPR.CONSTANT_ACCUMULATOR.RESULT_INDEX;
  FIND_LITERAL();
  operand.kind = Operand::MEMORY;
  operand.symbol = DRIVER.CURRENT_SYMBOL;
}

Operand read_operand(std::int32_t op) {
  Operand operand;
  if (ACCEPT_TOKEN(EQUALS)) {
    read_equals_operand(operand, op);
  } else if (const std::int32_t reg = read_register()) {
    operand.kind = Operand::REGISTER;
    operand.reg = reg;
  } else {
    read_memory(operand);
  }
  return operand;
}

// The "," between operands.
void expect_comma() {
  if (ACCEPT_TOKEN(COMMA)) return;
  fail(at_line_end() || CURRENT_TOKEN() == BLANK ? OPERAND_MISSING : COMMA_EXPECTED);
}

// Anything but an immediate.
Operand read_location(std::int32_t op) {
  Operand operand = read_operand(op);
  if (operand.kind == Operand::IMMEDIATE) fail(IMMEDIATE_NOT_PERMITTED);
  return operand;
}

void expect_register(std::int32_t reg, std::int32_t wrong_size_message) {
  const std::int32_t found = read_register();
  if (found == reg) return;
  const bool accumulator = found == EAX || found == AX || found == AL;
  fail(accumulator ? wrong_size_message : INVALID_OPERAND);
}

// ---- the forms --------------------------------------------------------------

// ALU two-operand forms, MOV, IMUL, TEST, XCHG and the bit tests.
void two_operands(std::int32_t op) {
  const Operand first = read_operand(op);
  if (first.kind == Operand::IMMEDIATE) fail(IMMEDIATE_NOT_PERMITTED);
  expect_comma();
  const Operand second = read_operand(op);
  if (first.kind == Operand::MEMORY) {
    if (second.kind == Operand::MEMORY) fail(DOUBLE_MEMORY);
    const std::int32_t reg = second.kind == Operand::REGISTER ? second.reg : IMMEDIATE_OPERAND;
    if (second.kind == Operand::IMMEDIATE) EMIT.OPERANDS.IMMEDIATE = second.immediate;
    EMIT_OP_MEM_REG(op, present(first), reg);
    return;
  }
  if (second.kind == Operand::IMMEDIATE) {
    present(second);
    EMIT_OP_REG_REG(op, first.reg, IMMEDIATE_OPERAND);
  } else if (second.kind == Operand::REGISTER && OPCODE_CLASS(op) == CLASS_BIT_TEST) {
    CLEAR_OPERAND_FIELDS();
    EMIT_OP_REG_REG(op, first.reg, second.reg);
  } else {
    EMIT_OP_REG_MEM(op, present(second), first.reg);
  }
}

// MOV to or from a control, debug or test register: CRn%, DRn%, TRn%.
bool special_register(std::int32_t& code, std::int32_t& n) {
  const Word kind = CURRENT_TOKEN();
  if (TOKEN_AFTER(1) != 'R' + LETTER_CLASS || !IS_DIGIT_TOKEN(TOKEN_AFTER(2)) || TOKEN_AFTER(3) != PERCENT)
    return false;
  switch (TOKEN_CHARACTER(kind)) {
    case 'C': code = 0x20; break;
    case 'D': code = 0x21; break;
    case 'T': code = 0x24; break;
    default: return false;
  }
  if (!IS_LETTER_TOKEN(kind)) return false;
  n = TOKEN_CHARACTER(TOKEN_AFTER(2)) - '0';
  if (n > 7) fail(BAD_REGISTER);
  DRIVER.TOKEN_CURSOR += 4;
  return true;
}

void move(std::int32_t op) {
  std::int32_t code = 0, n = 0, reg = 0;
  const std::int32_t start = DRIVER.TOKEN_CURSOR;
  if (op == MOV && special_register(code, n)) {
    code += 2;  // the special register is the destination
    expect_comma();
    reg = read_register();
  } else if (op != MOV || (reg = read_register()) == 0 || !ACCEPT_TOKEN(COMMA) || !special_register(code, n)) {
    DRIVER.TOKEN_CURSOR = start;
    two_operands(op);
    return;
  }
  if (!is_register32(reg)) fail(INVALID_OPERAND);
  EMIT_DB(0x0F);
  EMIT_DB(code);
  EMIT_DB(0xC0 + 8 * n + (reg - 1));
}

void shift(std::int32_t op, bool double_shift) {
  const Operand target = read_location(op);
  expect_comma();
  std::int32_t source = 0;
  if (double_shift) {
    source = read_register();
    if (source == 0) fail(INVALID_OPERAND);
    expect_comma();
  }
  std::int32_t count = 0;
  if (const std::int32_t reg = read_register()) {
    if (reg != CL) fail(INVALID_OPERAND);
    count = SHIFT_BY_CL;
  } else {
    count = read_integer();
    if (count < 1 || count > 31) fail(SHIFT_OUT_OF_RANGE);
  }
  if (double_shift)
    EMIT_DOUBLE_SHIFT(op, present(target), source, count);
  else
    EMIT_SHIFT(op, present(target), count);
}

void data(std::int32_t op) {
  const std::uint8_t size = OPCODE_TABLE[static_cast<std::size_t>(op)].MNEMONIC[1];  // DB, DW, DD
  do {
    if (size == 'B' && ACCEPT_TOKEN(QUOTE_TOKEN)) {
      std::string text;
      for (; CURRENT_TOKEN() != QUOTE_TOKEN; ++DRIVER.TOKEN_CURSOR) {
        if (CURRENT_TOKEN() == END_TOKEN) fail(CLOSING_MISSING);
        text += TOKEN_CHARACTER(CURRENT_TOKEN());
      }
      ++DRIVER.TOKEN_CURSOR;
      for (char c : text) EMIT_DB(static_cast<unsigned char>(c));
      continue;
    }
    const std::int32_t value = read_integer();
    if (size == 'B') EMIT_DB(value & 0xFF);
    else if (size == 'W') EMIT_DW(value & 0xFFFF);
    else EMIT_DD(value);
  } while (ACCEPT_TOKEN(COMMA));
}

void push_pop(std::int32_t op) {
  const std::int32_t start = DRIVER.TOKEN_CURSOR;
  const std::string text = register_text();
  auto segment = std::find_if(SEGMENT_REGISTERS.begin(), SEGMENT_REGISTERS.end(),
                              [&](const SegmentRegister& s) { return s.name == text; });
  if (segment == SEGMENT_REGISTERS.end()) {
    DRIVER.TOKEN_CURSOR = start;
    const Operand operand = read_location(op);
    EMIT_OP_MEM(op, present(operand));
    return;
  }
  const bool pop = OPCODE_LOW_BYTE(op) == 0x58;
  if (pop && segment->name == "CS") fail(INVALID_OPERAND);
  const std::int32_t adjust = pop ? 1 : 0;
  if (segment->second != 0)
    EMIT_DW(segment->first | (segment->second + adjust) << 8);
  else
    EMIT_DB(segment->first + adjust);
}

// CALL $label, CALL [name], CALL 'exact name', CALL name.
void call(std::int32_t op) {
  if (accept_dollar()) {
    CLEAR_OPERAND_FIELDS();
    EMIT_JUMP_TO_LABEL(op, read_label());
    return;
  }
  if (ACCEPT_TOKEN(LEFT_SQUARE)) {
    Operand target;
    if (number_at_cursor()) fail(NUMBER_FOR_NAME);
    if (!AT_NAME()) fail(INVALID_OPERAND);
    read_name(target);
    read_signed_displacement(target.fields.DISPLACEMENT);
    EMIT_OP_MEM(op, present(target));
    if (!ACCEPT_TOKEN(RIGHT_SQUARE)) fail(CLOSING_MISSING);
    return;
  }
  if (ACCEPT_TOKEN(QUOTE_TOKEN)) {
    std::string name;
    for (; CURRENT_TOKEN() != QUOTE_TOKEN; ++DRIVER.TOKEN_CURSOR) {
      if (CURRENT_TOKEN() == END_TOKEN) fail(CLOSING_MISSING);
      name += TOKEN_CHARACTER(CURRENT_TOKEN());
    }
    ++DRIVER.TOKEN_CURSOR;
    // A longer name would be cut by the lookup and call another routine.
    if (name.empty() || name.size() > MAX_STRING_NAME_LENGTH || name.find(' ') != std::string::npos)
      fail(INVALID_OPERAND);
    LOOKUP_NAME_STRING(name);
    SYMBOL_ENTRY& routine = *DRIVER.CURRENT_SYMBOL;
    if (DRIVER.SYMBOL_WAS_NEW) routine.H3 = EXTERNAL_FUNCTION_USAGE;
    routine.H3A |= H3A_C_NAME | H3A_USED | H3A_SET;
    CLEAR_OPERAND_FIELDS();
    EMIT_CALL(&routine);
    return;
  }
  if (AT_NAME()) {
    Operand routine;
    read_name(routine);
    if (DRIVER.SYMBOL_WAS_NEW) routine.symbol->H3 = EXTERNAL_FUNCTION_USAGE;  // a routine without type
    CLEAR_OPERAND_FIELDS();
    EMIT_CALL(routine.symbol);
    return;
  }
  const Operand target = read_location(op);
  EMIT_OP_MEM(op, present(target));
}

// ST(i) with i a constant 0 to 7.
bool read_stack_register(std::int32_t& i) {
  if (CURRENT_TOKEN() != 'S' + LETTER_CLASS || TOKEN_AFTER(1) != 'T' + LETTER_CLASS || TOKEN_AFTER(2) != LEFT_BRACKET)
    return false;
  DRIVER.TOKEN_CURSOR += 3;
  i = read_integer();
  if (i < 0 || i > 7 || !ACCEPT_TOKEN(RIGHT_BRACKET)) fail(BAD_REGISTER);
  return true;
}

void x87(std::int32_t op) {
  std::int32_t i = 0, j = 0;
  if (read_stack_register(j)) {
    if (ACCEPT_TOKEN(COMMA)) {
      i = j;
      if (!read_stack_register(j)) fail(BAD_REGISTER);
    }
    // The comparisons compare ST(0) with ST(j) only.
    if ((i != 0 && j != 0) || ((op == FCOM || op == FCOMP) && i != 0)) fail(BAD_REGISTER);
    if (op == FFREE) std::swap(i, j);  // its one register stands first
    EMIT_X87_ST_ST(op, i, j);
    return;
  }
  if (OPCODE_CLASS(op) == CLASS_X87_REGISTER_PAIR) fail(BAD_REGISTER);
  const Operand operand = read_location(op);
  EMIT_OP_MEM(op, present(operand));
}

void register_from_rm(std::int32_t op) {
  const std::int32_t reg = read_register();
  if (reg == 0) fail(INVALID_OPERAND);
  expect_comma();
  const Operand source = read_location(op);
  EMIT_OP_REG_MEM(op, present(source), reg);
}

// MUL, DIV, IDIV, IMULQ and their sizes name the accumulator first; NEG and
// NOT take their one operand.
void unary(std::int32_t op) {
  const std::int32_t digit = (OPCODE_HIGH_BYTE(op) >> 3) & 7;
  if (digit >= 4) {
    expect_register(accumulator_of(op), SIZE_MISMATCH);
    expect_comma();
  }
  const Operand operand = read_location(op);
  EMIT_OP_MEM(op, present(operand));
}

// IN accumulator,port and OUT port,accumulator; the port DX% or 0 to 255.
void port(std::int32_t op) {
  const std::uint8_t opcode = OPCODE_LOW_BYTE(op);
  const bool in = (opcode & 0x02) == 0;
  std::int32_t port_number = -1;
  auto read_port = [&] {
    if (const std::int32_t reg = read_register()) {
      if (reg != DX) fail(INVALID_OPERAND);
      return;
    }
    port_number = read_integer();
    if (port_number < 0 || port_number > 255) fail(INVALID_OPERAND);
  };
  if (in) {
    expect_register(accumulator_of(op), INVALID_OPERAND);
    expect_comma();
    read_port();
  } else {
    read_port();
    expect_comma();
    expect_register(accumulator_of(op), INVALID_OPERAND);
  }
  if (OPCODE_SIZE_CODE(op) == 1) EMIT_DB(0x66);
  if (port_number < 0) {
    EMIT_DB(opcode);
  } else {
    EMIT_DB(opcode - 8);
    EMIT_DB(port_number);
  }
}

void assemble(std::int32_t op) {
  switch (OPCODE_CLASS(op)) {
    case CLASS_ARITHMETIC:
    case CLASS_MULTIPLY:
    case CLASS_TEST:
    case CLASS_EXCHANGE:
    case CLASS_BIT_TEST: two_operands(op); break;
    case CLASS_NO_OPERAND:
    case CLASS_X87_NO_OPERAND: EMIT_OP(op); break;
    case CLASS_CONDITIONAL_JUMP:
      if (!accept_dollar()) fail(INVALID_LABEL);
      CLEAR_OPERAND_FIELDS();
      EMIT_JUMP_TO_LABEL(op, read_label());
      break;
    case CLASS_INTERRUPT: EMIT_INT(read_integer()); break;
    case CLASS_SHIFT: shift(op, false); break;
    case CLASS_DOUBLE_SHIFT: shift(op, true); break;
    case CLASS_SET:
    case CLASS_INC_DEC: {
      const Operand operand = read_location(op);
      EMIT_OP_MEM(op, present(operand));
      break;
    }
    case CLASS_DATA: data(op); break;
    case CLASS_MOVE: move(op); break;
    case CLASS_PUSH_POP: push_pop(op); break;
    case CLASS_JUMP:
      if (accept_dollar()) {
        CLEAR_OPERAND_FIELDS();
        EMIT_JUMP_TO_LABEL(op, read_label());
      } else {
        const Operand target = read_location(op);
        EMIT_OP_MEM(op, present(target));
      }
      break;
    case CLASS_CALL: call(op); break;
    case CLASS_X87_MEMORY:
    case CLASS_X87_REGISTER_PAIR: x87(op); break;
    case CLASS_REGISTER_FROM_RM: register_from_rm(op); break;
    case CLASS_UNARY: unary(op); break;
    case CLASS_PORT: port(op); break;
    default:  // ENTER, the system instructions and the Weitek coprocessor's
      fail(NOT_IN_CODE_BLOCK);
  }
}

// The instruction number of a mnemonic, 0 when the table has none.
std::int32_t instruction_number(std::string_view mnemonic) {
  auto first = OPCODE_TABLE.begin() + 1;
  auto found = std::lower_bound(first, OPCODE_TABLE.end(), mnemonic,
                                [](const OpcodeRow& row, std::string_view m) { return row.MNEMONIC < m; });
  if (found == OPCODE_TABLE.end() || found->MNEMONIC != mnemonic) return 0;
  return static_cast<std::int32_t>(found - OPCODE_TABLE.begin());
}

// The first word of the line, up to the blank; more than 8 characters give
// an empty word, which no mnemonic matches.
std::string read_mnemonic() {
  std::string word;
  for (; CURRENT_TOKEN() != BLANK && CURRENT_TOKEN() != END_TOKEN; ++DRIVER.TOKEN_CURSOR)
    word += TOKEN_CHARACTER(CURRENT_TOKEN());
  ACCEPT_TOKEN(BLANK);
  return word.size() > 8 ? std::string() : word;
}

void check_line_end() {
  while (ACCEPT_TOKEN(BLANK)) {
  }
  if (at_line_end()) return;
  fail(CURRENT_TOKEN() == COMMA ? TOO_MANY_OPERANDS : INVALID_END);
}

// One line other than EDOC.
void assemble_line(const std::string& mnemonic) {
  if (mnemonic == "DAC") {
    if (at_line_end()) fail(OPERAND_MISSING);
    Operand operand;
    read_memory(operand);
    EMIT_DAC(present(operand));
  } else if (auto rounding = std::find(ROUNDING_NAMES.begin(), ROUNDING_NAMES.end(), mnemonic);
             (mnemonic.starts_with("FC") || mnemonic.starts_with("FR")) && rounding != ROUNDING_NAMES.end()) {
    EMIT_SET_ROUNDING(static_cast<std::int32_t>(rounding - ROUNDING_NAMES.begin()));
  } else if (const std::int32_t op = mnemonic.empty() ? 0 : instruction_number(mnemonic)) {
    assemble(op);
  } else {
    fail(INVALID_MNEMONIC);
  }
  check_line_end();
}

}  // namespace

void INLINE_ASSEMBLER() {
  if (EMIT.PEEPHOLE_QUEUE_ON) PEEPHOLE_OPTIMISER(0, 1);
  const std::int32_t queue_was_on = EMIT.PEEPHOLE_QUEUE_ON;
  EMIT.PEEPHOLE_QUEUE_ON = 0;
  DRIVER.CODE_MODE = 1;
  // Machine code may change any variable: the loop optimiser must know.
  NOTE_UNTRACKED_LOOP_CHANGE();
  for (;;) {
    CLEAR_OPERAND_FIELDS();
    EMIT.LISTING_COMMENT = nullptr;
    READ_STATEMENT();
    if (DRIVER.SOURCE_EOF) return;
    if (DRIVER.PENDING_MESSAGE != 0) {
      if (DRIVER.PENDING_MESSAGE > 0) REPORT_ERROR(DRIVER.PENDING_MESSAGE);
      continue;
    }
    const std::string mnemonic = read_mnemonic();
    if (mnemonic == "EDOC") break;
    try {
      assemble_line(mnemonic);
    } catch (const LineError&) {
      CLEAR_OPERAND_FIELDS();
    }
  }
  DRIVER.CODE_MODE = 0;
  EMIT.PEEPHOLE_QUEUE_ON = queue_was_on;
}

}  // namespace korvo
