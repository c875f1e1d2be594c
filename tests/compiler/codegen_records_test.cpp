// Calls, array elements and substrings, CHARACTER records, in-line
// intrinsics and the complex, MAX/MIN, shift, LOC and MOD records.
#include "codegen_fixture.h"
#include "compiler/codegen/code_generator.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/emit/external_symbols.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/driver/tokens.h"
#include "compiler/stmt/stmt_state.h"

namespace {

using namespace korvo;
using compiler_test::CodegenTest;

// Each statement starts with nothing known to be in a register.
class RecordRows : public CodegenTest {
 protected:
  void check_rows(std::initializer_list<Row> rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.source);
      RESET_REGISTER_MODEL();
      EXPECT_EQ(code(row.source), row.code);
      EXPECT_EQ(messages, "");
    }
  }
};

class Records : public RecordRows {
 protected:
  void SetUp() override {
    RecordRows::SetUp();
    for (const char* name : {"I", "J", "K", "N"}) variable(name, I4TYPE);
    for (const char* name : {"A", "B", "X", "Y"}) variable(name, R4TYPE);
    for (const char* name : {"D", "E"}) variable(name, R8TYPE);
    for (const char* name : {"Z1", "Z2"}) variable(name, C8TYPE);
    for (const char* name : {"I1", "J1"}) variable(name, I1TYPE);
    variable("I2", I2TYPE);
    variable("S", CHTYPE, 10);
    variable("T", CHTYPE, 4);
    variable("C", CHTYPE, 1);
    declare_array("IA", I4TYPE, {{1, 10}});
    declare_array("RA", R8TYPE, {{1, 10}});
    declare_array("ZA", C16TYPE, {{1, 10}});
    declare_array("SA", CHTYPE, {{1, 5}}, 8);
    declare("H", CHTYPE, 6);
    declare("F", I4TYPE);
    declare("G", R4TYPE);
  }
};

TEST_F(Records, ElementsAndSubstringsAreMemoryOperands) {
  // Constant subscripts fold into the displacement; an index register is scaled by the element size (16 bytes through a doubled index).
  check_rows({
      {"I = IA(3)", "MOV EAX%,IA[8]; MOV I,EAX%"},
      {"I = IA(J)", "MOV ECX%,J; MOV EAX%,IA[ECX%*4-4]; MOV I,EAX%"},
      {"D = RA(I2)", "MOVSX EDX%,I2; MOV EAX%,RA[EDX%*8-4]; MOV ECX%,RA[EDX%*8-8]; MOV D[4],EAX%; MOV D,ECX%"},
      {"D = RA(J) + RA(J)", "MOV EAX%,J; DFLD RA[EAX%*8-8]; DFADD RA[EAX%*8-8]; DFSTP D; WAIT"},
      {"Z1 = ZA(I)", "MOV EAX%,I; LEA ECX%,[EAX%*2]; DFLD ZA[ECX%*8-8]; FSTP Z1[4]; LEA ECX%,[EAX%*2]; DFLD ZA[ECX%*8-16]; FSTP Z1; WAIT"},
      {"S = SA(I)", "MOV EAX%,I; SHL EAX%,3; LEA EDI%,S; LEA ESI%,SA[EAX%-8]; MOVS; MOVS; MOV T#0178,EAX%; MOVH [EDI%],=8224"},
      {"T = S(2:5)", "MOV EAX%,S[1]; MOV T,EAX%"},
      {"T = S(I:I+3)", "MOV ECX%,I; MOV EAX%,S[ECX%-1]; MOV T,EAX%"},
      {"C = S(I:I)", "MOV ECX%,I; MOVB AL% ,S[ECX%-1]; MOVB C,AL%"},
  });
}

