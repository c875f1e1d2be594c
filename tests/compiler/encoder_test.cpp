// The instruction encoder beyond the table of forms: refused operands and
// their messages, the code limit, the operand fields' lifetime, labels and
// "*", and the code listing's own lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/emit/opcode_table.h"
#include "emit_fixture.h"

namespace {

using namespace korvo;
using compiler_test::EmitTest;

// Instruction numbers are row numbers of OPCODE_TABLE. The table is in alphabetical order, so a
// mnemonic inserted there shifts the numbers of the rows after it, and these constants and the
// bare numbers below must follow.
constexpr std::int32_t ADD = 4, ENTER = 57, FADD = 60, FADDP = 61, JMP = 168, JNE = 174, MOV = 208,
                       MOVZXB = 218, PUSH = 243, SUB = 329;

using Encoder = EmitTest;

// A refused instruction must leave the location, the listing and the operand fields as they were,
// with one message as its trace. An accepted one would advance the location and clear the fields.
TEST_F(Encoder, RefusedInstructionsEmitNothingAndKeepTheFields) {
  struct Case {
    const char* what;
    std::function<void(Encoder&)> emit;
    const char* message;
  };
  const Case cases[] = {
      {"number 0", [](Encoder&) { EMIT_OP(0); }, "Invalid machine instruction generated"},
      {"number 384", [](Encoder&) { EMIT_OP_REG_REG(384, EAX, ECX); },
       "Invalid machine instruction generated"},
      {"ENTER has no form", [](Encoder&) { EMIT_OP(ENTER); }, "Invalid machine instruction generated"},
      {"LEA stores nothing", [](Encoder& t) { EMIT_OP_MEM_REG(192, t.static_local, EAX); },
       "Invalid machine instruction generated"},
      {"a label with a displacement",
       [](Encoder& t) {
         EMIT.OPERANDS.DISPLACEMENT = 4;
         EMIT_OP_REG_MEM(MOV, t.label(10, 0x40), EAX);
       },
       "Illegal memory reference"},
      {"a dummy argument without its slot", [](Encoder& t) { EMIT_OP_REG_MEM(MOV, t.dummy, EAX); },
       "Illegal memory reference"},
      {"a local with the slot flag",
       [](Encoder& t) {
         EMIT.OPERANDS.ARGUMENT_SLOT_FLAG = 1;
         EMIT_OP_REG_MEM(MOV, t.frame_local, EAX);
       },
       "Illegal memory reference"},
      {"a parameter", [](Encoder& t) { EMIT_OP_MEM(PUSH, t.name("N", PARAMETER_USAGE, 0)); },
       "Illegal memory reference"},
      {"base and index on a frame variable",
       [](Encoder& t) {
         EMIT.OPERANDS.BASE = EAX;
         EMIT.OPERANDS.INDEX = ECX;
         EMIT_OP_REG_MEM(MOV, t.frame_local, EDX);
       },
       "Illegal memory reference"},
      {"a memory destination of MOVZXB", [](Encoder& t) { EMIT_OP_MEM_REG(MOVZXB, t.static_local, EAX); },
       "Illegal memory reference"},
      {"the address of a frame variable",
       [](Encoder& t) {
         EMIT.OPERANDS.ADDRESS_IMMEDIATE_FLAG = 1;
         EMIT_OP_REG_MEM(MOV, t.frame_local, EAX);
       },
       "Illegal memory reference"},
      {"an address as destination",
       [](Encoder& t) {
         EMIT.OPERANDS.ADDRESS_IMMEDIATE_FLAG = 1;
         EMIT_OP_MEM_REG(MOV, t.static_local, EAX);
       },
       "Illegal memory reference"},
      {"the address of a frame variable pushed", [](Encoder& t) { EMIT_PUSH_ADDRESS(t.frame_local); },
       "Illegal memory reference"},
      {"an address constant of an external never called",
       [](Encoder& t) { EMIT_DAC(t.name("EXT", EXTERNAL_USAGE, UNASSIGNED_ADDRESS)); },
       "Illegal memory reference"},
      {"no register in the base field", [](Encoder&) { EMIT_OP_MEM(PUSH, nullptr); },
       "Illegal memory reference"},
  };
  for (const Case& c : cases) {
    EMIT.OPERANDS = {};
    // SCALE is the witness: an instruction that goes through clears the fields, so a 1 found
    // afterwards shows that the refusal came before the clearing. The reset above keeps one case's
    // fields out of the next.
    EMIT.OPERANDS.SCALE = 1;
    std::int32_t location = EMIT.CODE_BUFFER.LOCATION;
    c.emit(*this);
    EXPECT_EQ(EMIT.CODE_BUFFER.LOCATION, location) << c.what;
    EXPECT_EQ(EMIT.OPERANDS.SCALE, 1) << c.what;
    EXPECT_EQ(console(), "*** " + std::string(c.message) + "\n") << c.what;
  }
  // Instruction text starts after 22 blanks in a listing line, so a line that begins with them
  // would be an instruction listed in spite of its refusal.
  for (const std::string& line : listing_lines())
    EXPECT_FALSE(line.starts_with(std::string(22, ' '))) << line;
}

// Unlike a refusal, a mismatch adds a message while the bytes are still written. 89 d8 is the
// 32-bit register move, so the size follows EBX here.
TEST_F(Encoder, OperandMismatchesAreReportedAfterTheInstructionIsListed) {
  EMIT_OP_REG_REG(MOVZXB, EAX, BL);
  EXPECT_EQ(console(), "");
  EMIT_OP_REG_REG(MOV, AX, EBX);
  EXPECT_EQ(console(), "*** Operand is incompatible with opcode\n");
  EMIT_X87_ST_ST(FADD, 1, 2);
  EMIT_X87_ST_ST(FADDP, 0, 1);  // a popping form needs ST(i) as its destination
  EXPECT_EQ(console(), "*** Unsuitable coprocessor operand\n*** Unsuitable coprocessor operand\n");
  EXPECT_EQ(code_bytes(), "0f b6 c3 89 d8 dc c3 da c1");
  std::vector<std::string> lines = listing_lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1].substr(22), "MOV         AX% ,EBX%");
  EXPECT_NE(lines[2].find("Operand is incompatible with opcode"), std::string::npos);
}

