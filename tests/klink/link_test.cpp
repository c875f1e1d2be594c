// Programs linked by klink and run under wine, and the symbol and
// line-number tables that the executable keeps for the run-time monitor.
#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures.h"
#include "pe_image.h"
#include "workspace.h"

namespace klink_test {
namespace {

using test_support::run_command;

// _main: prints through a pointer that .data holds, calls a routine of
// another object, one of an archive member and three DLL routines (cdecl,
// STDCALL, and one through its address slot), keeps a value in COMMON
// /ABC/, and ends through EXIT# with strlen("hello\n") + 5 = 11.
constexpr const char* MAIN_SOURCE = R"(
	.file "a_main_program_with_a_long_name.for"
	.text
	.def _main; .val _main; .scl 2; .type 0x20; .endef
	.globl _main
_main:
	.def .bf; .val .; .scl 101; .line 1; .endef
	.ln 1
	pushl %ebp
	movl %esp,%ebp
	.ln 2
	pushl hello_pointer
	call _printf
	addl $4,%esp
	.ln 3
	call _FRED
	movl %eax,_ABC_+4
	call _GREET
	call *__imp__GetCurrentProcessId@0
	.ln 4
	pushl $hello
	call _lstrlenA@4
	addl _ABC_+4,%eax
	movl %eax,status
	pushl $status
	call "_EXIT#"
	.def .ef; .val .; .scl 101; .line 5; .endef
	.data
hello:	.asciz "hello\n"
hello_pointer: .long hello
status:	.long 0
	.comm _ABC_, 8
)";

constexpr const char* SUB_SOURCE = R"(
	.text
	.globl _FRED
_FRED:
	pushl $message
	call _printf
	addl $4,%esp
	movl $5,%eax
	ret
	.data
message: .asciz "fred\n"
	.comm _ABC_, 40
)";

constexpr const char* GREET_SOURCE = R"(
	.text
	.globl _GREET
_GREET:
	pushl $message
	call _printf
	addl $4,%esp
	ret
	.data
message: .asciz "greet\n"
)";

// Never needed: linking it would leave _NOWHERE unresolved.
constexpr const char* UNUSED_SOURCE = R"(
	.text
	.globl _UNUSED
_UNUSED:
	call _NOWHERE
	ret
)";

TEST(Link, RunsAProgramOfObjectsArchiveMembersAndDllRoutines) {
  Workspace work;
  work.assemble("main.obj", MAIN_SOURCE);
  work.assemble("sub.obj", SUB_SOURCE);
  work.assemble("greet.o", GREET_SOURCE);
  work.assemble("unused.o", UNUSED_SOURCE);
  work.archive("tools.lib", {"greet.o", "unused.o"});

  // kernel32.dll, named without a directory, is found among the system DLLs.
  auto linked = work.klink({"main.obj", "sub.obj", "tools.lib", "kernel32.dll", "-out:prog.exe",
                            "-debug:full -debugtype:coff", "-map:prog.map"});
  ASSERT_EQ(linked.status, 0) << linked.error;
  EXPECT_EQ(linked.error, "");

  auto run = work.run_under_wine("prog.exe");
  EXPECT_EQ(test_support::normalise_line_ends(run.output), "hello\nfred\ngreet\n");
  EXPECT_EQ(run.status, 11) << run.error;

  std::string map = test_support::read_file(work.path("prog.map"));
  EXPECT_NE(map.find("COMMON, 40 bytes"), std::string::npos) << map;
  EXPECT_NE(map.find("tools.lib(greet.o)"), std::string::npos) << map;
  EXPECT_EQ(map.find("_UNUSED"), std::string::npos) << map;
  for (const char* line : {"brenlibc.dll EXIT#", "kernel32.dll lstrlenA", "msvcrt.dll   printf"})
    EXPECT_NE(map.find(line), std::string::npos) << line << "\n" << map;

  // The assembler's function-start records (line 0) are left out; the
  // statement records stay, in address order.
  PeImage image = read_pe_image(work.path("prog.exe"));
  std::uint32_t main_start = image.symbol("_main").value;
  std::vector<std::uint16_t> lines;
  for (const PeLine& line : image.lines) {
    EXPECT_GE(line.address, main_start);
    lines.push_back(line.line);
  }
  EXPECT_EQ(lines, (std::vector<std::uint16_t>{1, 2, 3, 4}));
  // The assembler keeps a long source name in the string table.
  const PeSymbol& file = image.symbol(".file");
  ASSERT_EQ(file.aux_u32(0, 0), 0u);
  EXPECT_EQ(image.string_at(file.aux_u32(0, 4)), "a_main_program_with_a_long_name.for");

  auto dump = run_command({{"i686-w64-mingw32-objdump", "-p", work.path("prog.exe").string()}});
  EXPECT_EQ(dump.status, 0) << dump.error;
  EXPECT_NE(dump.output.find("DLL Name: brenlibc.dll"), std::string::npos) << dump.output;
  EXPECT_EQ(dump.error, "");
}

