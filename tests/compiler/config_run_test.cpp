// "korvo /config" as a user runs it: the dialogs as text menus on the
// console, the option file beside the compiler written back, and what the
// compiler then makes of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "korvo_runner.h"
#include "run_command.h"

namespace {

using compiler_test::KorvoRun;

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(KorvoConfig, ASessionWritesTheOptionFileThatTheCompilerThenReads) {
  KorvoRun run;
  run.file("korvo.opt", "# site defaults\n/map\n");
  // One command to a line, in the same language the scripted dialogs use. "bogus" is answered with
  // a complaint and the menu stays open, so the "1" after it still picks /BRIEF.
  run.standard_input = "config\nbogus\n1\ntoggle\nend\ncompiler messages\nconfig\n16\nsuppress\nend\nsave\nend\n";
  test_support::CommandResult result = run.korvo({"/config"});
  EXPECT_EQ(result.status, 0) << result.error;
  EXPECT_TRUE(holds(result.output, "== Configure KORVO compiler ==")) << result.output;
  // The same entry is looked for in both states because the menu is printed again after the
  // toggle.
  EXPECT_TRUE(holds(result.output, "   1* /BRIEF  (..off..)")) << result.output;
  EXPECT_TRUE(holds(result.output, "   1* /BRIEF  (..ON...)")) << result.output;
  EXPECT_TRUE(holds(result.output, "Not a choice here: bogus")) << result.output;
  EXPECT_TRUE(holds(result.output, "Compiler has been re-configured\n")) << result.output;
  // The comment line is kept as the header, /brief joins the words after /map, and the suppressed
  // message follows. The line end after /map is not kept, because the words are laid out afresh.
  EXPECT_EQ(test_support::read_file(run.path("korvo.opt")), "# site defaults\n/map /brief  /ignore 16  ");

  // A source file that does not exist is enough here: the run must get as far as looking for it
  // with the rewritten option file in place.
  result = run.korvo({"gone.for"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(holds(result.output, "ERROR   0: File \"gone.for\" does not exist\n")) << result.output;
}

TEST(KorvoConfig, ProblemsInTheFileAreShownAndNothingIsWrittenWithoutSave) {
  KorvoRun run;
  run.file("korvo.opt", "/stack /check -check\n");
  test_support::CommandResult result = run.korvo({"/config"});  // standard input ends at once
  // Problems in the file do not make the run fail. They are reported on standard error, while the
  // menus go to standard output.
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(holds(result.error, "Inconsistencies found in configuration file.\n\n"
                                  "*** Unrecognised option /STACK is removed\n"
                                  "/CHECK has previosly been specified\n"))
      << result.error;
  EXPECT_EQ(test_support::read_file(run.path("korvo.opt")), "/stack /check -check\n");
}

TEST(KorvoConfig, AnOptionFileThatCannotBeReadOrWrittenFailsTheRun) {
  KorvoRun run;
  // A directory under the option file's name exists but cannot be read as a file.
  std::filesystem::create_directory(run.path("korvo.opt"));
  test_support::CommandResult result = run.korvo({"/config"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(holds(result.error, "Cannot read the configuration file")) << result.error;

  // A second run object is used so that the directory made above is not in the way. After the
  // failed save "cancel" leaves the question for the name, and the end of the input closes the
  // rest.
  KorvoRun other;
  other.standard_input = "save\n=" + other.path("no/such/korvo.opt").string() + "\nend\ncancel\n";
  result = other.korvo({"/config"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(holds(result.error, "Error in opening file: File : " + other.path("no/such/korvo.opt").string()))
      << result.error;
}

}  // namespace