TEST_F(Records, FunctionReferencesPassAddressesAndLengths) {
  // Addresses last argument first, CHARACTER lengths after them, the result's address and length below them.
  check_rows({
      {"I = F(J)", "LEA EAX%,J; PUSH EAX%; CALL F; ADD ESP%,=4; MOV I,EAX%"},
      {"X = G(A)", "LEA EAX%,A; PUSH EAX%; CALL G; ADD ESP%,=4; FSTP X; WAIT"},
      {"S = H(T)", "PUSH =4 (Long); LEA EAX%,T; PUSH EAX%; PUSH =6 (Long); LEA EAX%,T#0028; PUSH EAX%; CALL H; ADD ESP%,=16; LEA EDI%,S; LEA ESI%,T#0028; MOVSH; MOVS; MOV [EDI%],=538976288"},
      {"I = F(IA(J))", "MOV ECX%,J; LEA EAX%,IA[ECX%*4-4]; PUSH EAX%; CALL F; ADD ESP%,=4; MOV I,EAX%"},
      {"I = X**Y", "FLD X; FLD Y; CALL XXRR@@; FLDCW __CONTROL_WORD[2] ;Set truncate toward zero mode; FISTP T#0028; WAIT; FLDCW __CONTROL_WORD ;Reset rounding control word; MOV EAX%,T#0028; MOV I,EAX%"},
  });
}

TEST_F(Records, CharacterRecords) {
  // Concatenation straight into its target through the run time; the rest in line.
  check_rows({
      {"S = T // 'AB'", "LEA EAX%,S; PUSH EAX%; PUSH =10 (Long); LEA EAX%,T; PUSH EAX%; MOV EAX%,=4; PUSH EAX%; LEA ECX%,='AB'; PUSH ECX%; MOV ECX%,=2; PUSH ECX%; MOV EAX%,=2; CALL CONCAT@ ;This routine readjusts the stack itself"},
      {"I = ICHAR(C)", "MOVZXB EAX%,C; MOV I,EAX%"},
      {"C = CHAR(I)", "MOV EAX%,I; MOVB T#0028,AL%; MOVB CL% ,T#0028; MOVB C,CL%"},
      {"I = INDEX(S, 'X')", "MOV ECX%,=10; LEA EDI%,S; MOVB AL% ,='X'; PUSH ECX%; REPNE; SCASB; POP EDI%; JNE *+6; NEG ECX%; ADD ECX%,EDI%; MOV I,ECX%"},
      {"I = LENG(S)", "MOV ECX%,=10; LEA EDI%,S[9]; MOVB AL% ,=32; CMP ECX%,ECX%; STD; REP; SCASB; CLD; JE *+3; INC ECX%; MOV I,ECX%"},
  });
}

TEST_F(Records, InlineIntrinsics) {
  // ABS jumps over its NEG (one byte more for INTEGER*2); the x87 functions work on ST0.
  check_rows({
      {"I = ABS(I)", "MOV EAX%,I; CMP EAX%,=0; JGE *+4; NEG EAX%; MOV I,EAX%"},
      {"I2 = ABS(I2)", "MOVH AX% ,I2; CMPH AX% ,=0; JGE *+5; NEGH AX%; MOVH I2,AX%"},
      {"X = ABS(A)", "FLD A; FABS; FSTP X; WAIT"},
      {"X = SQRT(A)", "FLD A; FSQRT; FSTP X; WAIT"},
      {"X = SIN(A)", "FLD A; FSIN; FSTP X; WAIT"},
      {"D = COS(E)", "DFLD E; FCOS; DFSTP D; WAIT"},
      {"X = AINT(A)", "FLD A; FLDCW __CONTROL_WORD[2] ;Set truncate toward zero mode; FRNDINT; FLDCW __CONTROL_WORD ;Reset rounding control word; FSTP X; WAIT"},
      {"Z1 = CONJG(Z2)", "FLD Z2[4]; FLD Z2; FSTP Z1; FCHS; FSTP Z1[4]; WAIT"},
  });
}