TEST_F(Encoder, AFrameReferenceInASpecialSubroutineIsStaticData) {
  STMT.SPECIAL_UNIT = 1;
  EMIT_OP_REG_MEM(MOV, frame_local, EAX);
  EXPECT_EQ(console(), "*** Stack frame reference in SPECIAL SUBROUTINE\n");
  // ModRM byte 05 means a bare 32-bit address with no EBP base. The 8 in the field is an offset,
  // to which the relocation adds the address of the data section.
  EXPECT_EQ(code_bytes(), "8b 05 08 00 00 00");
  ASSERT_EQ(EMIT.TEXT_RELOCATIONS.size(), 1u);
  EXPECT_EQ(std::int32_t{EMIT.TEXT_RELOCATIONS[0].SYMBOL_INDEX}, DATA_SECTION_SYMBOL);
}

TEST_F(Encoder, OperandFieldsAreClearedAfterEachInstructionButTheImmediate) {
  EMIT.OPERANDS = {
      .IMMEDIATE = 9, .DISPLACEMENT = 4, .SCALE = 2, .BASE = EBX, .INDEX = ECX, .KEEP_IMM32_FLAG = 1};
  EMIT_OP_REG_MEM(MOV, register_indirect, EAX);
  EXPECT_EQ(EMIT.OPERANDS.IMMEDIATE, 9);
  EXPECT_EQ(EMIT.OPERANDS.DISPLACEMENT | EMIT.OPERANDS.SCALE | EMIT.OPERANDS.BASE | EMIT.OPERANDS.INDEX |
                EMIT.OPERANDS.KEEP_IMM32_FLAG,
            0);
  EMIT.OPERANDS.BASE = ESI;
  EMIT_DD(1);  // the data words leave them alone
  EXPECT_EQ(EMIT.OPERANDS.BASE, ESI);
}

TEST_F(Encoder, TheAnalysisPassProducesNothing) {
  CODEGEN.OPTIMISATION_PASS = 1;
  EMIT.OPERANDS.BASE = EAX;
  EMIT_OP_MEM_REG(ADD, static_local, ECX);
  EMIT_JUMP_TO_LABEL(JMP, label(10, 0));
  EXPECT_EQ(EMIT.CODE_BUFFER.LOCATION, 0);
  EXPECT_TRUE(EMIT.TEXT_RELOCATIONS.empty());
  // The fields are cleared even though nothing was encoded; otherwise the EAX base would carry
  // over into the next instruction of the pass.
  EXPECT_EQ(EMIT.OPERANDS.BASE, 0);
  EXPECT_TRUE(listing_lines().empty());
}

