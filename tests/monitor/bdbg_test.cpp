// bdbg under wine: it starts the kordbg.exe beside it with every word that
// it was given, as "korvo /break" and "/dbreak" start it. A stand-in put in
// kordbg's place shows what arrives; the real debugger on a compiled
// program needs a debugged process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "build_paths.h"
#include "run_command.h"

namespace monitor_test {
namespace {

namespace fs = std::filesystem;
using test_support::Command;
using test_support::CommandResult;

fs::path fixture_source() { return fs::path(test_paths::SOURCE_DIR) / "tests/e2e/fixtures/mon_normal.for"; }
fs::path transcripts() { return fs::path(test_paths::SOURCE_DIR) / "tests/monitor/transcripts"; }

CommandResult run(Command command) {
  command.timeout_seconds = 120;
  CommandResult result = test_support::run_command(command);
  result.output = test_support::normalise_line_ends(result.output);
  result.error = test_support::normalise_line_ends(result.error);
  return result;
}

// A work directory whose "bin" holds a copy of bdbg.exe and, in kordbg's
// place, the stand-in.
class BdbgUnderWine : public testing::Test {
 protected:
  void place_programs(bool with_debugger) {
    fs::create_directory(bin());
    fs::copy_file(fs::path(test_paths::WIN32_BIN) / "bdbg.exe", bin() / "bdbg.exe");
    if (with_debugger)
      fs::copy_file(fs::path(test_paths::WIN32_BIN) / "debugger_stand_in.exe", bin() / "kordbg.exe");
  }

  fs::path bin() const { return dir.path() / "bin"; }

  CommandResult bdbg(const std::vector<std::string>& words, const fs::path& input = {}) {
    Command command{{"wine", (bin() / "bdbg.exe").string()}, dir.path(), input};
    command.argv.insert(command.argv.end(), words.begin(), words.end());
    command.environment = test_support::wine_environment();
    return run(command);
  }

  // korvo on mon_normal.for with `options`, finding bdbg.exe in bin first.
  CommandResult korvo(const std::vector<std::string>& options) {
    fs::copy_file(fixture_source(), dir.path() / "mon_normal.for", fs::copy_options::overwrite_existing);
    Command command{{(fs::path(test_paths::NATIVE_BIN) / "korvo").string(), "mon_normal.for"}, dir.path()};
    command.argv.insert(command.argv.end(), options.begin(), options.end());
    command.environment = test_support::wine_environment();
    const char* path = std::getenv("PATH");
    command.environment.push_back({"PATH", bin().string() + ":" + (path ? path : "")});
    return run(command);
  }

  test_support::TemporaryDirectory dir;
};

// The words arrive one for one, blanks, quotes, backslashes and empty
// words included, under the name that makes kordbg the debugger; standard
// input reaches the debugger and its status comes back.
TEST_F(BdbgUnderWine, HandsEveryWordToTheDebuggerBesideIt) {
  place_programs(true);
  test_support::write_file(dir.path() / "input.txt", "CONTINUE\n");
  CommandResult result = bdbg({"-source", "1", "C:\\a dir\\prog.exe", "-params", "say \"hi\" twice", "",
                               "dir with blank\\", "tab\tthere"},
                              dir.path() / "input.txt");
  EXPECT_EQ(result.output,
            "program: kordbg.exe\n[-source]\n[1]\n[C:\\a dir\\prog.exe]\n[-params]\n[say \"hi\" twice]\n[]\n"
            "[dir with blank\\]\n[tab\tthere]\ninput: CONTINUE\n");
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.status, 7);
}

// A help word before the program's parameters is bdbg's own and starts
// nothing; after "-params" it is the program's.
TEST_F(BdbgUnderWine, AnswersHelpWithItsUsage) {
  place_programs(true);
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{"-help"}, {"/HELP"}, {"prog.exe", "-?"}}) {
    CommandResult result = bdbg(words);
    EXPECT_TRUE(result.output.starts_with("Usage: bdbg [options] program [options] [-p parameters ...]\n"))
        << result.output;
    EXPECT_NE(result.output.find("kordbg.exe"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("program: "), std::string::npos) << result.output;
    EXPECT_EQ(result.status, 0) << words.back();
  }
  CommandResult passed = bdbg({"prog.exe", "-params", "-help"});
  EXPECT_EQ(passed.output, "program: kordbg.exe\n[prog.exe]\n[-params]\n[-help]\n");
  EXPECT_EQ(passed.status, 7);
}

TEST_F(BdbgUnderWine, ReportsADebuggerThatIsNotBesideIt) {
  place_programs(false);
  CommandResult result = bdbg({"prog.exe"});
  EXPECT_TRUE(
      std::regex_match(result.error, std::regex(R"(bdbg: cannot start the debugger .*\\bin\\kordbg\.exe: )"
                                                R"(No such file or directory\n)")))
      << result.error;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.status, 1);
}

// korvo starts bdbg on the full name of the program it linked, the
// parameters of /params (which go with /lgo) as one text that keeps each
// word, and ends with the debugger's status.
TEST_F(BdbgUnderWine, KorvoBreakAndDbreakStartItOnTheLinkedProgram) {
  place_programs(true);
  for (const char* option : {"/break", "/dbreak"}) {
    CommandResult result = korvo({option, "/lgo", "/params", "one", "two words", "say \"hi\""});
    const std::string expected = "program: kordbg.exe\n[" + (dir.path() / "mon_normal.exe").string() +
                                 "]\n[-params]\n[one \"two words\" \"say \\\"hi\\\"\"]\n";
    EXPECT_TRUE(result.output.ends_with(expected)) << option << ":\n" << result.output << result.error;
    EXPECT_EQ(result.status, 7) << option;
  }
}

// The real debugger: bdbg on a compiled program with a command script gives
// kordbg's transcript, and "korvo /break" stops the program at its first
// line, taking the debugger's commands from standard input.
TEST_F(BdbgUnderWine, DebugsACompiledProgramFromItsFirstLine) {
  SKIP_WHERE_X86_IS_EMULATED("debugged processes");
  CommandResult compiled = korvo({"/debug"});
  ASSERT_EQ(compiled.status, 0) << compiled.output << compiled.error;
  fs::copy_file(transcripts() / "kordbg_normal.script", dir.path() / "script.txt");
  Command script_run{{"wine", (fs::path(test_paths::NATIVE_BIN) / "bdbg.exe").string(), "-cmdinput",
                      "script.txt", ".\\mon_normal.exe"},
                     dir.path()};
  script_run.environment = test_support::wine_environment();
  script_run.environment.push_back({"KORDBG_NO_WINDOWS", "1"});
  CommandResult scripted = run(script_run);
  EXPECT_EQ(scripted.output, test_support::read_file(transcripts() / "kordbg_normal.out"));
  EXPECT_EQ(scripted.status, 0) << scripted.error;

  test_support::write_file(dir.path() / "commands.txt", "CONTINUE\nQUIT\n");
  Command break_run{{(fs::path(test_paths::NATIVE_BIN) / "korvo").string(), "mon_normal.for", "/break"},
                    dir.path(),
                    dir.path() / "commands.txt"};
  break_run.environment = script_run.environment;
  CommandResult broken = run(break_run);
  for (const char* text : {"KORDBG Fortran debugger", "In Main Program at line 3 [file MON_NORMAL.FOR]",
                           "Execution terminated: exit code = 0"})
    EXPECT_NE(broken.output.find(text), std::string::npos) << text << " in:\n"
                                                           << broken.output << broken.error;
  EXPECT_EQ(broken.status, 0);
}

}  // namespace
}  // namespace monitor_test
