// Bringing targets up to date: file times, suffix rules, ".DEFAULT",
// touch, command execution and nested runs.
#include <filesystem>

#include "make_fixture.h"

namespace make_test {
namespace {
namespace fs = std::filesystem;

// Has no newline at its end, so two failures in one run give the text twice in a row, as
// NestedIgnoreDoesNotLeak expects.
const std::string error_code_1 = "brmake: \a*** Error code 1";

// Joins count copies of the text; a count of zero or less gives an empty string.
std::string repeated(const std::string& text, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text;
  return all;
}

// The times of in and out alone decide whether the command runs, so rows differ in the offsets
// they give these files or in leaving one out.
const FixtureFile out_from_in{"makefile", "out: in\n  @echo making\n"};
// The last line is the first ordinary target and has no commands of its own, so prog.exe gets them
// from .obj.exe. Its dependency prog.obj comes from prog.for through .for.obj, where $* is prog,
// $< is prog.for and $@ is prog.obj. The touch commands really create the files, which the next
// step of the chain then finds.
const FixtureFile suffix_rules{"makefile", R"mk(.SUFFIXES: .exe .obj .for
.for.obj:
  touch $@
  echo $* $< $@
.obj.exe:
  touch $@
prog.exe: prog.obj
)mk"};
// X and Y start alike so that a definition on the nested command line shows up in one of them:
// "X=in ner" gives [in ner] [sub]. The dash lets the run pass the failing command and reach the
// echo.
const FixtureFile nested_sub{"sub.mk", "X = sub\nY = sub\nsub:\n  -false\n  echo [$(X)] [$(Y)]\n"};

// Offsets act as file times: in at 10 and out at 0 makes out, equal times do not. Under -d the
// missing out shows as 80000000 and in as base_time + 10, which is 5f5e100a.
// CommandsRunAgainWhileTheirFileIsMissing expects gen twice, once for all and once for other,
// because its command creates no file. In NoExecuteCountsShownTargetsAsNew mid (0) is older than
// in (10), so its command is shown; all (20) is newer than both files, yet its command follows
// because the shown mid counts as new.
INSTANTIATE_TEST_SUITE_P(
    Engine, MakeCaseTest,
    testing::Values(
        MakeCase{"MissingTargetWithoutDependenciesIsMade", {{"makefile", "out:\n  @echo making\n"}}, {}, "making\n"},
        MakeCase{"ExistingTargetWithoutDependenciesIsLeft",
                 {{"makefile", "out:\n  @echo making\n"}, {"out", ""}},
                 {},
                 ""},
        MakeCase{"NewerDependencyMakesTheTarget", {out_from_in, {"in", "", 10}, {"out", ""}}, {}, "making\n"},
        MakeCase{"EqualTimesAreUpToDate", {out_from_in, {"in", ""}, {"out", ""}}, {}, ""},
        MakeCase{"ExistingNameWithoutRuleIsLeft", {{"makefile", ""}, {"source", ""}}, {"source"}, ""},
        MakeCase{"MissingGoalWithoutRuleIsFatal",
                 {{"makefile", ""}},
                 {"missing"},
                 "",
                 "brmake: Don't know how to make missing",
                 1},
        MakeCase{"MissingDependencyOfGoalIsFatal",
                 {out_from_in},
                 {},
                 "",
                 "brmake: Don't know how to make in",
                 1},
        MakeCase{"DebugShowsTheComparisonThatMakesATarget",
                 {out_from_in, {"in", "", 10}},
                 {"-d"},
                 "out (80000000) older than in (5f5e100a)\nmaking\n"},
        MakeCase{"DebugTwiceShowsEveryComparison",
                 {out_from_in, {"in", ""}, {"out", "", 10}},
                 {"-dd"},
                 "out (5f5e100a) newer than in (5f5e1000)\n"},
        MakeCase{"SuffixRuleSetsTheAutomaticMacros",
                 {suffix_rules, {"prog.for", "", 10}, {"prog.obj", ""}},
                 {"prog.obj"},
                 "touch prog.obj\necho prog prog.for prog.obj\nprog prog.for prog.obj\n"},
        MakeCase{"SuffixRuleLeavesANewerTarget",
                 {suffix_rules, {"prog.for", ""}, {"prog.obj", "", 10}},
                 {"prog.obj", "-d"},
                 ""},
        MakeCase{"SuffixChainThroughARuleWithoutCommands",
                 {suffix_rules, {"prog.for", "", 10}, {"prog.obj", ""}, {"prog.exe", "", 5}},
                 {},
                 "touch prog.obj\necho prog prog.for prog.obj\nprog prog.for prog.obj\ntouch prog.exe\n"},
        MakeCase{"SuffixChainMakesAMissingIntermediate",
                 {suffix_rules, {"prog.for", ""}},
                 {},
                 "touch prog.obj\necho prog prog.for prog.obj\nprog prog.for prog.obj\ntouch prog.exe\n"},
        MakeCase{"DefaultRunsForEveryNameWithoutRule",
                 {{"makefile", ".DEFAULT:\n  @echo default $@ $*\nall: a.c b\n  @echo all\n"}, {"a.c", ""}},
                 {},
                 "default a.c a\ndefault b b\nall\n"},
        MakeCase{"CommandsRunAgainWhileTheirFileIsMissing",
                 {{"makefile", "all: gen other\n  @echo all\nother: gen\n  @echo other\ngen:\n  @echo gen\n"}},
                 {},
                 "gen\ngen\nother\nall\n"},
        MakeCase{"DependencyCycleIsFatal",
                 {{"makefile", "top: mid\n  echo top\nmid: low\nlow: top\n"}},
                 {},
                 "",
                 "brmake: Circular dependency: top -> mid -> low -> top",
                 1},
        MakeCase{"NoExecuteEchoesAllButQuietCommands",
                 {{"makefile", "all:\n  @echo quiet\n  echo loud > file\n"}},
                 {"-n"},
                 "echo loud > file\n"},
        MakeCase{"NoExecuteCountsShownTargetsAsNew",
                 {{"makefile", "all: mid\n  echo all\nmid: in\n  echo mid\n"},
                  {"in", "", 10},
                  {"mid", ""},
                  {"all", "", 20}},
                 {"-n"},
                 "echo mid\necho all\n"},
        MakeCase{"SilentOptionAndTarget",
                 {{"makefile", ".SILENT:\nall:\n  echo a\n"}},
                 {},
                 "a\n"},
        MakeCase{"InterpreterForRedirectionsAndItsOwnCommandsOnly",
                 {{"makefile", "all:\n  echo a > file\n  cat file | tr a b\n  echo c\n  Echo d\n"}},
                 {},
                 "echo a > file\ncat file | tr a b\nb\necho c\nc\nEcho d\n",
                 "brmake: No such file or directory\nbrmake: \a*** Error code -1",
                 1},
        MakeCase{"ProgramsGetTheirWordsWithoutQuotes",
                 {{"makefile", R"mk(all:
  @printf "[%s]\n" "two words" 'single quoted' a\"b "" end
)mk"}},
                 {},
                 "[two words]\n['single]\n[quoted']\n[a\"b]\n[]\n[end]\n"},
        MakeCase{"FailingCommandEndsTheRun",
                 {{"makefile", "all:\n  false\n  echo after\n"}},
                 {},
                 "false\n",
                 error_code_1,
                 1},
        MakeCase{"InterpreterStatusIsReported",
                 {{"makefile", "all:\n  exit 3\n"}},
                 {},
                 "exit 3\n",
                 "brmake: \a*** Error code 3",
                 1},
        MakeCase{"DashPrefixGoesOn",
                 {{"makefile", "all:\n  -false\n  echo after\n"}},
                 {},
                 "false\necho after\nafter\n",
                 error_code_1},
        MakeCase{"IgnoreOptionAndTargetGoOn",
                 {{"makefile", ".IGNORE:\nall:\n  false\n  echo after\n"}},
                 {},
                 "false\necho after\nafter\n",
                 error_code_1},
        MakeCase{"NestedRunInProcessEvenUnderNoExecute",
                 {{"makefile", "all:\n  echo outer\n  brmake -f sub.mk\n"}, nested_sub},
                 {"-n"},
                 "echo outer\nbrmake -f sub.mk\nfalse\necho [sub] [sub]\n"},
        MakeCase{"NestedRunShadowsMacrosAndTakesUnquotedWords",
                 {{"makefile", "X = outer\nall:\n  brmake -f \"sub.mk\" \"X=in ner\"\n  echo [$(X)] [$(Y)]\n"},
                  nested_sub},
                 {},
                 "brmake -f \"sub.mk\" \"X=in ner\"\nfalse\necho [in ner] [sub]\n[in ner] [sub]\n"
                 "echo [outer] []\n[outer] []\n",
                 error_code_1},
        MakeCase{"NestedRunStartsWithoutTheOuterSuffixes",
                 {{"makefile", ".SUFFIXES: .c\n.c.o:\n  echo outer rule\nall:\n  brmake -f sub.mk x.o\n"},
                  {"sub.mk", ".c.o:\n  echo inner rule\n"},
                  {"x.c", ""}},
                 {},
                 "brmake -f sub.mk x.o\n",
                 "brmake: Don't know how to make x.o",
                 1},
        MakeCase{"NestedIgnoreDoesNotLeak",
                 {{"makefile", "all:\n  brmake -i -f sub.mk\n  false\n  echo after\n"},
                  {"sub.mk", ".IGNORE:\nsub:\n  false\n"}},
                 {},
                 "brmake -i -f sub.mk\nfalse\nfalse\n",
                 error_code_1 + error_code_1,
                 1},
        MakeCase{"FatalInsideNestedRunEndsTheProcess",
                 {{"makefile", "all:\n  brmake -f sub.mk nothing\n  echo after\n"}, nested_sub},
                 {},
                 "brmake -f sub.mk nothing\n",
                 "brmake: Don't know how to make nothing",
                 1},
        MakeCase{"SelfCallingMakefileIsStopped",
                 {{"makefile", "all:\n  brmake\n"}},
                 {},
                 repeated("brmake\n", 33),
                 "brmake: brmake commands nested too deeply",
                 1}),
    case_name);

// Under t an out-of-date target is touched, a missing one made empty, and
// no command runs; a rule without commands is left alone.
TEST(Touch, TouchesInsteadOfRunningCommands) {
  test_support::TemporaryDirectory directory;
  // in at 10 is newer than old at 0, so old is out of date, while new has no file at all. The goal
  // all has no commands, which is why no "touch all" is expected below.
  write_fixture(directory.path(),
                {{"makefile", "all: old new\nold: in\n  echo making\nnew:\n  echo making\n"},
                 {"in", "", 10},
                 {"old", "kept"}});
  auto result = run_brmake(directory.path(), {"-t"});
  EXPECT_EQ(result.output, "touch old\ntouch new\n");
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.status, 0);
  // The new time has to pass that of in, which stands at base_time + 10; otherwise old would still
  // be out of date on the next run.
  EXPECT_GT(time_of(directory.path() / "old"), base_time + 10);
  // The text must survive, since touching changes the time of an existing file and not its
  // contents.
  EXPECT_EQ(test_support::read_file(directory.path() / "old"), "kept");
  EXPECT_TRUE(fs::exists(directory.path() / "new"));
  EXPECT_EQ(fs::file_size(directory.path() / "new"), 0u);
}

TEST(Touch, FailureIsFatal) {
  test_support::TemporaryDirectory directory;
  // write_fixture creates directories only for the files it writes, so no/such/dir is missing and
  // the target cannot be created in it.
  write_fixture(directory.path(), {{"makefile", "no/such/dir/out:\n  echo making\n"}});
  auto result = run_brmake(directory.path(), {"-t"});
  EXPECT_EQ(result.output, "touch no/such/dir/out\n");
  // The message carries the name touch instead of brmake and ends with a newline, unlike the texts
  // in the table above. The "touch" line is still echoed before the failure.
  EXPECT_EQ(result.error, "touch: No such file or directory\n");
  EXPECT_EQ(result.status, 1);
}

// COMSPEC names the interpreter; without it /bin/sh runs the command.
TEST(Interpreter, ComspecReceivesTheWholeCommand) {
  test_support::TemporaryDirectory directory;
  // The script prints its first two arguments in brackets, so [-c] [echo hi] shows that the
  // command came as one word and was not split at the blank.
  write_fixture(directory.path(), {{"shell", "#!/bin/sh\necho \"[$1] [$2]\"\n"},
                                   {"makefile", "all:\n  echo hi\n  +printf x\n  printf y\n"}});
  // The script needs execute permission before it can be started as a program; owner_all includes
  // it.
  fs::permissions(directory.path() / "shell", fs::perms::owner_all);
  auto result = run_brmake(directory.path(), {}, {{"COMSPEC", (directory.path() / "shell").string()}});
  // echo goes to the interpreter without any mark, and the + sends printf there too, with the +
  // itself removed from both the echo and the command. The plain printf is started directly, so
  // its y appears without brackets and without a newline.
  EXPECT_EQ(result.output, "echo hi\n[-c] [echo hi]\nprintf x\n[-c] [printf x]\nprintf y\ny");
  EXPECT_EQ(result.status, 0);
}

// Programs are found on PATH, never in the current directory.
TEST(Programs, NotStartedFromTheCurrentDirectory) {
  test_support::TemporaryDirectory directory;
  // The two commands name the same file: the bare name is looked up on PATH, which lacks the
  // current directory, while the name with a slash is used as a path.
  write_fixture(directory.path(), {{"tool", "#!/bin/sh\necho tool ran\n"},
                                   {"makefile", "all:\n  tool\n  ./tool\n"}});
  fs::permissions(directory.path() / "tool", fs::perms::owner_all);
  // Without -i the first command's failure would end the run before ./tool is tried, and the
  // status would not be 0.
  auto result = run_brmake(directory.path(), {"-i"});
  EXPECT_EQ(result.output, "tool\n./tool\ntool ran\n");
  // A program that cannot be started gives two messages, the system's reason and then error code
  // -1 in place of an exit status.
  EXPECT_EQ(result.error, "brmake: No such file or directory\nbrmake: \a*** Error code -1");
  EXPECT_EQ(result.status, 0);
}

}  // namespace
}  // namespace make_test
