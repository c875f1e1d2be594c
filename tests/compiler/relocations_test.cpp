// Relocations: the record of each address field in its section's list and
// the value that the field holds in the object.
#include "compiler/emit/relocations.h"

#include <gtest/gtest.h>

#include <cstring>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/buffers.h"
#include "compiler/emit/instruction_encoder.h"
#include "emit_fixture.h"

namespace {

using namespace korvo;
using compiler_test::EmitTest;

using Relocations = EmitTest;

// The fields stand at odd offsets such as 1 and 13, so the word is copied out byte by byte;
// reading it through a cast pointer would be an unaligned access.
std::uint32_t word_at(const std::uint8_t* field) {
  std::uint32_t value;
  std::memcpy(&value, field, sizeof value);
  return value;
}

// The tests call this inside EXPECT_TRUE, because the templates behind EXPECT_EQ would not find an
// operator declared in this unnamed namespace.
bool operator==(const COFF_RELOCATION& a, const COFF_RELOCATION& b) {
  return a.OFFSET == b.OFFSET && a.SYMBOL_INDEX == b.SYMBOL_INDEX && a.TYPE == b.TYPE;
}

TEST_F(Relocations, EachFieldIsRecordedInTheListOfItsSection) {
  constexpr std::int32_t PUSH = 243, MOV = 208;
  EMIT_PUSH_ADDRESS(static_local);        // 68 and the field at 1
  EMIT_OP_REG_MEM(MOV, code_local, EAX);  // 8b 05 and the field at 7
  // The displacement adds to the member's own offset of 4, so the field at 13 holds 12. The
  // block's address is not in it: the record names symbol -3 instead of a section.
  EMIT.OPERANDS.DISPLACEMENT = 8;
  EMIT_OP_MEM(PUSH, member);  // ff 35 and the field at 13
  // The data field is the four bytes just below the location, 0x3C to 0x3F, so it counts as
  // already emitted.
  EMIT.DATA_BUFFER.LOCATION = 0x40;
  RELOC_DATA_ADDRESS(data_image.data() + 0x3C, 0x10);
  const COFF_RELOCATION text[] = {{1, DATA_SECTION_SYMBOL, RELOCATION_DIR32},
                                  {7, TEXT_SECTION_SYMBOL, RELOCATION_DIR32},
                                  {13, -3, RELOCATION_DIR32}};
  ASSERT_EQ(EMIT.TEXT_RELOCATIONS.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(EMIT.TEXT_RELOCATIONS[i] == text[i]) << i;
  EXPECT_EQ(word_at(code_image.data() + 1), 0x10u);
  EXPECT_EQ(word_at(code_image.data() + 7), 0x20u);
  EXPECT_EQ(word_at(code_image.data() + 13), 4u + 8u);  // the member's offset in the block
  ASSERT_EQ(EMIT.DATA_RELOCATIONS.size(), 1u);
  EXPECT_TRUE(EMIT.DATA_RELOCATIONS[0] == (COFF_RELOCATION{0x3C, DATA_SECTION_SYMBOL, RELOCATION_DIR32}));
  EXPECT_EQ(word_at(data_image.data() + 0x3C), 0x10u);
}

TEST_F(Relocations, AMemberOfABlockInThisObjectsDataRefersToData) {
  // With the block placed in section 2, the field holds the full offset in the data, 0x100 + 4 + 2
  // = 0x106, and the record names the section's symbol.
  block_symbol.SECTION_NUMBER = 2;
  block_symbol.VALUE = 0x100;
  EMIT.OPERANDS.DISPLACEMENT = 2;
  EMIT_DAC(member);
  ASSERT_EQ(EMIT.TEXT_RELOCATIONS.size(), 1u);
  EXPECT_TRUE(EMIT.TEXT_RELOCATIONS[0] == (COFF_RELOCATION{0, DATA_SECTION_SYMBOL, RELOCATION_DIR32}));
  EXPECT_EQ(word_at(code_image.data()), 0x106u);
}

TEST_F(Relocations, AJumpTableToALabelPlacedLaterHoldsItsAddress) {
  // The label has no address yet, so the three fields made below can only be completed when it is
  // placed.
  SYMBOL_ENTRY* target = label(30, UNASSIGNED_ADDRESS);
  EMIT.CODE_BUFFER.LOCATION = 4;
  EMIT_DAC(target);  // in the code
  EMIT_DAC(target);
  EMIT.DATA_BUFFER.LOCATION = 0x10;  // and in static data, as a DATA statement would
  RELOC_LABEL_ADDRESS(data_image.data() + 0x0C, *target);
  EXPECT_EQ(EMIT.TEXT_RELOCATIONS.size(), 2u);
  EXPECT_EQ(EMIT.DATA_RELOCATIONS.size(), 1u);
  // The filler makes a stray write visible: the data field's offset 0x0C also exists in the code
  // image, and a patch sent to the wrong image would change these bytes.
  std::fill(code_image.begin() + 12, code_image.begin() + 0x60, 0x90);
  EMIT.CODE_BUFFER.LOCATION = 0x60;
  // Placing the label finds the same entry again and fills in the waiting fields of both images.
  EXPECT_EQ(label(30, 0x60), target);
  EXPECT_EQ(word_at(code_image.data() + 4), 0x60u);
  EXPECT_EQ(word_at(code_image.data() + 8), 0x60u);
  EXPECT_EQ(word_at(data_image.data() + 0x0C), 0x60u);
  EXPECT_EQ(word_at(code_image.data() + 0x0C),
            0x90909090u);  // the code at the data field's offset is untouched
  for (const COFF_RELOCATION& relocation : EMIT.TEXT_RELOCATIONS)
    EXPECT_EQ(std::int32_t{relocation.SYMBOL_INDEX}, TEXT_SECTION_SYMBOL);
  EXPECT_TRUE(EMIT.DATA_RELOCATIONS[0] == (COFF_RELOCATION{0x0C, TEXT_SECTION_SYMBOL, RELOCATION_DIR32}));
}

TEST_F(Relocations, TheAnalysisPassRecordsNothing) {
  CODEGEN.OPTIMISATION_PASS = 1;
  EMIT.CODE_BUFFER.LOCATION = 4;
  // A marker byte shows that the field is not written either, besides no record being made.
  code_image[0] = 0x77;
  RELOC_CODE_ADDRESS(code_image.data(), 0x12);
  EXPECT_TRUE(EMIT.TEXT_RELOCATIONS.empty());
  EXPECT_EQ(code_image[0], 0x77);
}

TEST_F(Relocations, AFieldOutsideBothImagesIsACompilerFault) {
  std::uint8_t elsewhere[4] = {};
  EXPECT_TRUE(ends_fatally([&] { RELOC_CODE_ADDRESS(elsewhere, 1); }));
  // Offset 8 lies inside the code image but beyond the four bytes emitted so far, which is refused
  // like an address outside it.
  EMIT.CODE_BUFFER.LOCATION = 4;
  EXPECT_TRUE(ends_fatally([this] { RELOC_CODE_ADDRESS(code_image.data() + 8, 1); }));  // past the location
  EXPECT_EQ(console(), "*** Compiler pointer error\n*** Compiler pointer error\n");
  EXPECT_TRUE(EMIT.TEXT_RELOCATIONS.empty());
}

}  // namespace
