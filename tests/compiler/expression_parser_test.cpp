// The expression parser: precedence, operator runs, signs and negative
// literals, brackets, complex constants, chained expressions, the name
// rules and the parser's messages, read from source text.
#include <cctype>

#include "compiler/driver/pools.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/driver/tokens.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/symbol_marks.h"
#include "compiler/expr/tree_building.h"
#include "expression_fixture.h"

namespace {

using namespace korvo;
using compiler_test::ExpressionTest;

// Gives the tests their stock of typed operands: reals, integers and logicals, plus F for a
// statement function and CV for a COMMON variable. A name left out, such as Z or NEWI, takes its
// implicit type from its first letter when a test uses it.
class Parser : public ExpressionTest {
 protected:
  void SetUp() override {
    ExpressionTest::SetUp();
    for (const char* name : {"A", "B", "C", "D", "X", "Y"}) declare(name, R4TYPE);
    for (const char* name : {"I", "J", "K"}) declare(name, I4TYPE);
    for (const char* name : {"L1", "L2", "L3"}) declare(name, L4TYPE);
    declare("F", R4TYPE);
    // The assignment replaces the whole of H3, so the type has to be put in again beside the
    // usage. The usage decides the message: CV(1) is refused for its "(", while Y(1), with Y
    // declared plainly, is refused as a local name.
    declare("CV", R4TYPE).H3 = COMMON_USAGE | (R4TYPE << TYPE_SHIFT);
  }

};

// A row holds the source text, the expected tree and the expected messages. In a tree the number
// before an operand is the operator that joins it: 9 for plus, 10 for minus, 8 for times, 11 for
// divide, 28 for a sign that negates. Operands may be reordered, so in A+B*C the product comes
// before A.
TEST_F(Parser, PrecedenceAndRuns) {
  check({
      // Runs of one priority make one record; "/" and "**" group as Fortran does.
      {"A+B-C+D", "Plus/Minus:R4(9 A, 9 B, 10 C, 9 D)", ""},
      {"+A+B", "Plus/Minus:R4(9 A, 9 B)", ""},
      {"A*B*C", "Multiplication:R4(8 A, 8 B, 8 C)", ""},
      {"A/B*C", "Multiplication:R4(8 Division:R4(A, 11 B), 8 C)", ""},
      {"A*B/C", "Division:R4(Multiplication:R4(8 A, 8 B), 11 C)", ""},
      {"A/B/C", "Division:R4(Division:R4(A, 11 B), 11 C)", ""},
      {"A+B*C", "Plus/Minus:R4(9 Multiplication:R4(8 B, 8 C), 9 A)", ""},
      {"(A+B)*C", "Multiplication:R4(8 Plus/Minus:R4(9 A, 9 B), 8 C)", ""},
      {"A .LT. B .AND. L1 .OR. L2",
       "Or record:L4(19 And record:L4(18 Logical compare<12>:L4(A, 12 B), 18 L1), 19 L2)", ""},
      {"L1 .AND. L2 .AND. L3", "And record:L4(18 L1, 18 L2, 18 L3)", ""},
      {".NOT. L1 .AND. L2", "And record:L4(18 Not record:L4(20 L1), 18 L2)", ""},
      // A leading minus is the first operand's sign; -a + b becomes b - a.
      {"-A+B-C", "Plus/Minus:R4(9 B, 10 A, 10 C)", ""},
      {"-A*B", "Plus/Minus:R4(28 Multiplication:R4(8 A, 8 B))", ""},
      {"X = -Y", "Equals triple:R4(X, 4 Plus/Minus:R4(28 Y))", ""},
  });
}

// A .EQV. B equals A .NEQV. B .NEQV. true, so a run of both operators fits one record. Each .EQV.
// brings in one true and two of them cancel: the row with two .EQV. has no constant, and the row
// with one .EQV. and one .NEQV. keeps a single true.
TEST_F(Parser, EquivalenceIsNonEquivalenceWithTrue) {
  check({
      {"L1 .EQV. L2", "Neqv:L4(22 L1, 22 L2, 22 00000001/L4)", ""},
      {"L1 .EQV. L2 .EQV. L3", "Neqv:L4(22 L1, 22 L2, 22 L3)", ""},
      {"L1 .EQV. L2 .NEQV. L3", "Neqv:L4(22 L1, 22 L2, 22 L3, 22 00000001/L4)", ""},
      {"L1 .NEQV. L2", "Neqv:L4(22 L1, 22 L2)", ""},
  });
}

// A minus before an integer literal joins the literal, so J - 32768 becomes J plus -32768, and the
// product with 2 folds to -65536. With ** the literal stays positive until the power is formed:
// 32768**2 is 1073741824, then negated. For the same reason -2147483648**2 fails, since 2147483648
// without its sign is out of range. A hexadecimal constant gives a bit pattern and may set the
// sign bit.
TEST_F(Parser, NegativeLimitsAreLiteralsButPowersBindFirst) {
  check({
      {"I = -2147483648", "Equals triple:I4(I, 4 -2147483648/I4)", ""},
      {"I = -2147483648L", "Equals triple:I4(I, 4 -2147483648/I4)", ""},
      {"J - 32768", "Plus/Minus:I4(9 J, 9 -32768/I4)", ""},
      {"J - 32768 * 2", "Plus/Minus:I4(9 J, 9 -65536/I4)", ""},
      // Fortran's precedence: the power is formed first, then negated.
      {"I = -32768**2", "Equals triple:I4(I, 4 -1073741824/I4)", ""},
      {"J - 32768**2", "Plus/Minus:I4(9 J, 9 -1073741824/I4)", ""},
      {"I = -2147483648**2", "", "*** An integer must be in the range -2147483648 to +2147483647\n"},
      // A decimal integer beyond the range is an error, not a negative number.
      {"I = 2147483648", "", "*** An integer must be in the range -2147483648 to +2147483647\n"},
      {"I = -2147483649", "", "*** An integer must be in the range -2147483648 to +2147483647\n"},
      {"I = 3000000000", "", "*** An integer must be in the range -2147483648 to +2147483647\n"},
      {"I = Z'80000000'", "Equals triple:I4(I, 4 -2147483648/I4)", ""},
  });
}

TEST_F(Parser, ShortIntegersAndTheNegativeShortLimit) {
  // With two-byte default integers a literal takes I2 if its value fits and I4 if not: 70000 is
  // above 32767 and becomes I4. The sign has to be counted in first, or -32768 would be judged as
  // 32768 and widened.
  DRIVER.DEFAULT_INTEGER_SIZE = 2;
  check({
      {"-32768", "-32768/I2", ""},
      {"-2147483648", "-2147483648/I4", ""},
      {"7", "7/I2", ""},
      {"70000", "70000/I4", ""},
  });
}

// The expected words are the IEEE bits of the two parts: 3F800000 is 1.0 and C0000000 is -2.0, so
// integer parts are converted to real. One double precision part widens both, which makes the
// constant C16, with the low word of each part printed first.
TEST_F(Parser, ComplexConstants) {
  check({
      {"(1.0, 2.0)", "3F800000 40000000/C8", ""},
      {"(1, -2)", "3F800000 C0000000/C8", ""},
      {"(1.0, 2D0)", "00000000 3FF00000 00000000 40000000/C16", ""},
      {"(1.0, X)", "", "*** Invalid complex constant\n"},
      {"(1, 2, 3)", "", "*** \",\" found where not expected\n"},
  });
  // With noansi off, the double precision part is reported, yet the same C16 constant is still
  // expected: the message does not stop the parse.
  OPTIONS.noansi = 0;
  check({{"(1.0, 2D0)", "00000000 3FF00000 00000000 40000000/C16",
          "*** A double precision number is not allowed in a complex constant\n"}});
}

// Each row expects an empty tree beside its message, so these errors abandon the expression. The
// text must match to the last character, including the blank before the line end in the message
// for "A +".
TEST_F(Parser, Messages) {
  check({
      {"A - -B", "", "*** Operators must not be adjacent\n"},
      {"A ** -B", "", "*** Operators must not be adjacent\n"},
      {"X = .NOT..NOT. L1", "", "*** Operators must not be adjacent\n"},
      {"A * / B", "", "*** Operators must not be adjacent\n"},
      {"A .NOT. B", "", "*** Invalid use of .NOT.\n"},
      {"A +", "", "*** An operand is expected following \"+\" \n"},
      {"X = Y = A", "", "*** \"=\" found where not expected\n"},
      {"(A + B) = X", "", "*** The left hand side of this assignment is invalid\n"},
      {"A + B = X", "", "*** \"=\" found where not expected\n"},
      {"X = F(*10)", "", "*** An alternate return specifier is only allowed in a CALL statement\n"},
      {"A + I .AND. L1", "", "*** \".AND.\" has operand(s) of the wrong type\n"},
      {"L1 + 1", "", "*** \"+\" has operand(s) of the wrong type\n"},
      {"-L1", "", "*** \"-\" is followed by an operand of the wrong type\n"},
      {"L1 .LT. L2", "", "*** \".LT.\" must have either arithmetic or character operands\n"},
      {"CV(1)", "", "*** CV is followed by an unexpected \"(\"\n"},
      {"(A)(1)", "", "*** \")\" is followed by an unexpected \"(\"\n"},
      {"2(1)", "", "*** \"2\" is followed by an unexpected \"(\"\n"},
      {"X = Y(1)", "", "*** Y is already in use as a local name\n"},
  });
}

// The rows depend on their order: the first one defines SF, which a later row passes as an
// argument without an argument list. AR is accepted whole as an argument of FT but refused as an
// operand of +.
TEST_F(Parser, NameRules) {
  declare_array("CA", CHTYPE, {{1, 5}}, 4);
  declare_array("AR", R4TYPE, {{1, 5}});
  SYMBOL_ENTRY& character_function = declare("CF", CHTYPE, 4);
  character_function.H3 = EXTERNAL_FUNCTION_USAGE | (CHTYPE << TYPE_SHIFT);
  declare("FT", R4TYPE).H3 = EXTERNAL_FUNCTION_USAGE | (R4TYPE << TYPE_SHIFT);
  // SUB has the same usage as FT but no type bits. That difference alone makes X = SUB report a
  // subroutine, where X = FT reports a function without its argument list.
  declare("SUB", NO_TYPE).H3 = EXTERNAL_FUNCTION_USAGE;
  check({
      {"SF(P) = P + 1", ""},
      {"CA(1:2)", "", "*** A substring follows CA where array subscripts are expected\n"},
      {"CF(1:2)", "", "*** A substring is not allowed following CF \n"},
      {"X = FT", "", "*** FT is a function name which has been used without an argument list\n"},
      {"FT", "", "*** FT is a function name\n"},
      {"X = SUB", "", "*** SUB has been used previously as a subroutine\n"},
      {"X = FT(SF)", "", "*** SF is a statement function name which must be followed by an argument\nlist\n"},
      {"X = FT(FT + 1)", "", "*** FT is followed by an invalid character\n"},
      {"X = FT(AR)", "Equals triple:R4(X, 4 Call record:R4(1 FT, AR))"},
      {"X = AR + 1", "", "*** AR is an array name which must be used with 1 subscript(s) in this\ncontext\n"},
  });
  // The -dclvar message is a report only, and the call is still built. NEWFN begins with N and is
  // implicitly integer, hence the I4 call converted to R4 for X.
  OPTIONS.dclvar = 1;
  check({{"X = NEWFN(1.0)", "Equals triple:R4(X, 4 Type conversion:R4(Call record:I4(1 NEWFN, 3F800000/R4)))",
          "*** NEWFN has not appeared in an EXTERNAL statement (-dclvar)\n"}});
}

TEST_F(Parser, ModesOfTheStatementCompilers) {
  declare_array("AR", R4TYPE, {{1, 5}});
  declare_parameter("NSEVEN", 7);
  // In an input/output list the parse stops at the comma, so "AR, B" yields AR alone, and a whole
  // array is allowed without subscripts. "(A, B)" is taken as brackets around list items, not as a
  // complex constant.
  EXPR.IO_LIST_MODE = 1;
  check({
      {"AR, B", "AR"},
      {"(A, B)", "", "*** Redundant brackets are not allowed in an input/output list\n"},
      {"(A)", "Plus/Minus:R4(9 A)"},
  });
  // Each mode is switched off before the next one is set, so that every check sees the effect of a
  // single mode.
  EXPR.IO_LIST_MODE = 0;
  EXPR.ADJUSTABLE_BOUND_MODE = 1;
  check({{"NSEVEN + 1", "8/I4"}, {"I + NSEVEN", "", "*** I must not be used in an adjustable array declarator\n"}});
  EXPR.ADJUSTABLE_BOUND_MODE = 0;
  EXPR.GOTO_MODE = 1;
  check({{"I = 1", "", "*** \"=\" found where not expected\n"}});
  EXPR.GOTO_MODE = 0;
  // With the modes off again, a named constant may form a complex part, with a warning: NSEVEN is
  // 7, converted to 7.0, which is 40E00000.
  check({{"(NSEVEN, 1.0)", "40E00000 3F800000/C8",
          "WARNING - A complex constant must not contain symbolic constants or\nexpressions\n"}});
}

TEST_F(Parser, CompileEntryWantsTheWholeStatement) {
  // The parse of X = 1 + 2 succeeds and stops at Y; it is the compile entry that objects to what
  // is left over.
  EXPECT_EQ(compile("X = 1 + 2 Y"), "*** Invalid character(s) at end of statement\n");
  EXPECT_EQ(DRIVER.STKPT, 1);
}

TEST_F(Parser, AFailedParseGivesBackItsConstants) {
  // Starting from 7 instead of 1 tells a parse that restores STKPT from one that merely resets it.
  // The error comes late, at .AND. with a real left operand, after both constants have been read.
  DRIVER.STKPT = 7;
  EXPECT_EQ(parse("X = 1.5 + 2.5 + A .AND. L1"), "");
  EXPECT_EQ(DRIVER.STKPT, 7);
  console();
}

TEST_F(Parser, AnExpressionEndsAtItsClosingBracket) {
  // As in the condition of an IF: the parse begins after "(" and stops on ")".
  parse("(A + B) + C");
  // Tokens are counted from 1, so position 2 is the A after the first "(". The parse then meets a
  // ")" that it did not open and must leave the cursor on it for its caller.
  DRIVER.TOKEN_CURSOR = 2;
  ZTREE();
  ASSERT_NE(EXPR.EXPRESSION_ROOT, nullptr);
  EXPECT_EQ(TOKEN_BUFFER[DRIVER.TOKEN_CURSOR], ')');
  // In this mode too the expression ends at a comma: 2 * 3 is folded to 6 and the cursor stays on
  // the "," before 4.
  EXPR.CONSTANT_EXPR_MODE = 1;
  EXPECT_EQ(parse("2 * 3, 4"), "6/I4");
  EXPECT_EQ(TOKEN_BUFFER[DRIVER.TOKEN_CURSOR], ',');
}

TEST_F(Parser, ChainedExpressionsMakeOneMultipleRecordLastFirst) {
  // X = 1, then Y = X: the chain token names where the second one starts.
  auto code = [](char c) { return DRIVER.TOKEN_CODE_TABLE[static_cast<std::size_t>(c)]; };
  // The word after the chain token 0x807F is a position in TOKEN_BUFFER. The tokens are stored
  // from position 1, so Y, the sixth word, is at 6. If a token is added before it, that number
  // must change as well.
  const Word tokens[] = {code('X'), '=', code('1'), 0x807F, 6, code('Y'), '=', code('X'), END_TOKEN};
  for (std::size_t k = 0; k < std::size(tokens); ++k) TOKEN_BUFFER[k + 1] = tokens[k];
  // The count leaves out END_TOKEN: nine words are stored and the count is 8.
  DRIVER.TOKEN_COUNT = static_cast<std::int32_t>(std::size(tokens)) - 1;
  DRIVER.TOKEN_CURSOR = 1;
  ZTREE();
  ASSERT_NE(EXPR.EXPRESSION_ROOT, nullptr);
  EXPECT_EQ(EXPR.EXPRESSION_ROOT[0], MULTIPLE_RECORD);
  PRINT_TREE(RECORD_OF(EXPR.EXPRESSION_ROOT));
  EXPECT_EQ(compact(listing()), "Multiple record:-(Equals triple:R4(Y, 4 X), Equals triple:R4(X, 4 3F800000/R4))");
}

TEST_F(Parser, NamesLookedUpBeforeStandAsTheirEntries) {
  parse("X = Y");
  // A resolved name takes two words, the token and then the address of its symbol entry, so the
  // parser needs no name text. Both entries exist because SetUp declared A and B.
  const Word tokens[] = {RESOLVED_NAME_TOKEN, WORD_OF(&symbol("A")), '=', RESOLVED_NAME_TOKEN, WORD_OF(&symbol("B")),
                         END_TOKEN};
  for (std::size_t k = 0; k < std::size(tokens); ++k) TOKEN_BUFFER[k + 1] = tokens[k];
  DRIVER.TOKEN_CURSOR = 1;
  ZTREE();
  PRINT_TREE(RECORD_OF(EXPR.EXPRESSION_ROOT));
  EXPECT_EQ(compact(listing()), "Equals triple:R4(A, 4 B)");
}

// XNEW is implicitly real and NEWI integer. The literal 1 therefore becomes a real constant in the
// sum, and the result is converted to I4 for the assignment.
TEST_F(Parser, UndeclaredNamesTakeTheirImplicitTypes) {
  check({
      {"NEWI = XNEW + 1", "Equals triple:R4(NEWI, 4 Type conversion:I4(Plus/Minus:R4(9 XNEW, 9 3F800000/R4)))"},
  });
}

TEST_F(Parser, StatementFunctionsAreDefinedAndExpanded) {
  // The lengths are chosen to differ: S has 10 characters and CF returns 4, so the expansion of CF
  // must cut S to 4.
  declare("S", CHTYPE, 10);
  declare("T", CHTYPE, 4);
  declare("CF", CHTYPE, 4);
  // Later rows use functions that earlier rows define, so the order matters. An expansion puts the
  // actual arguments into the body and folds constants: in G(G(A, B), 1.0) the second argument
  // gives 1.0 * 2, which is 40000000, or 2.0. KF is integer by its first letter, so KF(2.7)
  // becomes 2. A wrong argument count stops the expansion, while a wrong type is reported and the
  // expansion goes on.
  check({
      {"G(P, Q) = P + Q * 2", ""},
      {"Z = G(A, B) * C", "Equals triple:R4(Z, 4 Multiplication:R4(8 Plus/Minus:R4(9 Multiplication:R4(8 B, 8 "
                          "40000000/R4), 9 A), 8 C))"},
      {"Z = G(G(A, B), 1.0)", "Equals triple:R4(Z, 4 Plus/Minus:R4(9 Plus/Minus:R4(9 Multiplication:R4(8 B, 8 "
                              "40000000/R4), 9 A), 9 40000000/R4))"},
      // The function's type converts the body's value.
      {"KF(P) = P", ""},
      {"I = KF(2.7) + KF(A)", "Equals triple:I4(I, 4 Plus/Minus:I4(9 Type conversion:I4(A), 9 2/I4))"},
      // A character function's value is cut or padded to its length.
      {"CF(P) = S", ""},
      {"T = CF(1.0)", "Equals triple:CH(4 T, Trunc@ triple:CH(S, 4/I4))"},
      {"H2(P, P) = P", "", "*** Invalid statement function dummy argument number 2\n"},
      {"Z = G(A)", "", "*** G must have 2 argument(s) for consistency with its first call in this\nprogram unit\n"},
      {"Z = G(A, I)", "Equals triple:R4(Z, 4 Plus/Minus:R4(9 Multiplication:I4(8 I, 8 2/I4), 9 A))",
       "*** Argument number 2 is inconsistent with the definition of statement\nfunction G \n"},
      {"R(P) = R(P) + 1", "", "*** R has been defined recursively\n"},
      {"SB(N) = S(1:N)", "", "*** A substring can only appear in a statement function definition if it is\nused as an actual argument to a function reference therein\n"},
  });
  EXPECT_EQ(SYMBOL_USAGE(symbol("G")), STATEMENT_FUNCTION_USAGE);
  // A definition that failed leaves an external function.
  EXPECT_EQ(SYMBOL_USAGE(symbol("R")), EXTERNAL_USAGE);
  // Defined through the compile entry, a statement function makes no code.
  EXPECT_EQ(compile("GG(P) = P * P"), "");
  // An empty message text shows only that nothing was reported; the flag shows that the statement
  // was taken as a definition.
  EXPECT_NE(DRIVER.STATEMENT_FUNCTION_DEFINED, 0);
}

TEST_F(Parser, AStatementFunctionThatCallsItselfIsRefused) {
  check({{"F(P) = P + P + P", ""}});
  // The body can only reach its own function when its tokens are changed.
  SYMBOL_ENTRY& function = symbol("F");
  // H5 holds the position of the function's list in CONSTANT_POOL, and the word three places
  // before the list holds the position of the body. This test follows that layout directly and
  // must change with it.
  const auto list = static_cast<std::int32_t>(function.H5);
  const auto body = static_cast<std::int32_t>(CONSTANT_POOL[list - 3]);
  // The five words written here turn the stored body into a call of F itself. Expanding it would
  // never end, so the parser has to notice that F is already being expanded.
  CONSTANT_POOL[body + 3] = RESOLVED_NAME_TOKEN;
  CONSTANT_POOL[body + 4] = WORD_OF(&function);
  CONSTANT_POOL[body + 5] = '(';
  CONSTANT_POOL[body + 6] = static_cast<std::int32_t>(0x80000001u);
  CONSTANT_POOL[body + 7] = ')';
  check({{"Z = F(A)", "", "*** F has been called recursively\n"}});
}

TEST_F(Parser, CallsWithAlternateReturns) {
  SYMBOL_ENTRY& routine = declare("SUB", NO_TYPE);
  routine.H3 = EXTERNAL_FUNCTION_USAGE;
  read("S(A, *10, 2)");
  // Position 1 holds the name S and position 2 the "(". The routine called comes from
  // CURRENT_SYMBOL and not from the text, which is why the tree shows SUB.
  DRIVER.TOKEN_CURSOR = 2;  // at the argument list, as the CALL compiler leaves it
  DRIVER.CURRENT_SYMBOL = &routine;
  EXPR.CALL_MODE = 1;
  ZTREE();
  // The mode is cleared before the assertion, because a failed ASSERT leaves the test at once.
  EXPR.CALL_MODE = 0;
  ASSERT_NE(EXPR.EXPRESSION_ROOT, nullptr);
  PRINT_TREE(RECORD_OF(EXPR.EXPRESSION_ROOT));
  // The 3 before SUB is the number of arguments, with the alternate return *10 counted among them.
  EXPECT_EQ(compact(listing()), "Call record:-(3 SUB, A, 10, 2/I4)");
  read("S(*X)");
  // The cursor, the symbol and the mode are set afresh for the second statement, where *X fails
  // because an alternate return needs a label number.
  DRIVER.TOKEN_CURSOR = 2;
  DRIVER.CURRENT_SYMBOL = &routine;
  EXPR.CALL_MODE = 1;
  ZTREE();
  EXPR.CALL_MODE = 0;
  EXPECT_EQ(console(), "*** Invalid alternate return specifier\n");
}

TEST_F(Parser, ParameterDefinitions) {
  declare_parameter("NSEVEN", 7);
  // In this mode an assignment defines a named constant, so its right side must fold to a value: 7
  // * 2 + 1 gives 15. A variable such as X is refused.
  EXPR.PARAMETER_MODE = 1;
  check({
      {"NEW = NSEVEN * 2 + 1", "Equals triple:I4(NEW, 4 15/I4)"},
      {"NSEVEN = 1", "", "*** NSEVEN has been previously defined\n"},
      {"NEW2 = X + 1", "", "*** X must be a parameter in this context\n"},
      {"NEW3", "", "*** This statement is incomplete\n"},
  });
  // The refused NSEVEN = 1 must leave the old definition alone; the last check finds the value 7
  // still in use.
  EXPECT_EQ(SYMBOL_USAGE(symbol("NSEVEN")), PARAMETER_USAGE);
  EXPECT_EQ(SYMBOL_USAGE(symbol("NEW")), PARAMETER_USAGE);
  // The mode has to be off here, or I = NSEVEN + J would be read as the definition of a constant
  // I.
  EXPR.PARAMETER_MODE = 0;
  // A named constant stands as its value, without the literal mark.
  check({{"I = NSEVEN + J", "Equals triple:I4(I, 4 Plus/Minus:I4(9 J, 9 7/I4))"}});
}

TEST_F(Parser, UndeclaredDummyArgumentsUnderImplicitNone) {
  SYMBOL_ENTRY& dummy = declare("DA", R4TYPE);
  dummy.H3 = DUMMY_ARGUMENT_USAGE | (R4TYPE << TYPE_SHIFT);
  OPTIONS.implicit_none = 1;
  // The string is kept in a variable because the row holds only the pointer from c_str(). The
  // second, identical row expects no message: an undeclared name is reported once.
  const std::string message = compiler_test::undeclared_real_message("DA");
  check({{"X = DA", "Equals triple:R4(X, 4 DA)", message.c_str()}, {"X = DA", "Equals triple:R4(X, 4 DA)"}});
}

TEST_F(Parser, TheTreePrinterShowsEveryRecordOnce) {
  // In the compact form "1=" labels a record at its first use and "@1" refers back to it, so both
  // uses of B*C share one Multiplication record.
  EXPECT_EQ(parse("A = B*C + B*C + 1"), "Equals triple:R4(A, 4 Plus/Minus:R4(9 1=Multiplication:R4(8 B, 8 C), 9 @1, 9 3F800000/R4))");
  const std::int32_t stkpt = DRIVER.STKPT;
  PRINT_TREE(RECORD_OF(EXPR.EXPRESSION_ROOT));
  EXPECT_EQ(DRIVER.STKPT, stkpt);
  const std::string printed = listing();
  // Record addresses and names' entries vary from run to run.
  std::string masked;
  // Each turn takes one line up to its newline, so the listing has to end with one.
  for (std::size_t at = 0; at < printed.size();) {
    const std::size_t line_end = printed.find('\n', at);
    std::string line = printed.substr(at, line_end - at);
    at = line_end + 1;
    // A record's line starts with an eight-digit address and a blank. The test for the blank
    // matters: "Equals triple" also starts with a hexadecimal digit, E, but has an "r" at index 8
    // and is left as it is.
    if (line.size() > 8 && line[0] != ' ' && std::isxdigit(static_cast<unsigned char>(line[0])) && line[8] == ' ')
      line.replace(0, 8, "########");
    // Columns 43 to 50 hold the operand's value, masked unless the word at column 34 is one of
    // these two. The constant's line has 00001400 there and so keeps its 00000002.
    if (line.size() > 51 && line.substr(34, 8) != "00001400" && line.substr(34, 8) != "00001300") line.replace(43, 8, "########");
    // The caption "DOWN   = " is nine characters long, so the address starts nine places after it.
    const std::size_t down = line.find("DOWN   = ");
    if (down != std::string::npos) line.replace(down + 9, 8, "########");
    masked += line + "\n";
  }
  // One line per record's kind, its header fields and first operand at
  // column 25, the other operands under it, a line of blanks after each;
  // the product that the sum uses twice is shown once.
  const std::string blank_line(25, ' ');
  EXPECT_EQ(masked, "\nTREE PRINT\n\n STKPT\n\n"
                    "Equals triple       \n"
                    "######## 0 R4TYPE (4) 2  00000000 00000429 ######## R4TYPE  NAME   = A\n"
                    "                         00000004 00000410 ######## R4TYPE  DOWN   = ######## \n" +
                        blank_line + "\n" +
                        "Plus/Minus          \n"
                        "######## 0 R4TYPE (9) 3  00000009 00000410 ######## R4TYPE  DOWN   = ######## \n"
                        "                         00000009 00000410 ######## R4TYPE  DOWN   = ######## \n"
                        "                         00000009 00001400 00000002 R4TYPE  CNSTNT = 3F800000 \n" +
                        blank_line + "\n" +
                        "Multiplication      \n"
                        "######## 0 R4TYPE (8) 2  00000008 00000429 ######## R4TYPE  NAME   = B\n"
                        "                         00000008 00000429 ######## R4TYPE  NAME   = C\n" +
                        blank_line + "\n");
}

TEST_F(Parser, DiagnosticTracesNameTheirPlaces) {
  // The traces go to the listing, so the test reads that instead of the tree. The captions are
  // looked for one by one: their order is not checked, and a missing one is named in the failure.
  OPTIONS.aw = 1;
  OPTIONS.dv = 1;
  read("X = A*B + C");
  ZTREE();
  const std::string printed = listing();
  for (const char* caption : {"*********Partial tree at BEFORE SORT", "*********Partial tree at AFTER SORT",
                              "*********Partial tree at AMASS 99", "*********Partial tree at Leaving NTUPLE"})
    EXPECT_NE(printed.find(caption), std::string::npos) << caption;
}

}  // namespace