TEST_F(Encoder, JumpsToLabels) {
  // Backward: short within 125 bytes of the jump's first byte, near beyond.
  SYMBOL_ENTRY* head = label(10, 0);
  // The short form has two bytes, so the distance counts from 127: 0 - 127 = -127, which is 81 as
  // a signed byte.
  EMIT.CODE_BUFFER.LOCATION = 125;
  EMIT_JUMP_TO_LABEL(JNE, head);
  EXPECT_EQ(code_bytes(125), "75 81");
  // From 126 a short jump would need -128, which a signed byte still holds, but the encoder's
  // bound is 125. The near form has six bytes and ends at 132, so its field is -132, or ffffff7c.
  EMIT.CODE_BUFFER.LOCATION = 126;
  EMIT_JUMP_TO_LABEL(JNE, head);
  EXPECT_EQ(code_bytes(126), "0f 85 7c ff ff ff");
  // Forward: always near; the fields wait in a chain until the label is placed.
  SYMBOL_ENTRY* ahead = label(20, UNASSIGNED_ADDRESS);
  EMIT.CODE_BUFFER.LOCATION = 200;
  EMIT_JUMP_TO_LABEL(JMP, ahead);
  EMIT_JUMP_TO_LABEL(JNE, ahead);
  // Until the label is placed, a field holds the address of the field before it in the chain. The
  // JMP's field at 201 holds 0 and ends the chain, the JNE's field at 207 holds 201 (c9), and H5
  // points to the newest, 207.
  EXPECT_EQ(code_bytes(200), "e9 00 00 00 00 0f 85 c9 00 00 00");
  EXPECT_EQ(ahead->H5, 207);
  // Placing the label at 213 follows the chain from H5 and replaces the links by distances from
  // the end of each jump: 213 - 205 = 8 and 213 - 211 = 2.
  EXPECT_EQ(label(20, 213), ahead);
  EXPECT_EQ(code_bytes(200), "e9 08 00 00 00 0f 85 02 00 00 00");
  // "*" with a displacement: relative to the jump's own first byte.
  EMIT.CODE_BUFFER.LOCATION = 300;
  EMIT.OPERANDS.DISPLACEMENT = 5;
  EMIT_JUMP_TO_LABEL(JMP, here);
  EXPECT_EQ(code_bytes(300), "eb 03");
}

// The closing jump gives the label's entry back for reuse, so a pointer kept beyond it may come to
// denote another label. The entry is reused but its number is not.
TEST_F(Encoder, ALoopClosingJumpFreesItsHeadLabel) {
  NEW_LABEL_HERE();
  SYMBOL_ENTRY* head = DRIVER.CURRENT_SYMBOL;
  EMIT.OPERANDS.LOOP_CLOSE_FLAG = 1;
  EMIT_JUMP_TO_LABEL(JMP, head);
  EXPECT_EQ(head->KIND, FREE_LABEL_KIND);
  NEW_FORWARD_LABEL();
  EXPECT_EQ(DRIVER.CURRENT_SYMBOL, head);
  EXPECT_EQ(head->NAME, FIRST_GENERATED_LABEL + 1);
}

TEST_F(Encoder, TheCodeLimitIsCheckedBeforeAnythingIsWritten) {
  EMIT.CODE_BUFFER.LIMIT = 10;
  EMIT.CODE_BUFFER.LOCATION = 6;
  std::fill(code_image.begin(), code_image.end(), 0xAA);
  // A push of a 32-bit address takes five bytes, and 6 + 5 = 11 is over the limit of 10. The AA
  // filling would reveal a byte written before the check.
  EXPECT_TRUE(ends_fatally([this] { EMIT_PUSH_ADDRESS(static_local); }));
  EXPECT_EQ(code_image[6], 0xAA);
  EXPECT_TRUE(EMIT.TEXT_RELOCATIONS.empty());
  // The failed push has not moved LOCATION, so this two-byte move still fits at 6. It leaves 8,
  // from where the call no longer fits.
  EMIT_OP_REG_REG(MOV, EAX, ECX);
  EXPECT_EQ(code_bytes(6), "89 c8");
  EXPECT_TRUE(ends_fatally([this] { EMIT_CALL(name("P", DUMMY_PROCEDURE_USAGE, 16)); }));
  EXPECT_EQ(code_image[8], 0xAA);
  EXPECT_EQ(console(),
            "*** Code buffer overflow. Code buffer has exceeded 64 K bytes. \n"
            "*** Code buffer overflow. Code buffer has exceeded 64 K bytes. \n");
}

TEST_F(Encoder, AnOperandOnHereAddressesTheCodeAtTheInstruction) {
  EMIT.CODE_BUFFER.LOCATION = 0x30;
  EMIT.OPERANDS.DISPLACEMENT = 5;
  EMIT_OP_REG_MEM(MOV, here, EAX);
  // "*" is the instruction's first byte, so 30 + 5 = 35 in hexadecimal. The field lies behind the
  // opcode and ModRM bytes, at 32, and the relocation points there.
  EXPECT_EQ(code_bytes(0x30), "8b 05 35 00 00 00");
  ASSERT_EQ(EMIT.TEXT_RELOCATIONS.size(), 1u);
  EXPECT_EQ(std::uint32_t{EMIT.TEXT_RELOCATIONS[0].OFFSET}, 0x32u);
  EXPECT_EQ(std::int32_t{EMIT.TEXT_RELOCATIONS[0].SYMBOL_INDEX}, TEXT_SECTION_SYMBOL);
}

