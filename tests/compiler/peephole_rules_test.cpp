// The peephole optimiser's rewrites through whole optimised units: the code
// listed for innermost loops (loads moved in front, the loop variable in a
// register, a counted loop's unit step moved out, a dot product's sum on
// the coprocessor) and the local rewrites of jumps and arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compiler/driver/compiler_state.h"
#include "unit_fixture.h"

namespace {

using namespace korvo;
using Lines = std::vector<std::string>;

class PeepholeRules : public compiler_test::UnitTest {
 public:
  void SetUp() override {
    UnitTest::SetUp();
    OPTIONS.optimise = 1;
    DRIVER.OPTIMISE_REQUESTED = 1;
  }
  // The unit's listed instructions and labels, blanks folded, from the
  // first line that begins with `first` up to the first after it that
  // begins with `last`.
  Lines listed(const Lines& unit, const std::string& first, const std::string& last) {
    const Lines messages = compile(unit);
    EXPECT_NE(messages.back().find("NO ERRORS"), std::string::npos) << messages.back();
    Lines lines;
    for (const std::string& line : listing_lines()) {
      const bool label = line.starts_with(std::string(20, ' ') + "Label");
      if (!label && (!line.starts_with(std::string(22, ' ')) || line.size() == 22)) continue;
      std::string folded;
      for (char c : line.substr(20)) {
        if (c == ' ' && (folded.empty() || folded.back() == ' ')) continue;
        folded += c;
      }
      while (!folded.empty() && folded.back() == ' ') folded.pop_back();
      lines.push_back(folded);
    }
    auto begin = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(first); });
    if (begin == lines.end()) return {"(no " + first + ")"};
    auto end = std::find_if(begin + 1, lines.end(), [&](const std::string& l) { return l.starts_with(last); });
    return Lines(begin, end);
  }
  static bool has(const Lines& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
};

const Lines DOT_PRODUCT = {"SUBROUTINE DOT(X, Y, N, S)", "REAL X(N), Y(N), S", "DO 10 I = 1, N",
                           "S = S + X(I)*Y(I)", "10 CONTINUE", "END"};

TEST_F(PeepholeRules, ALoopLoadsItsDummyAddressesAndItsVariableAheadAndStoresTheVariableAfterIt) {
  // The addresses of X, Y and S are loaded once, in front of a new head
  // label that the closing jump returns to; I lives in EBX and is stored
  // when the loop ends. The zero-trip label follows, so EBX need not be
  // put back to what the last trip loaded.
  EXPECT_EQ(listed(DOT_PRODUCT, "JLE", "Label 131074"),
            (Lines{"JLE Label 131074", "Label 131075", "MOV EAX%,Address of X", "MOV EDX%,Address of Y",
                   "MOV ESI%,Address of S", "MOV EBX%,I ;Loop variable loaded ahead of time", "Label 131076",
                   "FLD [EAX%+EBX%*4-4]", "FMUL [EDX%+EBX%*4-4]", "FADD [ESI%]", "FSTP [ESI%]", "WAIT",
                   "INC EBX% ;Loop variable updated in register here", "DEC ECX%", "JNE Label 131076",
                   "MOV I,EBX% ;Store final value of loop variable"}));
}

TEST_F(PeepholeRules, EveryLabelIsListedAsTheQueueIsEncoded) {
  // The user's labels too, and in the queue's own form: "Label", five
  // blanks and the number.
  Lines unit = DOT_PRODUCT;
  unit.insert(unit.end() - 1, {"IF (S .GT. 0) GO TO 20", "S = 1", "20 CONTINUE"});
  listed(unit, "JLE", "Label 131074");
  const std::string user = std::string(20, ' ') + "Label     20 ";
  const std::string made = std::string(20, ' ') + "Label     131075 ";
  int found = 0;
  for (const std::string& line : listing_lines()) found += (line + ' ').starts_with(user) + (line + ' ').starts_with(made);
  EXPECT_EQ(found, 2);
}

TEST_F(PeepholeRules, UnderUnsafeADotProductKeepsItsSumOnTheCoprocessor) {
  OPTIONS.unsafe = 1;
  EXPECT_EQ(listed(DOT_PRODUCT, "MOV EBX%,I", "Label 131074"),
            (Lines{"MOV EBX%,I ;Loop variable loaded ahead of time", "FLD [ESI%] ;Load dot product accumulator",
                   "Label 131076", "FLD [EAX%+EBX%*4-4]", "FMUL [EDX%+EBX%*4-4]",
                   "FADDP ST(1),ST(0) ;Dot product accumulated here",
                   "INC EBX% ;Loop variable updated in register here", "DEC ECX%", "JNE Label 131076",
                   "FSTP [ESI%] ;Dot product result saved away here", "WAIT",
                   "MOV I,EBX% ;Store final value of loop variable"}));
}

