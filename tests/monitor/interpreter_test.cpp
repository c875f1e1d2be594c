// The debugger mode: the start at the program's first line, and the
// command loop with its scripts.
#include <gtest/gtest.h>

#include <fstream>

#include "monitor.h"
#include "run_command.h"
#include "sample_program.h"

namespace monitor_test {
namespace {

using kordbg::EBP;
using kordbg::EIP;

constexpr std::uint32_t BREAKPOINT = 0x80000003;

// The program stops at a breakpoint byte that the monitor wrote.
void arrive_at(FakePort& port, std::uint32_t address) {
  // The address is captured by value because the action outlives this call. EIP is left one past
  // the breakpoint, as the processor leaves it after running the one-byte instruction, so the
  // monitor has to step back by one.
  port.then(exception(BREAKPOINT, address), [address](FakePort& p) {
    p.context.reg[EIP] = address + 1;
    p.context.reg[EBP] = MAIN_FRAME;
  });
}

TEST(Debugger, BringsTheProgramToItsFirstLineAndRunsItsScript) {
  test_support::TemporaryDirectory dir;
  FakePort port;
  port.executable = coff_test::write_executable(sample_image());
  std::ofstream(dir.path() / "PROG.FOR") << SAMPLE_SOURCE;
  std::ofstream(dir.path() / "run.txt") << "* runs the program to its end\nCONTINUE\nQUIT\n";
  sample_memory(port);
  start_up(port);
  // The events stand in the order the monitor meets them. Both stops are used up before the script
  // begins, and the exit answers its CONTINUE.
  arrive_at(port, MAIN_START + 4);  // the step break behind the main program's entry
  arrive_at(port, 0x401010);        // the step break on its first line
  port.then(exit_process(0));

  kordbg::Monitor monitor(port);
  int status = monitor.run(
      {"kordbg.exe", "-sp", dir.path().string(), "-cmdinput", (dir.path() / "run.txt").string(), "prog.exe"});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(port.output,
            "KORDBG Fortran debugger, version 1.23\n"
            "In Main Program at line 6 [file PROG.FOR]\n"
            "$*  6:       N = 5\n"
            "> \n"
            "Obeying: CONTINUE\n"
            "\n"
            "Execution terminated: exit code = 0\n"
            "\n"
            "Obeying: QUIT\n"
            "\n");
  EXPECT_EQ(port.errors, "");
  EXPECT_TRUE(port.started->new_console);
  EXPECT_EQ(port.started->title, "KORDBG: output window");
  // Every breakpoint byte went back: the code is as the program left it.
  for (std::uint32_t a = MAIN_START; a < MAIN_START + 0xC0; ++a)
    ASSERT_EQ(port.memory[a], 0x90) << std::hex << a;
}

// The command loop run on one script until it ends the monitor.
struct Session {
  test_support::TemporaryDirectory dir;
  FakePort port;
  kordbg::Monitor monitor{port};

  // Binary mode keeps the line ends as given; text mode on Windows would change each line feed and
  // spoil the line-end cases.
  void script(const std::string& name, const std::string& text) {
    std::ofstream(dir.path() / name, std::ios::binary) << text;
  }
  // The leading < is the form in which -cmdinput stores its file name. The command loop is left by
  // a thrown MonitorExit, whose status is returned; -1 means that it came back without one.
  int run(const std::string& first_script) {
    monitor.debugging = true;
    monitor.commandInputFileName = "<" + (dir.path() / first_script).string();
    try {
      monitor.command();
    } catch (const kordbg::MonitorExit& exit) {
      return exit.status;
    }
    return -1;
  }
};

// A carriage return with its line feed counts as one end. The last case still has to obey QUIT:
// status 0 comes from it, while input that runs dry ends with 1.
TEST(CommandScripts, EndTheirLinesWithAnyLineEnd) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"line feeds", "*DIS one\n*DIS two\nQUIT\n"},
      {"carriage returns and line feeds", "*DIS one\r\n*DIS two\r\nQUIT\r\n"},
      {"carriage returns", "*DIS one\r*DIS two\rQUIT\r"},
      {"no line end at the end", "*DIS one\n*DIS two\nQUIT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    s.script("s.txt", c.text);
    EXPECT_EQ(s.run("s.txt"), 0);
    EXPECT_EQ(s.port.output, "> one\ntwo\n\nObeying: QUIT\n\n");
  }
}

TEST(CommandScripts, NestAndGoOnAfterTheInnerOne) {
  Session s;
  s.script("outer.txt", "*DIS one\n<" + (s.dir.path() / "inner.txt").string() + "\n*DIS three\nQUIT\n");
  s.script("inner.txt", "*DIS* two\n*NL\n* a comment\n");
  EXPECT_EQ(s.run("outer.txt"), 0);
  EXPECT_EQ(s.port.output, "> one\n\nObeying: <" + (s.dir.path() / "inner.txt").string() +
                               "\n\n**two**\n\nthree\n\nObeying: QUIT\n\n");
}

TEST(CommandScripts, StopNestingAtTenAndGoBackToTheConsole) {
  Session s;
  // The script calls itself after its output line, so each opened level prints one line; the
  // attempt after the tenth is refused.
  s.script("self.txt", "*DIS level\n<" + (s.dir.path() / "self.txt").string() + "\n");
  // The console has nothing more to say: the input has ended.
  EXPECT_EQ(s.run("self.txt"), 1);
  std::string out = s.port.output;
  std::size_t levels = 0;
  // The step past each match is needed: without it find would return the same place forever.
  for (std::size_t at = 0; (at = out.find("level\n", at)) != std::string::npos; ++at) ++levels;
  EXPECT_EQ(levels, 10u);
  EXPECT_EQ(s.port.errors, "\nError: input scripts nested to deep\n");
  EXPECT_EQ(s.port.boxes, std::vector<std::string>{"Error: End-of-file on input"});
}

TEST(CommandScripts, ReportWhatCannotBeRun) {
  // A semicolon splits commands unless it is in quotes or behind a backslash, and quoted brackets
  // are not counted. After a failed command the rest of the line is dropped, but after a script
  // that cannot be opened it still runs.
  struct Case {
    const char* line;
    const char* output;
    const char* errors;
  } cases[] = {
      {"*DIS a;*DIS 'b;c';*DIS \"x'y;'\" z;*DIS d\\;e", "a\n'b;c'\n\"x'y;'\" z\nd\\;e\n", ""},
      {"CONTINUE (1;*DIS not shown", "", "\nError: mismatched brackets\n"},
      {"*DIS ')';CONTINUE ')(';*DIS next", "')'\n", "\nError: Integer expression expected\n"},
      {"bogus 2;*DIS not shown", "", "\nError: unrecognised command\n"},
      {"CONTINUE 0", "", "\nError: invalid count argument\n"},
      {"<nothing-here.txt;*DIS shown", "shown\n", "\nError: can't open file 'nothing-here.txt': "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    FakePort port;
    kordbg::Monitor monitor(port);
    monitor.debugging = true;
    monitor.execute_command(c.line);
    EXPECT_EQ(port.output, c.output);
    // Compares the beginning alone, because the message for a missing file goes on after its colon
    // with a reason not pinned here.
    EXPECT_EQ(port.errors.substr(0, std::string(c.errors).size()), c.errors);
  }
}

}  // namespace
}  // namespace monitor_test
