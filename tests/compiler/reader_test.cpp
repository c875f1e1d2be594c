// The source reader: fixed-form lines into token lists, continuation lines,
// labels, the lexical errors, and the listing of the lines it reads.
#include <functional>

#include "compiler/driver/listing.h"
#include "compiler/driver/source_reader.h"
#include "compiler/driver/tokens.h"
#include "compiler_fixture.h"
#include "platform/files.h"

namespace {

using namespace korvo;
using compiler_test::CompilerTest;

// Writes short fixed-form sources to a file, reads them a statement at a time and compares what
// the reader leaves behind: the token dump, the pending message number, the line counters and the
// console text. SetUp runs again inside a test to start afresh for another source, so options are
// set after it and before the read.
class SourceReader : public CompilerTest {
 protected:
  void SetUp() override {
    CompilerTest::SetUp();
    DRIVER.LISTING_OFF = 0;  // messages alone on the console, without the source lines
  }
  // READ_STATEMENT on a source of these lines.
  void read(const std::string& text) {
    // Reads the first statement only; a test calls READ_STATEMENT itself for those that follow.
    open_source("prog.for", text);
    READ_STATEMENT();
  }
  // The scanner's three flags as one string, in the fixed order "=", "," and ")A". The DO
  // statement gives "=,", while X(I,J) = 1 gives "=" alone because its comma is inside brackets.
  static std::string flags() {
    return std::string(DRIVER.DEPTH0_EQUALS_SEEN ? "=" : "") + (DRIVER.DEPTH0_COMMA_SEEN ? "," : "") +
           (DRIVER.LETTER_AFTER_BRACKET ? ")A" : "");
  }
};

// Pads or cuts the text to 72 columns, so that at_73 always lands in column 73.
std::string line72(std::string text, char at_73) {
  text.resize(72, ' ');
  return text + at_73;
}

// The dump of this many blanks inside a character constant. Each piece starts with its own
// separator and can follow a token directly.
std::string blanks(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += " [ ]";
  return text;
}

TEST_F(SourceReader, StatementsBecomeTokens) {
  struct Row {
    std::string source;
    std::string tokens;
    std::string flags;
  };
  // A Hollerith count takes its characters whatever they are, so 3HA,B includes the comma, but the
  // 4H after REAL* stays ordinary tokens. In the last row the open constant runs on to column 72:
  // the first line has 13 characters, so 72 - 13 = 59 blanks come before the C of the continuation
  // line.
  const Row rows[] = {
      {"      X = 'AB''C'", "X = ' [A] [B] ['] [C] '", "="},
      {"      X = 3HA,B", "X = ' [A] , [B] '", "="},
      {"      REAL*4HELLO", "R E A L * 4 H E L L O", ""},
      {"      DATA X/2*4HABCD/", "D A T A X / 2 * ' [A] [B] [C] [D] ' /", ""},
      {"      IF (A .eq. B) GOTO 10", "I F ( A .EQ. B ) G O T O 1 0", ")A"},
      {"      L=.NOT.A.AND.B.OR..TRUE..NEQV..FALSE..GE.C", "L = .NOT. A .AND. B .OR. .TRUE. .NEQV. .FALSE. .GE. C", "="},
      {"      Y = A**2 // B ** C", "Y = A ** 2 // B ** C", "="},
      {"      X = 1.5E3 .LE. X.Y.Z", "X = 1 . 5 E 3 .LE. X . Y . Z", "="},
      {"      X = 1 ! note", "X = 1", "="},
      {"      X = 1 /* note", "X = 1", "="},
      {"      X = A // B //* note", "X = A // B /", "="},
      {"      X(I,J) = 1", "X ( I , J ) = 1", "="},
      {"      DO 10 I = 1, 10", "D O 1 0 I = 1 , 1 0", "=,"},
      {"      X\t= 1", "X <09> = 1", "="},
      {"      INCLUDE <Ab c>", "I N C L U D E < [A] [b] [ ] [c] >", ""},
      {"      X = 'A\x7F" "B' # \xE9", "X = ' [A] <7F> [B] ' # <E9>", "="},
      {"      X = 1\r\n", "X = 1", "="},
      {"      X = 'AB\n     +C'", "X = ' [A] [B]" + blanks(59) + " [C] '", "="},
  };
  for (const Row& row : rows) {
    SetUp();
    read(row.source + "\n");
    EXPECT_EQ(DRIVER.PENDING_MESSAGE, 0) << row.source;
    EXPECT_EQ(token_dump(), row.tokens) << row.source;
    EXPECT_EQ(flags(), row.flags) << row.source;
    // The tokens start at index 1, so the end marker is at TOKEN_COUNT + 1 and the cursor waits on
    // the first token.
    EXPECT_EQ(TOKEN_BUFFER[DRIVER.TOKEN_COUNT + 1], END_TOKEN);
    EXPECT_EQ(DRIVER.TOKEN_CURSOR, 1);
  }
}

TEST_F(SourceReader, WithoutExtensions) {
  OPTIONS.noansi = 0;
  read("      X = 1 ! NOTE\n");
  EXPECT_EQ(token_dump(), "X = 1 ! N O T E");
  SetUp();
  OPTIONS.noansi = 0;
  read("      X = A /* B\n");
  EXPECT_EQ(token_dump(), "X = A / * B");
}

TEST_F(SourceReader, RejectedStatements) {
  struct Row {
    std::string source;
    std::int32_t pending;
    std::string next;  // the statement read after it
  };
  // Continuation lines of a rejected statement must be skipped with it, or the read after it would
  // stop at them with message 2 instead of reaching Y = 1.
  const Row rows[] = {
      {"      X = 'AB\n", 5, ""},
      {"      X = ''\n      Y = 1\n", 5, "Y = 1"},
      {"      X = '' // 'A'\n     +// 'B'\n      Y = 1\n", 5, "Y = 1"},
      {"      X = (1\n", 3, ""},
      {"      X = 1)\n     +Z\n      Y = 1\n", 386, "Y = 1"},
      {"      X = 99HAB\n", 6, ""},
      {"     1X = 1\n     2Z\n      Y = 1\n", 2, "Y = 1"},
      {"\t     X = 1\n      Y = 1\n", 1, "Y = 1"},
      {"   A  X = 1\n      Y = 1\n", 1, "Y = 1"},
      {"    0 X = 1\n     +Z\n      Y = 1\n", 183, "Y = 1"},
      {"      END\n     +X\n", 0, ""},
  };
  for (const Row& row : rows) {
    SetUp();
    read(row.source);
    EXPECT_EQ(DRIVER.PENDING_MESSAGE, row.pending) << row.source;
    // The last row leaves here after one read, so its "+X" line is still waiting when the loop
    // ends; the check below the loop needs that row to stay last.
    if (row.next.empty()) continue;
    READ_STATEMENT();
    EXPECT_EQ(DRIVER.PENDING_MESSAGE, 0) << row.source;
    EXPECT_EQ(token_dump(), row.next) << row.source;
  }
  // The END line takes no continuation: the next line starts nothing.
  READ_STATEMENT();
  EXPECT_EQ(DRIVER.PENDING_MESSAGE, 2);
}

TEST_F(SourceReader, CommentsLabelsAndLineNumbers) {
  read("C comment\n* comment\n\n   ! comment\n   10! comment\n      X =\n     +1\n      Y = 2\n");
  EXPECT_EQ(token_dump(), "X = 1");
  EXPECT_EQ(DRIVER.STATEMENT_LINE, 6);
  EXPECT_EQ(DRIVER.CONTINUATION_COUNT, 1);
  EXPECT_EQ(EXPR.CONSTANT_ACCUMULATOR.WORDS[0], 0xFFFFFFFFu);  // no label
  READ_STATEMENT();
  EXPECT_EQ(DRIVER.STATEMENT_LINE, 8);
  EXPECT_EQ(DRIVER.SOURCE_LINE_TOTAL, 8);
  READ_STATEMENT();
  EXPECT_EQ(DRIVER.SOURCE_EOF, 1);
}

TEST_F(SourceReader, ContinuationLimits) {
  // END spelled over two lines.
  read("      E\n     +ND\n");
  EXPECT_EQ(token_dump(), "E N D");
  EXPECT_EQ(console(), "*** An END statement must not be continued\n");

  // A label on a continuation line is reported and the line used.
  SetUp();
  read("      X =\n   5 +1\n");
  EXPECT_EQ(token_dump(), "X = 1");
  EXPECT_EQ(console(), "*** Non-blank label field in continuation line\n");

  // Without extensions 19 continuation lines at the most.
  std::string source = "      X = 1\n";
  // The first plus of each line is the continuation mark in column 6, the second an operator.
  for (int i = 0; i < 20; ++i) source += "     ++1\n";
  SetUp();
  OPTIONS.noansi = 0;
  read(source);
  // Twenty lines are offered and 19 taken. The twentieth is left over, and the next read rejects
  // it as a continuation of nothing.
  EXPECT_EQ(DRIVER.CONTINUATION_COUNT, 19);
  READ_STATEMENT();
  EXPECT_EQ(DRIVER.PENDING_MESSAGE, 2);

  // With them, continuation lines until the buffer is full.
  source = "      X = 1\n";
  for (int i = 0; i < 40; ++i) source += "     +" + std::string(66, '1') + "\n";
  SetUp();
  read(source);
  // A full buffer does not reject the statement: the message goes to the console and no number is
  // left pending.
  EXPECT_EQ(DRIVER.PENDING_MESSAGE, 0);
  EXPECT_GE(DRIVER.TOKEN_COUNT, 1435);
  // The limit is tested between lines, so the last one may run past 1435. Three tokens and 22
  // lines of 66 digits make 1455; 21 lines give 1389, too few, and 23 give 1521, too many.
  EXPECT_LT(DRIVER.TOKEN_COUNT, 1435 + 66);
  EXPECT_EQ(console(), "*** Too many continuations - buffer filled\n");
}

TEST_F(SourceReader, CharactersAfterTheLastColumn) {
  struct Row {
    std::function<void()> setup;
    std::string source;
    std::string console;
  };
  const Row rows[] = {
      {[] {}, line72("      X = 1", 'Z') + "\n", "WARNING - Characters found after column 72 (use -NO_WARN73 to suppress)\n"},
      {[] {}, line72("      X = 1 ! a comment that runs on", 'Z') + "\n", ""},
      {[] { OPTIONS.warn73 = 0; }, line72("      X = 1", 'Z') + "\n", ""},
      {[] { OPTIONS.wide_source = 1; }, line72("      X = 1", 'Z') + "\n", ""},
      {[] { OPTIONS.wide_source = 1; }, std::string(160, ' ').replace(6, 5, "X = 1") + "Z\n",
       "WARNING - Characters after column 160 have been ignored\n"},
  };
  for (const Row& row : rows) {
    SetUp();
    // Runs after SetUp and before the read, so that the row's options are in force when its line
    // is scanned.
    row.setup();
    read(row.source);
    EXPECT_EQ(console(), row.console) << row.source;
  }
  // Under wide_source the 80th column belongs to the statement.
  SetUp();
  OPTIONS.wide_source = 1;
  // Three characters replace three, the string stays 79 long and the 2 falls in column 80.
  read(std::string(79, ' ').replace(6, 3, "X=1") + "2\n");
  EXPECT_EQ(token_dump(), "X = 1 2");
}

TEST_F(SourceReader, LinesAreListedWithTheirPrefix) {
  std::string listing = (directory.path() / "prog.lis").string();
  ASSERT_EQ(platform::OPENW(listing, DRIVER.LISTING_UNIT), 0);
  OPTIONS.listing = 1;
  OPTIONS.offset = 0;
  read("C head\n      X =\n     +1\n");
  // A block depth above zero is listed after the line number. No line is read here, so the number
  // stays 3 and the prefix is 0003.02.
  STMT.BLOCK_DEPTH = 2;
  LIST_SOURCE_LINE("      Y = 2");
  DRIVER.INCLUDE_LEVEL = 1;
  STMT.BLOCK_DEPTH = 0;
  // Only the last four digits are listed, 12345 as 2345, after the include level and a slash.
  DRIVER.SOURCE_LINE_NUMBER = 12345;
  LIST_SOURCE_LINE("inside");
  // The macro unit takes precedence over the include level, which is still 1: the prefix shows M
  // instead of 01.
  DRIVER.SOURCE_UNIT = MACRO_EXPANSION_UNIT;
  LIST_SOURCE_LINE("expanded");
  platform::CLOSEF(DRIVER.LISTING_UNIT);
  EXPECT_EQ(test_support::read_file(listing),
            "   0001     C head\n"
            "   0002           X =\n"
            "   0003          +1\n"
            "   0003.02        Y = 2\n"
            "01/2345     inside\n"
            " M 2345     expanded\n");
  // The message echo keeps every line but comments.
  EXPECT_EQ(DRIVER.KEPT_SOURCE_LINES,
            (std::vector<std::string>{"0002)       X =", "0003)      +1", "0003)       Y = 2", "2345) inside",
                                      "2345) expanded"}));
}

TEST_F(SourceReader, TheFirstExecutableLineGetsItsAddressOnceTheCodeBegins) {
  std::string listing = (directory.path() / "prog.lis").string();
  ASSERT_EQ(platform::OPENRW(listing, DRIVER.LISTING_UNIT), 0);
  OPTIONS.listing = 1;
  LIST_PUT_TEXT("HEADER");
  LIST_WRITE_LINE();
  read("      X = 1\n      Y = 2\n");
  READ_STATEMENT();  // the addresses are still unknown at both statements
  DRIVER.CODE_ADDRESSES_KNOWN = 1;
  // Listed as 001C on the latest line, Y = 2, while X = 1 stays without an address. That line has
  // 23 characters, so 94 - 23 = 71 blanks put the address in column 95.
  EMIT.CODE_BUFFER.LOCATION = 0x1C;
  cad_fix();
  platform::CLOSEF(DRIVER.LISTING_UNIT);
  EXPECT_EQ(test_support::read_file(listing), "HEADER\n   0001           X = 1\n   0002           Y = 2" +
                                                  std::string(94 - 23, ' ') + "AT 001C\n");
}

}  // namespace
