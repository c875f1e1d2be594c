// blkgen run as a program: golden include files and headers from fixture
// descriptions, the statement limits, the failures, and the files that a run
// must leave alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "build_paths.h"
#include "run_command.h"

namespace {

namespace fs = std::filesystem;
using test_support::CommandResult;
using test_support::read_file;
using test_support::write_file;

// Runs the blkgen executable in temporary directories and judges it by exit status, console output
// and the files it leaves behind. Most tests write or copy a description, call run_blkgen, and
// then compare the result with golden fixtures or with statements rebuilt by lines_of and
// statements_of. Generated C headers are also passed to gcc, which turns layout expectations into
// compile errors. Each test works in a fresh directory, so exact listings of its contents can show
// that nothing extra was written.
constexpr std::string_view GENERATED_FROM = "C     File generated from ";

fs::path fixtures() { return fs::path(test_paths::SOURCE_DIR) / "tests/blkgen/fixtures"; }

// The golden files are copied along with the descriptions, so tests name their outputs out.* and
// compare them with the originals under fixtures(). The copy is flat and expects no file of the
// same name in the target.
void copy_fixtures(const fs::path& to) {
  for (const auto& entry : fs::directory_iterator(fixtures())) fs::copy_file(entry.path(), to / entry.path().filename());
}

CommandResult run_blkgen(const fs::path& directory, const std::vector<std::string>& words, bool win32 = false,
                         std::vector<std::pair<std::string, std::string>> environment = {}) {
  test_support::Command command;
  if (win32) {
    // The Windows build is started through wine, so the program's path becomes the first argument
    // and the words of the test follow it.
    command.argv = {"wine", (fs::path(test_paths::WIN32_BIN) / "blkgen.exe").string()};
    command.environment = test_support::wine_environment();
  } else {
    command.argv = {(fs::path(test_paths::NATIVE_BIN) / "blkgen").string()};
  }
  command.argv.insert(command.argv.end(), words.begin(), words.end());
  command.working_directory = directory;
  // Added after the wine settings, so a test can supply its own variables for either build.
  command.environment.insert(command.environment.end(), environment.begin(), environment.end());
  return run_command(command);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  // Line ends are normalised first, which lets one golden text serve both builds. A final newline
  // adds no empty last line.
  std::istringstream stream(test_support::normalise_line_ends(text));
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The generated include file against its golden form, whose first line holds
// the place of the description's full path.
void expect_include_file(const fs::path& generated, const std::string& golden_name, std::string_view description) {
  std::vector<std::string> actual = lines_of(read_file(generated));
  std::vector<std::string> golden = lines_of(read_file(fixtures() / golden_name));
  // The first element is used on the next line and skipped after that, so an empty output has to
  // stop the helper here.
  ASSERT_FALSE(actual.empty());
  // The middle of this line is the full path, which differs with each temporary directory; only
  // its fixed start and the description's name at its end are compared.
  EXPECT_TRUE(actual[0].starts_with(GENERATED_FROM) && actual[0].ends_with(description)) << actual[0];
  EXPECT_EQ(std::vector(actual.begin() + 1, actual.end()), std::vector(golden.begin() + 1, golden.end()));
}

void expect_compiles(const fs::path& directory, const std::string& c_file) {
  // Only the syntax is checked and no object file is left in the directory. The language is named
  // explicitly because gcc would otherwise treat a .h argument as a header to precompile.
  test_support::Command gcc{{"gcc", "-fsyntax-only", "-x", "c", c_file}, directory};
  CommandResult compiled = run_command(gcc);
  EXPECT_EQ(compiled.status, 0) << c_file << ":\n" << compiled.error;
}

// A set makes the comparison independent of the order in which the directory is listed.
std::set<std::string> files_in(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

TEST(Golden, IncludeFileAndHeadersInBothNamingModes) {
  test_support::TemporaryDirectory dir;
  copy_fixtures(dir.path());
  CommandResult result = run_blkgen(dir.path(), {"mesh.txt", "out.inc", "out.h"});
  ASSERT_EQ(result.status, 0) << result.output << result.error;
  EXPECT_EQ(result.output, "mesh.txt\n");
  // Here the whole first line is checked: the path must be absolute and resolved although the
  // command line gave just mesh.txt. The helper below looks only at how that line begins and ends.
  EXPECT_EQ(lines_of(read_file(dir.path() / "out.inc"))[0],
            std::string(GENERATED_FROM) + fs::canonical(dir.path() / "mesh.txt").string());
  expect_include_file(dir.path() / "out.inc", "mesh.inc", "mesh.txt");
  // Unlike the include file, the header is compared as a whole text, line ends included.
  EXPECT_EQ(read_file(dir.path() / "out.h"), read_file(fixtures() / "mesh.h"));
  expect_compiles(dir.path(), "out.h");

  // The switch is given in capitals here and in small letters in other tests, so both spellings
  // must be accepted.
  ASSERT_EQ(run_blkgen(dir.path(), {"mesh.txt", "out.inc", "out_nt.h", "/NT"}).status, 0);
  EXPECT_EQ(read_file(dir.path() / "out_nt.h"), read_file(fixtures() / "mesh_nt.h"));
  expect_compiles(dir.path(), "out_nt.h");
}

TEST(Golden, NoHeaderWordWritesNoHeader) {
  test_support::TemporaryDirectory dir;
  copy_fixtures(dir.path());
  std::set<std::string> before = files_in(dir.path());
  // With no header name before it, /nt stands in the place of the third word and must not be taken
  // for the name of a header. Comparing the directory listings shows that no such file appears.
  ASSERT_EQ(run_blkgen(dir.path(), {"mesh.txt", "out.inc", "/nt"}).status, 0);
  expect_include_file(dir.path() / "out.inc", "mesh.inc", "mesh.txt");
  before.insert("out.inc");
  EXPECT_EQ(files_in(dir.path()), before);
}

// The generated statements with their continuation lines joined: each
// statement's text from column 7 on.
std::vector<std::string> statements_of(const std::vector<std::string>& lines) {
  std::vector<std::string> statements;
  for (const std::string& line : lines) {
    // Fixed-form Fortran ignores what stands after column 72, so text beyond it would be lost to
    // the compiler without a message.
    EXPECT_LE(line.size(), 72u) << line;
    // A mark in column 6 continues the statement before. Both branches take the text from column
    // 7, and lines that start otherwise, such as C comments, are left out.
    if (line.starts_with("     +"))
      statements.back() += line.substr(6);
    else if (line.starts_with("      "))
      statements.push_back(line.substr(6));
  }
  return statements;
}

// For example, prefix M, numbers 1 to 3 and suffix (2) give M1(2),M2(2),M3(2).
std::string name_list(std::string_view prefix, int first, int last, std::string_view suffix = "") {
  std::string list;
  for (int i = first; i <= last; ++i)
    list += (i > first ? "," : "") + std::string(prefix) + std::to_string(i) + std::string(suffix);
  return list;
}

TEST(Statements, LongListsSplitIntoStatementsAndContinuationLines) {
  test_support::TemporaryDirectory dir;
  std::string description;
  // Three of the lists are one item longer than a single statement takes in the expected output:
  // 62 typed names split as 61 and 1, 42 parameters as 41 and 1, 41 block members as 40 and 1. The
  // 42 INTEGER*4 names and the 30 externals each stay in one statement.
  for (int i = 1; i <= 62; ++i) description += "V" + std::to_string(i) + " - REAL*4\n";
  for (int i = 1; i <= 42; ++i) description += "K" + std::to_string(i) + " PARAMETER INTEGER*4 " + std::to_string(i) + "\n";
  for (int i = 1; i <= 41; ++i) description += "M" + std::to_string(i) + "(2) /BLK/\n";
  for (int i = 1; i <= 30; ++i) description += "ROUTINE" + std::to_string(i) + " EXTERNAL\n";
  write_file(dir.path() / "lists.txt", description);
  ASSERT_EQ(run_blkgen(dir.path(), {"lists.txt", "lists.inc"}).status, 0);

  std::string parameters;
  for (int i = 1; i <= 41; ++i) parameters += (i > 1 ? "," : "") + ("K" + std::to_string(i)) + "=" + std::to_string(i);
  // The order is part of the expectation: INTEGER*4 comes before REAL*4 although the V names are
  // described first. The M names have no type, so they appear only in their COMMON statements.
  std::vector<std::string> expected{
      "INTEGER*4 " + name_list("K", 1, 42),
      "REAL*4 " + name_list("V", 1, 61),
      "REAL*4 V62",
      "PARAMETER(" + parameters + ")",
      "PARAMETER(K42=42)",
      "EXTERNAL " + name_list("ROUTINE", 1, 30),
      "COMMON/BLK/ " + name_list("M", 1, 40, "(2)"),
      "COMMON/BLK/ M41(2)",
  };
  EXPECT_EQ(statements_of(lines_of(read_file(dir.path() / "lists.inc"))), expected);
}

TEST(Statements, LongWordsAreNeverCut) {
  test_support::TemporaryDirectory dir;
  std::string long_name = "A_NAME_OF_FORTY_FIVE_CHARACTERS_IN_ONE_BLOCKS";
  // At 94 characters this name is longer than the 66 columns from 7 to 72, so it has to run over
  // continuation lines. The joined text then shows whether a character was dropped or added.
  std::string huge_name = "EXT_" + std::string(90, 'Q');
  // With its parentheses this is 72 characters, again more than one line's statement field can
  // hold.
  std::string dimensions = "(" + std::string(70, '9') + ")";
  write_file(dir.path() / "long.txt", long_name + dimensions + " /BLOCK_WITH_A_RATHER_LONG_NAME/ REAL*8\n" +
                                          huge_name + " EXTERNAL\n");
  ASSERT_EQ(run_blkgen(dir.path(), {"long.txt", "long.inc", "long.h", "/nt"}).status, 0);
  // A keyword whose first item goes on a continuation line ends its own line
  // without the blank; fixed form ignores blanks there.
  std::vector<std::string> expected{"REAL*8 " + long_name, "EXTERNAL" + huge_name,
                                    "COMMON/BLOCK_WITH_A_RATHER_LONG_NAME/" + long_name + dimensions};
  EXPECT_EQ(statements_of(lines_of(read_file(dir.path() / "long.inc"))), expected);
  std::string header = read_file(dir.path() / "long.h");
  // The header has no column limit to respect, so the 70 digits must appear there in one unbroken
  // piece.
  EXPECT_NE(header.find("   double _x2[" + std::string(70, '9') + "];"), std::string::npos) << header;
  // The macro lets C code use the lower-case variable name for a member of the block's structure,
  // here _x2. The long names must come through whole on both sides of it.
  EXPECT_NE(header.find("#define a_name_of_forty_five_characters_in_one_blocks BLOCK_WITH_A_RATHER_LONG_NAME_._x2"),
            std::string::npos)
      << header;
}

// A chain of `depth` files below the description, the deepest one declaring X.
CommandResult run_include_chain(const fs::path& directory, int depth) {
  // With depth 2, chain0 includes chain1, chain1 includes chain2, and chain2 declares X; the
  // description itself is not counted in the depth.
  write_file(directory / "chain0.txt", "#INCLUDE chain1.txt\n");
  for (int level = 1; level < depth; ++level)
    write_file(directory / ("chain" + std::to_string(level) + ".txt"),
               "#INCLUDE chain" + std::to_string(level + 1) + ".txt\n");
  write_file(directory / ("chain" + std::to_string(depth) + ".txt"), "X - REAL*4\n");
  return run_blkgen(directory, {"chain0.txt", "chain.inc"});
}

TEST(Includes, NestTenDeepButNoDeeper) {
  test_support::TemporaryDirectory dir;
  ASSERT_EQ(run_include_chain(dir.path(), 10).status, 0);
  EXPECT_EQ(statements_of(lines_of(read_file(dir.path() / "chain.inc"))), std::vector<std::string>{"REAL*4 X"});
  // The same directory is used again: chain10.txt, which declared X a moment ago, is overwritten
  // with an include of the new chain11.txt. One more level is thus the only difference between the
  // two runs.
  CommandResult deeper = run_include_chain(dir.path(), 11);
  EXPECT_EQ(deeper.status, 1);
  EXPECT_EQ(deeper.error, "More than 10 nested include files\n");
}

// COMMON storage has no gaps, so neither may the structure that describes it.
TEST(Header, StructureHasTheLayoutOfTheCommonBlock) {
  test_support::TemporaryDirectory dir;
  write_file(dir.path() / "mixed.txt", "C /MIXED/ CHARACTER\nI /MIXED/ INTEGER*4\nD(0:2) /MIXED/ REAL*8\n");
  ASSERT_EQ(run_blkgen(dir.path(), {"mixed.txt", "mixed.inc", "mixed.h"}).status, 0);
  // The assertions are evaluated by the compiler, so a wrong layout shows up as a failed
  // compilation and nothing has to be run. The function also checks that the macro d reaches an
  // array of double.
  write_file(dir.path() / "layout.c",
             "#include <stddef.h>\n#include \"mixed.h\"\n"
             "_Static_assert(offsetof(struct _x1, _x4) == 1, \"I follows C at once\");\n"
             "_Static_assert(offsetof(struct _x1, _x5) == 5, \"D follows I at once\");\n"
             "_Static_assert(sizeof(struct _x1) == 29, \"no padding at the end\");\n"
             "double *first_d(void) { return &d[0]; }\n");
  expect_compiles(dir.path(), "layout.c");
}

TEST(Header, MemberWithoutCTypeIsMarked) {
  test_support::TemporaryDirectory dir;
  // N has no type at all, while L has a Fortran type that the header does not translate; both must
  // get the same marker.
  write_file(dir.path() / "untyped.txt", "N /BLK/\nL /BLK/ LOGICAL*1\n");
  ASSERT_EQ(run_blkgen(dir.path(), {"untyped.txt", "untyped.inc", "untyped.h"}).status, 0);
  std::vector<std::string> header = lines_of(read_file(dir.path() / "untyped.h"));
  // Guards the fixed indexes below, which would otherwise read past the end of a short header.
  ASSERT_GE(header.size(), 6u);
  EXPECT_EQ(header[1], "   xxx _x3;");
  EXPECT_EQ(header[3], "   xxx _x4;");
  // No type: the name is in no type statement, only in its block.
  EXPECT_EQ(statements_of(lines_of(read_file(dir.path() / "untyped.inc"))),
            (std::vector<std::string>{"LOGICAL*1 L", "COMMON/BLK/ N,L"}));
}

struct FailureCase {
  // It also becomes the last part of the test's name, so it must be unique and made of letters,
  // digits and underscores.
  const char* label;
  std::string description;
  std::vector<std::string> words;  // after the description and destination names
  // Zero marks a description that must be accepted; the test then expects the include file to
  // exist.
  int status;
  const char* output;  // expected on standard output, after the first line
  const char* error;   // expected at the start of the error output
};

// GoogleTest finds this overload by its name and prints the label in messages instead of the bytes
// of the structure.
void PrintTo(const FailureCase& row, std::ostream* stream) { *stream << row.label; }

// `count` lines made from `pattern`, each with its number in place of '#'.
std::string numbered_lines(int count, std::string_view pattern) {
  // Two lines of the pattern N# /B#/ give N1 /B1/ and N2 /B2/; each # in a line receives the same
  // number, counted from 1.
  std::string text;
  for (int i = 1; i <= count; ++i) {
    for (char c : pattern) text += c == '#' ? std::to_string(i) : std::string(1, c);
    text += '\n';
  }
  return text;
}

class Failures : public testing::TestWithParam<FailureCase> {};

TEST_P(Failures, ReportedWithStatus) {
  const FailureCase& row = GetParam();
  test_support::TemporaryDirectory dir;
  write_file(dir.path() / "d.txt", row.description);
  // Written for each row, though only one includes it. Since it includes itself, the nesting limit
  // is what has to end that run.
  write_file(dir.path() / "self.txt", "#INCLUDE self.txt\n");
  std::vector<std::string> words{"d.txt", "d.inc"};
  words.insert(words.end(), row.words.begin(), row.words.end());
  CommandResult result = run_blkgen(dir.path(), words);
  EXPECT_EQ(result.status, row.status) << result.output << result.error;
  // The description's name is printed before any line is judged, so it is expected even when the
  // run fails. Standard output is compared in full.
  EXPECT_EQ(result.output, std::string("d.txt\n") + row.output);
  // Only the start is compared, because a message such as the one for a missing include file goes
  // on with a reason after the colon.
  EXPECT_TRUE(result.error.starts_with(row.error)) << result.error;
  // A failed run writes no output, whole or half: only a good one does.
  for (const std::string& output : {std::string("d.inc"), std::string("d.h")})
    if (row.status != 0) {
      EXPECT_FALSE(fs::exists(dir.path() / output)) << output;
    }
  // This also covers the accepted row, where the include file must really have been written.
  EXPECT_EQ(fs::exists(dir.path() / "d.inc"), row.status == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Failures,
    testing::Values(
        FailureCase{"NameOnly", ".TOP\nC\n.VARIABLES\nA\n", {}, 1, "Corrupt line at 4\n", ""},
        FailureCase{"ParameterWithoutValue", "N PARAMETER INTEGER*4\n", {}, 1, "Corrupt line at 1\n", ""},
        FailureCase{"LineEmptiedByComment", "A /B/ REAL*4\n   /* nothing left\n", {}, 1, "Corrupt line at 2\n", ""},
        FailureCase{"BlockWordWithoutClosingSlash", "A /B REAL*4\n", {}, 1, "Corrupt line at 1\n", ""},
        FailureCase{"UnbalancedDimensions", "A(10,20 /B/ REAL*4\n", {"d.h"}, 1, "", "BAD ARRAY SYNTAX"},
        FailureCase{"UnbalancedDimensionsWithoutHeader", "A(10,20 /B/ REAL*4\n", {}, 0, "", ""},
        FailureCase{"MissingInclude", "#INCLUDE nosuch.txt\n", {}, 1, "", "Opening include file nosuch.txt: "},
        FailureCase{"IncludeNestedTooDeeply", "#INCLUDE self.txt\n", {}, 1, "", "More than 10 nested include files"},
        FailureCase{"TooManyBlocks", numbered_lines(21, "N# /B#/"), {}, 1, "", "Too many common blocks"},
        FailureCase{"TooManyNames", numbered_lines(5001, "N# - REAL*4"), {}, 1, "", "More than 5000 names"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.label); });

// A request for help shows the usage on standard output and writes no file.
TEST(Help, ShowsTheUsageAndWritesNothing) {
  // The last request has a description and a destination before the switch, so help must win over
  // a normal run. No desc.txt exists, and an attempt to open it would show up in the status or the
  // error output.
  const std::vector<std::vector<std::string>> requests = {
      {"-help"}, {"/help"}, {"-?"}, {"desc.txt", "out.ins", "-help"}};
  for (const std::vector<std::string>& words : requests) {
    test_support::TemporaryDirectory dir;
    CommandResult result = run_blkgen(dir.path(), words);
    EXPECT_EQ(result.status, 0) << words.back();
    EXPECT_EQ(result.error, "") << words.back();
    EXPECT_TRUE(
        result.output.starts_with("Usage: blkgen description-file destination-file [header-file [/nt]]\n"))
        << result.output;
    // Looks for the line that explains the switch, as the usage line above it mentions /nt in
    // brackets only.
    EXPECT_NE(result.output.find("\n  /nt "), std::string::npos) << result.output;
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

TEST(Failures, MissingOrUnreadableDescription) {
  test_support::TemporaryDirectory dir;
  CommandResult missing = run_blkgen(dir.path(), {"nosuch.txt", "out.inc"});
  // The parent process receives only the low eight bits of an exit status.
  EXPECT_EQ(missing.status, 255);  // -1
  EXPECT_EQ(missing.error, "Cannot open source file\n");
  EXPECT_FALSE(fs::exists(dir.path() / "out.inc"));

  // A directory exists under the given name but cannot be read as text. It has to be reported
  // differently from a missing file, in both message and status.
  fs::create_directory(dir.path() / "folder");
  CommandResult folder = run_blkgen(dir.path(), {"folder", "out.inc"});
  EXPECT_EQ(folder.status, 1);
  EXPECT_TRUE(folder.error.starts_with("Opening source file: ")) << folder.error;

  // One word is too few. The usage text then goes to the error output with status 1, whereas a
  // request for help prints it on standard output with status 0.
  CommandResult usage = run_blkgen(dir.path(), {"only-one-word"});
  EXPECT_EQ(usage.status, 1);
  EXPECT_TRUE(usage.error.starts_with("Usage: blkgen ")) << usage.error;
}

// An output that is the description, or a file that it includes, would be
// emptied before it is read.
TEST(Outputs, NeverEmptyTheDescriptionOrAFileItIncludes) {
  struct Case {
    std::vector<std::string> words;
    const char* error;
  };
  // Several rows spell one file in two ways, such as new.inc and sub/../new.inc, so comparing the
  // words as text would miss them. For new.inc there is not even an existing file to compare by
  // identity.
  for (const Case& row : {Case{{"d.txt", "d.txt"}, "The destination file is the description file itself"},
                          Case{{"d.txt", "./sub/../d.txt"}, "The destination file is the description file itself"},
                          Case{{"d.txt", "out.inc", "d.txt"}, "The C header file is the description file itself"},
                          Case{{"d.txt", "out.inc", "out.inc"}, "The C header file is the destination file"},
                          // Outputs that do not exist yet, spelled alike or apart.
                          Case{{"d.txt", "new.inc", "new.inc"}, "The C header file is the destination file"},
                          Case{{"d.txt", "new.inc", "./new.inc"}, "The C header file is the destination file"},
                          Case{{"d.txt", "new.inc", "sub/../new.inc"}, "The C header file is the destination file"},
                          Case{{"d.txt", "part.txt"}, "Include file part.txt is an output file of this run"}}) {
    // A new directory for each row keeps a file changed by one run from affecting the next.
    test_support::TemporaryDirectory dir;
    // The paths through sub/.. can be resolved only if the directory exists.
    fs::create_directory(dir.path() / "sub");
    std::string description = ".TOP\n#INCLUDE part.txt\n.VARIABLES\nA /B/ REAL*4\n";
    write_file(dir.path() / "d.txt", description);
    // An earlier output stands ready so that the test can see whether a refused run has already
    // emptied it.
    write_file(dir.path() / "out.inc", "kept\n");
    write_file(dir.path() / "part.txt", "C part\n");
    CommandResult result = run_blkgen(dir.path(), row.words);
    EXPECT_EQ(result.status, 1) << row.error;
    EXPECT_EQ(result.error, std::string(row.error) + "\n");
    EXPECT_EQ(read_file(dir.path() / "d.txt"), description);
    if (row.words[1] != "part.txt") {
      EXPECT_EQ(read_file(dir.path() / "part.txt"), "C part\n");
      EXPECT_EQ(read_file(dir.path() / "out.inc"), "kept\n");
    }
    // None of these runs succeeds, so a destination that was absent before must still be absent.
    EXPECT_FALSE(fs::exists(dir.path() / "new.inc")) << row.error;
  }
}

// The ".BOTTOM" lines wait in a scratch file of a unique name in the
// temporary directory, removed after a good run and after a failed one.
TEST(Outputs, ScratchFileIsUniqueAndRemoved) {
  test_support::TemporaryDirectory dir;
  test_support::TemporaryDirectory temporary;
  // Pointing TMPDIR to a directory of the test's own means that anything found there afterwards
  // was left by blkgen and not by another program.
  std::vector<std::pair<std::string, std::string>> environment{{"TMPDIR", temporary.path().string()}};
  write_file(dir.path() / "F@0000", "a file of the user's\n");
  write_file(dir.path() / "good.txt", "A - REAL*4\n.BOTTOM\n      END\n");
  // The .BOTTOM section comes first, so its line has already been set aside when the bare A stops
  // the run as a corrupt line. The removal is thus tested on the failure path too.
  write_file(dir.path() / "bad.txt", ".BOTTOM\n      END\n.VARIABLES\nA\n");

  ASSERT_EQ(run_blkgen(dir.path(), {"good.txt", "good.inc"}, false, environment).status, 0);
  // The line set aside must come back after the generated statements, as the last line of the
  // output.
  EXPECT_EQ(lines_of(read_file(dir.path() / "good.inc")).back(), "      END");
  EXPECT_EQ(run_blkgen(dir.path(), {"bad.txt", "bad.inc"}, false, environment).status, 1);

  EXPECT_EQ(read_file(dir.path() / "F@0000"), "a file of the user's\n");
  // The failed run leaves neither its output nor a temporary of it.
  EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"F@0000", "good.txt", "good.inc", "bad.txt"}));
  // Nothing is cleared between the two runs, so this one check covers both.
  EXPECT_TRUE(files_in(temporary.path()).empty());
}

TEST(Win32Build, GivesTheSameFilesUnderWine) {
  test_support::TemporaryDirectory dir;
  copy_fixtures(dir.path());
  CommandResult result = run_blkgen(dir.path(), {"mesh.txt", "out.inc", "out.h"}, true);
  ASSERT_EQ(result.status, 0) << result.output << result.error;
  EXPECT_EQ(test_support::normalise_line_ends(result.output), "mesh.txt\n");
  expect_include_file(dir.path() / "out.inc", "mesh.inc", "mesh.txt");
  // Only the generated side is normalised; the golden header must therefore be stored with plain
  // LF line ends. Using the fixtures of the native test holds both builds to the same text.
  EXPECT_EQ(test_support::normalise_line_ends(read_file(dir.path() / "out.h")), read_file(fixtures() / "mesh.h"));
}

}  // namespace
