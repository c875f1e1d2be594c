/*
 * Emits code that converts values between types, moves CHARACTER strings, combines ST0 with an
 * operand and multiplies by constants, and finds the register that holds a value. The routines
 * communicate through CODEGEN: a caller sets the operand cursor, opcode and displacement, emits,
 * and takes the value from RESULT_REGISTER. The register model must follow the emitted code, so
 * x87 loads and popping stores are paired with PUSH_80287_STACK and POP_80287_STACK.
 * HANDLE_TYPE_CONVERSION evaluates its operand, builds complex results in memory and leaves the
 * rest to CONVERT_VALUE_TYPE, which chooses by the classes of source and target.
 */
#include "compiler/codegen/conversions.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "compiler/codegen/check_sequences.h"
#include "compiler/codegen/instruction_numbers.h"
#include "compiler/codegen/operand_instructions.h"
#include "compiler/codegen/register_model.h"
#include "compiler/codegen/tree_generator.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/expr/tree_records.h"

namespace korvo {
namespace {

// LOGICAL values convert as integers of the same size do, by widening or narrowing moves.
bool integer_like(std::uint32_t type) { return IS_INTEGER_TYPE(type) || IS_LOGICAL_TYPE(type); }

std::int32_t load_of(std::uint32_t type) {
  return op::BY_SIZE(TYPE_BYTE_SIZE(type), op::MOVB, op::MOVH, op::MOV);
}

std::int32_t x87_load(std::uint32_t type) { return SINGLE_PRECISION(type) ? op::FLD : op::DFLD; }
std::int32_t x87_store(std::uint32_t type) { return SINGLE_PRECISION(type) ? op::FSTP : op::DFSTP; }

// The type sits in bits 8 to 11 of the operand's first word, so it must be below 16 or it would
// spill into the bits above. The change is made in the tree itself, and code that reads the
// operand afterwards sees the new type.
void retype(Word* operand, std::uint32_t type) {
  operand[0] = (operand[0] & ~Word{0xF00}) | static_cast<Word>(type) << 8;
}

// op on the operand at `operand` (displacement as given).
void on_operand(Word* operand, std::int32_t opcode, std::int32_t displacement = 0) {
  CODEGEN.TREE_OPERAND_CURSOR = operand;
  CODEGEN.CURRENT_OPCODE = opcode;
  CODEGEN.OPERAND_DISPLACEMENT = displacement;
}

// An INTEGER*1 value widened into a 32-bit register and stored into a new
// INTEGER*4 temporary, for the x87 forms that have no byte operand.
SYMBOL_ENTRY* byte_through_temporary() {
  // The request has to be set before FETCH_VALUE, which then delivers the byte already extended to
  // 32 bits.
  CODEGEN.GEN.EXTEND_TO_32 = 1;
  FETCH_VALUE();
  auto reg = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
  SYMBOL_ENTRY* temporary = NEW_VALUE_TEMPORARY(I4TYPE);
  EMIT_OP_MEM_REG(op::MOV, temporary, REGISTER_32(reg));
  return temporary;
}

// The range-tested narrowing of an INTEGER value under the check options.
void checked_narrowing(std::uint32_t source, std::uint32_t target) {
  Word* operand = CODEGEN.TREE_OPERAND_CURSOR;
  SYMBOL_ENTRY* value = SYMBOL_OF(operand);
  FETCH_VALUE();
  auto reg = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
  const bool byte_target = target == I1TYPE;
  // On the 386 only EAX, ECX, EDX and EBX have a low byte register, so a value in a later register
  // is copied to one that has before its low byte can be taken.
  if (byte_target && REGISTER_32(reg) > EBX) {
    std::int32_t copy = REGISTER_IN_TYPE(ALLOCATE_BYTE_REGISTER(), source);
    EMIT_OP_REG_REG(load_of(source), copy, reg);
    reg = copy;
  }
  LOCK_REGISTER(reg);
  // The register that was locked first is remembered, because reg may move on to a copy and both
  // locks must be released.
  std::int32_t first = reg;
  if (IS_VALUE_TEMPORARY(value) && value->H5 > 0) {
    // The value stays where it is for its later uses; the test works on a copy.
    std::int32_t copy =
        REGISTER_IN_TYPE(byte_target ? ALLOCATE_BYTE_REGISTER() : ALLOCATE_REGISTER(), source);
    EMIT_OP_REG_REG(load_of(source), copy, reg);
    reg = copy;
    LOCK_REGISTER(reg);
  }
  // The source is still locked here, so the result gets a different register and survives the
  // test, which destroys reg.
  ALLOCATE_RESULT_REGISTER(target);
  auto result = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
  UNLOCK_REGISTER(reg);
  if (first != reg) UNLOCK_REGISTER(first);
  EMIT_OP_REG_REG(load_of(target), result, REGISTER_IN_TYPE(reg, target));
  FREE_REGISTER(reg);
  const std::int32_t size = TYPE_BYTE_SIZE(source);
  // Adding the bias maps the valid range onto 0 to 255 (or 65535), so one unsigned comparison
  // tests both ends. For a byte, 127 becomes 255 and passes, 200 becomes 328 and fails, and -129
  // becomes -1, which as an unsigned number is far above 255. JBE is therefore the condition for a
  // value in range.
  EMIT.OPERANDS.IMMEDIATE = byte_target ? 128 : 32768;
  EMIT_OP_REG_REG(op::BY_SIZE(size, op::ADDB, op::ADDH, op::ADD), reg, IMMEDIATE_OPERAND);
  EMIT.OPERANDS.IMMEDIATE = byte_target ? 255 : 65535;
  EMIT_OP_REG_REG(op::BY_SIZE(size, op::CMPB, op::CMPH, op::CMP), reg, IMMEDIATE_OPERAND);
  EMIT_CHECK_FAILURE_CALL(op::JBE, OVERFLOW_FAILURE);
  CODEGEN.RESULT_REGISTER = result;
  retype(operand, target);
}

void integer_to_floating(std::uint32_t source) {
  // Room is made before the load is emitted, and the model's push follows it, so that the model's
  // ST0 is the value just loaded.
  MAKE_ROOM_ON_X87_STACK();
  if (source == I1TYPE) {
    SYMBOL_ENTRY* temporary = byte_through_temporary();
    EMIT_OP_MEM(op::FILD, temporary);
  } else {
    CODEGEN.CURRENT_OPCODE = source == I2TYPE ? op::FILDH : op::FILD;
    EMIT_OPERAND_ONLY();
  }
  PUSH_80287_STACK();
  CODEGEN.RESULT_REGISTER = ST0;
}

// FISTP rounds as the control word says, while Fortran conversion drops the fraction: 2.7 gives 2
// and -2.7 gives -2. The mode is therefore switched to truncation around the store and put back
// afterwards.
void floating_to_integer(std::uint32_t target) {
  FETCH_VALUE();
  FREE_X87_TOP_FOR_RESULT();
  EMIT.LISTING_COMMENT = "Set truncate toward zero mode|";
  EMIT_SET_ROUNDING(1);
  // The x87 has no byte store, so a one-byte target goes through a 16-bit temporary, and the final
  // load takes its low byte, which comes first in memory.
  const bool short_target = TYPE_BYTE_SIZE(target) <= 2;
  SYMBOL_ENTRY* temporary = NEW_VALUE_TEMPORARY(short_target ? I2TYPE : I4TYPE);
  EMIT_OP_MEM(short_target ? op::FISTPH : op::FISTP, temporary);
  POP_80287_STACK();
  // The coprocessor runs alongside the CPU; WAIT makes sure the integer has reached the temporary
  // before the CPU loads it.
  EMIT_OP(op::WAIT);
  EMIT.LISTING_COMMENT = "Reset rounding control word|";
  EMIT_SET_ROUNDING(0);
  ALLOCATE_RESULT_REGISTER(target);
  EMIT_OP_REG_MEM(load_of(target), temporary, static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER));
}

// ---- The CHARACTER move --------------------------------------------------------

void fill_register(std::int32_t reg, std::int32_t value, std::int32_t opcode) {
  EMIT.OPERANDS.IMMEDIATE = value;
  EMIT_OP_REG_REG(opcode, reg, IMMEDIATE_OPERAND);
}

// n bytes by single-byte, 16-bit and double-word string instructions,
// repeated through ECX above three double words.
void string_loop(std::int32_t n, std::int32_t byte_op, std::int32_t half_op, std::int32_t word_op) {
  // EDI, and ESI for a move, must already be loaded; the string instructions advance them. For n =
  // 23 this gives one byte, one 16-bit unit and five double words under REP with ECX = 5; for n =
  // 15 the three double words are written out and ECX is left alone. Zero emits nothing.
  if (n & 1) {
    EMIT_OP(byte_op);
    --n;
  }
  if (n & 2) {
    EMIT_OP(half_op);
    n -= 2;
  }
  std::int32_t words = n / 4;
  if (words > 3) {
    FREE_REGISTER(ECX);
    fill_register(ECX, words, op::MOV);
    EMIT_OP(op::REP);
    EMIT_OP(word_op);
  } else {
    for (std::int32_t k = 0; k < words; ++k) EMIT_OP(word_op);
  }
}

// EDI must point at the first byte to fill. After string_loop has copied the front of a string it
// already does, which is how MOVE_CHARACTER pads.
void blank_fill(std::int32_t n) {
  FREE_REGISTER(EAX);
  if (n == 1 || n == 2 || n == 4) {
    // With EDI as the base, REGISTER_INDIRECT_ENTRY stands for the memory EDI points to, so a
    // single immediate store does the work.
    EMIT.OPERANDS.BASE = EDI;
    EMIT.OPERANDS.IMMEDIATE = n == 1 ? 0x20 : n == 2 ? 0x2020 : 0x20202020;
    EMIT_OP_MEM_REG(op::BY_SIZE(n, op::MOVB, op::MOVH, op::MOV), EMIT.REGISTER_INDIRECT_ENTRY,
                    IMMEDIATE_OPERAND);
    return;
  }
  // All four bytes of EAX are blanks, so the byte, 16-bit and double-word stores can share the one
  // value.
  fill_register(EAX, 0x20202020, op::MOV);
  string_loop(n, op::STOSB, op::STOSH, op::STOS);
}

// LEA reg,operand into a register that is freed first and stays locked.
void load_address(std::int32_t reg, Word* operand, std::int32_t check) {
  FREE_AND_LOCK_REGISTER(reg);
  on_operand(operand, op::LEA);
  CODEGEN.CHECK_OPERAND_ADDRESS = check;
  CODEGEN.RESULT_REGISTER = reg;
  EMIT_REG_FROM_OPERAND();
}

// The length is widened to 32 bits because the string instructions and the run-time routine use
// the whole register as a count.
void load_length(std::int32_t reg, SYMBOL_ENTRY* length) {
  MAKE_NAME_OPERAND(length);
  LOAD_REGISTER_WIDENED(reg);
}

// A CHARACTER operand's length is in the word before it. Zero means that no usable constant is
// known, so callers must test for p > 0 before treating the result as a length.
std::int32_t constant_length(const Word* operand) {
  Word length = operand[-1];
  return length > 0 && length <= 0x7FFFFFFF ? static_cast<std::int32_t>(length) : 0;
}

// Where a CHARACTER operand lies, when the compiler knows it: a variable,
// or an element or substring of one at a constant offset. Its base is null
// otherwise.
struct KnownPlace {
  const SYMBOL_ENTRY* base = nullptr;
  std::int32_t offset = 0;
};

KnownPlace known_place(const Word* operand) {
  const Word kind = OPERAND_KIND(operand[0]);
  if (kind != NAME_OPERAND && kind != SUBSTRING_OPERAND && kind != ARRAY_OPERAND) return {};
  const SYMBOL_ENTRY* entry = SYMBOL_OF(operand);
  if (!entry) return {};
  if ((entry->KIND & KIND_MASK) == NAME_KIND) return {entry, 0};
  // For such an element H4 points to the variable's entry and ADDRESS is the offset within it,
  // which makes two parts of one variable comparable by offset.
  if (entry->KIND == CONSTANT_OFFSET_ELEMENT) {
    const SYMBOL_ENTRY* base = POINTER_OF<const SYMBOL_ENTRY>(entry->H4);
    if (base && (base->KIND & KIND_MASK) == NAME_KIND) return {base, static_cast<std::int32_t>(entry->ADDRESS)};
  }
  return {};
}

// Constant-length parts of one variable whose bytes overlap without being
// the same string: copied in line from the front, the source would be
// overwritten before it is read.
bool overlapping_parts(const Word* destination, const Word* source, std::int32_t p, std::int32_t q) {
  const KnownPlace to = known_place(destination);
  const KnownPlace from = known_place(source);
  // An unknown place answers false. So do equal offsets: copying a string onto itself from the
  // front changes nothing.
  if (!to.base || to.base != from.base || to.offset == from.offset) return false;
  // Only the shorter length is copied, so only that many bytes can collide. With 4 bytes moved
  // from offset 0 to offset 2, 2 < 4 and 0 < 6 both hold and the parts overlap; to offset 4 the
  // first test fails.
  const std::int32_t moved = std::min(p, q);
  return to.offset < from.offset + moved && from.offset < to.offset + moved;
}

// The short forms: 1, 2, 4 or 8 bytes through registers or immediates.
void short_move(Word* destination, Word* source, std::int32_t p) {
  // The caller guarantees p <= q, so the source supplies every byte and no blanks are needed; a
  // longer source is cut off.
  const std::int32_t check = DRIVER.CHECK_LEVEL > 0;
  auto store = [&](std::int32_t opcode, std::int32_t displacement) {
    on_operand(destination, opcode, displacement);
    CODEGEN.FORCE_MEMORY_OPERAND = 1;
    CODEGEN.CHECK_OPERAND_ADDRESS = check;
  };
  if (OPERAND_KIND(source[0]) == CONSTANT_OPERAND) {
    const SYMBOL_ENTRY& literal = *SYMBOL_OF(source);
    // The literal is copied into a zeroed buffer, limited to its own length, so that the reads
    // below stay within the eight bytes whatever p is.
    std::array<std::uint8_t, 8> bytes{};
    std::memcpy(bytes.data(), POINTER_OF<const void>(literal.H4),
                static_cast<std::size_t>(std::min<Word>(literal.CHLEN, p)));
    // One pass serves lengths up to 4, and a second pass at displacement 4 serves length 8. On a
    // little-endian host "AB" becomes the immediate 0x4241, which puts A at the lower address.
    for (std::int32_t at = 0; at < p; at += 4) {
      std::int32_t word = 0;
      std::memcpy(&word, bytes.data() + at, static_cast<std::size_t>(std::min(p, 4)));
      if (p == 1) word = static_cast<std::uint8_t>(word);
      if (p == 2) word = static_cast<std::uint16_t>(word);
      store(op::BY_SIZE(std::min(p, 4), op::MOVB, op::MOVH, op::MOV), at);
      CODEGEN.OPERAND_IMMEDIATE = word;
      EMIT_OPERAND_WITH_IMMEDIATE();
    }
    return;
  }
  if (p == 8) {
    // Both halves are loaded before either is stored, so no store can change source bytes that are
    // still to be read. Locking the first register keeps the second allocation from returning it
    // again.
    std::int32_t high = ALLOCATE_REGISTER();
    LOCK_REGISTER(high);
    std::int32_t low = ALLOCATE_REGISTER();
    LOCK_REGISTER(low);
    for (auto [reg, displacement] : {std::pair{high, 4}, std::pair{low, 0}}) {
      on_operand(source, op::MOV, displacement);
      CODEGEN.RESULT_REGISTER = reg;
      EMIT_REG_FROM_OPERAND();
    }
    for (auto [reg, displacement] : {std::pair{high, 4}, std::pair{low, 0}}) {
      store(op::MOV, displacement);
      CODEGEN.RESULT_REGISTER = reg;
      EMIT_OPERAND_FROM_REG();
    }
    UNLOCK_REGISTER(high);
    UNLOCK_REGISTER(low);
    return;
  }
  // Register numbers run in groups of eight: adding 8 to a 32-bit register's number names its
  // 16-bit part and adding 16 its low byte. The byte form needs a register that has a low byte,
  // hence the separate allocator.
  std::int32_t reg = p == 1   ? ALLOCATE_BYTE_REGISTER() + 16
                     : p == 2 ? ALLOCATE_REGISTER() + 8
                              : ALLOCATE_REGISTER();
  std::int32_t opcode = op::BY_SIZE(p, op::MOVB, op::MOVH, op::MOV);
  on_operand(source, opcode);
  CODEGEN.RESULT_REGISTER = reg;
  EMIT_REG_FROM_OPERAND();
  store(opcode, 0);
  CODEGEN.RESULT_REGISTER = reg;
  EMIT_OPERAND_FROM_REG();
}

// Only a literal of exactly one blank qualifies; a literal of several blanks is moved like any
// other string.
bool blank_constant(const Word* operand) {
  if (OPERAND_KIND(operand[0]) != CONSTANT_OPERAND) return false;
  const SYMBOL_ENTRY& literal = *SYMBOL_OF(operand);
  return literal.CHLEN == 1 && *POINTER_OF<const char>(literal.H4) == ' ';
}

std::int32_t combining_memory_form(std::int32_t operator_code, std::uint32_t type) {
  static constexpr std::array<std::array<std::int32_t, 5>, 4> TABLE = {{
      // I1 (through a temporary), I2, I4, R4, R8
      {op::FIMUL, op::FIMULH, op::FIMUL, op::FMUL, op::DFMUL},
      {op::FIADD, op::FIADDH, op::FIADD, op::FADD, op::DFADD},
      {op::FISUB, op::FISUBH, op::FISUB, op::FSUB, op::DFSUB},
      {op::FIDIV, op::FIDIVH, op::FIDIV, op::FDIV, op::DFDIV},
  }};
  // The rows follow operator codes 8 to 11: multiply, add, subtract, divide. A code outside that
  // range is clamped to the nearest row, which keeps the index inside the table.
  std::size_t row = static_cast<std::size_t>(std::clamp(operator_code, 8, 11) - 8);
  std::size_t column = type == I1TYPE           ? 0
                       : type == I2TYPE         ? 1
                       : type == I4TYPE         ? 2
                       : SINGLE_PRECISION(type) ? 3
                                                : 4;
  return TABLE[row][column];
}

// The popping forms write to ST1 and then pop, so subtraction and division need the reversed
// instruction to keep ST0 as the left operand. With ST0 = 7 and ST1 = 2, FSUB leaves 5 in ST0;
// FSUBRP puts 7 - 2 in ST1, and the pop makes that 5 the new ST0.
std::int32_t combining_register_form(std::int32_t operator_code, bool popping) {
  switch (operator_code) {
    case MULTIPLY_OP:
      return popping ? op::FMULP : op::FMUL;
    case MINUS_OP:
      return popping ? op::FSUBRP : op::FSUB;
    case DIVIDE_OP:
      return popping ? op::FDIVRP : op::FDIV;
    default:
      return popping ? op::FADDP : op::FADD;
  }
}

// After an operation ST0 holds a new result that belongs to no symbol yet. If the old entries
// stayed, FIND_VALUE_REGISTER would still report the former value there.
void clear_top_slot() {
  RegisterModel& model = CODEGEN.REGISTER_MODEL;
  model.GRINF[FIRST_X87_SLOT] = nullptr;
  model.GRINF1[FIRST_X87_SLOT] = nullptr;
  model.GRAUXINF[FIRST_X87_SLOT] = 0;
}

// Computes destination = base + index * 2^scale_code in one instruction, leaving base and index
// unchanged unless one of them is the destination.
void lea_scaled(std::int32_t destination, std::int32_t base, std::int32_t index, std::int32_t scale_code) {
  EMIT.OPERANDS.BASE = base;
  EMIT.OPERANDS.INDEX = index;
  EMIT.OPERANDS.SCALE = scale_code;
  EMIT_OP_REG_MEM(op::LEA, EMIT.REGISTER_INDIRECT_ENTRY, destination);
}

std::int32_t scale_code_of(std::int32_t factor) { return factor == 2 ? 1 : factor == 4 ? 2 : 3; }

void shift_left(std::int32_t reg, std::int32_t count) {
  if (count == 0) return;
  EMIT.OPERANDS.BASE = reg;
  EMIT_SHIFT(op::SHL, nullptr, count);
}

}  // namespace

