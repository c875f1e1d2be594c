// The core of the run-time library seen from outside a compiled program:
// the text and status of each failure, with the output written before it
// kept; the environment that the monitor sets; the debug strings that the
// monitor reads. The programs are the Win32 drivers of win32/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "build_paths.h"
#include "run_command.h"

namespace {

namespace fs = std::filesystem;
using Environment = std::vector<std::pair<std::string, std::string>>;

// What a finished program leaves: its exit status and both streams, with line ends normalised so
// that they compare with plain newlines.
struct Outcome {
  int status;
  std::string output, error;
};

std::string driver(const std::string& name) { return (fs::path(test_paths::WIN32_BIN) / (name + ".exe")).string(); }

// The first word is the path of the program, the others are its arguments. The extra variables are
// appended to the common Wine environment.
Outcome run_under_wine(std::vector<std::string> words, const Environment& extra = {}) {
  test_support::Command command;
  command.argv = {"wine"};
  command.argv.insert(command.argv.end(), words.begin(), words.end());
  command.environment = test_support::wine_environment();
  command.environment.insert(command.environment.end(), extra.begin(), extra.end());
  auto result = test_support::run_command(command);
  return {result.status, test_support::normalise_line_ends(result.output),
          test_support::normalise_line_ends(result.error)};
}

// The failure driver with a scenario: its name and its arguments.
std::vector<std::string> failure_driver(const std::string& scenario) {
  std::vector<std::string> words = {driver("rt_failures")};
  // Splits at single spaces. For "fail1 11", of length 8, the first end is 5 and gives "fail1";
  // from 6 no space is found, min turns npos into 8 and gives "11"; the next start, 9, ends the
  // loop. Two spaces in a row would yield an empty argument.
  for (size_t start = 0, end; start <= scenario.size(); start = end + 1) {
    end = std::min(scenario.find(' ', start), scenario.size());
    words.push_back(scenario.substr(start, end - start));
  }
  return words;
}

// Runs the failure driver directly, without the debug probe that run_under_probe puts in front.
Outcome run_failure(const std::string& scenario, const Environment& extra = {}) {
  return run_under_wine(failure_driver(scenario), extra);
}

// Must match what the failure driver writes before it fails; finding it in the output shows that
// the failure did not lose buffered text.
const std::string before = "output before the failure\n";

// The complete error stream is compared with this, so the empty line in front and the newline at
// the end are part of the contract.
std::string error_text(const std::string& text) { return "\n*** Run-time error: " + text + "\n"; }

// One row of the tables below: the driver's arguments in one string, and the text expected after
// the run-time error prefix.
struct Failure {
  const char* scenario;
  const char* text;
  bool processor_trap = false;  // raised by the processor, not by the library
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Failure. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const Failure& failure, std::ostream* stream) { *stream << failure.scenario; }

// Parameter names may hold only letters, digits and underscores: "fail1 11" becomes "fail1_11".
// Within one suite, two scenarios that differ only in punctuation would collide. The cast is
// needed because isalnum is undefined for negative char values.
std::string failure_name(const testing::TestParamInfo<Failure>& info) {
  std::string name = info.param.scenario;
  std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

// Adds nothing to its base; it lets the three tables below share one test body.
class FailureReport : public testing::TestWithParam<Failure> {};

// Every failure: the output written before it first, then its text on the
// error stream, and status 1.
TEST_P(FailureReport, KeepsOutputAndReportsTextAndStatus) {
  // The skip comes before the run, so that no program is started where its trap cannot be relied
  // on.
  if (GetParam().processor_trap) SKIP_WHERE_X86_IS_EMULATED("processor exception traps");
  Outcome run = run_failure(GetParam().scenario);
  EXPECT_EQ(run.output, before);
  EXPECT_EQ(run.error, error_text(GetParam().text));
  EXPECT_EQ(run.status, 1);
}

// The number is the check code handed to the driver. Code 99 covers the fallback, whose text
// repeats the unknown code.
INSTANTIATE_TEST_SUITE_P(
    CheckCodes, FailureReport,
    testing::Values(Failure{"fail1 2", "Integer overflow"},
                    Failure{"fail1 3", "Argument of CHAR is outside the range 0 to 255"},
                    Failure{"fail1 4", "CHARACTER argument or function result is shorter or longer than declared"},
                    Failure{"fail1 5", "Assigned GO TO to an address outside the routine"},
                    Failure{"fail1 7", "DO loop increment is zero"},
                    Failure{"fail1 8", "Value outside the range declared for its variable"},
                    Failure{"fail1 10", "Substring start is greater than its end"},
                    Failure{"fail1 11", "Array subscript out of bounds"},
                    Failure{"fail1 12", "Substring start is less than 1"},
                    Failure{"fail1 16", "Adjustable array dimension has an extent less than 1"},
                    Failure{"fail1 17", "Substring end is greater than the length of the string"},
                    Failure{"fail1 18", "Routine called recursively"},
                    Failure{"fail1 112", "Undefined variable, array element or function result used"},
                    Failure{"fail1 99", "Unknown run-time check failure (code 99)"}),
    failure_name);

// Several of these texts are put together from values of the call, such as argument numbers, types
// and element counts, so the rows check those values along with the wording.
INSTANTIATE_TEST_SUITE_P(
    LibraryChecks, FailureReport,
    testing::Values(
        Failure{"undefined-complex", "Undefined variable, array element or function result used"},
        Failure{"undefined-character", "Undefined variable, array element or function result used"},
        Failure{"check-count", "Routine called with 1 argument(s) but declared with 2"},
        Failure{"check-type", "Argument 1 is INTEGER*2 where the routine expects INTEGER*4"},
        Failure{"check-subroutine-as-function", "Subroutine called as a function of type REAL"},
        Failure{"check-function-as-integer", "Function of type REAL called as one of type INTEGER*4"},
        Failure{"arr1", "Dummy array has 9 elements but the actual argument has only 8"},
        Failure{"dock-step", "DO loop increment is zero"},
        Failure{"dock-range",
                "DO loop from 1 to 32767 step 1 will not run correctly with a DO variable of type INTEGER*2"},
        Failure{"ccopy-overlap", "Character assignment between overlapping strings"},
        Failure{"power", "Zero raised to a negative power"},
        Failure{"sqrt", "Negative argument to square root"},
        Failure{"log", "Logarithm of zero or of a negative number"},
        Failure{"exp", "Floating point arithmetic overflow"},
        Failure{"window-printf", "WINDOW_PRINTF: argument 2 does not suit the conversion %d"}),
    failure_name);

// Processor exceptions that compiled code raises, in the monitor's words.
INSTANTIATE_TEST_SUITE_P(
    Exceptions, FailureReport,
    testing::Values(
        Failure{"divide", "Floating point division by zero", true},
        Failure{"complex-divide", "Floating point division by zero", true},
        Failure{"conversion", "Floating point number too big for integer conversion", true},
        Failure{"probe-undefined", "Attempt to access undefined argument to routine", true},
        Failure{"probe-constant", "Attempt to alter an argument that is either a constant or a DO variable", true},
        Failure{"assigned-goto", "Assigned GO TO with a label that is not in its list", true},
        Failure{"access", "Execution suspended due to exception: access violation\n   - re-run with the -check option", true},
        Failure{"integer-divide", "Execution suspended due to exception: integer divide by zero", true},
        Failure{"stack", "Execution suspended due to exception: stack overflow", true}),
    failure_name);

// The two runs differ only in the environment variable, so the change from a zero result with
// status 0 to a failure with status 1 comes from it.
TEST(Environment, UnderflowIsMaskedUnlessTheMonitorAsksForIt) {
  SKIP_WHERE_X86_IS_EMULATED("x87 exception traps");
  Outcome masked = run_failure("underflow");
  EXPECT_EQ(masked.output, before + "underflow gives 0\n");
  EXPECT_EQ(masked.status, 0);

  Outcome unmasked = run_failure("underflow", {{"KORVOMSKUND", "NO"}});
  EXPECT_EQ(unmasked.output, before);
  EXPECT_EQ(unmasked.error, error_text("Floating point arithmetic underflow"));
  EXPECT_EQ(unmasked.status, 1);
}

// The value is in lower case here and in capitals in the test before, so both spellings are
// covered. This test compares printed control words and waits for no trap.
TEST(Environment, UnmaskedUnderflowReachesTheProgramsControlWordTable) {
  Outcome run = run_under_wine({driver("rt_startup")}, {{"KORVOMSKUND", "no"}});
  // Only the text before __ADJUST_STACK is compared. Bit 4 of an x87 control word (hex 10) masks
  // underflow: it is clear in the four words ending in 62 and set in the four ending in 7F.
  EXPECT_EQ(run.output.substr(0, run.output.find("__ADJUST_STACK")),
            "control word after F77INIT#: 0362\n"
            "control-word table: 0362 0F62 0762 0B62 037F 0F7F 077F 0B7F\n");
  EXPECT_EQ(run.status, 0);
}

// The debug strings as a monitor receives them: the start-up announcement,
// the failure with its text found through the announced record, the
// pre-exit message, and nothing else.
Outcome run_under_probe(const std::string& scenario, const Environment& extra = {}) {
  std::vector<std::string> words = failure_driver(scenario);
  // The probe goes in front, so that the failure driver's path and scenario become its arguments.
  words.insert(words.begin(), driver("rt_debug_probe"));
  return run_under_wine(words, extra);
}

// A normal end has no KORVOFAIL@ line, and the exit message still arrives before the process is
// gone.
TEST(MonitorProtocol, NormalEndAnnouncesStartAndExit) {
  SKIP_WHERE_X86_IS_EMULATED("debugged processes");
  Outcome run = run_under_probe("exit");
  EXPECT_EQ(run.output, "ADDRESSES ok\n" + before + "KORVOPREEXIT@\nexit 0\n");
  EXPECT_EQ(run.error, "");
}

// Without KORVOKRUN the text appears twice: in the debug string that the probe prints, and on the
// program's own error stream.
TEST(MonitorProtocol, FailureTextIsReadThroughTheAnnouncedRecord) {
  SKIP_WHERE_X86_IS_EMULATED("debugged processes");
  Outcome run = run_under_probe("fail1 11");
  EXPECT_EQ(run.output, "ADDRESSES ok\n" + before + "KORVOFAIL@ Array subscript out of bounds\nKORVOPREEXIT@\nexit 1\n");
  EXPECT_EQ(run.error, error_text("Array subscript out of bounds"));
}

// The debug strings are the same as in the test before; only the error stream falls silent, which
// keeps the user from seeing the message twice.
TEST(MonitorProtocol, UnderKrunTheMonitorAloneShowsTheFailure) {
  SKIP_WHERE_X86_IS_EMULATED("debugged processes");
  Outcome run = run_under_probe("fail1 11", {{"KORVOKRUN", "YES"}});
  EXPECT_EQ(run.output, "ADDRESSES ok\n" + before + "KORVOFAIL@ Array subscript out of bounds\nKORVOPREEXIT@\nexit 1\n");
  EXPECT_EQ(run.error, "");
}

}  // namespace
