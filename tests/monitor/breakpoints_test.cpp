// Breakpoints, the data breakpoint and stepping, with the program's stops
// scripted: which arrival stops CONTINUE, what the breakpoint byte and the
// instruction pointer are afterwards, and what the user is shown.
#include <gtest/gtest.h>

#include <fstream>

#include "monitor.h"
#include "sample_program.h"

namespace monitor_test {
namespace {

using kordbg::EIP;

constexpr std::uint32_t LINE_8 = 0x401020;  // CALL SETX in the main program

// Each case scripts 14 arrivals, with N going from 6 to 19, so N is always the arrival number plus
// 5. The arrival count includes arrivals that don't stop: with IF N > 7 EVERY 2 the condition
// first holds at arrival 3 (N = 8), the stops fall on 4 and 6, and CONTINUE 2 ends at 6. AFTER 4
// EVERY 3 stops at 6 and not at 7, because EVERY counts from the first arrival and AFTER only sets
// a floor.
TEST(Breakpoints, StopAtTheArrivalThatTheirCountsAndConditionChoose) {
  struct Case {
    const char* attributes;
    int count;     // of CONTINUE
    int arrivals;  // of the stop
  } cases[] = {
      {"", 1, 1},           {"", 3, 3},           {"AFTER 4", 1, 4},        {"EVERY 3", 1, 3},
      {"EVERY 3", 2, 6},    {"AFTER 4 EVERY 3", 1, 6}, {"IF N .GT. 7", 1, 3}, {"IF N > 7 EVERY 2", 2, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.attributes) + " CONTINUE " + std::to_string(c.count));
    Stopped s;
    // N counts the arrivals from 5 on.
    for (std::uint32_t n = 6; n < 20; ++n) s.arrive_at(LINE_8, [n](FakePort& p) { p.store32(MAIN_FRAME - 16, n); });
    s.run(std::string("BREAK 8 ") + c.attributes);
    // BREAK plants INT3 (0xCC) at once, before the program runs on.
    EXPECT_EQ(s.port.memory[LINE_8], 0xCC);
    s.run("CONTINUE " + std::to_string(c.count));
    // The assertion has to abort here, since the next line indexes the first element.
    ASSERT_EQ(s.monitor.brkptr.size(), 1u);
    EXPECT_EQ(s.monitor.brkptr[0].arrivals, c.arrivals);
    EXPECT_EQ(s.port.errors, "");
  }
}

// The action list runs at both stops, and its own CONTINUE takes the program to the next one: 5 is
// printed at the first, 6 at the second, then the process exits. What follows CONTINUE in the list
// is dropped each time, so the *DIS text must not appear in the output.
TEST(Breakpoints, ShowTheStopAndRunTheirActions) {
  Stopped s;
  s.arrive_at(LINE_8);
  s.arrive_at(LINE_8, [](FakePort& p) { p.store32(MAIN_FRAME - 16, 6); });
  s.port.then(exit_process(0));
  s.run("BREAK 8 ACTIONLIST 'PRINT N; CONTINUE; *DIS not shown'; CONTINUE");
  EXPECT_EQ(s.port.output,
            "Breakpoint id 1 at line 8\n"
            "At breakpoint\n$*  8:       CALL SETX(N, X)\n5\n"
            "At breakpoint\n$*  8:       CALL SETX(N, X)\n6\n"
            "Execution terminated: exit code = 0\n");
  EXPECT_EQ(s.port.errors, "");
  // After the exit no nested CONTINUE may still be marked as running, although two were started
  // from inside action lists.
  EXPECT_FALSE(s.monitor.continuation_running);
}

// GETTO both sets the breakpoint and runs the program. Its action list prints 5, and the rest of
// the command line then still runs and prints 1.
TEST(Breakpoints, TemporaryOnesGoAwayWhenTheyFire) {
  Stopped s;
  s.arrive_at(LINE_8);
  s.run("GETTO 8 ACTIONLIST 'PRINT N'; PRINT 1");
  EXPECT_EQ(s.port.output, "At breakpoint\n$*  8:       CALL SETX(N, X)\n5\n1\n");
  EXPECT_TRUE(s.monitor.brkptr.empty());
  // The original byte is back. An INT3 trap leaves EIP one byte behind the breakpoint, so EIP must
  // also be set back to 0x401020, or the program would resume in the middle of the line's code.
  EXPECT_EQ(s.port.memory[LINE_8], 0x90);
  EXPECT_EQ(s.port.context.reg[EIP], LINE_8);  // the line runs as written
}

// A condition that fails to evaluate, or yields a number instead of a logical value, stops the
// program as if it had held. It also drops the commands left on the line, which is why the *DIS
// text must be absent.
TEST(Breakpoints, ReportConditionsThatCannotBeDecided) {
  struct Case {
    const char* condition;
    const char* errors;
  } cases[] = {
      {"NOSUCH > 1", "\nError: NOSUCH: variable not found\n"},
      {"N", "\nError: breakpoint condition is not a logical expression\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    Stopped s;
    s.arrive_at(LINE_8);
    s.run(std::string("BREAK 8 IF ") + c.condition + "; CONTINUE; *DIS not shown");
    EXPECT_EQ(s.port.errors, c.errors);
    EXPECT_EQ(s.port.output.find("not shown"), std::string::npos);
  }
  // The note about the condition has to stand directly before the stop banner, so that the user
  // can tell why this arrival stopped.
  Stopped s;
  s.arrive_at(LINE_8);
  s.run("BREAK 8 IF NOSUCH > 1; CONTINUE");
  EXPECT_NE(s.port.output.find("(While evaluating breakpoint condition)\nAt breakpoint\n"), std::string::npos);
}

TEST(Breakpoints, AreListedAndDeleted) {
  Stopped s;
  s.run("BREAK 6 7; BREAK 7 IF N > 1 AFTER 2; BREAK 8 EVERY 3; CLRBREAK 1; LISTBREAK; CLRBREAK 3");
  EXPECT_EQ(s.port.output,
            "Breakpoint id 1 at line 6\nBreakpoint id 2 at line 7\nBreakpoint id 2 at line 7\n"
            "Breakpoint id 3 at line 8\n"
            "1: In MAIN [PROG.FOR] at line 7, after = 2, arrived 0 times\n"
            "  Condition:    N.GT.1 \n  Actionlist:     \n"
            "2: In MAIN [PROG.FOR] at line 8, every 3 times, arrived 0 times\n"
            "  Condition:      \n  Actionlist:     \n"
            "No breakpoint with identifier 3\n");
  EXPECT_EQ(s.port.memory[0x401010], 0x90);
  EXPECT_EQ(s.port.memory[0x401018], 0xCC);
  s.port.output.clear();
  // Both errors are expected: a BREAK that fails doesn't keep the following POP from being tried,
  // and POP has no caller to run to from the main program.
  s.run("CLRBREAK ALL; LISTBREAK; BREAK 30; POP");
  EXPECT_EQ(s.port.output, "All breakpoints deleted\nNo breakpoints currently set\n");
  EXPECT_EQ(s.port.errors, "\nError: line 30 not found\n\nError: can't set breakpoint on routine exit\n");
  EXPECT_EQ(s.port.memory[0x401018], 0x90);
  s.port.output.clear();
  s.port.errors.clear();
  // Numbering starts again at 1 after CLRBREAK ALL. The two commands run separately, the second in
  // its abbreviated form.
  s.run("BREAK ENTRY setx");
  s.run("B EN nosuch");
  EXPECT_EQ(s.port.output, "Breakpoint id 1 at line 14\n");
  EXPECT_EQ(s.port.errors, "\nError: routine not found\n");
  EXPECT_EQ(s.port.memory[0x401050], 0xCC);
  EXPECT_EQ(s.monitor.current_lookat.name, "main");  // the view is back
}

// In DR7, bits 0, 2, 4 and 6 enable the four address slots, bit 8 asks for exact matching, and
// each slot has four bits from bit 16 up: access in the low two (1 write, 3 read or write), length
// in the high two (1 two bytes, 3 four bytes). So 0xD is a four-byte write watch and 0x7 a
// two-byte use watch; 12 bytes take three slots, giving 0x0DDD0115.
TEST(Breakpoints, WatchDataThroughTheDebugRegisters) {
  struct Case {
    const char* command;
    std::uint32_t dr7;
    const char* listed;
  } cases[] = {
      {"WRITE_BREAK N", 0x000D0101, "Write break on N"},
      {"WB X(2)", 0x000D0101, "Write break on X(2)"},
      {"USE_BREAK NAME", 0x0FFF0115, "Use break on NAME"},
      {"WB 0x402000 12", 0x0DDD0115, "Write break on address 0x402000 for 12 bytes"},
      {"UB 0x402000 2", 0x00070101, "Use break on address 0x402000 for 2 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Stopped s;
    s.run(c.command);
    EXPECT_EQ(s.port.context.dr7, c.dr7);
    s.run("LISTBREAK");
    // Only the start of the listing is compared, as more text may follow the description.
    EXPECT_EQ(s.port.output.substr(0, std::string(c.listed).size()), c.listed);
    s.run("WB 0");
    EXPECT_EQ(s.port.context.dr7, 0u);
  }
  Stopped s;
  // An array without a subscript and a scalar with one are both rejected. The bare address gives
  // no length and is watched for four bytes.
  for (const char* refused : {"WB X", "WB N(1)", "UB 1.5", "WB 0x402000 IF N"}) s.run(refused);
  EXPECT_EQ(s.port.errors, "\nError: X is an array\n\nError: N is not an array\n\nError: syntax error\n");
  EXPECT_EQ(s.port.context.dr7, 0x000D0101u);  // the last one was set
}

// Each STEP uses up one scripted arrival, and stops print Single-step in place of the breakpoint
// banner.
TEST(Stepping, StopsAtTheNextLineStartsOfTheRoutine) {
  Stopped s;
  s.arrive_at(LINE_8);
  s.arrive_at(0x401030);
  s.run("STEP; STEP");
  EXPECT_EQ(s.port.output, "Single-step\n$*  8:       CALL SETX(N, X)\nSingle-step\n$*  9:       END\n");
  // The step breaks stay on the routine's lines until the program runs on.
  EXPECT_EQ(s.port.memory[0x401010], 0xCC);
  EXPECT_EQ(s.port.memory[0x401020], 0xCC);
  s.port.then(exit_process(0));
  s.run("CONTINUE");
  // Every byte of the range is checked, not just the known line starts, so a step break left
  // anywhere in it is found.
  for (std::uint32_t a = MAIN_START; a < MAIN_START + 0x40; ++a) ASSERT_EQ(s.port.memory[a], 0x90) << std::hex << a;
}

TEST(Interpreter, RecoversFromItsOwnFault) {
  Stopped s;
  s.port.fault_address = 0x1234;
  s.port.console_input = "";
  s.monitor.commandInputFileName = "<" + (s.dir.path() / "faults.txt").string();
  std::ofstream(s.dir.path() / "faults.txt") << "PRINTMEM 0x1234\nPRINT N\nQUIT\n";
  // A status that QUIT doesn't give, so that a return without the exception fails the test too.
  int status = -1;
  try {
    s.monitor.command();
  } catch (const kordbg::MonitorExit& exit) {
    status = exit.status;
  }
  EXPECT_EQ(status, 0);
  EXPECT_NE(s.port.output.find("Obeying: PRINTMEM 0x1234\n\n\nDebugger caused signal 11\n"), std::string::npos);
  // The command after the fault must be read and obeyed as usual.
  EXPECT_NE(s.port.output.find("Obeying: PRINT N\n\n5\n"), std::string::npos);
}

TEST(Interpreter, MovesThroughSourceAndStackWithTheCursorKeys) {
  Stopped s;
  // The length is passed because each key starts with a zero byte, which would otherwise end the
  // string at once. The second byte is the key's scan code.
  const std::string up("\0\x48", 2), down("\0\x50", 2), left("\0\x4B", 2), right("\0\x4D", 2);
  const std::string shell = "!echo shell > " + (s.dir.path() / "shell.txt").string();
  s.port.console_input = up + up + "xy" + down + left + right + shell + "\n";
  // The shell command has to work without COMSPEC; the file it writes proves that it ran.
  s.port.environment.erase("COMSPEC");
  // The script ends without QUIT, so the command loop is left through the end-of-file exit. Typed
  // text that a cursor key follows, here xy, is echoed but never obeyed.
  try {
    s.monitor.command();
  } catch (const kordbg::MonitorExit&) {
  }
  EXPECT_EQ(s.port.output,
            "> \r$   6:       N = 5\n"
            "> \r$   5:       COMMON /BLK/ K, Y\n"
            "> xy\r$   6:       N = 5\n"
            "> \nAt bottom of call stack\n"
            "> \nAt top of call stack\n"
            "> " + shell + "\r\n> ");
  EXPECT_EQ(test_support::read_file(s.dir.path() / "shell.txt"), "shell\n");
  EXPECT_EQ(s.port.boxes, std::vector<std::string>{"Error: End-of-file on input"});
}

}  // namespace
}  // namespace monitor_test

namespace monitor_test {
namespace {

TEST(Breakpoints, PopRunsToTheCallersReturnAddress) {
  Stopped s;
  s.stop_in_setx();
  s.arrive_at(0x401025);  // behind CALL SETX
  s.run("POP");
  EXPECT_EQ(s.port.output, "At breakpoint\n$*  8:       CALL SETX(N, X)\n");
  EXPECT_TRUE(s.monitor.brkptr.empty());
  EXPECT_EQ(s.port.memory[0x401025], 0x90);
  EXPECT_EQ(s.port.context.reg[EIP], 0x401025u);
}

TEST(Breakpoints, GotoJumpsToALineStartOfTheCurrentRoutine) {
  Stopped s;
  std::uint32_t resumed_at = 0;
  s.port.then(exit_process(0), [&resumed_at](FakePort& p) { resumed_at = p.context.reg[EIP]; });
  s.run("GOTO 20");
  s.run("GOTO 5");
  s.run("GOTO 6");
  EXPECT_EQ(resumed_at, 0x401010u);
  EXPECT_EQ(s.port.errors, "\nError: line is not in current routine\n\nError: Can't jump to that line\n");
  EXPECT_EQ(s.port.output, "Execution terminated: exit code = 0\n");
}

TEST(Breakpoints, AreDeletedOneByOneOnRequest) {
  Stopped s;
  s.port.console_input = "y\nn\n";
  s.run("BREAK 6 7");
  s.port.output.clear();
  s.run("CLRBREAK");
  EXPECT_EQ(s.port.output,
            "In MAIN [PROG.FOR] at line 6, arrived 0 times\n  Condition:      \n  Actionlist:     ? "
            "In MAIN [PROG.FOR] at line 7, arrived 0 times\n  Condition:      \n  Actionlist:     ? ");
  ASSERT_EQ(s.monitor.brkptr.size(), 1u);
  EXPECT_EQ(s.monitor.brkptr[0].address, 0x401018u);
  EXPECT_EQ(s.port.memory[0x401010], 0x90);
}

}  // namespace
}  // namespace monitor_test
