/*
 * Emits x86 instructions that have a tree operand on one side, and keeps the literals and value
 * temporaries that such operands name. A caller leaves the opcode, the operand, the result
 * register and the one-shot words in CODEGEN. operand_instruction then tries an immediate, next a
 * register that the model says holds the value, and last memory, loading a base register first
 * where the item lies behind a pointer. The literal routines answer through DRIVER.CURRENT_SYMBOL,
 * sharing one entry among equal constants. Value temporaries and their frame slots are recycled
 * after RELEASE_TEMPORARIES, so an entry must not be used beyond that call.
 */
#include "compiler/codegen/operand_instructions.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "compiler/codegen/element_addressing.h"
#include "compiler/codegen/instruction_numbers.h"
#include "compiler/codegen/register_model.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/emit/opcode_table.h"
#include "compiler/expr/tree_building.h"
#include "compiler/stmt/stmt_state.h"

namespace korvo {
namespace {

constexpr std::int32_t MUST_BE_ARGUMENT = 251;   // "%1must be an argument"
constexpr std::int32_t POINTER_ERROR = 401;      // "*FCompiler pointer error"
constexpr std::int32_t INVALID_TEMPORARY = 417;  // "Invalid temporary variable"
// A bit of the COMMON block record's FLAGS. The items of such a block are reached through a base
// register loaded by LOAD_IMPORTED_COMMON_BASE, with their ADDRESS as the displacement.
constexpr std::uint32_t IMPORTED_COMMON_BLOCK = 0x2;
constexpr std::uint32_t ARRAY_FLAG = 0x20;  // H3A

// Tells on which side the operand stands: alone, as the destination of RESULT_REGISTER, as the
// source for RESULT_REGISTER, or as the destination of OPERAND_IMMEDIATE.
enum class Mode { ONLY, FROM_REGISTER, REGISTER_FROM, WITH_IMMEDIATE };

// KIND can carry form bits above the kind itself: the element forms 0x29, 0x49 and 0x69 all give 9
// here. Comparing the whole word would miss them.
std::int32_t kind_of(const SYMBOL_ENTRY* entry) { return entry->KIND & KIND_MASK; }

// The instruction number is checked before it indexes the table, so an invalid one simply has no
// class bits.
bool class_allows(std::int32_t op, std::uint16_t bit) {
  return VALID_INSTRUCTION(op) && (OPCODE_TABLE[static_cast<std::size_t>(op)].CLASS_WORD & bit) != 0;
}

// Bit operations on a floating variable's memory never take its x87 copy.
bool memory_only(std::int32_t op) {
  // These instructions work on general registers and memory, and an x87 register cannot be their
  // operand.
  switch (op) {
    case op::LEA:
    case op::MOV:
    case op::MOVB:
    case op::MOVH:
    case op::CMP:
    case op::CMPB:
    case op::CMPH:
    case op::TEST:
    case op::TESTB:
    case op::TESTH:
    case op::OR:
    case op::ORB:
    case op::ORH:
    case op::XOR:
    case op::XORB:
    case op::XORH:
    case op::AND:
    case op::ANDB:
    case op::ANDH:
      return true;
    default:
      return false;
  }
}

// H5 counts the uses still to come, but just for these two kinds. In a COMMON item the same word
// points to the block's record, so the kind must be tested before the count is lowered. A count of
// 0 stays 0.
void use_once(SYMBOL_ENTRY* entry) {
  std::int32_t kind = kind_of(entry);
  if ((kind == VALUE_TEMPORARY_KIND || kind == ELEMENT_ENTRY_KIND) && entry->H5 > 0) --entry->H5;
}

std::int32_t or_instruction(std::uint32_t type) {
  return op::BY_SIZE(TYPE_BYTE_SIZE(type), op::ORB, op::ORH, op::OR);
}

// A register that holds the operand's value and may stand for it; 0 when
// the operand must be addressed in memory. A value temporary that is held
// where it may not be used is stored on the way.
std::int32_t reusable_register(SYMBOL_ENTRY* symbol, std::uint32_t type, std::int32_t op) {
  // The type picks the half of the model to search: eight general slots, or eight x87 slots from
  // FIRST_X87_SLOT on.
  bool floating = IS_FLOATING_TYPE(type);
  if (floating && memory_only(op)) return 0;
  // A displacement asks for a part of the value in memory, which a whole register cannot stand
  // for, so it rules out a register just as FORCE_MEMORY_OPERAND does.
  bool allowed = class_allows(op, REGISTER_RM_ALLOWED) && !CODEGEN.FORCE_MEMORY_OPERAND &&
                 CODEGEN.OPERAND_DISPLACEMENT == 0;
  RegisterModel& model = CODEGEN.REGISTER_MODEL;
  // The recall has to come before the search, because the model may have forgotten a register that
  // a loop still keeps.
  RECALL_LOOP_REGISTER(symbol);
  const std::int32_t first = floating ? FIRST_X87_SLOT : 0;
  for (std::int32_t s = first; s < first + 8; ++s) {
    // A slot can stand for two symbols at once, so both holder words are compared.
    if (model.GRINF[s] != symbol && model.GRINF1[s] != symbol) continue;
    if (allowed) {
      use_once(symbol);
      return REGISTER_OF_SLOT(s, type);
    }
    // The search goes on after this, so that further slots holding the same temporary are dealt
    // with too before memory is addressed.
    if (IS_VALUE_TEMPORARY(symbol)) FREE_REGISTER(REGISTER_OF_SLOT(s, type));
  }
  // A value that a loop keeps in a register has no place in memory.
  if ((symbol->KIND & KIND_MASK) == NUMBERED_TEMPORARY_KIND && symbol->NAME < 0) REPORT_FATAL(PASS_TWO_FAILURE);
  return 0;
}

// A 1-byte value in ESI or EDI, which have no byte form, is copied into a
// byte register; for a byte load the copy is the whole instruction.
std::int32_t byte_copy(std::int32_t reg, Mode mode, bool& done) {
  // The numbering gives a 32-bit register n the 16-bit form n + 8 and the byte form n + 16. A copy
  // in register 3 is thus written as 11 by the 16-bit move and answered as 19.
  std::int32_t source16 = REGISTER_32(reg) + 8;
  // The 16-bit move goes straight into the register that contains the result byte, so no further
  // register is needed. It also changes the second byte of that register.
  if (mode == Mode::REGISTER_FROM && CODEGEN.CURRENT_OPCODE == op::MOVB && CODEGEN.RESULT_REGISTER >= AL &&
      CODEGEN.RESULT_REGISTER <= BL) {
    EMIT_OP_REG_REG(op::MOVH, REGISTER_32(static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER)) + 8, source16);
    done = true;
    return 0;
  }
  // The lock keeps the allocation from choosing the result register, whose value the instruction
  // may still need.
  LOCK_REGISTER(static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER));
  std::int32_t copy = ALLOCATE_BYTE_REGISTER();
  UNLOCK_REGISTER(static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER));
  EMIT_OP_REG_REG(op::MOVH, copy + 8, source16);
  return copy + 16;
}

