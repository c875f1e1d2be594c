// CODE ... EDOC blocks compiled in a unit: the instructions listed, the
// bytes in the code image and the messages, per line of the block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/tokens.h"
#include "unit_fixture.h"

namespace {

using compiler_test::UnitTest;
using Lines = std::vector<std::string>;

// Brackets the block's own code in the listing and the image.
const std::string MARKER = "DD 1234567890";
const std::string MARKER_BYTES = "d2 02 96 49";

class InlineAssembler : public UnitTest {
 public:
  struct Result {
    Lines listed;
    std::string bytes;
    Lines messages;  // "(number) text" without the line number
  };

  // The block's lines in a subroutine with a dummy argument D, a frame
  // local I, a static local X, a COMMON member K and the constant N = 3.
  Result assemble(const Lines& block) {
    Lines source = {"SUBROUTINE S(D)", "INTEGER I, K, N", "REAL X", "SAVE X", "COMMON /C/ K",
                    "PARAMETER (N = 3)", "CODE", MARKER};
    source.insert(source.end(), block.begin(), block.end());
    source.insert(source.end(), {MARKER, "EDOC", "I = 1", "END"});
    Result result;
    const std::int32_t start = korvo::EMIT.CODE_BUFFER.LOCATION;
    for (const std::string& message : compile(source))
      if (std::size_t colon = message.find(": ("); message.starts_with("ERROR") && colon != std::string::npos)
        result.messages.push_back(message.substr(colon + 2));
    Lines listed = code();
    bool inside = false;
    for (const std::string& line : listed) {
      if (line == "DD 499602D2") {
        inside = !inside;
        continue;
      }
      if (inside) result.listed.push_back(line);
    }
    std::string all = code_bytes(start);
    std::size_t first = all.find(MARKER_BYTES);
    std::size_t last = all.find(MARKER_BYTES, first + 1);
    if (first != std::string::npos && last != std::string::npos && last > first + MARKER_BYTES.size())
      result.bytes = all.substr(first + MARKER_BYTES.size() + 1, last - first - MARKER_BYTES.size() - 2);
    return result;
  }
};

TEST_F(InlineAssembler, InstructionsGetTheEncodersEncodingAndListing) {
  struct Case {
    Lines block;
    Lines listed;
    std::string bytes;  // how the block's code begins; the rest depends on where storage lies
  };
  const Case cases[] = {
      // registers, immediates, the address of a name and memory operands
      {{"MOV EAX%,=5"}, {"MOV EAX%,=5"}, "b8 05 00 00 00"},
      {{"MOV EAX%,ECX%", "ADDB AL%,BL%"}, {"MOV EAX%,ECX%", "ADDB AL% ,BL%"}, "8b c1 02 c3"},
      {{"MOV EAX%,I", "MOV I,EDX%"}, {"MOV EAX%,I", "MOV I,EDX%"}, "8b 45 ec 89 55 ec"},
      {{"ADD K,=N"}, {"ADD K,=3"}, "83 05 00 00 00 00 03"},
      {{"MOV EAX%,D"}, {"MOV EAX%,=D"}, "8b 45 f0"},
      {{"MOV EAX%,X+4[EBX%+ESI%*4-8]"}, {"MOV EAX%,X[ESI%*4-4]"}, "8b 84 b3"},
      {{"LEA EAX%,[EBX%+ESI%*4-8]", "MOV ECX%,[ESI%*2]", "MOV EDX%,[16]"},
       {"LEA EAX%,[EBX%+ESI%*4-8]", "MOV ECX%,[ESI%*2]", "MOV EDX%,[16]"},
       "8d 44 b3 f8 8b 0c 75 00 00 00 00 8b 15 10 00 00 00"},
      {{"MOV EAX%,=X", "PUSH =X"}, {"MOV EAX%,=X", "PUSH =X"}, ""},
      // a constant that is no integer, or where no immediate is allowed, is a
      // literal; an x87 operand gives it its precision
      {{"FLD =1.5", "ADD EAX%,=1.5", "DFLD =1.5"}, {"FLD =1.50000E+0 (Short)", "ADD EAX%,=1.50000E+0 (Short)", "DFLD =1.50000E+0 (Long)"}, ""},
      // x87 registers
      {{"FADD ST(0),ST(2)", "FADD ST(3),ST(0)", "FXCH ST(1)", "FCOM ST(1)", "FFREE ST(2)"},
       {"FADD ST(0),ST(2)", "FADD ST(3),ST(0)", "FXCH ST(0),ST(1)", "FCOM ST(0),ST(1)", "FFREE ST(2)"},
       "d8 c2 dc c3 d9 c9 d8 d1 dd c2"},
      // shifts, the accumulator forms, ports, segment and control registers
      {{"SHL EAX%,CL%", "SHR I,3", "SHLD EAX%,EBX%,4"}, {"SHL EAX%,CL%", "SHR I,3", "SHLD EAX%,EBX%,4"},
       "d3 e0 c1 6d ec 03 0f a4 d8 04"},
      {{"MUL EAX%,ECX%", "NEG I", "IDIVB AL%,BL%"}, {"MUL ECX%", "NEG I", "IDIVB BL%"}, "f7 e1 f7 5d ec f6 fb"},
      {{"INB AL%,DX%", "OUTH 80,AX%", "IN EAX%,16"}, {"DB EC", "DB 66", "DB E7", "DB 50", "DB E5", "DB 10"},
       "ec 66 e7 50 e5 10"},
      {{"PUSH FS%", "POP DS%", "MOV CR0%,EAX%", "MOV EBX%,DR7%"}, {}, "0f a0 1f 0f 22 c0 0f 21 fb"},
      // data, rounding, interrupts and the code address of a label
      {{"DB 1,'Ab'", "DW 513", "DD Z'7F0A'", "FCHOP", "INT 3", "INT 33"},
       {},
       "01 41 62 01 02 0a 7f 00 00 d9 2d 02 00 00 00 cc cd 21"},
      {{"CALL 'MessageBoxA'"}, {"CALL MessageBoxA"}, "e8 00 00 00 00"},
      {{"CALL [D]"}, {"CALL =D"}, "ff 55 f0"},
      {{"INC EAX%", "SETE BL%", "CDQ ; sign"}, {"INC EAX%", "SETE BL%", "CDQ"}, "40 0f 94 c3 99"},
  };
  for (const Case& c : cases) {
    Result result = assemble(c.block);
    EXPECT_EQ(result.messages, Lines{}) << c.block[0];
    if (!c.listed.empty()) {
      EXPECT_EQ(result.listed, c.listed) << c.block[0];
    }
    if (!c.bytes.empty()) {
      EXPECT_EQ(result.bytes.substr(0, c.bytes.size()), c.bytes) << c.block[0];
    }
  }
}

TEST_F(InlineAssembler, LabelsAreReachedForwardAndBackward) {
  // Also where "$" may stand in names and reads as a letter.
  for (korvo::Word dollar : {korvo::Word{'$'}, korvo::LETTER_CLASS + '$'}) {
    korvo::DRIVER.TOKEN_CODE_TABLE['$'] = dollar;
    Result result = assemble({"100 NOP", "JMP $200", "JNE $100", "200 DAC $100"});
    EXPECT_EQ(result.messages, Lines{});
    EXPECT_EQ(result.listed, (Lines{"NOP", "JMP Label 200", "JNE Label 100", "DAC Label 100"}));
    // The forward jump waits for its label with a 32-bit field.
    EXPECT_EQ(result.bytes.substr(0, 23), "90 e9 02 00 00 00 75 f8");
  }
}

TEST_F(InlineAssembler, EachFaultyLineIsReportedAndSkipped) {
  struct Case {
    std::string line;
    std::string message;
  };
  const Case cases[] = {
      {"MOVEAXECXEDX", "(72) Invalid mnemonic"},
      {"FROB", "(72) Invalid mnemonic"},
      {"ADD =1,EAX%", "(399) Immediate operand not permitted here"},
      {"PUSH =1", "(399) Immediate operand not permitted here"},
      {"MOV I,X", "(400) Double memory reference not permitted"},
      {"JNE 100", "(81) Invalid label"},
      {"SHL EAX%,32", "(147) Shift out of range"},
      {"POP CS%", "(76) Missing or invalid operand"},
      {"ADD EAX%,+", "(76) Missing or invalid operand"},
      {"MUL EBX%,ECX%", "(76) Missing or invalid operand"},
      {"MUL AX%,ECX%", "(85) Operand is incompatible with opcode"},
      {"ENTER", "(352) This mnemonic cannot be used in a CODE-EDOC sequence"},
      {"LGDT X", "(352) This mnemonic cannot be used in a CODE-EDOC sequence"},
      {"WFADD W1%,W2%", "(352) This mnemonic cannot be used in a CODE-EDOC sequence"},
      {"MOV EQX%,ECX%", "(365) Incorrect register specification"},
      {"FADD ST(1),ST(2)", "(365) Incorrect register specification"},
      {"MOV EAX%,[AX%]", "(365) Incorrect register specification"},
      {"MOV EAX% X", "(366) Comma expected"},
      {"MOV EAX%", "(408) Operand missing"},
      {"ADD EAX%,ECX%,EDX%", "(391) Too many operands"},
      {"INC EAX%X", "(25) Invalid character(s) at end of statement"},
      {"MOV EAX%,5", "(407) Number found where name expected - have you forgotten = before literal operand?"},
      {"MOV EAX%,[EBX%X]", "(113) \"X\" found where not expected"},
      {"CALL [D", "(424) Closing square bracket or quote missing"},
  };
  for (const Case& c : cases) {
    // The next line is assembled as usual.
    Result result = assemble({c.line, "NOP"});
    ASSERT_EQ(result.messages.size(), 1u) << c.line;
    EXPECT_EQ(result.messages[0].substr(0, c.message.size()), c.message) << c.line;
    EXPECT_EQ(result.listed.empty() ? "" : result.listed.back(), "NOP") << c.line;
  }
}

}  // namespace
