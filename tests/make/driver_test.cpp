// The command line, MAKEFLAGS, the default makefile, the choice of goals,
// ".INIT" and ".DONE", and the exit statuses.
#include <filesystem>

#include "make_fixture.h"

namespace make_test {
namespace {
namespace fs = std::filesystem;

// Begins and ends with a newline, as expected on standard error after a bad command line. The help
// tests drop the first newline with substr(1), because on standard output the text starts at the
// word brmake.
const std::string usage_text = "\nbrmake [-f filename] [-dDinrst] [target ...] [macro = value ...]\n";

// The fixture has no file named all, so the command is due as soon as all is the goal. The word
// making in the output therefore tells that the command was echoed or run.
const FixtureFile echo_all{"makefile", "all:\n  echo making\n"};

INSTANTIATE_TEST_SUITE_P(
    Driver, MakeCaseTest,
    testing::Values(
        MakeCase{"UnknownLetterGivesUsage", {echo_all}, {"-x"}, "", usage_text, 1},
        MakeCase{"FileOptionWithoutNameGivesUsage", {echo_all}, {"-f"}, "", usage_text, 1},
        MakeCase{"FileOptionInMakeflagsStillNeedsAName", {echo_all}, {}, "", usage_text, 1,
                 {{"MAKEFLAGS", "-f"}}},
        MakeCase{"BuildInformation", {echo_all}, {"-b"}, "",
                 "\nProduct Build Information:\n\tBuild OS:\tWin32\n\tBuild Ver:\t3.81.3\n"
                 "\tBuilt On:\t09:23:21, Oct  8 1997\n",
                 1},
        MakeCase{"LettersAfterFileOptionAreIgnored",
                 {{"other.mk", "all:\n  echo other\n"}},
                 {"-fs", "other.mk"},
                 "echo other\nother\n"},
        MakeCase{"NoExecuteOverridesTouchAndSilent", {echo_all}, {"-n", "-ts"}, "echo making\n"},
        MakeCase{"MakeflagsGivesOptionsOnly",
                 {{"makefile", "first:\n  false\n  echo after\nall:\n  echo all\n"}},
                 {},
                 "false\necho after\nafter\n",
                 "brmake: \a*** Error code 1",
                 0,
                 {{"MAKEFLAGS", "-i all"}}},
        MakeCase{"MakeflagsMacroGainsTheOptionWords",
                 {{"makefile", "all:\n  echo [$(MAKEFLAGS)]\n"}},
                 {"-i", "-r"},
                 "[-s -i -r ]\n",
                 "",
                 0,
                 {{"MAKEFLAGS", "-s"}}},
        MakeCase{"CommandLineDefinitionBeatsMakefile",
                 {{"makefile", "CC = y\nall:\n  echo $(CC)\n"}},
                 {"CC=x"},
                 "echo x\nx\n"},
        MakeCase{"DefinitionWithoutNameIsFatal", {echo_all}, {"CC", "=", "x"}, "", "brmake: Badly formed macro", 1},
        MakeCase{"NothingToReadDoesNothing", {}, {}, ""},
        MakeCase{"MissingNamedMakefileIsFatal", {echo_all}, {"-f", "missing.mk"}, "", "brmake: cannot open missing.mk", 1},
        MakeCase{"FirstTargetIsNeverFromDefaultMakefileNorADotName",
                 {{"default.mk", "fromdefault:\n  echo default\n"},
                  {"makefile", ".hidden:\n  echo hidden\nfirst:\n  echo first\nsecond:\n  echo second\n"}},
                 {},
                 "echo first\nfirst\n"},
        MakeCase{"NamedGoalsReplaceTheFirstTarget",
                 {{"makefile", "first:\n  echo first\nsecond:\n  echo second\n"}},
                 {"second"},
                 "echo second\nsecond\n"},
        MakeCase{"DefaultMakefileIsRead",
                 {{"default.mk", "X = fromdefault\n"}, {"makefile", "all:\n  echo [$(X)]\n"}},
                 {},
                 "echo [fromdefault]\n[fromdefault]\n"},
        MakeCase{"NoDefaultMakefileUnderR",
                 {{"default.mk", "X = fromdefault\n"}, {"makefile", "all:\n  echo [$(X)]\n"}},
                 {"-r"},
                 "echo []\n[]\n"},
        MakeCase{"InitAndDoneRunAroundTheGoals",
                 {{"makefile", ".DONE:\n  echo done\nall:\n  echo all\n.INIT:\n  echo init [$@]\n"}},
                 {},
                 "echo init []\ninit []\necho all\nall\necho done\ndone\n"},
        MakeCase{"EchoMakefileLines",
                 {{"default.mk", "X = 1\n"}, {"makefile", "# comment\nall:\n  @echo hi\n"}},
                 {"-D"},
                 "all:\n  @echo hi\nhi\n"},
        MakeCase{"EchoDefaultMakefileLinesToo",
                 {{"default.mk", "X = 1\n"}, {"makefile", "all:\n  @echo hi\n"}},
                 {"-DD"},
                 "X = 1\nall:\n  @echo hi\nhi\n"}),
    case_name);

// A request for help shows the usage on standard output and makes nothing,
// wherever it stands among the words; a nested brmake's request ends only
// that run.
TEST(Help, ShowsTheUsageAndMakesNothing) {
  // The last request puts -help between a goal and -x, a letter that by itself gives the usage on
  // standard error with status 1. The help must win, with status 0 and nothing on standard error.
  const std::vector<std::vector<std::string>> requests = {
      {"-help"}, {"/help"}, {"-?"}, {"all", "-help", "-x"}};
  for (const std::vector<std::string>& arguments : requests) {
    test_support::TemporaryDirectory directory;
    write_fixture(directory.path(), {echo_all});
    auto result = run_brmake(directory.path(), arguments);
    EXPECT_EQ(result.status, 0) << arguments.front();
    EXPECT_EQ(result.error, "") << arguments.front();
    // The added newline asks for an empty line after the usage line, before the list of options
    // that the next check looks into.
    EXPECT_TRUE(result.output.starts_with(usage_text.substr(1) + "\n")) << result.output;
    EXPECT_NE(result.output.find("\n  -f name   read this makefile"), std::string::npos) << result.output;
    // Making the goal would print "echo making" and then "making", so the missing word shows that
    // no command was even echoed.
    EXPECT_EQ(result.output.find("making"), std::string::npos) << result.output;
  }
  test_support::TemporaryDirectory directory;
  // The @ keeps the outer run from echoing its commands, so the output has to start with the
  // nested usage. The closing "after" proves that the outer run went on to its next command.
  write_fixture(directory.path(), {{"makefile", "all:\n  @brmake -?\n  @echo after\n"}});
  auto result = run_brmake(directory.path(), {});
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.output.starts_with(usage_text.substr(1))) << result.output;
  EXPECT_TRUE(result.output.ends_with("after\n")) << result.output;
}

// The default makefile comes from the current directory, else from the
// program's own directory; the directories of PATH are not searched.
TEST(DefaultMakefile, ReadBesideTheProgramNotFromPath) {
  test_support::TemporaryDirectory top;
  fs::create_directories(top.path() / "bin");
  // Running a copy makes the program's own directory one that the test can fill; the built
  // program's directory stays untouched.
  fs::copy_file(brmake_program(), top.path() / "bin" / "brmake");
  write_fixture(top.path(), {{"bin/default.mk", "X = beside\n"},
                             {"onpath/default.mk", "X = onpath\nY = onpath\n"},
                             {"work/makefile", "all:\n  echo [$(X)] [$(Y)]\n"}});
  // Puts onpath ahead of the system directories, where a search along PATH would meet its
  // default.mk first.
  std::string path = (top.path() / "onpath").string() + ":/usr/bin:/bin";
  auto result = run_brmake(top.path() / "work", {}, {{"PATH", path}}, top.path() / "bin" / "brmake");
  EXPECT_EQ(result.output, "echo [beside] []\n[beside] []\n");
  EXPECT_EQ(result.status, 0);

  // Adds one file to the tree and leaves bin/default.mk in place, so the second run has both to
  // choose from and must take the one in the current directory.
  write_fixture(top.path(), {{"work/default.mk", "X = here\n"}});
  result = run_brmake(top.path() / "work", {}, {{"PATH", path}}, top.path() / "bin" / "brmake");
  EXPECT_EQ(result.output, "echo [here] []\n[here] []\n");
}

// A makefile on standard input.
TEST(StandardInput, DashNamesStandardInput) {
  test_support::TemporaryDirectory directory;
  // The name is not one that brmake reads unasked, so the rule can reach it only through standard
  // input.
  write_fixture(directory.path(), {{"input.mk", "all:\n  echo from input\n"}});
  // Built by hand because run_brmake has no parameter for standard input; make_environment still
  // gives the same settings as in the other tests.
  test_support::Command command;
  command.argv = {brmake_program().string(), "-f", "-"};
  command.working_directory = directory.path();
  command.standard_input = directory.path() / "input.mk";
  command.environment = make_environment({});
  auto result = test_support::run_command(command);
  EXPECT_EQ(result.output, "echo from input\nfrom input\n");
  EXPECT_EQ(result.status, 0);
}

}  // namespace
}  // namespace make_test