// The caller has already settled that the opcode accepts a register here. The code position is
// noted before anything is emitted, so it marks the start of the instruction.
void emit_on_register(Mode mode, std::int32_t reg, std::uint32_t type) {
  std::int32_t op = CODEGEN.CURRENT_OPCODE;
  auto result = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
  CODEGEN.LAST_INSTRUCTION_POSITION = EMIT.CODE_BUFFER.LOCATION;
  switch (mode) {
    case Mode::ONLY:
      EMIT_OP_REG(op, reg);
      break;
    case Mode::FROM_REGISTER:
      EMIT_OP_REG_REG(op, reg, result);
      break;
    case Mode::REGISTER_FROM:
      // EMIT_OP_REG_REG takes the destination first, as its other uses here show. With the operand
      // as the source, the register goes into BASE with a null entry instead, which keeps
      // RESULT_REGISTER as the destination.
      EMIT.OPERANDS.BASE = reg;
      EMIT_OP_REG_MEM(op, nullptr, result);
      break;
    case Mode::WITH_IMMEDIATE:
      // OR of a register with itself leaves the value as it was and sets the zero flag from the
      // whole of it, at the width of the operand's type.
      if (op == op::TESTB && CODEGEN.OPERAND_IMMEDIATE == 1) {
        // A LOGICAL value in a register tested for truth.
        EMIT_OP_REG_REG(or_instruction(type), reg, reg);
      } else {
        // IMMEDIATE_OPERAND stands in the place of a register number and sends the encoder to
        // OPERANDS.IMMEDIATE, which must therefore be filled first.
        EMIT.OPERANDS.IMMEDIATE = CODEGEN.OPERAND_IMMEDIATE;
        EMIT_OP_REG_REG(op, reg, IMMEDIATE_OPERAND);
      }
      break;
  }
}

