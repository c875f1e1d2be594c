// Array elements, substrings, function references and intrinsic functions
// compiled in line.
#include "compiler/driver/pools.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/driver/tokens.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/intrinsic_table.h"
#include "compiler/expr/symbol_marks.h"
#include "compiler/expr/tree_building.h"
#include "expression_fixture.h"

namespace {

using namespace korvo;
using compiler_test::ExpressionTest;

// Compiles single expressions and compares the dumped tree and the messages of each with the
// expected text. SetUp declares the symbols they share: scalars of several types, character
// variables of length 10 and 7, and arrays with lower bound 1. An array or substring node shows
// its base, the variable part of the offset, the constant part in bytes and the character length,
// with "-" for a part that is absent. "1=" names a node that "@1" uses again. State such as the
// first call of a function lasts from row to row, so the order of rows can matter.
class References : public ExpressionTest {
 protected:
  void SetUp() override {
    ExpressionTest::SetUp();
    for (const char* name : {"X", "Y"}) declare(name, R4TYPE);
    for (const char* name : {"I", "J", "K"}) declare(name, I4TYPE);
    for (const char* name : {"I2", "J2"}) declare(name, I2TYPE);
    declare("L1", L4TYPE);
    declare("S", CHTYPE, 10);
    declare("W7", CHTYPE, 7);
    declare_array("A", R4TYPE, {{1, 10}});
    declare_array("B", R4TYPE, {{1, 10}, {1, 20}});
    declare_array("W", CHTYPE, {{1, 10}}, 8);
  }
};

// Constant parts of subscripts are folded with the lower bounds into one byte offset. A(3) gives
// (3 - 1) * 4 = 8; A(I+1) gives 4 - 4 = 0, shown as "-"; A(I-2) gives -8 - 4 = -12. For B(I,J) the
// bounds take off (1 + 10) * 4 = 44, and B(2,3) is (1 + 2 * 10) * 4 = 84. B(3,I) keeps its 3 in
// the variable part, beside the full -44.
TEST_F(References, ArrayElements) {
  check({
      {"A(3)", "Array/substring:R4(A, -, 8/I4, -)"},
      {"A(I+1)", "Array/substring:R4(A, A.s.f.d.:I4(4 I), -, -)"},
      {"A(I-2)", "Array/substring:R4(A, A.s.f.d.:I4(4 I), -12/I4, -)"},
      {"A(I+1) + A(I+1)", "Plus/Minus:R4(9 1=Array/substring:R4(A, A.s.f.d.:I4(4 I), -, -), 9 @1)"},
      {"B(I,J)",
       "Array/substring:R4(B, A.s.f.d.:I4(4 Plus/Minus:I4(9 Multiplication:I4(8 J, 8 10/I4), 9 I)), -44/I4, -)"},
      {"B(I2,J2)",
       "Array/substring:R4(B, A.s.f.d.:I4(4 Plus/Minus:I4(9 Special multiply:I4(8 J2, 8 10/I2), "
       "9 Type conversion:I4(I2))), -44/I4, -)"},
      {"B(2,3)", "Array/substring:R4(B, -, 84/I4, -)"},
      {"B(3,I)", "Array/substring:R4(B, A.s.f.d.:I4(4 Plus/Minus:I4(9 Multiplication:I4(8 I, 8 10/I4), 9 3/I4)), "
                 "-44/I4, -)"},
      {"W(I)", "Array/substring:CH(W, A.s.f.d.:I4(1 Multiplication:I4(8 I, 8 8/I4)), -8/I4, 8/I4)"},
      {"A(1.5)", "", "*** A has non-integer subscript(s)\n"},
      {"B(1)", "", "*** B must be used with 2 subscript(s)\n"},
      {"X = A", "", "*** A is an array name which must be used with 1 subscript(s) in this\ncontext\n"},
  });
}

TEST_F(References, EqualSubscriptsOfArraysOfOneShapeShareTheirOffsets) {
  declare_array("AQ", R4TYPE, {{1, 20}});
  declare_array("AD", R8TYPE, {{1, 30}});
  check({
      {"A(I+3) + AQ(I+3)",
       "Plus/Minus:R4(9 Array/substring:R4(A, 1=A.s.f.d.:I4(4 I), 8/I4, -), 9 Array/substring:R4(AQ, @1, 8/I4, -))"},
      {"A(I+3) + AD(I+3)",
       "Plus/Minus:D8(9 Array/substring:R4(A, A.s.f.d.:I4(4 I), 8/I4, -), "
       "9 Array/substring:D8(AD, A.s.f.d.:I4(8 I), 16/I4, -))"},
  });
}

TEST_F(References, SubscriptChecks) {
  DRIVER.CHECK_LEVEL = 2;
  check({
      {"A(11)", "Array/substring:R4(A, -, 40/I4, -)", "*** Subscript 1 of array A is out of range\n"},
      {"B(11,1)", "Array/substring:R4(B, -, 40/I4, -)", "*** Subscript 1 of array B is out of range\n"},
      {"A(I)", "Array/substring:R4(A, A.s.f.d.:I4(4 New val@:I4(11 New val@:I4(11 I, 15 1/I4), 13 10/I4)), -4/I4, -)"},
      {"A(I+1)", "Array/substring:R4(A, A.s.f.d.:I4(4 New val@:I4(11 New val@:I4(11 I, 15 0/I4), 13 9/I4)), -, -)"},
  });
  // At level 1 constant subscripts of B are judged together by the element they reach. B(11,1) is
  // element 11 of 200 and passes, although its first subscript is too large; B(11,20) has offset
  // (10 + 19 * 10) * 4 = 800, just past the array's 800 bytes. A, with one dimension, is checked
  // as at level 2.
  DRIVER.CHECK_LEVEL = 1;
  check({
      {"A(11)", "Array/substring:R4(A, -, 40/I4, -)", "*** Subscript 1 of array A is out of range\n"},
      {"B(11,20)", "Array/substring:R4(B, -, 800/I4, -)", "*** Subscript(s) of array B are out of range\n"},
      {"B(11,1)", "Array/substring:R4(B, -, 40/I4, -)"},
      {"A(I)", "Array/substring:R4(A, A.s.f.d.:I4(4 New val@:I4(11 New val@:I4(11 I, 15 1/I4), 13 10/I4)), -4/I4, -)"},
  });
  SYMBOL_ENTRY& unchecked = declare_array("AU", R4TYPE, {{1, 10}});
  unchecked.H3A |= H3A_NO_BOUND_CHECKS;
  check({{"AU(11)", "Array/substring:R4(AU, -, 40/I4, -)"}, {"AU(I)", "Array/substring:R4(AU, A.s.f.d.:I4(4 I), -4/I4, -)"}});
}

TEST_F(References, Substrings) {
  check({
      {"S(1:5)", "Array/subscript:CH(S, -, -, 5/I4)"},
      {"S(3:5)", "Array/subscript:CH(S, -, 2/I4, 3/I4)"},
      {"S(3:)", "Array/subscript:CH(S, -, 2/I4, 8/I4)"},
      {"S(:4)", "Array/subscript:CH(S, -, -, 4/I4)"},
      {"S(:)", "S"},
      {"S(I:I)", "Array/subscript:CH(S, A.s.f.d.:I4(1 I), -1/I4, 1/I4)"},
      {"S(I:J)", "Array/subscript:CH(S, A.s.f.d.:I4(1 I), -1/I4, Plus/Minus:I4(9 J, 10 I, 9 1/I4))"},
      {"S(I+2:I+4)", "Array/subscript:CH(S, A.s.f.d.:I4(1 I), 1/I4, 3/I4)"},
      {"W(K)(2:3)", "Array/subscript:CH(W, A.s.f.d.:I4(1 Multiplication:I4(8 K, 8 8/I4)), -7/I4, 2/I4)"},
      {"W(K)(2:3) // W(K)",
       "Concatenation:CH(10 Array/subscript:CH(W, 1=A.s.f.d.:I4(1 Multiplication:I4(8 K, 8 8/I4)), -7/I4, 2/I4), "
       "6 Array/substring:CH(W, @1, -8/I4, 8/I4), 10/I4)"},
      {"S(0:5)", "", "*** Lower substring expression out of range\n"},
      {"S(11:12)", "", "*** Lower substring expression out of range\n"},
      {"S(3:11)", "", "*** Upper substring expression out of range\n"},
      {"S(3:0)", "", "*** Upper substring expression out of range\n"},
      {"S(5:3)", "", "*** Lower substring expression > upper substring expression\n"},
      {"S(X:3)", "", "*** Substring expressions must be of type integer\n"},
  });
}

// The length is computed from the checked nodes, @2 for J and @1 for I, so it uses the same values
// that passed the checks. Constant limits are settled at compile time and leave no check in the
// tree.
TEST_F(References, SubstringChecks) {
  DRIVER.CHECK_LEVEL = 1;
  check({
      // J against the length, I against the checked J, and that against 1.
      {"S(I:J)",
       "Array/subscript:CH(S, A.s.f.d.:I4(1 1=New val@:I4(12 New val@:I4(10 I, 13 2=New val@:I4(17 J, 13 10/I4)), "
       "15 1/I4)), -1/I4, Plus/Minus:I4(9 @2, 10 @1, 9 1/I4))"},
      {"S(2:5)", "Array/subscript:CH(S, -, 1/I4, 4/I4)"},
  });
}

TEST_F(References, AssumedLengths) {
  // A length of -1 stands for (*). H3 is then overwritten as a whole, so the type has to be put in
  // again beside the dummy argument usage.
  SYMBOL_ENTRY& dummy = declare("D", CHTYPE, -1);
  dummy.H3 = DUMMY_ARGUMENT_USAGE | (CHTYPE << TYPE_SHIFT);
  declare("T10", CHTYPE, 10);
  declare_intrinsic("LEN");
  declare("F", R4TYPE).H3 = EXTERNAL_FUNCTION_USAGE | (R4TYPE << TYPE_SHIFT);
  // The actual length is known only at run time, so LEN(D) stays a node where a fixed length would
  // fold to a constant. The concatenation adds the 10 of T10 to it, but the same concatenation is
  // refused as an argument.
  check({
      // The length word counts what is known; the length operand adds the rest.
      {"T10 // D", "Concatenation:CH(10 T10, 6 D, Plus/Minus:I4(9 Character length of D, 9 10/I4))"},
      {"F(T10 // D)", "", "*** A character name whose length is (*) must not be used here\n"},
      {"D(2:5)", "Array/subscript:CH(D, -, 1/I4, -2147483643 4/I4)"},
      {"LEN(D)", "Character length of D"},
  });
  DRIVER.CHECK_LEVEL = 1;
  // 5 against the hidden length, 2 against the checked 5, then against 1.
  check({{"D(2:5)", "Array/subscript:CH(D, A.s.f.d.:I4(1 1=New val@:I4(12 New val@:I4(10 2/I4, 13 2=New val@:I4(17 "
                    "5/I4, 13 Type conversion:I4(Character length of D))), 15 1/I4)), -1/I4, -2147483643 "
                    "Plus/Minus:I4(9 @2, 10 @1, 9 1/I4))"}});
}

TEST_F(References, UserRangesOfValues) {
  SYMBOL_ENTRY& ranged = declare("IR", I4TYPE);
  ranged.H3A |= H3A_RANGE;
  // The limits live in an entry of their own, found by the word of the symbol they belong to. The
  // lookup leaves that entry in CURRENT_SYMBOL, which the next lines fill in, so no other lookup
  // may come between.
  LOOKUP_NUMBERED_ENTRY(WORD_OF(&ranged), RANGE_ENTRY_KIND);
  // H4 and H5 hold positions in the constant pool, not the limits themselves: one word is reserved
  // for each, then 10 is stored as the upper limit and 1 as the lower.
  DRIVER.CURRENT_SYMBOL->H4 = RESERVE_CONSTANT_TOP(1);
  DRIVER.CURRENT_SYMBOL->H5 = RESERVE_CONSTANT_TOP(1);
  SET_POOL_BITS(static_cast<std::int32_t>(DRIVER.CURRENT_SYMBOL->H4), 10);
  SET_POOL_BITS(static_cast<std::int32_t>(DRIVER.CURRENT_SYMBOL->H5), 1);
  const std::string outside = "*** The value assigned to IR is outside its user-specified range\n";
  // Both limits belong to the range: 10 and 1 pass, 11 and 0 are reported. The assignment is built
  // even then. A variable gets run-time checks instead, first against 10, then against 1.
  check({
      {"IR = 10", "Equals triple:I4(IR, 4 10/I4)"},
      {"IR = 1", "Equals triple:I4(IR, 4 1/I4)"},
      {"IR = 11", "Equals triple:I4(IR, 4 11/I4)", outside.c_str()},
      {"IR = 0", "Equals triple:I4(IR, 4 0/I4)", outside.c_str()},
      {"IR = J", "Equals triple:I4(IR, 4 New val@:I4(8 New val@:I4(8 J, 13 10/I4), 15 1/I4))"},
  });
}

TEST_F(References, FunctionArgumentsAgainstTheFirstReference) {
  auto external = [this](const char* name) -> SYMBOL_ENTRY& {
    SYMBOL_ENTRY& f = declare(name, R4TYPE);
    f.H3 = EXTERNAL_FUNCTION_USAGE | (R4TYPE << TYPE_SHIFT);
    return f;
  };
  external("F");
  external("G");
  // The first row for each function fixes what later rows are compared with, so the rows must keep
  // their order. F(X) sets one REAL argument, which F(1.0) matches and F(I) does not. The calls
  // are still built after a warning.
  check({
      {"F(X)", "Call record:R4(1 F, X)"},
      {"F(X, Y)", "Call record:R4(2 F, X, Y)",
       "WARNING - F must have 1 argument(s) for consistency with its first call in\nthis program unit\n"},
      {"F(1.0)", "Call record:R4(1 F, 3F800000/R4)"},
      {"F(I)", "Call record:R4(1 F, I)",
       "WARNING - Argument number 1 is inconsistent with previous call(s) of F in\nthis program unit\n"},
      // A whole array, an element and a plain value.
      {"G(A)", "Call record:R4(1 G, A)"},
      {"G(A(1))", "Call record:R4(1 G, Array/substring:R4(A, -, -, -))"},
      {"G(2.0)", "Call record:R4(1 G, 40000000/R4)"},
      {"G(I)", "Call record:R4(1 G, I)",
       "WARNING - Argument number 1 is inconsistent with previous call(s) of G in\nthis program unit\n"},
  });
  // The same whole array and plain value as for G, but without an array element between them: here
  // the plain value is inconsistent. An element fits both kinds, and after it G(2.0) was accepted.
  external("H");
  check({{"H(A)", "Call record:R4(1 H, A)"},
         {"H(2.0)", "Call record:R4(1 H, 40000000/R4)",
          "WARNING - Argument number 1 is inconsistent with previous call(s) of H in\nthis program unit\n"}});
  // F still has its first call from the rows above. With noansi at 0 the wrong number of arguments
  // is an error and no tree is built.
  OPTIONS.noansi = 0;
  check({{"F()", "", "*** F must have 1 argument(s) for consistency with its first call in this\nprogram unit\n"}});
}

TEST_F(References, FunctionsAsTargetsAndAssumedLengthResults) {
  declare("EF", NO_TYPE).H3 = EXTERNAL_FUNCTION_USAGE;
  declare("FT", R4TYPE).H3 = EXTERNAL_FUNCTION_USAGE | (R4TYPE << TYPE_SHIFT);
  // The caller must know how long the result is, so a character function declared with length (*)
  // cannot be called in an expression.
  SYMBOL_ENTRY& assumed = declare("CFS", CHTYPE, -1);
  assumed.H3 = EXTERNAL_FUNCTION_USAGE | (CHTYPE << TYPE_SHIFT);
  check({
      // An untyped function typed by its first letter at its use may be a
      // forgotten array.
      {"EF(I, 2) = 1", "", "*** Invalid assignment (Have you forgotten to dimension EF ?)\n"},
      {"FT(X) = 1", "", "*** The left hand side of this assignment is invalid\n"},
      {"S = CFS(1)", "", "*** The length of CFS must not be (*)\n"},
  });
}

TEST_F(References, RoutinesThatTakeAnyArguments) {
  // Makes "@" a letter for the scanner, so that VERUR@ is read as one name.
  DRIVER.TOKEN_CODE_TABLE['@'] = LETTER_CLASS + '@';
  declare("VERUR@", I4TYPE).H3 = EXTERNAL_FUNCTION_USAGE | (I4TYPE << TYPE_SHIFT);
  // One argument and then three draw no warning, unlike an ordinary external function, whose first
  // call fixes the number.
  check({{"VERUR@(I)", "Call record:I4(1 VERUR@, I)"}, {"VERUR@(I, J, K)", "Call record:I4(3 VERUR@, I, J, K)"}});
}

TEST_F(References, ArgumentsAreMarkedAndPassedAsValuesWhenBracketed) {
  SYMBOL_ENTRY& f = declare("F", R4TYPE);
  f.H3 = EXTERNAL_FUNCTION_USAGE | (R4TYPE << TYPE_SHIFT);
  SYMBOL_ENTRY& y = symbol("Y");
  // Brackets or a sign turn a variable into an expression, so the routine receives a value and
  // cannot change the variable: (X) becomes a sum of one term and (S) a concatenation of one
  // piece. Y is passed as itself.
  check({{"F((X), Y, (S), +I)",
          "Call record:R4(4 F, Plus/Minus:R4(9 X), Y, Concatenation:CH(10 S, 10/I4), Plus/Minus:I4(27 I))"}});
  // A bare argument may be assigned by the routine it is passed to, so the call counts as setting
  // Y.
  EXPECT_TRUE(y.H3A & H3A_SET);
  SYMBOL_ENTRY& by_value = declare("DV", I4TYPE);
  by_value.H3 = DUMMY_ARGUMENT_USAGE | (I4TYPE << TYPE_SHIFT) | H3_BY_VALUE;
  // With checks on, a dummy argument received by value is passed on as a value too, although it
  // has no brackets here.
  DRIVER.CHECK_LEVEL = 1;
  declare("G", R4TYPE).H3 = EXTERNAL_FUNCTION_USAGE | (R4TYPE << TYPE_SHIFT);
  check({{"G(DV)", "Call record:R4(1 G, Plus/Minus:I4(9 DV))"}});
}

TEST_F(References, UndefinedValueChecks) {
  OPTIONS.undef = 1;
  SYMBOL_ENTRY& hidden = declare("HID", R4TYPE);
  hidden.H3A |= H3A_HIDDEN;
  check({
      {"X + Y", "Plus/Minus:R4(9 U@:R4(X), 9 U@:R4(Y))"},
      {"X + HID", "Plus/Minus:R4(9 U@:R4(X), 9 HID)"},
      {"S // W7", "Concatenation:CH(17 S, 6 W7, 17/I4)"},
      {"Y = -X", "Equals triple:R4(Y, 4 Plus/Minus:R4(28 U@:R4(X)))"},
      {"X / A(I)", "Division:R4(U@:R4(X), 11 U@:R4(Array/substring:R4(A, A.s.f.d.:I4(4 U@:I4(I)), -4/I4, -)))"},
  });
}

TEST_F(References, IntrinsicsInLine) {
  for (const char* name : {"MAX", "MIN", "ABS", "ICHAR", "LEN", "RS", "LR", "SHFT", "AND", "DPROD", "BITS", "RT", "LT",
                           "CHAR", "CMPLX", "AIMAG", "CONJG", "MOD", "INT", "IAND", "AMAX0", "NOT", "REAL"})
    declare_intrinsic(name);
  // Constant arguments fold in the width of their type. LR rotates left: 16384S is 4000 hex, and
  // two places in 16 bits give 1; -32768 in 32 bits gives FFFF0001 hex, or -65535. BITS counts
  // from 1 at the top bit: for bits 9 to 16 the mask 16777215 clears the upper 8, and a shift by
  // 32 - 16 = 16 drops those below. A negative SHFT count shifts left. 'A' with one blank above it
  // is 2041 hex, or 8257. INT of an INTEGER*4 is the variable itself, yet it is refused as a
  // target.
  check({
      {"MAX(I, J, K)", "Max/min record<28>:I4(35 I, 35 J, 35 K)"},
      {"MAX(I, X)", "", "*** MAX is an intrinsic function used with invalid argument(s)\n"},
      {"MAX(X, 2.5D0)", "Max/min record<28>:D8(35 Type conversion:D8(X), 35 00000000 40040000/D8)"},
      {"AMAX0(I, J)", "Type conversion:R4(Max/min record<28>:I4(35 I, 35 J))"},
      {"MAX(1, 2.0)", "Max/min record<28>:I4(35 2/I4, 35 1/I4)",
       "WARNING - Argument number 2 of MAX has been converted to the type of\nargument number 1\n"},
      {"ABS(I)", "Abs:I4(I)"},
      {"ICHAR('A')", "65/I4"},
      {"ICHAR(S(I:I))", "Ichar:I4(Array/subscript:CH(S, A.s.f.d.:I4(1 I), -1/I4, 1/I4))"},
      {"ICHAR('AB')", "", "*** Argument of ICHAR must be of length 1\n"},
      {"LEN(W7)", "7/I4"},
      {"LEN(S(I:J))", "Plus/Minus:I4(9 J, 10 I, 9 1/I4)"},
      {"RS(I2, 3)", "Shift record:I2(31 I2, 31 3/I2)"},
      {"RS(5, 3)", "0/I4"},
      {"LR(I2, 1)", "Shift record:I2(34 I2, 34 1/I2)"},
      {"LR(16384S, 2)", "1/I2"},
      {"LR(-32768, 1)", "-65535/I4"},
      {"RS(I2, -1)", "", "*** Shift out of range\n"},
      {"SHFT(I, 2)", "Shift record:I4(31 I, 31 2/I2)"},
      {"SHFT(I, -2, 3)", "Shift record:I4(31 Shift record:I4(32 I, 32 2/I2), 31 3/I2)"},
      {"AND(L1)", "", "*** AND is an intrinsic function used with invalid argument(s)\n"},
      // A character constant gives its bit pattern, blank-padded.
      {"IAND(I, 'A')", "And record:I4(18 I, 18 8257/I4)"},
      {"NOT(5)", "-6/I4"},
      {"DPROD(X, Y)", "Multiplication:D8(8 Type conversion:D8(X), 8 Type conversion:D8(Y))"},
      {"BITS(I, 1, 32)", "I"},
      {"BITS(I, 9, 16)", "Shift record:I4(31 And record:I4(18 I, 18 16777215/I4), 31 16/I2)"},
      {"RT(I, 8)", "And record:I4(18 I, 18 255/I4)"},
      {"LT(I, 8)", "And record:I4(18 I, 18 -16777216/I4)"},
      {"RT(I, 0)", "0/I4"},
      {"RT(I, 48)", "I"},
      {"CHAR(65)", "'A'/CH"},
      {"CHAR(300)", "", "*** CHAR is an intrinsic function used with invalid argument(s)\n"},
      {"CMPLX(1.0, 2.0)", "3F800000 40000000/C8"},
      {"CMPLX(X)", "Cmplx:C8(X, 00000000/R4)"},
      {"AIMAG((1.0, 2.0))", "40000000/R4"},
      {"CONJG((1.0, 2.0))", "3F800000 C0000000/C8"},
      {"MOD(I, J)", "Mod:I4(I, J)"},
      {"INT(X)", "Type conversion:I4(X)"},
      {"J = INT(I)", "Equals triple:I4(J, 4 I)"},
      {"REAL(I) + 1.0", "Plus/Minus:R4(9 Type conversion:R4(I), 9 3F800000/R4)"},
      {"INT(I) = 1", "", "*** The left hand side of this assignment is invalid\n"},
  });
  // Without extensions a constant of another type is no longer converted to the type of the first
  // argument; the mixed call is an error.
  OPTIONS.noansi = 0;
  check({{"MAX(1, 2.0)", "", "*** MAX is an intrinsic function used with invalid argument(s)\n"}});
}

TEST_F(References, IntrinsicsThatCallRunTimeRoutines) {
  declare("CC", C8TYPE);
  declare("CZ", C16TYPE);
  declare("DD", R8TYPE);
  for (const char* name : {"ALOG", "LOG", "DATAN2", "ATAN2", "DLOG10", "IDIM", "DIM", "MOD", "AMOD", "ABS", "NINT", "SQRT",
                           "SIN", "DSIN", "ATAN", "INDEX", "EXP", "SIGN", "CABS", "MAX", "CONJG", "LEN"})
    declare_intrinsic(name);
  SYMBOL_ENTRY& f = declare("F", R4TYPE);
  f.H3 = EXTERNAL_FUNCTION_USAGE | (R4TYPE << TYPE_SHIFT);
  // The types of the arguments choose the routine and the result, not the spelling of the name:
  // IDIM calls JDIM@ for INTEGER*4 and IDIM@ for INTEGER*2, and ABS of a complex value gives a
  // real one. SQRT and SIN of a REAL have nodes of their own, while complex SQRT is a call. INDEX
  // is a call too, unless the text sought is a single character.
  check({
      {"ALOG(X)", "Call record:R4(1 ALOG@X, X)"},
      {"LOG(X)", "Call record:R4(1 ALOG@X, X)"},
      {"LOG(DD)", "Call record:D8(1 ALOG@X, DD)"},
      {"LOG(CC)", "Call record:C8(1 CLOG@, CC)"},
      {"DATAN2(DD, DD)", "Call record:D8(2 DTN2@X, DD, DD)"},
      {"ATAN2(X, Y)", "Call record:R4(2 DTN2@X, X, Y)"},
      {"DLOG10(DD)", "Call record:D8(1 AL10@X, DD)"},
      {"IDIM(I, J)", "Call record:I4(2 JDIM@, I, J)"},
      {"IDIM(I2, J2)", "Call record:I2(2 IDIM@, I2, J2)"},
      {"DIM(I, J)", "Call record:I4(2 JDIM@, I, J)"},
      {"MOD(X, Y)", "Call record:R4(2 AMOD@, X, Y)"},
      {"ABS(CC)", "Call record:R4(1 CABS@X, CC)"},
      {"ABS(CZ)", "Call record:D8(1 CABS@X, CZ)"},
      {"CABS(CC)", "Call record:R4(1 CABS@X, CC)"},
      {"NINT(X)", "Call record:I4(1 JNINT@, X)"},
      {"NINT(DD)", "Call record:I4(1 JDNIN@, DD)"},
      {"SQRT(X)", "Sqrt_rec:R4(X)"},
      {"SQRT(CC)", "Call record:C8(1 CSQRT@, CC)"},
      {"SQRT(CZ)", "Call record:C16(1 CDSQR@, CZ)"},
      {"SIN(X)", "Sin_rec:R4(X)"},
      {"EXP(CZ)", "Call record:C16(1 CDEXP@, CZ)"},
      {"SIGN(X, Y)", "Call record:R4(2 SIGN@, X, Y)"},
      {"INDEX(S, 'AB')", "Call record:I4(2 JNDEX@, S, 'AB'/CH)"},
      {"INDEX(S, 'A')", "1-Char-index:I4(S, 'A'/CH)"},
      // Intrinsic names passed as arguments pass their routines.
      {"F(ABS)", "Call record:R4(1 F, ABS@)"},
      {"F(SIN)", "Call record:R4(1 F, SIN@)"},
      {"F(CONJG)", "Call record:R4(1 F, CONJG@)"},
      {"F(LEN)", "Call record:R4(1 F, JLEN@)"},
      {"F(MAX)", "", "*** The intrinsic function name MAX must not be passed as an argument\n"},
  });
  // Under dreal the REAL names ALOG and AMOD accept double precision arguments and give a double
  // precision result.
  OPTIONS.dreal = 1;
  check({{"ALOG(DD)", "Call record:D8(1 ALOG@X, DD)"}, {"AMOD(DD, DD)", "Call record:D8(2 DMOD@, DD, DD)"}});
  // Switched off again so that the rows below show the effect of weitek alone.
  OPTIONS.dreal = 0;
  // These functions now go to routines whose names begin with W, even SIN of a REAL, which had a
  // node of its own above.
  OPTIONS.weitek = 1;
  check({
      {"MOD(X, Y)", "Call record:R4(2 WAMOD@, X, Y)"},
      {"ATAN(X)", "Call record:R4(1 WATAN@, X)"},
      {"SIN(X)", "Call record:R4(1 WSIN@, X)"},
      {"DSIN(DD)", "Call record:D8(1 WDSIN@, DD)"},
  });
}

TEST_F(References, IntrinsicNamesAreFoundByBisection) {
  SYMBOL_ENTRY& core = declare_intrinsic("CCORE1");
  // H5 is the function's number, one less than its index in the name table: 20 for CCORE1 at index
  // 21. Bisection needs the names in ascending order, which the numbers here follow: ABS 1, ALOG
  // 5, CCORE1 20, XOR 159. A new name must go in its sorted place, and moves the numbers after it.
  EXPECT_EQ(core.H5, 20);
  EXPECT_EQ(INTRINSIC_NAME_TABLE[21], "CCORE1");
  EXPECT_EQ(declare_intrinsic("XOR").H5, 159);
  EXPECT_EQ(declare_intrinsic("ABS").H5, 1);
  EXPECT_EQ(declare_intrinsic("ALOG").H5, 5);
  EXPECT_EQ(INTRINSIC_GENERIC_NAME(5), "LOG");
  // ABS has no other generic name, so the result is empty.
  EXPECT_EQ(INTRINSIC_GENERIC_NAME(1), "");
  SYMBOL_ENTRY& plain = declare("NOTONE", R4TYPE);
  // The lookup takes its name from CURRENT_SYMBOL, which has to be set before the call.
  DRIVER.CURRENT_SYMBOL = &plain;
  LOOKUP_INTRINSIC();
  // Zero means that the name is not an intrinsic; the symbol keeps its local usage.
  EXPECT_EQ(plain.H5, 0);
  EXPECT_EQ(SYMBOL_USAGE(plain), LOCAL_USAGE);
  OPTIONS.noansi = 0;
  declare_intrinsic("IAND");
  // With noansi at 0 a name outside the standard draws only a warning.
  EXPECT_EQ(console(), "WARNING - IAND is a non-ANSI intrinsic function name. It may not be\navailable in other Fortran 77 implementations\n");
}

}  // namespace
