// The DO-loop optimiser through whole optimised units: which values are
// computed before their loop, the code that keeps them in a slot and moves
// a linear one on at the top of the loop body, and the loops whose bodies
// may change a value in ways that keep it in the loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/statement_queue.h"
#include "unit_fixture.h"

namespace {

using namespace korvo;
using compiler_test::UnitTest;
using Lines = std::vector<std::string>;

class LoopOptimiser : public UnitTest {
 public:
  void SetUp() override {
    UnitTest::SetUp();
    OPTIONS.optimise = 1;
    DRIVER.OPTIMISE_REQUESTED = 1;
    OPTIONS.no_peep_hole = 1;
  }

  // The listed code from the line after `first` up to (not including) the
  // first line that begins with `last`.
  static Lines between(const Lines& code, const std::string& first, const std::string& last) {
    auto begin = std::find(code.begin(), code.end(), first);
    if (begin == code.end()) return {"(no " + first + ")"};
    ++begin;
    auto end = std::find_if(begin, code.end(), [&](const std::string& line) { return line.starts_with(last); });
    return Lines(begin, end);
  }
  // Whether the unit's code uses a slot of the loop optimiser's area.
  static bool uses_slot(const Lines& code) {
    return std::any_of(code.begin(), code.end(), [](const std::string& line) { return line.find("S#00") != std::string::npos; });
  }
  // Whether it keeps a register for a loop's value.
  static bool keeps_register(const Lines& code) {
    return std::any_of(code.begin(), code.end(), [](const std::string& line) { return line.starts_with("Locking register"); });
  }
  static bool hoisted(const Lines& code) { return uses_slot(code) || keeps_register(code); }
  // A subroutine whose loop (opened by `do_statement`) is `body` followed
  // by K(I + J*N) = 0, with J and N declared by `declarations`: whether
  // J*N is hoisted.
  bool hoists(const std::string& declarations, const Lines& body, const std::string& do_statement) {
    Lines unit = {"SUBROUTINE S(ARG)", "INTEGER K(100), J, N, ARG", declarations, do_statement};
    unit.insert(unit.end(), body.begin(), body.end());
    unit.insert(unit.end(), {"10 K(I + J*N) = 0", "END"});
    const Lines messages = compile(unit);
    EXPECT_NE(messages.back().find("NO ERRORS"), std::string::npos) << messages.back();
    return hoisted(code());
  }
};

TEST_F(LoopOptimiser, ALinearSubscriptIsComputedBeforeTheLoopAndMovedOnByTheElementSize) {
  const Lines messages = compile({"SUBROUTINE S", "INTEGER K(1000), J, N", "COMMON /C/ K, J, N", "DO 10 I = 1, N",
                                  "K(I + J*N) = 0", "10 CONTINUE", "END"});
  ASSERT_EQ(messages, (Lines{"    NO ERRORS  [<S>KORVO Ver 4.03      ] "}));
  // In front of the loop ESI is set to 4 * (0 + J*N): the start and the
  // step are the same constant, so the sum form is e(0). At the top of the
  // body it moves on by e(1) - e(0) = 4, and the element is addressed by
  // ESI with scale 1 (the -4 is the lower bound). The loop calls nothing
  // and has two statements, so it keeps the value in ESI and counts its
  // trips in ECX, loaded from N once.
  EXPECT_EQ(between(code(), "JMP Label 131072", "LEA ESP%"),
            (Lines{"MOV EBX%,J", "IMUL EBX%,N", "SHL EBX%,2", "MOV ESI%,EBX%", "Locking register ESI%",
                   "MOV I,=1", "MOV ECX%,N", "CMP ECX%,=0", "JLE Label 131074", "ADD ESI%,=4",
                   "MOV K[ESI%-4],=0", "INC I", "DEC ECX%", "JNE Label 131075"}));
}

TEST_F(LoopOptimiser, ALoopThatCallsKeepsItsValuesInSlotsAndCountsInMemory) {
  const Lines messages = compile({"SUBROUTINE S", "INTEGER K(1000), J, N", "DATA J, N /2, 3/", "DO 10 I = 1, N",
                                  "K(I + J*N) = 0", "CALL G", "10 CONTINUE", "END"});
  ASSERT_NE(messages.back().find("NO ERRORS"), std::string::npos) << messages.back();
  // The same value in a slot, moved on in memory; the loop's variable is
  // compared with N on every trip.
  EXPECT_EQ(between(code(), "JMP Label 131072", "CALL G"),
            (Lines{"MOV EBX%,J", "IMUL EBX%,N", "SHL EBX%,2", "MOV S#0010,EBX%", "MOV I,=0", "ADD I,=1",
                   "JO Label 131074", "MOV EBX%,I", "CMP EBX%,N", "JG Label 131074", "ADD S#0010,=4",
                   "MOV EAX%,S#0010", "MOV K[EAX%-4],=0"}));
}

TEST_F(LoopOptimiser, AValueIsHoistedOnlyWhenNothingInTheLoopCanChangeIt) {
  struct Case {
    const char* declarations;
    Lines body;
    bool hoisted;
    const char* do_statement = "DO 10 I = 1, 10";
  };
  const Case cases[] = {
      {"", {}, true},
      {"", {"J = 2"}, false},
      {"", {"CALL G(N)"}, false},  // an argument may be given a value
      {"", {"READ *, J"}, false},
      {"", {"ASSIGN 10 TO J"}, false},
      {"", {"CALL G(LOC(ARG))"}, false},  // a routine given an address may store through it
      {"", {"CORE4(LOC(ARG)) = 2"}, false},
      {"", {"CALL G"}, true},  // a call changes no local variable...
      {"COMMON /C/ J", {"CALL G"}, false},  // ... but may change a COMMON one
      {"COMMON /C/ J", {"X = SQRT(2.0)"}, true},
      {"EQUIVALENCE (J, M)", {}, false},  // M may be assigned under the other name
      {"", {"IF (J .GT. 0) J = 0"}, false},
      {"", {"DO 5 M = 1, 3", "5 J = M"}, false},  // an inner loop's assignment counts for the outer loop
      {"NAMELIST /G/ J", {"READ (5, G)"}, false},
      {"", {"CODE", "EDOC"}, false},  // machine code may store anywhere
      {"", {"READ *, N, K(J)"}, false},
      {"", {"READ *, K(J)"}, true},  // the element is read, not its subscript
      {"", {}, false, "DO 10 I = 1, NF(J)"},  // the DO statement's call runs after the hoisted values
  };
  for (const Case& c : cases) {
    std::string body;
    for (const std::string& line : c.body) body += line + "; ";
    EXPECT_EQ(hoists(c.declarations, c.body, c.do_statement), c.hoisted)
        << c.declarations << " / " << c.do_statement << " / " << body;
  }
}

TEST_F(LoopOptimiser, TheDoStatementUsesItsLimitAndStepVariablesWhenTheLoopKeepsThem) {
  // A kept limit is compared as it stands, a kept step tested as it stands;
  // otherwise the DO statement copies them into temporaries first.
  struct Case {
    const char* do_statement;
    const char* body;
    bool limit_kept, step_kept;
  };
  const Case cases[] = {
      {"DO 10 I = 1, N, M", "10 CONTINUE", true, true},
      {"DO 10 I = 1, N, M", "10 N = N + 1", false, true},
      {"DO 10 I = 1, N, M", "10 M = 2", true, false},
      {"DO 10 I = 1, N, M", "10 CALL G", false, false},  // COMMON variables may change in a call
      {"DO 10 I = 1, I, M", "10 CONTINUE", false, true},  // the DO variable changes in its own loop
  };
  for (const Case& c : cases) {
    compile({"SUBROUTINE S", "INTEGER N, M", "COMMON /C/ N, M", c.do_statement, c.body, "END"});
    const Lines code = this->code();
    const auto has = [&code](const char* line) { return std::find(code.begin(), code.end(), line) != code.end(); };
    EXPECT_EQ(has("CMP EBX%,N") || has("CMP EBX%,I"), c.limit_kept) << c.do_statement << " / " << c.body;
    EXPECT_EQ(has("CMP M,=0"), c.step_kept) << c.do_statement << " / " << c.body;
  }
}

TEST_F(LoopOptimiser, ADummyArgumentIsInvariantOnlyUnderUnsafe) {
  const Lines unit = {"SUBROUTINE S(K, J, N)", "INTEGER K(100), J, N", "DO 10 I = 1, 10", "10 K(I + J*N) = 0", "END"};
  compile(unit);
  EXPECT_FALSE(hoisted(code()));
  OPTIONS.unsafe = 1;
  compile(unit);
  EXPECT_TRUE(hoisted(code()));
}

TEST_F(LoopOptimiser, OnlyIntegerFourByteValuesAreHoisted) {
  // A REAL product, an INTEGER*1 sum and a product with an INTEGER*1
  // factor stay in the loop.
  compile({"SUBROUTINE S", "REAL A(10), X, Y", "INTEGER*1 B(10), C, D", "INTEGER K(10), N", "DO 10 I = 1, 10",
           "A(I) = X*Y", "B(I) = C + D", "10 K(I + C*N) = 0", "END"});
  EXPECT_FALSE(hoisted(code()));
}

TEST_F(LoopOptimiser, AnArgumentOfACallIsNeverReplaced) {
  // The callee may assign its dummy argument: it must not reach the slot.
  compile({"SUBROUTINE S", "INTEGER J, N", "DO 10 I = 1, 10", "CALL G(J*N)", "10 CONTINUE", "END"});
  EXPECT_FALSE(hoisted(code()));
}

TEST_F(LoopOptimiser, TheInnerLoopOfANestKeepsItsValuesInFrontOfItsDoStatement) {
  const Lines messages = compile({"SUBROUTINE S", "INTEGER K(100,100), N", "DO 20 I = 1, N", "DO 10 J = 1, N",
                                  "10 K(J, I) = N", "20 CONTINUE", "END"});
  ASSERT_NE(messages.back().find("NO ERRORS"), std::string::npos) << messages.back();
  // The element's offset 4 * (J + 100*I) is linear in J: the outer loop's
  // body sets EDI to 400 * I in front of the inner DO statement, and the
  // inner loop, which counts in ECX, moves it on by 4. That value is in
  // turn linear in I: the outer loop keeps it in a slot, moved on by 400,
  // and counts in memory.
  EXPECT_EQ(between(code(), "JMP Label 131072", "LEA ESP%"),
            (Lines{"MOV S#0010,=0", "MOV I,=0", "ADD I,=1", "JO Label 131074", "MOV EBX%,I", "CMP EBX%,N",
                   "JG Label 131074", "ADD S#0010,=400", "MOV EDI%,S#0010", "Locking register EDI%", "MOV J,=1",
                   "MOV ECX%,N", "CMP ECX%,=0", "JLE Label 131076", "ADD EDI%,=4", "MOV EBX%,N",
                   "MOV K[EDI%-404],EBX%", "INC J", "DEC ECX%", "JNE Label 131077", "JMP Label 131075"}));
}

TEST_F(LoopOptimiser, AValueDeeperThanThePathCanFollowIsNotHoistedAndStillCompiled) {
  // X*(Y + X*(Y + ... + J*N)) nests two REAL records per level above the
  // INTEGER product, which is hoisted only while its path is short enough.
  for (int levels : {10, 60}) {
    std::string tree = "J*N";
    for (int level = 0; level < levels; ++level) tree = "X*(Y+" + tree + ")";
    std::string text = "      SUBROUTINE S\n      INTEGER J, N\n      REAL A(10), X, Y\n      DO 10 I = 1, 10\n";
    std::string statement = "A(I) = " + tree;
    text += "   10 " + statement.substr(0, 60) + "\n";
    for (std::size_t at = 60; at < statement.size(); at += 60) text += "     &" + statement.substr(at, 60) + "\n";
    text += "      END\n";
    const Lines messages = compile_source(text);
    ASSERT_NE(messages.back().find("NO ERRORS"), std::string::npos) << levels << ": " << messages.back();
    EXPECT_EQ(hoisted(code()), levels == 10) << levels;
  }
}

TEST_F(LoopOptimiser, RealNegationsAndAbsoluteValuesWorkOnTheSignWord) {
  const Lines messages =
      compile({"SUBROUTINE S", "REAL X, Y, A, B", "DOUBLE PRECISION P, Q", "COMMON /C/ X, Y, A, B, P, Q", "X = -Y",
               "P = ABS(Q)", "IF (ABS(X) .LT. 1.0E-6) A = B", "IF (ABS(X) .GT. 1.0) A = B", "END"});
  ASSERT_NE(messages.back().find("NO ERRORS"), std::string::npos) << messages.back();
  // Every word is read before one is written. A NaN's pattern lies above
  // every bound, so .LT. fails for it as it must; .GT. becomes a test of
  // the patterns above 1.0 up to infinity's, which leaves the NaNs out.
  EXPECT_EQ(between(code(), "JMP Label 131072", "LEA ESP%"),
            (Lines{"MOV EBX%,Y", "XOR EBX%,=-2147483648", "MOV X,EBX%", "MOV EBX%,Q", "MOV EAX%,Q[4]",
                   "AND EAX%,=2147483647", "MOV P,EBX%", "MOV P[4],EAX%", "MOV EBX%,X", "AND EBX%,=2147483647",
                   "CMP EBX%,=897988541", "JAE Label 131074", "MOV EBX%,B", "MOV A,EBX%",
                   "MOV EBX%,X", "AND EBX%,=2147483647", "SUB EBX%,=1065353217", "CMP EBX%,=1073741823",
                   "JA Label 131075", "MOV EBX%,B", "MOV A,EBX%"}));
  // A variable, a negative zero or a NaN as the bound would not order as
  // its bits do: those comparisons stay on the coprocessor.
  for (const char* bound : {"B", "-0.0", "1.0E-6*B"}) {
    compile({"SUBROUTINE S", "REAL X, A, B", "COMMON /C/ X, A, B", std::string("IF (ABS(X) .LT. ") + bound + ") A = B",
             "END"});
    const Lines code = this->code();
    EXPECT_NE(std::find(code.begin(), code.end(), "FABS"), code.end()) << bound;
  }
}

TEST_F(LoopOptimiser, AnElementOfADummyArrayIsAddressedFromAKeptAddress) {
  // Under unsafe the element's whole address, (I + J*LDA - LDA - 1)*8 +
  // LOC(A), is linear in I: ESI holds it and moves on by 8. B(I+1) is
  // addressed by I itself and stays as it was.
  const Lines unit = {"SUBROUTINE S(A, B, LDA, N, J)", "INTEGER LDA, N, J, I", "DOUBLE PRECISION A(LDA, *), B(*), T",
                      "T = 2.0D0", "DO 10 I = 1, N", "A(I, J) = A(I, J) + T*B(I+1)", "10 CONTINUE", "END"};
  OPTIONS.unsafe = 1;
  compile(unit);
  EXPECT_EQ(between(code(), "MOV I,=1", "LEA ESP%"),
            (Lines{"MOV EDX%,Address of N", "MOV ECX%,[EDX%]", "CMP ECX%,=0", "JLE Label 131074", "ADD ESI%,=8",
                   "MOV EBX%,I", "MOV EAX%,Address of B", "DFLD [EAX%+EBX%*8]", "DFMUL T", "DFADD [ESI%]",
                   "DFSTP [ESI%]", "WAIT", "INC I", "DEC ECX%", "JNE Label 131075"}));
  // Without it LDA and J may change under other names: the element is
  // addressed as before, from the array's address and the subscript.
  OPTIONS.unsafe = 0;
  compile(unit);
  const Lines code = this->code();
  EXPECT_FALSE(hoisted(code));
  EXPECT_NE(std::find(code.begin(), code.end(), "DFSTP [EDI%+EBX%*8]"), code.end());
}

}  // namespace
