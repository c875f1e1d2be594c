// The instruction encoder: one instruction, named by its OPCODE_TABLE
// number and given its operands in one of a fixed set of forms, becomes
// Intel 386, x87 or Weitek machine code at the code location, in the
// shortest encoding that the rules allow. The encoder asks for the
// relocation that an operand needs, resolves or chains jumps to labels,
// lists the instruction and reports operand errors. It is the only writer
// of instructions into the code image.
//
// Callers set the operand fields they need (EMIT.OPERANDS) and the pending
// comment (EMIT.LISTING_COMMENT), then call one entry; apart from the
// immediate the fields are clear again when the entry returns. While the
// peephole queue is on, every entry queues the instruction instead.
//
// Registers are REGISTER_NUMBERs: 1-8 EAX ECX EDX EBX ESP EBP ESI EDI,
// 9-16 AX ... DI, 17-24 AL CL DL BL AH CH DH BH. A register argument of -1
// stands for the immediate field.
#pragma once

#include <cstdint>

#include "compiler/driver/symbol_entry.h"

namespace korvo {

// Register numbers.
// clang-format off
enum RegisterNumber : std::int32_t {
  EAX = 1, ECX, EDX, EBX, ESP, EBP, ESI, EDI,
  AX, CX, DX, BX, SP, BP, SI, DI,
  AL, CL, DL, BL, AH, CH, DH, BH,
};
// clang-format on
inline constexpr std::int32_t IMMEDIATE_OPERAND = -1;
// The count of EMIT_SHIFT and EMIT_DOUBLE_SHIFT that shifts by CL.
inline constexpr std::int32_t SHIFT_BY_CL = -1;

// What each entry records in the peephole queue.
enum SlotKind : std::int32_t {
  MEMORY_SLOT = 1,
  REGISTER_SLOT = 2,
  REGISTER_REGISTER_SLOT = 3,
  MEMORY_REGISTER_SLOT = 4,
  REGISTER_MEMORY_SLOT = 5,
  DD_SLOT = 6,
  DB_SLOT = 7,
  DW_SLOT = 8,
  CALL_SLOT = 9,
  PUSH_ADDRESS_SLOT = 10,
  SET_ROUNDING_SLOT = 11,
  INT_SLOT = 12,
  X87_SLOT = 13,
  WEITEK_REGISTER_REGISTER_SLOT = 14,
  WEITEK_REGISTER_CPU_SLOT = 15,
  WEITEK_CPU_SLOT = 16,
  WEITEK_REGISTER_SLOT = 17,
  NO_OPERAND_SLOT = 18,
  DAC_SLOT = 19,
  JUMP_SLOT = 20,
  SHIFT_SLOT = 21,
  DOUBLE_SHIFT_SLOT = 22,
  MARK_SLOT = 23,
  LABEL_SLOT = 24,
};

// Listing marks of the peephole queue.
inline constexpr std::int32_t SOURCE_LINE_MARK = 1;
inline constexpr std::int32_t LOCKING_REGISTER_MARK = 2;

// op r/m: the memory operand of `symbol`, or with no symbol the register
// in the base field.
void EMIT_OP_MEM(std::int32_t op, SYMBOL_ENTRY* symbol);
void EMIT_OP_REG(std::int32_t op, std::int32_t reg);
// op register1, register2 (register2 -1: the immediate).
void EMIT_OP_REG_REG(std::int32_t op, std::int32_t register1, std::int32_t register2);
// op memory, register (the store direction); register -1: the immediate.
void EMIT_OP_MEM_REG(std::int32_t op, SYMBOL_ENTRY* symbol, std::int32_t reg);
// op register, memory (the load direction).
void EMIT_OP_REG_MEM(std::int32_t op, SYMBOL_ENTRY* symbol, std::int32_t reg);
// Data in the code: 32, 16 and 8 bits of the value.
void EMIT_DD(std::int32_t value);
void EMIT_DW(std::int32_t value);
void EMIT_DB(std::int32_t value);
// A call of a routine: an external, or a dummy procedure through its slot.
void EMIT_CALL(SYMBOL_ENTRY* symbol);
// PUSH of the address of a static local, a COMMON member or an external.
void EMIT_PUSH_ADDRESS(SYMBOL_ENTRY* symbol);
// FLDCW from word n of the run-time library's control-word table.
void EMIT_SET_ROUNDING(std::int32_t n);
void EMIT_INT(std::int32_t n);
// op ST(i),ST(j).
void EMIT_X87_ST_ST(std::int32_t op, std::int32_t i, std::int32_t j);
// Weitek operations: two Weitek registers, a Weitek register and a CPU
// register (-1: the immediate), a CPU register only, one Weitek register.
void EMIT_WEITEK_REG_REG(std::int32_t op, std::int32_t w1, std::int32_t w2);
void EMIT_WEITEK_REG_CPU(std::int32_t op, std::int32_t w, std::int32_t reg);
void EMIT_WEITEK_CPU(std::int32_t op, std::int32_t reg);
void EMIT_WEITEK_REG(std::int32_t op, std::int32_t w);
void EMIT_OP(std::int32_t op);
// A 32-bit address constant in the code.
void EMIT_DAC(SYMBOL_ENTRY* symbol);
// A conditional jump, JMP or CALL to a label (or to the "*" entry).
void EMIT_JUMP_TO_LABEL(std::int32_t op, SYMBOL_ENTRY* label);
// A shift or rotate by 1, by the count, or by CL (count -1).
void EMIT_SHIFT(std::int32_t op, SYMBOL_ENTRY* symbol, std::int32_t count);
void EMIT_DOUBLE_SHIFT(std::int32_t op, SYMBOL_ENTRY* symbol, std::int32_t reg, std::int32_t count);
// Marks the start of the code of source line n in the code listing.
void EMIT_SOURCE_LINE_MARK(std::int32_t n);
// Notes in the code listing that a loop keeps a register from here on.
void EMIT_LOCKING_MARK(std::int32_t reg);
void QUEUE_LISTING_MARK(std::int32_t code, std::int32_t value);
// Queues the placement of the label in CURRENT_SYMBOL.
void QUEUE_LABEL_HERE();
// SUB reg, reg.
void EMIT_CLEAR_REGISTER(std::int32_t reg);

// Clears every operand field but the immediate.
void CLEAR_OPERAND_FIELDS();

}  // namespace korvo