// ---- The Type conversion record -------------------------------------------------------

void HANDLE_TYPE_CONVERSION() {
  Word* record = CODEGEN.GEN.CURRENT_RECORD;
  if (!EVALUATE_RECORD_OPERAND(1)) return;
  Word* operand = OPERAND(record, 1);
  std::uint32_t source = OPERAND_TYPE(operand[0]);
  const std::uint32_t target = RECORD_TYPE(record);
  if (IS_COMPLEX_TYPE(source) && !IS_COMPLEX_TYPE(target)) {
    // The real part: no instruction of its own.
    source -= 2;
    retype(operand, source);
  }
  if (IS_COMPLEX_TYPE(target)) {
    CHOOSE_RESULT_OPERAND(target, 0);
    Word* result = CODEGEN.GEN.RESULT_OPERAND;
    if (IS_COMPLEX_TYPE(source)) {
      // Each part is loaded and stored in turn, with the displacement scaled separately on each
      // side: from single to double precision, the imaginary part goes from offset 4 to offset 8.
      // R4TYPE merely asks for an x87 register, which holds either precision.
      for (std::int32_t part : {1, 0}) {
        ALLOCATE_RESULT_REGISTER(R4TYPE);
        on_operand(operand, x87_load(source), part * PART_SIZE(source));
        EMIT_OPERAND_ONLY();
        PUSH_80287_STACK();
        on_operand(result, x87_store(target), part * PART_SIZE(target));
        EMIT_OPERAND_ONLY();
        POP_80287_STACK();
      }
    } else {
      ALLOCATE_RESULT_REGISTER(R4TYPE);
      // A real or integer source has no imaginary part, so zero is stored there first; the
      // converted value then goes into the real part.
      EMIT_OP(op::FLDZ);
      PUSH_80287_STACK();
      on_operand(result, x87_store(target), PART_SIZE(target));
      EMIT_OPERAND_ONLY();
      POP_80287_STACK();
      CODEGEN.TREE_OPERAND_CURSOR = operand;
      // target - 2 is the real type with the target's precision.
      CONVERT_VALUE_TYPE(source, target - 2);
      KEEP_X87_TOP_FOR_LATER_USES();
      on_operand(result, x87_store(target));
      EMIT_OPERAND_ONLY();
      POP_80287_STACK();
    }
    // The last x87 store must be complete before CPU instructions read the result from memory.
    EMIT_OP(op::WAIT);
    COMPLETE_IN_RESULT_OPERAND();
    return;
  }
  CODEGEN.TREE_OPERAND_CURSOR = operand;
  CONVERT_VALUE_TYPE(source, target);
  if (IS_FLOATING_TYPE(source) && IS_FLOATING_TYPE(target)) {
    // A temporary that the operand still needs is stored; ST0 becomes the result's.
    CODEGEN.STORE_WITHOUT_POP = 1;
    FREE_REGISTER(static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER));
    CODEGEN.STORE_WITHOUT_POP = 0;
  }
  COMPLETE_RECORD_VALUE();
}

