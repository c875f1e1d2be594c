// The run mode's failure report: the stop reason, and the traceback of the
// active routines with their source lines and variables.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "monitor.h"
#include "run_command.h"
#include "sample_program.h"

namespace monitor_test {
namespace {

// The sample program run under the run mode until its failure.
struct FailedRun {
  test_support::TemporaryDirectory dir;
  FakePort port;
  kordbg::Monitor monitor{port};
  int status = -1;

  FailedRun() { load_sample(port, dir.path()); }
  void operator()(std::vector<std::string> options = {}) {
    std::vector<std::string> words = {"krun.exe", "-sp", dir.path().string()};
    words.insert(words.end(), options.begin(), options.end());
    words.push_back("prog.exe");
    status = monitor.run(words);
  }
};

// The variable lists of the two routines.
const std::string SETX_VARIABLES =
    "Variables:\n"
    "\n"
    "  A = Array(3)\n"
    "  I = 4\n"
    "  M = 5\n";
const std::string MAIN_VARIABLES =
    "Variables:\n"
    "\n"
    "  J = <Unset>\n"
    "  K = 2\n"
    "  N = 5\n"
    "  NAME = 'ALPHA   '\n"
    "  X = Array(3)\n"
    "  Y = 1.5\n";

const std::string SAMPLE_REPORT =
    "\n"
    "****** KRUN: run-time error encountered  ******\n"
    "\n"
    "Array subscript out of bounds\n"
    "\n"
    "In SETX at line 15 [file PROG.FOR]\n"
    "\n"
    "   12:       INTEGER M\n"
    "   13:       REAL A(3)\n"
    "   14:       I = M - 1\n"
    ">  15:       A(I) = 1.0\n"
    "   16:       END\n"
    "\n" +
    SETX_VARIABLES +
    "\n"
    "Called from Main Program at line 8 [file PROG.FOR]\n"
    "\n"
    "    5:       COMMON /BLK/ K, Y\n"
    "    6:       N = 5\n"
    "    7:       NAME = 'ALPHA'\n"
    ">   8:       CALL SETX(N, X)\n"
    "    9:       END\n"
    "   10: \n"
    "   11:       SUBROUTINE SETX(M, A)\n"
    "\n" +
    MAIN_VARIABLES +
    "\n"
    "\n"
    "****** End of KRUN traceback ******\n";

TEST(Traceback, ReportsAFailureWithTheActiveRoutines) {
  FailedRun run;
  run();
  EXPECT_EQ(run.port.output, SAMPLE_REPORT);
  EXPECT_EQ(run.port.errors, "");
  // A reported failure is a failed run.
  EXPECT_EQ(run.status, 1);
  // The program was told that the monitor reports its failures.
  EXPECT_EQ(run.port.environment["KORVOKRUN"], "YES");
  EXPECT_EQ(run.port.started->command_line, "prog.exe ");
}

TEST(Traceback, ShowsLibraryRoutinesUnderFulltrace) {
  FailedRun run;
  run({"-fulltrace", "-nosource"});
  EXPECT_EQ(run.port.output,
            "\n"
            "****** KRUN: run-time error encountered  ******\n"
            "\n"
            "Array subscript out of bounds\n"
            "\n"
            "Procedure address = 0x7b012866, ebp = 0x63fdc0\n"
            "\n"
            "Called from FAIL1# at offset 0xb [file PROG.FOR]\n"
            "\n"
            "Called from SETX at line 15 [file PROG.FOR]\n" +
                SETX_VARIABLES +
                "\n"
                "Called from Main Program at line 8 [file PROG.FOR]\n" +
                MAIN_VARIABLES +
                "\n"
                "\n"
                "****** End of KRUN traceback ******\n");
}

TEST(Traceback, NamesFramesOfUnknownCodeOnceARoutineWasShown) {
  FailedRun run;
  // SETX called from code without symbols, whose frame leads back down
  // the stack: the walk stops there.
  run.port.then(exit_process(0));  // never reached
  auto& steps = run.port.script;
  auto last_action = steps[steps.size() - 2].action;
  steps[steps.size() - 2].action = [last_action](FakePort& p) {
    last_action(p);
    p.store32(SETX_FRAME + 4, 0x7C000005);
    p.store32(SETX_FRAME, 0x63FF00);
    p.store32(0x63FF00, 0x63FF00);  // a frame that names itself
    p.store32(0x63FF04, 0x7C100005);
  };
  run({"-source", "0"});
  const std::string& out = run.port.output;
  EXPECT_NE(out.find("In SETX at line 15 [file PROG.FOR]\n\n>  15:       A(I) = 1.0\n\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("\nProcedure address = 0x7c000000, ebp = 0x63ff00\n\n\n****** End of KRUN traceback"),
            std::string::npos)
      << out;
}

TEST(Traceback, ReportsOnlyFailuresAndPassesANormalEndsStatusOn) {
  struct Case {
    std::uint32_t program_status;
    int status;
  } cases[] = {{0, 0}, {3, 3}};
  for (const Case& c : cases) {
    FakePort port;
    port.executable = coff_test::write_executable(sample_image());
    start_up(port);
    port.then(exit_process(c.program_status));
    kordbg::Monitor monitor(port);
    EXPECT_EQ(monitor.run({"krun.exe", "prog.exe"}), c.status);
    EXPECT_EQ(port.output, "");
  }
}

// The short traceback of the sample's failure, with the memory changed
// first as `change` says.
std::string short_traceback(const std::function<void(FakePort&)>& change = {}) {
  FakePort port;
  port.executable = coff_test::write_executable(sample_image());
  sample_memory(port);
  if (change) change(port);
  kordbg::Monitor monitor(port);
  monitor.coffopen(PROGRAM_FILE);
  monitor.getregs();
  monitor.decodefault();
  monitor.reason = kordbg::stop::failure;
  monitor.traceback(-1, false);
  return port.output;
}

TEST(Traceback, ShortFormShowsOneLineARoutine) {
  EXPECT_EQ(short_traceback(),
            "In SETX at line 15 [file PROG.FOR]\n"
            "Called from Main Program at line 8 [file PROG.FOR]\n");
}

// A deep recursion lists its innermost and outermost activations and says
// how many lie between them.
TEST(Traceback, ADeepRecursionIsShortened) {
  const std::string output = short_traceback([](FakePort& port) {
    constexpr std::uint32_t FIRST_FRAME = 0x600000;
    constexpr int RECURSIVE_CALLS = 60;
    for (int k = 0; k <= RECURSIVE_CALLS; ++k) {
      const std::uint32_t frame = FIRST_FRAME + 0x20 * static_cast<std::uint32_t>(k);
      const bool last = k == RECURSIVE_CALLS;
      port.store32(frame, last ? 0x63FFF0 : frame + 0x20);
      port.store32(frame + 4, last ? 0x401025 : 0x401062);  // behind CALL SETX, or the call in line 15
    }
    port.context.reg[kordbg::EBP] = FIRST_FRAME;
  });
  const std::string setx = "Called from SETX at line 15 [file PROG.FOR]\n";
  std::string expected;  // the system's routine is not named before a routine was shown
  for (int k = 0; k < 20; ++k) expected += k == 0 ? "In SETX at line 15 [file PROG.FOR]\n" : setx;
  expected += "... 31 more routine activations ...\n";
  for (int k = 0; k < 9; ++k) expected += setx;
  expected += "Called from Main Program at line 8 [file PROG.FOR]\n";
  EXPECT_EQ(output, expected);
}

}  // namespace
}  // namespace monitor_test
