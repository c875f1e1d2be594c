// The end-to-end runner: each row of the tables in cases/ names a program, its input
// and its expected output. Win32 programs of the cross build run under
// wine directly; Fortran sources are first compiled and linked by korvo.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "build_paths.h"
#include "run_command.h"

namespace {

namespace fs = std::filesystem;
using test_support::Command;
using test_support::run_command;

struct Case {
  std::string name, kind, program, input, expected, state, options;
  int status = 0;
};

void PrintTo(const Case& row, std::ostream* stream) { *stream << row.name; }

fs::path fixtures() { return fs::path(test_paths::SOURCE_DIR) / "tests/e2e/fixtures"; }

std::vector<Case> read_cases() {
  std::vector<Case> cases;
  std::vector<fs::path> tables;
  for (const auto& entry : fs::directory_iterator(fs::path(test_paths::SOURCE_DIR) / "tests/e2e/cases"))
    if (entry.path().extension() == ".tsv") tables.push_back(entry.path());
  std::sort(tables.begin(), tables.end());
  for (const fs::path& table_path : tables) {
    std::ifstream table(table_path);
    std::string line;
    while (std::getline(table, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      Case row;
      fields >> row.name >> row.kind >> row.program >> row.input >> row.expected >> row.status >> row.state;
      std::getline(fields, row.options);
      row.options.erase(0, row.options.find_first_not_of(' '));
      if (row.options == "-") row.options.clear();
      cases.push_back(row);
    }
  }
  return cases;
}

std::vector<std::string> split_words(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// Compiles (a Fortran row, with its options and the extra ones) and runs
// the row's program under wine; checks its output and status.
void compile_and_run(const Case& row, const std::vector<std::string>& extra_options) {
  test_support::TemporaryDirectory work;
  fs::path executable;
  if (row.kind == "win32") {
    executable = fs::path(test_paths::WIN32_BIN) / row.program;
  } else {
    ASSERT_EQ(row.kind, "fortran") << "unknown kind in the case table";
    fs::path source = fs::path(test_paths::SOURCE_DIR) / row.program;
    fs::copy_file(source, work.path() / source.filename());
    Command compile{{(fs::path(test_paths::NATIVE_BIN) / "korvo").string(), source.filename().string()},
                    work.path()};
    for (const std::string& option : split_words(row.options)) compile.argv.push_back(option);
    compile.argv.insert(compile.argv.end(), extra_options.begin(), extra_options.end());
    auto compiled = run_command(compile);
    ASSERT_EQ(compiled.status, 0) << compiled.output << compiled.error;
    executable = work.path() / source.filename().replace_extension(".exe");
  }
  ASSERT_TRUE(fs::exists(executable)) << executable;

  Command run{{"wine", executable.string()}, work.path()};
  if (row.input != "-") run.standard_input = fixtures() / row.input;
  run.environment = test_support::wine_environment();
  auto result = run_command(run);
  // An emulated x87 may round a transcendental differently in the last
  // bit; such a case keeps the emulator's output beside the processor's.
  fs::path expected = fixtures() / row.expected;
  fs::path emulated = fs::path(expected).replace_extension(".emulated.out");
  if (test_support::x86_is_emulated() && fs::exists(emulated)) expected = emulated;
  EXPECT_EQ(test_support::normalise_line_ends(result.output), test_support::read_file(expected));
  EXPECT_EQ(result.status, row.status) << result.error;
}

class EndToEnd : public testing::TestWithParam<Case> {};

TEST_P(EndToEnd, RunsWithExpectedOutput) {
  const Case& row = GetParam();
  if (row.state == "pending") GTEST_SKIP() << row.name << ": the compiler cannot build it yet";
  if (row.state == "traps") SKIP_WHERE_X86_IS_EMULATED("x87 exception traps");
  compile_and_run(row, {});
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, testing::ValuesIn(read_cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// The Fortran rows compiled a second time with the optimiser must print the
// same. Rows whose options the optimiser does not combine with (the checks
// and debugging) are left out, as are rows that already optimise (those
// run without the peephole queue).
std::vector<Case> optimisable_cases() {
  static const std::vector<std::string> refused{"/check", "/fullcheck", "/undef", "/debug", "/g",
                                                "/break", "/dbreak", "/optimise"};
  std::vector<Case> cases;
  for (const Case& row : read_cases()) {
    if (row.kind != "fortran" || row.state != "ready") continue;
    std::vector<std::string> options = split_words(row.options);
    if (std::any_of(options.begin(), options.end(), [](const std::string& option) {
          return std::find(refused.begin(), refused.end(), option) != refused.end();
        }))
      continue;
    cases.push_back(row);
  }
  return cases;
}

class Optimised : public testing::TestWithParam<Case> {};

TEST_P(Optimised, PrintsWhatThePlainCompilationPrints) { compile_and_run(GetParam(), {"/optimise"}); }

INSTANTIATE_TEST_SUITE_P(Cases, Optimised, testing::ValuesIn(optimisable_cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