// Converts the operand at the cursor and leaves the value in RESULT_REGISTER; completing the
// record is the caller's task. Complex types must have been dealt with before the call, since no
// branch here handles a second part.
void CONVERT_VALUE_TYPE(std::uint32_t source, std::uint32_t target) {
  Word* operand = CODEGEN.TREE_OPERAND_CURSOR;
  if (integer_like(source) && integer_like(target)) {
    if (TYPE_BYTE_SIZE(target) > TYPE_BYTE_SIZE(source)) {
      ALLOCATE_RESULT_REGISTER(target);
      // The sign is extended: a byte of 0xFF, -1, becomes 0xFFFFFFFF. The operand is retyped only
      // after the instruction is emitted, because the move must read it at its source size.
      CODEGEN.CURRENT_OPCODE =
          TYPE_BYTE_SIZE(target) == 4 ? (TYPE_BYTE_SIZE(source) == 1 ? op::MOVSXB : op::MOVSX) : op::MOVSXBH;
      auto reg = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
      EMIT_REG_FROM_OPERAND();
      CODEGEN.RESULT_REGISTER = reg;
      retype(operand, target);
      return;
    }
    // Only INTEGER sources that really lose bytes are range-tested, and only under the check
    // options; LOGICAL values and equal sizes take the plain move below.
    if (IS_INTEGER_TYPE(source) && (target == I1TYPE || target == I2TYPE) &&
        TYPE_BYTE_SIZE(target) < TYPE_BYTE_SIZE(source) && DRIVER.CHECK_LEVEL > 0) {
      checked_narrowing(source, target);
      return;
    }
    // Here the new type is set before the load, so the operand is read at the target's size. The
    // low bytes come first in memory, so an INTEGER*4 holding 0x00012345 yields 0x2345 as
    // INTEGER*2.
    retype(operand, target);
    ALLOCATE_RESULT_REGISTER(target);
    CODEGEN.CURRENT_OPCODE = load_of(target);
    auto reg = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
    EMIT_REG_FROM_OPERAND();
    CODEGEN.RESULT_REGISTER = reg;
    return;
  }
  if (integer_like(source)) {
    integer_to_floating(source);
    return;
  }
  if (integer_like(target)) {
    floating_to_integer(target);
    return;
  }
  FETCH_VALUE();  // between precisions the x87 register holds both
}