void emit_on_memory(Mode mode, SYMBOL_ENTRY* memory) {
  std::int32_t op = CODEGEN.CURRENT_OPCODE;
  auto result = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
  CODEGEN.LAST_INSTRUCTION_POSITION = EMIT.CODE_BUFFER.LOCATION;
  switch (mode) {
    case Mode::ONLY:
      EMIT_OP_MEM(op, memory);
      break;
    case Mode::FROM_REGISTER:
      EMIT_OP_MEM_REG(op, memory, result);
      break;
    case Mode::REGISTER_FROM:
      EMIT_OP_REG_MEM(op, memory, result);
      break;
    case Mode::WITH_IMMEDIATE:
      EMIT.OPERANDS.IMMEDIATE = CODEGEN.OPERAND_IMMEDIATE;
      EMIT_OP_MEM_REG(op, memory, IMMEDIATE_OPERAND);
      break;
  }
}

// Each return of operand_instruction comes through here. A displacement of 4 left behind would
// otherwise shift the next operand by 4 bytes and keep it out of a register.
void clear_operand_words() {
  CODEGEN.OPERAND_DISPLACEMENT = 0;
  CODEGEN.CHECK_OPERAND_ADDRESS = 0;
  CODEGEN.FORCE_MEMORY_OPERAND = 0;
}

void operand_instruction(Mode mode) {
  Word* operand = CODEGEN.TREE_OPERAND_CURSOR;
  SYMBOL_ENTRY* symbol = SYMBOL_OF(operand);
  if (!symbol) REPORT_FATAL(POINTER_ERROR);  // an operand that no evaluation gave a value
  DRIVER.CURRENT_SYMBOL = symbol;
  const std::uint32_t type = OPERAND_TYPE(operand[0]);
  const std::int32_t op = CODEGEN.CURRENT_OPCODE;

  // An INTEGER literal becomes the immediate.
  if (mode == Mode::REGISTER_FROM && class_allows(op, IMMEDIATE_ALLOWED) && kind_of(symbol) == LITERAL_KIND &&
      IS_INTEGER_TYPE(SYMBOL_TYPE(*symbol))) {
    // The value is sign-extended from the literal's own size, so a 1-byte literal with the bits FF
    // becomes the immediate -1.
    EMIT.OPERANDS.IMMEDIATE = LITERAL_INTEGER_VALUE(*symbol);
    CODEGEN.LAST_INSTRUCTION_POSITION = EMIT.CODE_BUFFER.LOCATION;
    EMIT_OP_REG_REG(op, static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER), IMMEDIATE_OPERAND);
    clear_operand_words();
    return;
  }

  if (std::int32_t reg = reusable_register(symbol, type, op)) {
    // Byte forms start at 17, and just the first four general registers, up to EBX, have one on
    // the 32-bit platform.
    if (TYPE_BYTE_SIZE(type) == 1 && reg >= 17 && REGISTER_32(reg) > EBX) {
      bool done = false;
      reg = byte_copy(reg, mode, done);
      if (done) {
        clear_operand_words();
        return;
      }
    }
    emit_on_register(mode, reg, type);
    clear_operand_words();
    return;
  }

  // The register search is over, so the flag has done its work. Clearing it now keeps it away from
  // instructions that the addressing below may emit.
  CODEGEN.FORCE_MEMORY_OPERAND = 0;
  std::int32_t displacement = CODEGEN.OPERAND_DISPLACEMENT;
  // Access at a displacement is taken as part of a use that is counted elsewhere: a value reached
  // at 4 and then at 0 lowers H5 once.
  if (displacement == 0) use_once(symbol);
  SYMBOL_ENTRY* memory = symbol;
  // From here on memory, not symbol, decides how the operand is reached, since an element may come
  // back as a different entry.
  if (kind_of(symbol) == ELEMENT_ENTRY_KIND) memory = ADDRESS_ELEMENT_ENTRY(*symbol, displacement);

  if (OPERAND_KIND(operand[0]) == ADDRESS_OPERAND) EMIT.OPERANDS.ADDRESS_IMMEDIATE_FLAG = 1;
  const std::uint32_t usage = SYMBOL_USAGE(*memory);
  // An operand that has already become register-indirect has its base register, so it must not go
  // through the pointer load again.
  if (memory != EMIT.REGISTER_INDIRECT_ENTRY &&
      (usage == DUMMY_ARGUMENT_USAGE || (usage == PROGRAM_UNIT_USAGE && SYMBOL_TYPE(*memory) == CHTYPE))) {
    // Through the address that the caller passed.
    const auto result = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
    // Addressing an element may have put a register in INDEX. It is locked along with the result
    // register, because loading the pointer can allocate a register and would otherwise be free to
    // take either.
    const std::int32_t index = EMIT.OPERANDS.INDEX;
    LOCK_REGISTER(result);
    LOCK_REGISTER(index);
    // With address checking asked for, a dummy argument that is not an array is reached through
    // its shadow word instead of the passed address.
    bool shadow = CODEGEN.CHECK_OPERAND_ADDRESS && !(memory->H3A & ARRAY_FLAG);
    std::int32_t base = LOAD_NAMED_POINTER(*memory, shadow ? ALTERNATE_ADDRESS_KIND : ADDRESS_KIND);
    UNLOCK_REGISTER(result);
    UNLOCK_REGISTER(index);
    EMIT.OPERANDS.BASE = base;
    memory = EMIT.REGISTER_INDIRECT_ENTRY;
  } else if (usage == COMMON_USAGE && memory->H5 &&
             (POINTER_OF<COMMON_BLOCK_RECORD>(memory->H5)->FLAGS & IMPORTED_COMMON_BLOCK)) {
    const auto result = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
    LOCK_REGISTER(result);
    LOCK_REGISTER(EMIT.OPERANDS.INDEX);
    std::int32_t base = LOAD_IMPORTED_COMMON_BASE(*memory);
    UNLOCK_REGISTER(result);
    UNLOCK_REGISTER(EMIT.OPERANDS.INDEX);
    // The block's base needs the BASE field, so a register already there moves to INDEX, and the
    // address is still the sum of both.
    if (EMIT.OPERANDS.BASE != 0) EMIT.OPERANDS.INDEX = EMIT.OPERANDS.BASE;
    EMIT.OPERANDS.BASE = base;
    // The register-indirect entry knows nothing of the item, so its offset in the block is added
    // here: ADDRESS 16 with a displacement of 4 gives 20.
    displacement += static_cast<std::int32_t>(memory->ADDRESS);
    memory = EMIT.REGISTER_INDIRECT_ENTRY;
  }
  EMIT.OPERANDS.DISPLACEMENT = displacement;
  emit_on_memory(mode, memory);
  clear_operand_words();
}

