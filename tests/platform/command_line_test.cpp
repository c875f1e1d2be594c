/*
 * Drives the command-line, environment and wildcard calls of the platform layer with known inputs.
 * The argument calls share one read position: SET_COMMAND_LINE supplies the words, CMNAM and CMNUM
 * move forward through them and CMNAMR goes back, so the expectations of the first test depend on
 * their order. A wildcard search keeps its state in a WildcardSearch object instead, which a first
 * call starts and further calls step through.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/command_line.h"
#include "run_command.h"

namespace {
using namespace platform;

TEST(CommandLine, ArgumentsInOrderThenBlankAndRewind) {
  const char* words[] = {"korvo", "prog.for", "/check", "4096", "0x10", "12x"};
  // The count of 6 includes the program name, so CMNARGS answers 5.
  SET_COMMAND_LINE(6, const_cast<char**>(words));
  EXPECT_EQ(CMNARGS(), 5);
  EXPECT_EQ(CMPROGNM(), "korvo");
  EXPECT_EQ(CMNAM(), "prog.for");
  EXPECT_EQ(CMNAM(), "/check");
  long value = 0;
  EXPECT_EQ(CMNUM(value), 0);
  EXPECT_EQ(value, 4096);
  EXPECT_EQ(CMNUM(value), 0);
  EXPECT_EQ(value, 16);
  EXPECT_NE(CMNUM(value), 0);  // "12x" is not a number
  EXPECT_NE(CMNUM(value), 0);  // nothing left
  // The empty name shows that the failed number reads used "12x" up; otherwise it would come back
  // here.
  EXPECT_EQ(CMNAM(), "");
  // The rewind goes to the first argument, not to the program name.
  CMNAMR();
  EXPECT_EQ(CMNAM(), "prog.for");
}

TEST(CommandLine, ProgramDirectoryIsWhereTheTestRuns) {
  std::string directory = extract_path();
  ASSERT_FALSE(directory.empty());
  EXPECT_EQ(directory.back(), '/');
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(directory) / "platform_tests"));
}

TEST(CommandLine, Environment) {
  setenv("KORVO_TEST_VARIABLE", "value", 1);
  EXPECT_EQ(GETENV("KORVO_TEST_VARIABLE"), "value");
  unsetenv("KORVO_TEST_VARIABLE");
  EXPECT_EQ(GETENV("KORVO_TEST_VARIABLE"), std::nullopt);
}

TEST(Wildcards, PatternsMatchWithoutRegardToCase) {
  struct Row { const char* pattern; const char* name; bool match; };
  for (Row row : {Row{"*.for", "prog.for", true}, {"*.for", "PROG.FOR", true}, {"*.for", "prog.f", false},
                  {"p?og.*", "prog.obj", true}, {"p?og.*", "pog.obj", false}, {"*", "", true},
                  {"a*b*c", "aXbYbZc", true}, {"a*b*c", "aXbYbZ", false}, {"", "x", false}})
    EXPECT_EQ(WILDCARD_MATCH(row.pattern, row.name), row.match) << row.pattern << " / " << row.name;
}

TEST(Wildcards, SearchGivesSortedNamesWithTheDirectoryKept) {
  test_support::TemporaryDirectory dir;
  for (const char* name : {"b.for", "a.FOR", "c.f", "z.for"}) test_support::write_file(dir.path() / name, "");
  std::filesystem::create_directory(dir.path() / "d.for");  // directories never match
  WildcardSearch search;
  std::string prefix = dir.path().string() + "/";
  std::string name;
  std::vector<std::string> found;
  // A negative status ends the search, and also reports that nothing matched or that the directory
  // is missing.
  for (int status = search.getfirstfilename(prefix + "*.for", name); status >= 0;
       status = search.getnextfilename(name))
    found.push_back(name);
  EXPECT_EQ(found, (std::vector<std::string>{prefix + "a.FOR", prefix + "b.for", prefix + "z.for"}));
  EXPECT_LT(search.getfirstfilename(prefix + "*.none", name), 0);
  EXPECT_LT(search.getfirstfilename("/no/such/dir/*.for", name), 0);
}

}  // namespace
