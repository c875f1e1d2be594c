// Statement labels and the labels that the compiler makes for its own
// jumps: SYMBOL_ENTRYs of kind 2 in the unit's hash chains. A label is found
// or made by its number, referred to (and the reference checked against
// what the label stands on), and placed at the current code position, which
// fills the code fields that were waiting for its address.
//
// Every operation works on CURRENT_SYMBOL and SYMBOL_WAS_NEW; the numbered
// lookups take the label number from word 0 of the CONSTANT_ACCUMULATOR.
#pragma once

#include <array>
#include <cstdint>

#include "compiler/driver/symbol_entry.h"
#include "compiler/driver/word.h"

namespace korvo {

// A label entry: a symbol entry with room for the register model's view at
// the label, which the code generator is handed when the label is placed.
struct LABEL_ENTRY : SYMBOL_ENTRY {
  std::array<Word, 16> REGISTER_SNAPSHOT;
};

// A label number of PASS_ONE_LABELS.
struct REF_LABEL_NODE {
  REF_LABEL_NODE* NEXT;
  Word NUMBER;
};

// Label numbers.
inline constexpr std::int32_t LAST_USER_LABEL = 99999;
inline constexpr std::int32_t LAST_CROSS_REFERENCED_LABEL = 9999;
inline constexpr std::int32_t RETURN_LABEL = 100000;
inline constexpr std::int32_t ALTERNATE_RETURN_LABEL = 100001;
inline constexpr std::int32_t FIRST_GENERATED_LABEL = 131072;

// H3 of a label.
enum LabelFlags : std::uint32_t {
  LABEL_OF_FORMAT = 0x1,
  LABEL_ENDS_DO_LOOP = 0x2,
  LABEL_OF_ELSE = 0x4,
  LABEL_IN_CLOSED_BLOCK = 0x8,
  LABEL_REFERENCED = 0x10,
  LABEL_JUMPED_TO = 0x20,
  LABEL_JUMPS_IN_WARN = 0x40,
  LABEL_FIRST_POSITION_KNOWN = 0x80,  // H4 holds the first reference or the placement
  LABEL_OF_END_WHILE = 0x200,
  LABEL_KEPT_BY_OPTIMISER = 0x800,  // a rewritten jump goes to it: its entry is never given up
  LABEL_REFERENCES_CHECKED = 0x8000,  // set with 0x4, 0x8 and at a block's close
  LABEL_SKIPPED_BY_CIF = 0x80000000,
};
// H3A of a label.
inline constexpr std::uint32_t LABEL_RESET_AT_LOOKUP = 0x4000;
inline constexpr std::uint32_t LABEL_JUMPS_ARRIVE = 0x8000;

// A waiting code field holds the link to the next one: its position, bit 30
// when that field lies in the data image, bit 31 when the field itself is to
// receive the label's absolute address rather than a displacement.
inline constexpr std::uint32_t LABEL_LINK_ABSOLUTE = 0x80000000;
inline constexpr std::uint32_t LABEL_LINK_IN_DATA = 0x40000000;
inline constexpr std::uint32_t LABEL_LINK_POSITION = 0x3FFFFFFF;

// The label in the accumulator, referred to; hidden above 9999.
void FIND_LABEL_ENTRY();
// The statement's own label (from the label field), placed; hidden above 9999.
void DEFINE_STATEMENT_LABEL();
// A label number at the token cursor, 1 to 99999 (else message 81), referred to.
void READ_LABEL_REFERENCE();
// A generated label that joins no chain, referred to.
void NEW_LABEL_FRESH();
// A generated label, reusing a free entry, referred to.
void NEW_FORWARD_LABEL();
// A generated label, reusing a free entry, placed here (a backward target).
void NEW_LABEL_HERE();
// Places CURRENT_SYMBOL: taken as not new, or as the last lookup left it.
void PLACE_OLD_LABEL();
// The code pass of an optimised unit: a label that the peephole queue held
// is attached to the code location as its slot is encoded.
void PLACE_QUEUED_LABEL(SYMBOL_ENTRY& label);
void PLACE_LABEL();

// Fills the fields waiting for a label with its address.
void FILL_LABEL_FIELDS(SYMBOL_ENTRY& label, std::int32_t address);

}  // namespace korvo