// Adds each byte and rotates the 8-bit sum left by one, so the order of the bytes counts. The
// INTEGER*4 value 1, bytes 1 0 0 0, goes through 2, 4 and 8 to 16. Empty input hashes as a single
// zero byte, and the result indexes LITERAL_TABLE directly.
std::uint8_t hash_bytes(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t h = 0;
  std::size_t n = std::max<std::size_t>(bytes.size(), 1);
  for (std::size_t i = 0; i < n; ++i) {
    h = (h + (i < bytes.size() ? bytes[i] : 0)) & 0xFF;
    h = ((h << 1) | (h >> 7)) & 0xFF;
  }
  return static_cast<std::uint8_t>(h);
}

// Length, type and bytes must all agree for an entry to be shared. An INTEGER 0 and a REAL 0.0 of
// 4 bytes fall into the same chain but keep separate entries.
void enter_literal(std::uint32_t type, const std::vector<std::uint8_t>& bytes) {
  SYMBOL_ENTRY*& chain = CODEGEN.LITERAL_TABLE[hash_bytes(bytes)];
  const auto length = static_cast<Word>(bytes.size());
  for (SYMBOL_ENTRY* entry = chain; entry; entry = entry->LINK) {
    if (entry->CHLEN == length && SYMBOL_TYPE(*entry) == type &&
        (bytes.empty() || std::memcmp(POINTER_OF<const void>(entry->H4), bytes.data(), bytes.size()) == 0)) {
      DRIVER.CURRENT_SYMBOL = entry;
      return;
    }
  }
  SYMBOL_ENTRY* entry = NEW_SYMBOL_ENTRY();
  entry->KIND = LITERAL_KIND;
  entry->NAME = 0;
  entry->H3 = type << TYPE_SHIFT | LOCAL_USAGE | H3_STATIC | COMPILER_MADE;
  // The bytes belong to the caller's vector, so the entry needs its own copy. At least one byte is
  // requested so that an empty literal still has text for H4 to point at.
  char* copy = NEW_NAME_TEXT(std::max<std::size_t>(bytes.size(), 1));
  if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
  entry->H4 = WORD_OF(copy);
  entry->CHLEN = length;
  entry->LINK = chain;
  chain = entry;
  DRIVER.CURRENT_SYMBOL = entry;
}

