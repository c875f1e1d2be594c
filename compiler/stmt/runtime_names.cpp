/*
 * Enters the run-time library names that generated code may call into the symbol table and keeps
 * their entries in STMT for later use. DECLARE_RUNTIME_NAMES walks a table whose rows are filtered
 * by the options and the check level, then resolves the loop optimiser's intrinsics. All lookups
 * pass their result through DRIVER.CURRENT_SYMBOL and DRIVER.SYMBOL_WAS_NEW, so both are read
 * before another lookup can replace them.
 */
#include "compiler/stmt/runtime_names.h"

#include <array>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/expr/expression.h"
#include "compiler/stmt/statement_tokens.h"
#include "compiler/stmt/symbol_flags.h"

namespace korvo {
namespace {

constexpr std::uint32_t SUBROUTINE_H3 = EXTERNAL_FUNCTION_USAGE;
constexpr std::uint32_t SPECIAL_EXTERNAL_H3 = SPECIAL_EXTERNAL_USAGE;
constexpr std::uint32_t CONTROL_WORD_H3 = EXTERNAL_USAGE | I4TYPE << TYPE_SHIFT;
// "*" and "ABS#": INTEGER*2 locals that the encoder addresses itself.
constexpr std::uint32_t ENCODER_ENTRY_H3 = LOCAL_USAGE | I2TYPE << TYPE_SHIFT | H3_CODE_SECTION;

enum class When { ALWAYS, UNDEF, ARGUMENT_CHECKS, CHECKS, OPTIMISE };

struct RuntimeNameRow {
  RuntimeName slot;
  std::string_view name;
  std::string_view checking_name;  // used instead under a check level, when not empty
  When when;
  std::uint32_t h3;
};

// The entries that generated code may call, declared once the
// declaration part is closed.
constexpr std::array<RuntimeNameRow, 11> RUNTIME_NAME_TABLE = {{
    {RT_UNDEF, "UNDEF@", "", When::UNDEF, SPECIAL_EXTERNAL_H3},
    {RT_MAP, "MAP@  ", "", When::ALWAYS, SUBROUTINE_H3},
    {RT_CHECK, "CHECK@", "", When::ARGUMENT_CHECKS, SUBROUTINE_H3},
    {RT_FAIL, "FAIL@@", "", When::CHECKS, SUBROUTINE_H3},
    {RT_CCOPY, "CCOPY@", "CHECK_CCOPY@", When::ALWAYS, SUBROUTINE_H3},
    {RT_CCOMP, "CCOMP@", "", When::ALWAYS, SUBROUTINE_H3},
    {RT_CONCAT, "CONCAT@", "", When::ALWAYS, SUBROUTINE_H3},
    {RT_CONTROL_WORD, "__CONTROL_WORD", "", When::ALWAYS, CONTROL_WORD_H3},
    {RT_DREAL_COMP, "DREAL_COMP@", "", When::OPTIMISE, SUBROUTINE_H3},
    {RT_HERE, "*     ", "", When::ALWAYS, ENCODER_ENTRY_H3},
    {RT_ABSOLUTE, "ABS#   ", "", When::ALWAYS, ENCODER_ENTRY_H3},
}};

// The conversions and addresses that the loop optimiser's statements use,
// resolved as intrinsics; the first three are its arrays of kept values
// (HOIST_ARRAYS).
constexpr std::array<std::string_view, 8> OPTIMISER_INTRINSICS = {"SBI1@ ", "SBI2@ ", "SBI4@ ", "LOC@  ",
                                                                   "LOC2@ ", "INTB@ ", "INTS@ ", "INTL@ "};

bool wanted(When when) {
  switch (when) {
    case When::ALWAYS: return true;
    case When::UNDEF: return OPTIONS.undef != 0;
    // CHECK@ is wanted even at check level 0 when system_libcheck is set; FAIL@@ needs a level
    // above 0.
    case When::ARGUMENT_CHECKS: return OPTIONS.system_libcheck || DRIVER.CHECK_LEVEL > 0;
    case When::CHECKS: return DRIVER.CHECK_LEVEL > 0;
    case When::OPTIMISE: return OPTIONS.optimise != 0;
  }
  return false;
}

}  // namespace

SYMBOL_ENTRY* DECLARE_NAME_STRING(std::string_view text, std::uint32_t h3) {
  LOOKUP_NAME_STRING(text);
  SYMBOL_ENTRY* entry = DRIVER.CURRENT_SYMBOL;
  // A name the unit already has keeps its usage, type and length; `h3` counts only for a new
  // entry.
  if (DRIVER.SYMBOL_WAS_NEW) {
    entry->H3 = h3;
    entry->CHLEN = -1;
  }
  return entry;
}

SYMBOL_ENTRY* RUNTIME_ROUTINE(std::string_view name, std::uint32_t type) {
  return DECLARE_NAME_STRING(name, SUBROUTINE_H3 | type << TYPE_SHIFT);
}

SYMBOL_ENTRY* COMPILER_INTRINSIC(std::string_view name) {
  LOOKUP_NAME_STRING(name);
  SYMBOL_ENTRY* entry = DRIVER.CURRENT_SYMBOL;
  // `entry` is taken first, so the answer stays the entry of `name` whatever LOOKUP_INTRINSIC
  // leaves in CURRENT_SYMBOL.
  if (DRIVER.SYMBOL_WAS_NEW) LOOKUP_INTRINSIC();
  return entry;
}

SYMBOL_ENTRY* ADJUST_STACK_ROUTINE() {
  return RUNTIME_ROUTINE(OPTIONS.ext_und ? "__ADJUST_STACK@" : "__ADJUST_STACK");
}

void DECLARE_RUNTIME_NAMES() {
  for (const RuntimeNameRow& row : RUNTIME_NAME_TABLE) {
    // A skipped row leaves its slot in RUNTIME_ENTRIES untouched, nullptr by initialisation, so a
    // user of the slot must work under the same condition.
    if (!wanted(row.when)) continue;
    std::string_view name = row.name;
    // The slot stays the same under either name: at level 1 RUNTIME_ENTRIES[RT_CCOPY] holds the
    // entry of CHECK_CCOPY@, at level 0 that of CCOPY@.
    if (row.slot == RT_CCOPY && DRIVER.CHECK_LEVEL > 0) name = row.checking_name;
    if (row.slot == RT_CONCAT && OPTIONS.special_concat) name = "NCK_CONCAT@";
    SYMBOL_ENTRY* entry = DECLARE_NAME_STRING(name, row.h3);
    if (row.slot == RT_HERE || row.slot == RT_ABSOLUTE) entry->ADDRESS = 0;
    STMT.RUNTIME_ENTRIES[row.slot] = entry;
  }
  if (!OPTIONS.optimise) return;
  for (std::size_t i = 0; i < OPTIMISER_INTRINSICS.size(); ++i) {
    SYMBOL_ENTRY* entry = COMPILER_INTRINSIC(OPTIMISER_INTRINSICS[i]);
    // Indexes 0 to 2 (SBI1@, SBI2@, SBI4@) fill HOIST_ARRAYS; from index 3, LOC@, a name is
    // resolved but its entry is not kept here.
    if (i < STMT.HOIST_ARRAYS.size()) STMT.HOIST_ARRAYS[i] = entry;
  }
}

}  // namespace korvo
