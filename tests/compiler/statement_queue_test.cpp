// The statement queue of an optimised unit: statements saved in the
// analysis pass and replayed with their state, statement-function
// definitions taken back out, the loop optimiser's synthesised statements,
// and the start of the code pass.
#include "compiler/driver/statement_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compiler/codegen/operand_instructions.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/driver/tokens.h"
#include "compiler/emit/buffers.h"
#include "faked_loop_optimiser.h"
#include "unit_fixture.h"

namespace {

using namespace korvo;
using compiler_test::UnitTest;
using Lines = std::vector<std::string>;

class StatementQueueTest : public UnitTest {
 public:
  void SetUp() override {
    UnitTest::SetUp();
    CODEGEN.OPTIMISATION_PASS = 1;
  }

  // The statement as the reader leaves it in the analysis pass, saved.
  SAVED_STATEMENT* save(const std::string& text, std::int32_t line, SYMBOL_ENTRY* label = nullptr,
                        bool equals = false, bool comma = false, bool letter = false) {
    load_statement(text);
    DRIVER.STATEMENT_LINE = line;
    DRIVER.CURRENT_STATEMENT_LABEL = label;
    DRIVER.DEPTH0_EQUALS_SEEN = equals;
    DRIVER.DEPTH0_COMMA_SEEN = comma;
    DRIVER.LETTER_AFTER_BRACKET = letter;
    SAVE_STATEMENT();
    return DRIVER.STATEMENT_QUEUE.LAST;
  }
  // A user label as the reader defines it.
  SYMBOL_ENTRY* label(std::int32_t number) {
    EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(number);
    DEFINE_STATEMENT_LABEL();
    return DRIVER.CURRENT_SYMBOL;
  }
  SYMBOL_ENTRY* entry(const std::string& text) {
    LOOKUP_NAME_STRING(text);
    return DRIVER.CURRENT_SYMBOL;
  }
  // Every statement of the queue replayed in the code pass, as its tokens
  // and the number of the label placed with it (0 for none).
  std::vector<std::pair<std::string, Word>> replay_all() {
    CODEGEN.OPTIMISATION_PASS = 2;
    DRIVER.STATEMENT_QUEUE.REPLAY_CURSOR = DRIVER.STATEMENT_QUEUE.FIRST;
    std::vector<std::pair<std::string, Word>> replayed;
    while (DRIVER.STATEMENT_QUEUE.REPLAY_CURSOR) {
      REPLAY_STATEMENT();
      SYMBOL_ENTRY* placed = DRIVER.CURRENT_STATEMENT_LABEL;
      replayed.emplace_back(token_dump(), placed ? placed->NAME : 0);
    }
    return replayed;
  }
  // The statements of the queue from first to last, checked against the
  // way back from last to first.
  std::vector<SAVED_STATEMENT*> queued() {
    std::vector<SAVED_STATEMENT*> forward, backward;
    for (SAVED_STATEMENT* s = DRIVER.STATEMENT_QUEUE.FIRST; s; s = s->NEXT) forward.push_back(s);
    for (SAVED_STATEMENT* s = DRIVER.STATEMENT_QUEUE.LAST; s; s = s->PREVIOUS) backward.insert(backward.begin(), s);
    EXPECT_EQ(forward, backward);
    return forward;
  }
};

TEST_F(StatementQueueTest, SavedStatementsAreReplayedWithTheirLabelLineAndFlags) {
  SYMBOL_ENTRY* ten = label(10);
  SYMBOL_ENTRY* thirty = label(30);
  SAVED_STATEMENT* assignment = save("X=1", 3, ten, true);
  save("CALLF(A)", 4, nullptr, false, false, true);
  SAVED_STATEMENT* loop = save("DO20I=1,N", 6, thirty, true, true);
  EXPECT_EQ(DRIVER.STATEMENT_QUEUE.SAVED_STATEMENT_COUNT, 3);
  // What the loop optimiser leaves on them.
  assignment->EXTRA = 77;
  assignment->FLAGS |= KEEP_REGISTERS_MARK;
  loop->FLAGS |= DO_LIMIT_INVARIANT | COUNTED_LOOP_PERMITTED;

  // A replay for the loop optimiser in the analysis pass places no label
  // and keeps no register model.
  DRIVER.STATEMENT_QUEUE.REPLAY_CURSOR = assignment;
  REPLAY_STATEMENT();
  EXPECT_EQ(token_dump(), "X = 1");
  EXPECT_EQ(DRIVER.CURRENT_STATEMENT_LABEL, nullptr);
  EXPECT_EQ(DRIVER.KEEP_REGISTERS_AT_LABEL, 0);
  EXPECT_EQ(CODEGEN.PASS_ONE_EXTRA, 77);

  // The code pass: labels start afresh and are placed where the code stands.
  ten->H3A |= LABEL_RESET_AT_LOOKUP;
  thirty->H3A |= LABEL_RESET_AT_LOOKUP;
  CODEGEN.OPTIMISATION_PASS = 2;
  DRIVER.RELATED_LINE = 0;
  EMIT.CODE_BUFFER.LOCATION = 0x40;
  DRIVER.STATEMENT_QUEUE.REPLAY_CURSOR = DRIVER.STATEMENT_QUEUE.FIRST;
  struct Expected {
    std::string tokens;
    SYMBOL_ENTRY* label;
    std::int32_t line, equals, comma, letter, do_marks, keep;
    Word extra;
  };
  const std::vector<Expected> expected = {
      {"X = 1", ten, 3, 1, 0, 0, 0, 1, 77},
      {"C A L L F ( A )", nullptr, 4, 0, 0, 1, 0, 0, 0},
      {"D O 2 0 I = 1 , N", thirty, 6, 1, 1, 0, DO_LIMIT_INVARIANT | COUNTED_LOOP_PERMITTED, 0, 0},
  };
  for (const Expected& e : expected) {
    REPLAY_STATEMENT();
    EXPECT_EQ(token_dump(), e.tokens);
    EXPECT_EQ(DRIVER.TOKEN_CURSOR, 1);
    EXPECT_EQ(DRIVER.CURRENT_STATEMENT_LABEL, e.label) << e.tokens;
    if (e.label) {
      EXPECT_EQ(e.label->ADDRESS, 0x40u) << e.tokens;
    }
    EXPECT_EQ(DRIVER.RELATED_LINE, e.line);
    EXPECT_EQ(DRIVER.STATEMENT_LINE, e.line);
    EXPECT_EQ(DRIVER.DEPTH0_EQUALS_SEEN, e.equals) << e.tokens;
    EXPECT_EQ(DRIVER.DEPTH0_COMMA_SEEN, e.comma) << e.tokens;
    EXPECT_EQ(DRIVER.LETTER_AFTER_BRACKET, e.letter) << e.tokens;
    EXPECT_EQ(REPLAYED_DO_FLAGS(), e.do_marks) << e.tokens;
    EXPECT_EQ(DRIVER.KEEP_REGISTERS_AT_LABEL, e.keep) << e.tokens;
    EXPECT_EQ(CODEGEN.PASS_ONE_EXTRA, e.extra) << e.tokens;
  }
  EXPECT_EQ(console(), "");
  // Each new source line is marked in the code listing.
  Lines lines = listing_lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Source line 3"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Source line 4"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Source line 6"), 1);

  // There is nothing after the last statement.
  EXPECT_TRUE(ends_fatally(REPLAY_STATEMENT));
  EXPECT_NE(console().find("Compiler failure on pass2"), std::string::npos);
}

TEST_F(StatementQueueTest, AStatementFunctionTakenBackOutIsNeverReplayed) {
  for (int before : {0, 2}) {
    DRIVER.STATEMENT_QUEUE = {};
    SAVED_STATEMENT* first = nullptr;
    for (int i = 0; i < before; ++i) {
      SAVED_STATEMENT* saved = save(i == 0 ? "A=1" : "B=2", 2 + i);
      if (!first) first = saved;
    }
    save("F(X)=X*2", 5);
    POP_SAVED_STATEMENT();
    // The queue's ends no longer know the statement taken out.
    EXPECT_EQ(DRIVER.STATEMENT_QUEUE.FIRST, first) << before;
    if (SAVED_STATEMENT* last = DRIVER.STATEMENT_QUEUE.LAST) {
      EXPECT_EQ(last->NEXT, nullptr);
    }
    EXPECT_EQ(DRIVER.STATEMENT_QUEUE.SAVED_STATEMENT_COUNT, before);
    EXPECT_EQ(queued().size(), static_cast<std::size_t>(before));
    save("C=3", 6);
    std::vector<std::string> replayed;
    for (const auto& statement : replay_all()) replayed.push_back(statement.first);
    const std::vector<std::string> expected =
        before == 0 ? std::vector<std::string>{"C = 3"} : std::vector<std::string>{"A = 1", "B = 2", "C = 3"};
    EXPECT_EQ(replayed, expected);
    CODEGEN.OPTIMISATION_PASS = 1;
  }
}

// The loop optimiser's hoisted expression 4*(I+J), whose I is patched.
class SynthesisedStatements : public StatementQueueTest {
 public:
  void SetUp() override {
    StatementQueueTest::SetUp();
    STMT.HOIST_ARRAYS = {entry("SBI1@"), entry("SBI2@"), entry("SBI4@")};
    EXPR.CONSTANT_ACCUMULATOR.WORDS.fill(0);
    EXPR.CONSTANT_ACCUMULATOR.TYPE = I2TYPE;
    FIND_LITERAL();
    STMT.SHORT_ZERO_LITERAL = DRIVER.CURRENT_SYMBOL;
    i = entry("I");
    j = entry("J");
    k = entry("K");
    ten = label(10);
  }
  Word t(char c) { return DRIVER.TOKEN_CODE_TABLE[static_cast<std::size_t>(c)]; }
  // A hoist list of the type class with the given expression words.
  Word* hoist(std::int32_t type_class, const std::vector<Word>& words) {
    Word* list = NEW_COUNTED_WORDS(words.size(), words.data());
    list[2] = type_class;
    return list;
  }
  Word* four_times_i_plus_j(std::int32_t type_class) {
    return hoist(type_class, {INTEGER4_CONSTANT_TOKEN, 4, t('*'), t('('), RESOLVED_NAME_TOKEN, WORD_OF(i), t('+'),
                              RESOLVED_NAME_TOKEN, WORD_OF(j), t(')')});
  }
  static Word* patch_of(Word* list) { return list + 4 + 5; }  // I's entry word