void MOVE_CHARACTER(Word* destination, Word* source, SYMBOL_ENTRY* destination_length,
                    SYMBOL_ENTRY* source_length, std::int32_t check) {
  // Zero in p or q stands for a length known only at run time. That decides between code written
  // out in line for fixed lengths and code that loads the length symbols.
  const std::int32_t p = constant_length(destination);
  const std::int32_t q = constant_length(source);
  // A single blank fills the whole destination, whatever its length. Length 1 is left to
  // short_move, which stores it as an immediate without loading EDI.
  if (blank_constant(source) && p != 1) {
    load_address(EDI, destination, check);
    if (p > 0) {
      blank_fill(p);
    } else {
      load_length(ECX, destination_length);
      // REP STOSB counts ECX down to zero, so the length just loaded does not survive and the
      // register is given up beforehand. A zero length stores nothing.
      FREE_REGISTER(ECX);
      FREE_REGISTER(EAX);
      fill_register(AL, 0x20, op::MOVB);
      EMIT_OP(op::REP);
      EMIT_OP(op::STOSB);
    }
    UNLOCK_REGISTER(EDI);
    return;
  }
  const bool overlap = p > 0 && q > 0 && overlapping_parts(destination, source, p, q);
  if (!overlap && p > 0 && q > 0 && p <= q && (p == 1 || p == 2 || p == 4 || p == 8)) {
    short_move(destination, source, p);
    return;
  }
  load_address(EDI, destination, check);
  load_address(ESI, source, 0);
  if (overlap) {
    // The run time copies overlapping strings as if through a buffer, and
    // under the checks refuses them as it does when the bounds are variable.
    for (auto [reg, length] : {std::pair{ECX, p}, std::pair{EDX, q}}) {
      // The run-time routine takes the destination in EDI, the source in ESI, and their lengths in
      // ECX and EDX.
      FREE_AND_LOCK_REGISTER(reg);
      fill_register(reg, length, op::MOV);
    }
    FREE_ALL_REGISTERS();
    EMIT_CALL(RUNTIME_ROUTINE(DRIVER.CHECK_LEVEL > 0 ? "CHECK_CCOPY@" : "CCOPY@", EXTERNAL_FUNCTION_USAGE));
    for (std::int32_t reg : {EDX, ECX, ESI, EDI}) UNLOCK_REGISTER(reg);
    return;
  }
  if (p > 0 && q > 0) {
    // With p = 10 and q = 4, one double word is moved and six blanks follow at the advanced EDI,
    // as a 16-bit and a double-word store. With p < q only p bytes are moved, which truncates the
    // source.
    string_loop(std::min(p, q), op::MOVSB, op::MOVSH, op::MOVS);
    if (p > q) blank_fill(p - q);
  } else {
    // The same length symbol on both sides proves the lengths equal without their value being
    // known, so a plain REP MOVSB is enough.
    const bool same_length = destination_length == source_length;
    if (!same_length) {
      load_length(EDX, source_length);
      LOCK_REGISTER(EDX);
    }
    load_length(ECX, destination_length);
    LOCK_REGISTER(ECX);
    if (same_length) {
      EMIT_OP(op::REP);
      EMIT_OP(op::MOVSB);
    } else {
      // Unequal lengths: the run time truncates or pads with blanks.
      FREE_ALL_REGISTERS();
      EMIT_CALL(RUNTIME_ROUTINE(DRIVER.CHECK_LEVEL > 0 ? "CHECK_CCOPY@" : "CCOPY@", EXTERNAL_FUNCTION_USAGE));
      UNLOCK_REGISTER(EDX);
    }
    UNLOCK_REGISTER(ECX);
  }
  UNLOCK_REGISTER(ESI);
  UNLOCK_REGISTER(EDI);
}

