// The records of the control statements: the open blocks (block IF, WHILE,
// DO WHILE) and DO loops, the variables named by ASSIGN and assigned GO TO,
// the hidden temporaries that hold DO limits and steps, and the marks that
// these statements leave on label entries. They live in the unit pool.
#pragma once

#include <cstdint>

#include "compiler/driver/symbol_entry.h"
#include "compiler/driver/word.h"

namespace korvo {

// Label flags (H3 of a label) beside those of compiler/driver/labels.h.
inline constexpr std::uint32_t LABEL_OF_END_IF = 0x100;
inline constexpr std::uint32_t LABEL_OF_END_DO = 0x400;

// The kind of an open block, in bits 0-2 of its STATE; bit 31 is set once
// its ELSE has appeared.
enum BlockKind : std::uint32_t { BLOCK_IF_KIND = 0, WHILE_KIND = 1, DO_WHILE_KIND = 2 };
inline constexpr std::uint32_t BLOCK_KIND_BITS = 0x7;
inline constexpr std::uint32_t ELSE_SEEN = 0x80000000u;

struct BLOCK_RECORD {
  BLOCK_RECORD* FREE_LINK;  // next popped record; nullptr while on the stack
  BLOCK_RECORD* ENCLOSING;
  // Code location at the start of the opening statement, and then of each
  // ELSE IF or ELSE statement.
  std::int32_t BRANCH_START;
  std::uint32_t STATE;
  // Block IF: the end label (placed at END IF); loops: the loop head.
  SYMBOL_ENTRY* FIRST_LABEL;
  // Block IF: the label of the next branch, where a false condition goes
  // (nullptr after ELSE); loops: the exit.
  SYMBOL_ENTRY* SECOND_LABEL;
  SYMBOL_ENTRY* SAVED_BLOCK_LABELS;  // BLOCK_LABEL_LIST of the enclosing construct
  std::int32_t LINE;                 // of the opening statement
};

// A line on which an assigned GO TO named the variable.
struct ASSIGN_LINE_NODE {
  ASSIGN_LINE_NODE* NEXT;
  std::int32_t LINE;
};

// One per variable of an ASSIGN or an assigned GO TO, newest first.
struct ASSIGN_VARIABLE_NODE {
  ASSIGN_VARIABLE_NODE* NEXT;
  SYMBOL_ENTRY* VARIABLE;
  ASSIGN_LINE_NODE* LINES;  // newest first, while the variable has had no ASSIGN
  std::int32_t FLAGS;       // ASSIGNED_BY_STATEMENT
};
inline constexpr std::int32_t ASSIGNED_BY_STATEMENT = 1;

// How a counted loop (the optimiser's form) keeps its trip count in ECX.
enum CountedLoopFlags : std::uint32_t {
  COUNTS_IN_ECX = 0x1,
  STEP_MINUS_ONE = 0x2,
  COUNT_RISES = 0x4,  // step -1 with a limit that is not constant: ECX counts up to 0
};

struct DO_LOOP_RECORD {
  DO_LOOP_RECORD* FREE_LINK;     // next given-back record; nullptr while on the stack
  DO_LOOP_RECORD* ENCLOSING;
  std::int32_t BLOCK_BRANCH_START;  // of the block innermost at the DO, when there was one
  SYMBOL_ENTRY* HEAD_LABEL;      // the target of the back jump
  SYMBOL_ENTRY* EXIT_LABEL;      // placed behind the back jump
  SYMBOL_ENTRY* SAVED_BLOCK_LABELS;
  // The user label of a labelled DO, or a generated one (END DO, implied DO).
  SYMBOL_ENTRY* TERMINAL_LABEL;
  SYMBOL_ENTRY* VARIABLE;
  // For the loop optimiser: the limit when it is a plain variable, and the
  // step and start as literals or plain variables (nullptr otherwise).
  SYMBOL_ENTRY* LIMIT_VARIABLE;
  SYMBOL_ENTRY* STEP_SYMBOL;
  SYMBOL_ENTRY* START_SYMBOL;
  std::uint32_t COUNTED_FLAGS;
  std::int32_t LINE;             // of the DO statement
  struct BLOCK_RECORD* BLOCK;    // innermost block at the DO, nullptr for none
  Word QUEUE_POSITION;           // the DO statement in the statement queue (analysis pass)
  std::int32_t POOL_MARK;        // the constant pool's free part at the DO, plus 1
  SYMBOL_ENTRY* LIMIT_OPERAND;   // what the exit test compares with; nullptr for a constant
  std::int32_t ACTIVE;           // the loop is open: its statements may not assign the variable
  // The DO variable carried no active-loop mark of its own before the DO.
  std::int32_t MARKED_VARIABLE;
};

// A hidden local that holds a loop limit or step while its loop is open.
inline constexpr std::int32_t FREE_DO_TEMPORARY = -1;
struct DO_TEMPORARY_NODE {
  DO_TEMPORARY_NODE* NEXT;
  SYMBOL_ENTRY* ENTRY;
  std::int32_t DEPTH;  // BLOCK_DEPTH of the loop using it; FREE_DO_TEMPORARY: free
};

// The argument descriptor of a C_EXTERNAL or STDCALL declaration: the pairs
// that follow the ARG_DESCRIPTOR_LIST header in its record.
enum ArgumentKind : std::int32_t {
  NO_DESCRIPTOR = 0,
  BY_VALUE = 1,      // VAL
  BY_REFERENCE = 2,  // REF, WINREF
  C_STRING = 3,      // STRING, WSTRING: copied in and out
  IN_STRING = 4,     // INSTRING, WINSTRING
  OUT_STRING = 5,    // OUTSTRING, WOUTSTRING
};
struct ARG_DESCRIPTOR {
  std::int32_t KIND;
  std::int32_t LENGTH;  // the C-string buffer's length; 0 for VAL and REF
};

}  // namespace korvo
