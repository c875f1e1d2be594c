/*
 * Prepares the compiler's global tables for a small object, then hands the written result back as
 * bytes, a hex dump or a tool's output. SetUp comes first; the symbols a test adds gather in
 * shared state until write_object puts the object in the test's directory, where tool_output also
 * runs its programs.
 */
#include "object_fixture.h"

#include <cstdio>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/external_symbols.h"
#include "compiler/emit/object_output.h"
#include "run_command.h"

namespace compiler_test {

using namespace korvo;

void ObjectTest::SetUp() {
  EmitTest::SetUp();
  RESET_OBJECT_TABLES();
  DRIVER.RUN_POOL_MARK = POOL_POSITION(DRIVER.RUN_POOL);
  DRIVER.SOURCE_PATH = "C:\\WORK\\PROG.FOR";
}

Bytes read_bytes(const std::filesystem::path& path) {
  std::string text = test_support::read_file(path);
  return Bytes(text.begin(), text.end());
}

Bytes ObjectTest::write_object(const std::string& name) {
  EXPECT_EQ(OPEN_OBJECT_FILE(path(name).string()), 0);
  flush();
  CLOSE_OBJECT_FILE(true);
  // Read only after the close, so that the bytes are the finished object's.
  return read_bytes(path(name));
}

SYMBOL_ENTRY* ObjectTest::routine(const std::string& text, std::uint32_t h3a, Word h4) {
  SYMBOL_ENTRY* entry = this->name(text, EXTERNAL_FUNCTION_USAGE, UNASSIGNED_ADDRESS);
  entry->H3A |= h3a;
  entry->H4 = h4;
  return entry;
}

void ObjectTest::routine_symbol(const std::string& text) {
  COFF_SYMBOL* symbol = nullptr;
  std::int32_t index = 0;
  ADD_COFF_SYMBOL(text, 0, symbol, index, true);
  // The value is the code location at this moment, so call this before emitting the routine's
  // code.
  symbol->VALUE = static_cast<std::uint32_t>(EMIT.CODE_BUFFER.LOCATION);
  symbol->SECTION_NUMBER = TEXT_SECTION;
  symbol->TYPE = 0x20;
  symbol->STORAGE_CLASS = EXTERNAL_STORAGE_CLASS;
}

std::string ObjectTest::hex_dump(const Bytes& bytes) {
  std::string dump;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char hex[24];
    if (i % 16 == 0) {
      std::snprintf(hex, sizeof hex, "%04zx:", i);
      dump += hex;
    }
    // Bytes 4 to 7 hold the COFF header's time stamp, which differs between runs.
    if (i >= 4 && i < 8)
      dump += " ..";
    else {
      std::snprintf(hex, sizeof hex, " %02x", bytes[i]);
      dump += hex;
    }
    // A short last row ends here too: 20 bytes give rows 0000 and 0010.
    if (i % 16 == 15 || i + 1 == bytes.size()) dump += '\n';
  }
  return dump;
}

std::string ObjectTest::tool_output(std::vector<std::string> argv) {
  test_support::CommandResult result = test_support::run_command({argv, directory.path()});
  EXPECT_EQ(result.status, 0) << argv[0] << ": " << result.error;
  return result.output;
}

}  // namespace compiler_test