void find_literal(bool nul) {
  ConstantAccumulator& accumulator = EXPR.CONSTANT_ACCUMULATOR;
  std::uint32_t type = accumulator.TYPE;
  // A size request narrows INTEGER*4 constants alone, but is used up by a constant of any type.
  // The value 5 with a request of 1 becomes a 1-byte literal holding 05, taken from the low end of
  // the accumulator.
  if (type == I4TYPE && CODEGEN.LITERAL_SIZE_REQUEST == 1) type = I1TYPE;
  if (type == I4TYPE && CODEGEN.LITERAL_SIZE_REQUEST == 2) type = I2TYPE;
  CODEGEN.LITERAL_SIZE_REQUEST = 0;
  std::vector<std::uint8_t> bytes;
  if (type == CHTYPE) {
    const std::int32_t index = CODEGEN.LITERAL_POOL_INDEX;
    const std::int32_t length = std::max(CHARACTER_LENGTH_AT(index), 0);
    for (std::int32_t k = 1; k <= length; ++k) bytes.push_back(CHARACTER_AT(index, k));
    // The NUL counts in CHLEN, so AB with and without it are two literals, of lengths 3 and 2.
    if (nul) bytes.push_back(0);
  } else {
    const std::size_t size = static_cast<std::size_t>(TYPE_BYTE_SIZE(type));
    bytes.assign(LEFT_HALF(), LEFT_HALF() + std::min<std::size_t>(size, 16));
  }
  enter_literal(type, bytes);
}

}  // namespace

void EMIT_OPERAND_ONLY() { operand_instruction(Mode::ONLY); }
void EMIT_OPERAND_FROM_REG() { operand_instruction(Mode::FROM_REGISTER); }
void EMIT_REG_FROM_OPERAND() { operand_instruction(Mode::REGISTER_FROM); }
void EMIT_OPERAND_WITH_IMMEDIATE() { operand_instruction(Mode::WITH_IMMEDIATE); }

// ---- Literals -----------------------------------------------------------------------

void FIND_LITERAL() { find_literal(false); }
void FIND_LITERAL_NUL() { find_literal(true); }

// Bypasses the accumulator and leaves a pending LITERAL_SIZE_REQUEST alone, yet shares its entries
// with FIND_LITERAL, since both go through enter_literal.
SYMBOL_ENTRY* INTEGER_LITERAL(std::int32_t value) {
  std::vector<std::uint8_t> bytes(4);
  std::memcpy(bytes.data(), &value, 4);
  enter_literal(I4TYPE, bytes);
  return DRIVER.CURRENT_SYMBOL;
}

// A 1-byte value with the bits FF gives 255 here, whereas LITERAL_INTEGER_VALUE gives -1 for the
// same byte, so the two are not interchangeable. An empty CHARACTER constant gives 0.
std::int32_t CONSTANT_OPERAND_VALUE(const Word* operand) {
  const std::uint32_t type = OPERAND_TYPE(operand[0]);
  const std::int32_t index = POOL_INDEX_OF(operand);
  std::int32_t value = 0;
  if (type == CHTYPE) {
    value = CHARACTER_LENGTH_AT(index) > 0 ? CHARACTER_AT(index, 1) : 0;
  } else if (TYPE_BYTE_SIZE(type) == 1) {
    value = static_cast<std::int32_t>(POOL_BITS(index) & 0xFF);
  } else if (TYPE_BYTE_SIZE(type) == 2) {
    value = static_cast<std::int16_t>(POOL_BITS(index) & 0xFFFF);
  } else {
    value = static_cast<std::int32_t>(POOL_BITS(index));
  }
  EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(value);
  return value;
}

// A CHARACTER literal packs up to four characters with the first in the low byte and zeros above:
// AB gives 0x4241, or 16961. Of a value longer than 4 bytes, just the first four are read.
std::int32_t LITERAL_INTEGER_VALUE(const SYMBOL_ENTRY& literal) {
  const auto* bytes = POINTER_OF<const std::uint8_t>(literal.H4);
  const std::uint32_t type = SYMBOL_TYPE(literal);
  std::int32_t word = 0;
  std::size_t size = type == CHTYPE ? static_cast<std::size_t>(std::clamp<Word>(literal.CHLEN, 0, 4))
                                    : static_cast<std::size_t>(std::min(TYPE_BYTE_SIZE(type), 4));
  if (bytes && size) std::memcpy(&word, bytes, size);
  if (type != CHTYPE && size == 1) return static_cast<std::int8_t>(word);
  if (type != CHTYPE && size == 2) return static_cast<std::int16_t>(word);
  return word;
}

// At most 16 bytes are copied, and the accumulator is cleared first, so whatever lies past the
// literal's end reads as zero. With CHLEN 20 and offset 16, four bytes are copied; from offset 20
// on, none.
void LITERAL_BYTES_AT(const SYMBOL_ENTRY& literal, std::int32_t offset) {
  const auto* bytes = POINTER_OF<const std::uint8_t>(literal.H4);
  EXPR.CONSTANT_ACCUMULATOR.WORDS.fill(0);
  Word available = std::max<Word>(literal.CHLEN - offset, 0);
  std::size_t count = static_cast<std::size_t>(std::min<Word>(available, 16));
  if (bytes && count) std::memcpy(LEFT_HALF(), bytes + offset, count);
}