class CompilerObjects : public testing::Test {
 protected:
  void SetUp() override {
    work.write("sub.obj", subroutine_object().bytes());
    work.write("main.obj", main_program_object().bytes());
  }
  Workspace work;
};

TEST_F(CompilerObjects, RunWithRelocatedCodeDataAndCommon) {
  auto linked = work.klink({"sub.obj", "main.obj", "-out:prog.exe", "-debug:full -debugtype:coff"});
  ASSERT_EQ(linked.status, 0) << linked.error;
  auto run = work.run_under_wine("prog.exe");
  EXPECT_EQ(run.status, 42) << run.error;
}

// What the monitor reads: .text as section 1 holding the line numbers,
// image-relative values, routines with .bf/.ef around their variables,
// bounds records, COMMON blocks found through .eos and their tags, and the
// chain of file symbols. SUB.FOR comes first, so every index of MAIN.FOR's
// records must have moved.
TEST_F(CompilerObjects, KeepTheMonitorsSymbolAndLineTables) {
  auto linked = work.klink({"sub.obj", "main.obj", "-out:prog.exe", "-debug:full -debugtype:coff"});
  ASSERT_EQ(linked.status, 0) << linked.error;
  PeImage image = read_pe_image(work.path("prog.exe"));

  EXPECT_EQ(image.image_base, 0x400000u);
  ASSERT_FALSE(image.sections.empty());
  EXPECT_EQ(image.sections[0].name, ".text");
  for (const PeSection& section : image.sections) {
    EXPECT_NE(section.name, ".comment");
    EXPECT_NE(section.name, ".breninf");
  }
  EXPECT_EQ(image.characteristics & 0x0004, 0) << "line numbers must not be marked stripped";

  const PeSymbol& main = image.symbol("_main");
  EXPECT_EQ(main.storage_class, 2);
  EXPECT_EQ(main.section, 1);
  EXPECT_EQ(image.byte_at_rva(main.value), 0x55) << "the value is image-relative";
  EXPECT_EQ(main.aux_u32(0, 4), MAIN_CODE_SIZE);
  EXPECT_EQ(image.named("_SUB").size(), 1u) << "undefined references are not kept";
  EXPECT_TRUE(image.named("_EXIT#").empty());

  // Statement lines of _main, image-relative, and the table in address order.
  std::vector<std::pair<std::uint32_t, std::uint16_t>> main_lines, expected;
  for (const PeLine& line : image.lines)
    if (line.address >= main.value && line.address < main.value + MAIN_CODE_SIZE)
      main_lines.push_back({line.address, line.line});
  for (const LineNumber& line : MAIN_LINES) expected.push_back({main.value + line.address, line.line});
  EXPECT_EQ(main_lines, expected);
  EXPECT_TRUE(std::is_sorted(image.lines.begin(), image.lines.end(),
                             [](const PeLine& a, const PeLine& b) { return a.address < b.address; }));
  EXPECT_EQ(image.lines.size(), 4u);

  // .bf and .ef with their lines; .bf and the function point past the routine.
  const PeSymbol& begin = image.at_index(main.index + 2);
  ASSERT_EQ(begin.name, ".bf");
  EXPECT_EQ(begin.value, main.value);
  EXPECT_EQ(begin.aux_u16(0, 4), 4);
  const PeSymbol& end = image.at_index(begin.aux_u32(0, 12) - 2);
  EXPECT_EQ(end.name, ".ef");
  EXPECT_EQ(end.value, main.value + 28);
  EXPECT_EQ(end.aux_u16(0, 4), 8);
  EXPECT_EQ(main.aux_u32(0, 12), begin.aux_u32(0, 12));

  // Variables: frame offsets and bounds records pass unchanged.
  EXPECT_EQ(image.symbol("I").value, 0xFFFFFFF0u);
  EXPECT_EQ(image.symbol("I").section, -1);
  const PeSymbol& array = image.symbol("A");
  EXPECT_EQ(array.aux_u32(0, 8), 2u);
  const PeSymbol& first = image.at_index(array.index + 2);
  const PeSymbol& second = image.at_index(array.index + 4);
  ASSERT_EQ(first.name, "$$DUMMY");
  ASSERT_EQ(second.name, "$$DUMMY");
  EXPECT_EQ(std::make_pair(first.aux_u32(0, 4), first.aux_u32(0, 8)), std::make_pair(1u, 10u));
  EXPECT_EQ(std::make_pair(second.aux_u32(0, 4), second.aux_u32(0, 8)), std::make_pair(0u, 5u));

  // Member X of /ABC/: .eos names the tag, whose stored name finds the one
  // COMMON symbol, which lies where the code stores into the block.
  const PeSymbol& member = image.symbol("X");
  const PeSymbol& eos = image.at_index(member.index + 1);
  ASSERT_EQ(eos.name, ".eos");
  const PeSymbol& tag = image.at_index(eos.aux_u32(0, 0));
  EXPECT_EQ(tag.storage_class, 10);
  EXPECT_EQ(tag.name, "_ABC_");
  EXPECT_GT(tag.index, image.symbol("_SUB").index) << "MAIN.FOR's own tag, not SUB.FOR's";
  EXPECT_EQ(tag.aux_u32(0, 12), eos.index + 2) << "the tag points just past its .eos";
  std::vector<const PeSymbol*> blocks;
  for (const PeSymbol& symbol : image.symbols)
    if (symbol.storage_class == 2 && symbol.section >= 2 && symbol.name == tag.name) blocks.push_back(&symbol);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(image.sections[blocks[0]->section - 1].name, ".bss");
  EXPECT_EQ(image.u32_at_rva(main.value + MAIN_STORE_FIELD), image.image_base + blocks[0]->value + 4);

  // File symbols, each naming the next: SUB.FOR, MAIN.FOR, then the
  // start-up archive's.
  std::vector<const PeSymbol*> files = image.named(".file");
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0]->aux_text(), "SUB.FOR");
  EXPECT_EQ(files[1]->aux_text(), "MAIN.FOR");
  EXPECT_EQ(files[0]->value, files[1]->index);
  EXPECT_EQ(files[1]->value, files[2]->index);
  EXPECT_LT(files[1]->index, main.index);
}

TEST_F(CompilerObjects, KeepNoSymbolTableWithoutTheDebugOption) {
  auto linked = work.klink({"sub.obj", "main.obj", "-out:prog.exe", "-STACK:0X200000"});
  ASSERT_EQ(linked.status, 0) << linked.error;
  PeImage image = read_pe_image(work.path("prog.exe"));
  EXPECT_EQ(image.symbol_table_offset, 0u);
  EXPECT_EQ(image.symbol_count, 0u);
  EXPECT_TRUE(image.lines.empty());
  EXPECT_EQ(image.characteristics & 0x0004, 0x0004);
  EXPECT_EQ(image.stack_reserve, 0x200000u);
  auto run = work.run_under_wine("prog.exe");
  EXPECT_EQ(run.status, 42) << run.error;
}

}  // namespace
}  // namespace klink_test