TEST_F(PeepholeRules, ACountedLoopAddsItsCountToAVariableItOnlySteps) {
  // J and I are only stepped by 1: each gets the count once, in front of
  // the loop. Dummy arguments reached through registers stay in the loop
  // when another operand may be the same storage; their addresses are
  // loaded in front of it.
  const Lines code = listed({"SUBROUTINE CNT(N, K, M)", "J = 0", "DO 10 I = 1, N", "J = J + 1", "M = M + 1",
                             "K = K - 1", "10 CONTINUE", "K = J", "END"},
                            "JLE", "Label 131074");
  EXPECT_TRUE(has(code, "ADD J,ECX% ;Variable increment moved out of loop"));
  EXPECT_TRUE(has(code, "ADD I,ECX% ;Variable increment moved out of loop"));
  EXPECT_FALSE(has(code, "INC J"));
  EXPECT_TRUE(has(code, "INC [EBX%]"));
  EXPECT_TRUE(has(code, "DEC [EAX%]"));
  EXPECT_LT(std::find(code.begin(), code.end(), "MOV EBX%,Address of M"), std::find(code.begin(), code.end(), "INC [EBX%]"));
}

TEST_F(PeepholeRules, AnIntegerTwoLoopVariableIsStoredFromItsSixteenBitRegister) {
  const Lines code = listed({"SUBROUTINE SH(K, N, L)", "INTEGER K(*)", "INTEGER*2 I2", "L = 0", "DO 10 I2 = 1, N",
                             "L = L + K(I2)", "10 CONTINUE", "L = L + I2", "END"},
                            "JLE", "Label 131074");
  const auto load = std::find_if(code.begin(), code.end(), [](const std::string& l) { return l.starts_with("MOVSX "); });
  ASSERT_NE(load, code.end());
  EXPECT_NE(load->find(";Loop variable loaded ahead of time"), std::string::npos) << *load;
  const std::string reg = load->substr(6, 3);  // the 32-bit register
  EXPECT_TRUE(has(code, "MOVH I2," + reg.substr(1, 2) + "% ;Store final value of loop variable")) << reg;
}

TEST_F(PeepholeRules, LocalRewrites) {
  struct Case {
    Lines unit;
    Lines present;
    Lines absent;
  };
  const Case cases[] = {
      // The jumps of an arithmetic IF to the label that follows go; the
      // fall-through reaches it. A REAL value's jump to its third label,
      // taken by a NaN too, is the one that goes.
      {{"SUBROUTINE A(I, Y)", "IF (I) 10, 20, 10", "10 Y = 1.0", "20 Y = 2.0", "END"},
       {"JE Label 20"},
       {"JNE Label 10"}},
      {{"SUBROUTINE A(X, Y)", "IF (X) 10, 20, 10", "10 Y = 1.0", "20 Y = 2.0", "END"},
       {"JNP Label 20"},
       {"JMP Label 10"}},
      // A jump to the next label goes: labels 10, 20 and 30 end up together.
      {{"SUBROUTINE B(L, J)", "J = 0", "IF (L .GT. 2) GOTO 10", "J = 5", "10 GOTO 20", "20 GOTO 30", "30 J = J + L",
        "END"},
       {"JG Label 10"},
       {"JMP Label 30", "JMP Label 20"}},
      // A jump to a label whose code is a JMP goes on to that JMP's target.
      {{"SUBROUTINE C(L, J)", "J = 0", "IF (L .GT. 2) GOTO 10", "J = 5", "GOTO 30", "10 GOTO 30", "20 J = 7",
        "30 J = J + L", "END"},
       {"JG Label 30"},
       {"JG Label 10"}},
      // -(I + 1) is NOT I.
      {{"INTEGER FUNCTION N(I)", "N = -(I + 1)", "END"}, {"NOT EBX%"}, {"INC EBX%", "NEG EBX%"}},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    const Lines code = listed(c.unit, "", "Label 100000");
    for (const std::string& line : c.present) EXPECT_TRUE(has(code, line)) << c.unit[0] << ": " << line;
    for (const std::string& line : c.absent) EXPECT_FALSE(has(code, line)) << c.unit[0] << ": " << line;
  }
}

TEST_F(PeepholeRules, NoPeepHoleLeavesTheCodeAlone) {
  OPTIONS.no_peep_hole = 1;
  const Lines code = listed(DOT_PRODUCT, "JLE", "Label 131074");
  EXPECT_TRUE(has(code, "MOV EBX%,I"));
  EXPECT_TRUE(has(code, "INC I"));
  for (const std::string& line : listing_lines()) EXPECT_EQ(line.find("Peep hole optimiser"), std::string::npos);
}

}  // namespace
