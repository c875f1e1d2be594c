// Relational and logical records compiled for values (SETcc) and for
// conditional jumps with short-circuit evaluation.
#include <algorithm>
#include <cctype>

#include "codegen_fixture.h"
#include "compiler/codegen/code_generator.h"
#include "compiler/driver/compiler_state.h"

namespace {

using namespace korvo;
using compiler_test::CodegenTest;

class Logical : public CodegenTest {
 protected:
  void SetUp() override {
    CodegenTest::SetUp();
    for (const char* name : {"I", "J", "K"}) variable(name, I4TYPE);
    for (const char* name : {"A", "B"}) variable(name, R4TYPE);
    for (const char* name : {"D", "E"}) variable(name, R8TYPE);
    for (const char* name : {"L", "P", "Q", "R"}) variable(name, L4TYPE);
    for (const char* name : {"Z1", "Z2"}) variable(name, C8TYPE);
    variable("I2", I2TYPE);
    variable("S", CHTYPE, 10);
    variable("T", CHTYPE, 10);
    variable("U", CHTYPE, 6);
    variable("C1", CHTYPE, 1);
    variable("C4", CHTYPE, 4);
  }
  // The code of a condition compiled for a jump to a label that the
  // generator makes; `sense` 0 asks for the jump when the condition fails.
  std::string jump_code(const char* condition, std::int32_t sense) {
    RESET_REGISTER_MODEL();
    CODEGEN.CODEGEN_REQUEST.JUMP_MODE = 1;
    CODEGEN.CODEGEN_REQUEST.JUMP_SENSE = sense;
    std::string text = code(condition);
    CODEGEN.CODEGEN_REQUEST.JUMP_MODE = 0;
    return text;
  }
  struct JumpRow {
    const char* condition;
    std::int32_t sense;
    const char* code;
  };
  void check_jumps(std::initializer_list<JumpRow> rows) {
    for (const JumpRow& row : rows) {
      SCOPED_TRACE(row.condition);
      // The labels are numbered from the statement's own first label.
      std::string text = jump_code(row.condition, row.sense);
      std::string expected = row.code;
      EXPECT_EQ(strip_label_numbers(text), expected);
      EXPECT_EQ(messages, "");
    }
  }
  static std::string strip_label_numbers(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text.compare(i, 6, "Label ") == 0) {
        std::size_t j = i + 6;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
        // The first label met is L1, a second one L2.
        std::string number = text.substr(i + 6, j - i - 6);
        auto found = std::find(seen_.begin(), seen_.end(), number);
        if (found == seen_.end()) seen_.push_back(number);
        out += "L" + std::to_string(std::find(seen_.begin(), seen_.end(), number) - seen_.begin() + 1);
        i = j - 1;
        continue;
      }
      out += text[i];
    }
    seen_.clear();
    return out;
  }
  static inline std::vector<std::string> seen_;
};

TEST_F(Logical, RelationsAsValues) {
  for (const Row& row : std::initializer_list<Row>{
           {"L = I .LT. J", "MOV EAX%,I; CMP EAX%,J; SETL CL%; AND ECX%,=1; MOV L,ECX%"},
           {"L = I .EQ. 5", "CMP I,=5; SETE AL%; AND EAX%,=1; MOV L,EAX%"},
           {"L = I2 .GT. I", "MOVSX EAX%,I2; CMP EAX%,I; SETG CL%; AND ECX%,=1; MOV L,ECX%"},
           // Coprocessor flags through AX are read with the unsigned conditions.
           {"L = A .GT. B",
            "FLD A; FCOMP B; WAIT; FSTSWAX ;80287 Condition codes to ax; SAHF; SETA AL%; AND EAX%,=1; MOV L,EAX%"},
       }) {
    SCOPED_TRACE(row.source);
    RESET_REGISTER_MODEL();
    EXPECT_EQ(code(row.source), row.code);
    EXPECT_EQ(messages, "");
  }
}

