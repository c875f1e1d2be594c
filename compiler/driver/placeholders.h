// Routines of the driver that later work builds; until then each reports
// that it is not built yet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/driver/symbol_entry.h"
#include "compiler/driver/word.h"

namespace korvo {

// Classifies the statement by its keyword (or as an assignment), checks it
// and hands it to its statement compiler.
void STATEMENT_DISPATCH();
// The statement queue of an optimised unit: the first pass saves the
// statement just read, the second replays the next saved one.
void SAVE_STATEMENT();
void REPLAY_STATEMENT();
// A statement held while the specification part is open (FORMAT, ENTRY,
// the initial values of a type statement as DATA), compiled when the part
// closes; in arrival order.
struct HELD_STATEMENT {
  HELD_STATEMENT* NEXT;
  SYMBOL_ENTRY* LABEL;      // CURRENT_STATEMENT_LABEL, nullptr when none
  std::int32_t LINE;        // STATEMENT_LINE
  std::int32_t CODE;        // STATEMENT_CODE
  std::int32_t COUNT;       // n, the token words kept
  std::int16_t FLAGS;       // bit 0: SPECIAL_MODE was set
  Word WORDS[1];            // n token words and the end token
};
inline constexpr std::int16_t HELD_IN_SPECIAL_MODE = 1;
// Holds the token words from `first` to `last` with the statement code and
// the statement's label, line and SPECIAL mark.
void SAVE_STATEMENT_COPY(std::int32_t first, std::int32_t last, std::int32_t code);
// The first statement held in the unit, nullptr when none.
HELD_STATEMENT* FIRST_HELD_STATEMENT();

// The unit's symbols in the listing: mode 1 the storage map, 2 the usage
// facts.
void SYMBOL_LISTING(std::int32_t mode);
// One usage fact ("entry_in", "uses_routine" ...) about an entry of a unit,
// and the "in_file" fact of a unit.
void WRITE_USAGE_FACT(std::string_view fact, SYMBOL_ENTRY* unit, SYMBOL_ENTRY* entry);
void dumper(std::string_view fact, SYMBOL_ENTRY* unit);

// The configuration editor on the option file.
void RUN_CONFIGURATOR(const std::string& option_file);

}  // namespace korvo
