// Whole program units whose code was once wrong: frame slots of loop
// temporaries, shared operands of register calls, CHARACTER lengths that
// live across a call, overlapping substring copies and the name of blank
// COMMON. Each case compiles the smallest unit that showed the fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "compiler/driver/compiler_state.h"
#include "unit_fixture.h"

namespace {

using namespace korvo;
using compiler_test::UnitTest;
using Lines = std::vector<std::string>;

bool compiled_without_errors(const Lines& messages) {
  return !messages.empty() && messages.back().starts_with("    NO ERRORS");
}

bool contains(const Lines& listed, const Lines& part) {
  return std::search(listed.begin(), listed.end(), part.begin(), part.end()) != listed.end();
}

class UnitFaults : public UnitTest {};

// A DO loop's limit keeps its own slot while an implied DO inside it takes
// one for its limit, also after an earlier loop with an implied-DO list.
TEST_F(UnitFaults, ALoopLimitKeepsItsSlotAcrossImpliedDoLists) {
  EXPECT_TRUE(compiled_without_errors(compile(
      {"PROGRAM R1", "INTEGER N, M, I, J, K", "DOUBLE PRECISION A(10)", "N = 4", "M = 1", "DO 20 I = 1, 2",
       "WRITE(6, *) (A(J), J = 1, 2)", "20 CONTINUE", "DO 30 I = 1, N", "WRITE(6, *) (A(J), J = 1, M)",
       "K = K + 1", "30 CONTINUE", "END"})));
  std::set<std::string> limit_slots;
  for (const std::string& line : code())
    if (line.starts_with("MOV V#")) limit_slots.insert(line.substr(4, line.find(',') - 4));
  EXPECT_EQ(limit_slots.size(), 2u);
}

// An implied DO that cannot be opened leaves the DO loop around it open: the
// loop still ends on its own label without a nesting message.
TEST_F(UnitFaults, AFailedImpliedDoLeavesTheLoopAroundItOpen) {
  const Lines messages = compile({"PROGRAM R1", "INTEGER N, J, I", "REAL A(10)", "DO 10 I = 1, N",
                                  "WRITE(6, *) (A(J), J = 1)", "10 CONTINUE", "END"});
  ASSERT_FALSE(messages.empty());
  for (const std::string& message : messages) EXPECT_EQ(message.find("nesting"), std::string::npos) << message;
  EXPECT_EQ(messages.back().find("NO ERRORS"), std::string::npos);
}

// Each x87 argument of a register call takes a stack register of its own,
// also when both arguments are one shared value.
TEST_F(UnitFaults, SharedOperandsOfRegisterCallsAreLoadedTwice) {
  struct Case {
    const char* statement;
    Lines expected;
  };
  const Case cases[] = {
      {"R = ATAN2(X, X)", {"FLD X", "FLD ST(0),ST(0)", "CALL DTN2@X"}},
      {"R = ATAN2(X + 1.0, X + 1.0)", {"FADD =1.00000E+0 (Short)", "FSTP T#0014", "WAIT", "FLD T#0014", "FLD ST(0),ST(0)", "CALL DTN2@X"}},
      {"R = X**X", {"FLD X", "FLD ST(0),ST(0)", "CALL XXRR@@"}},
      {"D = D**D", {"DFLD D", "FLD ST(0),ST(0)", "CALL XXDD@@"}},
      // Two different operands are loaded one after the other, as before.
      {"R = ATAN2(X, R)", {"FLD X", "FLD R", "CALL DTN2@X"}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(compiled_without_errors(compile({"PROGRAM R1", "REAL X, R", "DOUBLE PRECISION D", c.statement, "END"})));
    const Lines listed = code();
    EXPECT_TRUE(contains(listed, c.expected)) << c.statement;
  }
}

// The length of a concatenation of (*) dummies that sizes its stack
// temporary is still held for the comparison behind the CONCAT call: it is
// stored before the call, into the slot that the comparison reads.
TEST_F(UnitFaults, AConcatenationLengthOutlivesTheConcatenationCall) {
  compile({"SUBROUTINE CATS(A, B, N, R)", "CHARACTER*(*) A, B, R", "INTEGER N", "IF (A // B .NE. R) N = -2",
           "END"});
  const Lines listed = code();
  const auto ccomp = std::find(listed.begin(), listed.end(), "CALL CCOMP@");
  ASSERT_NE(ccomp, listed.end());
  const std::string& length_load = *(ccomp - 1);  // MOV ECX%,T#nnnn
  ASSERT_TRUE(length_load.starts_with("MOV ECX%,T#")) << length_load;
  const std::string slot = length_load.substr(9);
  const auto concat = std::find_if(listed.begin(), ccomp, [](const std::string& s) { return s.starts_with("CALL CONCAT@"); });
  ASSERT_NE(concat, ccomp);
  EXPECT_TRUE(std::find(listed.begin(), concat, "MOV " + slot + ",EAX%") != concat) << slot;
}

// Overlapping constant parts of one variable go to the run time, which
// copies them as if through a buffer and under the checks refuses them;
// parts that do not overlap are still copied in line.
TEST_F(UnitFaults, OverlappingConstantSubstringsAreCopiedByTheRunTime) {
  struct Case {
    int check_level;
    const char* statement;
    Lines expected;
  };
  const Case cases[] = {
      {0, "S(2:6) = S(1:5)", {"LEA EDI%,S[1]", "LEA ESI%,S", "MOV ECX%,=5", "MOV EDX%,=5", "CALL CCOPY@"}},
      {1, "S(2:6) = S(1:5)", {"MOV ECX%,=5", "MOV EDX%,=5", "CALL CHECK_CCOPY@"}},
      {1, "S(1:3) = S(2:4)", {"MOV ECX%,=3", "MOV EDX%,=3", "CALL CHECK_CCOPY@"}},
      {1, "S(1:5) = S(6:10)", {"LEA EDI%,S", "LEA ESI%,S[5]", "MOVSB", "MOVS"}},
  };
  for (const Case& c : cases) {
    DRIVER.UNIT_CHECK_LEVEL = c.check_level;
    compile({"PROGRAM R1", "CHARACTER*10 S", c.statement, "END"});
    const Lines listed = code();
    EXPECT_TRUE(contains(listed, c.expected)) << c.statement << " check " << c.check_level;
  }
}

// Blank COMMON is the external "__", like any block "_" + name + "_".
TEST_F(UnitFaults, BlankCommonIsNamedWithTwoUnderscores) {
  compile({"PROGRAM R1", "COMMON X, Y", "COMMON /ABC/ Z", "X = 1.0", "Z = 2.0", "END"});
  Lines names;
  for (std::size_t i = 0; i < EMIT.EXTERNAL_SYMBOLS.size(); ++i) {
    const COFF_SYMBOL& symbol = EMIT.EXTERNAL_SYMBOLS[i];
    names.emplace_back(symbol.NAME, strnlen(symbol.NAME, sizeof symbol.NAME));
  }
  EXPECT_NE(std::find(names.begin(), names.end(), "__"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "_ABC_"), names.end());
}

// The entry label of a routine with arguments is listed at the address
// that the jump from the frame set-up goes to.
TEST_F(UnitFaults, TheEntryLabelIsListedWhereItsCodeBegins) {
  OPTIONS.offset = 1;
  compile({"SUBROUTINE XR(A, M)", "INTEGER M", "REAL A(M)", "A(1) = 0.0", "END"});
  std::string label_line, next_line;
  const Lines lines = listing_lines();
  for (std::size_t i = 0; i + 1 < lines.size() && label_line.empty(); ++i)
    if (lines[i].find("Label 131073") != std::string::npos) {
      label_line = lines[i];
      next_line = lines[i + 1];
    }
  ASSERT_FALSE(label_line.empty());
  EXPECT_TRUE(label_line.ends_with("AT 000B")) << label_line;
  EXPECT_TRUE(next_line.ends_with("AT 000B")) << next_line;
}

}  // namespace