// ---- Combining, widening, multiplying ------------------------------------------------

void X87_COMBINE_WITH_OPERAND(std::uint32_t type, std::int32_t keep) {
  Word* operand = CODEGEN.TREE_OPERAND_CURSOR;
  // The word before the operand holds the operator that joins it to the value so far; ST0 is the
  // left operand. A nonzero keep asks that an operand found on the x87 stack stay there.
  const auto operator_code = static_cast<std::int32_t>(operand[-1]);
  SYMBOL_ENTRY* value = SYMBOL_OF(operand);
  bool widened = true;
  std::int32_t reg = IS_FLOATING_TYPE(type) ? FIND_VALUE_REGISTER(value, type, widened) : 0;
  if (!IS_X87_REGISTER(reg)) {
    // If ST0 holds a temporary with later uses, it is saved before the operation overwrites it.
    // The store must not pop, because ST0 is still the left operand.
    if (CODEGEN.RESULT_REGISTER > 0) {
      CODEGEN.STORE_WITHOUT_POP = 1;
      FREE_REGISTER(static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER));
      CODEGEN.STORE_WITHOUT_POP = 0;
    }
    // Fetching the byte below overwrites RESULT_REGISTER, so the x87 register is remembered and
    // put back.
    const Word result = CODEGEN.RESULT_REGISTER;
    if (type == I1TYPE) {
      SYMBOL_ENTRY* temporary = byte_through_temporary();
      EMIT_OP_MEM(combining_memory_form(operator_code, I4TYPE), temporary);
      CODEGEN.RESULT_REGISTER = result;
    } else {
      CODEGEN.CURRENT_OPCODE = combining_memory_form(operator_code, type);
      EMIT_OPERAND_ONLY();
    }
    clear_top_slot();
    return;
  }
  reg = REALISE_PHANTOM_REGISTER(reg);
  const std::int32_t i = reg - ST0;
  const bool temporary = IS_VALUE_TEMPORARY(value);
  // H5 counts the uses still to come. A temporary in ST1 with H5 = 2 drops to 1 and stays on the
  // stack; with H5 = 1 it drops to 0 and can be popped by the operation.
  if (temporary && !keep && value->H5 > 0) --value->H5;
  if ((temporary && value->H5 > 0) || i != 1 || keep) {
    EMIT_X87_ST_ST(combining_register_form(operator_code, false), 0, i);
    clear_top_slot();
    return;
  }
  // Its last use sits in ST1: the popping form leaves ST0 op operand in ST0.
  FREE_REGISTER(ST0 + 1);
  EMIT_X87_ST_ST(combining_register_form(operator_code, true), 1, 0);
  POP_80287_STACK();
  clear_top_slot();
}

