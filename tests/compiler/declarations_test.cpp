// Type, COMMON and DIMENSION statements and the array descriptors that they
// build, with PARAMETER, IMPLICIT, SAVE and PURE: fixture declarations
// against the entries, descriptors and messages that they give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/driver/tokens.h"
#include "compiler/expr/tree_building.h"
#include "compiler/stmt/array_descriptors.h"
#include "compiler/stmt/statement_tokens.h"
#include "compiler/stmt/symbol_flags.h"
#include "unit_fixture.h"

namespace {

using namespace korvo;
using compiler_test::UnitTest;
using Lines = std::vector<std::string>;

// Compiles short program units made of declaration statements and compares the symbol entries,
// array descriptors and messages with text. The helpers turn internal words into that text: typed
// shows type and length, descriptor prints bounds, extents, zero offset and element count, and
// statements lists the assignments and calls that compute adjustable bounds. Both descriptor and
// statements lean on hidden, which names a compiler-made variable Q and its number. The helpers
// read the tables as the last compile left them, and options or check levels must be set before
// the compile that they are to affect.
class Declarations : public UnitTest {
 public:
  // A name's type code and length, as "3/4".
  std::string typed(const std::string& text) {
    SYMBOL_ENTRY* entry = name(text);
    if (!entry) return "none";
    return std::to_string(SYMBOL_TYPE(*entry)) + "/" + std::to_string(SYMBOL_LENGTH_WORD(*entry));
  }

  // A bound, extent or offset word: its value, "*", or the hidden variable
  // that holds it.
  static std::string word_text(std::int32_t d, Word word) {
    std::int32_t value = 0;
    // The order of the tests matters. Constants are settled first, then the bare asterisk, whose
    // word is ASSUMED_BOUND itself. What is left is ASSUMED_BOUND plus a distance: that far below
    // d lies the index of a pair whose second word is the variable.
    if (CONSTANT_BOUND_VALUE(static_cast<std::int32_t>(word), value)) return std::to_string(value);
    if (word == ASSUMED_BOUND) return "*";
    const auto s = static_cast<std::int32_t>(CONSTANT_POOL[d - (word - ASSUMED_BOUND)]);
    return hidden(POINTER_OF<SYMBOL_ENTRY>(CONSTANT_POOL[s + 1]));
  }
  static std::string hidden(const SYMBOL_ENTRY* entry) {
    // An absent variable is printed as a dash, which is how the missing element count of an
    // assumed-size array shows up in the expected texts.
    if (!entry) return "-";
    if ((entry->KIND & KIND_MASK) == STATEMENT_TEMPORARY_KIND) return "Q" + std::to_string(entry->NAME);
    // For this kind the NAME field holds a pointer to the entry that is shadowed, not text, so it
    // is followed by another call.
    if ((entry->KIND & KIND_MASK) == ALTERNATE_ADDRESS_KIND) return "shadow of " + hidden(POINTER_OF<SYMBOL_ENTRY>(entry->NAME));
    std::string_view text = SYMBOL_NAME_TEXT(*entry);
    // Names are padded with blanks, so the text ends at the first one. The blank common name
    // therefore comes out empty.
    return std::string(text.substr(0, text.find(' ')));
  }

