// DO loops: the control statements they write for the code generator, the
// head and back jump they emit, loops sharing a terminal statement, END DO,
// and their messages.
#include <string>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/expr/symbol_marks.h"
#include "compiler/stmt/control_support.h"
#include "compiler/stmt/statement_compilers.h"
#include "control_fixture.h"

namespace {

using namespace korvo;
using compiler_test::ControlTest;

class DoLoops : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    declare_name("I", LOCAL_USAGE | I4TYPE << TYPE_SHIFT);
    declare_name("J", LOCAL_USAGE | I4TYPE << TYPE_SHIFT);
    declare_name("N", LOCAL_USAGE | I4TYPE << TYPE_SHIFT);
    declare_name("K2", LOCAL_USAGE | I2TYPE << TYPE_SHIFT);
    declare_name("K1", LOCAL_USAGE | I1TYPE << TYPE_SHIFT);
    declare_name("X", LOCAL_USAGE | R4TYPE << TYPE_SHIFT);
    declare_name("KA", LOCAL_USAGE | I4TYPE << TYPE_SHIFT, H3A_ARRAY);
    declare_name("L", LOCAL_USAGE | L4TYPE << TYPE_SHIFT);
    OPTIONS.noansi = 1;  // DO without a label, closed by END DO
  }
};

TEST_F(DoLoops, TheHeadTestAndBackJump) {
  check({
      // A constant start without a step: the variable starts one lower and
      // the loop is entered at its increment.
      {{"DO 10 I = 1, 10", "10 CONTINUE"},
       {"{code Multiple record:-(Equals triple:I4(I, 4 0/I4), -, -)}", "Label 131073", "ADD I,=1",
        "JO Label 131072", "{jump to Label 131072 if Logical compare<16>:L4(I, 16 10/I4)}",
        "JMP Label 131073", "Label 131072"}},
      // The limit is held in a hidden temporary while the loop runs.
      {{"DO 10 I = 1, N", "10 CONTINUE"},
       {"{code Multiple record:-(Equals triple:I4(I, 4 0/I4), -, Equals triple:I4(V#0010, 4 N))}",
        "Label 131073", "ADD I,=1", "JO Label 131072",
        "{jump to Label 131072 if Logical compare<16>:L4(I, 16 V#0010)}", "JMP Label 131073",
        "Label 131072"}},
      // A negative step tests the other way.
      {{"DO 10 I = N, 1, -2", "10 CONTINUE"},
       {"{code Multiple record:-(Equals triple:I4(I, 4 N), -, -)}", "JMP Label 131073", "Label 131074",
        "ADD I,=-2", "JO Label 131072", "Label 131073",
        "{jump to Label 131072 if Logical compare<12>:L4(I, 12 1/I4)}", "JMP Label 131074", "Label 131072"}},
      // A step of unknown sign: both tests, chosen by the step's sign.
      {{"DO 10 I = 1, N, J", "10 CONTINUE"},
       {"{code Multiple record:-(Equals triple:I4(I, 4 1/I4), Equals triple:I4(V#0010, 4 J), Equals "
        "triple:I4(V#0014, 4 N))}",
        "JMP Label 131073", "Label 131074", "MOV EAX%,V#0010", "ADD I,EAX%", "JO Label 131072",
        "Label 131073", "{jump to Label 131075 if Logical compare<12>:L4(V#0010, 12 0/I4)}",
        "{jump to Label 131072 if Logical compare<16>:L4(I, 16 V#0014)}", "JMP Label 131076", "Label 131075",
        "{jump to Label 131072 if Logical compare<12>:L4(I, 12 V#0014)}", "Label 131076", "JMP Label 131074",
        "Label 131072"}},
      // An increment past the largest value leaves the loop: its last trip
      // is the one with the limit, as the iteration count says.
      {{"DO 10 K2 = 1, 32767", "10 CONTINUE"},
       {"{code Multiple record:-(Equals triple:I2(K2, 4 0/I2), -, -)}", "Label 131073", "ADDH K2,=1",
        "JO Label 131072", "{jump to Label 131072 if Logical compare<16>:L4(K2, 16 32767/I2)}",
        "JMP Label 131073", "Label 131072"}},
      {{"DO 10 K1 = J, 5", "10 CONTINUE"},
       {"{code Multiple record:-(Equals triple:I1(K1, 4 Type conversion:I1(J)), -, -)}", "JMP Label 131073",
        "Label 131074", "ADDB K1,=1", "JO Label 131072", "Label 131073",
        "{jump to Label 131072 if Logical compare<16>:L4(K1, 16 5/I1)}", "JMP Label 131074", "Label 131072"}},
      // A REAL variable is increased by a written assignment, and the
      // loop goes on only while X .LE. the limit holds: a NaN ends it.
      {{"DO 10 X = 1.0, 2.0, 0.3", "10 CONTINUE"},
       {"{code Multiple record:-(Equals triple:R4(X, 4 3F800000/R4), -, -)}", "JMP Label 131073",
        "Label 131074", "{code Equals triple:R4(X, 4 Plus/Minus:R4(9 X, 9 3E99999A/R4))}", "Label 131073",
        "{jump to Label 131072 unless Logical compare<13>:L4(X, 13 40000000/R4)}", "JMP Label 131074",
        "Label 131072"}},
  });
}

