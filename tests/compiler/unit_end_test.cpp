// What the end of a unit reports: unused and undefined names and labels,
// names that look like mistyped statements, the summary line and the
// cross-reference map.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compiler/driver/compiler_state.h"
#include "unit_fixture.h"

namespace {

using namespace korvo;
using compiler_test::UnitTest;
using Lines = std::vector<std::string>;

class UnitEnd : public UnitTest {};

TEST_F(UnitEnd, NamesAndLabelsThatTheUnitLeftOpen) {
  EXPECT_EQ(compile({"SUBROUTINE S", "CHARACTER*(*) C", "REAL Z", "10 X = Y", "DO10I = 1.5", "THENX = 1", "DO = 1",
                     "THEN = 2", "DAMN = 1", "END"}),
            (Lines{"COMMENT   10: (335) DAMN is a rude word even in a Fortran program",
                   "WARNING   10: (384) Variable name THENX might indicate an invalid IF..THEN construct",
                   "WARNING   10: (385) Variable name DO10I might indicate an invalid DO construct",
                   "WARNING   10: (172) Y has not been given an initial value (see -undef and -only_undef options)",
                   "WARNING   10: (162) Label 10 has not been referenced", "COMMENT   10: (173) Z has not been used",
                   "ERROR   10: (251) C must be an argument", "COMMENT   10: (173) C has not been used",
                   "     1 ERRORS, 4 WARNINGS, 3 COMMENTS  [<S>KORVO Ver 4.03      ] "}));
  // After an error in the unit's statements, unused and unset names and
  // unreferenced labels are not reported.
  EXPECT_EQ(compile({"SUBROUTINE T", "DIMENSION D", "REAL Z", "10 X = Y", "END"}),
            (Lines{"ERROR   2: (38) D must be followed by dimensions", "     1 ERRORS  [<T>KORVO Ver 4.03      ] "}));
}

TEST_F(UnitEnd, ACommonBlockNamedLikeARoutine) {
  EXPECT_EQ(compile({"SUBROUTINE B", "COMMON /B/ X", "END"}),
            (Lines{"ERROR   3: (343) B has been used both as a common block name and as a program unit name",
                   "     1 ERRORS  [<B>KORVO Ver 4.03      ] "}));
}

TEST_F(UnitEnd, LowerCaseUnderAnsi) {
  OPTIONS.noansi = 0;
  EXPECT_EQ(compile({"SUBROUTINE S", "x = 1", "END"}),
            (Lines{"ERROR   3: (383) ANSI - this program unit contains lower case letters",
                   "     1 ERRORS  [<S>KORVO Ver 4.03      ] "}));
}

TEST_F(UnitEnd, TheSummaryLineCountsTheUnitsMessages) {
  Lines unit = {"SUBROUTINE S"};
  for (int i = 0; i < 12; ++i) unit.push_back("DIMENSION X" + std::to_string(i));
  unit.push_back("END");
  Lines messages = compile(unit);
  ASSERT_EQ(messages.size(), 13u);
  EXPECT_EQ(messages.back(), "    12 ERRORS  [<S>KORVO Ver 4.03      ] ");
}

// The map's lines, without the empty lines that follow the unit.
Lines map_lines(const Lines& listing) {
  auto map = std::find(listing.begin(), listing.end(), "CROSS-REFERENCE MAP");
  Lines lines(map, listing.end());
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

TEST_F(UnitEnd, TheCrossReferenceMap) {
  OPTIONS.xref = 1;
  compile({"SUBROUTINE S(A)", "COMMON /B/ C, D", "X = A", "Y = X + C", "X = 2", "10 CONTINUE", "END"});
  // By kind and name; a COMMON member only when an executable statement
  // refers to it; "*" marks a definition.
  EXPECT_EQ(map_lines(listing_lines()),
            (Lines{"CROSS-REFERENCE MAP", "", "A                   1         3", "C in /B/            2         4",
                   "S                   1", "X                   3*        4         5*", "Y                   4*",
                   "Label 10            6*"}));
}

TEST_F(UnitEnd, ACrossReferenceLineHoldsNineNumbers) {
  OPTIONS.xref = 1;
  Lines unit = {"SUBROUTINE S"};
  for (int i = 0; i < 10; ++i) unit.push_back("X = " + std::to_string(i));
  unit.push_back("END");
  compile(unit);
  Lines map = map_lines(listing_lines());
  ASSERT_GE(map.size(), 4u);
  EXPECT_EQ(Lines(map.begin() + 3, map.end()),
            (Lines{"X                   2*        3*        4*        5*        6*        7*        8*        9*"
                   "        10*",
                   "                    11*"}));
}

}  // namespace
