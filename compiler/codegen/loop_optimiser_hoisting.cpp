// The end of a loop in the analysis pass: which of its candidates are
// computed before the loop, the statements that compute them, and the
// replacements that the code pass makes at their sites.
#include <algorithm>
#include <array>
#include <vector>

#include "compiler/codegen/code_generator.h"
#include "compiler/codegen/loop_optimiser.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/tokens.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/expr/expression.h"
#include "compiler/stmt/control_records.h"

namespace korvo {
namespace {

LoopOptimiserState& optimiser() { return CODEGEN.LOOP_OPTIMISER; }

Word token_of(char c) { return DRIVER.TOKEN_CODE_TABLE[static_cast<std::size_t>(c)]; }

// Every variable that the candidate's value depends on keeps its value in
// the loop. The name in front of a bracket is an intrinsic's, and the
// argument of an address is not read.
bool all_names_invariant(const HOIST_CANDIDATE& candidate) {
  const Word* tokens = HOIST_TOKENS(candidate);
  const Word n = candidate.TOKEN_COUNT;
  for (Word i = 0; i < n; ++i) {
    if (tokens[i] == INTEGER4_CONSTANT_TOKEN) {
      ++i;
      continue;
    }
    if (tokens[i] != RESOLVED_NAME_TOKEN || i + 1 >= n) continue;
    const SYMBOL_ENTRY* entry = POINTER_OF<SYMBOL_ENTRY>(tokens[++i]);
    if (i + 1 < n && tokens[i + 1] == token_of('(')) {
      if (entry == OPTIMISER_INTRINSIC("LOC@")) i += 3;  // ( name
      continue;
    }
    if (!IS_LOOP_INVARIANT(entry)) return false;
  }
  return true;
}

// The DO variable's entry word among the candidate's tokens (once, outside
// an address), or nullptr.
const Word* do_variable_word(const HOIST_CANDIDATE& candidate, const SYMBOL_ENTRY* variable) {
  const Word* tokens = HOIST_TOKENS(candidate);
  const Word n = candidate.TOKEN_COUNT;
  const Word* found = nullptr;
  for (Word i = 0; i + 1 < n; ++i) {
    if (tokens[i] == INTEGER4_CONSTANT_TOKEN) {
      ++i;
    } else if (tokens[i] == RESOLVED_NAME_TOKEN) {
      ++i;
      if (POINTER_OF<SYMBOL_ENTRY>(tokens[i]) != variable) continue;
      if (found) return nullptr;
      found = tokens + i;
    }
  }
  return found;
}

// Every site of the candidate reads the slot instead in the code pass.
void record_loop_replacements(const HOIST_CANDIDATE& candidate, std::int32_t slot) {
  for (HOIST_SITE* site = optimiser().SITES; site; site = site->NEXT) {
    if (site->CANDIDATE != &candidate) continue;
    SAVED_STATEMENT& statement = *site->PLACE.STATEMENT;
    auto* replacement = NEW_RECORD<LOOP_REPLACEMENT>(DRIVER.UNIT_POOL);
    replacement->SLOT = slot;
    replacement->CANDIDATE = &candidate;
    replacement->ORDINAL = site->PLACE.ORDINAL;
    replacement->PATH = site->PATH;
    replacement->NEXT = POINTER_OF<LOOP_REPLACEMENT>(statement.EXTRA);
    statement.EXTRA = WORD_OF(replacement);
  }
}

// The statements that a loop's end made: the copies and sums in front of
// its DO statement, compiled for the enclosing loop once this one is
// closed, and the increments at the top of its body.
struct MadeStatements {
  std::vector<SAVED_STATEMENT*> in_front;
  std::vector<SAVED_STATEMENT*> increments;
};

// An invariant candidate: slot = value, in front of the DO statement. A
// slot of 0 asks for a new one; a negative slot names a register.
void hoist_invariant(const HOIST_CANDIDATE& candidate, SAVED_STATEMENT& do_statement, std::int32_t slot,
                     MadeStatements& made) {
  SAVED_STATEMENT* copy = SYNTH_ASSIGN_COPY(HOIST_LIST(candidate), do_statement, slot);
  if (!copy) return;
  made.in_front.push_back(copy);
  record_loop_replacements(candidate, slot);
}

// A candidate linear in the DO variable v, e(v): in front of the DO
// statement the slot is set to e(start - step), and at the top of the loop
// body it moves on by e(step) - e(0), so that in the body it holds e(v).
// The step must keep its value in the loop, as the DO statement's does.
bool linear_hoist_possible(const HOIST_CANDIDATE& candidate, const SAVED_STATEMENT& do_statement,
                           const DO_LOOP_RECORD& loop) {
  const SYMBOL_ENTRY* step = loop.STEP_SYMBOL;
  return loop.START_SYMBOL && step && step != loop.VARIABLE && IS_LOOP_INVARIANT(step) && do_statement.NEXT &&
         do_variable_word(candidate, loop.VARIABLE);
}

void hoist_linear(const HOIST_CANDIDATE& candidate, SAVED_STATEMENT& do_statement, const DO_LOOP_RECORD& loop,
                  std::int32_t slot, MadeStatements& made) {
  SYMBOL_ENTRY* start = loop.START_SYMBOL;
  SYMBOL_ENTRY* step = loop.STEP_SYMBOL;
  const Word* patch = do_variable_word(candidate, loop.VARIABLE);
  SAVED_STATEMENT& first_in_body = *do_statement.NEXT;
  SAVED_STATEMENT* sum = SYNTH_ASSIGN_SUM(HOIST_LIST(candidate), do_statement, slot, patch, WORD_OF(start), WORD_OF(step));
  if (!sum) return;
  // All three forms refuse the same expressions, so the increment is
  // always made when the start was; without it the slot must not be read.
  SAVED_STATEMENT* increment = SYNTH_ASSIGN_BRACKETED(HOIST_LIST(candidate), first_in_body, slot, patch, WORD_OF(step));
  if (!increment) return;
  made.in_front.push_back(sum);
  made.increments.push_back(increment);
  record_loop_replacements(candidate, slot);
}

// The DO statement learns which of its control values the loop keeps.
void mark_do_statement(SAVED_STATEMENT& do_statement, const DO_LOOP_RECORD& loop) {
  const auto invariant = [&loop](const SYMBOL_ENTRY* symbol) {
    return symbol && symbol != loop.VARIABLE && IS_LOOP_INVARIANT(symbol);
  };
  if (invariant(loop.LIMIT_VARIABLE)) do_statement.FLAGS |= DO_LIMIT_INVARIANT;
  if (invariant(loop.STEP_SYMBOL)) do_statement.FLAGS |= DO_STEP_INVARIANT;
}

// The registers for hoisted values of an optimisable loop, by how many
// are still free.
constexpr std::array<std::int32_t, 4> HOIST_REGISTERS = {0, EDX, ESI, EDI};

// The loop being closed is innermost and nothing in it calls or takes a
// register of its own choice: it may count in ECX and keep registers.
bool optimisable() { return !optimiser().NOT_OPTIMISABLE && !optimiser().CALLS; }

// How many registers an optimisable loop gives to hoisted values: the
// shorter its body and the fewer registers its statements need at once,
// the more.
std::int32_t free_registers(const LOOP_RECORD& loop) {
  const LoopOptimiserState& state = optimiser();
  if (!optimisable()) return 0;
  const std::int32_t statements = DRIVER.STATEMENT_QUEUE.SAVED_STATEMENT_COUNT - loop.STATEMENTS_BEFORE;
  return std::max(0, 4 - statements - state.EXTRA_DEMAND);
}

// The candidates collected so far, oldest first (so that the statements
// stand in the order of the source); the list starts afresh.
std::vector<const HOIST_CANDIDATE*> take_candidates() {
  LoopOptimiserState& state = optimiser();
  std::vector<const HOIST_CANDIDATE*> candidates;
  for (const HOIST_CANDIDATE* c = state.CANDIDATES; c; c = c->NEXT) candidates.insert(candidates.begin(), c);
  state.CANDIDATES = nullptr;
  return candidates;
}

void hoist_candidates(const std::vector<const HOIST_CANDIDATE*>& candidates, SAVED_STATEMENT& do_statement,
                      const DO_LOOP_RECORD& record, std::int32_t free, MadeStatements& made) {
  for (const HOIST_CANDIDATE* candidate : candidates) {
    if (!all_names_invariant(*candidate)) continue;
    if (candidate->DO_VARIABLE_COUNT > 0 && !linear_hoist_possible(*candidate, do_statement, record)) continue;
    std::int32_t slot = 0;
    if (candidate->TYPE != I1TYPE && free > 0) {
      if (free < 4) slot = -HOIST_REGISTERS[static_cast<std::size_t>(free)];
      --free;
    }
    if (candidate->DO_VARIABLE_COUNT == 0) hoist_invariant(*candidate, do_statement, slot, made);
    else hoist_linear(*candidate, do_statement, record, slot, made);
  }
}

// The statements in front of the DO statement, for the enclosing loop.
MadeStatements end_do_loop(const LOOP_RECORD& loop) {
  LoopOptimiserState& state = optimiser();
  MadeStatements made;
  const DO_LOOP_RECORD& record = *loop.DO_RECORD;
  auto* do_statement = POINTER_OF<SAVED_STATEMENT>(record.QUEUE_POSITION);
  if (!do_statement || state.UNTRACKED || loop.CALL_AT_START) return made;
  mark_do_statement(*do_statement, record);
  if (optimisable()) do_statement->FLAGS |= COUNTED_LOOP_PERMITTED;
  if (!HOISTING_ALLOWED()) return made;
  hoist_candidates(take_candidates(), *do_statement, record, free_registers(loop), made);
  // The increments belong to this loop: a value that one of them computes
  // afresh on every trip is hoisted in turn, into a slot.
  std::size_t analysed = 0;
  for (int round = 0; round < 2 && analysed < made.increments.size(); ++round) {
    const std::size_t end = made.increments.size();
    for (; analysed < end; ++analysed) COMPILE_SYNTH_STATEMENT(*made.increments[analysed]);
    hoist_candidates(take_candidates(), *do_statement, record, 0, made);
  }
  return made;
}

// The innermost open DO loop's variable, or nullptr.
SYMBOL_ENTRY* enclosing_do_variable(const LOOP_RECORD* loop) {
  for (; loop; loop = loop->ENCLOSING)
    if (loop->DO_RECORD) return loop->DO_RECORD->VARIABLE;
  return nullptr;
}

// The statement being compiled, put aside while a synthesised one is
// analysed and taken up again when the analysis ends: its tokens, the
// reader's findings about it and the tree being numbered.
class StatementSetAside {
 public:
  StatementSetAside()
      : tokens_(TOKEN_BUFFER + 1, TOKEN_BUFFER + DRIVER.TOKEN_COUNT + 2),
        count_(DRIVER.TOKEN_COUNT),
        cursor_(DRIVER.TOKEN_CURSOR),
        label_(DRIVER.CURRENT_STATEMENT_LABEL),
        findings_{DRIVER.LETTER_AFTER_BRACKET, DRIVER.DEPTH0_EQUALS_SEEN, DRIVER.DEPTH0_COMMA_SEEN,
                  DRIVER.REPLAYED_DO_MARKS},
        related_line_(DRIVER.RELATED_LINE),
        pending_(DRIVER.PENDING_MESSAGE),
        replay_(DRIVER.STATEMENT_QUEUE.REPLAY_CURSOR),
        tree_(optimiser().TREE),
        tree_pass_(optimiser().TREE_PASS),
        statement_calls_(optimiser().STATEMENT_CALLS) {}
  ~StatementSetAside() {
    std::copy(tokens_.begin(), tokens_.end(), TOKEN_BUFFER + 1);
    DriverRegion& driver = DRIVER;
    driver.TOKEN_COUNT = count_;
    driver.TOKEN_CURSOR = cursor_;
    driver.CURRENT_STATEMENT_LABEL = label_;
    driver.LETTER_AFTER_BRACKET = findings_[0];
    driver.DEPTH0_EQUALS_SEEN = findings_[1];
    driver.DEPTH0_COMMA_SEEN = findings_[2];
    driver.REPLAYED_DO_MARKS = findings_[3];
    driver.RELATED_LINE = related_line_;
    driver.PENDING_MESSAGE = pending_;
    driver.STATEMENT_QUEUE.REPLAY_CURSOR = replay_;
    LoopOptimiserState& state = optimiser();
    state.SYNTHESISED = nullptr;
    state.TREE = tree_;
    state.TREE_PASS = tree_pass_;
    state.STATEMENT_CALLS = statement_calls_;
  }
  StatementSetAside(const StatementSetAside&) = delete;
  StatementSetAside& operator=(const StatementSetAside&) = delete;

