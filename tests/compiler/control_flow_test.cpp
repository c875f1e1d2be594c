// GO TO in its forms, ASSIGN, the logical, arithmetic and block IF, WHILE
// and DO WHILE blocks, STOP and PAUSE, with the code they emit, what they
// ask of the code generator and their messages.
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/expr/symbol_marks.h"
#include "compiler/stmt/control_records.h"
#include "control_fixture.h"

namespace {

using namespace korvo;
using compiler_test::ControlTest;

class ControlFlow : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    declare_name("L", LOCAL_USAGE | L4TYPE << TYPE_SHIFT);
    declare_name("M", LOCAL_USAGE | L4TYPE << TYPE_SHIFT);
    declare_name("K", LOCAL_USAGE | I4TYPE << TYPE_SHIFT);
    declare_name("K2", LOCAL_USAGE | I2TYPE << TYPE_SHIFT);
    declare_name("K1", LOCAL_USAGE | I1TYPE << TYPE_SHIFT);
    declare_name("Z", LOCAL_USAGE | C8TYPE << TYPE_SHIFT);
    // A dummy argument is reached through its address, so its code loads that address before the
    // value.
    declare_name("D", DUMMY_ARGUMENT_USAGE | I4TYPE << TYPE_SHIFT);
    declare_name("KA", LOCAL_USAGE | I4TYPE << TYPE_SHIFT, H3A_ARRAY);
    declare_name("F", EXTERNAL_USAGE | R4TYPE << TYPE_SHIFT);
  }
};

// Generated labels start again at 131072 in each unit, so the numbers in a row do not depend on
// the rows before it. Labels written in the source show up only where an instruction refers to
// them, not where they are placed.
TEST_F(ControlFlow, GoToInItsThreeForms) {
  // With three labels the highest table index is 2, hence CMP EAX%,=2; K = 0 becomes -1, which is
  // above 2 when taken as unsigned, and control falls to Label 131072 behind the table. In the
  // listed form of the assigned GO TO the value is compared with one label after another, and INT
  // 85 is reached when none matches.
  check({
      {{"GO TO 10", "10 CONTINUE"}, {"JMP Label 10"}},
      // The index less 1 selects a word of the table behind the jump; an
      // index below 1 is out of range for the unsigned test as well.
      {{"GO TO (10, 20, 10), K", "10 CONTINUE", "20 CONTINUE"},
       {"{code Plus/Minus:I4(9 K, 9 -1/I4)}", "CMP EAX%,=2 ;Jump if index out of range", "JA Label 131072",
        "JMP *[EAX%*4+7]", "DAC Label 10", "DAC Label 20", "DAC Label 10", "Label 131072"}},
      // A local INTEGER*4 variable without a list or checks: through memory.
      {{"GO TO K", "10 CONTINUE"}, {"JMP K"}},
      {{"GO TO K, (10, 20)", "10 CONTINUE", "20 CONTINUE"},
       {"MOV EAX%,K", "LEA ECX%,Label 10", "CMP EAX%,ECX%", "JE Label 10", "LEA ECX%,Label 20",
        "CMP EAX%,ECX%", "JE Label 20", "INT 85"}},
      // INTEGER*2 holds the label's offset in the code section.
      {{"GO TO K2"}, {"MOVZX EAX%,K2", "ADD EAX%,=0 ; Adjusted to point at routine start", "JMP EAX%"}},
      {{"GO TO D"},
       {"WARNING   1: (244) D is not a local variable", "MOV ECX%,Address of D", "MOV EAX%,[ECX%]",
        "JMP EAX%"}},
  });
}