  SYMBOL_ENTRY *i = nullptr, *j = nullptr, *k = nullptr, *ten = nullptr;
};

TEST_F(SynthesisedStatements, EachFormStandsInFrontOfItsStatementAndTheSumAndCopyTakeItsLabel) {
  enum Form { SUM, BRACKETED, COPY };
  struct Case {
    Form form;
    bool labelled_before;
    std::string listed;  // under "trees"
    std::int32_t slot;   // given out, or as given
  };
  // The INTEGER*2 and INTEGER*4 arrays show their slots in hexadecimal.
  const std::vector<Case> cases = {
      {SUM, true, " SBI4@(Z'0010')=4*( K+ J)-4*( J+ J)+4*(0S+ J)<eol>", 16},
      {SUM, false, " SBI4@(Z'0010')=4*( K+ J)-4*( J+ J)+4*(0S+ J)<eol>", 16},
      {BRACKETED, true, " SBI2@(Z'0010')= SBI2@(Z'0010')+(4*( K+ J)-4*(0S+ J))<eol>", 16},
      {BRACKETED, false, " SBI2@(Z'0010')= SBI2@(Z'0010')+(4*( K+ J)-4*(0S+ J))<eol>", 16},
      {COPY, true, " SBI1@(16)=4*( I+ J)<eol>", 16},
      {COPY, false, " SBI1@(16)=4*( I+ J)<eol>", 16},
  };
  OPTIONS.trees = 1;
  for (const Case& c : cases) {
    const std::string name = std::to_string(c.form) + (c.labelled_before ? " labelled" : " unlabelled");
    DRIVER.STATEMENT_QUEUE = {};
    CODEGEN.HOIST_SLOT_OFFSET = 12;
    CODEGEN.OPTIMISATION_PASS = 1;
    save("Y=2", 7);
    SAVED_STATEMENT* before = save("X=1", 8, c.labelled_before ? ten : nullptr, true);
    save("Z=3", 9);
    std::int32_t slot = c.form == BRACKETED ? 16 : 0;
    const std::size_t listed = listing_lines().size();
    SAVED_STATEMENT* made = nullptr;
    switch (c.form) {
      case SUM: {
        Word* list = four_times_i_plus_j(3);
        made = SYNTH_ASSIGN_SUM(list, *before, slot, patch_of(list), WORD_OF(k), WORD_OF(j));
        break;
      }
      case BRACKETED: {
        Word* list = four_times_i_plus_j(2);
        made = SYNTH_ASSIGN_BRACKETED(list, *before, slot, patch_of(list), WORD_OF(k));
        break;
      }
      case COPY: made = SYNTH_ASSIGN_COPY(four_times_i_plus_j(1), *before, slot); break;
    }
    ASSERT_NE(made, nullptr) << name;
    EXPECT_EQ(slot, c.slot) << name;
    EXPECT_EQ(CODEGEN.HOIST_SLOT_OFFSET, c.form == BRACKETED ? 12 : 16) << name;
    const std::vector<SAVED_STATEMENT*> order = queued();
    ASSERT_EQ(order.size(), 4u) << name;
    EXPECT_EQ(order[1], made) << name;
    EXPECT_EQ(order[2], before) << name;
    EXPECT_EQ(made->FLAGS, SAVED_DEPTH0_EQUALS);
    EXPECT_EQ(made->LINE, 8);
    EXPECT_EQ(made->EXTRA, 0);
    EXPECT_EQ(DRIVER.STATEMENT_QUEUE.SAVED_STATEMENT_COUNT, 3);  // synthesised ones are not counted
    Lines lines = listing_lines();
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(listed));
    EXPECT_EQ(lines, (Lines{"Print of synthesised line:", "", c.listed, ""})) << name;

    // A jump to the label now reaches the sum or the copy first.
    const Word moved = c.labelled_before && c.form != BRACKETED ? 10 : 0;
    const Word kept = c.labelled_before && c.form == BRACKETED ? 10 : 0;
    ten->H3A |= LABEL_RESET_AT_LOOKUP;
    const auto replayed = replay_all();
    ASSERT_EQ(replayed.size(), 4u);
    EXPECT_EQ(replayed[1].second, moved) << name;
    EXPECT_EQ(replayed[2], std::make_pair(std::string("X = 1"), kept)) << name;
  }
  EXPECT_EQ(console(), "");
}

