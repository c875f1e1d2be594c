// A fresh compiler state for each test, with the console output captured
// and the fatal-error resume point in place.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/driver/compiler_state.h"
#include "run_command.h"

namespace compiler_test {

// Code and data buffers of 64 KB in the test's own memory, large enough that
// nothing spills; attach() makes them the compiler's buffers.
struct TestImages {
  static constexpr std::int32_t IMAGE_SIZE = 0x10000;
  std::vector<std::uint8_t> code_image = std::vector<std::uint8_t>(IMAGE_SIZE);
  std::vector<std::uint8_t> data_image = std::vector<std::uint8_t>(IMAGE_SIZE);
  void attach();
};

// The test's working directory for as long as it lives.
class InDirectory {
 public:
  explicit InDirectory(const std::filesystem::path& directory) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
  }
  ~InDirectory() { std::filesystem::current_path(saved_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path saved_;
};

// The console text of message 275 for an undeclared name that takes the
// type REAL*4 under IMPLICIT NONE: the catalogue's text with its inserts
// filled in, the line broken before "assumed)" as the console wraps it.
std::string undeclared_real_message(std::string_view name);

class CompilerTest : public testing::Test {
 protected:
  void SetUp() override;

  // The console output written since the last call.
  std::string console();
  // Runs `body`; true when a fatal message ended it through the resume point.
  bool ends_fatally(const std::function<void()>& body);
  // A statement in the token buffer: the token words of `text`, quoted
  // parts ('...') as bare characters between quote tokens.
  void load_statement(std::string_view text);
  // A source file in the test's directory, open as the source unit.
  void open_source(const std::string& name, const std::string& text);
  // The statement's tokens, blank-separated: characters of letters, digits
  // and operators as themselves, compound tokens by their spelling, the
  // quote token as ', bare characters in brackets ([A], [ ]) and characters
  // outside 32 to 126 in hexadecimal (<09>).
  static std::string token_dump();

  test_support::TemporaryDirectory directory;

 private:
  std::filesystem::path console_file_;
  std::size_t console_seen_ = 0;
  int setups_ = 0;
};

}  // namespace compiler_test