// The offsets can be checked by hand. CMP takes 3 bytes and JA 6, so the jump starts at 9 and the
// table at 9 + 7 = 16, or hex 10. Three words of 4 bytes end at 28, hex 1c. JA's distance of hex
// 13 is 19, counted from 9, and also leads to 28. The table words are all 1c because CONTINUE
// emits no code, so the three labels share one place.
TEST_F(ControlFlow, TheTableOfAComputedGoToFollowsItsSevenByteJump) {
  // The comma before the index is left out here and the statement compiles all the same. The faked
  // generator emits nothing for the index, so the bytes begin at the CMP.
  compile({"GO TO (10, 20, 30) K", "10 CONTINUE", "20 CONTINUE", "30 CONTINUE"});
  // CMP EAX,2; JA rel32; JMP [EAX*4+disp32] whose displacement (relocated
  // against the code section) is the table's own offset; three words.
  EXPECT_EQ(code_bytes(),
            "83 f8 02 0f 87 13 00 00 00 ff 24 85 10 00 00 00 1c 00 00 00 1c 00 00 00 1c 00 00 00");
}

// The address is tested against both ends of the routine. Each conditional jump goes 7 bytes on
// from its own start, 2 for itself and 5 for the CALL, so an address within the bounds passes both
// calls and reaches JMP EAX%.
TEST_F(ControlFlow, AssignedGoToUnderChecksStaysInTheRoutine) {
  // The level is set before the unit is compiled and still holds when its statements run.
  DRIVER.UNIT_CHECK_LEVEL = 1;
  check({{{"GO TO K"},
          {"MOV EAX%,K", "CMP EAX%,=0 ; Adjusted to point at routine end", "JLE *+7", "CALL Label 131072",
           "CMP EAX%,=0 ; Adjusted to point at routine start", "JGE *+7", "CALL Label 131072", "JMP EAX%"}}});
}

// Where a message stands relative to code shows when the check is made. GO TO 10 X has already
// emitted its jump when the extra text is found, whereas a computed GO TO with a wrong index emits
// nothing.
TEST_F(ControlFlow, GoToMessages) {
  // In the last row the list is compiled label by label: the comparison for 10 is out before K is
  // refused, and the closing INT 85 is not emitted. X is refused as an index and as an address
  // because its implicit type is REAL.
  check({
      {{"GO TO 0"}, {"ERROR   1: (81) Invalid label"}},
      {{"GO TO 10 X", "10 CONTINUE"},
       {"JMP Label 10", "ERROR   1: (25) Invalid character(s) at end of statement"}},
      {{"GO TO (10, 20), X", "10 CONTINUE", "20 CONTINUE"},
       {"ERROR   1: (29) The expression type must be integer in this case"}},
      {{"GO TO (10, 20)"}, {"ERROR   1: (47) This statement is incomplete"}},
      {{"GO TO +"}, {"ERROR   1: (67) Invalid GOTO statement"}},
      // An address needs INTEGER*2 or *4; an array will not do either.
      {{"GO TO K1"}, {"ERROR   1: (70) K1 must be the name of an integer variable"}},
      {{"GO TO X"}, {"ERROR   1: (70) X must be the name of an integer variable"}},
      {{"GO TO KA"}, {"ERROR   1: (70) KA must be the name of an integer variable"}},
      {{"GO TO K, (10, K)", "10 CONTINUE"},
       {"MOV EAX%,K", "LEA ECX%,Label 10", "CMP EAX%,ECX%", "JE Label 10", "ERROR   1: (81) Invalid label"}},
  });
}