TEST_F(Encoder, ListingLines) {
  OPTIONS.offset = 1;
  DRIVER.CODE_ADDRESSES_KNOWN = 0;
  EMIT_SOURCE_LINE_MARK(12);
  // The text is printed up to the bar. The first listed instruction uses the comment up and sets
  // the pointer to null.
  EMIT.LISTING_COMMENT = " Adjusted to point at routine start|and not this";
  EMIT_OP_REG_REG(ADD, EAX, ECX);
  EMIT.OPERANDS.BASE = EDX;
  EMIT_OP_MEM_REG(SUB, nullptr, EBX);
  EXPECT_EQ(EMIT.LISTING_COMMENT, nullptr);
  EMIT.CODE_LISTING_ON = 0;
  EMIT.LISTING_COMMENT = "kept|";
  EMIT_OP(226);
  EXPECT_NE(EMIT.LISTING_COMMENT, nullptr);  // waits for a listed instruction
  std::vector<std::string> lines = listing_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Source line 12");
  std::string add = std::string(22, ' ') + "ADD         EAX%,ECX%   ; Adjusted to point at routine start";
  EXPECT_EQ(lines[1], add + std::string(94 - add.size(), ' ') + "AT 0000");
  EXPECT_EQ(lines[2], std::string(22, ' ') + "SUB         EDX%,EBX%" + std::string(51, ' ') + "AT 0002");
  EXPECT_EQ(DRIVER.CODE_ADDRESSES_KNOWN, 0);
}

TEST_F(Encoder, RegisterIndirectOperandsAsTheListingShowsThem) {
  struct Case {
    std::int32_t base, index, scale, displacement;
    const char* text;
  };
  for (Case c : {Case{EBP, 0, 0, -8, "[EBP%-8]"},
                 {EBP, 0, 0, 8, "[EBP%+8]"},
                 {0, ECX, 2, 0, "[ECX%*4]"},
                 {0, ECX, 0, 8, "[ECX%+8]"},
                 {0, 0, 0, 0x40, "[64]"}}) {
    // A 0 in BASE or INDEX means no register. A scale or displacement of 0 is left out of the
    // text, and 0x40 appears in decimal.
    EMIT.OPERANDS = {.DISPLACEMENT = c.displacement, .SCALE = c.scale, .BASE = c.base, .INDEX = c.index};
    EMIT_OP_MEM(PUSH, register_indirect);
  }
  std::vector<std::string> lines = listing_lines();
  ASSERT_EQ(lines.size(), 5u);
  const char* expected[] = {"[EBP%-8]", "[EBP%+8]", "[ECX%*4]", "[ECX%+8]", "[64]"};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(lines[i].substr(34), expected[i]);
}

TEST_F(Encoder, TheOpcodeTableIsSortedForBinarySearch) {
  // A mnemonic may have at most 8 characters: the subtraction is unsigned and would wrap to a huge
  // count for a longer one.
  auto padded = [](std::string_view mnemonic) {
    return std::string(mnemonic) + std::string(8 - mnemonic.size(), ' ');
  };
  for (std::int32_t n = 2; n <= LAST_INSTRUCTION_NUMBER; ++n)
    EXPECT_LT(padded(OPCODE_TABLE[n - 1].MNEMONIC), padded(OPCODE_TABLE[n].MNEMONIC)) << n;
  auto find = [&](std::string_view mnemonic) {
    auto row =
        std::lower_bound(OPCODE_TABLE.begin() + 1, OPCODE_TABLE.end(), padded(mnemonic),
                         [&](const OpcodeRow& r, const std::string& m) { return padded(r.MNEMONIC) < m; });
    // lower_bound also answers a row for a name that is absent, as with FROUND, so the mnemonic is
    // compared once more. Row 0 holds no instruction and can stand for "not found".
    return row != OPCODE_TABLE.end() && row->MNEMONIC == mnemonic ? row - OPCODE_TABLE.begin() : 0;
  };
  EXPECT_EQ(find("FS"), 114);
  EXPECT_EQ(find("GS"), 137);
  EXPECT_EQ(find("DB"), 38);
  EXPECT_EQ(find("DD"), 39);
  EXPECT_EQ(find("DW"), 56);
  EXPECT_EQ(find("FROUND"), 0);
}

}  // namespace
