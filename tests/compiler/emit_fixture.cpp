/*
 * Puts the compiler's global state into a known condition for encoder tests and reads back what
 * the encoder produced. SetUp opens a listing in the test's directory, switches the code listing
 * on and builds one symbol entry for each kind of operand. Tests then emit code, which advances
 * the location counter in EMIT.CODE_BUFFER, and read it with code_bytes and listing_lines. All of
 * them work on the shared DRIVER, EXPR and EMIT globals, so SetUp must run first.
 */
#include "emit_fixture.h"

#include <cstdio>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/symbol_table.h"
#include "platform/files.h"

namespace compiler_test {

using namespace korvo;

void EmitTest::SetUp() {
  CompilerTest::SetUp();
  attach();
  listing_path = (directory.path() / "code.lis").string();
  ASSERT_EQ(platform::OPENRW(listing_path, DRIVER.LISTING_UNIT), 0);
  OPTIONS.listing = 1;
  DRIVER.LISTING_OFF = 0;
  OPTIONS.offset = 0;
  EMIT.CODE_LISTING_ON = 1;
  DRIVER.SPEC_PART_OPEN = 0;

  static_local = name("X", LOCAL_USAGE | I4TYPE << TYPE_SHIFT | H3_STATIC, 0x10);
  frame_local = name("I", LOCAL_USAGE | I4TYPE << TYPE_SHIFT, 8);
  dummy = name("D", DUMMY_ARGUMENT_USAGE | I4TYPE << TYPE_SHIFT, 12);
  member = name("C", COMMON_USAGE | I4TYPE << TYPE_SHIFT, 4);
  block.SYMBOL = &block_symbol;
  block.SYMBOL_INDEX = -3;
  member->H5 = WORD_OF(&block);
  code_local = name("Q", LOCAL_USAGE | I4TYPE << TYPE_SHIFT | H3_CODE_SECTION, 0x20);
  register_indirect = name("ABS#", LOCAL_USAGE | I2TYPE << TYPE_SHIFT | H3_CODE_SECTION, 0);
  here = name("*", LOCAL_USAGE | I2TYPE << TYPE_SHIFT | H3_CODE_SECTION, 0);
  EMIT.REGISTER_INDIRECT_ENTRY = register_indirect;
  EMIT.HERE_SYMBOL = here;
}

SYMBOL_ENTRY* EmitTest::name(const std::string& text, std::uint32_t h3, std::uint32_t address) {
  LOOKUP_NAME_STRING(text);
  SYMBOL_ENTRY* entry = DRIVER.CURRENT_SYMBOL;
  entry->H3 = h3;
  entry->ADDRESS = address;
  return entry;
}

SYMBOL_ENTRY* EmitTest::label(std::int32_t number, std::uint32_t address) {
  // The label routines take the number from the constant accumulator and leave the entry in
  // CURRENT_SYMBOL. A placed label borrows the location counter for its address; line order
  // matters, as the counter is put back before any code is emitted.
  EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(number);
  std::int32_t location = EMIT.CODE_BUFFER.LOCATION;
  if (!ADDRESS_UNASSIGNED(address)) EMIT.CODE_BUFFER.LOCATION = static_cast<std::int32_t>(address);
  if (ADDRESS_UNASSIGNED(address))
    FIND_LABEL_ENTRY();
  else
    DEFINE_STATEMENT_LABEL();
  EMIT.CODE_BUFFER.LOCATION = location;
  DRIVER.CURRENT_STATEMENT_LABEL = nullptr;
  return DRIVER.CURRENT_SYMBOL;
}

std::string EmitTest::code_bytes(std::int32_t from) {
  std::string text;
  for (std::int32_t i = from; i < EMIT.CODE_BUFFER.LOCATION; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", code_image[static_cast<std::size_t>(i)]);
    text += (text.empty() ? "" : " ") + std::string(hex);
  }
  return text;
}

// Reads through a second unit, so the listing stays open for more output. Returns no lines if the
// file can't be opened.
std::vector<std::string> EmitTest::listing_lines() {
  std::vector<std::string> lines;
  platform::FPOS_EOF(DRIVER.LISTING_UNIT);  // puts out what is buffered
  platform::Unit unit = platform::CLOSED_UNIT;
  if (platform::OPENR(listing_path, unit) != 0) return lines;
  for (std::string record; platform::READFA(unit, record) >= 0;) lines.push_back(record);
  platform::CLOSEF(unit);
  return lines;
}

}  // namespace compiler_test
