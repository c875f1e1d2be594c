/*
 * Gives each compiler test a fresh compiler state and the means to feed it and watch it. SetUp
 * resets the global state, prepares storage and sends console output to a new file, which
 * console() then reads piece by piece. Input enters either as tokens placed straight in the token
 * buffer or as a source file opened on the source unit. token_dump turns the buffer back into
 * readable text, and ends_fatally reports whether a piece of work ended by jumping to the resume
 * point.
 */
#include "compiler_fixture.h"

#include <cctype>
#include <cstring>
#include <cstdio>
#include <map>
#include <memory>

#include "compiler/driver/message_catalogue.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/tokens.h"
#include "compiler/stmt/statement_compilers.h"
#include "platform/console.h"
#include "platform/files.h"

namespace compiler_test {

std::string undeclared_real_message(std::string_view name) {
  constexpr std::int32_t UNDECLARED_NAME = 275;
  std::string text(korvo::MESSAGE_CATALOGUE[UNDECLARED_NAME]);
  // Both markers must be in the catalogue text: find would otherwise return npos, and replace
  // would throw.
  text.replace(text.find("%1"), 2, std::string(name) + " ");
  text.replace(text.find("%: "), 3, "REAL*4\n");
  return std::string(korvo::ERROR_HEADER) + " " + text + "\n";
}


using namespace korvo;

// Both buffers point into this object's memory, so it must outlive their use. LIMIT is the last
// valid index, not the size.
void TestImages::attach() {
  for (auto [buffer, memory] : {std::pair{&EMIT.CODE_BUFFER, &code_image}, std::pair{&EMIT.DATA_BUFFER, &data_image}}) {
    buffer->IMAGE = memory->data();
    buffer->SIZE = IMAGE_SIZE;
    buffer->LIMIT = IMAGE_SIZE - 1;
  }
}

void CompilerTest::SetUp() {
  // Files that an earlier test left open (a compilation it cut short, a
  // faked end of unit) are closed, so that no test runs out of units.
  for (platform::Unit unit = 0; unit < 256; ++unit) {
    platform::Unit open = unit;
    platform::CLOSEF(open);
  }
  auto fresh = std::make_unique<CompilerState>();
  // Overwrites the whole global state, so the token table, storage and implicit types must be set
  // up after it.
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
  // Returns only what is new since the last call: with 30 bytes seen and 45 in the file, the last
  // 15.
  std::string fresh = text.substr(console_seen_);
  console_seen_ = text.size();
  return fresh;
}

bool CompilerTest::ends_fatally(const std::function<void()>& body) {
  DRIVER.RESUME_POINT_SET = 1;
  // The resume point is armed only while body runs. Both flags are cleared afterwards, so a fatal
  // ending leaves no mark on later work in the same test.
  int jumped = DRIVER.RESUME_POINT.LABEL(body);
  DRIVER.RESUME_POINT_SET = 0;
  DRIVER.ENDING_AFTER_FATAL = 0;
  return jumped == 1;
}

void CompilerTest::load_statement(std::string_view text) {
  std::int32_t count = 0;
  bool quoted = false;
  for (char c : text) {
    // Inside quotes the raw character code is stored instead of its table code, so 'A' becomes
    // QUOTE_TOKEN, 0x41, QUOTE_TOKEN. The quotes themselves get the same token on both sides.
    Word token = c == '\'' ? QUOTE_TOKEN
                 : quoted  ? Word{static_cast<unsigned char>(c)}
                           : DRIVER.TOKEN_CODE_TABLE[static_cast<unsigned char>(c) & 0x7F];
    if (c == '\'') quoted = !quoted;
    TOKEN_BUFFER[++count] = token;
  }
  // Tokens start at position 1, and the end mark lies just past the last one without being
  // counted.
  TOKEN_BUFFER[count + 1] = END_TOKEN;
  DRIVER.TOKEN_COUNT = count;
  DRIVER.TOKEN_CURSOR = 1;
}

void CompilerTest::open_source(const std::string& name, const std::string& text) {
  test_support::write_file(directory.path() / name, text);
  ASSERT_EQ(platform::OPENR((directory.path() / name).string(), DRIVER.SOURCE_UNIT), 0);
}

std::string CompilerTest::token_dump() {
  static const std::map<Word, std::string> compounds = {
      {CONCATENATION_TOKEN, "//"}, {POWER_TOKEN, "**"}, {AND_TOKEN, ".AND."}, {OR_TOKEN, ".OR."},
      {NOT_TOKEN, ".NOT."},        {EQV_TOKEN, ".EQV."}, {NEQV_TOKEN, ".NEQV."}, {LT_TOKEN, ".LT."},
      {LE_TOKEN, ".LE."},          {EQ_TOKEN, ".EQ."},   {GE_TOKEN, ".GE."},     {GT_TOKEN, ".GT."},
      {NE_TOKEN, ".NE."},          {TRUE_TOKEN, ".TRUE."}, {FALSE_TOKEN, ".FALSE."}, {QUOTE_TOKEN, "'"}};
  std::string dump;
  for (std::int32_t t = 1; t <= DRIVER.TOKEN_COUNT; ++t) {
    Word token = TOKEN_BUFFER[t];
    std::string piece;
    auto c = static_cast<unsigned char>(token & 0xFF);
    // Compound tokens are looked up by their full value first, because the tests below see only
    // the low byte and could print them as ordinary characters.
    if (auto found = compounds.find(token); found != compounds.end()) piece = found->second;
    else if (c < 32 || c > 126) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", static_cast<unsigned>(c));
      piece = hex;
    }
    else if (token >= 0x100) piece = std::string(1, static_cast<char>(c));
    else if (std::isalnum(c) || std::strchr("*+-/' ", c)) piece = std::string("[") + static_cast<char>(c) + "]";
    else piece = std::string(1, static_cast<char>(c));
    dump += (dump.empty() ? "" : " ") + piece;
  }
  return dump;
}

}  // namespace compiler_test
