// The loop optimiser's analysis pass: the open loops with the variables
// they assign, and the search of every statement tree of a loop for the
// integer subexpressions that can be computed before the loop.
#include <algorithm>
#include <string_view>
#include <vector>

#include "compiler/codegen/code_generator.h"
#include "compiler/codegen/loop_optimiser.h"
#include "compiler/codegen/tree_generator.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/driver/tokens.h"
#include "compiler/expr/tree_records.h"
#include "compiler/stmt/control_records.h"
#include "compiler/stmt/runtime_names.h"
#include "compiler/stmt/symbol_flags.h"

namespace korvo {
namespace {

LoopOptimiserState& optimiser() { return CODEGEN.LOOP_OPTIMISER; }

Word token_of(char c) { return DRIVER.TOKEN_CODE_TABLE[static_cast<std::size_t>(c)]; }

bool is_integer4_operand(const Word* operand) { return OPERAND_TYPE(operand[0]) == I4TYPE; }

bool is_do_variable(const Word* operand) {
  return OPERAND_KIND(operand[0]) == NAME_OPERAND && optimiser().DO_VARIABLE &&
         SYMBOL_OF(operand) == optimiser().DO_VARIABLE;
}

// ---- The tokens of a hoisted expression ----------------------------------------------------------

// The records that the tokens express: INTEGER*4 sums and products of
// INTEGER*4 operands, conversions of integers to INTEGER*4 and addresses
// of names. Re-parsed, the tokens give the same value in every case.
bool write_operand(const Word* operand, std::vector<Word>& tokens);

bool write_record(const Word* record_operand, std::vector<Word>& tokens) {
  Word* record = RECORD_OF(record_operand);
  const std::int32_t kind = RECORD_KIND(record);
  const std::int32_t n = OPERAND_COUNT(record);
  if (RECORD_TYPE(record) != I4TYPE || n < 1) return false;
  if (kind == LOC_RECORD || kind == TYPE_CONVERSION_RECORD) {
    if (n != 1) return false;
    const Word* argument = OPERAND(record, 1);
    const bool address = kind == LOC_RECORD && OPERAND_KIND(argument[0]) == NAME_OPERAND;
    const bool conversion = kind == TYPE_CONVERSION_RECORD && IS_INTEGER_TYPE(OPERAND_TYPE(argument[0]));
    if (!address && !conversion) return false;
    SYMBOL_ENTRY* function = OPTIMISER_INTRINSIC(address ? "LOC@" : "INTL@");
    tokens.insert(tokens.end(), {RESOLVED_NAME_TOKEN, WORD_OF(function), token_of('(')});
    if (address) tokens.insert(tokens.end(), {RESOLVED_NAME_TOKEN, argument[1]});
    else if (!write_operand(argument, tokens)) return false;
    tokens.push_back(token_of(')'));
    return true;
  }
  if (kind != PLUS_MINUS_RECORD && kind != MULTIPLICATION_RECORD) return false;
  tokens.push_back(token_of('('));
  for (std::int32_t i = 1; i <= n; ++i) {
    const Word code = OPERATOR_WORD(record, i);
    Word* operand = OPERAND(record, i);
    if (!is_integer4_operand(operand)) return false;
    if (kind == MULTIPLICATION_RECORD) {
      if (code != MULTIPLY_OP) return false;
      if (i > 1) tokens.push_back(token_of('*'));
    } else if (code == MINUS_OP || code == UNARY_MINUS_OP) {
      tokens.push_back(token_of('-'));
    } else if (code == PLUS_OP || (i == 1 && code == 0)) {
      if (i > 1) tokens.push_back(token_of('+'));
    } else {
      return false;
    }
    if (!write_operand(operand, tokens)) return false;
  }
  tokens.push_back(token_of(')'));
  return true;
}

bool write_operand(const Word* operand, std::vector<Word>& tokens) {
  const Word kind = OPERAND_KIND(operand[0]);
  if (kind == CONSTANT_OPERAND) {
    if (!is_integer4_operand(operand)) return false;
    tokens.insert(tokens.end(), {INTEGER4_CONSTANT_TOKEN, static_cast<Word>(CONSTANT_OPERAND_VALUE(operand))});
    return true;
  }
  if (kind == NAME_OPERAND) {
    if (!IS_INTEGER_TYPE(OPERAND_TYPE(operand[0])) || !SYMBOL_OF(operand)) return false;
    tokens.insert(tokens.end(), {RESOLVED_NAME_TOKEN, operand[1]});
    return true;
  }
  if ((kind == DOWN_OPERAND || kind == FUNCTION_OPERAND) && operand[1] != 0) return write_record(operand, tokens);
  return false;
}

// ---- The search -----------------------------------------------------------------------------

// What the search found of a record: whether all of it can be hoisted,
// and how often the DO variable occurs in that part.
struct Finding {
  bool whole = false;
  std::int32_t do_variable_count = 0;
};

// A record that is hoisted as a whole when all its operands are invariant:
// an INTEGER*4 sum or product with at most one occurrence of the DO
// variable (so that it is linear in it), a conversion of an invariant
// integer, the address of a name.
bool hoistable_as_whole(const Word* record, std::int32_t do_variable_count) {
  const std::int32_t kind = RECORD_KIND(record);
  if (RECORD_TYPE(record) != I4TYPE) return false;
  Word* r = const_cast<Word*>(record);
  switch (kind) {
    case MULTIPLICATION_RECORD:
    case PLUS_MINUS_RECORD:
      return do_variable_count <= 1;
    case TYPE_CONVERSION_RECORD:
      // A narrowing and widening of the DO variable is not linear in it.
      return do_variable_count == 0 && OPERAND_COUNT(r) == 1 && IS_INTEGER_TYPE(OPERAND_TYPE(OPERAND(r, 1)[0]));
    case LOC_RECORD:
      return do_variable_count == 0 && OPERAND_COUNT(r) == 1 && OPERAND_KIND(OPERAND(r, 1)[0]) == NAME_OPERAND;
    default:
      return false;
  }
}

// Whether operand i of the record may be replaced by a hoisted value:
// only where the operand's value is read. Never an argument of a call (the
// callee could change the slot through its address), never an assignment's
// target, never the operand of a record not known to read it as a value.
bool replaceable_operand(const Word* record, std::int32_t i) {
  switch (RECORD_KIND(record)) {
    case EQUALS_RECORD:
      return i == 2;
    case CORE_RECORD:
      return i == 1;  // the address, not the displacement
    case REGISTER_UPDATE_RECORD:
      return i == 2;  // the value loaded into a kept register
    case MULTIPLICATION_RECORD:
    case PLUS_MINUS_RECORD:
    case TYPE_CONVERSION_RECORD:
    case DIVISION_RECORD:
    case LT_RECORD:
    case LE_RECORD:
    case EQ_RECORD:
    case GE_RECORD:
    case GT_RECORD:
    case NE_RECORD:
    case MAX_RECORD:
    case MIN_RECORD:
    case ABS_RECORD:
    case OFFSET_RECORD:
      return true;
    default:
      return false;
  }
}

HOIST_CANDIDATE& find_or_add_candidate(const std::vector<Word>& tokens, std::int32_t do_variable_count) {
  LoopOptimiserState& state = optimiser();
  for (HOIST_CANDIDATE* c = state.CANDIDATES; c; c = c->NEXT) {
    if (c->TOKEN_COUNT == static_cast<Word>(tokens.size()) && c->TYPE == I4TYPE &&
        std::equal(tokens.begin(), tokens.end(), HOIST_TOKENS(*c)))
      return *c;
  }
  auto* candidate = reinterpret_cast<HOIST_CANDIDATE*>(POOL_UNIT_GET(4 + tokens.size()));
  candidate->NEXT = state.CANDIDATES;
  candidate->DO_VARIABLE_COUNT = do_variable_count;
  candidate->TYPE = I4TYPE;
  candidate->TOKEN_COUNT = static_cast<Word>(tokens.size());
  std::copy(tokens.begin(), tokens.end(), HOIST_TOKENS(*candidate));
  state.CANDIDATES = candidate;
  return *candidate;
}

// x + y with the DO variable as x or y and the other a name or constant
// costs no more in the loop than its copy would.
bool plain_step_of_do_variable(Word* record) {
  if (RECORD_KIND(record) != PLUS_MINUS_RECORD || OPERAND_COUNT(record) > 2) return false;
  bool do_variable = false;
  for (std::int32_t i = 1; i <= OPERAND_COUNT(record); ++i) {
    if (IS_RECORD_OPERAND(OPERAND(record, i)[0])) return false;
    do_variable |= is_do_variable(OPERAND(record, i));
  }
  return do_variable;
}

// Operand i of `holder`, at the end of `path`, becomes a candidate with a site.
void save_site(Word* holder, std::int32_t i, const HOIST_PATH& path, std::int32_t do_variable_count) {
  LoopOptimiserState& state = optimiser();
  if (!state.TREE.STATEMENT || !replaceable_operand(holder, i)) return;
  Word* operand = OPERAND(holder, i);
  // An address alone costs no more in the loop than its copy would.
  if (plain_step_of_do_variable(RECORD_OF(operand)) || RECORD_KIND(RECORD_OF(operand)) == LOC_RECORD) return;
  // The element offset is hoisted with its scale: the value replaces both.
  std::int32_t multiplier = 1;
  if (RECORD_KIND(holder) == OFFSET_RECORD) {
    if (RECORD_TYPE(holder) != I4TYPE) return;
    multiplier = static_cast<std::int32_t>(OPERATOR_WORD(holder, 1));
  }
  std::vector<Word> tokens;
  if (!WRITE_HOIST_TOKENS(operand, multiplier, tokens) || static_cast<std::int32_t>(tokens.size()) > MAX_HOISTED_WORDS)
    return;
  auto* site = NEW_RECORD<HOIST_SITE>(DRIVER.UNIT_POOL);
  site->CANDIDATE = &find_or_add_candidate(tokens, do_variable_count);
  site->PLACE = state.TREE;
  site->PATH = path;
  site->NEXT = state.SITES;
  state.SITES = site;
}

// The search below one record; `path` leads to it. A part that cannot be
// hoisted as a whole has its hoistable operands saved by themselves.
Finding find_invariants(Word* record, HOIST_PATH& path) {
  const std::int32_t kind = RECORD_KIND(record);
  std::int32_t n = OPERAND_COUNT(record);
  // Of an array element only the array, the offset and the constant offset.
  if (kind == SUBSTRING_RECORD || kind == ARRAY_ELEMENT_RECORD) n = std::min(n, 3);
  Finding found;
  bool all_invariant = true;
  std::vector<Finding> children(static_cast<std::size_t>(n) + 1);
  for (std::int32_t i = 1; i <= n; ++i) {
    Word* operand = OPERAND(record, i);
    const Word operand_kind = OPERAND_KIND(operand[0]);
    bool invariant = false;
    if (operand_kind == NAME_OPERAND && kind == LOC_RECORD) {
      // A variable's address is the same throughout the unit, whatever
      // the loop does with its value.
      invariant = true;
    } else if (operand_kind == NAME_OPERAND) {
      invariant = IS_LOOP_INVARIANT(SYMBOL_OF(operand));
      if (is_do_variable(operand)) ++found.do_variable_count;
    } else if (operand_kind == CONSTANT_OPERAND) {
      invariant = true;
    } else if (IS_RECORD_OPERAND(operand[0]) && operand[1] != 0 && path.LENGTH < MAX_HOIST_PATH) {
      path.OPERAND[path.LENGTH++] = i;
      Finding child = find_invariants(RECORD_OF(operand), path);
      --path.LENGTH;
      if (child.whole && child.do_variable_count > 0) {
        if (found.do_variable_count == 0) {
          found.do_variable_count = child.do_variable_count;
        } else {
          // A second linear part: it is kept by itself.
          path.OPERAND[path.LENGTH] = i;
          ++path.LENGTH;
          save_site(record, i, path, child.do_variable_count);
          --path.LENGTH;
          child.whole = false;
        }
      }
      children[static_cast<std::size_t>(i)] = child;
      invariant = child.whole;
    }
    all_invariant &= invariant;
  }
  found.whole = all_invariant && hoistable_as_whole(record, found.do_variable_count);

  if (found.whole) return found;
  for (std::int32_t i = 1; i <= n; ++i) {
    // A whole child was descended into, so its path had room.
    if (!children[static_cast<std::size_t>(i)].whole || path.LENGTH >= MAX_HOIST_PATH) continue;
    path.OPERAND[path.LENGTH++] = i;
    save_site(record, i, path, children[static_cast<std::size_t>(i)].do_variable_count);
    --path.LENGTH;
  }
  return found;
}

}  // namespace

SYMBOL_ENTRY* OPTIMISER_INTRINSIC(std::string_view name) {
  SYMBOL_ENTRY* const current = DRIVER.CURRENT_SYMBOL;
  const std::int32_t was_new = DRIVER.SYMBOL_WAS_NEW;
  SYMBOL_ENTRY* entry = COMPILER_INTRINSIC(name);
  DRIVER.CURRENT_SYMBOL = current;
  DRIVER.SYMBOL_WAS_NEW = was_new;
  return entry;
}

bool HOISTING_ALLOWED() { return DRIVER.CHECK_LEVEL == 0 && !OPTIONS.undef; }

bool WRITE_HOIST_TOKENS(const Word* operand, std::int32_t multiplier, std::vector<Word>& tokens) {
  if (multiplier > 1) tokens.insert(tokens.end(), {INTEGER4_CONSTANT_TOKEN, multiplier, token_of('*')});
  return write_operand(operand, tokens);
}

bool IS_LOOP_INVARIANT(const SYMBOL_ENTRY* variable) {
  const LoopOptimiserState& state = optimiser();
  if (!variable || state.UNTRACKED) return false;
  if ((variable->KIND & KIND_MASK) == LITERAL_KIND) return true;
  // The hidden variables of adjustable arrays are set at the routine's
  // entry and never in its body.
  if ((variable->KIND & KIND_MASK) == STATEMENT_TEMPORARY_KIND) return (variable->H3A & H3A_HIDDEN) != 0;
  if ((variable->KIND & KIND_MASK) != NAME_KIND) return false;
  const std::uint32_t usage = SYMBOL_USAGE(*variable);
  if (usage != LOCAL_USAGE && usage != DUMMY_ARGUMENT_USAGE && usage != COMMON_USAGE) return false;
  // EQUIVALENCE members and dummy arguments may share storage with names
  // that the loop assigns, unless the user promises otherwise.
  if ((variable->H3 & H3_DEFINED_OUTSIDE) && !OPTIONS.unsafe) return false;
  if (state.CALLS && usage == COMMON_USAGE) return false;
  for (const LOOP_ASSIGNMENT* a = state.ASSIGNED; a; a = a->NEXT)
    if (a->VARIABLE == variable) return false;
  return true;
}

void NOTE_LOOP_ASSIGNMENT(SYMBOL_ENTRY& variable) {
  LoopOptimiserState& state = optimiser();
  if (!state.LOOPS) return;
  auto* node = NEW_RECORD<LOOP_ASSIGNMENT>(DRIVER.UNIT_POOL);
  node->VARIABLE = &variable;
  node->NEXT = state.ASSIGNED;
  state.ASSIGNED = node;
}

void NOTE_UNTRACKED_LOOP_CHANGE() {
  if (CODEGEN.OPTIMISATION_PASS == 1 && optimiser().LOOPS) optimiser().UNTRACKED = 1;
}

void NOTE_LOOP_NOT_OPTIMISABLE() {
  if (CODEGEN.OPTIMISATION_PASS == 1) optimiser().NOT_OPTIMISABLE = 1;
}

void BEGIN_OPTIMISED_LOOP(std::int32_t flag) {
  LoopOptimiserState& state = optimiser();
  auto* loop = NEW_RECORD<LOOP_RECORD>(DRIVER.UNIT_POOL);
  *loop = LOOP_RECORD{state.LOOPS, state.ASSIGNED, flag ? STMT.DO_STACK : nullptr, state.CALLS, state.UNTRACKED,
                      state.CANDIDATES, state.SITES, 0, DRIVER.STATEMENT_QUEUE.SAVED_STATEMENT_COUNT};
  // The DO statement's own calls run after anything placed in front of it.
  loop->CALL_AT_START = state.STATEMENT_CALLS;
  state.LOOPS = loop;
  if (loop->DO_RECORD) state.DO_VARIABLE = loop->DO_RECORD->VARIABLE;
  state.ASSIGNED = nullptr;
  state.CANDIDATES = nullptr;
  state.SITES = nullptr;
  state.CALLS = 0;
  state.UNTRACKED = 0;
  state.NOT_OPTIMISABLE = 0;
  state.EXTRA_DEMAND = 0;
}

void SCAN_LOOP_TREE(Word* root) {
  if (!optimiser().LOOPS || !HOISTING_ALLOWED() || !IS_RECORD_OPERAND(root[0]) || root[1] == 0) return;
  HOIST_PATH path;
  // The root itself is never replaced: the statement compilers read it.
  find_invariants(RECORD_OF(root), path);
}

}  // namespace korvo
