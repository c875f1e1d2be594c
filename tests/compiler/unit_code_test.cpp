// Program-unit headers, entry sequences and the end of the unit: the code
// that they generate, the COFF symbols that they ask for and the messages
// that they give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/placeholders.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/buffers.h"
#include "unit_fixture.h"

namespace {

using namespace korvo;
using compiler_test::UnitTest;
using Lines = std::vector<std::string>;

const Lines SAVES = {"PUSH EBP%", "MOV EBP%,ESP%", "PUSH EBX%", "PUSH ESI%", "PUSH EDI%"};
const Lines RESTORES = {"LEA ESP%,[EBP%-12]", "POP EDI%", "POP ESI%", "POP EBX%", "POP EBP%", "RET"};

Lines joined(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class UnitCode : public UnitTest {};

TEST_F(UnitCode, ASubroutineCopiesItsArgumentAddressesIntoItsFrame) {
  EXPECT_EQ(compile({"SUBROUTINE S(A, B, N)", "INTEGER N", "REAL A(N)", "B = N", "END"}),
            (Lines{"    NO ERRORS  [<S>KORVO Ver 4.03      ] "}));
  // The adjustable bound's hidden variable is set at the entry, before the
  // statements; it takes a frame slot of its own beyond the address copies.
  EXPECT_EQ(code(), joined({SAVES,
                            {"JMP Label 131072", "LEA ESI%,[EBP%+8]", "MOV ECX%,=3", "LEA EDI%,[EBP%-24]", "REP",
                             "MOVS", "MOV ECX%,Address of N", "MOV EAX%,[ECX%]", "MOV Q#001C,EAX%", "FILD [ECX%]",
                             "MOV EDX%,Address of B", "FSTP [EDX%]", "WAIT"},
                            RESTORES, {"SUB ESP%,=32", "JMP Label 131073", "NOP", "NOP", "NOP"}}));
  EXPECT_EQ(symbols(), (Lines{"_S"}));
}

TEST_F(UnitCode, ASubroutineWithoutArgumentsTakesNone) {
  for (const char* header : {"SUBROUTINE S", "SUBROUTINE S()"}) {
    compile({header, "END"});
    EXPECT_EQ(code(), joined({SAVES, {"JMP Label 131072"}, RESTORES, {"SUB ESP%,=16", "JMP Label 131073"}}))
        << header;
  }
}

TEST_F(UnitCode, AMainProgramStartsAndEndsThroughTheRunTimeLibrary) {
  const Lines expected = joined({SAVES, {"JMP Label 131072", "LEA ESI%,[EBP%+8]", "PUSH ESI%", "CALL F77INIT@",
                                         "ADD ESP%,=4", "PUSH ==0 (Long)", "CALL EXIT@", "SUB ESP%,=16", "JMP Label 131073"}});
  EXPECT_EQ(compile({"PROGRAM P", "END"}), (Lines{"    NO ERRORS  [<P>KORVO Ver 4.03      ] "}));
  Lines listed = code();
  listed.resize(std::min(listed.size(), expected.size()));
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(symbols(), (Lines{"_main", "_P"}));
  // A unit that begins with an executable statement is the main program
  // MAIN@.
  EXPECT_EQ(compile({"X = 1", "END"}), (Lines{"    NO ERRORS  [<MAIN@>KORVO Ver 4.03      ] "}));
  EXPECT_EQ(symbols(), (Lines{"_main", "_P", "_main", "_MAIN#"}));
}

TEST_F(UnitCode, FunctionResultsAreLoadedByTheirType) {
  // The result's slot of 18 bytes comes first in the frame: X's argument
  // slot lies below it. The entry point stores its type in the slot's byte 16.
  EXPECT_EQ(compile({"INTEGER FUNCTION I(X)", "END"}),
            (Lines{"WARNING   2: (172) I has not been given an initial value (see -undef and -only_undef options)",
                   "    NO ERRORS, 1 WARNINGS  [<I>KORVO Ver 4.03      ] "}));
  Lines listed = code();
  const Lines integer = {"LEA ESI%,[EBP%+8]", "MOVB I[16],=3", "LODS", "MOV [EBP%-34],EAX%", "MOV EAX%,I"};
  EXPECT_NE(std::search(listed.begin(), listed.end(), integer.begin(), integer.end()), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), "SUB ESP%,=40"), listed.end());
  compile({"REAL FUNCTION F(X)", "END"});
  listed = code();
  EXPECT_NE(std::find(listed.begin(), listed.end(), "FLD F"), listed.end());
  // Entry points of two types: the type byte that the entry point stored
  // chooses the load.
  compile({"REAL FUNCTION F(X)", "DOUBLE PRECISION D", "X = 1", "ENTRY D(X)", "END"});
  listed = code();
  const Lines exit = {"CMPB F[16],=4", "JNE Label 131077", "FLD F", "CMPB F[16],=5", "JNE Label 131078", "DFLD F"};
  auto at = std::search(listed.begin(), listed.end(), exit.begin(), exit.end());
  EXPECT_NE(at, listed.end());
  compile({"COMPLEX FUNCTION C()", "END"});
  listed = code();
  const Lines complex = {"FLD C[4]", "FLD C"};
  EXPECT_NE(std::search(listed.begin(), listed.end(), complex.begin(), complex.end()), listed.end());
}