TEST_F(DoLoops, Nesting) {
  check({
      // Two loops on one label close innermost first.
      {{"DO 10 I = 1, 2", "DO 10 J = 1, 3", "10 CONTINUE"},
       {"{code Multiple record:-(Equals triple:I4(I, 4 0/I4), -, -)}", "Label 131073", "ADD I,=1",
        "JO Label 131072", "{jump to Label 131072 if Logical compare<16>:L4(I, 16 2/I4)}",
        "{code Multiple record:-(Equals triple:I4(J, 4 0/I4), -, -)}", "Label 131075", "ADD J,=1",
        "JO Label 131074", "{jump to Label 131074 if Logical compare<16>:L4(J, 16 3/I4)}", "JMP Label 131075",
        "Label 131074", "JMP Label 131073", "Label 131072"}},
      {{"DO I = 1, 2", "DO 10 J = 1, 3", "10 CONTINUE", "END DO"},
       {"{code Multiple record:-(Equals triple:I4(I, 4 0/I4), -, -)}", "Label 131074", "ADD I,=1",
        "JO Label 131073", "{jump to Label 131073 if Logical compare<16>:L4(I, 16 2/I4)}",
        "{code Multiple record:-(Equals triple:I4(J, 4 0/I4), -, -)}", "Label 131076", "ADD J,=1",
        "JO Label 131075", "{jump to Label 131075 if Logical compare<16>:L4(J, 16 3/I4)}", "JMP Label 131076",
        "Label 131075", "JMP Label 131074", "Label 131073"}},
      // The inner loop's label must come first; the inner loop is dropped.
      {{"DO 20 I = 1, 2", "DO 10 J = 1, 3", "20 CONTINUE", "10 CONTINUE"},
       {"{code Multiple record:-(Equals triple:I4(I, 4 0/I4), -, -)}", "Label 131073", "ADD I,=1",
        "JO Label 131072", "{jump to Label 131072 if Logical compare<16>:L4(I, 16 2/I4)}",
        "{code Multiple record:-(Equals triple:I4(J, 4 0/I4), -, -)}", "Label 131075", "ADD J,=1",
        "JO Label 131074", "{jump to Label 131074 if Logical compare<16>:L4(J, 16 3/I4)}",
        "ERROR   3: (156) Label 10 should precede this statement (invalid DO-loop nesting)",
        "JMP Label 131073", "Label 131072"}},
      {{"DO 10 I = 1, 2", "END DO", "10 CONTINUE"},
       {"{code Multiple record:-(Equals triple:I4(I, 4 0/I4), -, -)}", "Label 131073", "ADD I,=1",
        "JO Label 131072", "{jump to Label 131072 if Logical compare<16>:L4(I, 16 2/I4)}",
        "ERROR   2: (411) Labelled and unlabelled DO loops are incorrectly nested", "JMP Label 131073",
        "Label 131072"}},
      {{"DO 10 I = 1, 2", "IF (L) THEN", "10 CONTINUE", "END IF"},
       {"{code Multiple record:-(Equals triple:I4(I, 4 0/I4), -, -)}", "Label 131073", "ADD I,=1",
        "JO Label 131072", "{jump to Label 131072 if Logical compare<16>:L4(I, 16 2/I4)}",
        "{jump to Label 131075 unless L}", "JMP Label 131073", "Label 131072",
        "ERROR   3: (157) This DO-loop terminal statement must appear in the same block as the DO statement "
        "on line 1",
        "Label 131074", "Label 131075"}},
  });
}

