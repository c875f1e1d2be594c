/*
 * Exercises the file calls on real files in temporary directories and checks many of the results
 * with separate helpers. A Unit ties the calls together: an open call sets it, the read, write and
 * position calls take it, and CLOSEF puts it back to CLOSED_UNIT. The open, write and position
 * calls answer 0 on success, while READFA answers the record's length, or -1 when it has no record
 * to give.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/files.h"
#include "run_command.h"

namespace {
namespace fs = std::filesystem;
using namespace platform;

TEST(Files, TextRecordsReadWithEitherLineEnd) {
  test_support::TemporaryDirectory dir;
  test_support::write_file(dir.path() / "in.txt", "first\r\nsecond\n\nlast without end");
  Unit unit = CLOSED_UNIT;
  ASSERT_EQ(OPENR((dir.path() / "in.txt").string(), unit), 0);
  std::string record;
  struct Expect { int length; const char* text; };
  // An empty line answers 0 and the end of the file -1, so a reading loop must test for a negative
  // length, not for zero. The last line counts as a record though no line end follows it.
  for (Expect expect : {Expect{5, "first"}, {6, "second"}, {0, ""}, {16, "last without end"}, {-1, ""}}) {
    EXPECT_EQ(READFA(unit, record), expect.length);
    EXPECT_EQ(record, expect.text);
  }
  EXPECT_EQ(CLOSEF(unit), 0);
  EXPECT_EQ(unit, CLOSED_UNIT);
}

// The position after each line read is the file offset of the next line,
// whatever the line ends, also after a seek back and another read.
TEST(Files, ThePositionFollowsTheLinesRead) {
  test_support::TemporaryDirectory dir;
  const std::string path = (dir.path() / "lines.txt").string();
  test_support::write_file(path, "one\r\ntwo\n\nlast");
  platform::Unit unit;
  ASSERT_EQ(platform::OPENR(path, unit), 0);
  std::string record;
  std::int64_t position = -1;
  ASSERT_EQ(platform::RFPOS(unit, position), 0);
  EXPECT_EQ(position, 0);
  // "one\r\n" takes 5 bytes, "two\n" ends at 9, the bare "\n" at 10 and "last" at 14. The carriage
  // return counts in the position although it is not part of the record.
  const std::int64_t after_each[] = {5, 9, 10, 14};
  for (std::int64_t expected : after_each) {
    ASSERT_GE(platform::READFA(unit, record), 0);
    ASSERT_EQ(platform::RFPOS(unit, position), 0);
    EXPECT_EQ(position, expected) << record;
  }
  EXPECT_EQ(platform::READFA(unit, record), -1);
  // The seek comes after a read has met the end of the file, so it must make the unit readable
  // again as well as move it.
  ASSERT_EQ(platform::FPOS(unit, 5), 0);
  ASSERT_EQ(platform::READFA(unit, record), 3);
  EXPECT_EQ(record, "two");
  ASSERT_EQ(platform::RFPOS(unit, position), 0);
  EXPECT_EQ(position, 9);
  platform::CLOSEF(unit);
}

TEST(Files, WriteNotePositionRewindAndTruncate) {
  test_support::TemporaryDirectory dir;
  std::string name = (dir.path() / "out.txt").string();
  Unit unit = CLOSED_UNIT;
  ASSERT_EQ(OPENW(name, unit), 0);
  EXPECT_EQ(WRITEFA(unit, "alpha"), 0);
  std::int64_t mark = 0;
  EXPECT_EQ(RFPOS(unit, mark), 0);
  EXPECT_EQ(WRITEFA(unit, "beta"), 0);
  // The mark is 6, just past "alpha\n". Going back there and calling EMPTY cuts "beta\n" off, and
  // "gamma\n" takes its place.
  EXPECT_EQ(FPOS(unit, mark), 0);
  EXPECT_EQ(EMPTY(unit), 0);
  EXPECT_EQ(WRITEF(unit, "gamma\n", 6), 0);
  EXPECT_EQ(CLOSEF(unit), 0);
  EXPECT_EQ(test_support::read_file(name), "alpha\ngamma\n");

  // Reading and writing one file: the end is found and bytes read back.
  ASSERT_EQ(OPENRW(name, unit), 0);
  EXPECT_EQ(FPOS_EOF(unit), 0);
  EXPECT_EQ(WRITEF(unit, "!", 1), 0);
  EXPECT_EQ(FPOS(unit, 6), 0);
  char bytes[16];
  std::size_t count = 0;
  // The file now holds 13 bytes, so 7 are left after offset 6. Getting fewer than the 16 asked for
  // is still status 0; count tells how many bytes are valid.
  EXPECT_EQ(READF(unit, bytes, sizeof bytes, count), 0);
  EXPECT_EQ(std::string(bytes, count), "gamma\n!");
  std::string path;
  EXPECT_EQ(GET_PATH(unit, path), 0);
  EXPECT_EQ(path, name);
  EXPECT_EQ(CLOSEF(unit), 0);
}

TEST(Files, FailuresAnswerStatusesNotCrashes) {
  Unit unit = CLOSED_UNIT;
  EXPECT_EQ(OPENR("/no/such/dir/file.for", unit), ENOENT);
  EXPECT_EQ(unit, CLOSED_UNIT);
  EXPECT_NE(OPENR("", unit), 0);
  std::string record;
  for (Unit bad : {Unit(-1), Unit(255), Unit(30000)}) {
    EXPECT_EQ(READFA(bad, record), -1);
    EXPECT_EQ(WRITEFA(bad, "x"), EBADF);
    EXPECT_EQ(FPOS(bad, 0), EBADF);
    // CLOSEF can change the unit it is given, so it gets a copy.
    Unit copy = bad;
    EXPECT_EQ(CLOSEF(copy), EBADF);
  }
  EXPECT_NE(ERASE("/no/such/file"), 0);
  EXPECT_FALSE(UNIXERR(ENOENT).empty());
}

TEST(Files, ExistenceEraseAndResolvedNames) {
  test_support::TemporaryDirectory dir;
  std::string name = (dir.path() / "a.obj").string();
  EXPECT_FALSE(FILE_EXISTS(name));
  test_support::write_file(name, "x");
  EXPECT_TRUE(FILE_EXISTS(name));
  EXPECT_FALSE(FILE_EXISTS(dir.path().string()));  // a directory is not a file
  EXPECT_EQ(ERASE(name), 0);
  EXPECT_FALSE(FILE_EXISTS(name));

  std::string resolved;
  // A relative name is resolved against the current directory, and "sub/.." cancels out.
  EXPECT_EQ(RESOLVE_PATH_NAME("sub/../prog.for", resolved), 0);
  EXPECT_EQ(fs::path(resolved), fs::current_path() / "prog.for");
}

TEST(Files, TemporaryFilesAreUniqueAndRemoved) {
  std::string first, second;
  ASSERT_EQ(TEMP_PATH(first), 0);
  ASSERT_EQ(TEMP_PATH(second), 0);
  EXPECT_NE(first, second);
  // TEMP_PATH creates the file as well as choosing its name, which is why it exists before
  // anything is written to it.
  EXPECT_TRUE(FILE_EXISTS(first));
  REMOVE_TEMPORARY_FILES();
  EXPECT_FALSE(FILE_EXISTS(first));
  EXPECT_FALSE(FILE_EXISTS(second));
}

TEST(Files, SuffixesAreReplacedOrAdded) {
  struct Row { const char* name; const char* suffix; const char* result; };
  // The new suffix may come with or without its dot. Just the part after the last dot is replaced,
  // and a dot before the last slash or backslash belongs to a directory, so "dir.d/prog" gains a
  // suffix and keeps "dir.d" whole.
  for (Row row : {Row{"prog.for", "obj", "prog.obj"},
                  {"PROG.FOR", "lis", "PROG.lis"},
                  {"prog", ".exe", "prog.exe"},
                  {"dir.d/prog", "obj", "dir.d/prog.obj"},
                  {"dir.d\\prog", "obj", "dir.d\\prog.obj"},
                  {"a.b.for", "map", "a.b.map"}})
    EXPECT_EQ(SET_SUFFIX(row.name, row.suffix), row.result) << row.name;
}

}  // namespace
