// The code that the dispatch generates itself: the statement prologue under
// debug information and profiling, RETURN and the alternate RETURN, and the
// internal-procedure statements INVOKE, PROCEDURE and EXIT.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/external_names.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/driver/tokens.h"
#include "compiler/emit/external_symbols.h"
#include "compiler/expr/tree_records.h"
#include "statement_fixture.h"
#include "run_command.h"

namespace {

using namespace korvo;
using compiler_test::InDirectory;
using compiler_test::StatementTest;
using Lines = std::vector<std::string>;

class InlineStatements : public StatementTest {
 protected:
  // The object's line-number records as "address:line".
  static Lines line_numbers() {
    Lines lines;
    for (const COFF_LINE_NUMBER& record : EMIT.LINE_NUMBERS)
      lines.push_back(std::to_string(record.ADDRESS) + ":" + std::to_string(record.LINE));
    return lines;
  }
};

TEST_F(InlineStatements, ReturnJumpsToTheUnitsReturnLabels) {
  EXPECT_EQ(compile({"SUBROUTINE S", "RETURN", "10 RETURN 2", "20 IF (L) RETURN", "X = 1"}),
            (Lines{"COMPILE_UNIT_HEADER", "END_OF_SPECIFICATIONS", "GENERATE_TREE_CODE", "COMPILE_BLOCK_CONTROL",
                   "GENERATE_TREE_CODE"}));  // no warning behind a conditional RETURN
  EXPECT_EQ(code_bytes(), "e9 00 00 00 00 e9 00 00 00 00 e9 01 00 00 00");
  EXPECT_EQ(DRIVER.UNIT_RETURN_LABEL->H5, 11);  // the fields at 1 and 11 wait for label 100000
  EXPECT_EQ(DRIVER.UNIT_ALTERNATE_RETURN_LABEL->H5, 6);
}

TEST_F(InlineStatements, AShortIntegerReturnValueIsReadAgainAsIntl) {
  // INTEGER*2 K: the last name of the statement is K, of type INTEGER*2.
  fakes["COMPILE_TYPE_STATEMENT"] = [] {
    DRIVER.TOKEN_CURSOR = DRIVER.TOKEN_COUNT;
    LOOKUP_NAME();
    DRIVER.CURRENT_SYMBOL->H3 = (DRIVER.CURRENT_SYMBOL->H3 & ~TYPE_MASK) | I2TYPE << TYPE_SHIFT;
  };
  EXPECT_EQ(compile({"SUBROUTINE S", "INTEGER*2 K", "RETURN K"}),
            (Lines{"COMPILE_UNIT_HEADER", "COMPILE_TYPE_STATEMENT", "END_OF_SPECIFICATIONS", "GENERATE_TREE_CODE"}));
  EXPECT_EQ(RECORD_TYPE(EXPR.EXPRESSION_ROOT), I4TYPE);  // INTL@(K)
  // RETURNK: K is token 7 and the end token 8; the tail INTL@ ( <at 7> )
  // stands from token 10, and K's end goes on at the tail's ")".
  EXPECT_EQ(TOKEN_BUFFER[7], LETTER_CLASS + 'K');
  EXPECT_EQ(TOKEN_BUFFER[8], END_TOKEN);
  EXPECT_EQ(TOKEN_BUFFER[9], 15);
  LOOKUP_NAME_STRING("INTL@");
  const std::vector<Word> tail = {RESOLVED_NAME_TOKEN, WORD_OF(DRIVER.CURRENT_SYMBOL), '(', CONTINUE_AT_TOKEN, 7, ')',
                                  END_TOKEN};
  EXPECT_EQ(std::vector<Word>(TOKEN_BUFFER + 10, TOKEN_BUFFER + 17), tail);
}

TEST_F(InlineStatements, AnAlternateReturnNeedsOneIntegerExpression) {
  EXPECT_EQ(compile({"SUBROUTINE S", "RETURN X", "10 RETURN I = 1, 2"}),
            (Lines{"COMPILE_UNIT_HEADER", "END_OF_SPECIFICATIONS",
                   "ERROR   2: (29) The expression type must be integer in this case",
                   "ERROR   2: (222) Invalid RETURN statement", "ERROR   3: (222) Invalid RETURN statement"}));
  EXPECT_EQ(code_bytes(), "");
}

TEST_F(InlineStatements, InternalProcedures) {
  EXPECT_EQ(compile({"SUBROUTINE S", "INTERNALPROCEDURE P, Q", "INVOKE Q", "INVOKE P", "INVOKE R", "RETURN",
                     "PROCEDURE P", "EXIT P", "PROCEDURE Q", "EXIT Q"}),
            (Lines{"COMPILE_UNIT_HEADER", "COMPILE_EXTERNAL_LIST", "END_OF_SPECIFICATIONS",
                   "ERROR   5: (264) R must be declared as an INTERNAL PROCEDURE before it is used"}));
  // CALL Q, CALL P, JMP return; P: POP [EBP-16], JMP [EBP-16]; Q: the same
  // with [EBP-20].
  EXPECT_EQ(code_bytes(), "e8 10 00 00 00 e8 05 00 00 00 e9 00 00 00 00 8f 45 f0 ff 65 f0 8f 45 ec ff 65 ec");
  // Labels from 102000 in the order the procedures were first named.
  for (auto [name, number] : {std::pair{"Q", 102000}, std::pair{"P", 102001}}) {
    load_statement(name);
    LOOKUP_NAME();
    EXPECT_EQ(POINTER_OF<SYMBOL_ENTRY>(DRIVER.CURRENT_SYMBOL->H5)->NAME, number) << name;
  }
}

TEST_F(InlineStatements, NoProcedureInsideADoLoopOrBlock) {
  fakes["COMPILE_DO"] = [] {
    ++STMT.BLOCK_DEPTH;
    DRIVER.TOKEN_CURSOR = DRIVER.TOKEN_COUNT + 1;
  };
  EXPECT_EQ(compile({"SUBROUTINE S", "INTERNALPROCEDURE P", "DO I = 1, 2", "PROCEDURE P"}),
            (Lines{"COMPILE_UNIT_HEADER", "COMPILE_EXTERNAL_LIST", "END_OF_SPECIFICATIONS", "COMPILE_DO",
                   "ERROR   4: (364) A PROCEDURE statement must not appear in a DO-loop or block-IF statement"}));
  EXPECT_EQ(code_bytes(), "");
}

TEST_F(InlineStatements, UnderDebugInformationEachExecutableStatementHasALineAndANop) {
  InDirectory here(directory.path());
  test_support::write_file(directory.path() / "inc.for", "      Z = 3\n");
  DRIVER.DEBUG_INFO_FLAG = 1;
  EXPECT_EQ(compile({"SUBROUTINE S", "10 FORMAT (I5)", "X = 1", "DATA Y /1/", "IF (L) Y = 2", "INCLUDE 'inc.for'",
                     "RETURN", "END"}),
            (Lines{"COMPILE_UNIT_HEADER", "END_OF_SPECIFICATIONS", "held 385 of line 2", "GENERATE_TREE_CODE",
                   "COMPILE_DATA", "COMPILE_BLOCK_CONTROL", "GENERATE_TREE_CODE", "GENERATE_TREE_CODE",
                   "END_OF_UNIT"}));
  // One record per executable statement (DATA and the dependent statement of
  // a logical IF get none), each at the NOP that starts the statement.
  EXPECT_EQ(line_numbers(), (Lines{"0:3", "1:5", "2:7", "8:8"}));
  EXPECT_EQ(code_bytes(), "90 90 90 e9 00 00 00 00 90");
  EXPECT_EQ(compile({"BLOCKDATA B", "DATA X /1/", "END"}),
            (Lines{"COMPILE_UNIT_HEADER", "END_OF_SPECIFICATIONS", "COMPILE_DATA", "END_OF_UNIT"}));
}

TEST_F(InlineStatements, ProfiledStatementsCallProfileWithTheirLine) {
  OPTIONS.profile = 1;
  DRIVER.DEBUG_INFO_FLAG = 1;
  DRIVER.SOURCE_PATH = "/src/prog.for";
  EXPECT_EQ(compile({"SUBROUTINE S", "X = 1", "Y = 2"}),
            (Lines{"COMPILE_UNIT_HEADER", "END_OF_SPECIFICATIONS", "GENERATE_TREE_CODE", "GENERATE_TREE_CODE"}));
  EXPECT_EQ(line_numbers(), (Lines{"0:2", "10:3"}));
  // NOP, CALL PROFILE@ and the line number, for each statement.
  EXPECT_EQ(code_bytes(), "90 e8 00 00 00 00 02 00 00 00 90 e8 00 00 00 00 03 00 00 00");
  // KORPROF@: the path and a zero byte in .data, as large as they are.
  EXPECT_EQ(EMIT.DATA_BUFFER.LOCATION, 14);
  EXPECT_EQ(std::memcmp(data_image.data(), "/src/prog.for", 14), 0);
  LOOKUP_EXTERNAL_NAME(DECORATE_EXTERNAL_NAME("KORPROF@", false));
  ASSERT_FALSE(DRIVER.EXTERNAL_NAME_WAS_NEW);
  const EXTERNAL_NAME_RECORD& profile_path = *DRIVER.CURRENT_EXTERNAL_NAME;
  const COFF_SYMBOL& symbol = *profile_path.CURRENT_SYMBOL;
  EXPECT_EQ(std::uint32_t{symbol.VALUE}, 0u);  // a packed field: copied, not bound
  EXPECT_EQ(symbol.SECTION_NUMBER, 2);
  EXPECT_EQ(symbol.TYPE, 8);
  EXPECT_EQ(symbol.STORAGE_CLASS, 2);
  std::uint32_t size = 0;
  std::memcpy(&size, reinterpret_cast<const std::uint8_t*>(&symbol + 1) + 6, sizeof size);
  EXPECT_EQ(size, 14u);
  EXPECT_EQ(profile_path.SIZE, 14);
  // Once in the run: a later unit or source file only calls.
  EXPECT_EQ(compile({"SUBROUTINE T", "X = 1"}),
            (Lines{"COMPILE_UNIT_HEADER", "END_OF_SPECIFICATIONS", "GENERATE_TREE_CODE"}));
  EXPECT_EQ(line_numbers().back(), "20:2");
  EXPECT_EQ(EMIT.DATA_BUFFER.LOCATION, 14);
}

}  // namespace
