// Reading makefiles: lines, comments, includes, rule lines, and macros
// with their precedence and expansion.
#include "make_fixture.h"

namespace make_test {
namespace {

// Serves as a macro name of 120 characters in LongNamesHaveNoLimit. Its definition stands after
// the rule that uses it, which works because commands are expanded when they run and not when they
// are read.
const std::string long_name(120, 'M');
// A suffix of 81 characters with its dot. The same row uses it in the .SUFFIXES list, in the name
// of the rule that turns it into .o, and in the name of the source file, so all three must keep it
// whole for x.o to be made.
const std::string long_suffix = "." + std::string(80, 's');

// Colons are the least obvious part. In a:b:c the first belongs to a drive letter, so the target
// is a:b and the dependency c; likewise "x: y" gives no rule for x. In
// RuleLinesExpandWhenReadCommandsWhenRun the target becomes one while B is still one, but $(A) in
// the command gives two. ContinuationLines drops each backslash with its newline and the blanks
// between them, but keeps the indentation: one blank after a and four before b make five, and b
// joins c directly. IncludeOfAnOpenFileIsFatal must recognise ./makefile as the open makefile
// despite its other spelling.
INSTANTIATE_TEST_SUITE_P(
    Reader, MakeCaseTest,
    testing::Values(
        MakeCase{"ValueKeepsBlanksBeforeAComment",
                 {{"makefile", R"mk(X = a   # comment
all:
  @printf [%s] "$(X)"
)mk"}},
                 {},
                 "[a   ]"},
        MakeCase{"CommandAfterMacroLineIsFatal",
                 {{"makefile", "all:\nX = 1\n  echo x\n"}},
                 {},
                 "",
                 "brmake: rules must be after target",
                 1},
        MakeCase{"IndentedCommentAndIncludeInsideARule",
                 {{"makefile", "all:\n  # not a command\n  include inc.mk\n  echo $(X)\n"},
                  {"inc.mk", "X = included\n"}},
                 {},
                 "echo included\nincluded\n"},
        MakeCase{"MissingIncludeIsFatal", {{"makefile", "include nope.mk\n"}}, {}, "", "brmake: cannot open nope.mk", 1},
        MakeCase{"IncludeOfAnOpenFileIsFatal",
                 {{"makefile", "include inc.mk\n"}, {"inc.mk", "include ./makefile\n"}},
                 {},
                 "",
                 "brmake: include file includes itself: ./makefile",
                 1},
        MakeCase{"DriveLetterColons",
                 {{"makefile", R"mk(.DEFAULT:
  @printf "default %s\n" $@
C:/out.obj: C:/src.for
  @printf "make %s\n" $@
a:b:c
  @printf "make %s\n" $@
)mk"}},
                 {"C:/out.obj", "a:b"},
                 "default C:/src.for\nmake C:/out.obj\ndefault c\nmake a:b\n"},
        MakeCase{"EmptySuffixRuleResetsTheList",
                 {{"makefile", R"mk(.SUFFIXES: .a
.SUFFIXES:
.SUFFIXES: .c
.a.o:
  echo from a
.c.o:
  echo from c
)mk"},
                  {"x.a", ""},
                  {"x.c", ""}},
                 {"x.o"},
                 "echo from c\nfrom c\n"},
        MakeCase{"RulesForOneTargetAddUp",
                 {{"makefile", "all: aa\n  echo one\nall: bb\n  echo two\naa:\n  echo aa\nbb:\n  echo bb\n"}},
                 {},
                 "echo aa\naa\necho bb\nbb\necho one\none\necho two\ntwo\n"},
        MakeCase{"OneLetterBeforeAColonIsADriveLetter",
                 {{"makefile", "all: x\nx: y\n  echo x\n"}},
                 {},
                 "",
                 "brmake: Don't know how to make x",
                 1},
        MakeCase{"AppendToEmptyAndToSetMacro",
                 {{"makefile", "X += first\nY = old\nY += new\nall:\n  echo [$(X)] [$(Y)]\n"}},
                 {},
                 "echo [first] [old new]\n[first] [old new]\n"},
        MakeCase{"UndefinedMacroComesFromTheEnvironment",
                 {{"makefile", "all:\n  echo [$(FROM_ENV)] [$(UNSET_NAME)] [$$]\n"}},
                 {},
                 "echo [value] [] []\n[value] [] []\n",
                 "",
                 0,
                 {{"FROM_ENV", "value"}}},
        MakeCase{"EnvironmentWinsUnderE",
                 {{"makefile", "FROM_ENV = makefile\nall:\n  echo $(FROM_ENV)\n"}},
                 {"-e"},
                 "echo value\nvalue\n",
                 "",
                 0,
                 {{"FROM_ENV", "value"}}},
        MakeCase{"RuleLineWithEqualsIsADefinition",
                 {{"makefile", "target: X=1\nall:\n  echo [$(target:)]\n"}},
                 {},
                 "echo [1]\n[1]\n"},
        MakeCase{"LastLineWithoutNewline", {{"makefile", "all:\n  echo last"}}, {}, "echo last\nlast\n"},
        MakeCase{"RuleLinesExpandWhenReadCommandsWhenRun",
                 {{"makefile", "B = one\nA = $(B)\n$(A):\n  echo $@ $(A)\nB = two\n"}},
                 {},
                 "echo one two\none two\n"},
        MakeCase{"MacroReferringToItselfIsFatal",
                 {{"makefile", "A = $(B)\nB = x$(A)\nall:\n  echo $(A)\n"}},
                 {},
                 "",
                 "brmake: Macro A refers to itself",
                 1},
        MakeCase{"UnterminatedReferenceIsFatal",
                 {{"makefile", "all:\n  echo $(X\n"}},
                 {},
                 "",
                 "brmake: Improper macro.\necho ",
                 1},
        MakeCase{"LongNamesHaveNoLimit",
                 {{"makefile", ".SUFFIXES: " + long_suffix + "\n" + long_suffix + ".o:\n  echo $(" + long_name +
                                   ")\n" + long_name + " = long\n"},
                  {"x" + long_suffix, "", 10},
                  {"x.o", ""}},
                 {"x.o"},
                 "echo long\nlong\n"},
        MakeCase{"ContinuationLines",
                 {{"makefile", "X = a \\\n    b\\  \nc\nall:\n  @printf [%s] \"$(X)\"\n"}},
                 {},
                 "[a     bc]"},
        MakeCase{"CarriageReturnLineFeed",
                 {{"makefile", "X = crlf\r\nall:\r\n  echo [$(X)]\r\n"}},
                 {},
                 "echo [crlf]\n[crlf]\n"}),
    case_name);

}  // namespace
}  // namespace make_test
