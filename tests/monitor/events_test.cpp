// The debug-event loop: which events stop the debuggee, the debug-string
// protocol of the run-time, the hand-back of access violations, and the
// stop-reason codes.
#include <gtest/gtest.h>

#include "monitor.h"
#include "sample_program.h"

namespace monitor_test {
namespace {

using kordbg::EIP;
namespace stop = kordbg::stop;

constexpr std::uint32_t ACCESS_VIOLATION = 0xC0000005;

// A debuggee started and stopped at the system's breakpoint.
struct Session {
  // Declared before the monitor, which takes a reference to it while being constructed.
  FakePort port;
  kordbg::Monitor monitor{port};

  // The program file and the two start events must be in place before the first resume, because
  // the symbols are read while the process-creation event is handled.
  Session() {
    port.executable = coff_test::write_executable(sample_image());
    start_up(port);
    EXPECT_EQ(monitor.resume_exec(false, true), 1);
    EXPECT_TRUE(port.main_thread_resumed);
  }
  // Resumes with these events to come; answers the stop reason (or -99
  // when the debuggee could not be resumed).
  int run(std::initializer_list<DebugEvent> events) {
    // These events go behind any that the test has already queued on the port, so run({}) plays
    // just the queued ones.
    for (const DebugEvent& event : events) port.then(event);
    return monitor.resume_exec(false, false) ? monitor.reason : -99;
  }
  std::string reason_text() {
    std::string text;
    monitor.sprintreason(text, 140);
    return text;
  }
};

TEST(EventLoop, StopsFirstAtTheSystemBreakpoint) {
  Session s;
  EXPECT_EQ(s.monitor.reason, stop::break_instruction);
  // The scripted EIP is one past this address, as an x86 processor leaves it after the breakpoint
  // byte. The monitor has to step it back by one.
  EXPECT_EQ(s.monitor.execaddr, 0x7BC56490u);  // the breakpoint byte itself
  EXPECT_EQ(s.monitor.proctab.size(), 5u);     // the symbols were read at process creation
}

// KORVOFAIL@ is matched as a whole string in either case; with text behind it, it is an ordinary
// debug string. CPPFAIL@ is a prefix, and the rest becomes the reason text. KORVOPREEXIT@ and the
// Brenmap string don't stop the program.
TEST(EventLoop, KnowsTheRunTimesDebugStrings) {
  struct Case {
    const char* strings[2];  // the second stops, or the process ends
    int reason;
    const char* text;
  } cases[] = {
      {{"KORVOPREEXIT@", "KORVOFAIL@"}, stop::failure, "*** Unknown KORVO run-time error ***"},
      {{"Brenmap: prog.map", "KORVOFAIL@"}, stop::failure, "*** Unknown KORVO run-time error ***"},
      {{"korvofail@", nullptr}, stop::failure, "*** Unknown KORVO run-time error ***"},
      {{"KORVOFAIL@ and more", nullptr}, stop::debug_string, "Debug string output: \"KORVOFAIL@ and more\""},
      {{"hello", nullptr}, stop::debug_string, "Debug string output: \"hello\""},
      {{"CPPFAIL@out of storage", nullptr}, stop::cpp_failure, "out of storage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strings[0]);
    Session s;
    s.port.then(debug_string(s.port, c.strings[0]));
    if (c.strings[1]) s.port.then(debug_string(s.port, c.strings[1]));
    // A last event for every row: if no string stops the program, the run ends with the reason
    // "ended" and the check fails plainly, instead of running out of events.
    s.port.then(exit_process(0));
    EXPECT_EQ(s.run({}), c.reason);
    EXPECT_EQ(s.reason_text(), c.text);
    EXPECT_EQ(s.monitor.korvo_failat, c.reason == stop::failure || c.reason == stop::cpp_failure);
  }
}

TEST(EventLoop, TakesTheRunTimesAddresses) {
  Session s;
  // The four flag bytes must exist beforehand, because the fake port refuses to write to an
  // unmapped address.
  s.port.memory[0x402300] = 0;
  for (int i = 1; i < 4; ++i) s.port.memory[0x402300 + i] = 0;
  // The numbers are hexadecimal without a prefix, so 1a becomes 0x1A. None of the three strings
  // stops the program. In the last one the first number is the address of the flag and the third
  // the abort address.
  EXPECT_EQ(s.run({debug_string(s.port, "addresses 1a 2b 3c"), debug_string(s.port, "KORVO_CLEANUP 401500"),
                   debug_string(s.port, "DEBUGGED_ADDRESSES 402300 99 401234"), exit_process(0)}),
            stop::ended);
  EXPECT_EQ(s.monitor.libcomataddr, 0x1Au);
  EXPECT_EQ(s.monitor.libataddr, 0x2Bu);
  EXPECT_EQ(s.monitor.iof77ataddr, 0x3Cu);
  EXPECT_EQ(s.monitor.debugexitataddr, 0x401500u);
  EXPECT_EQ(s.monitor.abortAddr, 0x401234u);
  EXPECT_EQ(s.monitor.childcore4(0x402300), 1u);  // the run-time's flag: it runs under the monitor
}

TEST(EventLoop, HandsAccessViolationsBackUntilTheRunTimeAnnouncesItself) {
  Session s;
  s.monitor.passExceptions = true;
  // Before the announcement: handed back (continued as not handled).
  s.port.then(exception(ACCESS_VIOLATION, 0x401010, 0x10));
  // After this announcement a violation is handed back only when its data address lies in an
  // announced region.
  s.port.then(debug_string(s.port, "ADDRESSES 402100 402300 402400"));
  s.port.then(debug_string(s.port, "VIRTUAL_COM_ADDRESS 500000 500fff"));
  s.port.then(exception(ACCESS_VIOLATION, 0x401010, 0x500000));  // in the region: handed back
  s.port.then(exception(ACCESS_VIOLATION, 0x401010, 0x500FFF));  // its last byte too
  s.port.then(exception(ACCESS_VIOLATION, 0x401010, 0x501000));  // beyond it: stops
  EXPECT_EQ(s.run({}), stop::exception);
  EXPECT_EQ(s.monitor.virtual_common_regions.size(), 1u);
  int handed_back = 0;
  // Counts the events continued as not handled: the one at 0x10 before the announcement and the
  // two at the region's first and last byte. The one at 0x501000 stops the program and isn't
  // handed back.
  for (const FakePort::Continued& c : s.port.continued) handed_back += !c.handled;
  EXPECT_EQ(handed_back, 3);
  EXPECT_EQ(s.reason_text(),
            "Execution suspended due to exception: access violation|   - re-run with the -check option");
}

TEST(EventLoop, GivesEachStopItsReason) {
  struct Case {
    const char* what;
    DebugEvent event;
    // Changes memory or registers just as the event is delivered. An empty function means no
    // change.
    std::function<void(FakePort&)> action;
    int reason;
  } cases[] = {
      {"x87 underflow", exception(0xC0000093, 0x401010), {}, stop::exception},
      {"Ctrl-C", exception(0x40010005, 0x401010), {}, stop::interrupt},
      {"Ctrl-Break", exception(0x40010008, 0x401010), {}, stop::interrupt},
      {"a breakpoint byte", exception(0x80000003, 0x401010),
       [](FakePort& p) { p.context.reg[EIP] = 0x401011; }, stop::break_instruction},
      {"a single step", exception(0x80000004, 0x401012),
       [](FakePort& p) {
         p.memory[0x401011] = 0x90;
         p.context.reg[EIP] = 0x401012;
       },
       stop::exception},
      {"the end", exit_process(3), {}, stop::ended},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    sample_memory(s.port);
    // The breakpoint row reports its exception at this byte and sets EIP to 0x401011, just behind
    // it.
    s.port.memory[0x401010] = 0xCC;
    s.port.then(c.event, c.action);
    EXPECT_EQ(s.run({}), c.reason);
  }
}

TEST(EventLoop, ReportsTheEndAndRefusesToGoOn) {
  Session s;
  EXPECT_EQ(s.run({exit_process(7)}), stop::ended);
  EXPECT_EQ(s.monitor.exitcode, 7u);
  // No event is queued because the resume must be refused before any wait.
  EXPECT_EQ(s.run({}), -99);
  EXPECT_EQ(s.port.output, "Program execution already terminated\n");
}

TEST(EventLoop, DoesNotResumeAfterAnException) {
  Session s;
  EXPECT_EQ(s.run({exception(0xC0000094, 0x401010)}), stop::exception);
  // The refusal repeats the reason for the stop, so the whole output comes from this second
  // attempt.
  EXPECT_EQ(s.run({}), -99);
  EXPECT_EQ(s.port.output,
            "---Can't resume program execution---\n\n"
            "Execution suspended due to exception: integer divide by zero\n");
}

// One time-out in a run is tolerated and the wait goes on. A second one in a row is reported in a
// message box and ends the monitor.
TEST(EventLoop, BringsTheProgramsConsoleForwardOnceWhenItWaitsLong) {
  Session s;
  s.port.then_time_out();
  s.port.then(exit_process(0));
  EXPECT_EQ(s.run({}), stop::ended);
  EXPECT_EQ(s.port.timeouts, 1);
  // With no time-out left the wait is broken.
  Session broken;
  broken.port.then_time_out();
  broken.port.then_time_out();
  EXPECT_THROW(broken.run({}), kordbg::MonitorExit);
  ASSERT_EQ(broken.port.boxes.size(), 1u);
  // Searching backward from position 0 can only match at the start, so this tests the beginning
  // and leaves the system's own error text open.
  EXPECT_EQ(broken.port.boxes[0].rfind("Error: WaitForDebugEvent:\n\n   ", 0), 0u);
}

TEST(EventLoop, ClosesTheFilesOfLoadedLibraries) {
  Session s;
  EXPECT_EQ(s.run({load_dll(41), load_dll(42), exit_process(0)}), stop::ended);
  // The exact list also shows that the program file, handle 1, isn't closed here.
  EXPECT_EQ(s.port.closed_files, (std::vector<kordbg::FileHandle>{41, 42}));
}

// Session isn't used because the first stop has to come from thread 300, not from the main thread
// 200. The exit event stops the second run without being continued, so the last entry belongs to
// the thread event.
TEST(EventLoop, ContinuesTheThreadThatCausedTheStop) {
  FakePort port;
  port.executable = coff_test::write_executable(sample_image());
  port.then(create_process());
  port.then(create_thread(300));  // stops the first start
  kordbg::Monitor monitor(port);
  ASSERT_EQ(monitor.resume_exec(false, true), 1);
  EXPECT_EQ(monitor.reason, stop::other);
  port.then(exit_process(0));
  ASSERT_EQ(monitor.resume_exec(false, false), 1);
  ASSERT_FALSE(port.continued.empty());
  EXPECT_EQ(port.continued.back().thread, 300u);
}

TEST(EventLoop, PassesOverADebugStringItCannotRead) {
  Session s;
  DebugEvent lost = debug_string(s.port, "gone");
  // Nothing is stored at this address, so the read fails. The monitor reports it and goes on to
  // the next event.
  lost.string_address = 0x00990000;
  EXPECT_EQ(s.run({lost, exit_process(0)}), stop::ended);
  EXPECT_EQ(s.port.output, "Cannot read child process memory address 0x00990000\n");
}

}  // namespace
}  // namespace monitor_test
