// NAMELIST statements, the descriptors of their groups in the data image
// and the set-up routine that stores what is known only at run time.
#include "io_fixture.h"

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/coff_records.h"
#include "compiler/stmt/statement_compilers.h"

namespace compiler_test {
namespace {

using namespace korvo;

class NamelistTest : public IoTest {
 protected:
  // The descriptors are placed from data offset 0x100 on.
  void SetUp() override {
    IoTest::SetUp();
    EMIT.DATA_BUFFER.LOCATION = 0x100;
  }
  void set_up_descriptors() {
    ends_fatally([] { EMIT_NAMELIST_SETUP(); });
  }
  // The code listing's lines after the source line, blanks folded.
  std::string setup_code() {
    std::string code;
    for (const std::string& line : listing_lines()) {
      if (line.rfind("   0", 0) == 0) continue;
      std::string folded;
      for (char c : line)
        if (c != ' ' || (!folded.empty() && folded.back() != ' ')) folded += c;
      while (!folded.empty() && folded.back() == ' ') folded.pop_back();
      code += (code.empty() ? "" : "; ") + folded;
    }
    return code;
  }
};

TEST_F(NamelistTest, GroupsCollectTheirMembersAcrossStatements) {
  local("A", I4TYPE).H3 |= H3_STATIC;
  local("B", I4TYPE).H3 |= H3_STATIC;
  local("C", I4TYPE).H3 |= H3_STATIC;
  local("D", I4TYPE).H3 |= H3_STATIC;
  EXPECT_EQ(compile("NAMELIST /G/ A, B /H/ C"), "");
  EXPECT_EQ(compile("NAMELIST /G/ D"), "");
  set_up_descriptors();
  EXPECT_EQ(messages(), "");
  // H (newest first) then G, each with its count, name and members.
  const std::int32_t h = static_cast<std::int32_t>(POINTER_OF<SYMBOL_ENTRY>(symbol("H").H4)->ADDRESS);
  const std::int32_t g = static_cast<std::int32_t>(POINTER_OF<SYMBOL_ENTRY>(symbol("G").H4)->ADDRESS);
  EXPECT_EQ(h, 0x100);
  EXPECT_EQ(data_bytes(g, 6), "03 00 00 00 02 47");
  EXPECT_EQ(data_bytes(g + 6, 3), "0d 02 41");
  EXPECT_EQ(data_bytes(g + 6 + 13, 3), "0d 02 42");
  EXPECT_EQ(data_bytes(g + 6 + 26, 3), "0d 02 44");
  EXPECT_EQ(data_bytes(g + 6 + 39, 1), "00");
}

// Count 1, the name "G" with its length + 1, the entry's length 13, "X",
// type 2, the address (relocated to .data), length 4, no dimensions and the
// closing zero.
TEST_F(NamelistTest, DescribesAStaticScalar) {
  SYMBOL_ENTRY& x = local("X", I4TYPE);
  x.H3 |= H3_STATIC;
  x.ADDRESS = 0x40;
  EXPECT_EQ(compile("NAMELIST /G/ X"), "");
  set_up_descriptors();
  EXPECT_EQ(data_bytes(0x100, 20), "01 00 00 00 02 47 0d 02 58 02 40 00 00 00 04 00 00 00 00 00");
  EXPECT_EQ(data_relocations(), std::to_string(0x100 + 10) + ":" + std::to_string(DATA_SECTION_SYMBOL));
  SYMBOL_ENTRY& descriptor = *POINTER_OF<SYMBOL_ENTRY>(symbol("G").H4);
  EXPECT_EQ(descriptor.CHLEN, 19);
  EXPECT_EQ(EMIT.DATA_BUFFER.LOCATION, 0x100 + 20);
}

TEST_F(NamelistTest, DescribesArraysCharactersAndCommonMembers) {
  SYMBOL_ENTRY& a = array("A", R8TYPE, {{0, 4}, {-1, 2}});
  a.H3 |= H3_STATIC;
  a.ADDRESS = 0x20;
  SYMBOL_ENTRY& s = local("S", CHTYPE, 12);
  s.ADDRESS = 8;
  common("BLK", 16, {&s});
  EXPECT_EQ(compile("NAMELIST /G/ A, S"), "");
  set_up_descriptors();
  // A: 12 + 1 + 16 bytes; type 4, two dimensions 0:4 and -1:2.
  EXPECT_EQ(data_bytes(0x100 + 6, 29),
            "1d 02 41 04 20 00 00 00 08 00 00 00 02 00 00 00 00 04 00 00 00 ff ff ff ff 02 00 00 00");
  // S: type 9, length 12, its address relocated against the block.
  EXPECT_EQ(data_bytes(0x100 + 35, 13), "0d 02 53 09 08 00 00 00 0c 00 00 00 00");
  EXPECT_EQ(data_relocations(), "266:8 295:" + std::to_string(POINTER_OF<COMMON_BLOCK_RECORD>(s.H5)->SYMBOL_INDEX));
}

// Frame variables, dummy arguments and lengths (*) are stored by the
// set-up routine that the entry code calls.
TEST_F(NamelistTest, StoresRunTimeAddressesAndLengthsInTheSetUpRoutine) {
  local("I", I4TYPE).ADDRESS = 16;
  SYMBOL_ENTRY& d = local("D", R4TYPE);
  d.H3 = (d.H3 & ~USAGE_MASK) | DUMMY_ARGUMENT_USAGE;
  d.ADDRESS = 20;
  SYMBOL_ENTRY& c = local("C", CHTYPE, -1);
  c.H3 = (c.H3 & ~USAGE_MASK) | DUMMY_ARGUMENT_USAGE;
  c.ADDRESS = 24;
  EXPECT_EQ(compile("NAMELIST /G/ I, D, C"), "");
  set_up_descriptors();
  EXPECT_EQ(messages(), "");
  EXPECT_EQ(setup_code(),
            "CALL Label 131072; JMP Label 131073; Label 131072; "
            "LEA EAX%,I; MOV G[10],EAX%; "
            "MOV EAX%,=D; MOV G[23],EAX%; "
            "MOV EAX%,=C; MOV G[36],EAX%; MOV EAX%,Character length of C; MOV G[40],EAX%; "
            "RET; Label 131073");
}

// The bounds of an adjustable array are the hidden variables that its
// entry sets.
TEST_F(NamelistTest, StoresAdjustableBoundsInTheSetUpRoutine) {
  DRIVER.MAIN_UNIT_FLAG = 0;
  for (const char* name : {"A", "N", "M"}) {
    SYMBOL_ENTRY& dummy = local(name, I4TYPE);
    dummy.H3 = (dummy.H3 & ~USAGE_MASK) | DUMMY_ARGUMENT_USAGE;
  }
  EXPECT_EQ(compile("DIMENSION A(N, 2:M)"), "");
  EXPECT_EQ(compile("NAMELIST /G/ A"), "");
  set_up_descriptors();
  EXPECT_EQ(messages(), "");
  EXPECT_EQ(setup_code(),
            "CALL Label 131072; JMP Label 131073; Label 131072; MOV EAX%,=A; MOV G[10],EAX%; "
            "MOV EAX%,Q#0010; MOV G[23],EAX%; MOV EAX%,Q#0014; MOV G[31],EAX%; RET; Label 131073");
  EXPECT_EQ(data_bytes(0x100 + 18, 13), "02 01 00 00 00 00 00 00 00 02 00 00 00");
}

TEST_F(NamelistTest, RefusesMalformedStatementsAndUnsuitableMembers) {
  parameter("P", 1);
  EXPECT_EQ(compile("NAMELIST G/ A"), "(44) Slash expected");
  EXPECT_EQ(compile("NAMELIST /1/ A"), "(434) Invalid namelist group name");
  EXPECT_EQ(compile("NAMELIST /P/ A"), "(60) P is already in use as a parameter name");
  EXPECT_EQ(compile("NAMELIST /G/"), "(177) Incomplete NAMELIST statement");
  EXPECT_EQ(compile("NAMELIST /H/ A + B"), "(113) \"+\" found where not expected");
  EXPECT_EQ(compile("NAMELIST /K/ A, P"), "");
  set_up_descriptors();
  EXPECT_EQ(messages(), "(435) P is not suitable to appear in a NAMELIST");
}

// An optimised unit's analysis pass emits no code and records no
// relocations: the code pass sets the routine up again, with the
// descriptors built once, so that frame variables are still described.
TEST_F(NamelistTest, OptimisedUnitsStoreTheirAddressesInTheCodePass) {
  local("X", I4TYPE).H3 |= H3_STATIC;
  local("I", I4TYPE).ADDRESS = 16;
  EXPECT_EQ(compile("NAMELIST /G/ X, I"), "");
  CODEGEN.OPTIMISATION_PASS = 1;
  set_up_descriptors();
  EXPECT_EQ(data_relocations(), "");
  const std::int32_t data_end = EMIT.DATA_BUFFER.LOCATION;
  CODEGEN.OPTIMISATION_PASS = 2;
  set_up_descriptors();
  EXPECT_EQ(EMIT.DATA_BUFFER.LOCATION, data_end);
  EXPECT_EQ(data_relocations(), "266:8");
  EXPECT_EQ(setup_code(), "CALL Label 131074; JMP Label 131075; Label 131074; LEA EAX%,I; MOV G[23],EAX%; RET; Label 131075");
}

}  // namespace
}  // namespace compiler_test
