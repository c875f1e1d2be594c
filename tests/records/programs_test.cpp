// The check-mode programs of records.tsv, compiled with /check and run
// under wine: each must stop with status 1 and report its own run-time
// error, not merely some failure. The calls of C routines, linked from the
// object that the cross build makes of win32/clib.c. And the calls that
// korvo refuses, with their messages.
#include <gtest/gtest.h>

#include "build_paths.h"
#include "run_command.h"

namespace records_test {
namespace {

namespace fs = std::filesystem;

struct CheckCase {
  const char* fixture;  // tests/e2e/fixtures/<fixture>.for
  const char* report;   // the run-time error's text
};

// GoogleTest finds this overload by the argument's type and uses it to show a case by its fixture
// name in messages.
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.fixture; }

// Has no state of its own; it exists to carry the CheckCase parameter to the test body.
class CheckedProgram : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckedProgram, StopsWithItsRunTimeError) {
  const CheckCase& c = GetParam();
  test_support::TemporaryDirectory dir;
  const std::string source = std::string(c.fixture) + ".for";
  // The source is copied so that the compiler, which runs in the temporary directory, leaves its
  // results there and not among the fixtures.
  fs::copy_file(fs::path(test_paths::SOURCE_DIR) / "tests/e2e/fixtures" / source, dir.path() / source);
  test_support::Command compile{{(fs::path(test_paths::NATIVE_BIN) / "korvo").string(), source, "/check"},
                                dir.path()};
  auto compiled = test_support::run_command(compile);
  // Compilation must succeed, because the error is expected at run time. The test stops here
  // otherwise, as there would be no program to run.
  ASSERT_EQ(compiled.status, 0) << compiled.output << compiled.error;

  // The program takes its name from the source, so rec_check_char.for gives rec_check_char.exe.
  test_support::Command run{{"wine", (dir.path() / (std::string(c.fixture) + ".exe")).string()}, dir.path()};
  run.environment = test_support::wine_environment();
  auto result = test_support::run_command(run);
  EXPECT_EQ(result.status, 1);
  // A status of 1 alone could come from another failure, so the error output must also hold the
  // prefix and this case's own text.
  EXPECT_NE(result.error.find(std::string("*** Run-time error: ") + c.report), std::string::npos) << result.error;
}

// The last argument names each test after its fixture. GoogleTest accepts letters, digits and
// underscores there and needs the names to be unique, which limits how a new fixture can be
// called.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, CheckedProgram,
    testing::Values(CheckCase{"rec_check_subscript", "Array subscript out of bounds"},
                    CheckCase{"rec_check_substring", "Substring end is greater than the length of the string"},
                    CheckCase{"rec_check_char", "Argument of CHAR is outside the range 0 to 255"},
                    CheckCase{"rec_check_argument", "Argument 1 is REAL where the routine expects INTEGER*4"}),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.fixture); });

// The C object is named on the compiler's command line beside the source and so has to lie in the
// same directory. The program must end with status 0 and print nothing, so any output counts as a
// failure.
TEST(CRoutines, TakeTheirArgumentsAndGiveTheirResults) {
  test_support::TemporaryDirectory dir;
  fs::copy_file(fs::path(test_paths::SOURCE_DIR) / "tests/e2e/fixtures/rec_c_calls.for", dir.path() / "rec_c_calls.for");
  fs::copy_file(fs::path(test_paths::WIN32_BIN) / "records_clib.obj", dir.path() / "records_clib.obj");
  test_support::Command compile{
      {(fs::path(test_paths::NATIVE_BIN) / "korvo").string(), "rec_c_calls.for", "records_clib.obj", "/check"},
      dir.path()};
  auto compiled = test_support::run_command(compile);
  ASSERT_EQ(compiled.status, 0) << compiled.output << compiled.error;
  test_support::Command run{{"wine", (dir.path() / "rec_c_calls.exe").string()}, dir.path()};
  run.environment = test_support::wine_environment();
  auto result = test_support::run_command(run);
  EXPECT_EQ(result.status, 0) << result.error;
  EXPECT_EQ(result.output, "");
}

// The statements go into a fixed-form source, so each line needs its six leading blanks and its
// own line end. The message may span lines, as it is searched for as one piece.
struct RefusedCase {
  const char* name;
  const char* statements;  // the main program's body, declarations first
  const char* message;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

// Carries the RefusedCase parameter, in the same way as CheckedProgram does for its cases.
class RefusedCall : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedCall, GivesItsMessage) {
  const RefusedCase& c = GetParam();
  test_support::TemporaryDirectory dir;
  // Wraps the statements in a PROGRAM line and an END line, so a case supplies just the body.
  test_support::write_file(dir.path() / "refused.for",
                           std::string("      PROGRAM REFUSE\n") + c.statements + "      END\n");
  test_support::Command compile{{(fs::path(test_paths::NATIVE_BIN) / "korvo").string(), "refused.for"}, dir.path()};
  auto compiled = test_support::run_command(compile);
  EXPECT_NE(compiled.status, 0);
  // The compiler's messages are looked for in its standard output, unlike the run-time errors
  // above, which come through the error output.
  EXPECT_NE(compiled.output.find(c.message), std::string::npos) << compiled.output;
  // A refused call must stop the build, not merely give a warning, so no program may be left
  // behind.
  EXPECT_FALSE(fs::exists(dir.path() / "refused.exe"));
}

// The cases cover three grounds for refusal: VERUR@ declared REAL, an INTEGER*2 value passed to
// WINDOW_PRINTF@, and TEST_BIT@ called with one argument. In the second the format is argument 1,
// so H is reported as number 2. The names become test names and must be unique too.
INSTANTIATE_TEST_SUITE_P(
    Calls, RefusedCall,
    testing::Values(
        RefusedCase{"PrintOfRealType", "      REAL VERUR@\n      X = VERUR@('%d', 1)\n",
                    "VERUR@ must be declared to be of INTEGER type"},
        RefusedCase{"PrintOfShortInteger",
                    "      INTEGER*2 H\n      INTEGER WINDOW_PRINTF@\n      H = 1\n      K = WINDOW_PRINTF@('%d', H)\n",
                    "Arguments of type INTEGER*2 cannot be passed to WINDOW_PRINTF@ or\nVERUR@ (argument number 2)"},
        RefusedCase{"InlineSpecialWithTooFewArguments", "      INTEGER TEST_BIT@\n      K = TEST_BIT@(K)\n",
                    "The intrinsic routine TEST_BIT@ has been used inconsistently"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace records_test
