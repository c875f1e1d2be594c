/*
 * Builds the sample program twice over: as an executable image with symbols and line numbers, and
 * as the memory and registers of its stopped process. The two must agree, since a symbol's frame
 * offset or address in the image is where the memory routine stores that variable's value; image
 * addresses are 0x400000 lower than those in memory. A test either scripts events that lead to the
 * failure, with the memory put in place by the last of them, or constructs a monitor that is
 * already stopped and moves it on from there.
 */
#include "sample_program.h"

#include <cstring>
#include <fstream>

#include "monitor.h"

namespace monitor_test {

using coff_test::Bound;
namespace types = coff_test::types;

// The position of a row is its line number: row 8 is the CALL and row 15 the assignment that
// fails. A row added or removed shifts the numbers in sample_image and in the expected reports.
const char* const SAMPLE_SOURCE =
    "      PROGRAM PROG\n"
    "      INTEGER N\n"
    "      REAL X(3)\n"
    "      CHARACTER*8 NAME\n"
    "      COMMON /BLK/ K, Y\n"
    "      N = 5\n"
    "      NAME = 'ALPHA'\n"
    "      CALL SETX(N, X)\n"
    "      END\n"
    "\n"
    "      SUBROUTINE SETX(M, A)\n"
    "      INTEGER M\n"
    "      REAL A(3)\n"
    "      I = M - 1\n"
    "      A(I) = 1.0\n"
    "      END\n";

coff_test::Image sample_image() {
  coff_test::Image image;
  // 0xC0 bytes reach from 0x1000 to the end of FAIL1#, 0x10A0 + 0x20.
  image.text.assign(0xC0, 0x90);
  image.data.assign(0x500, 0);
  coff_test::SymbolTable& s = image.symbols;
  s.file("PROG.FOR");
  s.routine("_main", 0x1000, 0x40);
  s.routine("PROG", 0x1000, 0x40);
  s.bf(0x1000, 1);
  s.variable("N", 1, types::integer4, static_cast<std::uint32_t>(-16));
  // Three elements of four bytes from -28 end at -16, where N begins.
  s.variable("X", 1, types::dimensioned(types::real4), static_cast<std::uint32_t>(-28), 0, 0, {Bound{1, 3}});
  s.variable("NAME", 3, types::dimensioned(types::character), 0x2000, 8, -1, {});
  s.variable("J", 1, types::integer4, static_cast<std::uint32_t>(-32));
  // K and Y hold offsets within the block. With _BLK_ at 0x2010 they lie at 0x402010 and 0x402014,
  // where sample_memory stores 2 and 1.5.
  std::uint32_t tag = s.common_tag("_BLK_", 8);
  s.variable("K", 8, types::integer4, 0);
  s.variable("Y", 8, types::real4, 4);
  s.end_of_common(tag, 8);
  s.ef(0x1030, 9);
  s.routine("SETX", 0x1040, 0x40);
  s.bf(0x1040, 11);
  s.variable("A", 1, types::argument(types::dimensioned(types::real4)), static_cast<std::uint32_t>(-16), 0, 0,
             {Bound{1, 3}});
  s.variable("M", 1, types::argument(types::integer4), static_cast<std::uint32_t>(-20));
  s.variable("I", 1, types::integer4, static_cast<std::uint32_t>(-24));
  s.ef(0x1068, 16);
  s.routine("F77INIT#", 0x1080, 0);
  s.routine("FAIL1#", 0x10A0, 0x20);
  s.external_data("_BLK_", 0x2010);
  s.external_data("_LIBCOM#_", 0x2100, 3);
  image.lines = {{0x1010, 6},  {0x1018, 7},  {0x1020, 8}, {0x1030, 9},
                 {0x1050, 14}, {0x1058, 15}, {0x1068, 16}};
  return image;
}

static void store_float(FakePort& port, std::uint32_t address, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  port.store32(address, bits);
}

void sample_memory(FakePort& port) {
  using namespace kordbg;
  for (std::uint32_t a = MAIN_START; a < MAIN_START + 0xC0; ++a) port.memory.emplace(a, 0x90);
  // The frame chain: the system's routine, FAIL1#, SETX, the main program.
  port.store32(LIBRARY_FRAME, FAIL1_FRAME);
  // The traceback shows this as offset 0xb, since it names the place 5 bytes before a return
  // address.
  port.store32(LIBRARY_FRAME + 4, FAIL1_START + 0x10);
  port.store32(FAIL1_FRAME, SETX_FRAME);
  port.store32(FAIL1_FRAME + 4, 0x401062);  // behind the call in line 15
  port.store32(SETX_FRAME, MAIN_FRAME);
  port.store32(SETX_FRAME + 4, 0x401025);  // behind CALL SETX in line 8
  port.store32(MAIN_FRAME, 0x63FFF0);
  port.store32(MAIN_FRAME + 4, 0x401200);
  // The main program's variables.
  port.store32(MAIN_FRAME - 16, 5);
  store_float(port, MAIN_FRAME - 28, 1.0f);
  store_float(port, MAIN_FRAME - 24, 2.0f);
  store_float(port, MAIN_FRAME - 20, 3.0f);
  port.store32(MAIN_FRAME - 32, UNDEFINED_WORD);
  port.store(0x402000, "ALPHA   ");
  port.store32(0x402010, 2);
  store_float(port, 0x402014, 1.5f);
  // SETX's: the addresses of its arguments, and I.
  port.store32(SETX_FRAME - 16, MAIN_FRAME - 28);
  // M's slot points at N, so M shows as 5 and I, being M - 1, is 4, outside the bounds 1 to 3 of
  // A.
  port.store32(SETX_FRAME - 20, MAIN_FRAME - 16);
  port.store32(SETX_FRAME - 24, 4);
  // The run-time's record of the failure being reported.
  port.store32(FAILURE_RECORD, 11);
  port.store32(FAILURE_RECORD + 4, 0x402200);
  // The text has 29 characters, then CR, LF and a NUL; the explicit length of 32 stores the NUL
  // too.
  port.store(0x402200, std::string_view("Array subscript out of bounds\r\n\0", 32));
  port.context.reg[EIP] = LIBRARY_ADDRESS;
  port.context.reg[EBP] = LIBRARY_FRAME;
  port.context.reg[ESP] = LIBRARY_FRAME - 0x20;
}

void load_sample(FakePort& port, const std::filesystem::path& directory) {
  std::ofstream(directory / "PROG.FOR") << SAMPLE_SOURCE;
  port.executable = coff_test::write_executable(sample_image());
  start_up(port);
  port.then(debug_string(port, "ADDRESSES 402100 402300 402400"));
  // The memory is filled in when this event is delivered, not while the script is being set up.
  port.then(debug_string(port, "KORVOFAIL@"), sample_memory);
}

Stopped::Stopped() {
  using namespace kordbg;
  std::ofstream(dir.path() / "PROG.FOR") << SAMPLE_SOURCE;
  port.executable = coff_test::write_executable(sample_image());
  sample_memory(port);
  // These three replace the registers that sample_memory left inside the library; the frame chain
  // above the main program stays valid.
  port.context.reg[EIP] = 0x401018;
  port.context.reg[EBP] = MAIN_FRAME;
  port.context.reg[ESP] = MAIN_FRAME - 0x40;
  monitor.debugging = true;
  monitor.mksrcpath(dir.path().string());
  monitor.coffopen(PROGRAM_FILE);
  monitor.getregs();
  monitor.decodefault();
  monitor.reason = stop::breakpoint;
  monitor.setproc();
}

void Stopped::stop_in_setx() {
  using namespace kordbg;
  // The memory needs no change, because SETX's frame is already linked to the main program's; only
  // the registers move, and the monitor has to read them again.
  port.context.reg[EIP] = 0x401058;
  port.context.reg[EBP] = SETX_FRAME;
  monitor.getregs();
  monitor.decodefault();
  monitor.setproc();
}

void Stopped::run(const std::string& line) {
  try {
    monitor.execute_command(line);
  } catch (const kordbg::MonitorExit&) {
  }
}

void Stopped::arrive_at(std::uint32_t address, std::function<void(FakePort&)> change) {
  port.then(exception(0x80000003, address), [address, change](FakePort& p) {
    // The processor has executed the one-byte breakpoint by the time it is reported, so EIP is one
    // past it. `change` runs last and can override these registers.
    p.context.reg[kordbg::EIP] = address + 1;
    p.context.reg[kordbg::EBP] = MAIN_FRAME;
    if (change) change(p);
  });
}

}  // namespace monitor_test
