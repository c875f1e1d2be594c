// Arbitrary bytes as a source file, read statement by statement through the
// whole assembly, with each statement's keyword and every numeric constant
// scanned. The first byte chooses the reader's options. Nothing may crash,
// hang or read outside its buffers.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/keywords.h"
#include "compiler/driver/numeric_constants.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/source_reader.h"
#include "compiler/driver/tokens.h"
#include "compiler/stmt/statement_compilers.h"
#include "platform/console.h"
#include "platform/files.h"

namespace {

using namespace korvo;

struct Storage {
  Pool statement_pool, unit_pool, run_pool;
  Word* tree_heap;
  Word* io_tree_heap;
};

// The pools and heaps of the first run serve every later one.
const Storage& storage() {
  static const Storage kept = [] {
    PREPARE_STORAGE();
    platform::REDIRECT_CONSOLE_OUTPUT("/dev/null");
    return Storage{DRIVER.STATEMENT_POOL, DRIVER.UNIT_POOL, DRIVER.RUN_POOL, DRIVER.TREE_HEAP, DRIVER.IO_TREE_HEAP};
  }();
  return kept;
}

const std::string& source_path() {
  static const std::string path = [] {
    std::string name;
    platform::TEMP_PATH(name);
    return name;
  }();
  return path;
}

void fresh_state(std::uint8_t choices) {
  static const auto fresh = std::make_unique<CompilerState>();
  const Storage& kept = storage();
  COMPILER_STATE = *fresh;
  DRIVER.STATEMENT_POOL = kept.statement_pool;
  DRIVER.UNIT_POOL = kept.unit_pool;
  DRIVER.RUN_POOL = kept.run_pool;
  DRIVER.TREE_HEAP = kept.tree_heap;
  DRIVER.IO_TREE_HEAP = kept.io_tree_heap;
  RESET_TREE_HEAPS();
  DRIVER.TOKEN_CODE_TABLE = INITIAL_TOKEN_CODE_TABLE();
  OPTIONS.noansi = choices & 1;
  OPTIONS.wide_source = (choices >> 1) & 1;
  DRIVER.CODE_MODE = (choices >> 2) & 1;
  DRIVER.DEFAULT_INTEGER_SIZE = (choices >> 3) & 1 ? 2 : 4;
  if (OPTIONS.noansi)
    for (char c : {'@', '$', '_'}) DRIVER.TOKEN_CODE_TABLE[static_cast<std::size_t>(c)] = LETTER_CLASS + c;
  DRIVER.LISTING_OFF = 1;
  COMPILE_IMPLICIT(-1);
}

void read_statements() {
  for (int statement = 0; statement < 100000; ++statement) {
    READ_STATEMENT();
    if (DRIVER.SOURCE_EOF) return;
    if (DRIVER.PENDING_MESSAGE != 0) continue;
    RECOGNISE_KEYWORD();
    for (std::int32_t at = 1; at <= DRIVER.TOKEN_COUNT; ++at) {
      DRIVER.TOKEN_CURSOR = at;
      SCAN_NUMERIC_CONSTANT();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fresh_state(data[0]);
  std::FILE* file = std::fopen(source_path().c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data + 1, 1, size - 1, file);
  std::fclose(file);
  if (platform::OPENR(source_path(), DRIVER.SOURCE_UNIT) != 0) return 0;
  DRIVER.RESUME_POINT_SET = 1;
  DRIVER.RESUME_POINT.LABEL(read_statements);  // a fatal message ends the input early
  if (DRIVER.SOURCE_UNIT >= 0) platform::CLOSEF(DRIVER.SOURCE_UNIT);
  return 0;
}