TEST_F(Logical, RealRelationsHoldOnlyForOrderedOperands) {
  // A NaN leaves the operands unordered, and then only .NE. holds. SAHF
  // answers .GT. and .GE., and .LT. and .LE. of the operands swapped;
  // TEST AH picks the condition bits whose parity tells the others: C2
  // and C3 for .EQ. and .NE., C0 and C2 for .LT. and C0 and C3 for .LE. of
  // an operand 1 already on the stack. A jump on failure is the
  // relation's own: .NOT. (A .LT. B) is not A .GE. B.
  struct Row {
    const char* relation;
    const char* compare;
    const char* flags;
    const char* set;
    const char* holds;
    const char* fails;
  };
  const std::string equality_warning =
      "WARNING - The use of .EQ. or .NE. with non-integer operands can produce\nmisleading results\n";
  for (const Row& row : std::initializer_list<Row>{
           {"A .LT. B", "FLD B; FCOMP A", "SAHF", "SETA", "JA", "JBE"},
           {"A .LE. B", "FLD B; FCOMP A", "SAHF", "SETAE", "JAE", "JB"},
           {"A .EQ. B", "FLD A; FCOMP B", "TESTB AH% ,=68", "SETNP", "JNP", "JP"},
           {"A .GE. B", "FLD A; FCOMP B", "SAHF", "SETAE", "JAE", "JB"},
           {"A .GT. B", "FLD A; FCOMP B", "SAHF", "SETA", "JA", "JBE"},
           {"A .NE. B", "FLD A; FCOMP B", "TESTB AH% ,=68", "SETP", "JP", "JNP"},
           {"D .LE. E", "DFLD E; DFCOMP D", "SAHF", "SETAE", "JAE", "JB"},
           {"A*B .LT. A", "FLD A; FMUL B; FCOMP A", "TESTB AH% ,=5", "SETNP", "JNP", "JP"},
           {"A*B .LE. A", "FLD A; FMUL B; FCOMP A", "TESTB AH% ,=65", "SETNP", "JNP", "JP"},
       }) {
    SCOPED_TRACE(row.relation);
    const bool equality = std::string(row.relation).find(".EQ.") != std::string::npos ||
                          std::string(row.relation).find(".NE.") != std::string::npos;
    const std::string flags = std::string(row.compare) + "; WAIT; FSTSWAX ;80287 Condition codes to ax; " + row.flags;
    RESET_REGISTER_MODEL();
    EXPECT_EQ(code((std::string("L = ") + row.relation).c_str()),
              flags + "; " + row.set + " AL%; AND EAX%,=1; MOV L,EAX%");
    EXPECT_EQ(messages, equality ? equality_warning : "");
    EXPECT_EQ(strip_label_numbers(jump_code(row.relation, 1)), flags + "; " + row.holds + " L1");
    EXPECT_EQ(strip_label_numbers(jump_code(row.relation, 0)), flags + "; " + row.fails + " L1");
  }
}

TEST_F(Logical, ComplexEqualityComparesTheImaginaryPartsFirst) {
  // Unequal or unordered imaginary parts decide: .EQ. fails, .NE. holds.
  const std::string imaginary = "FLD Z1[4]; FCOMP Z2[4]; WAIT; FSTSWAX ;80287 Condition codes to ax; TESTB AH% ,=68; ";
  const std::string real = "FLD Z1; FCOMP Z2; WAIT; FSTSWAX ;80287 Condition codes to ax; TESTB AH% ,=68; ";
  EXPECT_EQ(strip_label_numbers(code("L = Z1 .EQ. Z2")),
            imaginary + "JP L1; " + real + "L1; SETNP AL%; AND EAX%,=1; MOV L,EAX%");
  EXPECT_EQ(strip_label_numbers(jump_code("Z1 .EQ. Z2", 1)), imaginary + "JP L1; " + real + "JNP L2; L1");
  EXPECT_EQ(strip_label_numbers(jump_code("Z1 .EQ. Z2", 0)), imaginary + "JP L1; " + real + "JP L1");
  EXPECT_EQ(strip_label_numbers(jump_code("Z1 .NE. Z2", 0)), imaginary + "JP L1; " + real + "JNP L2; L1");
}

