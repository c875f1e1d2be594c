// What the driver calls of the statement compilers. Unless a line says
// otherwise, a statement compiler works on the TOKEN_BUFFER from the cursor
// (the first token after the keyword; for an assignment the first token of
// the statement), reports its own errors or leaves one in PENDING_MESSAGE,
// leaves the cursor on the end token when it has read the whole statement
// and sets PREVIOUS_WAS_JUMP after an unconditional transfer.
#pragma once

#include <cstdint>

#include "compiler/driver/symbol_entry.h"
#include "compiler/stmt/stmt_state.h"

namespace korvo {

// The per-unit state of the statement compilers, at every unit start.
void START_UNIT_STATEMENTS();

// Program-unit headers and ENTRY. A typed FUNCTION header is recognised by
// COMPILE_TYPE_STATEMENT, which sets STATEMENT_CODE to 130 and leaves it to
// COMPILE_TYPED_HEADER, with CURRENT_SYMBOL its name.
void COMPILE_UNIT_HEADER();
void COMPILE_TYPED_HEADER();
// The implicit main program of a unit that begins without a header.
void HEADER_IMPLICIT_MAIN();
// The entry sequence of the entry point being compiled.
void EMIT_ROUTINE_ENTRY();
// Mode 0 compiles an IMPLICIT statement; a negative mode sets the implicit
// type table back to its start values (at every unit start).
void COMPILE_IMPLICIT(std::int32_t mode);
void COMPILE_PARAMETER();
// Type statements, COMMON, DIMENSION, DLLEXPORT and DLLIMPORT.
void COMPILE_TYPE_STATEMENT();
void COMPILE_EQUIVALENCE();
// EXTERNAL, INTRINSIC, INTERNALPROCEDURE, C_EXTERNAL, STDCALL, FPS_EXTERNAL.
void COMPILE_EXTERNAL_LIST();
// The optional length after a type keyword (STATEMENT_CODE names it): the
// type code and the length (1 when none is written, INT32_MIN for
// CHARACTER*(*)). A failure leaves PENDING_MESSAGE; 350 is reported.
void PARSE_TYPE_SPEC(std::uint32_t& type, std::int32_t& length);
void COMPILE_SAVE();
void COMPILE_PURE();
void COMPILE_NAMELIST();
// At the end of the declaration part, when the unit has NAMELIST groups:
// their descriptors in the data image (once per unit), and the set-up
// routine that every entry point calls to store what of them is known only
// at run time. The code pass of an optimised unit calls it again.
void EMIT_NAMELIST_SETUP();
void BUILD_NAMELIST_DESCRS();

// A COMMON block reference: blank COMMON, or "/name/" with an optional
// [DLLIMPORT] or [DLLEXPORT] read from the "/" at the cursor. Answers the
// block's record (also CURRENT_COMMON_BLOCK), or nullptr after an error,
// which it has reported.
COMMON_BLOCK_RECORD* COMMON_BLOCK_REFERENCE(bool blank);
// The optional length after a type keyword (STATEMENT_CODE names it): the
// type code and the length (1 when none is written, INT32_MIN for
// CHARACTER*(*)). A failure leaves PENDING_MESSAGE; 350 is reported.
void PARSE_TYPE_SPEC(std::uint32_t& type, std::int32_t& length);
// One item of an EQUIVALENCE or DATA list: a name with constant subscripts
// and an optional substring, in a new record when `new_record`, else in one
// record that every such call reuses. CURRENT_SYMBOL is the name; nullptr
// after a failure, left in PENDING_MESSAGE (34 is reported).
STORAGE_ITEM* PARSE_STORAGE_ITEM(bool new_record);
// The byte offset of an item in its variable and the item's length; false
// after a failure, left in PENDING_MESSAGE (304 is reported).
bool CONSTANT_ELEMENT_OFFSET(const STORAGE_ITEM& item, std::int32_t& offset, std::int32_t& length);

// The end of the declaration part: storage layout, the held FORMAT and
// ENTRY statements and the routine's entry code; it makes the unit's return
// labels (UNIT_RETURN_LABEL, UNIT_ALTERNATE_RETURN_LABEL).
void END_OF_SPECIFICATIONS();
// The end of a program unit at END (or at the end of a file without END).
void END_OF_UNIT();

// Executable statements.
void COMPILE_IO_STATEMENT();  // READ ... DECODE
void COMPILE_DO(std::int32_t mode);  // mode 0: a DO statement
void COMPILE_CALL();
// CURRENT_SYMBOL, the routine named by DRIVER= of OPEN, is settled as a
// called routine as CALL settles its name.
void MARK_FUNCTION_USE();
void ZGOTO();
void COMPILE_DATA();
void COMPILE_ASSIGN();
void COMPILE_STOP_PAUSE();
// IF in all its forms, ELSE IF, ELSE, END IF, WHILE, END WHILE, DO WHILE
// and the END DO of a DO WHILE. After a logical IF it leaves the label to
// place behind the dependent statement in LOGICAL_IF_LABEL and the cursor
// on that statement; an arithmetic IF it compiles whole and sets
// ARITHMETIC_IF_FLAG.
void COMPILE_BLOCK_CONTROL();
void COMPILE_FORMAT();  // leaves the cursor on the statement's last token
// Close every DO loop that ends on the label of the statement just
// compiled, or for END DO the innermost one (the driver passes 1).
void CLOSE_LABELLED_DO(std::int32_t mode);
void CLOSE_ENDDO_LOOP(std::int32_t mode);

// One constant operand at the cursor into the CONSTANT_ACCUMULATOR, its type
// code in the accumulator's TYPE (NOT_CONSTANT when the operand is not
// constant, with PENDING_MESSAGE 248), INTEGER*2 values widened to
// INTEGER*4; a CHARACTER value stays in the pool at RESULT_INDEX. A failed
// parse leaves its (reported, negative) message in PENDING_MESSAGE.
inline constexpr std::uint32_t NOT_CONSTANT = 0xFFFFFFFFu;
void PARSE_CONSTANT_EXPR();

// The open DO loops and blocks, as END DO chooses between them: whether a
// DO loop is open, whether a block is open, and whether the innermost DO
// loop was opened inside the block that is innermost now.
bool DO_LOOP_OPEN();
bool BLOCK_OPEN();
bool INNERMOST_DO_LOOP_IN_INNERMOST_BLOCK();
// At every unit start: no DO loop or block is open, no ASSIGN is known.
void START_UNIT_CONTROL();
// Forgets the open DO loops (a PROCEDURE body starts outside every loop).
void EMPTY_DO_LOOP_LIST();
// At the end of the unit: the DO loops and blocks still open, and the
// variables of assigned GO TO statements that no ASSIGN gave a label.
void REPORT_UNTERMINATED_CONTROL();

// What the storage map and the usage facts read of the unit: its name entry,
// the variable that holds a function's result (none unless the unit is a
// function with one) and its COMMON blocks.
SYMBOL_ENTRY* UNIT_NAME_ENTRY();
SYMBOL_ENTRY* FUNCTION_RESULT_VARIABLE();
COMMON_BLOCK_RECORD* UNIT_COMMON_BLOCKS();

// The position (from 1) of an entry point among the unit's entry points.
std::int32_t ENTRY_POINT_POSITION(const SYMBOL_ENTRY& entry);

}  // namespace korvo
