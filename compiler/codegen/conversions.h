// Conversions between types, the CHARACTER move, and the small steps that
// combine, widen, multiply and exchange registers which several record
// handlers share.
#pragma once

#include <cstdint>

#include "compiler/driver/symbol_entry.h"
#include "compiler/driver/word.h"

namespace korvo {

// The Type conversion record.
void HANDLE_TYPE_CONVERSION();
// The value of the operand at TREE_OPERAND_CURSOR, of type `source`, into a
// register (RESULT_REGISTER) as type `target`.
void CONVERT_VALUE_TYPE(std::uint32_t source, std::uint32_t target);
// Copies the source operand into the destination operand (evaluated
// operands; a length is constant when the operator word before the operand
// holds a positive number, else the length symbol gives it): truncated or
// blank-filled. `check` asks for the address test on the destination.
void MOVE_CHARACTER(Word* destination, Word* source, SYMBOL_ENTRY* destination_length,
                    SYMBOL_ENTRY* source_length, std::int32_t check);
// ST0 := ST0 op the operand at TREE_OPERAND_CURSOR, op its operator word;
// `keep`: the operand's value temporary is used again.
void X87_COMBINE_WITH_OPERAND(std::uint32_t type, std::int32_t keep);
// Loads a general register with the symbol operand at the cursor, widened
// to 32 bits.
void LOAD_REGISTER_WIDENED(std::int32_t reg);
// reg := reg * k with LEA, shifts, SUB or NEG; false when none applies.
bool MULTIPLY_BY_CONSTANT(std::int32_t reg, std::int32_t k);
// FXCH ST(a),ST(b) with the model slots exchanged.
void EXCHANGE_X87_REGISTERS(std::int32_t a, std::int32_t b);
// The register holding a value in the value's width, or 0; `widened` is
// false for a 1- or 2-byte value not known to be sign-extended.
std::int32_t FIND_VALUE_REGISTER(const SYMBOL_ENTRY* value, std::uint32_t type, bool& widened);

}  // namespace korvo
