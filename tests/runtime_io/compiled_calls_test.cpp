// A main program shaped as the compiler emits one, assembled, linked by
// klink with the start-up archive and brenlibc.dll, and run under wine:
// the input/output entries by their link names, F77INIT# and EXIT# around
// them, and an ERR= label reached from a transfer call with the frame of
// the main program. What the C drivers of win32/ cannot show: that the
// entries link and work as a compiled program calls them.
#include <gtest/gtest.h>

#include "build_paths.h"
#include "run_command.h"

namespace {

namespace fs = std::filesystem;
using test_support::Command;
using test_support::run_command;

// The statements that the code stands for are in its first comment.
constexpr const char* PROGRAM = R"asm(#       WRITE (6, 100) 42
#       READ (5, '(I5)', ERR=200) N
#       WRITE (6, 100) N
#       GO TO 300
#  200  WRITE (6, 100) -1
#  300  CALL EXIT(0)
#  100  FORMAT (' answer',I5)
	.text
	.globl _main
_main:
	pushl %ebp
	movl %esp, %ebp
	pushl %ebx
	pushl %esi
	pushl %edi
	subl $8, %esp
	leal 8(%ebp), %esi
	pushl %esi
	call "_F77INIT#"
	addl $4, %esp
	# WRITE (6, 100) 42
	pushl $label100
	pushl $cw_fmt
	pushl $six
	pushl $cw_unit
	pushl $count4
	call "_WSF1##"
	addl $20, %esp
	pushl $one
	pushl $n42
	call "_I4#WSF"
	addl $8, %esp
	call "_WSF2#"
	# READ (5, '(I5)', ERR=200) N, the format as a CHARACTER value
	# (its length, 4, goes behind the addresses)
	pushl $4
	pushl $label200
	pushl $cw_err
	pushl $fmt_text
	pushl $cw_fmt_text
	pushl $five
	pushl $cw_unit
	pushl $count6
	call "_RSF1##"
	addl $32, %esp
	pushl $one
	leal -16(%ebp), %eax
	pushl %eax
	call "_I4#RSF"
	addl $8, %esp
	call "_WSF2#"
	pushl $label100
	pushl $cw_fmt
	pushl $six
	pushl $cw_unit
	pushl $count4
	call "_WSF1##"
	addl $20, %esp
	pushl $one
	leal -16(%ebp), %eax
	pushl %eax
	call "_I4#WSF"
	addl $8, %esp
	call "_WSF2#"
	jmp label300
label200:
	pushl $label100
	pushl $cw_fmt
	pushl $six
	pushl $cw_unit
	pushl $count4
	call "_WSF1##"
	addl $20, %esp
	pushl $one
	pushl $minus1
	call "_I4#WSF"
	addl $8, %esp
	call "_WSF2#"
label300:
	pushl $zero
	call "_EXIT#"
label100:
	# the FORMAT's words behind its jump: (, ' answer', I5, )
	jmp 1f
	.short 217, 0, 1, 8 + 64 * 6, 7
	.ascii " answer"
	.byte 0
	.short 201, 0, 5, 151, 12
1:
	.data
count4: .short 4
count6: .short 6
cw_unit: .short 0x8000 | 2 << 8 | 22
cw_fmt: .short 8
cw_fmt_text: .short 0x8000 | 9 << 8 | 31
cw_err: .short 5
six: .long 6
five: .long 5
one: .long 1
n42: .long 42
minus1: .long -1
zero: .long 0
fmt_text: .ascii "(I5)"
)asm";

struct Case {
  const char* name;
  const char* input;
  const char* output;
  int status;
  const char* error;
};

void PrintTo(const Case& c, std::ostream* stream) { *stream << c.name; }

class CompiledCalls : public testing::TestWithParam<Case> {};

TEST_P(CompiledCalls, RunAsTheCompilerWouldCallThem) {
  const Case& c = GetParam();
  test_support::TemporaryDirectory work;
  test_support::write_file(work.path() / "prog.s", PROGRAM);
  auto assembled = run_command({{"i686-w64-mingw32-as", "prog.s", "-o", "prog.obj"}, work.path()});
  ASSERT_EQ(assembled.status, 0) << assembled.error;
  Command link{{(fs::path(test_paths::NATIVE_BIN) / "klink").string(), "prog.obj", "-out:prog.exe"},
               work.path()};
  auto linked = run_command(link);
  ASSERT_EQ(linked.status, 0) << linked.output << linked.error;

  test_support::write_file(work.path() / "input.txt", c.input);
  Command program{{"wine", "prog.exe"}, work.path(), work.path() / "input.txt"};
  program.environment = test_support::wine_environment();
  auto run = run_command(program);
  EXPECT_EQ(test_support::normalise_line_ends(run.output), c.output);
  EXPECT_EQ(run.status, c.status);
  EXPECT_NE(run.error.find(c.error), std::string::npos) << run.error;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CompiledCalls,
    testing::Values(Case{"number", "  123\n", " answer   42\n answer  123\n", 0, ""},
                    Case{"bad_number", "abc\n", " answer   42\n answer   -1\n", 0, ""},
                    Case{"no_input", "", " answer   42\n", 1, "End of file (unit 5)"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