TEST_F(SynthesisedStatements, NewSlotsFollowEachOtherAndASumOfOneStartIsItsZeroValue) {
  SAVED_STATEMENT* before = save("X=1", 8);
  std::int32_t first = 0, second = 0, given = 40;
  Word* list = four_times_i_plus_j(3);
  SYNTH_ASSIGN_COPY(list, *before, first);
  SYNTH_ASSIGN_SUM(list, *before, second, patch_of(list), WORD_OF(j), WORD_OF(j));
  OPTIONS.trees = 1;
  const std::size_t listed = listing_lines().size();
  SYNTH_ASSIGN_SUM(list, *before, given, patch_of(list), WORD_OF(k), WORD_OF(k));
  EXPECT_EQ(first, 16);
  EXPECT_EQ(second, 20);
  EXPECT_EQ(given, 40);
  EXPECT_EQ(CODEGEN.HOIST_SLOT_OFFSET, 20);
  EXPECT_EQ(listing_lines().at(listed + 2), " SBI4@(Z'0028')=4*(0S+ J)<eol>");
  // The hoist list itself is left as it was.
  EXPECT_EQ(*patch_of(list), WORD_OF(i));
}

TEST_F(SynthesisedStatements, AnExpressionTooLongForTheLongestFormIsNotSynthesisedInAnyForm) {
  for (std::int32_t words : {MAX_HOISTED_WORDS, MAX_HOISTED_WORDS + 1}) {
    DRIVER.STATEMENT_QUEUE = {};
    CODEGEN.HOIST_SLOT_OFFSET = 12;
    SAVED_STATEMENT* before = save("X=1", 8, ten);
    std::vector<Word> expression(static_cast<std::size_t>(words), t('+'));
    expression.front() = RESOLVED_NAME_TOKEN;
    expression[1] = WORD_OF(i);
    Word* list = hoist(3, expression);
    std::int32_t sum_slot = 0, copy_slot = 0;
    SAVED_STATEMENT* sum = SYNTH_ASSIGN_SUM(list, *before, sum_slot, list + 5, WORD_OF(j), WORD_OF(k));
    SAVED_STATEMENT* bracketed = SYNTH_ASSIGN_BRACKETED(list, *before, 16, list + 5, WORD_OF(j));
    SAVED_STATEMENT* copy = SYNTH_ASSIGN_COPY(list, *before, copy_slot);
    if (words == MAX_HOISTED_WORDS) {
      ASSERT_TRUE(sum && bracketed && copy);
      EXPECT_EQ(sum->COUNT + 1, MAX_SYNTHESISED_WORDS);  // the end token included
      EXPECT_EQ(SAVED_WORDS(*sum)[sum->COUNT], END_TOKEN);
      EXPECT_LT(bracketed->COUNT, MAX_SYNTHESISED_WORDS);
      EXPECT_EQ(queued().size(), 4u);
    } else {
      // Nothing is inserted, no slot is given out, the label stays.
      EXPECT_EQ(sum, nullptr);
      EXPECT_EQ(bracketed, nullptr);
      EXPECT_EQ(copy, nullptr);
      EXPECT_EQ(sum_slot, 0);
      EXPECT_EQ(copy_slot, 0);
      EXPECT_EQ(CODEGEN.HOIST_SLOT_OFFSET, 12);
      EXPECT_EQ(queued(), std::vector<SAVED_STATEMENT*>{before});
      EXPECT_EQ(before->LABEL, ten);
    }
  }
}