void LOAD_REGISTER_WIDENED(std::int32_t reg) {
  Word* operand = CODEGEN.TREE_OPERAND_CURSOR;
  SYMBOL_ENTRY* value = SYMBOL_OF(operand);
  const std::uint32_t type = OPERAND_TYPE(operand[0]);
  const std::int32_t slot = SLOT_OF_REGISTER(reg);
  RegisterModel& model = CODEGEN.REGISTER_MODEL;
  // The value may already be in the wanted register. Then it is only extended in place, and its
  // use is counted here because no operand is emitted on this path.
  if (model.GRINF[static_cast<std::size_t>(slot)] == value ||
      model.GRINF1[static_cast<std::size_t>(slot)] == value) {
    if (IS_VALUE_TEMPORARY(value) && value->H5 > 0) --value->H5;
    if (type == I1TYPE) EMIT_OP_REG_REG(op::MOVSXB, reg, REGISTER_IN_TYPE(reg, I1TYPE));
    if (type == I2TYPE) EMIT_OP_REG_REG(op::MOVSX, reg, REGISTER_IN_TYPE(reg, I2TYPE));
    // The register now serves the caller's sequence, so the model stops treating it as the value's
    // home.
    FREE_REGISTER(reg);
    return;
  }
  FREE_REGISTER(reg);
  CODEGEN.CURRENT_OPCODE = type == I1TYPE ? op::MOVSXB : type == I2TYPE ? op::MOVSX : op::MOV;
  CODEGEN.RESULT_REGISTER = reg;
  EMIT_REG_FROM_OPERAND();
}

