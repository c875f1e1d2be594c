// Arbitrary bytes as a source file, read statement by statement through the
// whole assembly, with each statement's keyword and every numeric constant
// scanned, and the whole statement parsed as an expression and its tree
// printed. The first byte chooses the reader's and the parser's options.
// Nothing may crash, hang or read outside its buffers.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/keywords.h"
#include "compiler/driver/numeric_constants.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/source_reader.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/driver/tokens.h"
#include "compiler/expr/expression.h"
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

// A few arrays and character names, so that statements reach the element,
// substring and length routines.
void declare_names() {
  struct Name {
    const char* name;
    std::uint32_t type;
    std::int32_t length;  // of a character name; -1 for (*)
    std::vector<std::pair<std::int32_t, std::int32_t>> bounds;
  };
  const Name names[] = {{"A", R4TYPE, 0, {{1, 10}}},  {"B", R4TYPE, 0, {{1, 10}, {-2, 20}}}, {"S", CHTYPE, 10, {}},
                        {"W", CHTYPE, 8, {{1, 10}}}, {"D", CHTYPE, -1, {}},                   {"K2", I2TYPE, 0, {}}};
  for (const Name& item : names) {
    std::int32_t count = 0;
    for (const char* c = item.name; *c; ++c) TOKEN_BUFFER[++count] = DRIVER.TOKEN_CODE_TABLE[static_cast<std::size_t>(*c)];
    TOKEN_BUFFER[count + 1] = END_TOKEN;
    DRIVER.TOKEN_COUNT = count;
    DRIVER.TOKEN_CURSOR = 1;
    LOOKUP_NAME();
    SYMBOL_ENTRY& entry = *DRIVER.CURRENT_SYMBOL;
    entry.H3 = (item.length < 0 ? 2u : 1u) | (item.type << TYPE_SHIFT) | 0x10;
    entry.CHLEN = item.type == CHTYPE ? (item.length < 0 ? INT32_MIN : item.length) : (item.type == I2TYPE ? 2 : 4);
    if (!item.bounds.empty()) BUILD_DIMENSION_BLOCK(entry, item.bounds);
  }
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
  DRIVER.CHECK_LEVEL = (choices >> 4) & 3;
  DRIVER.OPTIMISE_REQUESTED = OPTIONS.optimise = (choices >> 6) & 1;
  OPTIONS.undef = (choices >> 7) & 1;
  if (OPTIONS.noansi)
    for (char c : {'@', '$', '_'}) DRIVER.TOKEN_CODE_TABLE[static_cast<std::size_t>(c)] = LETTER_CLASS + c;
  DRIVER.LISTING_OFF = 1;
  COMPILE_IMPLICIT(-1);
  EXPR.INTEGER_VALUE_TABLE[INTEGER_VALUE_TABLE_SIZE] = 1;
  declare_names();
}

// The statement as one expression, as an assignment statement is parsed.
void parse_statement() {
  const std::int32_t stkpt = DRIVER.STKPT;
  RESET_TREE_HEAPS();
  DRIVER.TOKEN_CURSOR = 1;
  DRIVER.PENDING_MESSAGE = 0;
  DRIVER.STATEMENT_FUNCTION_DEFINED = 0;
  ZTREE();
  if (DRIVER.PENDING_MESSAGE == 0 && EXPR.EXPRESSION_ROOT) {
    const Word descriptor = EXPR.EXPRESSION_ROOT[0];
    if (descriptor == MULTIPLE_RECORD || (OPERAND_KIND(descriptor) < NAME_OPERAND && EXPR.EXPRESSION_ROOT[1] != 0))
      PRINT_TREE(RECORD_OF(EXPR.EXPRESSION_ROOT));
  }
  DRIVER.STKPT = stkpt;
  DRIVER.PENDING_MESSAGE = 0;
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
    parse_statement();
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
