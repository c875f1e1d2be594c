// The tree code generator's frame: conditional jumps, the arithmetic IF,
// shared records, unhandled records, its recursion limit, literals and
// temporary slots, and dummy arguments.
#include "codegen_fixture.h"
#include "compiler/codegen/code_generator.h"
#include "compiler/codegen/tree_generator.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/tokens.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/expr/tree_building.h"

namespace {

using namespace korvo;
using compiler_test::CodegenTest;

class Frame : public CodegenTest {
 protected:
  void SetUp() override {
    CodegenTest::SetUp();
    for (const char* name : {"I", "J", "K"}) variable(name, I4TYPE);
    for (const char* name : {"A", "B", "X", "Y"}) variable(name, R4TYPE);
    for (const char* name : {"L", "LL"}) variable(name, L4TYPE);
    variable("I2", I2TYPE);
  }
  // The code of a condition compiled for a jump with the given sense.
  std::string jump_code(const char* condition, std::int32_t sense) {
    CODEGEN.CODEGEN_REQUEST.JUMP_MODE = 1;
    CODEGEN.CODEGEN_REQUEST.JUMP_SENSE = sense;
    std::string text = code(condition);
    CODEGEN.CODEGEN_REQUEST.JUMP_MODE = 0;
    return text;
  }
  SYMBOL_ENTRY* user_label(std::int32_t number) {
    EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(number);
    FIND_LABEL_ENTRY();
    return DRIVER.CURRENT_SYMBOL;
  }
  // The code of an arithmetic IF on `expression` to labels 10, 20 and 30
  // as the three digits of `labels` say.
  std::string arithmetic_if(const char* expression, const char* labels) {
    for (int k = 0; k < 3; ++k)
      CODEGEN.CODEGEN_REQUEST.ARITHMETIC_IF_LABELS[static_cast<std::size_t>(k)] =
          user_label(10 * (labels[k] - '0'));
    RELEASE_TEMPORARIES();
    CODEGEN.CODEGEN_REQUEST.ARITHMETIC_IF = 1;
    messages = compile(expression);
    return listed_code();
  }
  // A root operand of its own: a DOWN operand leading to `record`.
  void set_root(Word* record) {
    static Word root[2];
    SET_OPERAND(root, DESCRIPTOR(RECORD_TYPE(record), DOWN_OPERAND), WORD_OF(record));
    EXPR.EXPRESSION_ROOT = root;
  }
};

TEST_F(Frame, ConditionsJumpWithoutBuildingValues) {
  // IF (L) THEN: the jump goes to a new label when L is false.
  EXPECT_EQ(jump_code("L", 0), "TESTB L,=1; JE Label 131072");
  ASSERT_NE(CODEGEN.CODEGEN_REQUEST.RETURNED_LABEL, nullptr);
  EXPECT_EQ(CODEGEN.CODEGEN_REQUEST.RETURNED_LABEL->NAME, 131072);
  EXPECT_EQ(jump_code(".TRUE.", 0), "");
  EXPECT_EQ(jump_code(".FALSE.", 0), "JMP Label 131074");
  // A given label with sense 0: the jump is taken when L is true.
  CODEGEN.CODEGEN_REQUEST.JUMP_LABEL = user_label(99);
  CODEGEN.CODEGEN_REQUEST.JUMP_MODE = 1;
  CODEGEN.CODEGEN_REQUEST.JUMP_SENSE = 0;
  RELEASE_TEMPORARIES();
  messages = compile("LL");
  EXPECT_EQ(listed_code(), "TESTB LL,=1; JNE Label 99");
  CODEGEN.CODEGEN_REQUEST.JUMP_MODE = 0;
  // A LOGICAL value held in a register is tested there.
  EXPECT_EQ(code("L = LL"), "MOV EAX%,LL; MOV L,EAX%");
  EXPECT_EQ(jump_code("L", 0), "OR EAX%,EAX%; JE Label 131075");
}

TEST_F(Frame, ArithmeticIfJumpsByTheLabelsThatDiffer) {
  EXPECT_EQ(arithmetic_if("I", "111"), "MOV EAX%,I; OR EAX%,EAX%; JE Label 10; JNE Label 10");
  EXPECT_EQ(arithmetic_if("I - J", "123"), "SUB EAX%,J; OR EAX%,EAX%; JG Label 30; JE Label 20; JL Label 10");
  EXPECT_EQ(arithmetic_if("I2", "112"), "MOVH AX% ,I2; ORH AX% ,AX%; JG Label 20; JLE Label 10");
  // A REAL value goes to the first label when less than zero, to the
  // second when equal, else to the third: a NaN goes to the third.
  const std::string tested = "FLD X; FTST; WAIT; FSTSWAX ;80287 Condition codes to ax; FFREE ST(0); ";
  EXPECT_EQ(arithmetic_if("X", "123"),
            tested + "TESTB AH% ,=5; JNP Label 10; TESTB AH% ,=68; JNP Label 20; JMP Label 30");
  EXPECT_EQ(arithmetic_if("X", "122"), tested + "TESTB AH% ,=5; JNP Label 10; JMP Label 20");
  EXPECT_EQ(arithmetic_if("X", "112"), tested + "TESTB AH% ,=65; JNP Label 10; JMP Label 20");
  EXPECT_EQ(arithmetic_if("X", "121"), tested + "TESTB AH% ,=68; JNP Label 20; JMP Label 10");
}

TEST_F(Frame, SelfAssignmentGeneratesNothing) { EXPECT_EQ(code("X = X"), ""); }

TEST_F(Frame, SharedRecordIsEvaluatedOnce) {
  EXPECT_EQ(code("Y = (A+B)*(A+B)"), "FLD A; FADD B; FLD ST(0),ST(0); FMULP ST(1),ST(0); FSTP Y; WAIT");
}

TEST_F(Frame, ChainedStatementsForgetWhatTheyAssign) {
  // I = J, then J = 5, parsed as one Multiple record.
  parse("I = J");
  listing();
  const std::int32_t end = DRIVER.TOKEN_COUNT + 1;
  auto token_of = [](char c) { return DRIVER.TOKEN_CODE_TABLE[static_cast<std::size_t>(c)]; };
  const Word tail[] = {0x807F, end + 2, token_of('J'), '=', token_of('5'), END_TOKEN};
  for (std::size_t k = 0; k < std::size(tail); ++k)
    TOKEN_BUFFER[end + static_cast<std::int32_t>(k)] = tail[k];
  DRIVER.TOKEN_COUNT = end + static_cast<std::int32_t>(std::size(tail)) - 2;
  EXPECT_EQ(code_of_tokens(), "MOV EAX%,J; MOV I,EAX%; MOV J,=5");
  EXPECT_EQ(messages, "");
  // EAX holds the old value of J, which it no longer is.
  EXPECT_EQ(code("K = J"), "MOV EAX%,J; MOV K,EAX%");
}

TEST_F(Frame, UnhandledRecordKindIsReportedAndAbandoned) {
  Word* record = MAKE_TREE_RECORD(I4TYPE, LIST_RECORD, 1);
  SET_OPERAND(OPERAND(record, 1), DESCRIPTOR(I4TYPE, NAME_OPERAND), WORD_OF(&variable("V", I4TYPE)));
  set_root(record);
  GENERATE_TREE_CODE();
  EXPECT_EQ(console(), "*** UNDEFINED ERROR NUMBER 502\n");
  EXPECT_EQ(listing().find("      "), std::string::npos);
}

TEST_F(Frame, NestingBeyondThePoolOrTheDepthLimitIsFatal) {
  // I + (I + (I + ...)): each level is a record of its own.
  auto nest = [this](int depth) {
    SYMBOL_ENTRY& i = variable("V", I4TYPE);
    Word* inner = nullptr;
    for (int level = 0; level < depth; ++level) {
      Word* record = MAKE_TREE_RECORD(I4TYPE, PLUS_MINUS_RECORD, 2);
      SET_OPERAND(OPERAND(record, 1), DESCRIPTOR(I4TYPE, NAME_OPERAND), WORD_OF(&i));
      if (inner)
        SET_OPERAND(OPERAND(record, 2), DESCRIPTOR(I4TYPE, DOWN_OPERAND), WORD_OF(inner));
      else
        SET_OPERAND(OPERAND(record, 2), DESCRIPTOR(I4TYPE, NAME_OPERAND), WORD_OF(&i));
      OPERATOR_WORD(record, 1) = PLUS_OP;
      OPERATOR_WORD(record, 2) = PLUS_OP;
      inner = record;
    }
    return inner;
  };
  set_root(nest(40));
  DRIVER.CONSTANT_LIMIT = DRIVER.STKPT + 100;  // room for about 16 nested records
  EXPECT_TRUE(ends_fatally([] { GENERATE_TREE_CODE(); }));
  EXPECT_EQ(console(), "*** Compiler stack overflow - routine is too complex\n");

  CodegenTest::SetUp();
  set_root(nest(1100));  // the pool has room; the depth is too great
  EXPECT_TRUE(ends_fatally([] { GENERATE_TREE_CODE(); }));
  EXPECT_EQ(console(), "*** Compiler stack overflow - routine is too complex\n");
}

TEST_F(Frame, ValueForTheCallerInEAX) {
  EXPECT_EQ(code("I = K"), "MOV EAX%,K; MOV I,EAX%");
  EXPECT_EQ(code("K = J"), "MOV ECX%,J; MOV K,ECX%");
  RELEASE_TEMPORARIES();
  CODEGEN.CODEGEN_REQUEST.VALUE = 1;
  messages = compile("J");
  EXPECT_EQ(listed_code(), "MOV EAX%,ECX%");
  EXPECT_EQ(CODEGEN.RESULT_REGISTER, EAX);
  EXPECT_EQ(CODEGEN.CODEGEN_REQUEST.VALUE, 0);
}

TEST_F(Frame, LiteralsAreKeptOncePerUnit) {
  code("X = A + 1.5");
  const std::int32_t data_used = EMIT.DATA_BUFFER.LOCATION;
  code("Y = B + 1.5");
  EXPECT_EQ(EMIT.DATA_BUFFER.LOCATION, data_used);
  std::int32_t reals = 0;
  for (SYMBOL_ENTRY* chain : CODEGEN.LITERAL_TABLE)
    for (SYMBOL_ENTRY* literal = chain; literal; literal = literal->LINK)
      reals += SYMBOL_TYPE(*literal) == R4TYPE;
  EXPECT_EQ(reals, 1);
  // A CHARACTER constant and its NUL-terminated form are two literals.
  const std::int32_t text = RESERVE_CONSTANT_WORDS(4);
  CONSTANT_POOL[text] = 3;
  CONSTANT_POOL[text + 1] = 'A';
  CONSTANT_POOL[text + 2] = 'B';
  CONSTANT_POOL[text + 3] = 'C';
  EXPR.CONSTANT_ACCUMULATOR.TYPE = CHTYPE;
  CODEGEN.LITERAL_POOL_INDEX = text;
  FIND_LITERAL();
  SYMBOL_ENTRY* plain = DRIVER.CURRENT_SYMBOL;
  FIND_LITERAL_NUL();
  SYMBOL_ENTRY* with_nul = DRIVER.CURRENT_SYMBOL;
  FIND_LITERAL();
  EXPECT_EQ(DRIVER.CURRENT_SYMBOL, plain);
  EXPECT_NE(with_nul, plain);
  EXPECT_EQ(plain->CHLEN, 3);
  EXPECT_EQ(with_nul->CHLEN, 4);
}

TEST_F(Frame, TemporarySlotsAreSharedStatementByStatement) {
  auto slot = [](std::uint32_t type) {
    SYMBOL_ENTRY* temporary = NEW_VALUE_TEMPORARY(type);
    ASSIGN_TEMPORARY_SLOT(*temporary);
    return temporary->ADDRESS;
  };
  const std::uint32_t first = slot(I4TYPE);
  const std::uint32_t second = slot(I4TYPE);
  EXPECT_NE(first, second);
  RELEASE_TEMPORARIES();
  EXPECT_EQ(slot(I4TYPE), second);  // the newest free slot first
  EXPECT_EQ(slot(I4TYPE), first);
  RELEASE_TEMPORARIES();
  EXPECT_EQ(slot(R8TYPE), second + 8);  // no slot of 8 bytes yet
  EXPECT_EQ(console(), "");
  ASSIGN_TEMPORARY_SLOT(variable("V", I4TYPE));
  EXPECT_EQ(console(), "*** Invalid temporary variable\n");
}

TEST_F(Frame, ItemSizesCountEveryElement) {
  SYMBOL_ENTRY& array = declare_array("R", R8TYPE, {{1, 10}, {0, 2}});
  EXPECT_EQ(SYMBOL_CHAR_LENGTH(array), 240);
  EXPECT_EQ(CODEGEN.ELEMENT_COUNT, 30);
  EXPECT_EQ(SYMBOL_CHAR_LENGTH(variable("S", CHTYPE, 7)), 7);
  EXPECT_EQ(CODEGEN.ELEMENT_COUNT, 1);
  // A length (*) belongs to dummy arguments only; storage takes 2 bytes.
  EXPECT_EQ(SYMBOL_CHAR_LENGTH(variable("T", CHTYPE, -1)), 2);
  EXPECT_EQ(console(), "*** T must be an argument\n");
}

TEST_F(Frame, DummyArgumentsAreReachedThroughTheirAddress) {
  SYMBOL_ENTRY& dummy = declare_dummy("DA", I4TYPE, 8);
  EXPECT_EQ(code("DA = I"), "MOV EAX%,I; MOV ECX%,Address of DA; MOV [ECX%],EAX%");
  // In checking mode an address loaded from the frame is tested, and a
  // store goes through the argument's checking word.
  RESET_REGISTER_MODEL();
  DRIVER.CHECK_LEVEL = 1;
  EXPECT_EQ(
      code("K = DA"),
      "MOV ECX%,Address of DA; DB 3E ;DS: #GP if arg invalid; TEST [ECX%],ECX%; MOV EAX%,[ECX%]; MOV K,EAX%");
  RESET_REGISTER_MODEL();
  EXPECT_EQ(code("DA = I"),
            "MOV EAX%,I; MOV ECX%,Alternate address of DA; DB 3E ;DS: #GP if arg invalid; "
            "TEST [ECX%],ECX%; MOV [ECX%],EAX%");
  // Before an input item or assignment: a read through the passed address.
  RESET_REGISTER_MODEL();
  CHECK_ARGUMENT_ADDRESS(dummy);
  EXPECT_EQ(listed_code(),
            "MOV EAX%,Address of DA; DB 3E ;DS: #GP if arg invalid; TEST [EAX%],EAX%; "
            "DB 3E ;DS: to clue in diagostic system; TESTB [EAX%],=0 ;This gives #GP if constant argument");
}

}  // namespace