TEST_F(UnitCode, AlternateReturnsLeaveTheirNumberInEax) {
  EXPECT_EQ(compile({"SUBROUTINE S(A, *, B)", "END"}), (Lines{"    NO ERRORS  [<S>KORVO Ver 4.03      ] "}));
  EXPECT_EQ(code(), joined({SAVES, {"JMP Label 131072", "LEA ESI%,[EBP%+8]", "MOV ECX%,=3", "LEA EDI%,[EBP%-24]",
                                    "REP", "MOVS", "SUB EAX%,EAX%"},
                            RESTORES, {"SUB ESP%,=24", "JMP Label 131073", "NOP"}}));
}

TEST_F(UnitCode, EntryPointsShareTheSlotsOfTheirDummies) {
  compile({"SUBROUTINE S(A, B)", "A = B", "ENTRY E(C, B)", "END"});
  // S's words go to A and B at [EBP-20] and [EBP-16]; E's to C in a new
  // slot and to B's slot of S: two runs.
  Lines listed = code();
  const Lines entry = {"JMP Label 131074", "PUSH EBP%", "MOV EBP%,ESP%", "PUSH EBX%", "PUSH ESI%", "PUSH EDI%",
                       "JMP Label 131075", "LEA ESI%,[EBP%+8]", "LODS", "MOV [EBP%-28],EAX%", "LODS",
                       "MOV [EBP%-16],EAX%"};
  EXPECT_NE(std::search(listed.begin(), listed.end(), entry.begin(), entry.end()), listed.end());
  // Each entry point gets its own frame set-up, sized for the whole unit.
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "SUB ESP%,=32"), 2);
  EXPECT_EQ(symbols(), (Lines{"_S", "_E"}));
}

TEST_F(UnitCode, FramesOfMoreThan3000BytesAreMadeByTheRunTimeLibrary) {
  compile({"SUBROUTINE S", "REAL A(747)", "EQUIVALENCE (A, B)", "END"});
  Lines listed = code();
  EXPECT_NE(std::find(listed.begin(), listed.end(), "SUB ESP%,=3000"), listed.end());
  compile({"SUBROUTINE T", "REAL A(748)", "EQUIVALENCE (A, B)", "END"});
  listed = code();
  const Lines large = {"MOV EAX%,=3008", "CALL __ADJUST_STACK"};
  EXPECT_NE(std::search(listed.begin(), listed.end(), large.begin(), large.end()), listed.end());
}

TEST_F(UnitCode, UnderUndefTheFrameIsFilled) {
  OPTIONS.undef = 1;
  compile({"SUBROUTINE S", "END"});
  const Lines fill = {"MOV ECX%,=0 ; (Value to be fixed up later", "MOV EDI%,ESP%", "MOVB AL% ,=128",
                      "REP ; (Clear the stack to unset", "STOSB"};
  Lines listed = code();
  EXPECT_NE(std::search(listed.begin(), listed.end(), fill.begin(), fill.end()), listed.end());
  // The count is the final frame size: patched behind the MOV ECX opcode.
  EXPECT_EQ(READ_IMAGE_WORD(EMIT.CODE_BUFFER, 12), 16u);
  OPTIONS.zeroise = 1;
  compile({"SUBROUTINE T", "END"});
  listed = code();
  EXPECT_NE(std::find(listed.begin(), listed.end(), "MOVB AL% ,=0"), listed.end());
}

TEST_F(UnitCode, ABlockDataUnitHasNoCode) {
  EXPECT_EQ(compile({"BLOCK DATA", "COMMON /B/ X", "END"}), (Lines{"    NO ERRORS  [<DATA@>KORVO Ver 4.03      ] "}));
  EXPECT_EQ(code(), (Lines{"INT B1", "NOP", "NOP", "NOP", "NOP", "NOP", "NOP"}));
}

