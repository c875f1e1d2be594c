// The korvo program as a user runs it: exit statuses and console output,
// the option file beside the compiler, and the link step with a stand-in
// linker and wine that record what they are given.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "build_paths.h"
#include "korvo_runner.h"
#include "run_command.h"

namespace {

namespace fs = std::filesystem;
using compiler_test::KorvoRun;

const std::string BANNER = "[Brenmor KORVO/Win32 v4.03      ]\n";

TEST(Korvo, ExitStatusesOfTheRun) {
  struct Row {
    std::vector<std::string> words;
    int status;
    std::string output;
  };
  const std::vector<Row> rows = {
      {{}, 1, "*** No source or object files specified\n"},
      {{"/help"}, 0, ""},
      {{"gone.for"}, 1, "*** File \"gone.for\" does not exist\n*** Compilation failed\n"},
      {{"gone.for", "/persist"}, 0, "*** File \"gone.for\" does not exist\n"},
      {{"/brief", "gone.for"}, 1,
       "ERROR   0: File \"gone.for\" does not exist\nERROR   0: Compilation failed\n"},
      {{"x.obj", "/c"}, 0, ""},
      {{"x.obj", "/nosuch"}, 1,
       "*** \"nosuch\"  is an unrecognised command line option - if in doubt type\n\"korvo -help\"\n"},
  };
  for (const Row& row : rows) {
    KorvoRun run;
    run.file("x.obj", "object");
    test_support::CommandResult result = run.korvo(row.words);
    EXPECT_EQ(result.status, row.status) << (row.words.empty() ? "" : row.words[0]);
    EXPECT_EQ(result.output, BANNER + row.output) << (row.words.empty() ? "" : row.words[0]);
  }
}

TEST(Korvo, TheOptionFileBesideTheCompiler) {
  KorvoRun run;
  run.file("korvo.opt", "# site defaults\n/brief /error_numbers\n");
  test_support::CommandResult result = run.korvo({"gone.for"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, BANNER + "ERROR   0: (426) File \"gone.for\" does not exist\n"
                                    "ERROR   0: (294) Compilation failed\n");
  run.file("korvo.opt", "/lgo\n");
  result = run.korvo({"x.obj"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, BANNER + "*** option \"/lgo\"  cannot appear in the defaults file\n");
}

TEST(Korvo, TheLinkerIsGivenTheObjectsLibrariesAndSettings) {
  KorvoRun run;
  run.file("x.obj", "object");
  run.file("y.lib", "library");
  run.file("z.lib", "library");
  test_support::CommandResult result =
      run.korvo({"x.obj", "y.lib", "/library", "z.lib", "/stack", "1000", "/map", "/g"});
  EXPECT_EQ(result.status, 0) << result.error;
  EXPECT_EQ(run.linker_arguments(),
            (std::vector<std::string>{"x.obj", "y.lib", "z.lib", "-out:x.exe", "-STACK:0X3E8",
                                      "-debug:full -debugtype:coff", "-map:x.map"}));
  EXPECT_TRUE(fs::exists(run.path("x.obj")));  // named on the command line: never erased
}

TEST(Korvo, AFailedLinkFailsTheRunAndNothingIsRun) {
  KorvoRun run;
  run.file("x.obj", "object");
  run.linker_status = 3;
  test_support::CommandResult result = run.korvo({"x.obj", "/lgo"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.error.find("klink failed with status 3"), std::string::npos) << result.error;
  EXPECT_FALSE(fs::exists(run.wine_record()));

  run.linker_installed = false;
  result = run.korvo({"x.obj"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.error.find("klink"), std::string::npos) << result.error;
}

TEST(Korvo, ANameLongerThanItsFieldIsRefusedNotCut) {
  KorvoRun run;
  std::string object = std::string(72, 'p') + ".obj";  // the program's name would be 76 characters
  run.file(object, "object");
  test_support::CommandResult result = run.korvo({object});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, BANNER + "*** Executable file name \"" + std::string(32, 'p') +
                               "\" is longer than\n75 characters\n");
  EXPECT_TRUE(run.linker_arguments().empty());
}

TEST(Korvo, LoadAndGoRunsTheProgramItLinked) {
  KorvoRun run;
  run.file("x.obj", "object");
  test_support::CommandResult result =
      run.korvo({"x.obj", "/lgo", "/params", "a", "B c"}, {{"KORVOLIBDIR", "/opt/korvo/lib"}});
  EXPECT_EQ(result.status, 0) << result.error;
  std::vector<std::string> wine = run.wine_arguments();
  ASSERT_EQ(wine.size(), 4u);
  EXPECT_EQ(wine[0], run.path("x.exe").string());
  EXPECT_EQ(wine[1], "a");
  EXPECT_EQ(wine[2], "B c");
  EXPECT_EQ(wine[3], "WINEPATH=/opt/korvo/lib;" + run.path("").string());
  EXPECT_TRUE(fs::exists(run.path("x.exe")));
}

TEST(Korvo, LoadAndGoWithoutLinkUsesAUniqueTemporaryProgram) {
  KorvoRun run;
  run.file("x.obj", "object");
  run.file("korvo.opt", "/nolink\n");  // on one command line "nolink" and "lgo" conflict
  test_support::CommandResult result = run.korvo({"x.obj", "/lgo"});
  EXPECT_EQ(result.status, 0) << result.error;
  std::vector<std::string> linker = run.linker_arguments();
  ASSERT_EQ(linker.size(), 2u);
  ASSERT_TRUE(linker[1].starts_with("-out:"));
  std::string program = linker[1].substr(5);
  EXPECT_TRUE(program.ends_with(".exe"));
  EXPECT_NE(fs::path(program).parent_path(), run.path("").parent_path());
  EXPECT_EQ(run.wine_arguments().at(0), program);
  EXPECT_FALSE(fs::exists(program));  // erased after the run
}

}  // namespace