TEST_F(Logical, CharacterComparisons) {
  for (const Row& row : std::initializer_list<Row>{
           // Equal lengths: REPE CMPSB; one, two or four characters: one compare.
           {"L = S .EQ. T", "LEA EDI%,T; LEA ESI%,S; MOV ECX%,=10; REP; CMPSB; SETE DL%; AND EDX%,=1; MOV L,EDX%"},
           {"L = C1 .EQ. 'A'", "CMPB C1,=65; SETE DL%; AND EDX%,=1; MOV L,EDX%"},
           {"L = C4 .NE. 'ABCD'", "CMP C4,=1145258561; SETNE DL%; AND EDX%,=1; MOV L,EDX%"},
           // Unequal lengths: the run time pads the shorter one with blanks.
           {"L = S .LT. U",
            "LEA EDI%,U; MOV EDX%,=6; LEA ESI%,S; MOV ECX%,=10; CALL CCOMP@; SETB DL%; AND EDX%,=1; MOV L,EDX%"},
           // Against one blank: a scan for a non-blank.
           {"L = S .EQ. ' '",
            "LEA EDI%,S; MOV ECX%,=10; MOVB AL% ,=32; REP; SCASB; SETE DL%; AND EDX%,=1; MOV L,EDX%"},
       }) {
    SCOPED_TRACE(row.source);
    RESET_REGISTER_MODEL();
    EXPECT_EQ(code(row.source), row.code);
    EXPECT_EQ(messages, "");
  }
}

TEST_F(Logical, LogicalOperatorsAsValues) {
  for (const Row& row : std::initializer_list<Row>{
           {"L = .NOT. P", "MOV EAX%,P; XOR EAX%,=1; MOV L,EAX%"},
           {"L = P .OR. Q .OR. R", "MOV EAX%,P; OR EAX%,Q; OR EAX%,R; MOV L,EAX%"},
           {"L = P .EQV. Q", "MOV EAX%,P; XOR EAX%,Q; XOR EAX%,=1 (Long); MOV L,EAX%"},
           {"K = IAND(I, J)", "MOV EAX%,I; AND EAX%,J; MOV K,EAX%"},
           {"L = I .LT. J .AND. A .GT. B",
            "FLD A; FCOMP B; WAIT; FSTSWAX ;80287 Condition codes to ax; SAHF; SETA AL%; AND EAX%,=1; "
            "MOV ECX%,I; CMP ECX%,J; SETL DL%; AND EDX%,=1; AND EDX%,EAX%; MOV L,EDX%"},
       }) {
    SCOPED_TRACE(row.source);
    RESET_REGISTER_MODEL();
    EXPECT_EQ(code(row.source), row.code);
    EXPECT_EQ(messages, "");
  }
}

TEST_F(Logical, ConditionsJumpWithoutBuildingValues) {
  // Sense 0: the generator's label is the target when the condition fails;
  // sense 1: when it holds.
  check_jumps({
      {"I .LT. J", 0, "MOV EAX%,I; CMP EAX%,J; JGE L1"},
      {"I .LT. J", 1, "MOV EAX%,I; CMP EAX%,J; JL L1"},
      {"S .NE. T", 0, "LEA EDI%,T; LEA ESI%,S; MOV ECX%,=10; REP; CMPSB; JE L1"},
      // Any false operand decides: one jump each, last operand first.
      {"P .AND. Q .AND. R", 0, "TESTB R,=1; JE L1; TESTB Q,=1; JE L1; TESTB P,=1; JE L1"},
      // Every operand is needed: the others leave early for a local label.
      {"P .AND. Q .AND. R", 1, "TESTB R,=1; JE L1; TESTB Q,=1; JE L1; TESTB P,=1; JNE L2; L1"},
      {"P .OR. Q", 0, "TESTB Q,=1; JNE L1; TESTB P,=1; JE L2; L1"},
      {"P .OR. Q", 1, "TESTB Q,=1; JNE L1; TESTB P,=1; JNE L1"},
      // .NOT. costs no instruction: it turns the sense round.
      {".NOT. (P .AND. Q)", 0, "TESTB Q,=1; JE L1; TESTB P,=1; JNE L2; L1"},
      {".NOT. (P .AND. Q)", 1, "TESTB Q,=1; JE L1; TESTB P,=1; JE L1"},
      {"P .EQV. Q", 0, "MOV EAX%,P; XOR EAX%,Q; XOR EAX%,=1 (Long); JE L1"},
  });
}

}  // namespace