TEST_F(UnitCode, SymbolsOfEntryPointsUnderTheOptions) {
  DRIVER.DEBUG_INFO_FLAG = 1;
  compile({"SUBROUTINE S", "X = 1", "END"});
  EXPECT_EQ(symbols(), (Lines{"_S", ".bf", ".ef"}));
  // The routine's size (its code before the padding to 8 bytes), its ".bf"
  // line and the index of the symbol that follows the unit's.
  COFF_SYMBOL* routine = symbol("_S");
  ASSERT_NE(routine, nullptr);
  std::uint32_t size = 0, next = 0;
  std::uint16_t line = 0;
  std::memcpy(&size, reinterpret_cast<const char*>(routine + 1) + 4, 4);
  const auto end = static_cast<std::uint32_t>(EMIT.CODE_BUFFER.LOCATION);
  EXPECT_TRUE(size <= end - routine->VALUE && end - routine->VALUE - size < 8) << size;
  COFF_SYMBOL* bf = symbol(".bf");
  std::memcpy(&line, reinterpret_cast<const char*>(bf + 1) + 4, 2);
  std::memcpy(&next, reinterpret_cast<const char*>(bf + 1) + 12, 4);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(next, EMIT.DEFINED_SYMBOLS.size());
  DRIVER.DEBUG_INFO_FLAG = 0;
  OPTIONS.entry_und = 1;
  compile({"SUBROUTINE T", "END"});
  EXPECT_EQ(symbols(), (Lines{"_S", ".bf", ".ef", "_T", "__T"}));
  OPTIONS.entry_und = 0;
  OPTIONS.ext_und = 1;
  OPTIONS.windows = 1;
  compile({"PROGRAM P", "END"});
  const Lines names = symbols();
  EXPECT_EQ(Lines(names.begin() + 5, names.end()), (Lines{"_main", "__P", "__panewin"}));
}

TEST_F(UnitCode, HeaderMessages) {
  EXPECT_EQ(compile({"FUNCTION F", "END"}),
            (Lines{"ERROR   1: (314) F must be followed by a dummy argument list or \"()\"",
                   "     1 ERRORS  [<F>KORVO Ver 4.03      ] "}));
  EXPECT_EQ(compile({"FUNCTION G(*)", "END"}),
            (Lines{"ERROR   1: (118) An alternate return specifier is only allowed in a CALL statement",
                   "     1 ERRORS  [<G>KORVO Ver 4.03      ] "}));
  EXPECT_EQ(compile({"SUBROUTINE S(A, A, 1)", "END"}),
            (Lines{"ERROR   1: (225) A is a duplicate dummy argument",
                   "ERROR   1: (382) A dummy argument list must only contain variable names or alternate return "
                   "specifiers",
                   "     2 ERRORS  [<S>KORVO Ver 4.03      ] "}));
  // A header without a name gives nothing more: the unit is a main program.
  EXPECT_EQ(compile({"SUBROUTINE (A)", "END"}),
            (Lines{"ERROR   1: (33) Name expected", "     1 ERRORS  [<MAIN@>KORVO Ver 4.03      ] "}));
}

TEST_F(UnitCode, UnderChecksTheEntryChecksItsArguments) {
  DRIVER.UNIT_CHECK_LEVEL = 1;
  OPTIONS.noansi = 0;
  compile({"SUBROUTINE S(C, N)", "CHARACTER*8 C", "END"});
  // The check block: the hidden words (C's length and the two shadow words),
  // the block's offset in the unit, the types of the result and arguments.
  const Lines check_block = {"CALL CHECK@", "JMP Label 131074", "DW 0003", "DD 00000025", "DB 00",
                             "DB 09 ; (Value adjusted later for procedure args",
                             "DB 02 ; (Value adjusted later for procedure args"};
  const Lines recursion = {"INCB RECFL@", "JZ *+7"};
  const Lines copying = {"MOV ECX%,=5", "LEA EDI%,[EBP%-32]", "REP", "MOVS"};
  const Lines length = {"MOV EAX%,Character length of C", "SUB EAX%,=8", "JGE *+7"};
  const Lines shadows = {"AND Alternate address of C,=-2147483648", "MOV EAX%,Address of C",
                         "OR Alternate address of C,EAX%",         "AND Alternate address of N,=-2147483648",
                         "MOV ECX%,Address of N",                  "OR Alternate address of N,ECX%"};
  const Lines exit = {"DECB RECFL@", "LEA ESP%,[EBP%-12]"};
  // The failures of the recursion and length checks go to the unit's
  // failure stubs: error 18, then error 4.
  const Lines stubs = {"PUSH =18 (Long)", "CALL FAIL1@", "PUSH =4 (Long)", "CALL FAIL1@"};
  Lines listed = code();
  for (const Lines* part : {&check_block, &recursion, &copying, &length, &shadows, &exit, &stubs})
    EXPECT_NE(std::search(listed.begin(), listed.end(), part->begin(), part->end()), listed.end()) << part->front();
}

// Under check the bounds' statements of an adjustable and an assumed-size
// array include calls of the run-time checks; the whole chain must parse.
// The code generator is only watched here: those calls are its business.
TEST_F(UnitCode, UnderChecksTheBoundsStatementsParseAsOneChain) {
  DRIVER.UNIT_CHECK_LEVEL = 1;
  std::vector<std::string> generated;
  STAND_IN_WATCHER = [&](std::string_view call) -> Word {
    generated.emplace_back(call);
    return 0;
  };
  const Lines messages = compile({"SUBROUTINE S(A, B, N)", "REAL A(N, 2), B(N, *)", "END"});
  STAND_IN_WATCHER = nullptr;
  EXPECT_EQ(messages, (Lines{"    NO ERRORS  [<S>KORVO Ver 4.03      ] "}));
  EXPECT_EQ(std::count(generated.begin(), generated.end(), "GENERATE_TREE_CODE"), 1);
}

}  // namespace
