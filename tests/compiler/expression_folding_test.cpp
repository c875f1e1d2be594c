// Reductions, simplification and folding as the parser applies them:
// arithmetic normal forms and their optimising rewrites, powers, division,
// relations, logical folding, concatenation, assignments and record sharing.
#include <string>

#include "compiler/driver/tokens.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/symbol_marks.h"
#include "expression_fixture.h"

namespace {

using namespace korvo;
using compiler_test::ExpressionTest;

// The names cover the numeric, logical and character types, so a row can mix types by its choice
// of names. S, T and W have the lengths 10, 5 and 7 that the character tests count with.
class Simplification : public ExpressionTest {
 protected:
  void SetUp() override {
    ExpressionTest::SetUp();
    for (const char* name : {"X", "Y", "Z", "A", "B", "C"}) declare(name, R4TYPE);
    for (const char* name : {"I", "J", "K", "M", "Q"}) declare(name, I4TYPE);
    for (const char* name : {"I2", "J2"}) declare(name, I2TYPE);
    for (const char* name : {"L1", "L2"}) declare(name, L4TYPE);
    declare("DD", R8TYPE);
    declare("CC", C8TYPE);
    declare("CZ", C16TYPE);
    declare("S", CHTYPE, 10);
    declare("T", CHTYPE, 5);
    declare("W", CHTYPE, 7);
    // Assigning H3 as a whole turns the local variable into an external function; the type has to
    // be put in again.
    declare("F", R4TYPE).H3 = EXTERNAL_FUNCTION_USAGE | (R4TYPE << TYPE_SHIFT);
    declare_intrinsic("IAND");
    declare_intrinsic("INTS");
  }

};

TEST_F(Simplification, ArithmeticNormalForm) {
  // In sums 9 marks an added and 10 a subtracted operand, and 8 marks a factor. Reals appear as
  // their bits: X - 3 + 1 leaves -2.0, which is C0000000. In an argument list X + 0 must not
  // shrink to X, since the function would then receive the variable itself.
  check({
      {"3 + 4 - 2", "5/I4"},
      {"X - 3 + 1", "Plus/Minus:R4(9 X, 9 C0000000/R4)"},
      {"X + 0", "X"},
      {"X * 0", "00000000/R4"},
      {"X * 1", "X"},
      {"X - X", "00000000/R4"},
      {"X + Y - X", "Y"},
      {"I + I", "Multiplication:I4(8 I, 8 2/I4)"},
      {"X + X", "Plus/Minus:R4(9 X, 9 X)"},
      {"Y - X", "Plus/Minus:R4(9 Y, 10 X)"},
      {"I - J + 2*3", "Plus/Minus:I4(9 I, 10 J, 9 6/I4)"},
      {"X + I", "Plus/Minus:R4(9 I, 9 X)"},
      {"I2 + 1S", "Plus/Minus:I2(9 I2, 9 1/I2)"},
      {"I2 + 1", "Plus/Minus:I4(9 I2, 9 1/I4)"},
      {"CC + CZ", "Plus/Minus:C16(9 Type conversion:C16(CC), 9 CZ)"},
      // Constants sort last, so that equal sums meet and are shared.
      {"(3 + X) * (X + 3)", "Multiplication:R4(8 1=Plus/Minus:R4(9 X, 9 40400000/R4), 8 @1)"},
      // In an argument list the constants stay.
      {"F(X + 0)", "Call record:R4(1 F, Plus/Minus:R4(9 X, 9 00000000/R4))"},
      {"F(X * 1)", "Call record:R4(1 F, Multiplication:R4(8 X, 8 3F800000/R4))"},
      // Without optimisation the products stay as they are.
      {"2*I + 2*J + 6",
       "Plus/Minus:I4(9 Multiplication:I4(8 I, 8 2/I4), 9 Multiplication:I4(8 J, 8 2/I4), 9 6/I4)"},
  });
}

TEST_F(Simplification, ComplexOperandsMixedWithOthers) {
  // The operands that are not complex are gathered into a real sum first. For CC - X - Y the sign
  // moves outside, giving CC - (X + Y). DD needs more precision than C8 has, so CC is widened to
  // C16.
  check({
      {"CC + X + 1.0", "Complex arith:C8(9 CC, 9 Plus/Minus:R4(9 X, 9 3F800000/R4))"},
      {"CC - X - Y", "Complex arith:C8(9 CC, 10 Plus/Minus:R4(9 X, 9 Y))"},
      {"CC + DD", "Complex arith:C16(9 Type conversion:C16(CC), 9 DD)"},
      {"CC * I", "Complex arith:C8(8 CC, 8 Type conversion:R4(I))"},
  });
  OPTIONS.noansi = 0;
  check({{"CC + DD", "", "*** Double precision and complex variables must not be mixed\n"}});
}

TEST_F(Simplification, OptimisingRewrites) {
  DRIVER.OPTIMISE_REQUESTED = 1;
  OPTIONS.optimise = 1;
  // 2*I + 2*J + 6 becomes (I + J + 3) * 2, since 6 / 2 = 3, and ((Q*3) + 5) * 2 is multiplied out
  // to Q*6 + 10. I2 + INTS(I) can be formed in 32 bits because the low 16 bits of a sum depend on
  // nothing but the low 16 bits of its terms.
  check({
      {"2*I + 2*J + 6", "Multiplication:I4(8 Plus/Minus:I4(9 I, 9 J, 9 3/I4), 8 2/I4)"},
      {"2*I + 4*J + 6",
       "Plus/Minus:I4(9 Multiplication:I4(8 I, 8 2/I4), 9 Multiplication:I4(8 J, 8 4/I4), 9 6/I4)"},
      // 7 is not divisible by 2, but the equal factors of the products merge.
      {"2*I + 2*J + 7", "Plus/Minus:I4(9 Multiplication:I4(8 Plus/Minus:I4(9 I, 9 J), 8 2/I4), 9 7/I4)"},
      {"M + Q*3 - K*3", "Plus/Minus:I4(9 Multiplication:I4(8 Plus/Minus:I4(9 Q, 10 K), 8 3/I4), 9 M)"},
      {"-X + 0", "Plus/Minus:R4(10 X)"},
      {"((Q*3) + 5) * 2", "Plus/Minus:I4(9 Multiplication:I4(8 Q, 8 6/I4), 9 10/I4)"},
      {"Q*3 + Q", "Multiplication:I4(8 Q, 8 4/I4)"},
      {"Q*3 - Q", "Multiplication:I4(8 Q, 8 2/I4)"},
      {"I*(J*K)", "Multiplication:I4(8 I, 8 J, 8 K)"},
      {"I - (J - K)", "Plus/Minus:I4(9 I, 10 J, 9 K)"},
      // A short sum of converted wider values is formed wide and converted once.
      {"I2 + INTS(I)", "Type conversion:I2(Plus/Minus:I4(9 I2, 9 I))"},
      {"I2 + INTS(I) + INTS(J)", "Type conversion:I2(Plus/Minus:I4(9 I2, 9 I, 9 J))"},
      // Reals are not rewritten.
      {"2*X + 2*Y", "Plus/Minus:R4(9 Multiplication:R4(8 X, 8 40000000/R4), 9 Multiplication:R4(8 Y, 8 40000000/R4))"},
  });
}

TEST_F(Simplification, RegisterIncrementsOfLoopVariables) {
  // Without this "@" would not count as a letter, and SBI4@ could not be read as one name.
  DRIVER.TOKEN_CODE_TABLE['@'] = LETTER_CLASS + '@';
  declare_intrinsic("SBI4@");
  check({{"SBI4@(-4S) = SBI4@(-4S) + 1",
          "Equals triple:I4(1=Sbi2@/sbi4@:I4(-4/I2), 4 Plus/Minus:I4(9 @1, 9 1/I4))"}});
  // This flag is enough for the rewrite; OPTIONS.optimise stays untouched. An increment shows as 9
  // before the amount, with I + 2 gathered into one sum, while a plain assignment has no operator
  // word.
  DRIVER.OPTIMISE_REQUESTED = 1;
  check({{"SBI4@(-4S) = SBI4@(-4S) + 1", "Reg@:I4(-4/I2, 9 1/I4)"},
         {"SBI4@(-4S) = SBI4@(-4S) + I + 2", "Reg@:I4(-4/I2, 9 Plus/Minus:I4(9 I, 9 2/I4))"},
         {"SBI4@(-4S) = I", "Reg@:I4(-4/I2, I)"}});
}

TEST_F(Simplification, PowersAndDivision) {
  // A power of 0 gives 1 in the type of the base. Integer 2**(-1) is one half cut to 0, while the
  // real one is 0.5, or 3F000000. 2**31 is refused because the largest I4 is 2147483647. 11 marks
  // a divisor.
  check({
      {"X**0", "3F800000/R4"},
      {"I2**0", "1/I2"},
      {"X**1", "X"},
      {"X**2", "Multiplication:R4(8 X, 8 X)"},
      {"X**3", "Multiplication:R4(8 X, 8 X, 8 X)"},
      {"2**10", "1024/I4"},
      {"2**(-1)", "0/I4"},
      {"2.0**(-1)", "3F000000/R4"},
      {"(-1)**7", "-1/I4"},
      {"0**(-1)", "", "*** Constant expression value out of range for data type\n"},
      {"2**31", "", "*** Constant expression value out of range for data type\n"},
      {"7/9", "0/I4", "WARNING - Result of constant integer division is zero\n"},
      {"-7/2", "-3/I4"},
      // x/x is 1 only for integers: a real x may be 0, infinite or a NaN.
      {"I/I", "1/I4"},
      {"X/X", "Division:R4(X, 11 X)"},
      {"X/1", "X"},
      {"I/1.0", "Type conversion:R4(I)"},
      {"X/0", "", "*** Expression contains divide by zero\n"},
      {"I/X", "Division:R4(Type conversion:R4(I), 11 X)"},
      {"CC/X", "Complex arith:C8(CC, 11 X)"},
      {"CC/DD", "Complex arith:C16(Type conversion:C16(CC), 11 DD)"},
      {"CZ/CC", "Division:C16(CZ, 11 Type conversion:C16(CC))"},
  });
}

TEST_F(Simplification, PowersThatCallTheRunTimeRoutines) {
  // A variable exponent cannot be expanded into factors, and neither is the real constant 2.0,
  // although the integer 2 is. X**1 as an argument still calls the routine, so that the function
  // cannot change X through it.
  check({
      {"I**J", "Call record:I4(XXJJ@@, I, J)"},
      {"X**I", "Call record:R4(XXRJ@@, X, I)"},
      {"CC**2.0", "Call record:C8(XXCR@, CC, 40000000/R4)"},
      {"I2**J2", "Call record:I2(XXII@@, I2, J2)"},
      // In an argument list the power is a value of its own.
      {"F(X**1)", "Call record:R4(1 F, Call record:R4(XXRJ@@, X, 1/I4))"},
  });
  // The option changes the routine for real powers; the integer power keeps its name.
  OPTIONS.weitek = 1;
  check({{"X**Y", "Call record:R4(XXRR@@W, X, Y)"}, {"I**J", "Call record:I4(XXJJ@@, I, J)"}});
}

TEST_F(Simplification, Relations) {
  check({
      {"I2 .EQ. 5", "Logical compare<14>:L4(I2, 14 5/I2)"},
      {"I2 .EQ. 40000", "Logical compare<14>:L4(Type conversion:I4(I2), 14 40000/I4)"},
      {"5 .LT. I", "Logical compare<16>:L4(I, 16 5/I4)"},
      {"'AB' .EQ. I", "Logical compare<14>:L4(I, 14 538985025/I4)"},
      {"1 .LT. 2", "00000001/L4"},
      {"2.5 .LE. 1", "00000000/L4"},
      {"'AB' .LT. 'AB '", "00000000/L4"},
      {"'A' .LT. 'B'", "00000001/L4"},
      {"X .EQ. Y", "Logical compare<14>:L4(X, 14 Y)",
       "WARNING - The use of .EQ. or .NE. with non-integer operands can produce\nmisleading results\n"},
      {"CC .LT. CC", "", "*** Complex quantities may only be compared by .EQ. or .NE.\n"},
      // Complex constants compare part by part: zeros of either sign are equal.
      {"(-0.0, 0.0) .EQ. (0.0, 0.0)", "00000001/L4",
       "WARNING - The use of .EQ. or .NE. with non-integer operands can produce\nmisleading results\n"},
      {"(0.0, 1.0) .NE. (0.0, -1.0)", "00000001/L4",
       "WARNING - The use of .EQ. or .NE. with non-integer operands can produce\nmisleading results\n"},
      // Character relations: lengths in the operator words, a short constant padded.
      {"S .EQ. 'AB'", "Logical compare<14>:L4(10 S, 10 'AB        '/CH)"},
      {"'AB' .LT. S", "Logical compare<16>:L4(10 S, 10 'AB        '/CH)"},
      {"S .NE. '   '", "Logical compare<17>:L4(10 S, 1 ' '/CH)"},
      {"(I .LT. J) .AND. (I .LT. J)",
       "And record:L4(18 Logical compare<12>:L4(I, 12 J), 18 Logical compare<12>:L4(I, 12 J))"},
  });
  OPTIONS.noansi = 0;
  check({{"'AB' .EQ. I", "", "*** \".EQ.\" has incompatible operands\n"}});
}

TEST_F(Simplification, TestUnderMaskInConditions) {
  // In a condition the outcome of the masking is enough, so no logical value has to be formed. The
  // word 1 distinguishes .NE. 0 from .EQ. 0; a comparison with 1 is not a test for zero and keeps
  // its And record.
  EXPR.DO_IF_MODE = 1;
  check({
      {"IAND(M, 4) .NE. 0", "test under mask:L4(1 M, 4/I4)"},
      {"IAND(M, 4) .EQ. 0", "test under mask:L4(M, 4/I4)"},
      {"IAND(M, 4) .EQ. 1", "Logical compare<14>:L4(And record:I4(18 M, 18 4/I4), 14 1/I4)"},
  });
  EXPR.DO_IF_MODE = 0;
  check({{"IAND(M, 4) .NE. 0", "Logical compare<17>:L4(And record:I4(18 M, 18 4/I4), 17 0/I4)"}});
}

TEST_F(Simplification, LogicalFolding) {
  // A constant that decides the result replaces the whole expression, whatever L1 holds. A neutral
  // one, such as .TRUE. in .AND., is kept and sorted behind the variables.
  check({
      {"L1 .AND. .FALSE.", "00000000/L4"},
      {"L1 .OR. .TRUE.", "00000001/L4"},
      {"L1 .AND. .TRUE.", "And record:L4(18 L1, 18 00000001/L4)"},
      {".TRUE. .NEQV. .TRUE.", "00000000/L4"},
      {".TRUE. .EQV. .FALSE.", "00000000/L4"},
      {".NOT. .TRUE.", "00000000/L4"},
      {"L1 .OR. .FALSE. .OR. L2", "Or record:L4(19 L1, 19 L2, 19 00000000/L4)"},
  });
}

TEST_F(Simplification, Concatenation) {
  // The first operand's word is the total length, which the closing I4 constant repeats; later
  // operands have 6. S, T and W give 10 + 5 + 7 = 22. Neighbouring constants are joined first, so
  // 'AB' // 'CD' // S counts 4 + 10 = 14.
  check({
      {"'AB' // 'CD' // S", "Concatenation:CH(14 'ABCD'/CH, 6 S, 14/I4)"},
      {"'AB' // 'CD'", "'ABCD'/CH"},
      {"(S // T) // W", "Concatenation:CH(22 S, 6 T, 6 W, 22/I4)"},
      {"S // 1", "", "*** \"//\" has operand(s) of the wrong type\n"},
  });
}

TEST_F(Simplification, CharacterAssignments) {
  // The operator words are lengths, 5 for T and the length of the value beside it. S alone has 10
  // characters and fills T, so W and 'XYZ' behind it are never used. A constant that is too short
  // is padded at once.
  check({
      {"S = S // 'X'", "", "*** The same character operand must not appear on both sides of an\nassignment\n"},
      {"S = S", "", "*** The same character operand must not appear on both sides of an\nassignment\n"},
      {"T = 'ABCDEFG'", "Equals triple:CH(5 T, 7 'ABCDEFG'/CH)",
       "WARNING - At most 5 character(s) of this constant will be used\n"},
      {"T = 'AB'", "Equals triple:CH(5 T, 5 'AB   '/CH)"},
      {"T = S // W", "Equals triple:CH(5 T, 17 Concatenation:CH(17 S, 6 W, 17/I4))",
       "WARNING - The last operand of this concatenation will never be used\n"},
      {"T = S // W // 'XYZ'", "Equals triple:CH(5 T, 20 Concatenation:CH(20 S, 6 W, 6 'XYZ'/CH, 20/I4))",
       "WARNING - The last 2 operands of this concatenation will never be used\n"},
  });
}

TEST_F(Simplification, ArithmeticAssignments) {
  // The Equals triple has the type of both sides combined: R4 for I = X, although an I4 is stored.
  // I = I2*J2 takes a multiplication with a 32-bit product, as 300 * 200 = 60000 does not fit in
  // 16 bits.
  check({
      {"I = X", "Equals triple:R4(I, 4 Type conversion:I4(X))"},
      {"I = 2.7", "Equals triple:R4(I, 4 2/I4)"},
      {"X = I2*J2", "Equals triple:R4(X, 4 Type conversion:R4(Multiplication:I2(8 I2, 8 J2)))"},
      {"I = I2*J2", "Equals triple:I4(I, 4 Special multiply:I4(8 I2, 8 J2))"},
      {"I = INTS(I)", "Equals triple:I4(I, 4 I)"},
      {"I2 = 40000", "", "*** Constant expression value out of range for required conversion\n"},
      {"I = L1", "", "*** \"=\" has incompatible operands\n"},
      {"L1 = I", "", "*** \"=\" has incompatible operands\n"},
      {"5 = X", "", "*** The left hand side of an assignment must not be constant\n"},
      {"I = 'AB'", "Equals triple:I4(I, 4 538985025/I4)"},
  });
  EXPECT_EQ(EXPR.CHARACTER_TRUNCATION, 0);
  // 'ABC' is cut to its first two characters, the bytes 41 42, or 16961. The 'AB' stored in an I4
  // above was merely padded, which does not count as truncation.
  check({{"I2 = 'ABC'", "Equals triple:I2(I2, 4 16961/I2)"}});
  EXPECT_EQ(EXPR.CHARACTER_TRUNCATION, 1);  // reported once at the statement's end
  // 1.5 is exact in R4, so the flag records the narrower type and not a loss of value.
  check({{"X = 1.5D0", "Equals triple:D8(X, 4 3FC00000/R4)"}});
  EXPECT_EQ(EXPR.DOUBLE_TRUNCATION, 1);
  parse("X = X");
  EXPECT_EQ(EXPR.SELF_ASSIGNMENT, 1);
}

TEST_F(Simplification, AVariableInItsOwnValueBeforeItIsSet) {
  SYMBOL_ENTRY& counter = declare("N", I4TYPE);
  // The right side is examined before the assignment marks N as set, so the same text warns the
  // first time and passes the second.
  check({{"N = N + 1", "Equals triple:I4(N, 4 Plus/Minus:I4(9 N, 9 1/I4))",
          "WARNING - N has not been given an initial value (see -undef and -only_undef\noptions)\n"}});
  EXPECT_TRUE(counter.H3A & H3A_SET);
  check({{"N = N + 1", "Equals triple:I4(N, 4 Plus/Minus:I4(9 N, 9 1/I4))"}});
  SYMBOL_ENTRY& other = declare("NN", I4TYPE);
  check({{"NN = 1", "Equals triple:I4(NN, 4 1/I4)"}});
  EXPECT_TRUE(other.H3A & H3A_SET);
}

TEST_F(Simplification, SharingOfIdenticalRecords) {
  check({
      {"Y = A*B/(C-A*B)",
       "Equals triple:R4(Y, 4 Division:R4(1=Multiplication:R4(8 A, 8 B), 11 Plus/Minus:R4(9 C, 10 @1)))"},
      {"(A+B)*(A-B)", "Multiplication:R4(8 Plus/Minus:R4(9 A, 9 B), 8 Plus/Minus:R4(9 A, 10 B))"},
  });
  // Only the first 26 records of an expression are offered for sharing.
  auto products = [this](int count) {
    std::string text;
    for (int k = 1; k <= count; ++k) {
      const std::string name = "V" + std::to_string(k);
      if (k > 1) text += "+";
      text += name + "*" + name;
    }
    return text + "+V1*V1";
  };
  for (int k = 1; k <= 26; ++k) declare("V" + std::to_string(k), I4TYPE);
  const std::string shared = parse(products(25));
  EXPECT_NE(shared.find("1=Multiplication:I4(8 V1, 8 V1)"), std::string::npos) << shared << console();
  const std::string unshared = parse(products(26));
  EXPECT_EQ(unshared.find("1="), std::string::npos) << unshared;
}

}  // namespace
