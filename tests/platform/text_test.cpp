/*
 * Checks the text helpers that follow the fixed-length string rules of Fortran, where short values
 * are filled with blanks and trailing blanks carry no meaning, and those that convert to and from
 * zero-ended strings. ALLOCSTR and GETSTR work as a pair: the first keeps a text and gives a
 * number, the second turns the number back into the text.
 */
#include <gtest/gtest.h>

#include <array>

#include "platform/text.h"

namespace {
using namespace platform;

TEST(Text, FixedFieldsArePaddedOrCut) {
  std::array<char, 5> field{};
  CCOPY(field, "ab");
  EXPECT_EQ(std::string(field.data(), 5), "ab   ");
  CCOPY(field, "abcdefg");
  EXPECT_EQ(std::string(field.data(), 5), "abcde");
  EXPECT_EQ(CCOPY("xyz", 0), "");
  EXPECT_EQ(CCOPY("", 3), "   ");
}

TEST(Text, ComparisonPadsTheShorterWithBlanks) {
  struct Row { const char* left; const char* right; int result; };
  for (Row row : {Row{"ABC", "ABC  ", 0}, {"", "   ", 0}, {"ABC", "ABD", -1}, {"ABD", "ABC", 1},
                  {"AB", "AB!", -1} /* a blank sorts before "!" */, {"AB", "ABC", -1},
                  {"\xe9", "A", 1} /* bytes compare unsigned */})
    EXPECT_EQ(CCOMP(row.left, row.right), row.result) << row.left << " vs " << row.right;
}

TEST(Text, CaseTrimAppendAndJoin) {
  EXPECT_EQ(UPCASE("Korvo.For"), "KORVO.FOR");
  EXPECT_EQ(LCASE("/CHECK"), "/check");
  // TRIM takes off leading blanks and leaves the trailing ones, which are the business of
  // TRIM_TRAILING.
  EXPECT_EQ(TRIM("   lead and trail  "), "lead and trail  ");
  EXPECT_EQ(TRIM("    "), "");
  EXPECT_EQ(TRIM_TRAILING("name    "), "name");
  std::string target = "path    ";
  // The new text goes after the last nonblank character, so the padding of the target is lost.
  APPEND_STRING(target, "/file");
  EXPECT_EQ(target, "path/file");
  EXPECT_EQ(CONCAT({"-STACK:0X", "100000"}), "-STACK:0X100000");
  EXPECT_EQ(CNUM(-42), "-42");
}

TEST(Text, ZeroEndedStringsAndKeptTexts) {
  EXPECT_EQ(MAKE_CSTRING("file.for      "), "file.for");
  // The explicit length of 6 carries the zero byte into the view; the result stops there.
  EXPECT_EQ(MAKE_CSTRING(std::string_view("ab\0cd ", 6)), "ab");
  std::array<char, 6> field{};
  GET_CSTRING(field, "abc");
  EXPECT_EQ(std::string(field.data(), 6), "abc   ");
  GET_CSTRING(field, nullptr);
  EXPECT_EQ(std::string(field.data(), 6), "      ");

  int first = ALLOCSTR("first.for");
  int second = ALLOCSTR("second.for");
  EXPECT_NE(first, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(GETSTR(first), "first.for");
  EXPECT_EQ(GETSTR(second), "second.for");
  for (int i = 0; i < 1000; ++i) ALLOCSTR("filler");  // kept texts never move
  EXPECT_EQ(GETSTR(first), "first.for");
  // Numbers that ALLOCSTR did not give out, including 0, read as an empty text.
  EXPECT_EQ(GETSTR(0), "");
  EXPECT_EQ(GETSTR(-3), "");
  EXPECT_EQ(GETSTR(1 << 30), "");
}

}  // namespace
