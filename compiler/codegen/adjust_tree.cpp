// ADJTREE: every statement tree of an optimised unit passes here before
// its code is generated. It tells which tree of which statement this is, so
// that the two passes name the same tree alike, and in both passes rewrites
// three shapes: a REAL variable negated or made positive into another (the
// sign bit changed on the way), ABS of a REAL variable compared with a
// constant (compared on the bit patterns), and an element of a dummy array
// with a computed subscript, which becomes the value at the address
// subscript * size + LOC(array), so that the loop optimiser may keep the
// whole address in a register. In the
// analysis pass it notes what the loop optimiser cannot see in the
// assignments (calls, changes of storage that no variable name stands for)
// and whether the loop's code could keep registers for the whole loop. In
// the code pass it puts the hoisted values in place.
#include <algorithm>
#include <vector>

#include "compiler/codegen/code_generator.h"
#include "compiler/codegen/loop_optimiser.h"
#include "compiler/codegen/tree_generator.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/options.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/tree_building.h"
#include "compiler/expr/tree_records.h"
#include "compiler/stmt/symbol_flags.h"

namespace korvo {
namespace {

LoopOptimiserState& optimiser() { return CODEGEN.LOOP_OPTIMISER; }

// The statement being compiled: the one saved last in the analysis pass,
// the one replayed last in the code pass.
SAVED_STATEMENT* statement_being_compiled() {
  const StatementQueue& queue = DRIVER.STATEMENT_QUEUE;
  if (CODEGEN.OPTIMISATION_PASS == 1 && optimiser().SYNTHESISED) return optimiser().SYNTHESISED;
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

bool is_sub_record(const Word* operand) { return IS_RECORD_OPERAND(operand[0]) && operand[1] != 0; }

// A variable or an array element: an operand whose value lies in memory.
bool is_stored_value(const Word* operand, std::uint32_t type) {
  const Word kind = OPERAND_KIND(operand[0]);
  return OPERAND_TYPE(operand[0]) == type && operand[1] != 0 && (kind == NAME_OPERAND || kind == ARRAY_OPERAND);
}

// ---- The rewrites --------------------------------------------------------------------------

// y = -x or y = ABS(x), y and x REAL or DOUBLE PRECISION variables or
// elements of one type: the store keeps the inner record's kind in its
// first operator word and takes x as its source.
void rewrite_real_negation(Word* store) {
  const std::uint32_t type = RECORD_TYPE(store);
  if ((type != R4TYPE && type != R8TYPE) || OPERAND_COUNT(store) != 2) return;
  Word* source = OPERAND(store, 2);
  if (!is_stored_value(OPERAND(store, 1), type) || !IS_DOWN(source[0]) || source[1] == 0) return;
  Word* inner = RECORD_OF(source);
  const std::int32_t kind = RECORD_KIND(inner);
  if (RECORD_TYPE(inner) != type || OPERAND_COUNT(inner) != 1) return;
  if (kind != ABS_RECORD && !(kind == PLUS_MINUS_RECORD && OPERATOR_WORD(inner, 1) == UNARY_MINUS_OP)) return;
  Word* value = OPERAND(inner, 1);
  if (!is_stored_value(value, type)) return;
  OPERATOR_WORD(store, 1) = static_cast<Word>(kind);
  store[0] = HEADER(type, REAL_NEGATION_RECORD);
  SET_OPERAND(source, value[0], value[1]);
}

// ABS(x) .rel. c, x a REAL variable or element and c a REAL constant from
// +0 to infinity: the relation's number (1 .LT. to 6 .NE.) goes into the
// first operator word and x takes the place of ABS(x). A negative zero or
// a NaN as c would not order as its bits do, nor would a variable c; and
// ABS(x) .GT. infinity, never true, is left as it stands.
void rewrite_abs_comparison(Word* relation) {
  if (OPERAND_COUNT(relation) != 2) return;
  Word* first = OPERAND(relation, 1);
  const Word* second = OPERAND(relation, 2);
  if (!IS_DOWN(first[0]) || first[1] == 0 || !IS_CONSTANT(second[0]) || OPERAND_TYPE(second[0]) != R4TYPE) return;
  constexpr std::uint32_t INFINITY_BITS = 0x7F800000;
  const auto bits = static_cast<std::uint32_t>(CONSTANT_POOL[POOL_INDEX_OF(second)]);
  if (bits > INFINITY_BITS || (bits == INFINITY_BITS && RECORD_KIND(relation) == GT_RECORD)) return;
  Word* absolute = RECORD_OF(first);
  if (RECORD_KIND(absolute) != ABS_RECORD || RECORD_TYPE(absolute) != R4TYPE || OPERAND_COUNT(absolute) != 1) return;
  const Word* value = OPERAND(absolute, 1);
  if (!is_stored_value(value, R4TYPE)) return;
  OPERATOR_WORD(relation, 1) = static_cast<Word>(RECORD_KIND(relation) - 11);
  SET_OPERAND(first, value[0], value[1]);
  relation[0] = HEADER(RECORD_TYPE(relation), ABS_COMPARE_RECORD);
}

// An element record as it stood before it became an address: the code pass
// puts it back unless the loop optimiser replaced the address.
struct ElementBeforeRewrite {
  Word* record;
  Word words[2 + 6];  // header, count word, the first two triples
};

Word* new_operand_record(Word* operand, std::uint32_t type, std::int32_t kind, std::int32_t n) {
  Word* record = MAKE_TREE_RECORD(type, kind, n);
  SET_OPERAND(operand, DESCRIPTOR(type, DOWN_OPERAND), WORD_OF(record));
  return record;
}

// A(s) of a dummy array A, s not a plain name, becomes CORE(s*size +
// LOC(A)) with the element's constant offset as its displacement.
bool rewrite_dummy_element(Word* element, std::vector<ElementBeforeRewrite>& rewritten) {
  const std::uint32_t type = RECORD_TYPE(element);
  const std::int32_t n = OPERAND_COUNT(element);
  if (type == CHTYPE || n < 2 || (n >= 4 && OPERAND(element, 4)[0] != 0)) return false;
  const Word* array = OPERAND(element, 1);
  const SYMBOL_ENTRY* entry = SYMBOL_OF(array);
  if (OPERAND_KIND(array[0]) != NAME_OPERAND || !entry || SYMBOL_USAGE(*entry) != DUMMY_ARGUMENT_USAGE) return false;
  const Word* index = OPERAND(element, 2);
  if (!IS_DOWN(index[0]) || index[1] == 0) return false;
  Word* offset = RECORD_OF(index);
  if (RECORD_KIND(offset) != OFFSET_RECORD || RECORD_TYPE(offset) != I4TYPE || OPERAND_COUNT(offset) != 1) return false;
  const Word* subscript = OPERAND(offset, 1);
  if (OPERAND_TYPE(subscript[0]) != I4TYPE || !IS_RECORD_OPERAND(subscript[0]) || subscript[1] == 0) return false;
  if (n >= 3 && !IS_CONSTANT(OPERAND(element, 3)[0]) && OPERAND(element, 3)[0] != 0) return false;
  if (OPTIONS.aw) PRINT_PARTIAL_TREE(element, "Looking for array records");
  ElementBeforeRewrite before{element, {}};
  std::copy(element, element + 8, before.words);
  rewritten.push_back(before);
  const auto scale = static_cast<std::int32_t>(OPERATOR_WORD(offset, 1));
  const Word saved_subscript[2] = {subscript[0], subscript[1]};
  const Word displacement[2] = {n >= 3 ? OPERAND(element, 3)[0] : 0, n >= 3 ? OPERAND(element, 3)[1] : 0};
  const Word array_name[2] = {array[0], array[1]};
  element[0] = HEADER(type, CORE_RECORD);
  SET_OPERAND_COUNT(element, displacement[0] != 0 ? 2 : 1);
  OPERATOR_WORD(element, 1) = 0;
  Word* sum = new_operand_record(OPERAND(element, 1), I4TYPE, PLUS_MINUS_RECORD, 2);
  if (displacement[0] != 0) {
    OPERATOR_WORD(element, 2) = 0;
    SET_OPERAND(OPERAND(element, 2), displacement[0], displacement[1]);
  }
  if (scale != 1) {
    Word* product = new_operand_record(OPERAND(sum, 1), I4TYPE, MULTIPLICATION_RECORD, 2);
    OPERATOR_WORD(product, 1) = MULTIPLY_OP;
    SET_OPERAND(OPERAND(product, 1), saved_subscript[0], saved_subscript[1]);
    OPERATOR_WORD(product, 2) = MULTIPLY_OP;
    SET_OPERAND(OPERAND(product, 2), DESCRIPTOR(I4TYPE, CONSTANT_OPERAND), ENTER_INTEGER_CONSTANT(I4TYPE, scale));
  } else {
    SET_OPERAND(OPERAND(sum, 1), saved_subscript[0], saved_subscript[1]);
  }
  OPERATOR_WORD(sum, 1) = PLUS_OP;
  OPERATOR_WORD(sum, 2) = PLUS_OP;
  Word* address = new_operand_record(OPERAND(sum, 2), I4TYPE, LOC_RECORD, 1);
  SET_OPERAND(OPERAND(address, 1), array_name[0], array_name[1]);
  if (OPTIONS.aw) PRINT_PARTIAL_TREE(element, "Tree turned into:");
  return true;
}

bool is_hoisted_value(const Word* operand) {
  const Word kind = OPERAND_KIND(operand[0]);
  return kind == LOPPED_OPERAND || kind == LOPPED1_OPERAND;
}

// Whether a hoisted value stands for the address or one of its two terms.
bool address_uses_hoisted_value(Word* core) {
  const Word* address = OPERAND(core, 1);
  if (is_hoisted_value(address)) return true;
  if (!IS_DOWN(address[0]) || address[1] == 0) return false;
  Word* sum = RECORD_OF(address);
  return is_hoisted_value(OPERAND(sum, 1)) || is_hoisted_value(OPERAND(sum, 2));
}

// The code pass: an address that no hoisted value replaced is no better
// than the element it came from.
void restore_elements(const std::vector<ElementBeforeRewrite>& rewritten) {
  for (const ElementBeforeRewrite& before : rewritten)
    if (!address_uses_hoisted_value(before.record)) std::copy(before.words, before.words + 8, before.record);
}

void rewrite(Word* record, std::vector<ElementBeforeRewrite>& rewritten) {
  const std::int32_t kind = RECORD_KIND(record);
  if (kind == EQUALS_RECORD) rewrite_real_negation(record);
  else if (kind >= LT_RECORD && kind <= NE_RECORD) rewrite_abs_comparison(record);
  else if (kind == ARRAY_ELEMENT_RECORD) rewrite_dummy_element(record, rewritten);
}

// ---- What the analysis pass learns of a tree -------------------------------------------------

struct TreeFindings {
  bool calls = false;      // a routine is called
  bool untracked = false;  // storage changes that no assignment names
  bool address = false;    // an address is taken
  bool blocks_registers = false;
  std::int32_t extra_demand = 0;
};

bool is_call_of_internal_procedure(Word* record) {
  const SYMBOL_ENTRY* callee = SYMBOL_OF(OPERAND(record, 1));
  return callee && (callee->KIND & KIND_MASK) == NAME_KIND && SYMBOL_USAGE(*callee) == INTERNAL_PROCEDURE_USAGE;
}

// The records whose code uses only registers that the allocator gives out
// and calls nothing, for operands that are neither CHARACTER nor COMPLEX.
bool leaves_loop_registers(std::int32_t kind) {
  switch (kind) {
    case LOC_RECORD: case SUBSTRING_RECORD: case EQUALS_RECORD: case MULTIPLICATION_RECORD:
    case PLUS_MINUS_RECORD: case TYPE_CONVERSION_RECORD: case DIVISION_RECORD: case LT_RECORD:
    case LE_RECORD: case EQ_RECORD: case GE_RECORD: case GT_RECORD: case NE_RECORD: case AND_RECORD:
    case OR_RECORD: case NOT_RECORD: case ARRAY_ELEMENT_RECORD: case MAX_RECORD: case MIN_RECORD:
    case ABS_RECORD: case MULTIPLE_RECORD: case OFFSET_RECORD: case TEST_UNDER_MASK_RECORD:
    case SPECIAL_MULTIPLY_RECORD: case DINT_RECORD: case SBI_RECORD: case REGISTER_UPDATE_RECORD:
    case SQRT_RECORD: case ABS_COMPARE_RECORD: case REAL_NEGATION_RECORD: case CORE_RECORD:
      return true;
    default:
      return false;
  }
}

bool character_or_complex(std::uint32_t type) { return type == CHTYPE || IS_COMPLEX_TYPE(type); }

bool shares_storage(const Word* operand) {
  const SYMBOL_ENTRY* entry = SYMBOL_OF(operand);
  return OPERAND_KIND(operand[0]) == NAME_OPERAND && entry && (entry->H3 & H3_DEFINED_OUTSIDE);
}

// Whether the record's code may call or take a register of its own choice.
bool blocks_registers(Word* record) {
  const std::int32_t kind = RECORD_KIND(record);
  if (!leaves_loop_registers(kind) || character_or_complex(RECORD_TYPE(record))) return true;
  for (std::int32_t i = 1; i <= OPERAND_COUNT(record); ++i)
    if (character_or_complex(OPERAND_TYPE(OPERAND(record, i)[0]))) return true;
  // Integer division takes EDX.
  if (kind == DIVISION_RECORD && IS_INTEGER_TYPE(RECORD_TYPE(record))) return true;
  // Overlapping storage is copied by the run time.
  if (kind == EQUALS_RECORD && OPERAND_COUNT(record) == 2 && IS_FLOATING_TYPE(RECORD_TYPE(record)) &&
      shares_storage(OPERAND(record, 1)) && shares_storage(OPERAND(record, 2)))
    return true;
  return false;
}

// Registers that the record's code holds at once beyond the usual two: a
// DOUBLE PRECISION value moved from memory to memory passes two registers.
std::int32_t extra_demand(Word* record) {
  const std::int32_t kind = RECORD_KIND(record);
  if ((kind != EQUALS_RECORD && kind != REAL_NEGATION_RECORD) || OPERAND_COUNT(record) != 2) return 0;
  if (RECORD_TYPE(record) != R8TYPE) return 0;
  const Word source = OPERAND_KIND(OPERAND(record, 2)[0]);
  return source == NAME_OPERAND || source == ARRAY_OPERAND ? 1 : 0;
}

// A walk over every record of a tree, each shared record once.
template <class Visit>
void for_each_record(Word* root_record, Visit visit) {
  std::vector<Word*> pending{root_record};
  std::vector<Word*> seen;
  while (!pending.empty()) {
    Word* record = pending.back();
    pending.pop_back();
    if (std::find(seen.begin(), seen.end(), record) != seen.end()) continue;
    seen.push_back(record);
    visit(record);
    for (std::int32_t i = OPERAND_COUNT(record); i >= 1; --i) {
      const Word* operand = OPERAND(record, i);
      if (is_sub_record(operand)) pending.push_back(RECORD_OF(operand));
    }
  }
}

TreeFindings analyse(Word* root_record) {
  TreeFindings found;
  for_each_record(root_record, [&found](Word* record) {
    const std::int32_t kind = RECORD_KIND(record);
    if (kind == CALL_RECORD) {
      found.calls = true;
      // An internal procedure shares the unit's variables.
      if (OPERAND_COUNT(record) >= 1 && is_call_of_internal_procedure(record)) found.untracked = true;
    }
    if (kind == LOC_RECORD) found.address = true;
    if (kind == EQUALS_RECORD && OPERAND_COUNT(record) >= 1) {
      // A store through an address.
      const Word* target = OPERAND(record, 1);
      if (IS_DOWN(target[0]) && target[1] != 0 && RECORD_KIND(RECORD_OF(target)) == CORE_RECORD)
        found.untracked = true;
    }
    if (blocks_registers(record)) found.blocks_registers = true;
    found.extra_demand += extra_demand(record);
    // An element inside another element's subscript holds a register
    // while the outer one is addressed.
    if (kind == ARRAY_ELEMENT_RECORD || kind == SUBSTRING_RECORD) {
      for_each_record(record, [record, &found](Word* inner) {
        if (inner == record) return;
        for (std::int32_t i = 1; i <= OPERAND_COUNT(inner); ++i) {
          const Word operand_kind = OPERAND_KIND(OPERAND(inner, i)[0]);
          if (operand_kind == ARRAY_OPERAND || operand_kind == SUBSTRING_OPERAND) ++found.extra_demand;
        }
      });
    }
  });
  // A routine given an address may store through it.
  if (found.calls && found.address) found.untracked = true;
  return found;
}

}  // namespace

void ADJTREE(Word* root) {
  note_tree_place();
  if (!is_sub_record(root)) return;
  const bool analysis = CODEGEN.OPTIMISATION_PASS == 1;
  // What the tree does is learnt before it is rewritten: an element that
  // becomes an address still names its array.
  const TreeFindings found = analysis ? analyse(RECORD_OF(root)) : TreeFindings{};
  std::vector<ElementBeforeRewrite> rewritten;
  for_each_record(RECORD_OF(root), [&rewritten](Word* record) { rewrite(record, rewritten); });
  if (!analysis) {
    APPLY_LOOP_REPLACEMENTS(root);
    restore_elements(rewritten);
    return;
  }
  LoopOptimiserState& state = optimiser();
  if (found.calls) {
    state.CALLS = 1;
    state.STATEMENT_CALLS = 1;
  }
  if (found.untracked) NOTE_UNTRACKED_LOOP_CHANGE();
  if (found.blocks_registers) state.NOT_OPTIMISABLE = 1;
  state.EXTRA_DEMAND += found.extra_demand;
}

}  // namespace korvo