TEST_F(DoLoops, Messages) {
  check({
      {{"DO 10 I = 1, 0", "10 CONTINUE"},
       {"{code Multiple record:-(Equals triple:I4(I, 4 0/I4), -, -)}",
        "WARNING   1: (180) This loop will never be executed", "Label 131073", "ADD I,=1", "JO Label 131072",
        "{jump to Label 131072 if Logical compare<16>:L4(I, 16 0/I4)}", "JMP Label 131073", "Label 131072"}},
      // Literal bounds that an INTEGER*1 or *2 variable cannot follow to
      // the last trip refuse the loop before the bounds are converted.
      {{"DO 10 K2 = 1, 40000", "10 CONTINUE"},
       {"ERROR   1: (381) This DO-loop will not execute correctly because K2 is an INTEGER*2 variable",
        "ERROR   1: (121) Invalid DO statement"}},
      {{"DO 10 K1 = 100, -200, -1", "10 CONTINUE"},
       {"ERROR   1: (381) This DO-loop will not execute correctly because K1 is an INTEGER*2 variable",
        "ERROR   1: (121) Invalid DO statement"}},
      {{"DO 10 I = 1, N, 0", "10 CONTINUE"},
       {"ERROR   1: (167) Third parameter of DO statement must not be zero",
        "ERROR   1: (121) Invalid DO statement"}},
      {{"DO 10 KA = 1, 2", "10 CONTINUE"},
       {"ERROR   1: (123) Invalid DO variable", "ERROR   1: (121) Invalid DO statement"}},
      {{"DO 10 L = 1, 2", "10 CONTINUE"},
       {"ERROR   1: (123) Invalid DO variable", "ERROR   1: (121) Invalid DO statement"}},
      // Without a comma this is an assignment to DO10I.
      {{"DO 10 I = 1", "10 CONTINUE"}, {"{code Equals triple:R4(DO10I, 4 3F800000/R4)}"}},
      {{"DO 10 I = 1, ", "10 CONTINUE"}, {"ERROR   1: (121) Invalid DO statement"}},
      {{"DO 10 I = 1, 2", "DO 20 I = 1, 2", "20 CONTINUE", "10 CONTINUE"},
       {"{code Multiple record:-(Equals triple:I4(I, 4 0/I4), -, -)}", "Label 131073", "ADD I,=1",
        "JO Label 131072", "{jump to Label 131072 if Logical compare<16>:L4(I, 16 2/I4)}",
        "ERROR   2: (152) I is currently in use as a DO or implied DO variable",
        "ERROR   2: (121) Invalid DO statement", "JMP Label 131073", "Label 131072"}},
      {{"GO TO 10", "DO 10 I = 1, 2", "10 CONTINUE"},
       {"JMP Label 10", "ERROR   2: (252) Label 10 has been referenced by a previous statement",
        "ERROR   2: (121) Invalid DO statement", "WARNING   2: (159) This statement will never be executed"}},
      {{"10 CONTINUE", "DO 10 I = 1, 2"},
       {"ERROR   2: (17) Label 10 has already been defined", "ERROR   2: (121) Invalid DO statement"}},
      {{"DO 10 I = 1, 2", "I = 3", "10 CONTINUE"},
       {"{code Multiple record:-(Equals triple:I4(I, 4 0/I4), -, -)}", "Label 131073", "ADD I,=1",
        "JO Label 131072", "{jump to Label 131072 if Logical compare<16>:L4(I, 16 2/I4)}",
        "ERROR   2: (152) I is currently in use as a DO or implied DO variable", "JMP Label 131073",
        "Label 131072"}},
      {{"DO 10 I = 1, 2", "10 GO TO 20", "20 CONTINUE"},
       {"{code Multiple record:-(Equals triple:I4(I, 4 0/I4), -, -)}", "Label 131073", "ADD I,=1",
        "JO Label 131072", "{jump to Label 131072 if Logical compare<16>:L4(I, 16 2/I4)}", "JMP Label 20",
        "ERROR   2: (154) A statement of this type must not terminate a DO-loop", "JMP Label 131073",
        "Label 131072"}},
  });
}