TEST_F(Records, ComplexMaxMinShiftLocMod) {
  check_rows({
      {"I = MOD(I, J)", "MOV EAX%,I; CDQ; IDIV J; MOV I,EDX%"},
      {"I1 = MOD(I1, J1)", "MOVB AL% ,I1; CBW; IDIVB J1; SHRH AX% ,8; MOVB I1,AL%"},
      {"Z1 = CMPLX(A, B)", "FLD A; FLD B; FSTP Z1[4]; FSTP Z1; WAIT"},
      {"X = AIMAG(Z1)", "FLD Z1[4]; FSTP X; WAIT"},
      {"Z1 = Z2 * A", "FLD Z2[4]; FMUL A; FLD Z2; FMUL A; FSTP Z1; FSTP Z1[4]; WAIT"},
      {"Z1 = Z2 + A", "FLD Z2[4]; FLD Z2; FADD A; FSTP Z1; FSTP Z1[4]; WAIT"},
      {"I = MAX(I, J, K)", "MOV EAX%,I; CMP EAX%,J; JGE Label 131072; MOV EAX%,J; Label 131072; CMP EAX%,K; JGE Label 131073; MOV EAX%,K; Label 131073; MOV I,EAX%"},
      {"I = MIN(I, J)", "MOV EAX%,I; CMP EAX%,J; JLE Label 131074; MOV EAX%,J; Label 131074; MOV I,EAX%"},
      // B replaces A when it is the greater (the less) or equal: never when
      // either is a NaN, so a NaN A stays and a NaN B is passed over.
      {"X = MAX(A, B)", "FLD A; FLD B; FCOM ST(0),ST(1); WAIT; FSTSWAX ;80287 Condition codes to ax; SAHF; JAE *+4; FXCH ST(0),ST(1); FFREE ST(1); FSTP X; WAIT"},
      {"X = MIN(A, B)", "FLD A; FLD B; FCOM ST(0),ST(1); WAIT; FSTSWAX ;80287 Condition codes to ax; TESTB AH% ,=65; JNP *+4; FXCH ST(0),ST(1); FFREE ST(1); FSTP X; WAIT"},
      {"I = LOC(A)", "LEA EAX%,A; MOV I,EAX%"},
  });
}

// Calls of routines declared C_EXTERNAL or STDCALL (their declarations
// made here as the declaration statements leave them), and calls and
// elements in check mode.
class Conventions : public RecordRows {
 protected:
  struct Declared {
    ARG_DESCRIPTOR_LIST list;
    std::int32_t pairs[6];
  };
  Declared declarations[3]{};

  void SetUp() override {
    RecordRows::SetUp();
    for (const char* name : {"I", "J"}) variable(name, I4TYPE);
    variable("X", R4TYPE);
    variable("D", R8TYPE);
    variable("S", CHTYPE, 300);
    c_routine("CVAL", declarations[0], 0, {BY_VALUE_KIND, 0, BY_VALUE_KIND, 0, BY_VALUE_KIND, 0});
    c_routine("CSTR", declarations[1], 0, {IN_STRING_KIND, 8});
    c_routine("WINAPI", declarations[2], STDCALL, {BY_VALUE_KIND, 0, BY_REFERENCE_KIND, 0});
  }
  static constexpr std::int32_t BY_VALUE_KIND = 1, BY_REFERENCE_KIND = 2, IN_STRING_KIND = 4;
  static constexpr std::uint32_t STDCALL = H3A_STDCALL;

  void c_routine(std::string_view name, Declared& declared, std::uint32_t flags,
                 std::initializer_list<std::int32_t> pairs) {
    SYMBOL_ENTRY& routine = declare(name, I4TYPE);
    routine.H3A |= H3A_DECLARED_EXTERNAL | flags;
    declared.list.ARGUMENT_COUNT = static_cast<std::int32_t>(pairs.size() / 2);
    std::copy(pairs.begin(), pairs.end(), declared.pairs);
    routine.H4 = WORD_OF(&declared.list);
  }
};

