/*
 * Notes the current symbol against the current statement, taking both from DRIVER, so the symbol
 * lookup and the statement's line number must be in place before the call.
 */
#include "compiler/driver/cross_references.h"

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/symbol_table.h"

namespace korvo {
namespace {

void record(bool definition) {
  // The code pass of an optimised unit repeats statements already recorded.
  if (CODEGEN.OPTIMISATION_PASS == 2) return;
  SYMBOL_ENTRY* entry = DRIVER.CURRENT_SYMBOL;
  if (!entry || (entry->H3A & H3A_HIDDEN)) return;
  auto line = static_cast<std::uint32_t>(DRIVER.STATEMENT_LINE) & XREF_LINE_MASK;
  // New records go to the head, so those of the statement being compiled come first and the search
  // can stop at another line number. The mask keeps the flag bits out of the comparison.
  for (XREF_RECORD* xref = DRIVER.XREF_LIST; xref && (xref->FLAGS_AND_STATEMENT & XREF_LINE_MASK) == line;
       xref = xref->NEXT) {
    if (xref->ENTRY != entry) continue;
    if (definition) xref->FLAGS_AND_STATEMENT |= XREF_DEFINITION;
    return;
  }
  auto* xref = NEW_RECORD<XREF_RECORD>(DRIVER.UNIT_POOL);
  xref->NEXT = DRIVER.XREF_LIST;
  xref->ENTRY = entry;
  xref->SPARE = 0;
  xref->FLAGS_AND_STATEMENT =
      line | (IN_INCLUDE_FILE() ? XREF_IN_INCLUDE_FILE : 0) | (definition ? XREF_DEFINITION : 0);
  DRIVER.XREF_LIST = xref;
}

}  // namespace

void RECORD_XREF_USE() { record(false); }
void RECORD_XREF_DEFINITION() { record(true); }

}  // namespace korvo