  // "(l:u,l:u) extents e,e zero z count c": the descriptor of an array.
  std::string descriptor(const std::string& text) {
    // Call this for a name that may not be an array; statements below has no such test and reads
    // H4 at once.
    SYMBOL_ENTRY* entry = name(text);
    if (!entry || !IS_ARRAY(*entry)) return "not an array";
    const auto d = static_cast<std::int32_t>(entry->H4);
    const std::int32_t n = DESCRIPTOR_DIMENSIONS(d);
    std::string result = "(";
    for (std::int32_t k = 1; k <= n; ++k)
      result += (k > 1 ? "," : "") + word_text(d, LOWER_BOUND_WORD(d, k)) + ":" + word_text(d, UPPER_BOUND_WORD(d, k));
    result += ") extents";
    for (std::int32_t k = 1; k <= n; ++k) result += (k > 1 ? "," : " ") + word_text(d, EXTENT_WORD(d, k));
    // The words below d shift with the number of dimensions n: the offset of the zero element is
    // at d - 2 - n and the element count at d - 4 - n, so a one-dimensional array has them at d -
    // 3 and d - 5.
    result += " zero " + word_text(d, CONSTANT_POOL[d - 2 - n]);
    const Word count = CONSTANT_POOL[d - 4 - n];
    // A count word of 0 does not mean an empty array. It means that the count is not constant, and
    // the word below it points to the variable that receives it, or is null if there is none.
    result += " count " + (count == 0 ? hidden(POINTER_OF<SYMBOL_ENTRY>(CONSTANT_POOL[d - 5 - n])) : word_text(d, count));
    return result;
  }

