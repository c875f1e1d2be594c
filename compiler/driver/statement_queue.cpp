#include "compiler/driver/statement_queue.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "compiler/codegen/code_generator.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/listing.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/tokens.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/stmt/statement_compilers.h"

namespace korvo {
namespace {

constexpr std::size_t LISTED_LINE_LIMIT = 120;

constexpr std::size_t HEADER_WORDS = sizeof(SAVED_STATEMENT) / sizeof(Word);
static_assert(sizeof(SAVED_STATEMENT) % sizeof(Word) == 0, "the token words follow the record");

StatementQueue& queue() { return DRIVER.STATEMENT_QUEUE; }

// A statement of n token words and its end token, copied from `words`.
SAVED_STATEMENT& new_saved_statement(std::int32_t n, const Word* words) {
  const auto count = static_cast<std::size_t>(n) + 1;
  auto* statement = ::new (static_cast<void*>(POOL_UNIT_GET(HEADER_WORDS + count))) SAVED_STATEMENT{};
  statement->COUNT = n;
  std::copy_n(words, count, SAVED_WORDS(*statement));
  return *statement;
}

// ---- Synthesised statements ---------------------------------------------------------------------

// The words of a hoist list (NEW_COUNTED_WORDS): the type class in word 3,
// the count in word 4, then the expression.
std::int32_t hoist_class(const Word* hoist) { return static_cast<std::int32_t>(hoist[2]); }
std::span<const Word> hoisted_expression(const Word* hoist) {
  return {hoist + 4, static_cast<std::size_t>(hoist[3])};
}
bool too_long(const Word* hoist) { return hoist[3] > MAX_HOISTED_WORDS; }

Word token_of(char c) { return DRIVER.TOKEN_CODE_TABLE[static_cast<std::size_t>(c)]; }

SYMBOL_ENTRY* hoist_array(const Word* hoist) {
  switch (hoist_class(hoist)) {
    case 1: return STMT.HOIST_ARRAYS[0];
    case 2: return STMT.HOIST_ARRAYS[1];
    default: return STMT.HOIST_ARRAYS[2];
  }
}

// A slot word of 0 asks for a new slot.
void give_out_slot(std::int32_t& slot) {
  if (slot != 0) return;
  CODEGEN.HOIST_SLOT_OFFSET += 4;
  slot = CODEGEN.HOIST_SLOT_OFFSET;
}

// The words of one synthesised statement.
class Synthesis {
 public:
  Synthesis(const Word* hoist, std::int32_t slot) : hoist_(hoist), slot_(slot) {}

  // X(s), the array of the hoist's class at the slot.
  void element() {
    words_.insert(words_.end(), {RESOLVED_NAME_TOKEN, WORD_OF(hoist_array(hoist_)), token_of('('),
                                 INTEGER2_CONSTANT_TOKEN, static_cast<Word>(slot_), token_of(')')});
  }
  void put(char c) { words_.push_back(token_of(c)); }
  // E(v): the expression with the patched word replaced by v.
  void expression(const Word* patch, Word value) {
    const std::span<const Word> e = hoisted_expression(hoist_);
    const std::size_t first = words_.size();
    words_.insert(words_.end(), e.begin(), e.end());
    if (patch && patch >= e.data() && patch < e.data() + e.size())
      words_[first + static_cast<std::size_t>(patch - e.data())] = value;
  }
  void expression() { expression(nullptr, 0); }

  // The statement with its end token, in front of `before`.
  SAVED_STATEMENT* insert_before(SAVED_STATEMENT& before, bool takes_label) {
    words_.push_back(END_TOKEN);
    const auto count = static_cast<std::int32_t>(words_.size()) - 1;
    SAVED_STATEMENT& made = new_saved_statement(count, words_.data());
    made.NEXT = &before;
    made.PREVIOUS = before.PREVIOUS;
    before.PREVIOUS = &made;
    if (made.PREVIOUS) made.PREVIOUS->NEXT = &made;
    else queue().FIRST = &made;
    made.EXTRA = 0;
    made.FLAGS = SAVED_DEPTH0_EQUALS;
    made.LINE = before.LINE;
    // A jump to before's label now runs the synthesised statement first.
    made.LABEL = takes_label ? before.LABEL : nullptr;
    if (takes_label) before.LABEL = nullptr;
    if (OPTIONS.trees) PRINT_SYNTH_LINE(SAVED_WORDS(made), count + 1);
    return &made;
  }

