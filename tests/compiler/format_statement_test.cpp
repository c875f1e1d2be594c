// FORMAT statements against the words of their encoded formats and their
// messages.
#include "io_fixture.h"

#include "compiler/driver/compiler_state.h"

namespace compiler_test {
namespace {

using namespace korvo;

// Rows share one compiler state, so a symbol declared or an option changed before check() holds
// for each row. The expected words are grouped by item, with "; " between groups, as
// format_words() prints them.
class FormatTest : public IoTest {
 protected:
  struct Row {
    const char* format;
    const char* words;
    // A row that leaves this out demands that no message appears, warnings included.
    const char* messages = "";
  };
  void check(std::initializer_list<Row> rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.format);
      // The position must be taken before the statement is compiled: format_words() reads from the
      // jump that the statement puts here.
      const std::int32_t from = EMIT.CODE_BUFFER.LOCATION;
      EXPECT_EQ(compile(std::string("FORMAT ") + row.format), row.messages);
      EXPECT_EQ(format_words(from), row.words);
    }
  }
};

TEST_F(FormatTest, EncodesEachKindOfItem) {
  check({
      {"(I5, 2X, F10.3)", "217 0 1; 201 0 5; 152 2; 262 0 10 3; 151 12"},
      {"(1PE12.4)", "217 0 1; 144 1; 261 0 12 4; 151 9"},
      {"(-2P, 3E12.4E3, G10.2)", "217 0 1; 144 -2; 325 3 12 4 3; 263 0 10 2; 151 14"},
      {"(A, A8, 2L2, D20.12)", "217 0 1; 193 0 0; 193 0 8; 204 2 2; 260 0 20 12; 151 16"},
      {"(I5.3, O8, Z4.2, B8, N3, ITU6, ITL6.2, ITC7)",
       "217 0 1; 265 0 5 3; 207 0 8; 285 0 4 2; 206 0 8; 206 0 3; 222 0 6; 287 0 6 2; 224 0 7; 151 30"},
      {"(BN, BZ, S, SS, SP, T10, TL2, TR3, :, $)",
       "217 0 1; 66; 67; 83; 81; 82; 148 10; 149 2; 150 3; 75; 92; 151 16"},
      {"(I2/I3//I4///)", "217 0 1; 201 0 2; 138 1; 201 0 3; 138 2; 201 0 4; 138 3; 151 18"},
      {"(3HABC, 'IT''S')", "217 0 1; 264 3 16961 67; 264 4 21577 21287; 151 11"},
      {"(B'ZZZ')", "217 0 1; 283 3 23130 90; 151 7"},
  });
}

// The final ")" reverts to the last group opened at the first level.
TEST_F(FormatTest, GroupsGiveTheDistancesBackToTheirStart) {
  // A group's 217 carries its repeat count and depth, and distances count words. In the first row
  // the group 2(...) starts at word 6 and its closing 154 stands at word 21, hence 15; the final
  // 151 at word 26 goes back 20, to the same group. Without an inner group it goes back to word 0.
  check({
      {"(I2, 2(I3, 3(F5.1)), I4)", "217 0 1; 201 0 2; 217 2 2; 201 0 3; 217 3 3; 262 0 5 1; 154 7; 154 15; 201 0 4; 151 20"},
      {"(I2, (I3), (I4))", "217 0 1; 201 0 2; 217 0 2; 201 0 3; 154 6; 217 0 2; 201 0 4; 154 6; 151 8"},
      {"()", "217 0 1; 151 3"},
  });
}

// The words of the items before the faulty one stay, but no closing 151 follows. In the last row
// the format itself is complete; message 25 comes from the check for leftover tokens in
// IoTest::compile().
TEST_F(FormatTest, RefusesMalformedItems) {
  check({
      {"(0X)", "217 0 1", "(330) A zero or signed repeat count is not allowed"},
      {"(X)", "217 0 1", "(218) Digit(s) expected"},
      {"(2BN)", "217 0 1", "(217) Repeat count not allowed"},
      {"(A0)", "217 0 1", "(216) Zero value not allowed"},
      {"(F10)", "217 0 1", "(219) Point missing"},
      {"(I5.6)", "217 0 1", "(292) Invalid editing descriptor"},
      {"(D10.3E2)", "217 0 1", "(182) Missing separator"},
      {"(I5,)", "217 0 1; 201 0 5", "(221) Unidentified editing descriptor"},
      {"(K5)", "217 0 1", "(221) Unidentified editing descriptor"},
      {"($, \\)", "217 0 1; 92", "(313) Incorrectly positioned $ character in FORMAT specification"},
      {"(I40000)", "217 0 1", "(331) An integer value is outside the range -32768 to +32767"},
      {"I5", "", "(26) Missing ("},
      {"(I5) X", "217 0 1; 201 0 5; 151 6", "(25) Invalid character(s) at end of statement"},
  });
}

// Four decimals and the point need five positions, so F4.4 warns and F5.4 does not. A warning
// leaves the encoding complete, closing word included.
TEST_F(FormatTest, WarnsOfFieldsTooNarrowForOutput) {
  check({
      {"(F4.4)", "217 0 1; 262 0 4 4; 151 7",
       "(348) If used for output, this \"F\" editing descriptor would cause the field to be filled with asterisks"},
      {"(F5.4)", "217 0 1; 262 0 5 4; 151 7"},
      {"(E8.3E4)", "217 0 1; 325 0 8 3 4; 151 8",
       "(348) If used for output, this \"E\" editing descriptor would cause the field to be filled with asterisks"},
  });
}

TEST_F(FormatTest, AcceptsMissingSeparatorsOnlyAsAnExtension) {
  check({{"(I5 I6)", "217 0 1; 201 0 5; 201 0 6; 151 9", "(220) 1 missing separator(s)"}});
  // With the option off, the same format stops at the second item, so I5 alone is left.
  OPTIONS.noansi = 0;
  check({{"(I5 I6)", "217 0 1; 201 0 5", "(182) Missing separator"}});
}

TEST_F(FormatTest, ReadsAConstantExpressionInAngleBrackets) {
  // The value goes where a plain number would: N = 4 becomes the repeat count of the first row,
  // and N+1 the width 5 of the second. M is not declared as a constant, which the last row needs.
  parameter("N", 4);
  check({
      {"(<N>I5)", "217 0 1; 201 4 5; 151 6", "(333) Use of <> is a Fortran 77 extension"},
      {"(I<N+1>)", "217 0 1; 201 0 5; 151 6", "(333) Use of <> is a Fortran 77 extension"},
      {"(<M>I5)", "217 0 1", "(248) A constant expression must be used in this case"},
  });
}

// A failed format stays consistent: the jump over it lands behind the
// words emitted so far, and the listing shows where it failed.
TEST_F(FormatTest, FailureListsThePlaceAndJumpsOverTheWords) {
  EXPECT_EQ(compile("10 FORMAT (I5, Q7)"), "(221) Unidentified editing descriptor");
  // The jump skips 0c = 12 bytes, the six words of the opening and of I5.
  EXPECT_EQ(code_bytes(), "e9 0c 00 00 00 d9 00 00 00 01 00 c9 00 00 00 05 00");
  std::string listing;
  for (const std::string& line : listing_lines()) listing += line + "\n";
  EXPECT_NE(listing.find("*** Invalid format          (I5,Q7)\n"), std::string::npos) << listing;
  // The heading and its blanks take 28 columns and "(I5," four more, so 32 blanks put the mark
  // under the Q.
  EXPECT_NE(listing.find("\n" + std::string(32, ' ') + "^\n"), std::string::npos) << listing;
}

}  // namespace
}  // namespace compiler_test