TEST_F(Conventions, CRoutinesTakeValuesReferencesAndStringCopies) {
  // Values on the stack last argument first, the store's own pop the only
  // one; the copy-in of a C string is given the buffer's capacity (8), not
  // the Fortran length (300); a STDCALL routine removes its arguments and
  // records the words pushed.
  check_rows({
      {"I = CVAL(J, X, D)",
       "DFLD D; SUB ESP%,=8; DFSTP [ESP%]; FLD X; SUB ESP%,=4; FSTP [ESP%]; MOV EAX%,J; PUSH EAX%; CALL CVAL; "
       "ADD ESP%,=16; MOV I,EAX%"},
      {"I = CSTR(S)",
       "LEA EAX%,=8 (Long); PUSH EAX%; LEA EAX%,T#0030; PUSH EAX%; LEA EAX%,S; PUSH EAX%; MOV ESI%,ESP%; "
       "CALL MAKE_CSTRING@; ADD ESP%,=12; LEA EAX%,T#0030; PUSH EAX%; CALL CSTR; ADD ESP%,=4; MOV I,EAX%"},
      {"I = WINAPI(J, D)", "LEA EAX%,D; PUSH EAX%; MOV EAX%,J; PUSH EAX%; CALL WINAPI; MOV I,EAX%"},
  });
  EXPECT_EQ(declarations[2].list.RESERVED, 2);
}

TEST_F(Conventions, CheckModeCallsAndElements) {
  // Check words below the addresses, the check block after the CALL; a
  // dummy's address is tested before use; a C routine gets neither; a
  // subscript is compared with both bounds.
  declare("F", I4TYPE);
  declare_dummy("N", I4TYPE, 8);
  declare_array("IA", I4TYPE, {{1, 10}});
  DRIVER.CHECK_LEVEL = 1;
  check_rows({
      {"I = F(J)",
       "LEA EAX%,J; PUSH EAX%; LEA EAX%,J; PUSH EAX%; CALL F; NOP ;Let CHECK@ know check is enabled; "
       "JMP Label 131072; DB 02; DB 02; Label 131072; ADD ESP%,=8; MOV I,EAX%"},
      {"I = F(N)",
       "PUSH Alternate address of N; MOV ECX%,Address of N; DB 3E ;DS: #GP if arg invalid; TEST [ECX%],ECX%; "
       "LEA EAX%,[ECX%]; PUSH EAX%; CALL F; NOP ;Let CHECK@ know check is enabled; JMP Label 131073; DB 02; "
       "DB 02; Label 131073; ADD ESP%,=8; MOV I,EAX%"},
      {"I = F(3)",
       "DB 68 ;Push immediate constant; DD 80000000; LEA EAX%,=3 (Long); PUSH EAX%; CALL F; "
       "NOP ;Let CHECK@ know check is enabled; JMP Label 131074; DB 02; DB 12; Label 131074; ADD ESP%,=8; "
       "MOV I,EAX%"},
      {"I = IA(J)",
       "MOV EAX%,J; CMP EAX%,=1; JGE *+7; CALL Label 131075; CMP EAX%,=10; JLE *+7; CALL Label 131075; "
       "MOV ECX%,IA[EAX%*4-4]; MOV I,ECX%"},
      {"I = CVAL(J, X, D)",
       "DFLD D; SUB ESP%,=8; DFSTP [ESP%]; FLD X; SUB ESP%,=4; FSTP [ESP%]; MOV EAX%,J; PUSH EAX%; CALL CVAL; "
       "ADD ESP%,=16; MOV I,EAX%"},
  });
}

