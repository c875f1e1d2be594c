// Statement keywords and numeric constants, read from token lists.
#include <bit>
#include <cstring>
#include <functional>

#include "compiler/driver/keywords.h"
#include "compiler/driver/numeric_constants.h"
#include "compiler/driver/tokens.h"
#include "compiler_fixture.h"

namespace {

using namespace korvo;
using compiler_test::CompilerTest;

using Keywords = CompilerTest;

// The added X makes the keyword a mere prefix of the statement. This also checks the table's
// order: if a short keyword stood ahead of a longer one that begins with it, the longer one would
// come back with the wrong code. Tokens count from 1, so the cursor must end on the X, at length +
// 1.
TEST_F(Keywords, EveryKeywordIsFoundAsItself) {
  for (const KeywordEntry& entry : KEYWORD_TABLE()) {
    load_statement(std::string(entry.text) + "X");
    EXPECT_EQ(RECOGNISE_KEYWORD(), entry.code) << entry.text;
    EXPECT_EQ(DRIVER.STATEMENT_FLAGS, entry.flags) << entry.text;
    EXPECT_STREQ(DRIVER.CURRENT_KEYWORD_TEXT, entry.text);
    EXPECT_EQ(DRIVER.TOKEN_CURSOR, static_cast<std::int32_t>(std::strlen(entry.text)) + 1) << entry.text;
  }
}

TEST_F(Keywords, TheFirstKeywordThatTheStatementBeginsWithWins) {
  struct Row { const char* statement; std::int32_t code; std::int32_t cursor; };
  // ENDFILE, ENDDO and ENDIF must win over END, and CHECKNOTHING over CHECK. A match leaves the
  // cursor behind the keyword, as ENDFILE10 gives 7 + 1 = 8; without a match the code is 0 and the
  // cursor stays at 1.
  for (const Row& row : {Row{"ENDFILE10", 323, 8}, {"END", 387, 4}, {"ENDDO", 353, 6}, {"ENDIF(X)", 341, 6},
                         {"CHECKNOTHING", 2, 13}, {"CHECK", 7, 6}, {"C_EXTERNALF", 272, 11}, {"CALLF", 331, 5},
                         {"DOUBLEPRECISIONX", 259, 16}, {"DO10I=1,2", 330, 3}, {"FORMATTED", 42, 10},
                         {"FORMAT(I5)", 385, 7}, {"HX=1", 0, 1}, {"QUIT", 0, 1}, {"ZAP", 0, 1}, {"XENDM", 0, 1},
                         {"ASSIGNX", 334, 7}, {"AX=1", 0, 1}, {"WSTRINGX", 120, 8}, {"1X", 0, 1}, {"=X", 0, 1}}) {
    load_statement(row.statement);
    EXPECT_EQ(RECOGNISE_KEYWORD(), row.code) << row.statement;
    EXPECT_EQ(DRIVER.STATEMENT_CODE, row.code) << row.statement;
    EXPECT_EQ(DRIVER.TOKEN_CURSOR, row.cursor) << row.statement;
  }
  // "@", "$" and "_" are letters when extensions are accepted, but begin no keyword.
  DRIVER.TOKEN_CODE_TABLE['_'] = LETTER_CLASS + '_';
  load_statement("_CALL");
  EXPECT_EQ(RECOGNISE_KEYWORD(), 0);
}

using NumericConstants = CompilerTest;

// Comparing bit patterns makes the check exact. The overload follows the literal, so 1.5f gives a
// REAL*4 pattern and 1.5 a REAL*8 one.
std::uint32_t bits_of(float value) { return std::bit_cast<std::uint32_t>(value); }
std::uint64_t bits_of(double value) { return std::bit_cast<std::uint64_t>(value); }

TEST_F(NumericConstants, ValuesTypesAndSizes) {
  struct Row {
    std::string text;
    std::function<void()> setup;
    std::uint32_t type;
    std::uint64_t bits;  // word 0, and word 1 above it for REAL*8
    int is_short, is_byte, pending;
    std::int32_t cursor;  // after the scan
  };
  auto none = [] {};
  auto short_integers = [] { DRIVER.DEFAULT_INTEGER_SIZE = 2; };
  // After success the cursor stands one past the constant, so 1.5 ends at 4; after a failure it is
  // back at 1. A suffix is consumed even when the value is too large for it: 200B exceeds 127 and
  // 40000S exceeds 32767, and both stay plain integers. Shortness does not depend on value alone,
  // as 000001 is not short under a two-byte default. A pair in braces packs two short halves, the
  // first one high: 1 * 65536 + 2 = 65538.
  const Row rows[] = {
      {"1.5", none, R4TYPE, bits_of(1.5f), 0, 0, 0, 4},
      {"1.5D0", none, R8TYPE, bits_of(1.5), 0, 0, 0, 6},
      {"1.5", [] { OPTIONS.dreal = 1; }, R8TYPE, bits_of(1.5), 0, 0, 0, 4},
      {"1.E5", none, R4TYPE, bits_of(1e5f), 0, 0, 0, 5},
      {"1E5", none, R4TYPE, bits_of(1e5f), 0, 0, 0, 4},
      {".5,", none, R4TYPE, bits_of(0.5f), 0, 0, 0, 3},
      {"0.00125E-2", none, R4TYPE, bits_of(0.00125e-2f), 0, 0, 0, 11},
      {"2147483647", none, I4TYPE, 2147483647, 0, 0, 0, 11},
      {"4294967296", none, 0, 0, 0, 0, 8, 1},
      {"2147483648", none, 0, 0, 0, 0, 8, 1},
      {"1.0E999", none, 0, 0, 0, 0, 24, 1},
      {"1.0E", none, 0, 0, 0, 0, 24, 1},
      {"1.0E+X", none, 0, 0, 0, 0, 24, 1},
      {"X", none, 0, 0, 0, 0, 57, 1},
      {"100", none, I4TYPE, 100, 0, 0, 0, 4},
      {"100", short_integers, I4TYPE, 100, 1, 0, 0, 4},
      {"100S", none, I4TYPE, 100, 1, 0, 0, 5},
      {"100B", none, I4TYPE, 100, 0, 1, 0, 5},
      {"200B", none, I4TYPE, 200, 0, 0, 0, 5},
      {"40000S", none, I4TYPE, 40000, 0, 0, 0, 7},
      {"000001", short_integers, I4TYPE, 1, 0, 0, 0, 7},
      {"Z'7FFF'", none, I4TYPE, 0x7FFF, 0, 0, 0, 8},
      {"Z'7FFF'", short_integers, I4TYPE, 0x7FFF, 1, 0, 0, 8},
      {"Z'10000'", short_integers, I4TYPE, 0x10000, 0, 0, 0, 9},
      {"Z'ff'", none, I4TYPE, 0xFF, 0, 0, 0, 6},
      {"B'101'", none, I4TYPE, 5, 0, 0, 0, 7},
      {"O'17'", none, I4TYPE, 15, 0, 0, 0, 6},
      {":17", none, I4TYPE, 15, 0, 0, 0, 4},
      {"O'18'", none, 0, 0, 0, 0, 84, 1},
      {"Z'12", none, 0, 0, 0, 0, 84, 1},
      {"{Z'0001'S/Z'0002'S}", none, I4TYPE, 65538, 0, 0, 0, 20},
      {"{1S/2S}", none, I4TYPE, 65538, 0, 0, 0, 8},
      {"{Z'0001'/Z'0002'}", none, 0, 0, 0, 0, 57, 1},
      {"{1S,2S}", none, 0, 0, 0, 0, 57, 1},
  };
  for (const Row& row : rows) {
    // Run again for each row, so that a setup such as OPTIONS.dreal does not reach the rows after
    // it, which expect REAL*4 again.
    SetUp();
    row.setup();
    load_statement(row.text);
    SCAN_NUMERIC_CONSTANT();
    EXPECT_EQ(DRIVER.PENDING_MESSAGE, row.pending) << row.text;
    EXPECT_EQ(DRIVER.TOKEN_CURSOR, row.cursor) << row.text;
    // A failed scan promises no value; the type and bits in those rows are only fillers.
    if (row.pending) continue;
    const ConstantAccumulator& value = EXPR.CONSTANT_ACCUMULATOR;
    EXPECT_EQ(value.TYPE, row.type) << row.text;
    // Word 1 is read for REAL*8 only, so whatever a narrower constant leaves there cannot affect
    // the comparison.
    std::uint64_t bits = value.WORDS[0] | (row.type == R8TYPE ? std::uint64_t{value.WORDS[1]} << 32 : 0);
    EXPECT_EQ(bits, row.bits) << row.text;
    EXPECT_EQ(DRIVER.CONSTANT_IS_SHORT, row.is_short) << row.text;
    EXPECT_EQ(DRIVER.CONSTANT_IS_BYTE, row.is_byte) << row.text;
  }
}

TEST_F(NumericConstants, DigitsBeyondThePrecisionStillCountTheirPlace) {
  // 41 digits before the point are more than a REAL*8 can hold. Those that no longer add precision
  // must still raise the exponent, or the result would be too small by a power of ten. The D0 is
  // needed because 1e40 is beyond the REAL*4 range.
  load_statement("1" + std::string(40, '0') + ".0D0");
  SCAN_NUMERIC_CONSTANT();
  ASSERT_EQ(DRIVER.PENDING_MESSAGE, 0);
  double value = std::bit_cast<double>(EXPR.CONSTANT_ACCUMULATOR.WORDS[0] |
                                       std::uint64_t{EXPR.CONSTANT_ACCUMULATOR.WORDS[1]} << 32);
  EXPECT_DOUBLE_EQ(value, 1e40);
}

TEST_F(NumericConstants, TheMostNegativeIntegerOnlyAfterAMinus) {
  load_statement("X=-2147483648");
  // The first digit, behind X, = and the minus. The scan starts after the sign, so it has to look
  // back at the token before the cursor to allow the one larger magnitude.
  DRIVER.TOKEN_CURSOR = 4;
  SCAN_NUMERIC_CONSTANT();
  EXPECT_EQ(DRIVER.PENDING_MESSAGE, 0);
  // The sign is not applied here; the word holds 2147483648, which is already the pattern of the
  // most negative integer.
  EXPECT_EQ(EXPR.CONSTANT_ACCUMULATOR.WORDS[0], 0x80000000u);
  load_statement("X=-2147483649");
  DRIVER.TOKEN_CURSOR = 4;
  SCAN_NUMERIC_CONSTANT();
  EXPECT_EQ(DRIVER.PENDING_MESSAGE, 8);
}

TEST_F(NumericConstants, BasedFormsAreExtensions) {
  // With extensions off, the based and paired forms are refused as not being numeric constants,
  // with the same message 57 that a plain X draws above.
  OPTIONS.noansi = 0;
  for (const char* text : {"Z'1F'", ":17", "{1/2}"}) {
    load_statement(text);
    SCAN_NUMERIC_CONSTANT();
    EXPECT_EQ(DRIVER.PENDING_MESSAGE, 57) << text;
  }
  load_statement("100S");
  SCAN_NUMERIC_CONSTANT();
  // The scan stops on the S, leaving it for the caller; with extensions on, the same text ends at
  // 5.
  EXPECT_EQ(DRIVER.TOKEN_CURSOR, 4);  // no suffix either
}

TEST_F(NumericConstants, EmbeddedConstantsAndDigitStrings) {
  // A constant already converted takes two tokens, the marker and then its value. The list is
  // built by hand, so the count and the cursor must be set as well; the end token is not counted.
  TOKEN_BUFFER[1] = INTEGER2_CONSTANT_TOKEN;
  TOKEN_BUFFER[2] = 7;
  TOKEN_BUFFER[3] = END_TOKEN;
  DRIVER.TOKEN_COUNT = 2;
  DRIVER.TOKEN_CURSOR = 1;
  SCAN_NUMERIC_CONSTANT();
  EXPECT_EQ(EXPR.CONSTANT_ACCUMULATOR.TYPE, I2TYPE);
  EXPECT_EQ(EXPR.CONSTANT_ACCUMULATOR.WORDS[0], 7u);
  // Both tokens must be passed over, or the value 7 would be read as the next token of the
  // statement.
  EXPECT_EQ(DRIVER.TOKEN_CURSOR, 3);

  load_statement("99999");
  SCAN_DIGITS();
  EXPECT_EQ(EXPR.CONSTANT_ACCUMULATOR.WORDS[0], 99999u);
  EXPECT_EQ(DRIVER.PENDING_MESSAGE, 0);
  load_statement("2147483648");
  SCAN_DIGITS();
  // SCAN_DIGITS reports a number too large for a positive integer with a message of its own, not
  // the 8 that SCAN_NUMERIC_CONSTANT gives for the same digits.
  EXPECT_EQ(DRIVER.PENDING_MESSAGE, 299);
}

}  // namespace
