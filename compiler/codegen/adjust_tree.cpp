// ADJTREE: every statement tree of an optimised unit passes here before
// its code is generated. It tells which tree of which statement this is, so
// that the two passes name the same tree alike, and in both passes rewrites
// two shapes into cheaper records: a REAL variable negated or made positive
// into another (the sign bit changed on the way), and ABS of a REAL
// variable compared with a constant (compared on the bit patterns). In the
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
#include "compiler/driver/symbol_table.h"
#include "compiler/expr/tree_records.h"
#include "compiler/stmt/symbol_flags.h"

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
// a NaN as c would not order as its bits do, nor would a variable c.
void rewrite_abs_comparison(Word* relation) {
  if (OPERAND_COUNT(relation) != 2) return;
  Word* first = OPERAND(relation, 1);
  const Word* second = OPERAND(relation, 2);
  if (!IS_DOWN(first[0]) || first[1] == 0 || !IS_CONSTANT(second[0]) || OPERAND_TYPE(second[0]) != R4TYPE) return;
  const auto bits = static_cast<std::uint32_t>(CONSTANT_POOL[POOL_INDEX_OF(second)]);
  if (bits > 0x7F800000u) return;
  Word* absolute = RECORD_OF(first);
  if (RECORD_KIND(absolute) != ABS_RECORD || RECORD_TYPE(absolute) != R4TYPE || OPERAND_COUNT(absolute) != 1) return;
  const Word* value = OPERAND(absolute, 1);
  if (!is_stored_value(value, R4TYPE)) return;
  OPERATOR_WORD(relation, 1) = static_cast<Word>(RECORD_KIND(relation) - 11);
  SET_OPERAND(first, value[0], value[1]);
  relation[0] = HEADER(RECORD_TYPE(relation), ABS_COMPARE_RECORD);
}

void rewrite(Word* record) {
  const std::int32_t kind = RECORD_KIND(record);
  if (kind == EQUALS_RECORD) rewrite_real_negation(record);
  else if (kind >= LT_RECORD && kind <= NE_RECORD) rewrite_abs_comparison(record);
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
    case SQRT_RECORD: case ABS_COMPARE_RECORD: case REAL_NEGATION_RECORD:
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

class TreeWalk {
 public:
  explicit TreeWalk(bool analyse) : analyse_(analyse) {}

  void walk(Word* record, std::int32_t array_depth) {
    if (std::find(seen_.begin(), seen_.end(), record) != seen_.end()) return;
    seen_.push_back(record);
    rewrite(record);
    const std::int32_t kind = RECORD_KIND(record);
    if (analyse_) note(record, kind);
    const bool array = kind == ARRAY_ELEMENT_RECORD || kind == SUBSTRING_RECORD;
    for (std::int32_t i = 1; i <= OPERAND_COUNT(record); ++i) {
      Word* operand = OPERAND(record, i);
      if (!is_sub_record(operand)) continue;
      const Word operand_kind = OPERAND_KIND(operand[0]);
      // An element inside another element's subscript holds a register
      // while the outer one is addressed.
      if (array_depth > 0 && (operand_kind == ARRAY_OPERAND || operand_kind == SUBSTRING_OPERAND))
        ++found_.extra_demand;
      walk(RECORD_OF(operand), array_depth + (array ? 1 : 0));
    }
  }

  TreeFindings findings() const {
    TreeFindings found = found_;
    // A routine given an address may store through it.
    if (found.calls && found.address) found.untracked = true;
    return found;
  }

 private:
  void note(Word* record, std::int32_t kind) {
    if (kind == CALL_RECORD) {
      found_.calls = true;
      // An internal procedure shares the unit's variables.
      if (OPERAND_COUNT(record) >= 1 && is_call_of_internal_procedure(record)) found_.untracked = true;
    }
    if (kind == LOC_RECORD) found_.address = true;
    if (kind == EQUALS_RECORD && OPERAND_COUNT(record) >= 1) {
      // A store through an address.
      const Word* target = OPERAND(record, 1);
      if (IS_DOWN(target[0]) && target[1] != 0 && RECORD_KIND(RECORD_OF(target)) == CORE_RECORD)
        found_.untracked = true;
    }
    if (blocks_registers(record)) found_.blocks_registers = true;
    found_.extra_demand += extra_demand(record);
  }

  bool analyse_;
  std::vector<Word*> seen_;
  TreeFindings found_;
};

}  // namespace

void ADJTREE(Word* root) {
  note_tree_place();
  if (!is_sub_record(root)) return;
  const bool analysis = CODEGEN.OPTIMISATION_PASS == 1;
  TreeWalk walk(analysis);
  walk.walk(RECORD_OF(root), 0);
  if (!analysis) {
    APPLY_LOOP_REPLACEMENTS(root);
    return;
  }
  const TreeFindings found = walk.findings();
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
