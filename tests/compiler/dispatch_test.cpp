// The statement dispatch and the order of statements: fixture units against
// the statement compilers that the dispatch calls and the messages it gives.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/statement_dispatch.h"
#include "compiler/driver/tokens.h"
#include "statement_fixture.h"

namespace {

using namespace korvo;
using compiler_test::StatementTest;
using Lines = std::vector<std::string>;

// Feeds short units to the statement dispatch and compares the trace: the names of the statement
// compilers it calls, in order, mixed with the messages it gives. Most sequences stand in the ROWS
// table and are run by one test. The other tests look at what a trace does not show, such as check
// levels, held statements, generated labels and buffer locations. Where the dispatch asks about
// open loops and blocks, the test supplies the answers by name, so no real loop has to be
// compiled.
class Dispatch : public StatementTest {};

// One case: the source, one statement to an element, and the exact trace it must leave. The
// options function runs after SetUp and before compiling, and does nothing unless a row gives one.
struct Row {
  std::string name;
  Lines source;
  Lines trace;
  std::function<void()> options = [] {};
};

// A message entry gives the statement's position in the source, counted from 1, and then the
// message number in brackets. END_OF_SPECIFICATIONS comes once in a unit, before the first
// executable statement or at END if there is none. In the first row X = 1 ends the declarations,
// so REAL Y, statement 7, is refused. In the conditional row the CIF nested in the skipped block
// is not evaluated, so PARSE_CONSTANT_EXPR appears once before CELSE, and NO SUCH STATEMENT passes
// unnoticed. A statement that can never be reached is warned about but still compiled.
const std::vector<Row> ROWS = {
    {"the parts of a unit in order; PARAMETER may stand among the declarations",
     {"PROGRAM P", "IMPLICIT NONE", "INTEGER I", "PARAMETER (N = 1)", "SAVE", "X = 1", "REAL Y", "PARAMETER (M = 2)",
      "END", "SUBROUTINE S", "END"},
     {"COMPILE_UNIT_HEADER", "COMPILE_IMPLICIT", "COMPILE_TYPE_STATEMENT", "COMPILE_PARAMETER", "COMPILE_SAVE",
      "END_OF_SPECIFICATIONS", "GENERATE_TREE_CODE",
      "ERROR   7: (9) Invalid statement order (statement not processed)",
      "ERROR   8: (9) Invalid statement order (statement not processed)", "END_OF_UNIT", "COMPILE_UNIT_HEADER",
      "END_OF_SPECIFICATIONS", "END_OF_UNIT"}},
    {"a header, typed or not, only as the unit's first statement",
     {"IMPLICIT INTEGER (A-Z)", "SUBROUTINE S", "END", "INTEGER FUNCTION F(X)", "INTEGER FUNCTION G(X)", "END"},
     {"COMPILE_IMPLICIT", "ERROR   2: (9) Invalid statement order (statement not processed)",
      "END_OF_SPECIFICATIONS", "END_OF_UNIT", "COMPILE_TYPE_STATEMENT", "COMPILE_TYPED_HEADER",
      "COMPILE_TYPE_STATEMENT", "ERROR   5: (9) Invalid statement order (statement not processed)",
      "END_OF_SPECIFICATIONS", "END_OF_UNIT"}},
    {"PARAMETER without brackets, assignments, keywords behind brackets, SPECIAL",
     {"SUBROUTINE S", "PARAMETER X = 1", "SPECIAL PARAMETER (N = 1)", "PARAMX = 1", "X(I,J) = 1",
      "DO 10 I = 1, 10", "10 IF (L) Y = 1", "SPECIAL FOO", "END"},
     // X is no array: X(I,J) = 1 reaches the assignment, which refuses it.
     {"COMPILE_UNIT_HEADER", "COMPILE_PARAMETER", "COMPILE_PARAMETER", "END_OF_SPECIFICATIONS",
      "GENERATE_TREE_CODE", "ERROR   5: (207) The left hand side of this assignment is invalid", "COMPILE_DO",
      "COMPILE_BLOCK_CONTROL", "GENERATE_TREE_CODE",
      "CLOSE_LABELLED_DO", "ERROR   8: (19) Unidentified statement", "END_OF_UNIT"}},
    {"keywords restricted to subprograms, to BLOCK DATA, or needing more",
     {"RETURN", "CALL", "ENTRY E", "END", "BLOCKDATA B", "COMMON /C/ X", "X = 1", "END"},
     {"ERROR   1: (168) A RETURN statement is only allowed in a function or subroutine",
      "END_OF_SPECIFICATIONS", "ERROR   2: (177) Incomplete CALL statement",
      "WARNING   2: (159) This statement will never be executed",
      "ERROR   3: (168) A ENTRY statement is only allowed in a function or subroutine", "COMPILE_UNIT_HEADER",
      "END_OF_UNIT", "COMPILE_UNIT_HEADER", "COMPILE_TYPE_STATEMENT",
      "ERROR   7: (130) A BLOCK DATA subprogram may contain only specification, COMMON and DATA statements",
      "END_OF_SPECIFICATIONS", "GENERATE_TREE_CODE", "END_OF_UNIT"}},
    {"extensions under ansi",
     {"SUBROUTINE S", "NAMELIST /G/ X", "CIF (.FALSE.) THEN", "CALL A", "CENDIF", "END"},
     {"COMPILE_UNIT_HEADER", "ERROR   2: (286) Unrecognised statement", "ERROR   3: (286) Unrecognised statement",
      "END_OF_SPECIFICATIONS", "COMPILE_CALL", "ERROR   5: (286) Unrecognised statement", "END_OF_UNIT"},
     [] { OPTIONS.noansi = 0; }},
    {"conditional compilation: nested and skipped blocks, CELSE, faulty CIF statements",
     {"CIF (.FALSE.) THEN", "CALL A", "CIF (.TRUE.) THEN", "CALL B", "CENDIF", "NO SUCH STATEMENT", "RETURN",
      "CELSE", "CALL C", "CENDIF", "CENDIF", "CIF (X) THEN", "CENDIF", "CIF (.TRUE.)", "CENDIF", "END"},
     {"PARSE_CONSTANT_EXPR", "ERROR   7: (168) A RETURN statement is only allowed in a function or subroutine",
      "END_OF_SPECIFICATIONS", "COMPILE_CALL", "ERROR   11: CENDIF without a matching CIF", "PARSE_CONSTANT_EXPR",
      "ERROR   12: (248) A constant expression must be used in this case", "PARSE_CONSTANT_EXPR",
      "ERROR   14: (19) Unidentified statement", "END_OF_UNIT"}},
    {"a statement behind an unconditional transfer is never executed, unless it has a label",
     {"SUBROUTINE S", "GOTO 10", "X = 1", "10 CONTINUE", "GOTO 20", "20 Y = 2", "IF (L) GOTO 20", "Z = 3", "STOP",
      "CHECK", "W = 4", "END"},
     {"COMPILE_UNIT_HEADER", "END_OF_SPECIFICATIONS", "ZGOTO", "GENERATE_TREE_CODE",
      "WARNING   3: (159) This statement will never be executed", "ZGOTO", "GENERATE_TREE_CODE",
      "COMPILE_BLOCK_CONTROL", "ZGOTO", "GENERATE_TREE_CODE", "COMPILE_STOP_PAUSE", "GENERATE_TREE_CODE",
      "END_OF_UNIT"}},
    {"FORMAT and ENTRY of the declaration part wait for its end; an unlabelled FORMAT does not",
     {"SUBROUTINE S", "10 FORMAT (I5)", "ENTRY E", "FORMAT (I5)", "INTEGER I", "X = 1", "20 FORMAT (A)", "ENTRY F",
      "END"},
     {"COMPILE_UNIT_HEADER", "ERROR   4: (15) A FORMAT statement must have a label", "COMPILE_FORMAT",
      "COMPILE_TYPE_STATEMENT", "END_OF_SPECIFICATIONS", "held 385 of line 2", "held 386 of line 3",
      "GENERATE_TREE_CODE", "COMPILE_FORMAT", "COMPILE_UNIT_HEADER", "END_OF_UNIT"}},
    {"a FORMAT label that a jump refers to; a FORMAT is jumped over",
     {"SUBROUTINE S", "PRINT 30", "GOTO 30", "30 FORMAT (A)", "Y = 2", "END"},
     {"COMPILE_UNIT_HEADER", "END_OF_SPECIFICATIONS", "COMPILE_IO_STATEMENT", "ZGOTO",
      "ERROR   3: (155) Label 30 is the label of a non-executable statement which must not be referenced",
      "ERROR   4: (238) Label 30 has been referenced by a non input/output statement", "COMPILE_FORMAT",
      "GENERATE_TREE_CODE", "WARNING   5: (159) This statement will never be executed", "END_OF_UNIT"}},
    {"statements that must not end a DO loop",
     {"SUBROUTINE S", "DO 10 I = 1, 2", "10 GOTO 20", "15 DO 20 I = 1, 2", "20 END"},
     {"COMPILE_UNIT_HEADER", "END_OF_SPECIFICATIONS", "COMPILE_DO", "ZGOTO",
      "ERROR   3: (154) A statement of this type must not terminate a DO-loop", "CLOSE_LABELLED_DO", "COMPILE_DO",
      "ERROR   5: (154) A statement of this type must not terminate a DO-loop", "CLOSE_LABELLED_DO",
      "END_OF_UNIT"}},
    {"WINAPP and OPTIONS only before the first statement; characters left over",
     {"PROGRAM P", "WINAPP", "OPTIONS (CHECK)", "LIST X", "CONTINUE 5", "END"},
     {"COMPILE_UNIT_HEADER", "ERROR   2: (9) Invalid statement order (statement not processed)",
      "ERROR   3: (9) Invalid statement order (statement not processed)",
      "ERROR   4: (25) Invalid character(s) at end of statement", "END_OF_SPECIFICATIONS",
      "ERROR   5: (25) Invalid character(s) at end of statement", "END_OF_UNIT"}},
    {"messages that statement compilers leave, and the warnings of cut constants",
     {"SUBROUTINE S", "CALL BAD", "I = 6HABCDEF", "IF (L) NO SUCH", "IF (X) 10, 20, 30", "END"},
     {"COMPILE_UNIT_HEADER", "END_OF_SPECIFICATIONS", "COMPILE_CALL", "ERROR   2: (32) Invalid character in statement",
      "GENERATE_TREE_CODE", "WARNING   3: (237) Character constant(s) required truncation", "COMPILE_BLOCK_CONTROL",
      "ERROR   4: (243) Unidentified statement following logical IF", "COMPILE_BLOCK_CONTROL", "END_OF_UNIT"}},
};

TEST_F(Dispatch, StatementSequences) {
  for (const Row& row : ROWS) {
    // Every row needs a fresh fixture, since an option or an unfinished unit would otherwise reach
    // the next one. The framework makes its own pair of calls around the whole test as well.
    SetUp();
    // Comes after SetUp, so that the fixture's defaults cannot overwrite what the row asks for.
    row.options();
    // A row that fails is reported by name and the rest still run.
    EXPECT_EQ(compile(row.source), row.trace) << row.name;
    TearDown();
  }
}

TEST_F(Dispatch, EndDoClosesWhatWasOpenedLast) {
  // The state the dispatch is told about and the one entry it must lead to. The third flag matters
  // only when a loop and a block are both open: END DO then closes the loop if it lies inside the
  // block, and the block if it does not. With nothing open there is only the message.
  struct Case {
    Word loop, block, loop_inside_block;
    std::string routine;
  };
  const std::vector<Case> cases = {
      {1, 0, 0, "CLOSE_ENDDO_LOOP"},
      {0, 1, 0, "COMPILE_BLOCK_CONTROL"},
      {1, 1, 1, "CLOSE_ENDDO_LOOP"},
      {1, 1, 0, "COMPILE_BLOCK_CONTROL"},
      {0, 0, 0, "ERROR   2: (411) Labelled and unlabelled DO loops are incorrectly nested"},
  };
  for (const Case& c : cases) {
    // Sets what the three queries return when the dispatch calls them. Assigning the whole map
    // drops the answers of the case before.
    answers = {{"DO_LOOP_OPEN", c.loop}, {"BLOCK_OPEN", c.block}, {"INNERMOST_DO_LOOP_IN_INNERMOST_BLOCK", c.loop_inside_block}};
    EXPECT_EQ(compile({"SUBROUTINE S", "ENDDO"}),
              (Lines{"COMPILE_UNIT_HEADER", "END_OF_SPECIFICATIONS", c.routine}))
        << c.loop << c.block << c.loop_inside_block;
  }
}

// A logical IF jumps over its dependent statement to a generated label. That label has to be
// placed even when the dependent statement is refused, or the jump would have no target. The three
// statements are an unknown one, a conditional compilation directive and a FORMAT, none of which
// may stand there.
TEST_F(Dispatch, TheLabelBehindALogicalIfIsPlacedWhateverItsStatement) {
  for (const char* dependent : {"IF (L) NO SUCH", "IF (L) CIF (.TRUE.) THEN", "IF (L) FORMAT (I5)"}) {
    compile({"SUBROUTINE S", "X = 1", dependent});
    // A null pointer means that no label is still waiting to be placed.
    EXPECT_EQ(DRIVER.LOGICAL_IF_LABEL, nullptr) << dependent;
    // Placed, the generated label's entry is free for the next one.
    ASSERT_NE(DRIVER.FREE_LABEL_LIST, nullptr) << dependent;
    // The assertion above ends the test on an empty list, so the pointer can be followed here.
    EXPECT_EQ(DRIVER.FREE_LABEL_LIST->KIND, FREE_LABEL_KIND) << dependent;
  }
}

TEST_F(Dispatch, CheckDirectivesRaiseTheLevelOnlyInTheDeclarationPart) {
  // CHECK stands among the declarations and raises the level of this unit to 1. FULLCHECK comes
  // after X = 1, too late for this unit, so its level 2 shows only in UNIT_CHECK_LEVEL.
  compile({"SUBROUTINE S", "CHECK", "X = 1", "FULLCHECK"});
  EXPECT_EQ(DRIVER.CHECK_LEVEL, 1);
  EXPECT_EQ(DRIVER.UNIT_CHECK_LEVEL, 2);  // the next unit starts with it
  EXPECT_EQ(DRIVER.DEBUG_INFO_FLAG, 1);
  compile({"NOCHECK"});
  // NOCHECK takes back both the check level and the debug information flag that CHECK had set.
  EXPECT_EQ(DRIVER.CHECK_LEVEL, 0);
  EXPECT_EQ(DRIVER.DEBUG_INFO_FLAG, 0);
}

TEST_F(Dispatch, AHeldStatementKeepsItsTokensLabelAndMode) {
  fakes["END_OF_SPECIFICATIONS"] = [] {};
  compile({"SUBROUTINE S", "10 FORMAT (I5)"});
  // Checked with an assertion because the next line takes a reference to the first entry, which an
  // empty list does not have.
  ASSERT_EQ(DRIVER.HELD_STATEMENT_LIST.size(), 1u);
  const HeldStatement& held = DRIVER.HELD_STATEMENT_LIST[0];
  EXPECT_EQ(held.CODE, FORMAT_CODE);
  EXPECT_EQ(held.LINE, 2);
  // The label is kept as a pointer to its entry, so it must be known to be there before its name
  // and flags are read.
  ASSERT_NE(held.LABEL, nullptr);
  EXPECT_EQ(held.LABEL->NAME, 10);
  // Masking first lets the entry carry other flags; only those of LABEL_OF_FORMAT have to be set.
  EXPECT_EQ(held.LABEL->H3 & LABEL_OF_FORMAT, LABEL_OF_FORMAT);
  const Word letter_i = LETTER_CLASS + 'I', digit_5 = DIGIT_CLASS + '5';
  // The words begin behind the keyword, which is kept apart in CODE. A letter or digit is its
  // class plus its character code and a bracket is the plain character, so (I5) gives four words,
  // and the end token closes them. A change to the way tokens are coded has to be followed here.
  EXPECT_EQ(held.WORDS, (std::vector<Word>{'(', letter_i, digit_5, ')', END_TOKEN}));
}

// When optimising, the FORMAT is saved for the second pass as well as held. At END the
// declarations are finished first, then the held FORMAT is released, and the unit goes into pass
// two where END_OF_UNIT would otherwise stand.
TEST_F(Dispatch, TheFirstPassOfAnOptimisedUnitSavesHeldStatementsAndEndsInTheSecond) {
  OPTIONS.optimise = 1;
  EXPECT_EQ(compile({"SUBROUTINE S", "10 FORMAT (I5)", "END"}),
            (Lines{"COMPILE_UNIT_HEADER", "SAVE_STATEMENT", "END_OF_SPECIFICATIONS", "held 385 of line 2",
                   "START_PASS_TWO"}));
}

TEST_F(Dispatch, UnderMklibEveryUnitIsAnObjectOfItsOwn) {
  OPTIONS.mklib = 1;
  OPTIONS.nobinary = 1;
  compile({"SUBROUTINE S", "X = 1"});
  // The locations are moved by hand to values other than zero. Otherwise the checks for 0 after
  // END could pass without anything having been reset.
  EMIT.CODE_BUFFER.LOCATION = 40;
  EMIT.DATA_BUFFER.LOCATION = 8;
  // Ending the unit must finish its object and take both buffers back to their start, so that the
  // code and data of the next unit begin at 0 and not at 40 and 8.
  compile({"END"});
  EXPECT_EQ(EMIT.CODE_BUFFER.LOCATION, 0);
  EXPECT_EQ(EMIT.DATA_BUFFER.LOCATION, 0);
  EXPECT_EQ(DRIVER.UNIT_PHASE, 0);  // a new unit has started
}

}  // namespace
