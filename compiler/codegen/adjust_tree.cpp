// ADJTREE: every statement tree of an optimised unit passes here before
// its code is generated. It tells which tree of which statement this is, so
// that the two passes name the same tree alike. In the analysis pass it
// notes what the loop optimiser cannot see in the assignments: calls, and
// changes of storage that no variable name stands for. In the code pass it
// puts the hoisted values in place.
#include <vector>

#include "compiler/codegen/code_generator.h"
#include "compiler/codegen/loop_optimiser.h"
#include "compiler/codegen/tree_generator.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/expr/tree_records.h"

namespace korvo {
namespace {

LoopOptimiserState& optimiser() { return CODEGEN.LOOP_OPTIMISER; }

// The statement being compiled: the one saved last in the analysis pass,
// the one replayed last in the code pass.
SAVED_STATEMENT* statement_being_compiled() {
  const StatementQueue& queue = DRIVER.STATEMENT_QUEUE;
  if (CODEGEN.OPTIMISATION_PASS == 1 || !queue.REPLAY_CURSOR) return queue.LAST;
  return queue.REPLAY_CURSOR->PREVIOUS;
}

void note_tree_place() {
  LoopOptimiserState& state = optimiser();
  SAVED_STATEMENT* statement = statement_being_compiled();
  if (statement != state.TREE.STATEMENT || state.TREE_PASS != CODEGEN.OPTIMISATION_PASS) {
    state.TREE = TREE_PLACE{statement, 0};
    state.TREE_PASS = CODEGEN.OPTIMISATION_PASS;
    state.STATEMENT_CALLS = 0;
  } else {
    ++state.TREE.ORDINAL;
  }
}

// What a tree does beyond its named assignments.
struct TreeEffects {
  bool calls = false;      // a routine is called
  bool untracked = false;  // storage changes that no assignment names
  bool address = false;    // an address is taken
};

bool is_call_of_internal_procedure(Word* record) {
  const SYMBOL_ENTRY* callee = SYMBOL_OF(OPERAND(record, 1));
  return callee && (callee->KIND & KIND_MASK) == NAME_KIND && SYMBOL_USAGE(*callee) == INTERNAL_PROCEDURE_USAGE;
}

TreeEffects effects_of(Word* root) {
  TreeEffects effects;
  std::vector<Word*> pending{RECORD_OF(root)};
  std::vector<Word*> seen;
  while (!pending.empty()) {
    Word* record = pending.back();
    pending.pop_back();
    if (std::find(seen.begin(), seen.end(), record) != seen.end()) continue;
    seen.push_back(record);
    const std::int32_t kind = RECORD_KIND(record);
    if (kind == CALL_RECORD) {
      effects.calls = true;
      // An internal procedure shares the unit's variables.
      if (OPERAND_COUNT(record) >= 1 && is_call_of_internal_procedure(record)) effects.untracked = true;
    }
    if (kind == LOC_RECORD) effects.address = true;
    if (kind == EQUALS_RECORD && OPERAND_COUNT(record) >= 1) {
      // A store through an address.
      Word* target = OPERAND(record, 1);
      if (IS_DOWN(target[0]) && target[1] != 0 && RECORD_KIND(RECORD_OF(target)) == CORE_RECORD)
        effects.untracked = true;
    }
    for (std::int32_t i = 1; i <= OPERAND_COUNT(record); ++i) {
      Word* operand = OPERAND(record, i);
      if (IS_RECORD_OPERAND(operand[0]) && operand[1] != 0) pending.push_back(RECORD_OF(operand));
    }
  }
  // A routine given an address may store through it.
  if (effects.calls && effects.address) effects.untracked = true;
  return effects;
}

}  // namespace

void ADJTREE(Word* root) {
  note_tree_place();
  if (!IS_RECORD_OPERAND(root[0]) || root[1] == 0) return;
  if (CODEGEN.OPTIMISATION_PASS != 1) {
    APPLY_LOOP_REPLACEMENTS(root);
    return;
  }
  const TreeEffects effects = effects_of(root);
  LoopOptimiserState& state = optimiser();
  if (effects.calls) {
    state.CALLS = 1;
    state.STATEMENT_CALLS = 1;
  }
  if (effects.untracked) NOTE_UNTRACKED_LOOP_CHANGE();
}

}  // namespace korvo