// Under the check options a zero step fails at run time; under "docheck"
// a run-time routine checks the control values first.
TEST_F(DoLoops, RunTimeChecksOfTheControlValues) {
  DRIVER.UNIT_CHECK_LEVEL = 1;
  check({
      {{"DO 10 I = 1, N, J", "10 CONTINUE"},
       {"{code Multiple record:-(Equals triple:I4(I, 4 1/I4), Equals triple:I4(V#0010, 4 New val@:I4(7 J, 17 "
        "0/I4)), Equals triple:I4(V#0014, 4 N))}",
        "JMP Label 131073", "Label 131074", "MOV EAX%,V#0010", "ADD I,EAX%", "JO Label 131072",
        "Label 131073", "{jump to Label 131075 if Logical compare<12>:L4(V#0010, 12 0/I4)}",
        "{jump to Label 131072 if Logical compare<16>:L4(I, 16 V#0014)}", "JMP Label 131076", "Label 131075",
        "{jump to Label 131072 if Logical compare<12>:L4(I, 12 V#0014)}", "Label 131076", "JMP Label 131074",
        "Label 131072"}},
  });
  DRIVER.UNIT_CHECK_LEVEL = 0;
  OPTIONS.docheck = 1;
  check({
      {{"DO 10 X = 1, N", "10 CONTINUE"},
       {"{code Equals triple:R4(V#0010, 4 Call record:R4(3 DOCKR@, 3F800000/R4, Type conversion:R4(N), "
        "3F800000/R4))}",
        "{code Multiple record:-(Equals triple:R4(X, 4 3F800000/R4), -, Equals triple:R4(V#0014, 4 Type "
        "conversion:R4(N)))}",
        "JMP Label 131073", "Label 131074", "{code Equals triple:R4(X, 4 Plus/Minus:R4(9 X, 9 3F800000/R4))}",
        "Label 131073", "{jump to Label 131072 unless Logical compare<13>:L4(X, 13 V#0014)}", "JMP Label 131074",
        "Label 131072"}},
  });
}

// The implied DO of an input/output list: its generated terminal label is
// given, and the caller closes the loop on it.
TEST_F(DoLoops, AnImpliedDoOpensAndClosesOnItsGeneratedLabel) {
  compile({"CONTINUE"});
  take_trace();
  NEW_FORWARD_LABEL();
  SYMBOL_ENTRY* terminal = DRIVER.CURRENT_SYMBOL;
  load_statement("J=1,N");
  COMPILE_DO(1);
  EXPECT_TRUE(DO_LOOP_OPEN());
  DRIVER.CURRENT_STATEMENT_LABEL = terminal;
  CLOSE_LABELLED_DO(0);
  EXPECT_FALSE(DO_LOOP_OPEN());
  EXPECT_EQ(take_trace(),
            (std::vector<std::string>{
                "{code Multiple record:-(Equals triple:I4(J, 4 0/I4), -, Equals triple:I4(V#0010, 4 N))}",
                "Label 131074", "ADD J,=1", "JO Label 131073",
                "{jump to Label 131073 if Logical compare<16>:L4(J, 16 V#0010)}", "JMP Label 131074",
                "Label 131073"}));
}

// The statements that DO writes behind its own tokens are checked word by
// word against the end of the token buffer: compiling stops with the fatal
// message rather than writing past it.
TEST_F(DoLoops, WrittenStatementsStayInsideTheTokenBuffer) {
  TokenScratch tokens(TOKEN_BUFFER_SIZE - 2);
  EXPECT_TRUE(ends_fatally([&] { tokens.put({COMMA_TOKEN, COMMA_TOKEN, COMMA_TOKEN}); }));
  EXPECT_EQ(tokens.position(), TOKEN_BUFFER_SIZE);
  EXPECT_NE(console().find("(10) Compiler stack overflow"), std::string::npos);
}

}  // namespace