// ASSIGN must store what GO TO will read. INTEGER*4 takes the full address. For INTEGER*2 the
// routine's start is subtracted here and added again by GO TO K2, so both sides have to change
// together.
TEST_F(ControlFlow, Assign) {
  // F is refused as a target because it is an external function, not a variable. In the K(1) row
  // the message precedes the code, so the end of the statement is checked before anything is
  // emitted, the reverse of GO TO 10 X.
  check({
      {{"ASSIGN 10 TO K", "10 CONTINUE"}, {"LEA EAX%,Label 10", "MOV K,EAX%"}},
      {{"ASSIGN 10 TO K2", "10 CONTINUE"},
       {"LEA EAX%,Label 10", "SUB EAX%,=0 ; Adjusted to point at routine start", "MOVH K2,AX%"}},
      // A FORMAT label may be assigned: the reference is not checked.
      {{"ASSIGN 10 TO K", "10 FORMAT (I5)"}, {"LEA EAX%,Label 10", "MOV K,EAX%"}},
      {{"ASSIGN 10 K"}, {"ERROR   1: (83) Invalid ASSIGN statement"}},
      {{"ASSIGN 10 TO F"}, {"ERROR   1: (83) Invalid ASSIGN statement"}},
      {{"ASSIGN 10 TO X", "10 CONTINUE"},
       {"ERROR   1: (29) The expression type must be integer in this case"}},
      {{"ASSIGN 10 TO K1", "10 CONTINUE"}, {"ERROR   1: (70) K1 must be the name of an integer variable"}},
      {{"ASSIGN 10 TO K(1)", "10 CONTINUE"},
       {"ERROR   1: (25) Invalid character(s) at end of statement", "LEA EAX%,Label 10", "MOV K,EAX%"}},
  });
}

// The END line matters: messages 276 and 277 come at the end of the unit, and units elsewhere that
// hold GO TO K2 without an END do not show them.
TEST_F(ControlFlow, AVariableOfAnAssignedGoToNeedsAnAssign) {
  // Both variables are jumped through but only K is assigned, so K2 alone is reported, with the
  // line of its GO TO. The ASSIGN counts although it cannot be reached: it follows a jump and has
  // no label, which brings warning 159 after its code.
  check({{{"GO TO K, (10)", "10 GO TO K2", "ASSIGN 10 TO K", "END"},
          {"MOV EAX%,K", "LEA ECX%,Label 10", "CMP EAX%,ECX%", "JE Label 10", "INT 85", "MOVZX EAX%,K2",
           "ADD EAX%,=0 ; Adjusted to point at routine start", "JMP EAX%", "LEA EAX%,Label 10", "MOV K,EAX%",
           "WARNING   3: (159) This statement will never be executed",
           "ERROR   4: (276) K2 has been referenced as a label on line 2...",
           "ERROR   4: (277) ...and has not appeared in an ASSIGN statement in this program unit", "END"}}});
}

// Two shapes of request are told apart. A dependent statement is skipped by a jump taken when the
// condition is false, and the generated label follows it. GO TO and RETURN need no such label, as
// the condition jumps straight to the target when true.
TEST_F(ControlFlow, LogicalIf) {
  // RETURN is refused in a main program, yet the jump to the return label, 100000, is still
  // requested. With a nested IF the condition M is dropped after the message, so the assignment
  // depends on L alone. Most of the other refused forms are rejected before any jump is requested.
  check({
      // The jump over the dependent statement, which the dispatch compiles.
      {{"IF (L) X = 1"},
       {"{jump to Label 131072 unless L}", "{code Equals triple:R4(X, 4 3F800000/R4)}", "Label 131072"}},
      // GO TO and RETURN are the jump itself.
      {{"IF (L) GO TO 10", "10 CONTINUE"}, {"{jump to Label 10 if L}"}},
      {{"IF (L) RETURN"},
       {"ERROR   1: (168) A RETURN statement is only allowed in a function or subroutine",
        "{jump to Label 100000 if L}"}},
      {{"IF (L) GO TO 10 X", "10 CONTINUE"}, {"ERROR   1: (25) Invalid character(s) at end of statement"}},
      // An IF depending on an IF: the dispatch goes on with the assignment.
      {{"IF (L) IF (M) X = 1"},
       {"{jump to Label 131072 unless L}",
        "ERROR   1: (126) Invalid statement following logical IF or ELSEIF",
        "{code Equals triple:R4(X, 4 3F800000/R4)}", "Label 131072"}},
      {{"IF (L) DO 10 I = 1, 2"}, {"ERROR   1: (126) Invalid statement following logical IF or ELSEIF"}},
      {{"IF (L) THEN X"}, {"ERROR   1: (126) Invalid statement following logical IF or ELSEIF"}},
      {{"IF (L) END IF"}, {"ERROR   1: (126) Invalid statement following logical IF or ELSEIF"}},
      {{"IF .TRUE. GO TO 10"}, {"ERROR   1: (140) Invalid IF or ELSEIF statement"}},
      {{"IF (L)"}, {"ERROR   1: (153) Statement is incomplete"}},
      {{"IF ('A') X = 1"}, {"ERROR   1: (125) The type of expression must be arithmetic or logical here"}},
  });
}

