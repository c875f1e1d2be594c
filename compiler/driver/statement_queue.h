// The statement queue of an optimised program unit. Under "optimise" a unit
// is compiled twice: the analysis pass saves the token words of every
// statement of its executable part (and of the FORMAT and ENTRY statements
// held while the declarations were open) on the queue, the DO-loop
// optimiser inserts assignments that compute loop-invariant values into
// the loop optimiser's arrays SBI1@, SBI2@ and SBI4@, and at END the code
// pass starts again at the unit's first code location and hands the saved
// statements out one by one instead of reading source lines.
#pragma once

#include <cstdint>

#include "compiler/driver/symbol_entry.h"
#include "compiler/driver/word.h"

namespace korvo {

// The flags of a saved statement: the reader's three findings about the
// statement, and the marks that the loop optimiser leaves for the code pass.
inline constexpr std::int32_t SAVED_LETTER_AFTER_BRACKET = 0x1;
inline constexpr std::int32_t SAVED_DEPTH0_EQUALS = 0x2;  // always set on a synthesised statement
inline constexpr std::int32_t SAVED_DEPTH0_COMMA = 0x80;
// On a DO statement: the limit's variable is not changed in the loop, the
// step's variable is not, the loop may count in ECX.
inline constexpr std::int32_t DO_LIMIT_INVARIANT = 0x20;
inline constexpr std::int32_t DO_STEP_INVARIANT = 0x40;
inline constexpr std::int32_t COUNTED_LOOP_PERMITTED = 0x200;
inline constexpr std::int32_t DO_LOOP_MARKS = DO_LIMIT_INVARIANT | DO_STEP_INVARIANT | COUNTED_LOOP_PERMITTED;
// The code pass keeps the register model at this statement's label.
inline constexpr std::int32_t KEEP_REGISTERS_MARK = 0x100;

// One statement of the queue, in the unit pool; its COUNT + 1 token words
// (the statement and its end token) follow the record (SAVED_WORDS).
struct SAVED_STATEMENT {
  SAVED_STATEMENT* NEXT;      // nullptr: the last
  SAVED_STATEMENT* PREVIOUS;  // nullptr: the first
  Word EXTRA;                 // the loop optimiser's word, PASS_ONE_EXTRA when replayed
  std::int32_t COUNT;         // TOKEN_COUNT of the statement
  SYMBOL_ENTRY* LABEL;        // its statement label, nullptr when none
  std::int32_t FLAGS;
  std::int32_t LINE;          // STATEMENT_LINE of the statement
};

Word* SAVED_WORDS(SAVED_STATEMENT& statement);

// The longest synthesised statement, its end token included: the token
// buffer keeps room behind it for the tails that statement compilers append.
inline constexpr std::int32_t MAX_SYNTHESISED_WORDS = 1000;
// The longest expression that the three forms below accept: the sum form
// holds three copies of it and ten words more, the most of the three for
// any expression near the limit.
inline constexpr std::int32_t MAX_HOISTED_WORDS = (MAX_SYNTHESISED_WORDS - 10) / 3;

// Appends the statement in the TOKEN_BUFFER with its label, line and the
// reader's flags.
void SAVE_STATEMENT();
// Takes the last saved statement back out (a statement-function definition
// is not compiled again in the code pass).
void POP_SAVED_STATEMENT();
// Puts the statement at REPLAY_CURSOR into the TOKEN_BUFFER with its label
// (placed, in the code pass), line and flags, and moves the cursor on; past
// the last statement the fatal message 376.
void REPLAY_STATEMENT();
// The DO-loop marks of the statement replayed last.
std::int32_t REPLAYED_DO_FLAGS();
// The statement saved last: the DO statement being compiled, for the loop
// optimiser to mark at the loop's end.
Word CURRENT_QUEUE_POSITION();

// The loop optimiser's statements. `hoist` is a counted word list
// (NEW_COUNTED_WORDS) whose word 3 is the type class (1 INTEGER*1, 2
// INTEGER*2, else INTEGER*4) and which holds the expression E; `patch`
// points at one token word of E (a name's entry word) and E(v) is E with
// that word replaced by v. Each builds
//   sum:        X(s) = E(a) - E(b) + E(z), or X(s) = E(z) when a is b
//   bracketed:  X(s) = X(s) + (E(a) - E(z))
//   copy:       X(s) = E
// where X is the array of the class, s the slot and z the INTEGER*2
// literal 0, and inserts it in front of `before`; the sum and the copy take
// over before's label. A slot of 0 asks the sum and the copy for a new one,
// which is stored back into `slot`.
// Each answers the new statement, or nullptr when E is longer than
// MAX_HOISTED_WORDS: then nothing is inserted and no slot is given out.
// All three refuse the same expressions, so the loop optimiser learns at its
// first call for an expression that it is not to be hoisted, and never has
// a sum without its bracketed increment.
SAVED_STATEMENT* SYNTH_ASSIGN_SUM(const Word* hoist, SAVED_STATEMENT& before, std::int32_t& slot, const Word* patch,
                                  Word a, Word b);
SAVED_STATEMENT* SYNTH_ASSIGN_BRACKETED(const Word* hoist, SAVED_STATEMENT& before, std::int32_t slot,
                                        const Word* patch, Word a);
SAVED_STATEMENT* SYNTH_ASSIGN_COPY(const Word* hoist, SAVED_STATEMENT& before, std::int32_t& slot);

// Lists a synthesised statement's n token words (under "trees").
void PRINT_SYNTH_LINE(const Word* words, std::int32_t n);

// At END of the analysis pass: the labels start afresh, the code location
// goes back to the unit's start, the routine's entry code is emitted again
// and the reader takes its statements from the queue.
void START_PASS_TWO();

}  // namespace korvo
