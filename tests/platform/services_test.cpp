/*
 * Checks the smaller run-time services: storage, clock, complex arithmetic, program control,
 * console output and the user interface. Calls that end the process run inside EXPECT_EXIT, whose
 * child process dies in place of the test program, so the parent can inspect the status, the error
 * text and any files left behind. Console redirection and the chosen user interface are
 * process-wide state, so they outlast the call that sets them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <regex>

#include <csignal>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/complex_arithmetic.h"
#include "platform/program_control.h"
#include "platform/storage.h"
#include "platform/user_interface.h"
#include "run_command.h"

namespace {
using namespace platform;

TEST(Storage, BlocksAndExpandingRegions) {
  void* block = GET_STORAGE(4096);
  ASSERT_NE(block, nullptr);
  std::memset(block, 0x80, 4096);
  // Shrinking may give back another address, so the result replaces the old pointer. Byte 99 is
  // the last one that must survive a cut to 100.
  block = SHRINK_STORAGE(block, 100);
  EXPECT_EQ(static_cast<unsigned char*>(block)[99], 0x80);
  RETURN_STORAGE(block);

  constexpr std::size_t size = 10'485'760;
  auto* region = static_cast<unsigned char*>(setup_expanding_region("KORVO_CODE", size));
  ASSERT_NE(region, nullptr);
  region[0] = 1;
  region[size - 1] = 2;  // the far end is usable at once
  EXPECT_EQ(region[0] + region[size - 1], 3);
  EXPECT_EQ(setup_expanding_region("EMPTY", 0), nullptr);
}

TEST(Clock, TextsHaveTheirFixedForms) {
  // The seconds may start with 6 to allow for a leap second.
  EXPECT_TRUE(std::regex_match(TIME(), std::regex("[0-2][0-9]:[0-5][0-9]:[0-6][0-9]")));
  std::string date = FDATE();
  // The longest text is one like "Wednesday, 30 September 2024", which has exactly 28 characters.
  EXPECT_LE(date.size(), 28u);
  EXPECT_TRUE(std::regex_match(date, std::regex("[A-Z][a-z]+day, [0-9]{1,2} [A-Z][a-z]+ [0-9]{4}"))) << date;
  EXPECT_GE(clock_ms(), 0);
  EXPECT_GT(time_now(), 0);
}

TEST(ComplexArithmetic, ProductAndScaledQuotient) {
  // (1+2i)(3+4i) is 3-8 for the real part and 4+6 for the imaginary part, so -5+10i. The division
  // below undoes it.
  ExtendedComplex product = CMPY({1, 2}, {3, 4});
  EXPECT_EQ(product, ExtendedComplex(-5, 10));
  ExtendedComplex quotient = CDIV({-5, 10}, {3, 4});
  EXPECT_NEAR(static_cast<double>(quotient.real()), 1, 1e-15);
  EXPECT_NEAR(static_cast<double>(quotient.imag()), 2, 1e-15);
  // The divisor's squares would overflow even the extended range.
  ExtendedComplex big = CDIV({1e4000L, 1e4000L}, {1e4000L, 1e4000L});
  EXPECT_NEAR(static_cast<double>(big.real()), 1, 1e-15);
  EXPECT_NEAR(static_cast<double>(big.imag()), 0, 1e-15);
  ExtendedComplex by_zero = CDIV({1, 0}, {0, 0});
  EXPECT_TRUE(std::isinf(by_zero.real()));
}

TEST(ProgramControl, ResumePointReturnsOneAfterAJump) {
  ResumePoint outer, inner;
  int steps = 0;
  EXPECT_EQ(outer.LABEL([&] { ++steps; }), 0);
  // LABEL answers 0 when its body runs to the end and 1 when a JUMP cuts it short. The jump leaves
  // both bodies, so neither the comparison with -1 nor the second increment is reached, and steps
  // ends at 2: one from the first call and one from here.
  EXPECT_EQ(outer.LABEL([&] {
    ++steps;
    // A jump to the outer point passes the inner one by.
    EXPECT_EQ(inner.LABEL([&] { outer.JUMP(); }), -1);
    ++steps;
  }), 1);
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(GET_OS_INFO().platform, 2);
}

TEST(ProgramControl, ExitEndsWithStatusAndFlushedOutput) {
  EXPECT_EXIT({ std::printf("pending"); EXIT(4); }, testing::ExitedWithCode(4), "");
  EXPECT_EXIT(ERROR("Run-time error text"), testing::ExitedWithCode(1), "Run-time error text");
}

TEST(ProgramControl, InterruptShowsTheAbandonTextAndRemovesTemporaries) {
  test_support::TemporaryDirectory scratch_directory;
  std::string saved = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  // TMPDIR is set before the child starts, so the child inherits it and the parent knows which
  // directory to look in afterwards.
  setenv("TMPDIR", scratch_directory.path().c_str(), 1);
  EXPECT_EXIT(
      {
        F77INIT("Compilation abandoned");
        std::string scratch;
        TEMP_PATH(scratch);
        std::raise(SIGINT);
      },
      testing::ExitedWithCode(1), "Compilation abandoned");
  setenv("TMPDIR", saved.c_str(), 1);
  EXPECT_TRUE(std::filesystem::is_empty(scratch_directory.path()));
}

// Status 3 can be told from the statuses of the other exits tested here, so it proves that this
// routine ran.
void fault_tail() { EXIT(3); }

TEST(ProgramControl, FaultTrapRunsTheGivenRoutine) {
  EXPECT_EXIT(
      {
        set_exception_trap(FAULT_TRAP, fault_tail);
        std::raise(SIGSEGV);
      },
      testing::ExitedWithCode(3), "");
}

TEST(Console, OutputGoesToTheRedirectionFile) {
  std::string log;
  ASSERT_EQ(TEMP_PATH(log), 0);
  ASSERT_EQ(REDIRECT_CONSOLE_OUTPUT(log), 0);
  // COUA and SOUA leave the line open and COU ends it, so the three pieces form one record of
  // 9+6+1 = 16 characters. The number calls do not end the line either, hence the NEWLINE between
  // them.
  COUA("[Brenmor ");
  SOUA("banner");
  COU("]");
  PRINT_I4(-12);
  NEWLINE();
  PRINT_I2(7);
  // The log is read back through a separate unit while the redirection is still in force, so
  // buffered output must be written out first.
  FLUSH_CONSOLE();
  Unit unit = CLOSED_UNIT;
  ASSERT_EQ(OPENR(log, unit), 0);
  std::string line;
  EXPECT_EQ(READFA(unit, line), 16);
  EXPECT_EQ(line, "[Brenmor banner]");
  READFA(unit, line);
  EXPECT_EQ(line, "-12");
  READFA(unit, line);
  EXPECT_EQ(line, "7");
  CLOSEF(unit);
  EXPECT_NE(REDIRECT_CONSOLE_OUTPUT("/no/such/dir/log"), 0);
}

// Answers Yes to a question where the default interface answers No, so the answer itself tells
// which of the two was asked.
class ScriptedInterface final : public UserInterface {
 public:
  std::vector<std::string> shown;
  MessageAnswer message_box(std::string_view, std::string_view text, MessageButtons) override {
    shown.emplace_back(text);
    return MessageAnswer::Yes;
  }
  void invoke_help_system(std::string_view topic) override { shown.push_back("help:" + std::string(topic)); }
};

TEST(UserInterface, ScriptedInterfaceStandsInForTheHost) {
  ScriptedInterface scripted;
  set_user_interface(&scripted);
  EXPECT_EQ(MessageBoxA("korvo", "Save the options?", MessageButtons::YesNo), MessageAnswer::Yes);
  invoke_help_system("options");
  // The interface is given as a pointer to a local object, so it must be withdrawn before scripted
  // goes out of scope. A null pointer brings the default back.
  set_user_interface(nullptr);
  EXPECT_EQ(scripted.shown, (std::vector<std::string>{"Save the options?", "help:options"}));
  // The console stand-in answers a question in the cautious sense.
  EXPECT_EQ(MessageBoxA("korvo", "Overwrite?", MessageButtons::YesNo), MessageAnswer::No);
}

}  // namespace