// The labels stand for a negative, a zero and a positive value, in that order, and the generator
// receives all three in one request. A complex value has no sign and is refused.
TEST_F(ControlFlow, ArithmeticIf) {
  // Two labels and four bring the same message, and neither makes a request. In the last row X = 1
  // follows without a label, so it cannot be reached; its code is still generated, and the warning
  // comes after it.
  check({
      {{"IF (X) 10, 10, 20", "10 CONTINUE", "20 CONTINUE"},
       {"{arithmetic IF X, Label 10, Label 10, Label 20}"}},
      {{"IF (Z) 10, 20, 30"}, {"ERROR   1: (125) The type of expression must be arithmetic or logical here"}},
      {{"IF (X) 10, 20", "10 CONTINUE", "20 CONTINUE"},
       {"ERROR   1: (127) An arithmetic IF statement must be followed by 3 labels"}},
      {{"IF (X) 10, 20, 30, 40", "10 CONTINUE"},
       {"ERROR   1: (127) An arithmetic IF statement must be followed by 3 labels"}},
      // The arithmetic IF transfers control whatever its value.
      {{"IF (K) 10, 20, 30", "X = 1", "10 CONTINUE"},
       {"{arithmetic IF K, Label 10, Label 20, Label 30}", "{code Equals triple:R4(X, 4 3F800000/R4)}",
        "WARNING   2: (159) This statement will never be executed"}},
  });
}

// A block IF reserves two labels at once: 131072 for the end of the whole block and 131073 for the
// next branch. Each further ELSE IF ... THEN places the pending branch label and reserves a new
// one, here 131074. Constants print as the bits of a single-precision number, so 3F800000 is 1.0,
// 40000000 is 2.0, 40400000 is 3.0 and 40800000 is 4.0, which tells the branches apart.
TEST_F(ControlFlow, BlockIfBranches) {
  // When L and M are both false, control goes from 131073 to 131074 and so to X = 4. Without an
  // ELSE the last branch label is still pending, and END IF places it right after the end label.
  // The end label is placed even if no branch jumps to it, as in the rows with GO TO and STOP.
  check(
      {{{"IF (L) THEN", "X = 1", "ELSE IF (M) THEN", "X = 2", "ELSE IF (M) X = 3", "ELSE", "X = 4", "END IF"},
        {"{jump to Label 131073 unless L}", "{code Equals triple:R4(X, 4 3F800000/R4)}", "JMP Label 131072",
         "Label 131073", "{jump to Label 131074 unless M}", "{code Equals triple:R4(X, 4 40000000/R4)}",
         // ELSE IF with a dependent assignment is a logical IF inside the branch.
         "{jump to Label 131075 unless M}", "{code Equals triple:R4(X, 4 40400000/R4)}", "Label 131075",
         "JMP Label 131072", "Label 131074", "{code Equals triple:R4(X, 4 40800000/R4)}", "Label 131072"}},
       // No jump to the end behind a branch that ends in a transfer.
       {{"IF (L) THEN", "GO TO 10", "END IF", "10 CONTINUE"},
        {"{jump to Label 131073 unless L}", "JMP Label 10", "Label 131072", "Label 131073"}},
       {{"IF (L) THEN", "STOP", "ELSE", "X = 1", "END IF"},
        {"{jump to Label 131073 unless L}", "{code Call record:-(1 STOP@, ' '/CH)}", "Label 131073",
         "{code Equals triple:R4(X, 4 3F800000/R4)}", "Label 131072"}}});
}

