// One small compiled program, as the monitor meets it in the fake: its
// executable (symbols, line numbers), its source file, and a memory image
// of the moment its subscript check has failed inside SETX, called from
// the main program, with the run-time's failure routine FAIL1# between.
//
//        PROGRAM PROG                    SETX(M, A) at 0x401040, lines 14-16
//        ... N = 5, NAME = 'ALPHA'      main at 0x401000, lines 6-9
//        CALL SETX(N, X)                 F77INIT# at 0x401080 (size unknown)
//        SUBROUTINE SETX(M, A)           FAIL1# at 0x4010A0 (no debug records)
//        I = M - 1; A(I) = 1.0
#pragma once

#include <filesystem>
#include <string>

#include "coff_image.h"
#include "fake_port.h"
#include "monitor.h"
#include "run_command.h"

namespace monitor_test {

inline constexpr std::uint32_t MAIN_START = 0x401000;
inline constexpr std::uint32_t SETX_START = 0x401040;
inline constexpr std::uint32_t F77INIT_START = 0x401080;
inline constexpr std::uint32_t FAIL1_START = 0x4010A0;
inline constexpr std::uint32_t MAIN_FRAME = 0x63FE80;
inline constexpr std::uint32_t SETX_FRAME = 0x63FE40;
inline constexpr std::uint32_t FAIL1_FRAME = 0x63FE00;
inline constexpr std::uint32_t LIBRARY_FRAME = 0x63FDC0;  // inside the system's debug-string call
inline constexpr std::uint32_t LIBRARY_ADDRESS = 0x7B012866;
inline constexpr std::uint32_t FAILURE_RECORD = 0x402100;

// The source lines of PROG.FOR, one a line.
extern const char* const SAMPLE_SOURCE;

// The symbol table and lines of the program; `image` receives them.
coff_test::Image sample_image();

// Writes PROG.FOR into `directory`, gives the port the executable and the
// memory of the stopped program, and scripts the run up to the run-time's
// failure message: start, announcement of the run-time, KORVOFAIL@.
void load_sample(FakePort& port, const std::filesystem::path& directory);

// The registers and memory of the stop in SETX, without events.
void sample_memory(FakePort& port);

// The program stopped at a breakpoint on line 7 of its main program, in
// the debugger mode, with its source on the source path.
struct Stopped {
  test_support::TemporaryDirectory dir;
  FakePort port;
  kordbg::Monitor monitor{port};

  Stopped();
  // The program stopped instead on line 15, in SETX called from line 8.
  void stop_in_setx();
  // Runs one line of commands; a QUIT ends it.
  void run(const std::string& line);
  // The program stops at the breakpoint byte at `address` in the main
  // program, after `change` (if any) has changed its memory.
  void arrive_at(std::uint32_t address, std::function<void(FakePort&)> change = {});
};

}  // namespace monitor_test