// Multiplies reg in place using LEA, NEG and SHL. False means that nothing was emitted and the
// caller must multiply in another way.
bool MULTIPLY_BY_CONSTANT(std::int32_t reg, std::int32_t k) {
  if (k == 0) {
    EMIT_CLEAR_REGISTER(reg);
    return true;
  }
  // k is split into an odd factor and a power of two: 40 is 5 * 8, so LEA multiplies by 5 and a
  // shift by 3 completes it. The loop ends because zero has already been handled.
  std::int32_t zeros = 0;
  while (((static_cast<std::uint32_t>(k) >> zeros) & 1) == 0) ++zeros;
  const std::int32_t odd = k >> zeros;
  auto single_lea = [reg](std::int32_t factor) {
    // reg + reg * (factor - 1): a factor of 5 uses scale 4, and a factor of 1 needs no
    // instruction.
    if (factor != 1) lea_scaled(reg, reg, reg, scale_code_of(factor - 1));
  };
  if (odd == -1) {
    EMIT_OP_REG(op::NEG, reg);
    shift_left(reg, zeros);
    return true;
  }
  if (zeros == 0 && (odd == -3 || odd == -5 || odd == -9)) {
    EMIT_OP_REG(op::NEG, reg);
    single_lea(-odd);
    return true;
  }
  if (odd == 1 || odd == 3 || odd == 5 || odd == 9) {
    single_lea(odd);
    shift_left(reg, zeros);
    return true;
  }
  // The first LEA makes partial = reg * (1 + s1); the second adds s2 times either the original or
  // partial. So 7 is 3 + 4 * 1 with the original kept, and 45 is 5 + 8 * 5 from partial alone.
  struct TwoStep {
    std::int32_t k, s1, s2;
    bool second_register;
  };
  static constexpr TwoStep TWO_STEPS[] = {{7, 2, 4, true},   {11, 2, 8, true}, {13, 4, 8, true},
                                          {15, 2, 4, false}, {17, 8, 8, true}, {25, 4, 4, false},
                                          {45, 4, 8, false}, {81, 8, 8, false}};
  // The two-step forms are used only without a remaining shift: 7 is found in the table, 14 is
  // refused.
  if (zeros != 0) return false;
  for (const TwoStep& step : TWO_STEPS) {
    if (step.k != odd) continue;
    std::int32_t partial = reg;
    if (step.second_register) {
      // The second LEA still needs the original value, so reg is locked to make partial a
      // different register.
      LOCK_REGISTER(reg);
      partial = ALLOCATE_REGISTER();
      UNLOCK_REGISTER(reg);
    }
    lea_scaled(partial, reg, reg, scale_code_of(step.s1));
    lea_scaled(reg, partial, step.second_register ? reg : partial, scale_code_of(step.s2));
    return true;
  }
  return false;
}