  // The synthesised statements of an array's descriptor, in the order they
  // run, as text.
  std::vector<std::string> statements(const std::string& text) {
    std::vector<std::string> result;
    const auto d = static_cast<std::int32_t>(name(text)->H4);
    // The word just below the descriptor is a distance down to the list of statements, and 0 means
    // that nothing has to be computed.
    const auto distance = static_cast<std::int32_t>(CONSTANT_POOL[d - 1]);
    if (distance == 0) return result;
    // The list grows towards lower indices and ends at a zero word, so slot counts down while the
    // tokens of one statement are read upwards.
    for (std::int32_t slot = d - distance; CONSTANT_POOL[slot] != 0; --slot) {
      const auto s = static_cast<std::int32_t>(CONSTANT_POOL[slot]);
      std::string statement;
      for (std::int32_t t = s; CONSTANT_POOL[t] != CHAIN_END_TOKEN; ++t) {
        const Word token = CONSTANT_POOL[t];
        if (token == RESOLVED_NAME_TOKEN || token == SYNTHESISED_CALL_TOKEN) {
          // Names and calls take two pool words, the token and a pointer to the entry. The
          // increment consumes the second word here, so the loop does not mistake it for a token;
          // the integer constant below does the same.
          statement += (token == SYNTHESISED_CALL_TOKEN ? "CALL " : "") + hidden(POINTER_OF<SYMBOL_ENTRY>(CONSTANT_POOL[++t]));
        } else if (token == INTEGER4_CONSTANT_TOKEN) {
          statement += std::to_string(CONSTANT_POOL[++t]);
        } else {
          statement += TOKEN_CHARACTER(token);
        }
      }
      // A chain with -1 two words before its first token is walked but left out of the result.
      if (CONSTANT_POOL[s - 2] != -1) result.push_back(statement);
    }
    return result;
  }
};

TEST_F(Declarations, TypeStatementsGiveTypesAndLengths) {
  struct Case {
    std::string statement, name, typed;
  };
  // A length after a name overrides the one after the keyword for that name alone: CHARACTER*10 A,
  // B*5 gives A 10 and B 5, and INTEGER A*2, B gives A two bytes.
  const std::vector<Case> cases = {
      {"INTEGER*2 I", "I", "2/2"},          {"INTEGER*1 J", "J", "1/1"},
      {"INTEGER*4 K", "K", "3/4"},          {"INTEGER K", "K", "3/4"},
      {"LOGICAL*4 M", "M", "10/4"},         {"LOGICAL*1 M", "M", "8/1"},
      {"REAL*8 X", "X", "5/8"},             {"REAL X", "X", "4/4"},
      {"DOUBLE PRECISION D", "D", "5/8"},   {"COMPLEX*16 Z", "Z", "7/16"},
      {"DOUBLE COMPLEX Z", "Z", "7/16"},    {"CHARACTER*10 A, B*5", "A", "11/10"},
      {"CHARACTER*10 A, B*5", "B", "11/5"}, {"CHARACTER*(4*2) C", "C", "11/8"},
      {"CHARACTER C", "C", "11/1"},         {"INTEGER A*2, B", "A", "2/2"},
      // A name that begins with a letter of a constant's size suffix.
      {"INTEGER*2 LIMIT", "LIMIT", "2/2"},  {"INTEGER*1 BYTE", "BYTE", "1/1"},
      {"LOGICAL*1 SW", "SW", "8/1"},        {"CHARACTER*8 LINE", "LINE", "11/8"},
  };
  for (const Case& c : cases) {
    // The fixture is set up and torn down again for each case, inside the pair of calls that gtest
    // makes around the whole test, so a case starts without the names of the one before.
    SetUp();
    EXPECT_EQ(compile({"SUBROUTINE S", c.statement}), Lines{}) << c.statement;
    EXPECT_EQ(typed(c.name), c.typed) << c.statement;
    TearDown();
  }
}

// The sizes are set before the compile because the type statements read them. REAL and COMPLEX
// both double under dreal, from 4 to 8 and from 8 to 16 bytes.
TEST_F(Declarations, DefaultLengthsFollowTheOptions) {
  DRIVER.DEFAULT_INTEGER_SIZE = 2;
  DRIVER.DEFAULT_LOGICAL_SIZE = 2;
  OPTIONS.dreal = 1;
  compile({"SUBROUTINE S", "INTEGER I", "LOGICAL L", "REAL R", "COMPLEX C", "REAL*4 F"});
  EXPECT_EQ(typed("I"), "2/2");
  EXPECT_EQ(typed("L"), "9/2");
  EXPECT_EQ(typed("R"), "5/8");
  EXPECT_EQ(typed("C"), "7/16");
  EXPECT_EQ(typed("F"), "4/4");  // a written length stays
}

TEST_F(Declarations, TypeStatementMessages) {
  // The number in a message is the position of the statement in the list, with SUBROUTINE as 1.
  // Compiling goes on after an error, so one unit can hold many faulty statements; statements 1, 7
  // and 9 are correct and only prepare later ones.
  EXPECT_EQ(compile({"SUBROUTINE S(Z)", "INTEGER*8 L", "CHARACTER*0 C", "REAL*X Y", "INTEGER I, I", "REAL I",
                     "CHARACTER*2 C2", "CHARACTER*3 C2", "PARAMETER (N = 1)", "INTEGER N", "REAL S",
                     "DLLEXPORT X"}),
            (Lines{"ERROR   2: (21) Unidentified type",
                   "ERROR   3: (36) Character length <1 or >32767",
                   "ERROR   4: (350) \"*\" must be followed by an integer or \"(\" in this context",
                   "WARNING   5: (37) I has already been declared with this data type",
                   "ERROR   6: (349) I has already been declared with a different data type",
                   "ERROR   8: (421) C2 has already been declared with a different length",
                   "ERROR   10: (189) N is a PARAMETER name which must not appear in a type statement after it "
                   "has been defined",
                   "ERROR   11: (190) S is a main program name or subroutine name which must not appear in a type "
                   "statement",
                   "ERROR   12: (21) Unidentified type"}));
  // The option raises the repeated declaration from a warning to an error; number and text stay
  // the same.
  OPTIONS.no_retypes = 1;
  EXPECT_EQ(compile({"SUBROUTINE T", "INTEGER I, I"}),
            (Lines{"ERROR   2: (37) I has already been declared with this data type"}));
}

TEST_F(Declarations, ATypedFunctionHeaderIsLeftToTheHeaderCompiler) {
  // The statement begins as a type statement but is a unit header. F must become the unit's own
  // name and X an argument, and no main program may be opened for it.
  compile({"CHARACTER*8 FUNCTION F(X)", "X = 1"});
  EXPECT_EQ(typed("F"), "11/8");
  EXPECT_EQ(SYMBOL_USAGE(*name("F")), PROGRAM_UNIT_USAGE);
  EXPECT_EQ(SYMBOL_USAGE(*name("X")), DUMMY_ARGUMENT_USAGE);
  EXPECT_EQ(DRIVER.MAIN_UNIT_FLAG, 0);
  // Not as the unit's first statement: an array named FUNCTIONS.
  compile({"SUBROUTINE S", "INTEGER FUNCTIONS(3)"});
  EXPECT_EQ(descriptor("FUNCTIONS"), "(1:3) extents 3 zero -1 count 3");
}

TEST_F(Declarations, ConstantBoundsGiveConstantDescriptors) {
  compile({"SUBROUTINE S", "REAL A(10,20), B(10,20), E(20,10), C(0:4,-2:2,3)", "DIMENSION V(5)"});
  // The zero offset is minus the place that the lower bounds would have, counted in elements: for
  // A that is -(1 + 10 * 1) = -11. For C, with extents 5 and 5 before the last dimension, it is
  // -(0 + 5 * -2 + 25 * 1) = -15.
  EXPECT_EQ(descriptor("A"), "(1:10,1:20) extents 10,20 zero -11 count 200");
  EXPECT_EQ(descriptor("C"), "(0:4,-2:2,1:3) extents 5,5,3 zero -15 count 75");
  EXPECT_EQ(descriptor("V"), "(1:5) extents 5 zero -1 count 5");
  // Identical declarators share one descriptor.
  EXPECT_EQ(name("A")->H4, name("B")->H4);
  // A and E both have 200 elements, but sharing depends on the bounds themselves, and 10,20
  // differs from 20,10.
  EXPECT_NE(name("A")->H4, name("E")->H4);
  EXPECT_TRUE(statements("A").empty());
}

TEST_F(Declarations, DeclaratorMessages) {
  EXPECT_EQ(compile({"SUBROUTINE S(A, B)", "DIMENSION A(*, 10)", "REAL C(10:1), D(0)", "DIMENSION X",
                     "DIMENSION B(2), B(3)", "REAL E(1,2,3,4,5,6,7,8)", "REAL F(2.5)", "REAL G(2) H"}),
            (Lines{"ERROR   2: (232) An asterisk must only appear as the final bound expression",
                   "ERROR   3: (46) Lower bound greater than upper bound for array C ",
                   "ERROR   3: (247) Upper bound < 1 for array D ",
                   "ERROR   4: (38) X must be followed by dimensions",
                   "ERROR   5: (40) B has already been dimensioned",
                   "ERROR   6: (34) E is an array used with 8 dimensions - the maximum number allowed is 7",
                   "ERROR   7: (29) The expression type must be integer in this case",
                   "ERROR   8: (234) Comma missing from list after reference to G "}));
  // After the error the upper bound is taken as equal to the lower one, so later code finds an
  // extent of 1 and never a negative one.
  EXPECT_EQ(descriptor("C"), "(10:10) extents 1 zero -10 count 1");  // the pair made equal
}

TEST_F(Declarations, AdjustableBoundsBecomeStatementsOfHiddenVariables) {
  compile({"SUBROUTINE S(A, B, N, M)", "REAL A(N), B(N, 0:M)", "REAL C(N)"});
  // The bound is copied into Q1 on entry, and the descriptor refers to Q1, not to N, so a later
  // assignment to N in the unit cannot change the shape of the array.
  EXPECT_EQ(descriptor("A"), "(1:Q1) extents Q1 zero -1 count Q1");
  EXPECT_EQ(statements("A"), (Lines{"Q1=N"}));
  // B reuses Q1; its extent of 0:M and the product are statements too.
  EXPECT_EQ(descriptor("B"), "(1:Q1,0:Q2) extents Q1,Q3 zero -1 count Q4");
  EXPECT_EQ(statements("B"), (Lines{"Q1=N", "Q2=M", "Q3=Q2+1", "Q4=Q1*Q3"}));
  // A local with adjustable bounds is taken for a dummy argument (message
  // 251 at the end of the unit tells that it is in no argument list).
  EXPECT_EQ(SYMBOL_USAGE(*name("C")), DUMMY_ARGUMENT_USAGE);
  EXPECT_EQ(name("C")->H4, name("A")->H4);
  // The offset of the zero element when a variable extent multiplies a lower bound.
  compile({"SUBROUTINE T(A, N, M)", "REAL A(N, 2:M)"});
  // Here the lower bound 2 is multiplied by the extent Q1, so the offset needs a statement. With N
  // = 10 it is -(10 * 2 + 1) = -21. Numbering starts again at Q1 in the new unit.
  EXPECT_EQ(descriptor("A"), "(1:Q1,2:Q2) extents Q1,Q3 zero Q5 count Q4");
  EXPECT_EQ(statements("A"), (Lines{"Q1=N", "Q2=M", "Q3=Q2+-1", "Q4=Q1*Q3", "Q5=-(Q1*2+1)"}));
}

TEST_F(Declarations, AssumedSizeArrays) {
  compile({"SUBROUTINE S(A, N)", "DIMENSION A(0:9, *)", "REAL B(N, *)"});
  // The unknown last extent is not needed for the offset: -(0 + 10 * 1) = -10. There is no element
  // count, neither as a constant nor in a variable, and ELEMENT_COUNT answers 0 for it.
  EXPECT_EQ(descriptor("A"), "(0:9,1:*) extents 10,* zero -10 count -");
  EXPECT_NE(name("A")->H3A & H3A_ASSUMED_SIZE, 0u);
  EXPECT_EQ(ELEMENT_COUNT(*name("A")), 0);
}

TEST_F(Declarations, AdjustableBoundsOutsideASubprogramBecomeConstant) {
  // Both arrays in statement 2 give their own message. A main program has no arguments to take
  // bounds from, so the asterisk and the N are replaced by an upper bound of 10.
  EXPECT_EQ(compile({"PROGRAM P", "DIMENSION A(0:9, *), C(N)", "COMMON /X/ D", "DIMENSION D(N)"}),
            (Lines{"ERROR   2: (241) An adjustable array is only allowed in a subroutine or function",
                   "ERROR   2: (241) An adjustable array is only allowed in a subroutine or function",
                   "ERROR   4: (241) An adjustable array is only allowed in a subroutine or function"}));
  EXPECT_EQ(descriptor("A"), "(0:9,1:10) extents 10,10 zero -10 count 100");
  EXPECT_EQ(descriptor("C"), "(1:10) extents 10 zero -1 count 10");
  EXPECT_NE(name("A")->H3A & H3A_BOUNDS_REPLACED, 0u);
  // The replaced array has a known size, 10 * 10 = 100, so the assumed-size mark must be gone;
  // another flag remembers the replacement.
  EXPECT_EQ(name("A")->H3A & H3A_ASSUMED_SIZE, 0u);
  // In a subroutine N would be a valid bound, but a COMMON member cannot become a dummy argument,
  // as an undeclared local with such bounds does. It gets another message and the same
  // replacement.
  EXPECT_EQ(compile({"SUBROUTINE S(N)", "COMMON /X/ D", "DIMENSION D(N)"}),
            (Lines{"ERROR   3: (149) D is not allowed to have adjustable dimensions"}));
  EXPECT_EQ(descriptor("D"), "(1:10) extents 10 zero -1 count 10");
}

TEST_F(Declarations, CheckedDummyArraysGetCheckCalls) {
  DRIVER.UNIT_CHECK_LEVEL = 1;
  compile({"SUBROUTINE S(A, B, N)", "REAL A(N), B(2:N, *)"});
  // The call comes after the bound has been copied, because it passes Q1 to the check, and before
  // the final statement of the list.
  EXPECT_EQ(statements("A"), (Lines{"Q1=N", "CALL ARR1@(A,INTL@(Q1),shadow of A,ELMNT@(A),ENTPT@(A))",
                                    "Q2=Q1-1"}));
  // The assumed-size array's check sets its element count (Q5) and its last
  // upper bound (Q6); a checked extent must be above 0.
  EXPECT_EQ(statements("B"), (Lines{"Q1=N", "Q3=CHKGT@(Q1+-1,0,INTS@(16))", "Q4=-(Q3+2)",
                                    "CALL ARR3@(B,INTL@(Q3),shadow of B,ELMNT@(B),INTL@(1),Q5,Q6,ENTPT@(B))",
                                    "Q7=Q5-1"}));
  EXPECT_EQ(descriptor("B"), "(2:Q1,1:Q6) extents Q3,* zero Q4 count Q5");
}

TEST_F(Declarations, CommonStatementsAppendMembersToTheirBlocks) {
  // Slashes with nothing between them return to blank common, so E joins A and B there. In
  // statement 3, G is still added to X although the second C is refused.
  EXPECT_EQ(compile({"SUBROUTINE S(D)", "COMMON A, B /X/ C(3) // E, /Y/ F", "COMMON /X/ G, C", "COMMON D",
                     "COMMON /Z/"}),
            (Lines{"ERROR   3: (45) C appears more than once in COMMON",
                   "ERROR   4: (60) D is already in use as a dummy argument name",
                   "ERROR   5: (177) Incomplete COMMON statement"}));
  auto members = [](const COMMON_BLOCK_RECORD* block) {
    std::string text;
    // Members are linked through H5 in the order of declaration, and one letter of each is enough
    // to tell them apart here.
    for (const SYMBOL_ENTRY* member = block->FIRST_MEMBER; member; member = POINTER_OF<SYMBOL_ENTRY>(member->H5))
      text += std::string(SYMBOL_NAME_TEXT(*member), 1);
    return text;
  };
  std::vector<std::string> blocks;
  for (const COMMON_BLOCK_RECORD* block = STMT.COMMON_BLOCK_LIST; block; block = block->NEXT)
    blocks.push_back(hidden(block->NAME) + ":" + members(block));
  // New blocks are put at the head of the list, so the order is the reverse of their appearance. Z
  // is listed without members because the block is entered before the statement is found
  // incomplete.
  EXPECT_EQ(blocks, (Lines{"Z:", "Y:F", "X:CG", ":ABE"}));
  EXPECT_EQ(SYMBOL_USAGE(*name("C")), COMMON_USAGE);
  EXPECT_EQ(descriptor("C"), "(1:3) extents 3 zero -1 count 3");
}

TEST_F(Declarations, DllAttributesOfCommonBlocks) {
  // Repeating the same attribute is accepted, as statement 3 shows, but leaving it out in
  // statement 4 counts as a conflict with the earlier ones.
  EXPECT_EQ(compile({"SUBROUTINE S", "COMMON /B[DLLEXPORT]/ X", "COMMON /B[DLLEXPORT]/ Y", "COMMON /B/ Z",
                     "COMMON /C[DLLFOO]/ W", "COMMON /D V"}),
            (Lines{"ERROR   4: (315) DLLIMPORT or DLLEXPORT property imcompatible with previous instances of this "
                   "COMMON block",
                   "ERROR   5: (169) Invalid common block name", "ERROR   6: (44) Slash expected"}));
}

TEST_F(Declarations, RangeClausesUnderChecks) {
  DRIVER.UNIT_CHECK_LEVEL = 1;
  EXPECT_EQ(compile({"SUBROUTINE S", "INTEGER I [0:9], J [9:0]", "LOGICAL L [0:1]"}),
            (Lines{"ERROR   2: (187) Lower limit > upper limit in range check for J ",
                   "ERROR   3: (110) A range check is only allowed with an INTEGER, REAL or DOUBLE PRECISION "
                   "statement"}));
  SYMBOL_ENTRY* i = name("I");
  EXPECT_NE(i->H3A & H3A_RANGE_CHECKED, 0u);
  // The limits are kept in a numbered entry that belongs to I, and the lookup leaves it in
  // CURRENT_SYMBOL. There H5 is the pool index of the lower limit and H4 that of the upper one.
  LOOKUP_NUMBERED_ENTRY(WORD_OF(i), RANGE_ENTRY_KIND);
  EXPECT_EQ(POOL_BITS(static_cast<std::int32_t>(DRIVER.CURRENT_SYMBOL->H5)), 0u);
  EXPECT_EQ(POOL_BITS(static_cast<std::int32_t>(DRIVER.CURRENT_SYMBOL->H4)), 9u);
}

TEST_F(Declarations, ImplicitStatements) {
  EXPECT_EQ(compile({"SUBROUTINE S", "IMPLICIT INTEGER (A-D), REAL (D)", "IMPLICIT CHARACTER*8 (S), LOGICAL (Z-X)",
                     "IMPLICIT CHARACTER*(*) (Q)", "IMPLICIT REAL (1)", "IMPLICIT"}),
            (Lines{"ERROR   2: (23) Letter \"D\" has been redefined",
                   "ERROR   4: (29) The expression type must be integer in this case", "ERROR   5: (22) Invalid list",
                   "ERROR   6: (177) Incomplete IMPLICIT statement"}));
  // A name that no statement has declared gets its type when it is first looked up. BIG would be
  // REAL by the default rule, so INTEGER proves that the letter table of the IMPLICIT statement
  // was used.
  load_statement("BIG");
  LOOKUP_NAME();
  EXPECT_EQ(typed("BIG"), "3/4");
  load_statement("SX");
  LOOKUP_NAME();
  EXPECT_EQ(typed("SX"), "11/8");
  load_statement("ZZ");
  LOOKUP_NAME();
  EXPECT_EQ(typed("ZZ"), "4/4");  // Z-X is no range
  // The type of N was settled when the constant was defined, so a later IMPLICIT for its letter
  // has to be refused.
  EXPECT_EQ(compile({"SUBROUTINE T", "PARAMETER (N = 10)", "IMPLICIT REAL (N)"}),
            (Lines{"ERROR   3: (296) Letter \"N\" has been used at the start of a PARAMETER name"}));
  compile({"SUBROUTINE U", "IMPLICIT NONE"});
  EXPECT_EQ(DRIVER.IMPLICIT_NONE_IN_UNIT, 1);
  // Names of the header follow the IMPLICIT statements after it; a type
  // statement still wins.
  EXPECT_EQ(compile({"FUNCTION LF(LD, CD, X, LT)", "IMPLICIT LOGICAL (L), CHARACTER*3 (C)", "INTEGER LT"}), Lines{});
  EXPECT_EQ(typed("LF"), "10/4");
  EXPECT_EQ(typed("LD"), "10/4");
  EXPECT_EQ(typed("CD"), "11/3");
  EXPECT_EQ(typed("X"), "4/4");
  EXPECT_EQ(typed("LT"), "3/4");
}

TEST_F(Declarations, ParameterStatements) {
  // CH takes its length from the value, 3; D is cut to its declared 2 characters with a warning; E
  // is filled with blanks to 5 without one. N is defined early enough in the statement to be used
  // for R, 10 / 4.0 = 2.5.
  EXPECT_EQ(compile({"SUBROUTINE S", "CHARACTER*(*) CH", "CHARACTER*2 D", "CHARACTER*5 E",
                     "PARAMETER (CH = 'ABC', D = 'ABC', E = 'AB')", "PARAMETER (N = 2 * 5, R = N / 4.0)",
                     "PARAMETER K = 3",
                     "PARAMETER (M = K + J)"}),
            (Lines{"WARNING   5: (258) D has been truncated to 2 characters",
                   "WARNING   7: (278) This form of the PARAMETER statement is a Fortran 77 extension",
                   "ERROR   8: (12) J must be a parameter in this context"}));
  auto text = [this](const std::string& text) {
    const auto index = static_cast<std::int32_t>(name(text)->H4);
    std::string value;
    // The first pool word of a text constant is its length, and the characters follow, one to a
    // word, so k starts at 1.
    for (Word k = 1; k <= CONSTANT_POOL[index]; ++k) value += static_cast<char>(CONSTANT_POOL[index + k]);
    return value;
  };
  EXPECT_EQ(text("CH"), "ABC");
  EXPECT_EQ(typed("CH"), "11/3");
  EXPECT_EQ(text("D"), "AB");
  EXPECT_EQ(text("E"), "AB   ");
  EXPECT_EQ(POOL_BITS(static_cast<std::int32_t>(name("N")->H4)), 10u);
  float r = 0;
  LOAD_POOL_BYTES(static_cast<std::int32_t>(name("R")->H4), &r, sizeof r);
  EXPECT_EQ(r, 2.5f);
  EXPECT_EQ(SYMBOL_USAGE(*name("K")), PARAMETER_USAGE);
  // With the option off, the form without parentheses is an error; with it on, as in the unit
  // above, it only gives a warning.
  OPTIONS.noansi = 0;
  EXPECT_EQ(compile({"SUBROUTINE T", "PARAMETER K = 3"}), (Lines{"ERROR   2: (26) Missing ("}));
  // A named constant serves as a bound.
  compile({"SUBROUTINE U", "PARAMETER (N = 4)", "REAL A(N, N+1)"});
  // N+1 is folded to 5, so the descriptor is wholly constant: the offset is -(1 + 4 * 1) = -5 and
  // the count 4 * 5 = 20.
  EXPECT_EQ(descriptor("A"), "(1:4,1:5) extents 4,5 zero -5 count 20");
}

TEST_F(Declarations, SaveAndPure) {
  // Y is in COMMON and D is an argument, so neither has storage of its own for SAVE or PURE to act
  // on. The repeated SAVE of X and of B, in separate statements, checks that the mark lasts beyond
  // one statement.
  EXPECT_EQ(compile({"SUBROUTINE S(D)", "COMMON /B/ Y", "SAVE X, /B/", "SAVE X", "SAVE /B/", "SAVE //", "SAVE D",
                     "PURE P, P", "PURE Y", "PURE Q+R"}),
            (Lines{"ERROR   4: (41) X has already been SAVEd", "ERROR   5: (267) B has already been SAVEd",
                   "ERROR   6: (42) Blank common must not be SAVEd",
                   "ERROR   7: (43) Only local names and COMMON blocks may be SAVEd",
                   "ERROR   8: (139) P has already appeared in a PURE statement",
                   "ERROR   9: (86) Y must be the name of a local variable or array",
                   "ERROR   10: (254) Q must be followed by a comma"}));
  // The two statements pull in opposite directions: SAVE makes X static, PURE keeps P in the
  // frame.
  EXPECT_NE(name("X")->H3 & H3_STATIC, 0u);
  EXPECT_NE(name("P")->H3 & H3_KEPT_IN_FRAME, 0u);
  EXPECT_EQ(STMT.COMMON_BLOCK_LIST->FLAGS & COMMON_SAVED, COMMON_SAVED);
  EXPECT_EQ(compile({"SUBROUTINE T", "SAVE", "SAVE X"}),
            (Lines{"ERROR   3: (11) A blank SAVE statement has already appeared for this program unit"}));
  // A name that the option save made static may still be named in a SAVE
  // statement, once.
  OPTIONS.save = 1;
  EXPECT_EQ(compile({"SUBROUTINE V", "SAVE I, J", "SAVE I"}), (Lines{"ERROR   3: (41) I has already been SAVEd"}));
  OPTIONS.save = 0;
}

}  // namespace