// Each loop takes two labels, the lower at the test and the higher behind the loop. The end
// statement emits the jump back and then places the exit label, so the nested loops close as
// 131075 and then 131073.
TEST_F(ControlFlow, WhileAndDoWhileLoops) {
  // The condition must be logical: a REAL one, which an arithmetic IF accepts, is refused here.
  // The refused forms place no label and request no jump, so no half-opened loop shows in the
  // trace.
  check({{{"WHILE (L) DO", "X = 1", "END WHILE"},
          {"Label 131072", "{jump to Label 131073 unless L}", "{code Equals triple:R4(X, 4 3F800000/R4)}",
           "JMP Label 131072", "Label 131073"}},
         {{"DO WHILE (M)", "DO WHILE (L)", "X = 2", "END DO", "END DO"},
          {"Label 131072", "{jump to Label 131073 unless M}", "Label 131074",
           "{jump to Label 131075 unless L}", "{code Equals triple:R4(X, 4 40000000/R4)}", "JMP Label 131074",
           "Label 131075", "JMP Label 131072", "Label 131073"}},
         {{"WHILE (L) DO X = 1"}, {"ERROR   1: (230) Invalid WHILE or DO WHILE statement"}},
         {{"WHILE (L) DO, X"}, {"ERROR   1: (126) Invalid statement following logical IF or ELSEIF"}},
         {{"DO WHILE (L) X"}, {"ERROR   1: (25) Invalid character(s) at end of statement"}},
         {{"DO WHILE (X)"}, {"ERROR   1: (230) Invalid WHILE or DO WHILE statement"}}});
}

// An end or ELSE is matched against the block that is open at that point, and a mismatch is
// reported without closing it. The correct end statement therefore still finds its block and
// places its labels.
TEST_F(ControlFlow, WronglyNestedBlocks) {
  // After the first ELSE has placed 131073, a second one is reported and emits nothing, so END IF
  // has only 131072 left to place. In the last row the faulty condition requests no jump, but both
  // labels are reserved, and END IF is accepted without a message of its own.
  check({
      {{"ELSE"}, {"ERROR   1: (128) ELSEIF, ENDIF or ELSE statement wrongly nested"}},
      {{"END IF"}, {"ERROR   1: (128) ELSEIF, ENDIF or ELSE statement wrongly nested"}},
      {{"END WHILE"}, {"ERROR   1: (231) ENDWHILE statement wrongly nested"}},
      {{"IF (L) THEN", "ELSE", "ELSE", "END IF"},
       {"{jump to Label 131073 unless L}", "JMP Label 131072", "Label 131073",
        "ERROR   3: (129) ELSE has already appeared in this block", "Label 131072"}},
      // A wrong end leaves its block open for the right one.
      {{"IF (L) THEN", "END WHILE", "END DO", "END IF"},
       {"{jump to Label 131073 unless L}", "ERROR   2: (231) ENDWHILE statement wrongly nested",
        "ERROR   3: (412) ENDDO statement wrongly nested", "Label 131072", "Label 131073"}},
      {{"WHILE (L) DO", "ELSE", "END WHILE"},
       {"Label 131072", "{jump to Label 131073 unless L}",
        "ERROR   2: (128) ELSEIF, ENDIF or ELSE statement wrongly nested", "JMP Label 131072",
        "Label 131073"}},
      {{"IF (L) THEN", "ELSE IF (M) CALL S", "END IF"},
       {"{jump to Label 131073 unless L}", "ERROR   2: (140) Invalid IF or ELSEIF statement", "Label 131072",
        "Label 131073"}},
      // A condition that does not parse still opens its block.
      {{"IF (L +) THEN", "END IF"},
       {"ERROR   1: (113) \")\" found where not expected", "ERROR   1: (140) Invalid IF or ELSEIF statement",
        "Label 131072", "Label 131073"}},
  });
}

