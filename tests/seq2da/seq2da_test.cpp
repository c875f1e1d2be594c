// seq2da driven through its standard input: the records it writes, byte for
// byte, and every turn of the dialogue.
#include <gtest/gtest.h>

#include <filesystem>

#include "build_paths.h"
#include "run_command.h"

namespace {

namespace fs = std::filesystem;
using test_support::CommandResult;
using test_support::read_file;
using test_support::write_file;

// The prompts end in a space, not a newline, and the answers come from a file that echoes nothing,
// so the captured output holds them back to back on one line.
constexpr const char* LENGTH_PROMPT = "Enter desired record length: ";
constexpr const char* SOURCE_PROMPT = "Enter sequential source (tree)filename: ";
constexpr const char* OUTPUT_PROMPT = "Enter direct access output (tree)filename: ";
// The whole output of a dialogue in which the first answer to each question is accepted; a
// question asked twice breaks the comparison.
const std::string ALL_PROMPTS = std::string(LENGTH_PROMPT) + SOURCE_PROMPT + OUTPUT_PROMPT;

// Runs seq2da in `directory` with `answers` as its standard input.
CommandResult run_seq2da(const fs::path& directory, const std::string& answers, bool win32 = false) {
  // The answers lie in a directory of their own, so that the working directory holds only what the
  // test put there and what seq2da writes. It lasts until the return, when the child has already
  // been waited for.
  test_support::TemporaryDirectory input;
  write_file(input.path() / "answers", answers);
  test_support::Command command;
  if (win32) {
    command.argv = {"wine", (fs::path(test_paths::WIN32_BIN) / "seq2da.exe").string()};
    command.environment = test_support::wine_environment();
  } else {
    command.argv = {(fs::path(test_paths::NATIVE_BIN) / "seq2da").string()};
  }
  command.working_directory = directory;
  command.standard_input = input.path() / "answers";
  CommandResult result = run_command(command);
  // Only the output stream is normalised; the error stream of a Win32 run keeps its own line ends.
  if (win32) result.output = test_support::normalise_line_ends(result.output);
  return result;
}

// One run of the converter. The length is kept as text because a row may hold more than a bare
// number, and the records are the complete bytes expected in out.dat.
struct Conversion {
  const char* label;
  std::string length_answer;
  std::string source;
  std::string records;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Conversion; a failure then shows the label in place of the raw bytes of the struct.
void PrintTo(const Conversion& row, std::ostream* stream) { *stream << row.label; }

// Five lines give five records of ten bytes with nothing between them. "short" gains five blanks,
// "exactly10!" fits, the third line is cut to "this line ", the empty line becomes ten blanks, and
// "last" counts although no newline ends it. The carriage return of the third line lies beyond the
// cut.
const Conversion SHORT_AND_LONG_LINES{"ShortAndLongLines", "10", "short\nexactly10!\nthis line is longer\r\n\nlast",
                                      "short     exactly10!this line           last      "};

class Conversions : public testing::TestWithParam<Conversion> {};

TEST_P(Conversions, RecordsArePaddedOrCutToTheLength) {
  const Conversion& row = GetParam();
  test_support::TemporaryDirectory dir;
  write_file(dir.path() / "src.txt", row.source);
  CommandResult result = run_seq2da(dir.path(), row.length_answer + "\nsrc.txt\nout.dat\n");
  EXPECT_EQ(result.status, 0) << result.error;
  EXPECT_EQ(result.output, ALL_PROMPTS);
  // read_file gives an empty string for a missing file, which would match the EmptySource row, so
  // the file's existence is asserted first.
  ASSERT_TRUE(fs::exists(dir.path() / "out.dat"));
  EXPECT_EQ(read_file(dir.path() / "out.dat"), row.records);
}

// LengthOne turns "ab", an empty line and "c" into "a", a blank and "c". In the free-form row the
// blank line is passed over and 4 is taken from "  4 , 7", so "abcdef" is cut to "abcd". The
// labels become parts of the test names and must stay unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, Conversions,
    testing::Values(SHORT_AND_LONG_LINES,
                    Conversion{"EmptySource", "80", "", ""},
                    Conversion{"LengthOne", "1", "ab\n\nc\n", "a c"},
                    Conversion{"LongestLength", "2000", "x\n", "x" + std::string(1999, ' ')},
                    Conversion{"FreeFormLengthAfterABlankLine", "\n  4 , 7", "abcdef\n", "abcd"}),
    [](const testing::TestParamInfo<Conversion>& info) { return std::string(info.param.label); });

// 2001 is the first length past the upper limit. The twenty-digit number does not fit in 64 bits,
// yet must be reported as out of range and not as something other than a number.
TEST(RecordLength, OutOfRangeOrNotAWholeNumberEndsTheRun) {
  struct Case {
    const char* answer;
    const char* message;
  };
  for (Case row : {Case{"0", "Record length must be positive and < 2001"},
                   Case{"2001", "Record length must be positive and < 2001"},
                   Case{"-5", "Record length must be positive and < 2001"},
                   Case{"99999999999999999999", "Record length must be positive and < 2001"},
                   Case{"abc", "Record length must be a whole number"},
                   Case{"8.5", "Record length must be a whole number"}}) {
    test_support::TemporaryDirectory dir;
    // Only the length is answered. The expected output stops after the message, so a second length
    // prompt or a source prompt would fail the test.
    CommandResult result = run_seq2da(dir.path(), std::string(row.answer) + "\n");
    EXPECT_EQ(result.status, 1) << row.answer;
    EXPECT_EQ(result.output, std::string(LENGTH_PROMPT) + row.message + "\n");
  }
}

// Two source names are refused, one missing and one a directory, and then an output name whose
// directory does not exist. Each refusal repeats only the question at hand; the answers already
// accepted are kept.
TEST(Dialogue, NamesThatCannotBeOpenedAreAskedForAgain) {
  test_support::TemporaryDirectory dir;
  write_file(dir.path() / "src.txt", "abc\n");
  fs::create_directory(dir.path() / "folder");
  CommandResult result = run_seq2da(dir.path(), "4\nnosuch.txt\nfolder\nsrc.txt\nno/such/dir/out.dat\nout.dat\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, std::string(LENGTH_PROMPT) + SOURCE_PROMPT + "Error opening file nosuch.txt\n" +
                               SOURCE_PROMPT + "Error opening file folder\n" + SOURCE_PROMPT + OUTPUT_PROMPT +
                               "Error opening file no/such/dir/out.dat\n" + OUTPUT_PROMPT);
  EXPECT_EQ(read_file(dir.path() / "out.dat"), "abc ");
}

// Only Y or y replaces an existing file; any other answer, a blank one too,
// asks for another name and leaves the file as it was.
TEST(Dialogue, ExistingOutputIsReplacedOnlyAfterYes) {
  // A hundred bytes against the five of the new record: if the old file were written over without
  // being cut, its tail would show in the comparison.
  const std::string old_records(100, 'O');
  for (const char* answer : {"y", "Y", "yes", "n", "N", "", "x"}) {
    // The first letter decides, so "yes" counts as consent. For the blank answer answer[0] is the
    // terminating zero, which makes it a refusal.
    bool yes = answer[0] == 'y' || answer[0] == 'Y';
    test_support::TemporaryDirectory dir;
    write_file(dir.path() / "src.txt", "new\n");
    write_file(dir.path() / "out.dat", old_records);
    // A refusal leads back to the output prompt, so another name must follow in the input; after
    // consent the program reads nothing more.
    std::string answers = std::string("5\nsrc.txt\nout.dat\n") + answer + "\n" + (yes ? "" : "other.dat\n");
    CommandResult result = run_seq2da(dir.path(), answers);
    EXPECT_EQ(result.status, 0) << answer;
    std::string question = "File out.dat exists.  Overwrite it? (Y/N) ";
    EXPECT_EQ(result.output, ALL_PROMPTS + question + (yes ? "" : OUTPUT_PROMPT)) << answer;
    EXPECT_EQ(read_file(dir.path() / "out.dat"), yes ? "new  " : old_records) << answer;
    EXPECT_EQ(fs::exists(dir.path() / "other.dat"), !yes) << answer;
  }
}

// A file that cannot be removed is not written over in place: another name
// is asked for.
TEST(Dialogue, FailedRemovalIsReportedAndAnotherNameAskedFor) {
  const std::string unremovable = "/proc/version";  // a regular file that no one may remove
  // Without this file the overwrite question would never be asked and the test would say nothing
  // about a failed removal.
  ASSERT_TRUE(fs::is_regular_file(unremovable));
  test_support::TemporaryDirectory dir;
  write_file(dir.path() / "src.txt", "abc\n");
  CommandResult result = run_seq2da(dir.path(), "3\nsrc.txt\n" + unremovable + "\ny\nout.dat\n");
  EXPECT_EQ(result.status, 0);
  // The reason that follows the colon is left open; only the text before it and the repeated
  // output prompt after it are fixed.
  std::string prefix = ALL_PROMPTS + "File " + unremovable + " exists.  Overwrite it? (Y/N) Error deleting file " +
                       unremovable + ": ";
  EXPECT_TRUE(result.output.starts_with(prefix)) << result.output;
  EXPECT_TRUE(result.output.ends_with("\n" + std::string(OUTPUT_PROMPT))) << result.output;
  EXPECT_EQ(read_file(dir.path() / "out.dat"), "abc");
}

// The inputs stop after none, one, two and three answers. Because out.dat exists, the last one
// ends at the overwrite question, so the end of input must not pass for consent.
TEST(Dialogue, EndOfInputEndsTheRunWithoutTouchingFiles) {
  for (const char* answers : {"", "10\n", "10\nsrc.txt\n", "10\nsrc.txt\nout.dat\n"}) {
    test_support::TemporaryDirectory dir;
    write_file(dir.path() / "src.txt", "abc\n");
    write_file(dir.path() / "out.dat", "old");
    CommandResult result = run_seq2da(dir.path(), answers);
    EXPECT_EQ(result.status, 1) << answers;
    EXPECT_TRUE(result.output.ends_with("Input ended before the dialogue was complete\n")) << result.output;
    EXPECT_EQ(read_file(dir.path() / "out.dat"), "old");
  }
}

// A request for help shows the usage and asks nothing.
TEST(Help, ShowsTheUsageWithoutTheDialogue) {
  for (const char* request : {"-help", "/help", "-?"}) {
    test_support::TemporaryDirectory dir;
    test_support::Command command;
    // The command names no standard input, so the program gets an empty one; a dialogue started by
    // mistake would end at once instead of hanging the test.
    command.argv = {(fs::path(test_paths::NATIVE_BIN) / "seq2da").string(), request};
    command.working_directory = dir.path();
    CommandResult result = run_command(command);
    EXPECT_EQ(result.status, 0) << request;
    EXPECT_EQ(result.error, "") << request;
    EXPECT_TRUE(result.output.starts_with("Usage: seq2da\n")) << result.output;
    EXPECT_NE(result.output.find("the record length (1 to 2000)"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find(LENGTH_PROMPT), std::string::npos) << result.output;
  }
}

// The source and the expected records are those of the native row, so both builds are held to the
// same bytes, here with an existing file replaced as well.
TEST(Win32Build, ConvertsAndReplacesUnderWine) {
  test_support::TemporaryDirectory dir;
  write_file(dir.path() / "src.txt", SHORT_AND_LONG_LINES.source);
  write_file(dir.path() / "out.dat", std::string(100, 'O'));
  CommandResult result = run_seq2da(dir.path(), "10\nsrc.txt\nout.dat\ny\n", true);
  EXPECT_EQ(result.status, 0) << result.error;
  EXPECT_EQ(result.output, ALL_PROMPTS + "File out.dat exists.  Overwrite it? (Y/N) ");
  // The file is compared without normalising line ends, so a carriage return slipped into the
  // records would be seen.
  EXPECT_EQ(read_file(dir.path() / "out.dat"), SHORT_AND_LONG_LINES.records);
}


// The file that seq2da writes is the one a compiled program reads by
// direct access: the records read back in reverse order.
TEST(Win32Build, AFortranProgramReadsTheRecordsBack) {
  test_support::TemporaryDirectory dir;
  write_file(dir.path() / "src.txt", SHORT_AND_LONG_LINES.source);
  CommandResult converted = run_seq2da(dir.path(), "10\nsrc.txt\nout.dat\n");
  ASSERT_EQ(converted.status, 0) << converted.error;
  // RECL=10 must equal the length given to seq2da, and the loop's 5 the number of records. Reading
  // from the last to the first shows that a record is found by its number and not by its place in
  // a sequential read.
  write_file(dir.path() / "readda.for",
             "      PROGRAM READDA\n"
             "      CHARACTER*10 LINE\n"
             "      OPEN (UNIT=7, FILE='out.dat', ACCESS='DIRECT', FORM='FORMATTED',\n"
             "     &      RECL=10, STATUS='OLD')\n"
             "      DO 10 I = 5, 1, -1\n"
             "        READ (7, '(A)', REC=I) LINE\n"
             "        WRITE (6, '(I2,1X,A)') I, LINE\n"
             "   10 CONTINUE\n"
             "      END\n");
  test_support::Command compile{{(fs::path(test_paths::NATIVE_BIN) / "korvo").string(), "readda.for"}, dir.path()};
  CommandResult compiled = run_command(compile);
  ASSERT_EQ(compiled.status, 0) << compiled.output << compiled.error;
  test_support::Command run{{"wine", (dir.path() / "readda.exe").string()}, dir.path()};
  run.environment = test_support::wine_environment();
  CommandResult result = run_command(run);
  EXPECT_EQ(result.status, 0) << result.error;
  // I2 and 1X put the number in two columns and a blank after it, then come the ten characters of
  // the record. Record 4, the empty source line, is ten blanks.
  EXPECT_EQ(test_support::normalise_line_ends(result.output),
            " 5 last      \n 4           \n 3 this line \n 2 exactly10!\n 1 short     \n");
}

}  // namespace
