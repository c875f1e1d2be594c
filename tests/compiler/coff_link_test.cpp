// An object with debug records, as a main program compiled for debugging
// leaves it, linked by klink into a program that runs under wine, and the
// run-time monitor reading the program's symbols and line numbers.
#include <gtest/gtest.h>

#include <cstring>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/debug_symbols.h"
#include "compiler/emit/external_symbols.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/emit/object_output.h"
#include "fake_port.h"
#include "monitor.h"
#include "object_fixture.h"
#include "workspace.h"

namespace {

using namespace korvo;

constexpr std::int32_t NOP_OP = 226, RET_OP = 259;

class LinkedProgram : public compiler_test::ObjectTest {
 protected:
  // A .bf or .ef record at the code location with its line.
  void function_record(const char* name, std::uint16_t line) {
    // Two slots are taken in one call because the auxiliary entry must follow its symbol directly:
    // record + 1 below is that entry.
    COFF_SYMBOL* record = NEW_COFF_SYMBOLS(2);
    STRING_TABLE_NAME(name, *record);
    record->VALUE = static_cast<std::uint32_t>(EMIT.CODE_BUFFER.LOCATION);
    record->SECTION_NUMBER = TEXT_SECTION;
    record->STORAGE_CLASS = FUNCTION_STORAGE_CLASS;
    record->AUXILIARY_COUNT = 1;
    // The source line goes into bytes 4 and 5 of the auxiliary entry. It is copied with memcpy
    // because the entry is raw record storage rather than an object of that integer type.
    std::memcpy(reinterpret_cast<std::uint8_t*>(record + 1) + 4, &line, sizeof line);
  }
  void statement(std::uint16_t line) {
    NEW_LINE_NUMBER(static_cast<std::uint32_t>(EMIT.CODE_BUFFER.LOCATION), line);
    EMIT_OP(NOP_OP);
  }
};

// PROGRAM MAIN (line 1) sets STATUS (a static INTEGER holding 7) and
// calls EXIT@ with it (line 2); END (line 3).
TEST_F(LinkedProgram, RunsUnderWineAndTheMonitorReadsItsSymbols) {
  DRIVER.DEBUG_INFO_FLAG = 1;
  DRIVER.SOURCE_PATH = "/work/src/MAIN.FOR";
  // STATUS sits at offset 0 of the data. The location is then moved to 4 to cover its four bytes,
  // and byte 0 gets 7, the low byte of the little-endian value.
  SYMBOL_ENTRY* status = name("STATUS", LOCAL_USAGE | I4TYPE << TYPE_SHIFT | H3_STATIC, 0);
  status->CHLEN = 4;
  EMIT.DATA_BUFFER.LOCATION = 4;
  data_image[0] = 7;

  COFF_SYMBOL* main_symbol = nullptr;
  std::int32_t main_index = 0;
  ADD_COFF_SYMBOL("main", 1, main_symbol, main_index, true);
  main_symbol->SECTION_NUMBER = TEXT_SECTION;
  // In COFF, type 0x20 marks a symbol as a function.
  main_symbol->TYPE = 0x20;
  main_symbol->STORAGE_CLASS = EXTERNAL_STORAGE_CLASS;
  function_record(".bf", 1);
  statement(2);
  EMIT_PUSH_ADDRESS(status);
  EMIT_CALL(routine("EXIT@"));
  statement(3);
  EMIT_OP(RET_OP);
  DEBUG_SYMBOL_FOR_ITEM(*status);
  function_record(".ef", 3);
  // The size is known only once the RET is out, so main's auxiliary entry is filled in last,
  // through the pointer kept since the symbol was added.
  auto size = static_cast<std::uint32_t>(EMIT.CODE_BUFFER.LOCATION);
  std::memcpy(reinterpret_cast<std::uint8_t*>(main_symbol + 1) + 4, &size, sizeof size);

  klink_test::Workspace workspace;
  compiler_test::Bytes object = write_object();
  workspace.write("main.obj", object);
  auto linked = workspace.klink({"main.obj", "-out:main.exe", "-debug:full -debugtype:coff"});
  ASSERT_EQ(linked.status, 0) << linked.output << linked.error;
  auto run = workspace.run_under_wine("main.exe");
  // The exit status can be 7 only if the linked program reads STATUS at its relocated address and
  // hands it to EXIT@.
  EXPECT_EQ(run.status, 7) << run.output << run.error;

  monitor_test::FakePort port;
  port.executable = workspace.read("main.exe");
  kordbg::Monitor monitor(port);
  monitor.coffopen(monitor_test::PROGRAM_FILE);
  std::string tables = monitor.tables_text();
  EXPECT_NE(tables.find("main                             MAIN.FOR"), std::string::npos) << tables;
  // This has to stop the test when it fails, as front() on an empty table is undefined.
  ASSERT_FALSE(monitor.proctab.empty());
  const kordbg::ProcRow& row = monitor.proctab.front();
  EXPECT_EQ(row.name, "main");
  EXPECT_EQ(row.end - row.start, size);
  EXPECT_EQ(row.bf_line, 1);
  EXPECT_NE(row.bf_index, -1);
  EXPECT_NE(row.ef_index, -1);
  EXPECT_EQ(row.line_count, 2);
  kordbg::FoundRoutine found;
  ASSERT_EQ(monitor.getproc(row.start + 2, found), 1);
  EXPECT_EQ(found.name, "main");
  bool exact = false;
  EXPECT_EQ(monitor.findline(found.symndx, row.start + 1, &exact), 2);
  EXPECT_FALSE(exact);
  EXPECT_EQ(monitor.findline(found.symndx, row.start + size - 2, &exact), 3);
  EXPECT_TRUE(exact);
}

}  // namespace
