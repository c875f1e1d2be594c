// What the driver calls of the statement compilers. Unless said otherwise a
// statement compiler reads the TOKEN_BUFFER from the token cursor (the
// first token after its keyword), reports its own errors and leaves the
// cursor on the end token when it has read the whole statement.
#pragma once

#include <cstdint>

#include "compiler/stmt/stmt_state.h"

namespace korvo {

// The per-unit state of the statement compilers, at every unit start.
void START_UNIT_STATEMENTS();

// PROGRAM, FUNCTION, SUBROUTINE, BLOCK DATA and INTERRUPT SUBROUTINE
// headers, and ENTRY once the specification part is closed.
void COMPILE_UNIT_HEADER();
// A FUNCTION header that began with a type: CURRENT_SYMBOL is its name.
void COMPILE_TYPED_HEADER();
// The implicit main program of a unit that begins without a header.
void HEADER_IMPLICIT_MAIN();
// The entry sequence of the entry point being compiled.
void EMIT_ROUTINE_ENTRY();

// The end of the specification part: storage layout, the run-time names,
// the routine's entry and the statements held until now.
void END_OF_SPECIFICATIONS();
// The end of a program unit at END (or at the end of a file without END).
void END_OF_UNIT();

// Type statements, COMMON, DIMENSION, DLLEXPORT and DLLIMPORT. A typed
// FUNCTION header leaves STATEMENT_CODE 130 and is not compiled here.
void COMPILE_TYPE_STATEMENT();
void COMPILE_EQUIVALENCE();
// Mode 0 compiles an IMPLICIT statement; a negative mode sets the implicit
// type table back to its start values (at every unit start).
void COMPILE_IMPLICIT(std::int32_t mode);
void COMPILE_PARAMETER();
void COMPILE_SAVE();
void COMPILE_PURE();

// A COMMON block reference: blank COMMON, or "/name/" with an optional
// [DLLIMPORT] or [DLLEXPORT] read from the "/" at the cursor. Answers the
// block's record (also CURRENT_COMMON_BLOCK), or nullptr after an error,
// which it has reported.
COMMON_BLOCK_RECORD* COMMON_BLOCK_REFERENCE(bool blank);

// The optional length after a type keyword (STATEMENT_CODE names it): the
// type code and the length (1 when none is written, ASSUMED_LENGTH for
// CHARACTER*(*)). A failure leaves PENDING_MESSAGE; 350 is reported.
void PARSE_TYPE_SPEC(std::uint32_t& type, std::int32_t& length);
// One constant operand at the cursor into the CONSTANT_ACCUMULATOR, its type
// code in the accumulator's TYPE (NOT_CONSTANT when the operand is not
// constant, with PENDING_MESSAGE 248), INTEGER*2 values widened to
// INTEGER*4; a CHARACTER value stays in the pool at RESULT_INDEX. A failed
// parse leaves its (reported, negative) message in PENDING_MESSAGE.
inline constexpr std::uint32_t NOT_CONSTANT = 0xFFFFFFFFu;
void PARSE_CONSTANT_EXPR();

// One item of an EQUIVALENCE or DATA list: a name with constant subscripts
// and an optional substring, in a new record when `new_record`, else in one
// record that every such call reuses. CURRENT_SYMBOL is the name; nullptr
// after a failure, left in PENDING_MESSAGE (34 is reported).
STORAGE_ITEM* PARSE_STORAGE_ITEM(bool new_record);
// The byte offset of an item in its variable and the item's length; false
// after a failure, left in PENDING_MESSAGE (304 is reported).
bool CONSTANT_ELEMENT_OFFSET(const STORAGE_ITEM& item, std::int32_t& offset, std::int32_t& length);

// FORMAT and DATA statements (held ones are compiled when the
// specification part closes).
void COMPILE_FORMAT();
void COMPILE_DATA();

// Closes every DO loop that ends on the label of the statement just compiled.
void CLOSE_LABELLED_DO(std::int32_t mode);

// The position (from 1) of an entry point among the unit's entry points.
std::int32_t ENTRY_POINT_POSITION(const SYMBOL_ENTRY& entry);

}  // namespace korvo