// Any size other than 4 is read as 8 bytes, so the literal must be a 4-byte or 8-byte REAL.
double LITERAL_VALUE_AS_DOUBLE(const SYMBOL_ENTRY& literal) {
  const auto* bytes = POINTER_OF<const std::uint8_t>(literal.H4);
  if (!bytes) return 0;
  if (TYPE_BYTE_SIZE(SYMBOL_TYPE(literal)) == 4) {
    float single = 0;
    std::memcpy(&single, bytes, 4);
    return single;
  }
  double value = 0;
  std::memcpy(&value, bytes, 8);
  return value;
}

// ---- Value temporaries -------------------------------------------------------------------

bool IS_VALUE_TEMPORARY(const SYMBOL_ENTRY* entry) { return entry && kind_of(entry) == VALUE_TEMPORARY_KIND; }

// A recycled entry still carries the words of its last use, so every one that matters is set
// again. The temporary starts with no place in memory, and with H5 at 0 until its maker enters the
// number of uses.
SYMBOL_ENTRY* NEW_VALUE_TEMPORARY(std::uint32_t type) {
  SYMBOL_ENTRY* entry = nullptr;
  for (TemporaryNode* node = CODEGEN.TEMPORARIES; node && !entry; node = node->NEXT)
    if (node->ENTRY->KIND == FREE_VALUE_TEMPORARY_KIND) entry = node->ENTRY;
  if (!entry) {
    auto* node = NEW_RECORD<TemporaryNode>(DRIVER.UNIT_POOL);
    entry = NEW_SYMBOL_ENTRY();
    node->ENTRY = entry;
    node->NEXT = CODEGEN.TEMPORARIES;
    CODEGEN.TEMPORARIES = node;
  }
  entry->KIND = VALUE_TEMPORARY_KIND;
  entry->NAME = 0;
  entry->H3 = type << TYPE_SHIFT | LOCAL_USAGE | COMPILER_MADE;
  entry->H3A = 0;
  entry->H4 = 0;
  entry->H5 = 0;
  entry->ADDRESS = UNASSIGNED_ADDRESS;
  entry->CHLEN = TYPE_BYTE_SIZE(type);
  entry->LINK = nullptr;
  DRIVER.CURRENT_SYMBOL = entry;
  return entry;
}

// Takes the first free slot that is large enough, even if it is larger than needed, and otherwise
// extends the frame. With FRAME_SIZE 10 and a size of 6, the frame grows to 16, which is also the
// new slot's offset.
void ASSIGN_TEMPORARY_SLOT(SYMBOL_ENTRY& entry) {
  if (kind_of(&entry) != VALUE_TEMPORARY_KIND) REPORT_ERROR(INVALID_TEMPORARY);
  const std::uint32_t type = SYMBOL_TYPE(entry);
  std::int32_t size = type == NO_TYPE  ? 4
                      : type == CHTYPE ? static_cast<std::int32_t>(std::max<Word>(entry.CHLEN, 0))
                                       : TYPE_BYTE_SIZE(type);
  TemporarySlotNode* slot = nullptr;
  for (TemporarySlotNode* node = CODEGEN.TEMPORARY_SLOTS; node && !slot; node = node->NEXT)
    if (!(node->OFFSET & SLOT_IN_USE) && node->SIZE >= size) slot = node;
  if (!slot) {
    slot = NEW_RECORD<TemporarySlotNode>(DRIVER.UNIT_POOL);
    slot->NEXT = CODEGEN.TEMPORARY_SLOTS;
    slot->SIZE = size;
    CODEGEN.TEMPORARY_SLOTS = slot;
    EMIT.FRAME_SIZE = (EMIT.FRAME_SIZE + size + 3) & ~3;
    slot->OFFSET = static_cast<std::uint32_t>(EMIT.FRAME_SIZE);
  }
  // The in-use mark shares a word with the offset, so it has to be masked out before the offset
  // becomes an address.
  slot->OFFSET |= SLOT_IN_USE;
  entry.ADDRESS = slot->OFFSET & ~SLOT_IN_USE;
}

// The slots and entries stay on their lists, marked free for the next requests. Numbered
// temporaries keep their kind, as their values must last beyond this point.
void RELEASE_TEMPORARIES() {
  for (TemporarySlotNode* node = CODEGEN.TEMPORARY_SLOTS; node; node = node->NEXT)
    node->OFFSET &= ~SLOT_IN_USE;
  for (TemporaryNode* node = CODEGEN.TEMPORARIES; node; node = node->NEXT)
    if (kind_of(node->ENTRY) != NUMBERED_TEMPORARY_KIND) node->ENTRY->KIND = FREE_VALUE_TEMPORARY_KIND;
}

// ---- Small helpers ----------------------------------------------------------------------

