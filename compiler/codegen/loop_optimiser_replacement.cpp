// The code pass of an optimised unit: the hoisted values put in place of
// their subtrees, and the loop temporaries that name their slots.
#include <algorithm>
#include <vector>

#include "compiler/codegen/code_generator.h"
#include "compiler/codegen/loop_optimiser.h"
#include "compiler/codegen/tree_generator.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/expr/tree_records.h"
#include "compiler/stmt/symbol_flags.h"

namespace korvo {
namespace {


// The scale that an element offset's value carries in from a hoisted one.
std::int32_t multiplier_of(Word* holder) {
  return RECORD_KIND(holder) == OFFSET_RECORD ? static_cast<std::int32_t>(OPERATOR_WORD(holder, 1)) : 1;
}

// The replacement is made only where the subtree is still the expression
// that the slot holds: the same tokens, with the same scale.
bool holds_candidate(const Word* operand, Word* holder, const LOOP_REPLACEMENT& replacement) {
  std::vector<Word> tokens;
  if (!WRITE_HOIST_TOKENS(operand, multiplier_of(holder), tokens)) return false;
  const HOIST_CANDIDATE& candidate = *replacement.CANDIDATE;
  return static_cast<Word>(tokens.size()) == candidate.TOKEN_COUNT &&
         std::equal(tokens.begin(), tokens.end(), HOIST_TOKENS(candidate));
}

void replace(Word* root, const LOOP_REPLACEMENT& replacement) {
  Word* holder = nullptr;
  Word* operand = FOLLOW_HOIST_PATH(root, replacement.PATH, holder);
  // A shared record may have been reached by an earlier replacement.
  if (!operand || !holder || !IS_RECORD_OPERAND(operand[0]) || operand[1] == 0) return;
  if (!holds_candidate(operand, holder, replacement)) return;
  const std::int32_t kind = RECORD_KIND(holder);
  if (kind == OFFSET_RECORD) OPERATOR_WORD(holder, 1) = 1;
  // A register that the loop keeps is named directly where its value is
  // only read (stored, an element's index, an address); an operand that a record
  // may compute in place gets a copy.
  const bool read_in_place =
      replacement.SLOT > 0 || kind == EQUALS_RECORD || kind == OFFSET_RECORD || kind == CORE_RECORD;
  SET_OPERAND(operand,
              DESCRIPTOR(I4TYPE, read_in_place ? LOPPED_OPERAND : LOPPED1_OPERAND) | (operand[0] & OFFSET_MARK_BIT),
              static_cast<Word>(replacement.SLOT));
}

}  // namespace

Word* FOLLOW_HOIST_PATH(Word* root, const HOIST_PATH& path, Word*& holder) {
  holder = nullptr;
  Word* operand = root;
  for (std::int32_t level = 0; level < path.LENGTH; ++level) {
    if (!IS_RECORD_OPERAND(operand[0]) || operand[1] == 0) return nullptr;
    Word* record = RECORD_OF(operand);
    const std::int32_t i = path.OPERAND[level];
    if (i < 1 || i > OPERAND_COUNT(record)) return nullptr;
    holder = record;
    operand = OPERAND(record, i);
  }
  return operand;
}

void APPLY_LOOP_REPLACEMENTS(Word* root) {
  const LoopOptimiserState& state = CODEGEN.LOOP_OPTIMISER;
  const SAVED_STATEMENT* statement = state.TREE.STATEMENT;
  if (!statement) return;
  for (auto* r = POINTER_OF<const LOOP_REPLACEMENT>(statement->EXTRA); r; r = r->NEXT)
    if (r->ORDINAL == state.TREE.ORDINAL) replace(root, *r);
}

void GET_TEMPORARY(Word number, std::uint32_t type) {
  LoopOptimiserState& state = CODEGEN.LOOP_OPTIMISER;
  SYMBOL_ENTRY* entry = nullptr;
  for (TemporaryNode* node = state.SLOT_TEMPORARIES; node && !entry; node = node->NEXT)
    if (node->ENTRY->NAME == number && SYMBOL_TYPE(*node->ENTRY) == type) entry = node->ENTRY;
  if (!entry) {
    entry = NEW_SYMBOL_ENTRY();
    entry->KIND = NUMBERED_TEMPORARY_KIND;
    entry->NAME = number;
    entry->H3A = H3A_HIDDEN;
    entry->CHLEN = 4;
    if (number > 0) {
      // The slot lies at its offset in the loop optimiser's area, which
      // has its storage from the code pass's routine entry on.
      const SYMBOL_ENTRY* area = STMT.HOIST_AREA_ENTRY;
      if (!area || ADDRESS_UNASSIGNED(area->ADDRESS)) REPORT_FATAL(PASS_TWO_FAILURE);
      entry->H3 = (area->H3 & ~TYPE_MASK) | type << TYPE_SHIFT;
      const auto offset = static_cast<std::uint32_t>(number);
      entry->ADDRESS = (area->H3 & H3_STATIC) ? area->ADDRESS + offset : area->ADDRESS - offset;
    } else {
      entry->H3 = type << TYPE_SHIFT | LOCAL_USAGE | COMPILER_MADE;
      entry->ADDRESS = UNASSIGNED_ADDRESS | static_cast<std::uint32_t>(REGISTER_IN_TYPE(-number, type) & 0xFFFF);
    }
    auto* node = NEW_RECORD<TemporaryNode>(DRIVER.UNIT_POOL);
    node->ENTRY = entry;
    node->NEXT = state.SLOT_TEMPORARIES;
    state.SLOT_TEMPORARIES = node;
  }
  // A value that the loop keeps in a register is that register's holder
  // whenever it is named: the model forgets holders at labels.
  if (number < 0 && !(state.HELD_REGISTERS & (1u << -number))) REPORT_FATAL(PASS_TWO_FAILURE);
  RECALL_LOOP_REGISTER(entry);
  DRIVER.CURRENT_SYMBOL = entry;
}

void HOLD_LOOP_REGISTER(std::int32_t reg) {
  LoopOptimiserState& state = CODEGEN.LOOP_OPTIMISER;
  state.HELD_REGISTERS |= 1u << reg;
}

void CHECK_CALL_IN_LOOP() {
  // A called routine may change EAX, ECX and EDX.
  constexpr std::uint32_t CHANGED_BY_CALLS = 1u << EAX | 1u << ECX | 1u << EDX;
  // Checked as the code generator emits the call, not as the peephole
  // queue encodes it later.
  if (EMIT.PEEPHOLE_REEMITTING) return;
  if (CODEGEN.OPTIMISATION_PASS == 2 && (CODEGEN.LOOP_OPTIMISER.HELD_REGISTERS & CHANGED_BY_CALLS))
    REPORT_FATAL(PASS_TWO_FAILURE);
}

}  // namespace korvo
