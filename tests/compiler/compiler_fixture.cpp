#include "compiler_fixture.h"

#include <memory>

#include "compiler/driver/pools.h"
#include "compiler/driver/tokens.h"
#include "compiler/stmt/statement_compilers.h"
#include "platform/console.h"

namespace compiler_test {

using namespace korvo;

void CompilerTest::SetUp() {
  auto fresh = std::make_unique<CompilerState>();
  COMPILER_STATE = *fresh;
  DRIVER.TOKEN_CODE_TABLE = INITIAL_TOKEN_CODE_TABLE();
  ASSERT_EQ(PREPARE_STORAGE(), 0);
  COMPILE_IMPLICIT(-1);
  // A file of its own for every set-up, as a test may start afresh.
  platform::FLUSH_CONSOLE();
  console_file_ = directory.path() / ("console" + std::to_string(++setups_) + ".txt");
  ASSERT_EQ(platform::REDIRECT_CONSOLE_OUTPUT(console_file_.string()), 0);
  console_seen_ = 0;
}

std::string CompilerTest::console() {
  platform::FLUSH_CONSOLE();
  std::string text = test_support::read_file(console_file_);
  std::string fresh = text.substr(console_seen_);
  console_seen_ = text.size();
  return fresh;
}

bool CompilerTest::ends_fatally(const std::function<void()>& body) {
  DRIVER.RESUME_POINT_SET = 1;
  int jumped = DRIVER.RESUME_POINT.LABEL(body);
  DRIVER.RESUME_POINT_SET = 0;
  DRIVER.ENDING_AFTER_FATAL = 0;
  return jumped == 1;
}

void CompilerTest::load_statement(std::string_view text) {
  std::int32_t count = 0;
  bool quoted = false;
  for (char c : text) {
    Word token = c == '\'' ? QUOTE_TOKEN
                 : quoted  ? Word{static_cast<unsigned char>(c)}
                           : DRIVER.TOKEN_CODE_TABLE[static_cast<unsigned char>(c) & 0x7F];
    if (c == '\'') quoted = !quoted;
    TOKEN_BUFFER[++count] = token;
  }
  TOKEN_BUFFER[count + 1] = END_TOKEN;
  DRIVER.TOKEN_COUNT = count;
  DRIVER.TOKEN_CURSOR = 1;
}

}  // namespace compiler_test
