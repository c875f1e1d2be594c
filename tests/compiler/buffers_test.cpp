// The code and data images with their overflow files, and the storage of
// variables in the frame and in static data.
#include "compiler/emit/buffers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/emit/object_output.h"
#include "emit_fixture.h"
#include "platform/files.h"

namespace {

using namespace korvo;
using compiler_test::EmitTest;

// Drives the code and data images directly through a region shrunk to 16 bytes, then looks at the
// three places a result can show: the bytes in memory, the overflow file and the buffer's
// counters. Image offsets keep counting across a spill: ORIGIN is the offset of the first byte
// still in memory, so offset n lies at n - ORIGIN there, and lower offsets lie in the file.
class Buffers : public EmitTest {
 public:
  // A region of 16 bytes, so that a few instructions fill half of it.
  void small_region(ImageBuffer& buffer) {
    buffer.SIZE = 16;
    // LIMIT is the last offset that fits, not the count, hence SIZE - 1 while ORIGIN is 0.
    buffer.LIMIT = 15;
  }
  std::string overflow_file(const ImageBuffer& buffer) {
    platform::FPOS_EOF(buffer.OVERFLOW_UNIT);  // puts out what is buffered
    return test_support::read_file(buffer.OVERFLOW_NAME);
  }
};

TEST_F(Buffers, ABufferMoreThanHalfUsedSpillsBetweenUnits) {
  ImageBuffer& code = EMIT.CODE_BUFFER;
  small_region(code);
  for (int i = 0; i < 8; ++i) EMIT_DB(i);
  program_unit_end();
  EXPECT_EQ(code.OVERFLOW_UNIT, platform::CLOSED_UNIT);  // exactly half: kept
  EMIT_DB(8);
  program_unit_end();
  ASSERT_NE(code.OVERFLOW_UNIT, platform::CLOSED_UNIT);
  EXPECT_EQ(code.ORIGIN, 9);
  EXPECT_EQ(code.LIMIT, 9 + 16 - 1);
  // The length is given because the text begins with a zero byte, which would otherwise end it at
  // once.
  EXPECT_EQ(overflow_file(code), std::string("\0\1\2\3\4\5\6\7\x08", 9));
  // The next unit starts at the image's first byte and is appended in turn.
  for (int i = 9; i < 18; ++i) EMIT_DB(i);
  EXPECT_EQ(code_image[0], 9);
  program_unit_end();
  EXPECT_EQ(code.ORIGIN, 18);
  EXPECT_EQ(overflow_file(code).size(), 18u);
  EXPECT_EQ(overflow_file(code)[17], 17);
  EXPECT_EQ(EMIT.DATA_BUFFER.OVERFLOW_UNIT, platform::CLOSED_UNIT);
}

TEST_F(Buffers, WordsAreReadAndPatchedWhereverTheyLie) {
  ImageBuffer& code = EMIT.CODE_BUFFER;
  small_region(code);
  EMIT_DD(0x100);
  EMIT_DD(0x200);
  EMIT_DD(0x300);
  program_unit_end();
  EMIT_DD(0x400);
  // Three words make 12 bytes, more than half of 16, so the unit's end moved offsets 0 to 11 to
  // the file and the fourth word sits at offset 12 in memory.
  ADD_TO_IMAGE_WORD(4, code, 0x22);   // in the overflow file
  ADD_TO_IMAGE_WORD(12, code, 0x44);  // in memory
  EXPECT_EQ(READ_IMAGE_WORD(code, 4), 0x222u);
  EXPECT_EQ(READ_IMAGE_WORD(code, 12), 0x444u);
  WRITE_IMAGE_WORD(code, 8, 0xDEADBEEF);
  EXPECT_EQ(overflow_file(code).substr(4, 8), std::string("\x22\x02\0\0\xEF\xBE\xAD\xDE", 8));
}

TEST_F(Buffers, AnOverflowFileThatCannotBeMadeEndsTheCompilation) {
  const char* old = std::getenv("TMPDIR");
  // The value is copied because setenv may invalidate what getenv returned; afterwards the old
  // pointer is only tested for null.
  std::string kept = old ? old : "";
  setenv("TMPDIR", (directory.path() / "missing").c_str(), 1);
  small_region(EMIT.DATA_BUFFER);
  // 12 bytes used is over half of 16, so the unit's end must try to create the file.
  EMIT.DATA_BUFFER.LOCATION = 12;
  EXPECT_TRUE(ends_fatally([] { program_unit_end(); }));
  // The environment belongs to the whole process, so it is put back before the checks, and a
  // variable that was unset is unset again rather than left empty.
  if (old)
    setenv("TMPDIR", kept.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_EQ(console(), "*** An image overflow file failed in \"program_unit_end(data mktemp)\" \n");
  EXPECT_EQ(EMIT.DATA_BUFFER.ORIGIN, 0);
}

TEST_F(Buffers, StorageIsAlignedToTheItemsSize) {
  struct Item {
    std::int32_t size;
    std::uint32_t address;
  };
  // Static data: the offset of each item's first byte.
  EMIT.DATA_BUFFER.LOCATION = 0;
  // Each item starts where the last ended, rounded up: the 8-byte item after offset 12 goes to 16.
  // The 24-byte item needs only a multiple of 4 (41 becomes 44), while the 16-byte one goes from
  // 68 to 72. Size -1 still takes room, as the next item lands at 92, not 88.
  for (Item item : {Item{1, 0},
                    {2, 2},
                    {1, 4},
                    {4, 8},
                    {8, 16},
                    {4, 24},
                    {8, 32},
                    {1, 40},
                    {24, 44},
                    {16, 72},
                    {-1, 88},
                    {3, 92}}) {
    SYMBOL_ENTRY* entry =
        name("S" + std::to_string(item.address), LOCAL_USAGE | H3_STATIC, UNASSIGNED_ADDRESS);
    ALLOCATE_STORAGE_OF_SIZE(*entry, item.size);
    EXPECT_EQ(entry->ADDRESS, item.address) << item.size;
  }
  EXPECT_EQ(EMIT.DATA_BUFFER.LOCATION, 95);
  // The frame: the item lies below EBP at EBP - ADDRESS.
  EMIT.FRAME_SIZE = 12;
  // The size is added before rounding, because ADDRESS marks the item's lowest byte: 12 + 2 = 14,
  // 14 + 8 = 22 becomes 24, then 25, and 25 + 4 = 29 becomes 32.
  for (Item item : {Item{2, 14}, {8, 24}, {1, 25}, {4, 32}}) {
    SYMBOL_ENTRY* entry = name("F" + std::to_string(item.address), LOCAL_USAGE, UNASSIGNED_ADDRESS);
    ALLOCATE_STORAGE_OF_SIZE(*entry, item.size);
    EXPECT_EQ(entry->ADDRESS, item.address) << item.size;
  }
  EXPECT_EQ(EMIT.FRAME_SIZE, 32);
}

TEST_F(Buffers, StaticItemsGetTheirValueOrTheUndefinedFill) {
  // A pattern unlike either fill shows which bytes no allocation wrote.
  std::fill(data_image.begin(), data_image.end(), 0x55);
  SYMBOL_ENTRY* a = name("A", LOCAL_USAGE | H3_STATIC, UNASSIGNED_ADDRESS);
  ALLOCATE_STORAGE_OF_SIZE(*a, 4);
  EMIT.UNDEFINED_FILL_BYTE = 0;  // "zeroise"
  SYMBOL_ENTRY* b = name("B", LOCAL_USAGE | H3_STATIC, UNASSIGNED_ADDRESS);
  ALLOCATE_STORAGE_OF_SIZE(*b, 2);
  static const char text[] = "HELLO";
  SYMBOL_ENTRY* literal = name("L", LOCAL_USAGE | H3_STATIC, UNASSIGNED_ADDRESS);
  literal->KIND = LITERAL_KIND;
  literal->H4 = WORD_OF(text);
  literal->CHLEN = 5;
  ALLOCATE_STORAGE_OF_SIZE(*literal, 5);
  SYMBOL_ENTRY* frame = name("F", LOCAL_USAGE, UNASSIGNED_ADDRESS);
  ALLOCATE_STORAGE_OF_SIZE(*frame, 4);
  // A fills bytes 0 to 3 with 80 hex and B bytes 4 and 5 with zero. Bytes 6 and 7 are alignment
  // padding, the text takes 8 to 12 without a terminator, and byte 13 is untouched because F lives
  // in the frame.
  EXPECT_EQ(std::string(data_image.begin(), data_image.begin() + 14),
            std::string("\x80\x80\x80\x80\0\0\x55\x55HELLO\x55", 14));
  EXPECT_EQ(DATA_ITEM_POINTER(*literal), data_image.data() + 8);
}

TEST_F(Buffers, AFullDataBufferEndsTheCompilation) {
  // A takes offsets 0 to 3; B, aligned to 8, would need 8 to 15 and so passes the limit.
  EMIT.DATA_BUFFER.LIMIT = 7;
  SYMBOL_ENTRY* a = name("A", LOCAL_USAGE | H3_STATIC, UNASSIGNED_ADDRESS);
  ALLOCATE_STORAGE_OF_SIZE(*a, 4);
  SYMBOL_ENTRY* b = name("B", LOCAL_USAGE | H3_STATIC, UNASSIGNED_ADDRESS);
  EXPECT_TRUE(ends_fatally([b] { ALLOCATE_STORAGE_OF_SIZE(*b, 8); }));
  EXPECT_EQ(console(), "*** Data buffer overflow. Data buffer has exceeded 64 K bytes.  \n");
}

}  // namespace