 private:
  std::vector<Word> tokens_;
  decltype(DriverRegion::TOKEN_COUNT) count_;
  decltype(DriverRegion::TOKEN_CURSOR) cursor_;
  SYMBOL_ENTRY* label_;
  std::array<std::int32_t, 4> findings_;
  decltype(DriverRegion::RELATED_LINE) related_line_;
  decltype(DriverRegion::PENDING_MESSAGE) pending_;
  SAVED_STATEMENT* replay_;
  TREE_PLACE tree_;
  std::int32_t tree_pass_;
  std::int32_t statement_calls_;
};

}  // namespace

void COMPILE_SYNTH_STATEMENT(SAVED_STATEMENT& statement) {
  if (CODEGEN.OPTIMISATION_PASS != 1 || !HOISTING_ALLOWED()) return;
  const StatementSetAside set_aside;
  DRIVER.STATEMENT_QUEUE.REPLAY_CURSOR = &statement;
  REPLAY_STATEMENT();
  optimiser().SYNTHESISED = &statement;
  DRIVER.PENDING_MESSAGE = 0;
  COMPILE_EXPRESSION();
}

void END_OPTIMISED_LOOP() {
  if (CODEGEN.OPTIMISATION_PASS != 1) {
    // The registers held for the loop are free again.
    CODEGEN.REGISTER_MODEL.LOCK_COUNT.fill(0);
    optimiser().HELD_REGISTERS = 0;
    return;
  }
  LoopOptimiserState& state = optimiser();
  LOOP_RECORD* loop = state.LOOPS;
  if (!loop) return;
  MadeStatements made;
  if (loop->DO_RECORD) made = end_do_loop(*loop);
  // What the loop assigns and calls counts for the enclosing loop too.
  LOOP_ASSIGNMENT* assigned = state.ASSIGNED;
  if (assigned) {
    LOOP_ASSIGNMENT* last = assigned;
    while (last->NEXT) last = last->NEXT;
    last->NEXT = loop->ENCLOSING_ASSIGNED;
  } else {
    assigned = loop->ENCLOSING_ASSIGNED;
  }
  state.ASSIGNED = assigned;
  state.CALLS |= loop->ENCLOSING_CALLS;
  state.UNTRACKED |= loop->ENCLOSING_UNTRACKED;
  state.CANDIDATES = loop->ENCLOSING_CANDIDATES;
  state.SITES = loop->ENCLOSING_SITES;
  state.LOOPS = loop->ENCLOSING;
  state.DO_VARIABLE = enclosing_do_variable(state.LOOPS);
  // Only innermost loops count in ECX or keep values in registers.
  state.NOT_OPTIMISABLE = 1;
  state.EXTRA_DEMAND = 0;
  // The statements in front of the DO statement stand in the enclosing
  // loop: what they compute may be hoisted out of that one too.
  if (state.LOOPS)
    for (SAVED_STATEMENT* statement : made.in_front) COMPILE_SYNTH_STATEMENT(*statement);
}

}  // namespace korvo
