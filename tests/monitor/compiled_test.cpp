// krun under wine on the fixture programs as korvo compiles them: the
// reports must be the transcripts that the assembled fixtures give.
#include <gtest/gtest.h>

#include <regex>

#include "build_paths.h"
#include "run_command.h"

namespace monitor_test {
namespace {

namespace fs = std::filesystem;

struct CompiledCase {
  const char* transcript;  // tests/monitor/transcripts/<name>.out
  const char* fixture;     // tests/e2e/fixtures/<name>.for
  const char* option;      // the compiler option besides /debug, or ""
  int status;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// CompiledCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const CompiledCase& c, std::ostream* out) { *out << c.transcript; }

// Replaces hex numbers of six to eight digits, which may differ between builds: 0x00401010 becomes
// 0x########, while a short one such as 0x1F stays and is still compared.
std::string masked(const std::string& text) {
  static const std::regex address("0x[0-9a-fA-F]{6,8}");
  return std::regex_replace(test_support::normalise_line_ends(text), address, "0x########");
}

class CompiledUnderWine : public testing::TestWithParam<CompiledCase> {};

TEST_P(CompiledUnderWine, GivesTheTranscript) {
  SKIP_WHERE_X86_IS_EMULATED("debugged processes");
  const CompiledCase& c = GetParam();
  // Source and program share this directory. Both commands run in it, so the plain file names
  // resolve.
  test_support::TemporaryDirectory dir;
  const std::string source = std::string(c.fixture) + ".for";
  fs::copy_file(fs::path(test_paths::SOURCE_DIR) / "tests/e2e/fixtures" / source, dir.path() / source);
  test_support::Command compile{{(fs::path(test_paths::NATIVE_BIN) / "korvo").string(), source, "/debug"},
                                dir.path()};
  // An empty option must not be passed on, since the compiler would receive it as an empty
  // argument.
  if (*c.option) compile.argv.push_back(c.option);
  auto compiled = test_support::run_command(compile);
  // Stops here with the compiler's messages, since there would be no program to run.
  ASSERT_EQ(compiled.status, 0) << compiled.output << compiled.error;

  test_support::Command run{{"wine", (fs::path(test_paths::WIN32_BIN) / "krun.exe").string(),
                             ".\\" + std::string(c.fixture) + ".exe"},
                            dir.path()};
  run.environment = test_support::wine_environment();
  // Added to wine's environment, which must be assigned first or it would overwrite this entry.
  run.environment.push_back({"KORDBG_NO_WINDOWS", "1"});
  run.timeout_seconds = 120;
  auto result = test_support::run_command(run);
  const fs::path transcripts = fs::path(test_paths::SOURCE_DIR) / "tests/monitor/transcripts";
  // Both sides are masked, so the transcript may keep the addresses of its own run.
  EXPECT_EQ(masked(result.output), masked(test_support::read_file(transcripts / (std::string(c.transcript) + ".out"))));
  EXPECT_EQ(result.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CompiledUnderWine,
                         testing::Values(CompiledCase{"krun_access", "mon_access", "", 1},
                                         CompiledCase{"krun_exit", "mon_exit", "", 3}),
                         [](const testing::TestParamInfo<CompiledCase>& info) {
                           // Becomes part of the test's name, so a transcript name must be unique
                           // and hold only letters, digits and underscores.
                           return std::string(info.param.transcript);
                         });

}  // namespace
}  // namespace monitor_test
