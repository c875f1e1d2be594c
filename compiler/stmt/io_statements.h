// What the compilers of the input/output statements, FORMAT, DATA and
// NAMELIST share among themselves.
#pragma once

#include <array>
#include <cstdint>

#include "compiler/driver/symbol_entry.h"
#include "compiler/driver/word.h"

namespace korvo {

// Instruction numbers.
inline constexpr std::int32_t IO_CALL_OP = 24;
inline constexpr std::int32_t IO_JMP_OP = 168;
inline constexpr std::int32_t IO_LEA_OP = 192;
inline constexpr std::int32_t IO_MOV_OP = 208;
inline constexpr std::int32_t IO_MOVSX_OP = 214;
inline constexpr std::int32_t IO_MOVSXB_OP = 215;
inline constexpr std::int32_t IO_RET_OP = 259;

// The run-time library's code of each type (in specifier code words and
// NAMELIST descriptors), by type code: INTEGER*1 10, INTEGER*2 1,
// INTEGER*4 2, REAL 3, DOUBLE PRECISION 4, COMPLEX 5, DOUBLE COMPLEX 6,
// LOGICAL*1 11, LOGICAL*2 7, LOGICAL*4 8, CHARACTER 9.
inline constexpr std::array<std::int32_t, 12> RUNTIME_TYPE_CODES = {0, 10, 1, 2, 3, 4, 5, 6, 11, 7, 8, 9};
inline std::int32_t RT_TYPE_CODE(std::uint32_t type) {
  return type < RUNTIME_TYPE_CODES.size() ? RUNTIME_TYPE_CODES[type] : 0;
}

// Statement codes of the forms that the input/output compilers tell
// apart; 330 stands for the READ f, list form, which has no code of its own.
inline constexpr std::int32_t READ_CODE = 327;
inline constexpr std::int32_t SHORT_READ_CODE = 330;
inline constexpr std::int32_t DECODE_CODE = 352;

// ROUTINE_INDEX: 1 to 5 the reads RSU, RSF, RDU, RDF, RNML, 6 to 10 the
// writes WSU, WSF, WDU, WDF, WNML.
inline constexpr std::int32_t FIRST_READ_ROUTINE = 1;
inline constexpr std::int32_t FIRST_WRITE_ROUTINE = 6;
// Operands of an initiation call: the routine, the count word, then pairs.
inline constexpr std::int32_t MAX_INITIATION_OPERANDS = 41;

// Message 397 (fatal) when the data counter has passed the data image.
void CHECK_DATA_ROOM();

// The control list of the statement in STMT.IO up to its ")" (or the end of
// a statement without brackets), with the initiation call compiled; the
// second entry reads that of ENCODE and DECODE. A failure leaves
// PENDING_MESSAGE negative (the message has been reported).
void COMPILE_CONTROL_LIST();
void COMPILE_ENCODE_CONTROL();
// The input/output list at the cursor: transfer calls, implied DO loops
// and the completion call.
void COMPILE_IO_LIST();
// Generates the code of a Call record of the input/output tree heap.
void GENERATE_IO_CALL(Word* call);
// The element count of a whole array as an operand: an INTEGER*4
// constant, or the variable that holds the count of an adjustable array.
// False for an array whose count is not known (assumed size).
bool IO_ARRAY_COUNT(SYMBOL_ENTRY& array, Word* count);

}  // namespace korvo
