// The reader of the executable's symbols and line numbers.
#include <gtest/gtest.h>

#include <fstream>

#include "monitor.h"
#include "run_command.h"
#include "sample_program.h"

namespace monitor_test {
namespace {

using coff_test::Bound;
namespace types = coff_test::types;

struct Reader {
  FakePort port;
  kordbg::Monitor monitor{port};

  explicit Reader(const coff_test::Image& image) {
    // The image has to be in the port before coffopen reads it. A Reader that was built without an
    // exception has its tables ready.
    port.executable = coff_test::write_executable(image);
    monitor.coffopen(PROGRAM_FILE);
  }
  // Returns the first row of that name, by reference into the monitor's table. A missing name
  // throws, because there is no row to refer to, and gtest reports that as a failed test.
  const kordbg::ProcRow& row(const std::string& name) {
    for (const kordbg::ProcRow& r : monitor.proctab)
      if (r.name == name) return r;
    throw std::runtime_error("no row " + name);
  }
};

TEST(SymbolReader, ListsTheSampleProgramsTables) {
  Reader reader(sample_image());
  // Addresses are shown with the image base added: 0x1000 in the image is 0x401000 here. main and
  // PROG share one piece of code, so their rows agree but for the name and one index. F77INIT# has
  // no size and so no known end; maxtextaddr is the largest known end, 0x4010c0 of FAIL1#.
  EXPECT_EQ(reader.monitor.tables_text(),
            "maxtextaddr = 0x4010c0\n\n"
            "proc table:\n\n"
            " name filename    filendx  addr  end_addr  bfndx  efndx\n"
            "    startline    lineno   linendx   n_lineno\n\n"
            "main                             PROG.FOR\n"
            "       2      0    0x401000  0x401040     6    22\n"
            "       1          1      0x0      4\n"
            "PROG                             PROG.FOR\n"
            "       4      0    0x401000  0x401040     6    22\n"
            "       1          1      0x0      4\n"
            "SETX                             PROG.FOR\n"
            "      24      0    0x401040  0x401080    26    34\n"
            "      11         11      0x4      3\n"
            "F77INIT#                         PROG.FOR\n"
            "      36      0    0x401080  0xffffffff    -1    -1\n"
            "       0          0      0xffffffff      0\n"
            "FAIL1#                           PROG.FOR\n"
            "      37      0    0x4010a0  0x4010c0    -1    -1\n"
            "       0          0      0xffffffff      0\n"
            "\n\n"
            "common table:\n\n"
            "name      addr\n\n"
            "   _BLK_  0x00402010\n"
            "_LIBCOM#  0x00402100\n"
            "\n\n");
}

TEST(SymbolReader, WritesTablesOutUnderTheTablesOption) {
  test_support::TemporaryDirectory dir;
  std::filesystem::path here = std::filesystem::current_path();
  // tables.out goes to the current directory, so the test moves to a temporary one. It moves back
  // before the check and before that directory is removed.
  std::filesystem::current_path(dir.path());
  FakePort port;
  port.executable = coff_test::write_executable(sample_image());
  kordbg::Monitor monitor(port);
  monitor.tables = true;
  monitor.coffopen(PROGRAM_FILE);
  std::filesystem::current_path(here);
  EXPECT_EQ(test_support::read_file(dir.path() / "tables.out"), monitor.tables_text());
}

TEST(SymbolReader, FindsTheRoutineOfAnAddress) {
  Reader reader(sample_image());
  // Ends are exclusive: FAIL1# runs from 0x4010A0 to 0x4010C0, so 0x4010BF has the offset 0xBF -
  // 0xA0 = 0x1F and the byte after it belongs to no routine.
  struct Case {
    std::uint32_t address;
    const char* name;  // nullptr: none
    std::uint32_t offset;
  } cases[] = {
      {0x401000, "main", 0},         // two routines at one address: the first row
      {0x401045, "SETX", 5},         // inside a routine with a size
      {0x401090, "F77INIT#", 0x10},  // a routine without a size: the nearest start below
      {0x4010BF, "FAIL1#", 0x1F},    // the last byte of a routine
      {0x4010C0, nullptr, 0},        // above every routine's end
      {0x400FFF, nullptr, 0},        // below every routine
      {0x7B012866, nullptr, 0},      // in a library of the system
  };
  for (const Case& c : cases) {
    kordbg::FoundRoutine found;
    SCOPED_TRACE(c.address);
    EXPECT_EQ(reader.monitor.getproc(c.address, found), c.name != nullptr);
    if (c.name) {
      EXPECT_EQ(found.name, c.name);
      EXPECT_EQ(found.offset, c.offset);
      EXPECT_EQ(found.file, "PROG.FOR");
    }
  }
}

TEST(SymbolReader, FindsTheLineOfAnAddress) {
  Reader reader(sample_image());
  // findline wants the routine's symbol index, while findaddrforline below wants its row number;
  // get_proctab_index turns the first into the second.
  std::int32_t setx = reader.row("SETX").symndx;
  struct Case {
    std::uint32_t address;
    std::uint16_t line;
    bool exact;
  } cases[] = {
      {0x401058, 15, true},   // the start of a line
      {0x401059, 15, false},  // one byte further
      {0x401045, 14, false},  // before the routine's first line: that line
      {0x40107F, 16, false},  // the routine's last byte
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected answer, so a findline that leaves it alone fails the
    // check.
    bool exact = !c.exact;
    EXPECT_EQ(reader.monitor.findline(setx, c.address, &exact), c.line) << std::hex << c.address;
    EXPECT_EQ(exact, c.exact) << std::hex << c.address;
  }
  // A routine without line numbers of its own has none, also where the
  // next routine's lines begin right at its end.
  EXPECT_EQ(reader.monitor.findline(reader.row("FAIL1#").symndx, 0x4010A4, nullptr), 0);

  kordbg::LineEntry entry;
  std::int32_t setx_row = reader.monitor.get_proctab_index(setx);
  ASSERT_TRUE(reader.monitor.findaddrforline(setx_row, 15, entry));
  // Line entries keep addresses relative to the image base: 0x1058 here is the 0x401058 that
  // findline was asked for above. Mixing the two forms would miss by 0x400000.
  EXPECT_EQ(entry.address, 0x1058u);
  ASSERT_TRUE(reader.monitor.findaddrforline(setx_row, 12, entry));  // the first line at or after it
  EXPECT_EQ(entry.line, 14);
  EXPECT_FALSE(reader.monitor.findaddrforline(setx_row, 17, entry));
  EXPECT_FALSE(reader.monitor.findaddrforline(setx_row, 10, entry));  // before the routine's start line
  EXPECT_FALSE(reader.monitor.findaddrforline(-1, 15, entry));
}

TEST(SymbolReader, GroupsAnEntryPointWithItsRoutine) {
  coff_test::Image image;
  image.text.assign(0x60, 0x90);
  coff_test::SymbolTable& s = image.symbols;
  s.file("ENTRIES.FOR");
  // ENT starts inside SUB and ends with it at 0x1040. Each of the two has a bf of its own, but a
  // single ef closes both.
  std::uint32_t sub = s.routine("SUB", 0x1000, 0x40);
  std::uint32_t bf = s.bf(0x1000, 10);
  s.variable("X", 1, types::real4, static_cast<std::uint32_t>(-16));
  s.routine("ENT", 0x1020, 0x20);
  s.bf(0x1020, 19);
  std::uint32_t ef = s.ef(0x1038, 30);
  s.routine("_FRED", 0x1040, 0x10);
  // The next routine's first line lies at SUB's end.
  image.lines = {{0x1004, 11}, {0x1024, 20}, {0x1030, 21}, {0x1040, 40}};
  Reader reader(image);

  const kordbg::ProcRow& routine = reader.row("SUB");
  const kordbg::ProcRow& entry = reader.row("ENT");
  EXPECT_EQ(entry.owner_symndx, static_cast<std::int32_t>(sub));
  EXPECT_EQ(routine.owner_symndx, static_cast<std::int32_t>(sub));
  for (const kordbg::ProcRow* r : {&routine, &entry}) {
    EXPECT_EQ(r->bf_index, static_cast<std::int32_t>(bf));
    EXPECT_EQ(r->ef_index, static_cast<std::int32_t>(ef));
    // The shared start line is SUB's 10, though ENT's own bf says 19; bf_line keeps the
    // difference.
    EXPECT_EQ(r->start_line, 10);
  }
  EXPECT_EQ(routine.bf_line, 10);
  EXPECT_EQ(entry.bf_line, 19);
  EXPECT_EQ(routine.line_count, 3);
  EXPECT_EQ(entry.line_count, 2);
  // The shared code is named by the routine that comes first.
  kordbg::FoundRoutine found;
  reader.monitor.getproc(0x401030, found);
  EXPECT_EQ(found.name, "SUB");
  // One leading underscore goes.
  const kordbg::ProcRow& fred = reader.row("FRED");
  // Without a bf there is nothing to group by: the index is -1 and the routine owns itself.
  EXPECT_EQ(fred.bf_index, -1);
  EXPECT_EQ(fred.owner_symndx, fred.symndx);
  EXPECT_EQ(fred.file, "ENTRIES.FOR");
}

TEST(SymbolReader, ReadsSymbolsAcrossItsReadingBlocks) {
  // Enough routines that records (with their auxiliary records) straddle
  // the 256-symbol blocks in which the table is read.
  coff_test::Image image;
  image.text.assign(0x1000, 0x90);
  image.symbols.file("MANY.FOR", 3);
  for (std::uint32_t i = 0; i < 300; ++i) image.symbols.routine("R" + std::to_string(i), 0x1000 + 8 * i, 8);
  Reader reader(image);
  ASSERT_EQ(reader.monitor.proctab.size(), 300u);
  EXPECT_EQ(reader.monitor.proctab[299].name, "R299");
  // The last row is right only if the reader kept in step through the records before it; R299
  // starts at 0x401000 + 2392 = 0x401958. The 300 routines take 0x960 bytes, which fit in the
  // 0x1000 of text.
  EXPECT_EQ(reader.monitor.proctab[299].start, 0x401000u + 8 * 299);
  EXPECT_EQ(reader.monitor.proctab[299].file, "MANY.FOR");
}

TEST(SymbolReader, RefusesWhatIsNoExecutableWithCode) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    const char* box;
    const char* error;
  };
  coff_test::Image without_text;
  without_text.with_text_section = false;
  std::vector<std::uint8_t> short_pe = coff_test::write_executable(coff_test::Image{});
  // The signature begins at byte 64 and has four bytes, so 70 bytes keep it whole and cut the
  // header right behind it. The case thus gets past the check that the broken signature below
  // fails.
  short_pe.resize(70);
  std::vector<std::uint8_t> no_pe = coff_test::write_executable(coff_test::Image{});
  no_pe[64] = 'X';
  Case cases[] = {
      {"not MZ", std::vector<std::uint8_t>(100, 'x'), "Error: Corrupt executable file!\n", ""},
      {"short", std::vector<std::uint8_t>{'M', 'Z'}, "Error: Corrupt executable file!\n", ""},
      {"no PE signature", no_pe, "Error: Corrupt executable file!\n", ""},
      {"cut in its header", short_pe, "Error: Corrupt executable file!\n", ""},
      {"no .text", coff_test::write_executable(without_text), nullptr, "Can't find .text section\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePort port;
    port.executable = c.file;
    kordbg::Monitor monitor(port);
    try {
      monitor.coffopen(PROGRAM_FILE);
      // Reached only when coffopen returns; in each case here it has to leave by MonitorExit.
      ADD_FAILURE() << "the reader went on";
    } catch (const kordbg::MonitorExit& exit) {
      EXPECT_EQ(exit.status, 1);
    }
    if (c.box) {
      ASSERT_EQ(port.boxes.size(), 1u);
      EXPECT_EQ(port.boxes[0], c.box);
    }
    EXPECT_EQ(port.errors, c.error);
  }
}

TEST(SymbolReader, AProgramWithoutSymbols) {
  coff_test::Image image;
  image.text.assign(0x10, 0x90);
  {
    // The run mode goes on with empty tables: no routine is known.
    Reader reader(image);
    EXPECT_TRUE(reader.monitor.proctab.empty());
    kordbg::FoundRoutine found;
    EXPECT_EQ(reader.monitor.getproc(0x401000, found), 0);
  }
  // The debugger needs them.
  FakePort port;
  port.executable = coff_test::write_executable(image);
  kordbg::Monitor monitor(port);
  // Has to be set before the file is opened, which is why Reader, whose constructor opens it at
  // once, cannot serve here.
  monitor.debugging = true;
  EXPECT_THROW(monitor.coffopen(PROGRAM_FILE), kordbg::MonitorExit);
  EXPECT_EQ(port.boxes, std::vector<std::string>{"Error: Program has no symbol table"});
}

}  // namespace
}  // namespace monitor_test
