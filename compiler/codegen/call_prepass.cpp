// The walk over a statement's tree before its code is generated: every
// record's use count (how many operands refer to it), the list of records
// used more than once, and the calls of the special routines that are
// compiled in line, which become records of their own kinds.
#include <array>
#include <string_view>
#include <vector>

#include "compiler/codegen/code_generator.h"
#include "compiler/codegen/record_handlers.h"
#include "compiler/codegen/tree_generator.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/pools.h"
#include "compiler/expr/expression.h"

namespace korvo {
namespace {

struct InlineRoutine {
  std::string_view name;
  std::int32_t kind;
};
constexpr std::array<InlineRoutine, 10> INLINE_ROUTINES = {{
    {"MOVE@", MOVE_RECORD},
    {"MATCH@", MATCH_RECORD},
    {"PUSH@", PUSH_RECORD},
    {"POP@", POP_RECORD},
    {"FILL@", FILL_RECORD},
    {"SET_BIT@", SET_BIT_RECORD},
    {"CLEAR_BIT@", CLEAR_BIT_RECORD},
    {"TEST_BIT@", TEST_BIT_RECORD},
    {"IN@", PORT_INPUT_RECORD},
    {"OUT@", PORT_OUTPUT_RECORD},
}};

// A call of a special routine becomes its in-line record; answers whether
// the record stays a call.
bool rewrite_inline_call(Word* record) {
  SYMBOL_ENTRY* callee = SYMBOL_OF(OPERAND(record, 1));
  if (!callee || (callee->KIND & KIND_MASK) != NAME_KIND) return true;
  std::string_view name(SYMBOL_NAME_TEXT(*callee));
  name = name.substr(0, name.find(' '));
  for (const InlineRoutine& routine : INLINE_ROUTINES) {
    if (routine.name != name) continue;
    record[0] = HEADER(RECORD_TYPE(record), routine.kind);
    callee->H5 = 0;
    return false;
  }
  return true;
}

// Logical record kinds met, weighed for the pre-evaluation list.
struct LogicalKinds {
  bool and_seen = false, or_seen = false, not_seen = false, neqv_seen = false;
  std::int32_t weight() const {
    return (and_seen ? 1 : 0) + (or_seen ? 1 : 0) + (not_seen ? 1 : 0) + (neqv_seen ? 2 : 0);
  }
};

}  // namespace

void SPECIAL_CALL_PREPASS(Word* root) {
  GeneratorState& g = CODEGEN.GEN;
  if (CODEGEN.OPTIMISATION_PASS == 1) SCAN_LOOP_TREE(root);
  const std::int32_t list = RESERVE_CONSTANT_WORDS_CG(1);
  CONSTANT_POOL[list] = 0;
  g.PRE_EVALUATION_LIST = list;
  g.PRE_EVALUATION_COUNT = 0;
  LogicalKinds logical;

  struct Visit {
    Word* record;
    std::int32_t next;  // the operand to look at next
    bool call;
  };
  std::vector<Visit> stack;
  auto visit = [&](Word* record) {
    if (++USE_COUNT(record) == 2) {
      CONSTANT_POOL[RESERVE_CONSTANT_WORDS_CG(1)] = WORD_OF(record);
      ++g.PRE_EVALUATION_COUNT;
    }
    std::int32_t kind = RECORD_KIND(record);
    bool call = false;
    if (kind == CALL_RECORD) {
      call = rewrite_inline_call(record);
      if (call) g.CONTAINS_CALL = 1;
      kind = RECORD_KIND(record);
    }
    logical.and_seen |= kind == AND_RECORD;
    logical.or_seen |= kind == OR_RECORD;
    logical.not_seen |= kind == NOT_RECORD;
    logical.neqv_seen |= kind == NEQV_RECORD;
    // Element records are walked at every visit, other records once.
    bool walk = USE_COUNT(record) == 1 || kind == SUBSTRING_RECORD || kind == ARRAY_ELEMENT_RECORD ||
                kind == OFFSET_RECORD;
    if (walk) stack.push_back({record, 1, call});
  };
  if (root[1]) visit(RECORD_OF(root));
  while (!stack.empty()) {
    Visit& top = stack.back();
    if (top.next > OPERAND_COUNT(top.record)) {
      stack.pop_back();
      continue;
    }
    Word* operand = OPERAND(top.record, top.next++);
    if (!IS_RECORD_OPERAND(operand[0]) || operand[1] == 0) continue;
    Word* record = RECORD_OF(operand);
    Word kind = OPERAND_KIND(operand[0]);
    // The count of calls that take the element as an argument.
    if (top.call && (kind == ARRAY_OPERAND || kind == SUBSTRING_OPERAND)) ++OPERATOR_WORD(record, 2);
    visit(record);
  }
  if (OPTIONS.trees) PRINT_TREE(RECORD_OF(root));
  if (!(CODEGEN.CODEGEN_REQUEST.JUMP_MODE && logical.weight() > 1)) {
    g.PRE_EVALUATION_LIST = 0;
    g.PRE_EVALUATION_COUNT = 0;
  }
}

}  // namespace korvo
