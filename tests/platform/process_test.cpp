/*
 * Starts real child programs to check how they are found, given their arguments and waited for.
 * RecordingProgram makes a shell script that notes what it received, and the tests compare that
 * record and the exit status with what they passed. PathGuard sets PATH for one scope, because the
 * search depends on it. The environment and the current directory belong to the whole process, so
 * the tests put back what they change.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/process.h"
#include "run_command.h"

namespace {
namespace fs = std::filesystem;
using namespace platform;

// A directory with a script that writes its arguments, one a line, to a file.
struct RecordingProgram {
  // dir must stay declared before record, whose initializer uses its path.
  test_support::TemporaryDirectory dir;
  fs::path record = dir.path() / "record.txt";
  explicit RecordingProgram(const std::string& name, int status = 0) {
    fs::path script = dir.path() / name;
    // The first redirection replaces the record and the second adds to it, so the env line comes
    // last. The quoted "$@" keeps an argument with blanks whole and turns an empty one into a
    // blank line.
    test_support::write_file(script, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" +
                                         record.string() + "'\necho \"env=$KORVO_TEST_ENV\" >> '" +
                                         record.string() + "'\nexit " + std::to_string(status) + "\n");
    fs::permissions(script, fs::perms::owner_all);
  }
};

struct PathGuard {
  // Member initializers run before the constructor's body, so the old PATH is read before it is
  // replaced.
  std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  explicit PathGuard(const std::string& path) { setenv("PATH", path.c_str(), 1); }
  ~PathGuard() { setenv("PATH", saved.c_str(), 1); }
};

TEST(Process, ArgumentsPassUnchangedAndStatusComesBack) {
  RecordingProgram program("recorder", 5);
  PathGuard path(program.dir.path().string() + ":/usr/bin:/bin");
  int status = spawn_and_wait("recorder", {"one", "two words", "", "quote\"d"}, {{{"KORVO_TEST_ENV", "set"}}});
  EXPECT_EQ(status, 5);
  EXPECT_EQ(test_support::read_file(program.record), "one\ntwo words\n\nquote\"d\nenv=set\n");
}

TEST(Process, NeverFoundInTheCurrentDirectory) {
  RecordingProgram program("only_here");
  fs::path saved = fs::current_path();
  fs::current_path(program.dir.path());
  {
    // A dot and an empty entry in PATH both conventionally mean the current directory, and neither
    // may lead to the script there.
    PathGuard path(".::/usr/bin");
    EXPECT_EQ(FIND_PROGRAM("only_here"), std::nullopt);
    EXPECT_EQ(spawn_and_wait("only_here", {}), -1);
    // Named with a directory part it is the user's explicit choice.
    EXPECT_TRUE(FIND_PROGRAM("./only_here").has_value());
  }
  fs::current_path(saved);
}

TEST(Process, MissingProgramsAnswerMinusOneWithTheReason) {
  // Clearing errno first keeps an ENOENT left by an earlier call from satisfying the check below.
  errno = 0;
  EXPECT_EQ(spawn_and_wait("no-such-program-anywhere", {}), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(spawn_and_wait("/no/such/dir/prog", {}), -1);
  EXPECT_EQ(FIND_PROGRAM(""), std::nullopt);
}

TEST(Process, PathOnlySearchSkipsTheProgramsOwnDirectory) {
  PathGuard path("/usr/bin:/bin");
  // The test program itself lies beside the running program, not on PATH.
  EXPECT_TRUE(FIND_PROGRAM("platform_tests").has_value());
  EXPECT_EQ(FIND_ON_PATH("platform_tests"), std::nullopt);
  EXPECT_TRUE(FIND_ON_PATH("sh").has_value());
}

TEST(Process, WindowsProgramsStartThroughWine) {
  RecordingProgram wine("fake-wine", 9);
  test_support::TemporaryDirectory dir;
  fs::path exe = dir.path() / "prog.exe";
  test_support::write_file(exe, "MZ");
  // KORVO_WINE names the program to start in place of wine. Its record therefore begins with the
  // path of the exe, followed by the exe's own argument, and its status 9 is what the caller gets.
  setenv("KORVO_WINE", (wine.dir.path() / "fake-wine").c_str(), 1);
  EXPECT_EQ(spawn_and_wait(exe.string(), {"arg"}), 9);
  unsetenv("KORVO_WINE");
  EXPECT_EQ(test_support::read_file(wine.record), exe.string() + "\narg\nenv=\n");
}

TEST(Process, WindowsCommandLinesQuoteAsTheRunTimeSplits) {
  struct Row { std::vector<std::string> words; const char* line; };
  for (const Row& row : {Row{{"klink", "a.obj"}, "klink a.obj"},
                         {{"prog", "two words"}, "prog \"two words\""},
                         {{"prog", ""}, "prog \"\""},
                         {{"prog", "say \"hi\""}, "prog \"say \\\"hi\\\"\""},
                         {{"prog", "dir\\ end\\"}, "prog \"dir\\ end\\\\\""},
                         {{"prog", "c:\\a\\b"}, "prog c:\\a\\b"}})
    EXPECT_EQ(QUOTE_COMMAND_LINE(row.words), row.line);
}

}  // namespace