// Whole units through the statement loop, with the loop optimiser's hooks
// finding nothing to hoist and the peephole queue off.
class TwoPasses : public StatementQueueTest {
 public:
  void SetUp() override {
    StatementQueueTest::SetUp();
    CODEGEN.OPTIMISATION_PASS = 0;
    OPTIONS.no_peep_hole = 1;
    compiler_test::FAKED_LOOP_OPTIMISER = true;
  }
  void TearDown() override {
    compiler_test::FAKED_LOOP_OPTIMISER = false;
    StatementQueueTest::TearDown();
  }
};

TEST_F(TwoPasses, TheSecondPassStartsLabelsAfreshAndEmitsTheRoutineEntryAgain) {
  OPTIONS.optimise = 1;
  // No END: the unit stays in its analysis pass.
  EXPECT_EQ(compile({"SUBROUTINE S", "GOTO 10", "10 CONTINUE", "20 CONTINUE", "ENTRY E", "30 CONTINUE"}),
            Lines{});
  EXPECT_EQ(code(), Lines{});  // the analysis pass lists no code
  ASSERT_EQ(CODEGEN.OPTIMISATION_PASS, 1);
  EXPECT_EQ(queued().size(), 5u);
  EMIT.CODE_BUFFER.LOCATION = EMIT.UNIT_CODE_START + 0x80;
  START_PASS_TWO();
  EXPECT_EQ(CODEGEN.OPTIMISATION_PASS, 2);
  EXPECT_EQ(DRIVER.STATEMENT_QUEUE.REPLAY_CURSOR, DRIVER.STATEMENT_QUEUE.FIRST);
  EXPECT_EQ(DRIVER.SPEC_PART_OPEN, 0);
  // The labels that no jump reached.
  std::vector<Word> unreached;
  for (REF_LABEL_NODE* node = DRIVER.PASS_ONE_LABELS; node; node = node->NEXT) unreached.push_back(node->NUMBER);
  std::sort(unreached.begin(), unreached.end());
  EXPECT_EQ(unreached, (std::vector<Word>{20, 30}));
  for (SYMBOL_ENTRY* entry = DRIVER.ALL_SYMBOLS; entry; entry = entry->LINK) {
    if ((entry->KIND & KIND_MASK) != LABEL_KIND) continue;
    const bool return_label = entry->NAME == RETURN_LABEL || entry->NAME == ALTERNATE_RETURN_LABEL;
    EXPECT_EQ((entry->H3A & LABEL_RESET_AT_LOOKUP) != 0, !return_label) << entry->NAME;
  }
  // The entry code of the routine, not of its ENTRY E, from the unit's start.
  EXPECT_EQ(STMT.HEADER_ENTRY, name("S"));
  EXPECT_EQ(code(), (Lines{"PUSH EBP%", "MOV EBP%,ESP%", "PUSH EBX%", "PUSH ESI%", "PUSH EDI%", "JMP Label 131072"}));
  EXPECT_EQ(EMIT.CODE_BUFFER.LOCATION - EMIT.UNIT_CODE_START, 11);
}

// The code pass compiles every replayed statement where a one-pass compile
// compiles it: the same instructions in the same order, jumping to the same
// labels. Registers and frame offsets may differ: optimised code also hands
// out EBX, and the frame holds the loop optimiser's area.
Lines instructions_and_jumps(const Lines& code) {
  Lines shape;
  for (const std::string& line : code)
    shape.push_back(line.find("Label ") != std::string::npos ? line : line.substr(0, line.find(' ')));
  return shape;
}

TEST_F(TwoPasses, TheSecondPassCompilesTheStatementsAsOnePassDoes) {
  const Lines unit = {"SUBROUTINE S(A, N)",   "INTEGER N",     "REAL A(N)", "F(X) = X * 2.0", "10 A(1) = F(A(2)) + 1.0",
                      "IF (N .GT. 0) GOTO 10", "CALL G(A, N)", "ENTRY E",   "20 A(2) = 0.0", "END"};
  const Lines messages = compile(unit);
  const Lines one_pass = code();
  ASSERT_GT(one_pass.size(), 40u);
  OPTIONS.optimise = 1;
  EXPECT_EQ(compile(unit), messages);
  EXPECT_EQ(instructions_and_jumps(code()), instructions_and_jumps(one_pass));
}

}  // namespace
