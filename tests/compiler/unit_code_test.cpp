// Program-unit headers, entry sequences and the end of the unit: the code
// that they generate and the messages that they give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/driver/compiler_state.h"
#include "unit_fixture.h"

namespace {

using namespace korvo;
using compiler_test::UnitTest;
using Lines = std::vector<std::string>;

class UnitCode : public UnitTest {};

TEST_F(UnitCode, ASubroutineCopiesItsArgumentAddressesIntoItsFrame) {
  EXPECT_EQ(compile({"SUBROUTINE S(A, B, N)", "INTEGER N", "REAL A(N)", "A(1) = B", "END"}),
            (Lines{"    NO ERRORS  [<S>KORVO Ver 4.03      ] "}));
  EXPECT_EQ(code(), (Lines{"PUSH EBP%", "MOV EBP%,ESP%", "PUSH EBX%", "PUSH ESI%", "PUSH EDI%", "JMP Label 131072",
                           "LEA ESI%,[EBP%+8]", "MOV ECX%,=3", "LEA EDI%,[EBP%-24]", "REP", "MOVS",
                           "LEA ESP%,[EBP%-12]", "POP EDI%", "POP ESI%", "POP EBX%", "POP EBP%", "RET",
                           "SUB ESP%,=24", "JMP Label 131073", "NOP", "NOP", "NOP"}));
}

}  // namespace
