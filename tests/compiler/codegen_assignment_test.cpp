// Assignments and arithmetic records compiled to integer, x87, complex and
// CHARACTER code, with the register model carried from statement to
// statement.
#include "codegen_fixture.h"
#include "compiler/codegen/code_generator.h"
#include "compiler/driver/compiler_state.h"

namespace {

using namespace korvo;
using compiler_test::CodegenTest;

class Assignment : public CodegenTest {
 protected:
  void SetUp() override {
    CodegenTest::SetUp();
    for (const char* name : {"I", "J", "K", "N", "M"}) variable(name, I4TYPE);
    for (const char* name : {"A", "B", "C", "X", "Y", "Z", "W"}) variable(name, R4TYPE);
    for (const char* name : {"L", "LL"}) variable(name, L4TYPE);
    for (const char* name : {"I1", "J1"}) variable(name, I1TYPE);
    for (const char* name : {"I2", "J2"}) variable(name, I2TYPE);
    for (const char* name : {"D", "E"}) variable(name, R8TYPE);
    for (const char* name : {"Z1", "Z2", "Z3"}) variable(name, C8TYPE);
  }
};

TEST_F(Assignment, IntegerUpdatesOfTheTargetAreDoneInMemory) {
  check_code({
      {"I = I + 1", "INC I"},
      {"I = 1 + I", "INC I"},
      {"I = I - 1", "DEC I"},
      {"I = I + 7", "ADD I,=7"},
      {"I = I + J", "MOV EAX%,J; ADD I,EAX%"},
      {"I = I - J", "SUB I,EAX%"},  // J is still in EAX
      {"I1 = I1 + J1", "MOVB CL% ,J1; ADDB I1,CL%"},
      {"L = .NOT. L", "XORB L,=1"},
      {"L = L .AND. LL", "MOV EDX%,LL; AND L,EDX%"},
  });
}

TEST_F(Assignment, IntegerArithmeticInRegisters) {
  check_code({
      {"J = I + 5", "MOV EAX%,I; ADD EAX%,=5; MOV J,EAX%"},
      {"K = J", "MOV K,EAX%"},  // the register carried J into this statement
      {"I = J*K/N", "IMUL EAX%,K; CDQ; IDIV N; MOV I,EAX%"},
      {"I = -M", "MOV ECX%,M; NEG ECX%; MOV I,ECX%"},
      {"I = J - K + N", "MOV EAX%,J; SUB EAX%,K; ADD EAX%,N; MOV I,EAX%"},
      {"I1 = J1/I1", "MOVB AL% ,J1; CBW; IDIVB I1; MOVB I1,AL%"},
      {"I2 = I1*J2", "MOVSXBH AX% ,AL%; IMULH AX% ,J2; MOVH I2,AX%"},  // I1 is in AL
      // INTEGER*2 and INTEGER*4 operands: the narrower one is widened.
      {"I = J + I2", "MOVSX EAX%,AX%; ADD EAX%,J; MOV I,EAX%"},
      {"I = M + J2", "MOVSX ECX%,J2; ADD ECX%,M; MOV I,ECX%"},
  });
}

TEST_F(Assignment, MultiplicationByConstants) {
  check_code({
      {"I = J*6", "MOV EAX%,J; LEA EAX%,[EAX%+EAX%*2]; SHL EAX%,1; MOV I,EAX%"},
      {"I = M*12", "MOV ECX%,M; LEA ECX%,[ECX%+ECX%*2]; SHL ECX%,2; MOV I,ECX%"},
      {"I = N*7", "MOV EAX%,N; LEA EDX%,[EAX%+EAX%*2]; LEA EAX%,[EDX%+EAX%*4]; MOV I,EAX%"},
      {"I = K*15", "MOV ECX%,K; LEA ECX%,[ECX%+ECX%*2]; LEA ECX%,[ECX%+ECX%*4]; MOV I,ECX%"},
      {"I = K*14", "MOV EAX%,K; IMUL EAX%,=14 (Long); MOV I,EAX%"},
      {"I = K*(-8)", "MOV ECX%,K; NEG ECX%; SHL ECX%,3; MOV I,ECX%"},
  });
}

TEST_F(Assignment, OverflowChecksCallOneSharedStub) {
  DRIVER.CHECK_LEVEL = 1;
  check_code({
      {"I = I + 1", "ADD I,=1; JNO *+7; CALL Label 131072"},
      {"J = I + K", "MOV EAX%,I; ADD EAX%,K; JNO *+7; CALL Label 131072; MOV J,EAX%"},
      {"I = -J", "NEG EAX%; JNO *+7; CALL Label 131072; MOV I,EAX%"},
      {"I = J/K", "MOV EAX%,J; CDQ; IDIV K; MOV I,EAX%"},
  });
  EXPECT_EQ(CODEGEN.FAILURE_CODES, std::vector<std::int32_t>{2});
  // At the end of the unit: one stub for the code, at the label the checks call.
  EMIT_FAILURE_STUBS();
  EXPECT_EQ(listed_code(), "Label 131072; PUSH =2 (Long); CALL FAIL1@");
}

// The register stands for the variable after the store only while it holds
// exactly the stored value: a value computed to 64 bits rounds on the store.
TEST_F(Assignment, RealValueStaysInST0AsAPhantomOnlyWhenStoredExactly) {
  check_code({
      {"X = Y*Z", "FLD Y; FMUL Z; FSTP X; WAIT"},
      {"W = X + 1.0", "FLD X; FADD =1.00000E+0 (Short); FSTP W; WAIT"},
      {"X = D", "DFLD D; FSTP X; WAIT"},
      {"W = X + 1.0", "FLD X; FADD =1.00000E+0 (Short); FSTP W; WAIT"},
      // A REAL widened to DOUBLE PRECISION is stored unrounded: the store of
      // E becomes FST and ST0 is E.
      {"E = A", "FLD A; DFSTP E; WAIT"},
      // A memory-to-memory move leaves the phantom alone.
      {"W = X", "MOV EAX%,X; MOV W,EAX%"},
      {"D = E + 1.0", "Un popping instruction at 0000002E; DFADD =1.00000E+0 (Long); DFSTP D; WAIT"},
  });
  // DFSTP qword [EBP-x] (DD 5D) became DFST (DD 55).
  EXPECT_EQ(code_image[0x2E], 0xDD);
  EXPECT_EQ(code_image[0x2F], 0x55);
}

TEST_F(Assignment, RealArithmeticOnTheCoprocessor) {
  check_code({
      {"X = -Y + Z", "FLD Z; FSUB Y; FSTP X; WAIT"},
      {"X = 2.0", "MOV X,=1073741824"},
      {"D = 2.5D0", "MOV D,=0; MOV D[4],=1074003968"},
      {"Y = I2*A - I", "FILDH I2; FMUL A; FISUB I; FSTP Y; WAIT"},
      {"Y = I1 + B", "MOVSXB EAX%,I1; MOV T#0034,EAX%; FILD T#0034; FADD B; FSTP Y; WAIT"},
      // Values found on the x87 stack are combined there; Y was computed,
      // rounded by its store, and is read back from memory.
      {"X = ((A+B)*(C+X))/((Y+Z)*(W+A))",
       "FLD A; FADD W; FLD Y; FADD Z; FMULP ST(1),ST(0); FLD C; FADD X; FLD A; FADD B; FMULP ST(1),ST(0); "
       "FDIVRP ST(1),ST(0); FSTP X; WAIT"},
  });
}

TEST_F(Assignment, SquaresUnderOptimiseUseST0Itself) {
  OPTIONS.optimise = 1;  // the statements are still compiled in one pass here
  check_code({{"X = A*A", "FLD A; FMUL ST(0),ST(0); FSTP X; WAIT"}});
}

TEST_F(Assignment, NinthX87ValueStoresTheDeepestTemporaryFirst) {
  for (const char* name : {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9"}) variable(name, R4TYPE);
  std::string listing =
      code("X = ((((((((P1+A)/(P2+A))/(P3+A))/(P4+A))/(P5+A))/(P6+A))/(P7+A))/(P8+A))/(P9+A)");
  // Eight sums sit on the stack when the ninth is loaded: ST7 goes to memory first.
  EXPECT_NE(listing.find("FADD P2; FDECSTP; FSTP T#"), std::string::npos) << listing;
  // Every divisor is used once, from the stack or from memory.
  std::size_t divisions = 0;
  for (std::size_t at = listing.find("FDIV"); at != std::string::npos; at = listing.find("FDIV", at + 1))
    ++divisions;
  EXPECT_EQ(divisions, 8u) << listing;
}

TEST_F(Assignment, ComplexSumsStayOnTheStackAndMovesAreMemoryMoves) {
  check_code({
      {"Z1 = Z2 + Z3", "FLD Z2[4]; FADD Z3[4]; FLD Z2; FADD Z3; FSTP Z1; FSTP Z1[4]; WAIT"},
      {"Z1 = -Z2 + Z3", "FLD Z3[4]; FSUB Z2[4]; FLD Z3; FSUB Z2; FSTP Z1; FSTP Z1[4]; WAIT"},
      {"Z1 = Z2", "MOV EAX%,Z2[4]; MOV ECX%,Z2; MOV Z1[4],EAX%; MOV Z1,ECX%"},
      {"Z1 = (1.0, 2.0)", "MOV Z1,=1065353216; MOV Z1[4],=1073741824"},
  });
}

TEST_F(Assignment, CharacterMovesTruncateAndFillWithBlanks) {
  variable("S1", CHTYPE, 1);
  variable("S4", CHTYPE, 4);
  variable("S8", CHTYPE, 8);
  variable("T8", CHTYPE, 8);
  variable("S10", CHTYPE, 10);
  variable("S40", CHTYPE, 40);
  check_code({
      {"S8 = T8", "MOV EAX%,T8[4]; MOV ECX%,T8; MOV S8[4],EAX%; MOV S8,ECX%"},
      {"S4 = S8", "MOV EAX%,S8; MOV S4,EAX%"},
      {"S1 = S10", "MOVB AL% ,S10; MOVB S1,AL%"},
      {"S4 = 'WXYZ'", "MOV S4,=1515804759"},
      {"S8 = 'ABCDEFGH'", "MOV S8,=1145258561; MOV S8[4],=1212630597"},
      {"S10 = S40", "LEA EDI%,S10; LEA ESI%,S40; MOVSH; MOVS; MOVS"},
      {"S40 = S10",
       "LEA EDI%,S40; LEA ESI%,S10; MOVSH; MOVS; MOVS; MOV EAX%,=538976288; STOSH; MOV ECX%,=7; REP; STOS"},
      {"S10 = ' '", "LEA EDI%,S10; MOV EAX%,=538976288; STOSH; STOS; STOS"},
      {"S40 = ' '", "LEA EDI%,S40; MOV EAX%,=538976288; MOV ECX%,=10; REP; STOS"},
  });
}

TEST_F(Assignment, Conversions) {
  check_code({
      {"X = I", "FILD I; FSTP X; WAIT"},
      {"X = I1", "MOVSXB EAX%,I1; MOV T#001C,EAX%; FILD T#001C; FSTP X; WAIT"},
      {"I = I1", "MOVSXB ECX%,AL%; MOV I,ECX%"},
      {"I1 = I", "MOVB DL% ,CL%; MOVB I1,DL%"},
      {"I2 = I", "MOVH AX% ,CX%; MOVH I2,AX%"},
      // Complex to real takes the real part; real to complex stores a zero
      // imaginary part first.
      {"X = Z1", "FLD Z1; FSTP X; WAIT"},
      {"Z1 = Y", "FLDZ; FSTP Z1[4]; FLD Y; FSTP Z1; WAIT"},
  });
}

TEST_F(Assignment, NarrowingUnderCheckTestsTheRange) {
  DRIVER.CHECK_LEVEL = 1;
  check_code({
      {"I1 = I",
       "MOV EAX%,I; MOVB CL% ,AL%; ADD EAX%,=128; CMP EAX%,=255; JBE *+7; CALL Label 131072; MOVB I1,CL%"},
      {"I2 = J",
       "MOV EAX%,J; MOVH DX% ,AX%; ADD EAX%,=32768; CMP EAX%,=65535; JBE *+7; CALL Label 131072; "
       "MOVH I2,DX%"},
      {"J1 = I2", "MOVB AL% ,DL%; ADDH DX% ,=128; CMPH DX% ,=255; JBE *+7; CALL Label 131072; MOVB J1,AL%"},
  });
}

TEST_F(Assignment, RealToIntegerTruncates) {
  check_code({
      {"I = X",
       "FLD X; FLDCW __CONTROL_WORD[2] ;Set truncate toward zero mode; FISTP T#0014; WAIT; "
       "FLDCW __CONTROL_WORD ;Reset rounding control word; MOV EAX%,T#0014; MOV I,EAX%"},
      // A 1-byte target takes the low byte of a 2-byte temporary.
      {"I1 = D",
       "DFLD D; FLDCW __CONTROL_WORD[2] ;Set truncate toward zero mode; FISTPH T#0014; WAIT; "
       "FLDCW __CONTROL_WORD ;Reset rounding control word; MOVB CL% ,T#0014; MOVB I1,CL%"},
  });
}

TEST_F(Assignment, ComplexProductsAndQuotientsCallTheRunTime) {
  check_code({
      {"Z1 = Z2*Z3", "FLD Z2[4]; FLD Z2; FLD Z3[4]; FLD Z3; CALL CMPY@@; FSTP Z1; FSTP Z1[4]; WAIT"},
      {"Z1 = Z2/Z3*Z1",
       "FLD Z2[4]; FLD Z2; FLD Z3[4]; FLD Z3; CALL CDIV@@; FSTP T#0030; FSTP T#0030[4]; WAIT; "
       "FLD T#0030[4]; FLD T#0030; FLD Z1[4]; FLD Z1; CALL CMPY@@; FSTP Z1; FSTP Z1[4]; WAIT"},
  });
}

TEST_F(Assignment, CharacterMovesOfLengthsKnownOnlyAtRunTime) {
  variable("S10", CHTYPE, 10);
  declare_dummy("SD", CHTYPE, 12).CHLEN = INT32_MIN;  // CHARACTER*(*)
  check_code({
      {"SD = S10",
       "MOV EAX%,Address of SD; LEA EDI%,[EAX%]; LEA ESI%,S10; MOV EDX%,=10; MOV ECX%,Character length of "
       "SD; "
       "CALL CCOPY@"},
      {"SD = ' '",
       "MOV EAX%,Address of SD; LEA EDI%,[EAX%]; MOV ECX%,Character length of SD; MOVB AL% ,=32; REP; STOSB"},
  });
  // Under the check options the target's address goes through its checking
  // word, and the run time's move checks the lengths too.
  DRIVER.CHECK_LEVEL = 1;
  check_code(
      {{"SD = S10",
        "MOV EAX%,Alternate address of SD; DB 3E ;DS: #GP if arg invalid; TEST [EAX%],EAX%; "
        "LEA EDI%,[EAX%]; LEA ESI%,S10; MOV EDX%,=10; MOV ECX%,Character length of SD; CALL CHECK_CCOPY@"}});
}

}  // namespace