// The moment of the message depends on which comes first. A jump ahead of the block can be judged
// only when the block closes, so the error carries the line of END IF. A jump after the block is
// judged at once and carries its own line.
TEST_F(ControlFlow, JumpsIntoAndOutOfBlocks) {
  // The refused jumps are emitted all the same. A label on ELSE may not be referenced at all,
  // while one on END WHILE may be used inside the loop, where it serves to start the next round:
  // the code behind it is the jump back to the test.
  check({
      // (The faked code generator emits nothing, so the reference before
      // the block is an unconditional jump.)
      {{"GO TO 10", "IF (L) THEN", "10 X = 1", "END IF"},
       {"JMP Label 10", "{jump to Label 131073 unless L}",
        "WARNING   2: (159) This statement will never be executed",
        "{code Equals triple:R4(X, 4 3F800000/R4)}",
        "ERROR   4: (158) Label 10 has been referenced from outside the DO-loop, IF, ELSEIF  or ELSE block "
        "in which it appears",
        "Label 131072", "Label 131073"}},
      {{"IF (L) THEN", "10 X = 1", "END IF", "GO TO 10"},
       {"{jump to Label 131073 unless L}", "{code Equals triple:R4(X, 4 3F800000/R4)}", "Label 131072",
        "Label 131073",
        "ERROR   4: (158) Label 10 has been referenced from outside the DO-loop, IF, ELSEIF  or ELSE block "
        "in which it appears",
        "JMP Label 10"}},
      {{"GO TO 10", "IF (L) THEN", "10 ELSE", "END IF"},
       {"JMP Label 10", "{jump to Label 131073 unless L}",
        "WARNING   2: (159) This statement will never be executed",
        "ERROR   3: (160) Label 10 (of ELSE or ELSEIF) must not be referenced", "JMP Label 131072",
        "Label 131073", "Label 131072"}},
      // A jump to the end of a WHILE loop from inside it is allowed.
      {{"WHILE (L) DO", "GO TO 10", "10 END WHILE", "GO TO 10"},
       {"Label 131072", "{jump to Label 131073 unless L}", "JMP Label 10", "JMP Label 131072", "Label 131073",
        "ERROR   4: (337) Label 10 (of ENDWHILE) must not be referenced from outside the WHILE-block in "
        "which it appears",
        "JMP Label 10"}},
  });
}

// Both statements become a call with one character argument. Digits are passed on as text, and a
// missing operand becomes a single blank.
TEST_F(ControlFlow, StopAndPause) {
  // A number may have up to five digits, so 99999 passes and 100000 does not. In the last row X =
  // 1 brings no warning although STOP stands before it, because Label 131072 lets control arrive
  // there when L is false.
  check({
      {{"STOP"}, {"{code Call record:-(1 STOP@, ' '/CH)}"}},
      {{"STOP 12"}, {"{code Call record:-(1 STOP@, '12'/CH)}"}},
      {{"PAUSE 'x'"}, {"{code Call record:-(1 PAUSE@, 'x'/CH)}"}},
      {{"PAUSE 99999"}, {"{code Call record:-(1 PAUSE@, '99999'/CH)}"}},
      {{"STOP 100000"}, {"ERROR   1: (195) Invalid STOP or PAUSE statement"}},
      {{"STOP X"}, {"ERROR   1: (195) Invalid STOP or PAUSE statement"}},
      {{"STOP 'x' Y"}, {"ERROR   1: (195) Invalid STOP or PAUSE statement"}},
      // PAUSE goes on, STOP does not.
      {{"PAUSE", "STOP", "X = 1"},
       {"{code Call record:-(1 PAUSE@, ' '/CH)}", "{code Call record:-(1 STOP@, ' '/CH)}",
        "{code Equals triple:R4(X, 4 3F800000/R4)}",
        "WARNING   3: (159) This statement will never be executed"}},
      {{"IF (L) STOP", "X = 1"},
       {"{jump to Label 131072 unless L}", "{code Call record:-(1 STOP@, ' '/CH)}", "Label 131072",
        "{code Equals triple:R4(X, 4 3F800000/R4)}"}},
  });
}