Word* NEW_OPERAND(Word descriptor, SYMBOL_ENTRY* symbol) {
  // The operator word sits directly before the operand, so the answer points at the second of the
  // three words.
  Word* words = STATEMENT_ALLOC(3 * sizeof(Word));
  words[0] = 0;  // the operator word
  words[1] = descriptor;
  words[2] = WORD_OF(symbol);
  return words + 1;
}

// Clears the displacement and the address check, so a caller that wants either must set it after
// this call. FORCE_MEMORY_OPERAND is left as it is.
void MAKE_NAME_OPERAND(SYMBOL_ENTRY* symbol) {
  // The type in bits 16-19 leaves bits 8-11 clear: an address-sized operand.
  Word descriptor = NAME_OPERAND + static_cast<Word>(SYMBOL_TYPE(*symbol)) * 0x10000;
  CODEGEN.TREE_OPERAND_CURSOR = NEW_OPERAND(descriptor, symbol);
  CODEGEN.OPERAND_DISPLACEMENT = 0;
  CODEGEN.CHECK_OPERAND_ADDRESS = 0;
}

// A symbol without an address can have its value in a register alone, so the model is searched for
// it. Slot s is the 32-bit register s + 1. A symbol with an address is pushed from memory even if
// a register holds it.
void PUSH_OPERAND(SYMBOL_ENTRY& symbol) {
  if (ADDRESS_UNASSIGNED(symbol.ADDRESS)) {
    for (std::int32_t s = 0; s < FIRST_X87_SLOT; ++s) {
      if (CODEGEN.REGISTER_MODEL.GRINF[s] == &symbol) {
        EMIT_OP_REG(op::PUSH, s + 1);
        return;
      }
    }
  }
  EMIT_OP_MEM(op::PUSH, &symbol);
}

// A power of two shares no bit with the number below it: 8 and 7 give 0, so the answer is 3, while
// 12 and 11 give 8, so it is -1.
std::int32_t EXACT_LOG2(std::int32_t n) {
  if (n <= 0 || (n & (n - 1)) != 0) return -1;
  std::int32_t k = 0;
  while ((1 << k) != n) ++k;
  return k;
}

// The pointer has an entry of its own, found by the symbol's address and the kind, so the register
// model can remember it apart from the value it leads to. A later call finds it there and emits
// nothing. The register comes back unlocked, and callers must lock what they need before calling.
std::int32_t LOAD_NAMED_POINTER(SYMBOL_ENTRY& symbol, std::int32_t kind) {
  // The lookup overwrites both of these words, and callers still rely on the symbol they were
  // working on.
  SYMBOL_ENTRY* current = DRIVER.CURRENT_SYMBOL;
  std::int32_t was_new = DRIVER.SYMBOL_WAS_NEW;
  LOOKUP_NUMBERED_ENTRY(WORD_OF(&symbol), kind);
  SYMBOL_ENTRY* pointer = DRIVER.CURRENT_SYMBOL;
  if (DRIVER.SYMBOL_WAS_NEW) pointer->ADDRESS = symbol.ADDRESS;  // the same frame word
  DRIVER.CURRENT_SYMBOL = current;
  DRIVER.SYMBOL_WAS_NEW = was_new;
  RegisterModel& model = CODEGEN.REGISTER_MODEL;
  for (std::int32_t s = 0; s < FIRST_X87_SLOT; ++s)
    if (model.GRINF[s] == pointer || model.GRINF1[s] == pointer) return s + 1;
  // The caller may have filled in an index or an immediate for its own instruction. Those fields
  // must not leak into the load of the pointer, and must be back afterwards.
  OperandFields saved = EMIT.OPERANDS;
  EMIT.OPERANDS = OperandFields{};
  std::int32_t reg = ALLOCATE_REGISTER();
  EMIT_OP_REG_MEM(op::MOV, pointer, reg);
  if (DRIVER.CHECK_LEVEL != 0) {
    // A bad argument address faults here, where the run time's diagnostics
    // recognise the DS prefix.
    EMIT.LISTING_COMMENT = "DS: #GP if arg invalid|";
    // The prefix byte has to come immediately before the TEST, which reads through the pointer and
    // changes nothing but the flags.
    EMIT_DB(0x3E);
    EMIT.OPERANDS.BASE = reg;
    EMIT_OP_MEM_REG(op::TEST, EMIT.REGISTER_INDIRECT_ENTRY, reg);
  }
  EMIT.OPERANDS = saved;
  model.GRINF[reg - 1] = pointer;
  return reg;
}

