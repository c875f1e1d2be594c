// The instruction numbers 1 to 383: every instruction that the compiler
// produces is named by its row of the OPCODE_TABLE, which gives the
// mnemonic of the code listing, the encoding class with the operand size
// and permissions, the implicit effects and the opcode bytes. The rows stand
// in ascending order of their blank-padded mnemonics, so that a mnemonic can
// be found by binary search.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace korvo {

struct OpcodeRow {
  std::string_view MNEMONIC;  // at most 8 characters
  std::uint16_t CLASS_WORD;   // bits 0-7 class, 12 r/m may be a register, 13 immediate allowed, 14-15 size
  std::uint16_t EFFECTS;      // EffectBits
  std::uint16_t ENCODING;     // opcode bytes, read per class
};

inline constexpr std::int32_t LAST_INSTRUCTION_NUMBER = 383;

// Row n for instruction number n; row 0 is empty.
extern const std::array<OpcodeRow, LAST_INSTRUCTION_NUMBER + 1> OPCODE_TABLE;

// Encoding classes (bits 0-7 of the class word).
enum OpcodeClass : std::int32_t {
  CLASS_ARITHMETIC = 1,        // ADD ... CMP: low byte the "r/m, reg" opcode
  CLASS_NO_OPERAND = 2,        // low byte the opcode or prefix
  CLASS_CONDITIONAL_JUMP = 3,  // low byte the short-jump opcode
  CLASS_INTERRUPT = 4,
  CLASS_SHIFT = 5,  // low byte the group digit
  CLASS_SET = 6,    // low byte the byte after 0F
  CLASS_DATA = 7,   // DB, DD, DW
  CLASS_MOVE = 8,
  CLASS_INC_DEC = 9,    // low byte 40 or 48
  CLASS_PUSH_POP = 10,  // low byte 50 or 58
  CLASS_JUMP = 11,
  CLASS_CALL = 12,
  CLASS_X87_NO_OPERAND = 13,    // low and high byte the two opcode bytes
  CLASS_X87_MEMORY = 14,        // low byte the escape, high byte the digit (bit 7: a store)
  CLASS_REGISTER_FROM_RM = 15,  // low byte the opcode, or 0F and the high byte
  CLASS_X87_REGISTER_PAIR = 16,
  CLASS_UNARY = 17,     // low byte F7 or F6, high byte the digit shifted left 3
  CLASS_MULTIPLY = 18,  // IMUL reg, r/m: 0F AF
  CLASS_TEST = 19,
  CLASS_ENTER = 20,
  CLASS_EXCHANGE = 21,
  CLASS_PORT = 22,
  CLASS_SYSTEM = 23,  // low byte after 0F, high byte the digit shifted left 3
  CLASS_DOUBLE_SHIFT = 24,
  CLASS_BIT_TEST = 25,  // low byte the digit of 0F BA, high byte the byte after 0F
  CLASS_WEITEK = 26,    // high byte the address bits, low byte the assembler's operand form
};

inline constexpr std::uint16_t REGISTER_RM_ALLOWED = 0x1000;
inline constexpr std::uint16_t IMMEDIATE_ALLOWED = 0x2000;

// Implicit effects.
enum EffectBits : std::uint16_t {
  WRITES_DESTINATION = 0x01,
  CHANGES_EAX = 0x02,
  CHANGES_ECX = 0x04,
  CHANGES_EDX = 0x08,
  CHANGES_ESI = 0x10,
  CHANGES_EDI = 0x20,
  CHANGES_FLAGS = 0x40,
  READS_FLAGS = 0x80,
};

inline bool VALID_INSTRUCTION(std::int32_t op) { return op >= 1 && op <= LAST_INSTRUCTION_NUMBER; }
inline std::int32_t OPCODE_CLASS(std::int32_t op) {
  return OPCODE_TABLE[static_cast<std::size_t>(op)].CLASS_WORD & 0xFF;
}
// 2 for 32-bit operands, 1 for 16-bit (the 66 prefix), 0 for 8-bit or none.
inline std::int32_t OPCODE_SIZE_CODE(std::int32_t op) {
  return OPCODE_TABLE[static_cast<std::size_t>(op)].CLASS_WORD >> 14;
}
inline std::uint8_t OPCODE_LOW_BYTE(std::int32_t op) {
  return OPCODE_TABLE[static_cast<std::size_t>(op)].ENCODING & 0xFF;
}
inline std::uint8_t OPCODE_HIGH_BYTE(std::int32_t op) {
  return OPCODE_TABLE[static_cast<std::size_t>(op)].ENCODING >> 8;
}

}  // namespace korvo
