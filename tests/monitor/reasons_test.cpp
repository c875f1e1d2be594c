// The texts of the stop reasons and run-time errors, and the wrapping
// printer that shows them.
#include <gtest/gtest.h>

#include "fake_port.h"
#include "monitor.h"

namespace monitor_test {
namespace {

using namespace kordbg;

constexpr std::uint32_t FAULT = 0x401234;

// One fault as the monitor meets it. The bytes are stored at FAULT; reg and value matter for the
// probe cases, and the cases where no register counts just set EAX to 0.
struct Fault {
  const char* what;
  std::uint32_t code;
  std::string bytes;  // at the faulting instruction
  RegisterIndex reg;
  std::uint32_t value;
  const char* text;
};

// Gives sprintreason a room of 140. The call may also move monitor.execaddr, which the fault test
// looks at afterwards.
std::string reason_text(FakePort& port, Monitor& monitor) {
  std::string text;
  monitor.sprintreason(text, 140);
  return text;
}

TEST(StopReasons, NameTheRunTimeErrorOfAFault) {
  // For 0xC0000090 and 0xC0000005 the code alone is not enough: the bytes at the instruction
  // choose among the texts. For a probe the register decides as well: the same three bytes give
  // the undefined-argument text with UNDEFINED_WORD and the constant-argument text with 0x403000.
  const Fault faults[] = {
      {"FSQRT", 0xC0000090, "\xD9\xFA", EAX, 0, "KORVO run-time error: Negative argument to square root"},
      {"FISTP to 16 bits", 0xC0000090, "\xDF\x18", EAX, 0,
       "KORVO run-time error: Floating point number too big for integer conversion"},
      {"FIST to 32 bits", 0xC0000090, "\xDB\x10", EAX, 0,
       "KORVO run-time error: Floating point number too big for integer conversion"},
      {"FDIV from memory", 0xC0000090, "\xD8\x30", EAX, 0,
       "KORVO run-time error: Floating point division by zero"},
      {"FDIVR from memory", 0xC0000090, "\xDC\x3E", EAX, 0,
       "KORVO run-time error: Floating point division by zero"},
      {"FDIVP between registers", 0xC0000090, "\xDE\xF9", EAX, 0,
       "KORVO run-time error: Floating point division by zero"},
      {"FADD", 0xC0000090, "\xD8\x00", EAX, 0, "KORVO run-time error: Coprocessor invalid operation"},
      {"overflow", 0xC0000091, "", EAX, 0, "KORVO run-time error: Floating point arithmetic overflow"},
      {"underflow", 0xC0000093, "", EAX, 0, "KORVO run-time error: Floating point arithmetic underflow"},
      {"zero divide", 0xC000008E, "", EAX, 0, "KORVO run-time error: Floating point division by zero"},
      {"denormal", 0xC000008D, "", EAX, 0, "KORVO run-time error: Invalid floating point number"},
      {"stack fault", 0xC0000092, "\xD9\xC0", EAX, 0, "KORVO run-time error: Coprocessor stack overflow or underflow"},
      {"probe of an undefined argument", 0xC0000005, std::string("\x3E\x85\x36", 3), ESI, UNDEFINED_WORD,
       "KORVO run-time error: Attempt to access undefined argument to routine"},
      {"probe of a constant argument", 0xC0000005, std::string("\x3E\x85\x36", 3), ESI, 0x403000,
       "KORVO run-time error: Attempt to alter an argument that is either a constant or a DO variable"},
      {"probe through eax", 0xC0000005, std::string("\x3E\x85\x00", 3), EAX, UNDEFINED_WORD,
       "KORVO run-time error: Attempt to access undefined argument to routine"},
      {"byte probe before an assignment", 0xC0000005, std::string("\x3E\xF6\x03\x00", 4), EBX, UNDEFINED_WORD,
       "KORVO run-time error: Attempt to access undefined argument to routine"},
      {"TEST of two registers", 0xC0000005, std::string("\x3E\x85\x01", 3), EAX, UNDEFINED_WORD,
       "Execution suspended due to exception: access violation|   - re-run with the -check option"},
      {"any other access", 0xC0000005, "\x89\x08", EAX, 0,
       "Execution suspended due to exception: access violation|   - re-run with the -check option"},
      {"privileged instruction", 0xC0000096, "\xF4", EAX, 0,
       "Execution suspended due to exception: privileged instruction|   - re-run with the -check option"},
      {"integer divide", 0xC0000094, "\xF7\xF9", EAX, 0,
       "Execution suspended due to exception: integer divide by zero"},
      {"stack overflow", 0xC00000FD, "", EAX, 0,
       "KORVO run-time error: Stack overflow|   - link the program with a larger stack (/stack n)"},
      {"unknown", 0xE06D7363, "", EAX, 0,
       "Execution suspended due to exception: unknown exception (code -529697949)"},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.what);
    FakePort port;
    Monitor monitor(port);
    // Four zero bytes follow the instruction, so that reading past it finds memory. They also
    // restore the zero of the FADD case, whose literal ends there when it becomes a string.
    port.store(FAULT, fault.bytes + std::string(4, '\0'));
    port.context.x87_error_offset = FAULT;
    port.context.reg[fault.reg] = fault.value;
    monitor.getregs();
    monitor.reason = stop::exception;
    // A code without a text of its own is printed as a signed number: 0xE06D7363 less 2 to the
    // power of 32 is -529697949.
    monitor.excode = fault.code;
    // An x87 fault shows at the next x87 instruction.
    monitor.execaddr = fault.code == 0xC0000090 || fault.code == 0xC0000092 ? FAULT + 2 : FAULT;
    EXPECT_EQ(reason_text(port, monitor), fault.text);
    // For the two delayed codes sprintreason has to replace FAULT + 2 by the x87 error offset; for
    // the others it must leave the address alone.
    EXPECT_EQ(monitor.execaddr, FAULT);  // the traceback starts at the failing instruction
  }
}

TEST(StopReasons, NameEveryKindOfStop) {
  // The end of the process has a text in debugging mode and an empty one in run mode. A reason
  // without a text of its own is shown by its number, 12 for interrupt and -1 for other.
  struct Case {
    int reason;
    bool debugging;
    const char* text;
  } cases[] = {
      {stop::no_process, false, "No process\n"},
      {stop::ended, true, "Execution terminated: exit code = 3"},
      {stop::ended, false, ""},
      {stop::breakpoint, true, "At breakpoint"},
      {stop::data_breakpoint, true, "At data breakpoint"},
      {stop::break_instruction, true, "Single-step\n"},
      {stop::interrupt, false, "Unknown reason for process halt - code 12"},
      {stop::other, false, "Unknown reason for process halt - code -1"},
  };
  for (const Case& c : cases) {
    FakePort port;
    Monitor monitor(port);
    monitor.reason = c.reason;
    monitor.debugging = c.debugging;
    monitor.exitcode = 3;
    EXPECT_EQ(reason_text(port, monitor), c.text) << c.reason;
  }
}

TEST(StopReasons, TakeTheRunTimesOwnFailureText) {
  FakePort port;
  Monitor monitor(port);
  monitor.reason = stop::failure;
  EXPECT_EQ(reason_text(port, monitor), "*** Unknown KORVO run-time error ***");  // not announced
  // The run-time's block is known from here on. The pointer to the failure text is at offset 4, so
  // 0x402104 leads to the text at 0x402200.
  monitor.libcomataddr = 0x402100;
  port.store32(0x402104, 0x402200);
  // The count of 21 keeps the zeros in: 16 characters of text, two of line end and three zeros.
  // The line end must not appear in the reason.
  port.store(0x402200, std::string("Integer overflow\r\n\0\0\0", 21));
  EXPECT_EQ(reason_text(port, monitor), "Integer overflow");
  // The room of 140 includes the ending zero, which leaves 139 of the 150 characters.
  port.store(0x402200, std::string(150, 'x') + '\0');  // longer than the room: cut
  EXPECT_EQ(reason_text(port, monitor), std::string(139, 'x'));
  port.store32(0x402104, 0);  // no failure text yet
  EXPECT_EQ(reason_text(port, monitor), "*** Unknown KORVO run-time error ***");
}

TEST(NeatOutput, WrapsAtBlanksAndBars) {
  struct Case {
    const char* what;
    std::string text;
    int first, last, indent;
    std::string shown;
  };
  // 70 + 1 + 7 characters exactly fill columns 1 to 78; the c added in the second case makes the
  // last word move down.
  const std::string words78 = std::string(70, 'a') + " bbbbbbb";  // 78 characters
  // Lines after the first are indented further, so columns 4 to 10 with indent 2 leave 7 places
  // and then 5: ccc and dddd, 8 together with their blank, need a line each. A bar is preferred to
  // a blank that would fit more, but breaks only a text too long for one line; blanks behind it
  // are kept. A word wider than the line is cut at the width.
  const Case cases[] = {
      {"fits", words78, 1, 78, 3, words78 + "\n"},
      {"one too long", words78 + "c", 1, 78, 3, std::string(70, 'a') + "\n   bbbbbbbc\n"},
      {"a bar breaks first",
       "Execution suspended due to exception: access violation|   - re-run with the -check option", 1, 78, 3,
       "Execution suspended due to exception: access violation\n      - re-run with the -check option\n"},
      {"a short text keeps its bar", "one|two", 1, 78, 3, "one|two\n"},
      {"from a column on", "a bb ccc dddd", 4, 10, 2, "   a bb\n     ccc\n     dddd\n"},
      {"a word longer than the width", std::string(12, 'x'), 1, 5, 0, "xxxxx\nxxxxx\nxx\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePort port;
    Monitor monitor(port);
    monitor.neatoutput(c.text, c.first, c.last, c.indent);
    EXPECT_EQ(port.output, c.shown);
  }
}

}  // namespace
}  // namespace monitor_test
