// The DO-loop optimiser's records and the routines that its files share.
//
// In the analysis pass of an optimised unit the optimiser keeps a stack of
// the open loops. Each loop collects the variables that its statements
// assign, whether it calls a routine, and the integer subexpressions of its
// statements that do not change in the loop or change linearly with the DO
// variable (the candidates, with the places where they stand: the sites).
// When a DO loop closes, each candidate that is still invariant gets a slot
// of the loop optimiser's area: an assignment in front of the DO statement
// computes it, one at the top of the loop body moves a linear one on by a
// step, and every site gets a replacement. In the code pass the replacement
// puts the slot in place of the subtree before the tree's code is generated.
//
// An innermost loop whose code neither calls nor needs a fixed register is
// optimisable: it counts its trips in ECX and keeps up to three hoisted
// values in EDI, ESI and EDX (fewer the longer its body), locked for the
// length of the loop. Every other hoisted value lives in a slot.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "compiler/driver/statement_queue.h"
#include "compiler/driver/symbol_entry.h"
#include "compiler/driver/word.h"

namespace korvo {

struct DO_LOOP_RECORD;
struct TemporaryNode;

// A variable assigned in the current loop.
struct LOOP_ASSIGNMENT {
  LOOP_ASSIGNMENT* NEXT;
  SYMBOL_ENTRY* VARIABLE;
};

// A hoistable expression of the current loop; identical expressions share one.
// Its words from NEXT on are the hoist list that SYNTH_ASSIGN_SUM,
// SYNTH_ASSIGN_BRACKETED and SYNTH_ASSIGN_COPY read: the type in word 3,
// the token count in word 4, then the tokens (HOIST_TOKENS).
struct HOIST_CANDIDATE {
  HOIST_CANDIDATE* NEXT;
  Word DO_VARIABLE_COUNT;  // occurrences of the DO variable: 0 invariant, 1 linear
  Word TYPE;
  Word TOKEN_COUNT;
};
static_assert(sizeof(HOIST_CANDIDATE) == 4 * sizeof(Word), "the tokens follow the four words");
inline const Word* HOIST_LIST(const HOIST_CANDIDATE& candidate) { return reinterpret_cast<const Word*>(&candidate); }
inline Word* HOIST_TOKENS(HOIST_CANDIDATE& candidate) { return reinterpret_cast<Word*>(&candidate + 1); }
inline const Word* HOIST_TOKENS(const HOIST_CANDIDATE& candidate) {
  return reinterpret_cast<const Word*>(&candidate + 1);
}

// The way from a tree's root to one operand: the operand's number in each
// record on the way. A deeper operand is not hoisted.
inline constexpr std::int32_t MAX_HOIST_PATH = 100;
struct HOIST_PATH {
  std::int32_t LENGTH = 0;
  std::int32_t OPERAND[MAX_HOIST_PATH] = {};
};

// Which tree of which statement: the statement being compiled, and the
// number of the trees of that statement whose code was asked for before it.
struct TREE_PLACE {
  SAVED_STATEMENT* STATEMENT = nullptr;
  std::int32_t ORDINAL = 0;
};

// One place where a candidate stands.
struct HOIST_SITE {
  HOIST_SITE* NEXT;
  HOIST_CANDIDATE* CANDIDATE;
  TREE_PLACE PLACE;
  HOIST_PATH PATH;
};

// What the code pass puts in place of one site, on its saved statement's
// list (the statement's EXTRA word).
struct LOOP_REPLACEMENT {
  LOOP_REPLACEMENT* NEXT;
  std::int32_t SLOT;  // the slot's offset in the loop optimiser's area, or minus a register's number
  const HOIST_CANDIDATE* CANDIDATE;
  std::int32_t ORDINAL;
  HOIST_PATH PATH;
};

// One open loop, with what its enclosing loop had collected when it opened.
struct LOOP_RECORD {
  LOOP_RECORD* ENCLOSING;
  LOOP_ASSIGNMENT* ENCLOSING_ASSIGNED;
  DO_LOOP_RECORD* DO_RECORD;  // nullptr for WHILE and DO WHILE
  std::int32_t ENCLOSING_CALLS;
  std::int32_t ENCLOSING_UNTRACKED;
  HOIST_CANDIDATE* ENCLOSING_CANDIDATES;
  HOIST_SITE* ENCLOSING_SITES;
  // The DO statement itself called a routine: its values may change
  // between the hoisted assignments and the loop.
  std::int32_t CALL_AT_START;
  // The statements saved before the loop's body.
  std::int32_t STATEMENTS_BEFORE;
};

// The optimiser's state of the current unit.
struct LoopOptimiserState {
  LOOP_RECORD* LOOPS = nullptr;  // innermost first
  LOOP_ASSIGNMENT* ASSIGNED = nullptr;
  SYMBOL_ENTRY* DO_VARIABLE = nullptr;  // of the innermost open DO loop
  // The loop calls a routine: COMMON variables may change in it.
  std::int32_t CALLS = 0;
  // The loop changes storage that the assigned list cannot name (an
  // address store, in-line machine code): nothing in it is invariant.
  std::int32_t UNTRACKED = 0;
  HOIST_CANDIDATE* CANDIDATES = nullptr;
  HOIST_SITE* SITES = nullptr;
  // The loop may not count in ECX nor keep values in registers.
  std::int32_t NOT_OPTIMISABLE = 0;
  // Registers that the loop's statements need beyond their share.
  std::int32_t EXTRA_DEMAND = 0;
  // The code pass: the registers that the current loop holds (bits by
  // register number), which no call may meet.
  std::uint32_t HELD_REGISTERS = 0;
  // The tree whose code is being generated, and whether its statement
  // has called a routine so far.
  TREE_PLACE TREE;
  std::int32_t TREE_PASS = 0;
  std::int32_t STATEMENT_CALLS = 0;
  // The loop temporaries of the slots (GET_TEMPORARY).
  TemporaryNode* SLOT_TEMPORARIES = nullptr;
  // The analysis pass: a synthesised statement being analysed, which the
  // trees belong to instead of the statement saved last.
  SAVED_STATEMENT* SYNTHESISED = nullptr;
};

// ---- Shared by the optimiser's files ------------------------------------------------------------

// Whether the variable keeps its value throughout the current loop.
bool IS_LOOP_INVARIANT(const SYMBOL_ENTRY* variable);
// Whether hoisting may happen in this unit at all: not under the run-time
// checks, whose tests must see every value where the source computes it.
bool HOISTING_ALLOWED();

// The entry of one of the intrinsics that the loop optimiser's statements
// use (declared at the unit's start), leaving the lookup's globals alone.
SYMBOL_ENTRY* OPTIMISER_INTRINSIC(std::string_view name);

// The tokens of the subtree under `operand`, times `multiplier` when that
// is above 1, appended to `tokens`; false when the subtree is not one that
// the tokens can express exactly (nothing is then hoisted).
bool WRITE_HOIST_TOKENS(const Word* operand, std::int32_t multiplier, std::vector<Word>& tokens);

// The operand at the end of the path from the root, or nullptr when a
// step of the way is not a record operand; `holder` receives the record
// that holds it.
Word* FOLLOW_HOIST_PATH(Word* root, const HOIST_PATH& path, Word*& holder);

// The code pass: the hoisted values of the current tree put in place.
void APPLY_LOOP_REPLACEMENTS(Word* root);

// The analysis pass: a synthesised statement compiled for what the open
// loops learn from it (its values may be hoisted further out); the
// statement being compiled is taken up again afterwards.
void COMPILE_SYNTH_STATEMENT(SAVED_STATEMENT& statement);

}  // namespace korvo