 private:
  const Word* hoist_;
  std::int32_t slot_;
  std::vector<Word> words_;
};

Word short_zero() { return WORD_OF(STMT.SHORT_ZERO_LITERAL); }

// ---- The listing of a synthesised statement ---------------------------------------------------------

template <class Value>
Value literal_bytes(const SYMBOL_ENTRY& literal) {
  Value value{};
  if (const auto* bytes = POINTER_OF<const unsigned char>(literal.H4)) std::memcpy(&value, bytes, sizeof value);
  return value;
}

// A resolved name: a literal by its value, any other entry by its description.
void list_resolved_name(SYMBOL_ENTRY& entry) {
  if ((entry.KIND & KIND_MASK) != LITERAL_KIND) {
    LIST_PUT_TEXT(" ");
    LIST_PUT_SYMBOL(&entry);
  } else if (SYMBOL_TYPE(entry) == I2TYPE) {
    LIST_PUT_INT4(literal_bytes<std::int16_t>(entry));
    LIST_PUT_TEXT("S");
  } else {
    LIST_PUT_INT4(literal_bytes<std::int32_t>(entry));
    LIST_PUT_TEXT("L");
  }
}

// ---- The second pass ------------------------------------------------------------------------------

// Labels below 100000 that no jump reached in the analysis pass, and every
// label but the unit's two return labels started afresh at its next lookup.
void mark_labels_for_pass_two() {
  DRIVER.PASS_ONE_LABELS = nullptr;
  for (SYMBOL_ENTRY* entry = DRIVER.ALL_SYMBOLS; entry; entry = entry->LINK) {
    if ((entry->KIND & KIND_MASK) != LABEL_KIND) continue;
    const Word number = entry->NAME;
    if (number < RETURN_LABEL && !(entry->H3A & LABEL_JUMPS_ARRIVE)) {
      auto* node = NEW_RECORD<REF_LABEL_NODE>(DRIVER.UNIT_POOL);
      node->NEXT = DRIVER.PASS_ONE_LABELS;
      node->NUMBER = number;
      DRIVER.PASS_ONE_LABELS = node;
    }
    if (number != RETURN_LABEL && number != ALTERNATE_RETURN_LABEL) entry->H3A |= LABEL_RESET_AT_LOOKUP;
  }
}

}  // namespace

Word* SAVED_WORDS(SAVED_STATEMENT& statement) { return reinterpret_cast<Word*>(&statement + 1); }

void SAVE_STATEMENT() {
  StatementQueue& q = queue();
  SAVED_STATEMENT& saved = new_saved_statement(DRIVER.TOKEN_COUNT, TOKEN_BUFFER + 1);
  saved.PREVIOUS = q.LAST;
  if (q.LAST) q.LAST->NEXT = &saved;
  else q.FIRST = &saved;
  q.LAST = &saved;
  saved.NEXT = nullptr;
  saved.EXTRA = 0;
  saved.LABEL = DRIVER.CURRENT_STATEMENT_LABEL;
  saved.FLAGS = (DRIVER.LETTER_AFTER_BRACKET ? SAVED_LETTER_AFTER_BRACKET : 0) |
                (DRIVER.DEPTH0_EQUALS_SEEN ? SAVED_DEPTH0_EQUALS : 0) |
                (DRIVER.DEPTH0_COMMA_SEEN ? SAVED_DEPTH0_COMMA : 0);
  saved.LINE = DRIVER.STATEMENT_LINE;
  ++q.SAVED_STATEMENT_COUNT;
}

void POP_SAVED_STATEMENT() {
  StatementQueue& q = queue();
  SAVED_STATEMENT* popped = q.LAST;
  if (!popped) return;
  q.LAST = popped->PREVIOUS;
  // The queue's two ends must not keep the statement taken out.
  if (q.LAST) q.LAST->NEXT = nullptr;
  else q.FIRST = nullptr;
  if (q.REPLAY_CURSOR == popped) q.REPLAY_CURSOR = nullptr;
  --q.SAVED_STATEMENT_COUNT;
}

void REPLAY_STATEMENT() {
  StatementQueue& q = queue();
  SAVED_STATEMENT* statement = q.REPLAY_CURSOR;
  if (!statement) REPORT_FATAL(PASS_TWO_FAILURE);
  const bool code_pass = CODEGEN.OPTIMISATION_PASS > 1;
  CODEGEN.PASS_ONE_EXTRA = statement->EXTRA;
  DRIVER.TOKEN_COUNT = statement->COUNT;
  // A replay for the loop optimiser in the analysis pass places no label.
  DRIVER.CURRENT_STATEMENT_LABEL = code_pass ? statement->LABEL : nullptr;
  const std::int32_t flags = statement->FLAGS;
  DRIVER.LETTER_AFTER_BRACKET = (flags & SAVED_LETTER_AFTER_BRACKET) ? 1 : 0;
  DRIVER.DEPTH0_EQUALS_SEEN = (flags & SAVED_DEPTH0_EQUALS) ? 1 : 0;
  DRIVER.DEPTH0_COMMA_SEEN = (flags & SAVED_DEPTH0_COMMA) ? 1 : 0;
  DRIVER.REPLAYED_DO_MARKS = flags & DO_LOOP_MARKS;
  DRIVER.KEEP_REGISTERS_AT_LABEL = code_pass && (flags & KEEP_REGISTERS_MARK) ? 1 : 0;
  if (SYMBOL_ENTRY* label = DRIVER.CURRENT_STATEMENT_LABEL) {
    // Found by its number and placed, as the reader places a label.
    EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(label->NAME);
    DEFINE_STATEMENT_LABEL();
  }
  const std::int32_t previous_line = DRIVER.RELATED_LINE;
  DRIVER.RELATED_LINE = statement->LINE;
  if (code_pass) {
    // Line-number records and messages of the code pass carry the line of
    // the statement being compiled, not the line of the END that started it.
    DRIVER.STATEMENT_LINE = statement->LINE;
    if (statement->LINE != previous_line) EMIT_SOURCE_LINE_MARK(statement->LINE);
  }
  q.REPLAY_CURSOR = statement->NEXT;
  std::copy_n(SAVED_WORDS(*statement), statement->COUNT + 1, TOKEN_BUFFER + 1);
  DRIVER.TOKEN_CURSOR = 1;
}

std::int32_t REPLAYED_DO_FLAGS() { return DRIVER.REPLAYED_DO_MARKS; }

Word CURRENT_QUEUE_POSITION() { return WORD_OF(queue().LAST); }

SAVED_STATEMENT* SYNTH_ASSIGN_SUM(const Word* hoist, SAVED_STATEMENT& before, std::int32_t& slot, const Word* patch,
                                  Word a, Word b) {
  if (too_long(hoist)) return nullptr;
  give_out_slot(slot);
  Synthesis sum(hoist, slot);
  sum.element();
  sum.put('=');
  if (a != b) {
    sum.expression(patch, a);
    sum.put('-');
    sum.expression(patch, b);
    sum.put('+');
  }
  sum.expression(patch, short_zero());
  return sum.insert_before(before, true);
}

SAVED_STATEMENT* SYNTH_ASSIGN_BRACKETED(const Word* hoist, SAVED_STATEMENT& before, std::int32_t slot,
                                        const Word* patch, Word a) {
  if (too_long(hoist)) return nullptr;
  Synthesis increment(hoist, slot);
  increment.element();
  increment.put('=');
  increment.element();
  increment.put('+');
  increment.put('(');
  increment.expression(patch, a);
  increment.put('-');
  increment.expression(patch, short_zero());
  increment.put(')');
  return increment.insert_before(before, false);
}

SAVED_STATEMENT* SYNTH_ASSIGN_COPY(const Word* hoist, SAVED_STATEMENT& before, std::int32_t& slot) {
  if (too_long(hoist)) return nullptr;
  give_out_slot(slot);
  Synthesis copy(hoist, slot);
  copy.element();
  copy.put('=');
  copy.expression();
  return copy.insert_before(before, true);
}

void PRINT_SYNTH_LINE(const Word* words, std::int32_t n) {
  SYMBOL_ENTRY* const current = DRIVER.CURRENT_SYMBOL;
  LIST_PUT_TEXT("Print of synthesised line:");
  LIST_WRITE_LINE();
  LIST_WRITE_LINE();
  // The slots of the INTEGER*2 and INTEGER*4 arrays are shown in hexadecimal.
  bool slot_in_hexadecimal = false;
  for (std::int32_t i = 0; i < n; ++i) {
    const Word token = words[i];
    if (token == END_TOKEN) {
      LIST_PUT_TEXT("<eol>");
      break;
    }
    if (token == RESOLVED_NAME_TOKEN && i + 1 < n) {
      SYMBOL_ENTRY* entry = POINTER_OF<SYMBOL_ENTRY>(words[++i]);
      if (entry) list_resolved_name(*entry);
      if (entry && (entry == STMT.HOIST_ARRAYS[1] || entry == STMT.HOIST_ARRAYS[2])) slot_in_hexadecimal = true;
    } else if ((token == INTEGER4_CONSTANT_TOKEN || token == INTEGER2_CONSTANT_TOKEN) && i + 1 < n) {
      const auto value = static_cast<std::int32_t>(words[++i]);
      if (slot_in_hexadecimal) {
        LIST_PUT_TEXT("Z'");
        LIST_PUT_HEX4(static_cast<std::uint32_t>(value) & 0xFFFF);
        LIST_PUT_TEXT("'");
        slot_in_hexadecimal = false;
      } else {
        LIST_PUT_INT4(value);
      }
    } else if (token == INTEGER_VALUE_TOKEN && i + 1 < n) {
      const Word index = words[++i];
      const bool valid = index >= 1 && index <= INTEGER_VALUE_TABLE_SIZE;
      LIST_PUT_INT4(valid ? EXPR.INTEGER_VALUE_TABLE[static_cast<std::size_t>(index)] : 0);
    } else {
      LIST_PUT_TEXT(std::string(1, TOKEN_CHARACTER(token)));
    }
    if (DRIVER.LISTING_LINE.size() > LISTED_LINE_LIMIT) LIST_WRITE_LINE();
  }
  LIST_WRITE_LINE();
  LIST_WRITE_LINE();
  DRIVER.CURRENT_SYMBOL = current;
}

void START_PASS_TWO() {
  StatementQueue& q = queue();
  mark_labels_for_pass_two();
  DRIVER.SOURCE_EOF = 0;
  CODEGEN.OPTIMISATION_PASS = 2;
  q.REPLAY_CURSOR = q.FIRST;
  DRIVER.RELATED_LINE = 0;  // the first statement's line is marked in the code
  // The executable part starts again as the analysis pass started it: the
  // generated labels numbered from the first, no label placed in a block,
  // no DO loop or block open (one that the first pass left open is
  // reported once, at the end of the second).
  DRIVER.GENERATED_LABEL_COUNTER = FIRST_GENERATED_LABEL;
  DRIVER.BLOCK_LABEL_LIST = nullptr;
  START_UNIT_CONTROL();
  STMT.BLOCK_DEPTH = 0;
  RESET_REGISTER_MODEL();
  DRIVER.SPEC_PART_OPEN = 1;
  EMIT.CODE_LISTING_ON = OPTIONS.explist;
  EMIT.CODE_BUFFER.LOCATION = EMIT.UNIT_CODE_START;
  EMIT.OPERANDS = {};
  EMIT.LISTING_COMMENT = nullptr;
  EMIT.PEEPHOLE_QUEUE_ON = 0;
  // The entry code is the routine's own, whatever ENTRY statement the
  // analysis pass compiled last.
  STMT.HEADER_ENTRY = STMT.UNIT_NAME_ENTRY;
  EMIT_ROUTINE_ENTRY();
  // The NAMELIST descriptors stay from the analysis pass; their set-up code
  // (called at every entry) is part of the code and is emitted again.
  EMIT_NAMELIST_SETUP();
  DRIVER.SPEC_PART_OPEN = 0;
}

}  // namespace korvo