// FXCH exchanges ST0 with another register, so one of a and b must be 0. All three model arrays
// are swapped to follow the contents.
void EXCHANGE_X87_REGISTERS(std::int32_t a, std::int32_t b) {
  EMIT_X87_ST_ST(op::FXCH, 0, a == 0 ? b : a);
  RegisterModel& model = CODEGEN.REGISTER_MODEL;
  auto sa = static_cast<std::size_t>(FIRST_X87_SLOT + a);
  auto sb = static_cast<std::size_t>(FIRST_X87_SLOT + b);
  std::swap(model.GRINF[sa], model.GRINF[sb]);
  std::swap(model.GRINF1[sa], model.GRINF1[sb]);
  std::swap(model.GRAUXINF[sa], model.GRAUXINF[sb]);
}

// Returns the register holding value, named at the size of type, or 0 if there is none; widened is
// set only when a register is found.
std::int32_t FIND_VALUE_REGISTER(const SYMBOL_ENTRY* value, std::uint32_t type, bool& widened) {
  RegisterModel& model = CODEGEN.REGISTER_MODEL;
  const std::int32_t size = TYPE_BYTE_SIZE(type);
  std::int32_t found = -1;
  if (!value) return 0;
  RECALL_LOOP_REGISTER(value);
  for (std::int32_t s = 0; s < 16; ++s) {
    if (model.GRINF[static_cast<std::size_t>(s)] != value &&
        model.GRINF1[static_cast<std::size_t>(s)] != value)
      continue;
    found = s;
    // A 2-byte value not known to be widened may be found widened later on.
    if (!(type == I2TYPE && s < FIRST_X87_SLOT && model.GRAUXINF[static_cast<std::size_t>(s)] == 0)) break;
  }
  if (found < 0) {
    // A temporary without a storage address may carry its register number in the low 16 bits of
    // ADDRESS; zero there means it has no register either.
    if (!IS_VALUE_TEMPORARY(value) || !ADDRESS_UNASSIGNED(value->ADDRESS) || (value->ADDRESS & 0xFFFF) == 0)
      return 0;
    std::int32_t reg = static_cast<std::int32_t>(value->ADDRESS & 0xFFFF);
    found = SLOT_OF_REGISTER(reg);
  }
  // False is reported only for a one- or two-byte value in a general register whose GRAUXINF entry
  // is 0, the case where the upper bits cannot be relied on.
  widened = !(size <= 2 && found < FIRST_X87_SLOT && model.GRAUXINF[static_cast<std::size_t>(found)] == 0);
  // x87 registers are numbered from ST0, which is FIRST_X87_SLOT + 17, so callers get the stack
  // position as reg - ST0.
  if (found >= FIRST_X87_SLOT) return found + 17;
  return REGISTER_OF_SLOT(found, size == 1 ? I1TYPE : size == 2 ? I2TYPE : I4TYPE);
}

}  // namespace korvo