// Emits the load even if another register already holds the value. The model names the symbol as
// the holder of the register from here on.
void LOAD_SYMBOL_TO_REGISTER(SYMBOL_ENTRY& symbol, std::int32_t reg) {
  SYMBOL_ENTRY* memory = &symbol;
  const auto result = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
  const std::uint32_t usage = SYMBOL_USAGE(symbol);
  bool imported = usage == COMMON_USAGE && symbol.H5 &&
                  (POINTER_OF<COMMON_BLOCK_RECORD>(symbol.H5)->FLAGS & IMPORTED_COMMON_BLOCK);
  if (usage == DUMMY_ARGUMENT_USAGE || imported) {
    // Both registers are locked so that the base is not loaded into the target or over the current
    // result.
    LOCK_REGISTER(result);
    LOCK_REGISTER(reg);
    std::int32_t base =
        imported ? LOAD_IMPORTED_COMMON_BASE(symbol) : LOAD_NAMED_POINTER(symbol, ADDRESS_KIND);
    UNLOCK_REGISTER(result);
    UNLOCK_REGISTER(reg);
    if (imported) EMIT.OPERANDS.DISPLACEMENT = static_cast<std::int32_t>(symbol.ADDRESS);
    EMIT.OPERANDS.BASE = base;
    memory = EMIT.REGISTER_INDIRECT_ENTRY;
  }
  const std::int32_t slot = SLOT_OF_REGISTER(reg);
  CODEGEN.REGISTER_MODEL.GRINF[slot] = &symbol;
  switch (SYMBOL_TYPE(symbol)) {
    case I1TYPE:
      EMIT_OP_REG_MEM(op::MOVSXB, memory, REGISTER_32(reg));
      CODEGEN.REGISTER_MODEL.GRAUXINF[slot] = 1;
      break;
    case I2TYPE:
      EMIT_OP_REG_MEM(op::MOVSX, memory, REGISTER_32(reg));
      CODEGEN.REGISTER_MODEL.GRAUXINF[slot] = 1;
      break;
    default:
      EMIT_OP_REG_MEM(op::MOV, memory, REGISTER_32(reg));
      break;
  }
}

// After the error for a negative length, the work goes on with a length of 2, so callers get a
// usable size.
std::int32_t SYMBOL_CHAR_LENGTH(SYMBOL_ENTRY& entry) {
  auto length = static_cast<std::int32_t>(entry.CHLEN);
  if (length < 0) {
    SYMBOL_ENTRY* current = DRIVER.CURRENT_SYMBOL;
    DRIVER.CURRENT_SYMBOL = &entry;
    REPORT_ERROR(MUST_BE_ARGUMENT);
    DRIVER.CURRENT_SYMBOL = current;
    length = 2;
  }
  CODEGEN.ELEMENT_COUNT = 1;
  if (entry.H3A & ARRAY_FLAG) {
    // The element count of the array's descriptor, when it is a constant.
    const auto block = static_cast<std::int32_t>(entry.H4);
    // The count stays 0 unless the descriptor leads to an entry of the integer table, and the size
    // is then 0 too. With CHLEN 4 and a count of 10, the answer is 40.
    std::int32_t count = 0;
    if (block > 0 && block <= CONSTANT_POOL_SIZE) {
      const auto dimensions = static_cast<std::int32_t>(POOL_BITS(block));
      // The word sought lies below the descriptor's own index by the number of dimensions plus 4:
      // for index 20 and two dimensions, at 14. It holds an index into INTEGER_VALUE_TABLE, not
      // the count itself.
      const std::int32_t word_index = block - dimensions - 4;
      const auto word = word_index > 0 ? static_cast<std::int32_t>(POOL_BITS(word_index)) : 0;
      if (word >= 1 && word <= INTEGER_VALUE_TABLE_SIZE)
        count = EXPR.INTEGER_VALUE_TABLE[static_cast<std::size_t>(word)];
    }
    CODEGEN.ELEMENT_COUNT = count;
    length *= count;
  }
  return length;
}

// A name that is already in the table keeps its H3, so the usage given by a later call has no
// effect. The current symbol is put back, and the routine is handed over by the return value
// alone.
SYMBOL_ENTRY* RUNTIME_ROUTINE(const char* name, std::uint32_t usage) {
  SYMBOL_ENTRY* current = DRIVER.CURRENT_SYMBOL;
  std::int32_t was_new = DRIVER.SYMBOL_WAS_NEW;
  LOOKUP_NAME_STRING(name);
  SYMBOL_ENTRY* routine = DRIVER.CURRENT_SYMBOL;
  if (DRIVER.SYMBOL_WAS_NEW) {
    routine->H3 = usage;
    routine->H3A |= H3A_HIDDEN;
  }
  DRIVER.CURRENT_SYMBOL = current;
  DRIVER.SYMBOL_WAS_NEW = was_new;
  return routine;
}

}  // namespace korvo