TEST_F(ControlFlow, WhatIsOpenAtTheEndIsReportedWithItsLine) {
  // The DO variable starts at 0, one step below its first value, because the ADD at the top of the
  // loop comes before the test; JO leaves the loop if that addition overflows. The blocks reserve
  // labels in pairs from 131072, 131074 and 131076. Label 131074, the end of the IF, is missing
  // from the trace because no branch of it was finished.
  check({{{"DO 10 I = 1, 10", "IF (L) THEN", "DO WHILE (M)", "END"},
          {"{code Multiple record:-(Equals triple:I4(I, 4 0/I4), -, -)}", "Label 131073", "ADD I,=1",
           "JO Label 131072", "{jump to Label 131072 if Logical compare<16>:L4(I, 16 10/I4)}",
           "{jump to Label 131075 unless L}", "Label 131076", "{jump to Label 131077 unless M}",
           "ERROR   4: (163) Unterminated DO statement (See line 1)",
           "ERROR   4: (338) Unterminated WHILE or DO WHILE statement (See line 3)",
           "ERROR   4: (164) Unterminated block-IF statement (See line 2)", "END"}}});
}

// The trees and requests as the code generator compiles them.
TEST_F(ControlFlow, WithTheCodeGenerator) {
  // The watcher now passes requests on to the generator, so its instructions replace the entries
  // in braces. The flag must be set before the units are compiled.
  real_code_generator = true;
  // "Unless L" becomes TESTB with JE, since a zero result means false. In K + 1 the added and the
  // subtracted 1 cancel, so K is loaded unchanged and K = 0 selects Label 10. The arithmetic IF
  // needs only two jumps, as its negative and positive labels are the same. As an index K2 is a
  // signed number and is widened with MOVSX, whereas the assigned GO TO treats it as an offset and
  // uses MOVZX.
  check({
      {{"IF (L) GO TO 10", "10 CONTINUE"}, {"TESTB L,=1", "JNE Label 10"}},
      {{"IF (L) K = 1"}, {"TESTB L,=1", "JE Label 131072", "MOV K,=1", "Label 131072"}},
      // The 1 that the index is lessened by folds into its constants.
      {{"GO TO (10, 20), K + 1", "10 CONTINUE", "20 CONTINUE"},
       {"MOV EAX%,K", "CMP EAX%,=1 ;Jump if index out of range", "JA Label 131072", "JMP *[EAX%*4+7]",
        "DAC Label 10", "DAC Label 20", "Label 131072"}},
      {{"IF (K) 10, 20, 10", "10 CONTINUE", "20 CONTINUE"},
       {"MOV EAX%,K", "OR EAX%,EAX%", "JE Label 20", "JNE Label 10"}},
      {{"IF (L) THEN", "K = 1", "ELSE IF (M) THEN", "K = 2", "END IF"},
       {"TESTB L,=1", "JE Label 131073", "MOV K,=1", "JMP Label 131072", "Label 131073", "TESTB M,=1",
        "JE Label 131074", "MOV K,=2", "Label 131072", "Label 131074"}},
      {{"WHILE (L) DO", "K = 1", "END WHILE"},
       {"Label 131072", "TESTB L,=1", "JE Label 131073", "MOV K,=1", "JMP Label 131072", "Label 131073"}},
      // An INTEGER*2 index is widened first.
      {{"GO TO (10), K2", "10 CONTINUE"},
       {"MOVSX EAX%,K2", "DEC EAX%", "CMP EAX%,=0 ;Jump if index out of range", "JA Label 131072",
        "JMP *[EAX%*4+7]", "DAC Label 10", "Label 131072"}},
  });
}

}  // namespace