TEST_F(Conventions, ImportedCommonAndDummyArrays) {
  // A member of a COMMON block imported from a DLL is reached through the
  // block's import pointer, loaded once while a register keeps it.
  SYMBOL_ENTRY& name = declare("BLK", NO_TYPE);
  COMMON_BLOCK_RECORD block{};
  block.NAME = &name;
  block.FLAGS = COMMON_IMPORTED;
  SYMBOL_ENTRY& member = declare_array("CA", I4TYPE, {{1, 10}});
  member.H3 = (member.H3 & ~USAGE_MASK) | COMMON_USAGE;
  member.ADDRESS = 16;
  member.H5 = WORD_OF(&block);
  SYMBOL_ENTRY& dummy = declare_array("DA", I4TYPE, {{1, 10}});
  dummy.H3 = (dummy.H3 & ~USAGE_MASK) | DUMMY_ARGUMENT_USAGE;
  dummy.ADDRESS = 8;
  check_rows({
      {"I = CA(3)", "MOV ECX%,__imp__BLK; MOV EAX%,[ECX%+24]; MOV I,EAX%"},
      {"I = CA(J) + CA(J + 1)",
       "MOV ECX%,J; MOV EDX%,__imp__BLK; MOV EAX%,[EDX%+ECX%*4+12]; ADD EAX%,[EDX%+ECX%*4+16]; MOV I,EAX%"},
      {"I = DA(J)", "MOV ECX%,J; MOV EDX%,Address of DA; MOV EAX%,[EDX%+ECX%*4-4]; MOV I,EAX%"},
  });
  // Under the checks the subscript meets both bounds and the dummy's
  // address is tested before the element is read.
  DRIVER.CHECK_LEVEL = 1;
  check_rows({
      {"I = DA(J)",
       "MOV EAX%,J; CMP EAX%,=1; JGE *+7; CALL Label 131072; CMP EAX%,=10; JLE *+7; CALL Label 131072; "
       "MOV EDX%,Address of DA; DB 3E ;DS: #GP if arg invalid; TEST [EDX%],EDX%; MOV ECX%,[EDX%+EAX%*4-4]; "
       "MOV I,ECX%"},
      {"I = CA(J)",
       "MOV EAX%,J; CMP EAX%,=1; JGE *+7; CALL Label 131072; CMP EAX%,=10; JLE *+7; CALL Label 131072; "
       "MOV EDX%,__imp__BLK; MOV ECX%,[EDX%+EAX%*4+12]; MOV I,ECX%"},
  });
}

TEST_F(Conventions, InlineSpecialsAndCoreForms) {
  // The specials that give values, in line; CORE4 folds a constant addend
  // and CORE of LOC(X) is X itself; VERUR@ pushes the argument count and
  // the type string below the Fortran arguments and calls the print
  // routine; a special with the wrong argument count is refused.
  OPTIONS.noansi = 1;
  for (char c : {'@', '_'}) DRIVER.TOKEN_CODE_TABLE[static_cast<std::size_t>(c)] = LETTER_CLASS + c;
  for (const char* name : {"TEST_BIT@", "IN@", "VERUR@"})
    declare(name, I4TYPE).H3 = EXTERNAL_FUNCTION_USAGE | (I4TYPE << TYPE_SHIFT);
  declare("MATCH@", L4TYPE).H3 = EXTERNAL_FUNCTION_USAGE | (L4TYPE << TYPE_SHIFT);
  variable("L", L4TYPE);
  check_rows({
      {"I = CORE4(J+8)", "MOV ECX%,J; MOV EAX%,[ECX%+8]; MOV I,EAX%"},
      {"I = CORE4(LOC(X))", "MOV EAX%,X; MOV I,EAX%"},
      {"I = TEST_BIT@(J, 35)", "MOV EAX%,=35; BT J,EAX%; SBB ECX%,ECX%; AND ECX%,=1; MOV I,ECX%"},
      {"I = LS(J, 3)", "MOV EAX%,J; SHL EAX%,3; MOV I,EAX%"},
      {"L = MATCH@(S, 'ABC', J)",
       "LEA EDI%,='ABC'; LEA ESI%,S; MOV ECX%,J; REP; CMPSB; SETE DL%; AND EDX%,=1; MOV L,EDX%"},
      {"I = IN@(J)", "MOV EDX%,J; SUB EAX%,EAX%; DB EC; MOV I,EAX%"},
      {"I = CHAIN@(J)",
       "MOV EAX%,J; DB 2E ; Helps BREXT recognise chain exception; PUSH [EAX%]; POP J; MOV I,EAX%"},
  });
  using namespace std::string_literals;
  RESET_REGISTER_MODEL();
  EXPECT_EQ(code("I = VERUR@('AB', D)"),
            "PUSH =2 (Long); LEA EAX%,D; PUSH EAX%; LEA EAX%,='AB'; PUSH EAX%; "
            "DB 68 ;Push no of actual arguments (WINDOW_PRINTF@); DD 00000002; LEA EAX%,='*C*F\0'; PUSH EAX%; "
            "CALL WINDOW_PRINTF@@; ADD ESP%,=20; MOV I,EAX%"s);
  EXPECT_EQ(code("I = TEST_BIT@(J)"), "");
  EXPECT_EQ(messages, "*** The intrinsic routine TEST_BIT@ has been used inconsistently\n");
}

}  // namespace
