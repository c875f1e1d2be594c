// The object librarian: archives of the compiler's objects, read by the
// mingw tools and byte by byte, archives as inputs, and the inputs and
// outputs it refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "compiler/driver/compiler_state.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/emit/object_output.h"
#include "object_fixture.h"
#include "run_command.h"

namespace {

using namespace korvo;
using compiler_test::Bytes;

constexpr std::int32_t RET_OP = 259;

std::uint32_t big_endian(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}
std::uint32_t little_endian(const Bytes& b, std::size_t at, int width = 4) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | b[at + static_cast<std::size_t>(i)];
  return value;
}
std::string text_at(const Bytes& b, std::size_t at, std::size_t size) {
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                     b.begin() + static_cast<std::ptrdiff_t>(at + size));
}

class Librarian : public compiler_test::ObjectTest {
 protected:
  // One object per list of routines, written one after the other into
  // the file, as "mklib" writes a file's units.
  void objects(const std::string& file, const std::vector<std::vector<std::string>>& units) {
    OPTIONS.mklib = 1;
    ASSERT_EQ(OPEN_OBJECT_FILE(path(file).string()), 0);
    for (const std::vector<std::string>& routines : units) {
      for (const std::string& routine : routines) {
        routine_symbol(routine);
        EMIT_OP(RET_OP);
      }
      WRITE_UNIT_OBJECT();
    }
    CLOSE_OBJECT_FILE(true);
  }
  std::int32_t make(const std::vector<std::string>& inputs, const std::string& archive = "out.lib") {
    compiler_test::InDirectory here(directory.path());
    return MAKE_LIBRARY(inputs, archive);
  }
};

TEST_F(Librarian, AnArchiveOfTheCompilersObjects) {
  const mode_t saved_mask = umask(027);
  objects("units.obj", {{"ONE"}, {"TWO"}, {"NINECHARS"}});  // the last object has an odd size
  objects("a_long_object_name.obj", {{"LONGNAMED", "ALSO"}});
  ASSERT_EQ(make({"units.obj", "a_long_object_name.obj"}), 1);
  EXPECT_EQ(console(), "Creating archive: out.lib\n");

  EXPECT_EQ(tool_output({"i686-w64-mingw32-ar", "t", "out.lib"}),
            "units.obj\nunits.obj\nunits.obj\na_long_object_name.obj\n");
  std::string index = tool_output({"i686-w64-mingw32-nm", "-s", "out.lib"});
  for (const char* line : {"_ONE in units.obj", "_TWO in units.obj", "_NINECHARS in units.obj",
                           "_LONGNAMED in a_long_object_name.obj", "_ALSO in a_long_object_name.obj"})
    EXPECT_NE(index.find(line), std::string::npos) << line << "\n" << index;

  Bytes archive = compiler_test::read_bytes(path("out.lib"));
  ASSERT_EQ(text_at(archive, 0, 8), "!<arch>\n");
  // The first linker member: symbols in member order, big-endian offsets.
  ASSERT_EQ(text_at(archive, 8, 16), "/               ");
  EXPECT_EQ(big_endian(archive, 68), 5u);
  std::vector<std::uint32_t> offsets;
  for (std::size_t i = 0; i < 5; ++i) offsets.push_back(big_endian(archive, 72 + 4 * i));
  EXPECT_EQ(text_at(archive, 92, 20), std::string("_ONE\0_TWO\0_NINECHARS", 20));
  // Every member header starts at an even offset, with the member's true
  // size, the long name by its place in the long-names member.
  std::vector<std::uint32_t> members;
  std::size_t second = 8 + 60 + 4 + 4 * 5 + (5 + 5 + 11 + 11 + 6);
  second += second & 1;
  ASSERT_EQ(text_at(archive, second, 16), "/               ");
  EXPECT_EQ(little_endian(archive, second + 60), 4u);
  for (std::size_t m = 0; m < 4; ++m) members.push_back(little_endian(archive, second + 64 + 4 * m));
  EXPECT_EQ(offsets,
            (std::vector<std::uint32_t>{members[0], members[1], members[2], members[3], members[3]}));
  // Sorted: _ALSO, _LONGNAMED, _NINECHARS, _ONE, _TWO.
  std::size_t sorted = second + 64 + 16 + 4;
  EXPECT_EQ(little_endian(archive, sorted - 4), 5u);
  std::vector<std::uint32_t> numbers;
  for (std::size_t i = 0; i < 5; ++i) numbers.push_back(little_endian(archive, sorted + 2 * i, 2));
  EXPECT_EQ(numbers, (std::vector<std::uint32_t>{4, 4, 3, 1, 2}));
  EXPECT_EQ(text_at(archive, sorted + 10, 6), std::string("_ALSO\0", 6));
  for (std::uint32_t offset : members) EXPECT_EQ(offset % 2, 0u);
  std::size_t odd = members[2];
  std::size_t size = std::stoul(text_at(archive, odd + 48, 10));
  EXPECT_EQ(size % 2, 1u);
  EXPECT_EQ(archive[odd + 60 + size], '\n');
  EXPECT_EQ(odd + 60 + size + 1, members[3]);
  EXPECT_EQ(text_at(archive, members[3], 16), "/0              ");
  EXPECT_EQ(text_at(archive, members[0], 16), "units.obj/      ");
  // Objects, the archive and its members have the mode that the umask
  // gives a new file, not that of a private temporary.
  umask(saved_mask);
  for (const char* file : {"units.obj", "out.lib"})
    EXPECT_EQ(std::filesystem::status(path(file)).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0640))
        << file;
  EXPECT_EQ(text_at(archive, members[0] + 40, 8), "100640  ");
}

// Members of an input archive are passed on with their names and true
// sizes, whatever their names; its linker and long-names members are not.
TEST_F(Librarian, AnArchiveAsInput) {
  objects("+odd.o", {{"NINECHARS"}});
  objects("other_with_a_long_name.o", {{"OTHER"}});
  tool_output({"i686-w64-mingw32-ar", "rcs", "in.a", "+odd.o", "other_with_a_long_name.o"});
  ASSERT_EQ(make({"in.a"}), 1);
  EXPECT_EQ(tool_output({"i686-w64-mingw32-ar", "t", "out.lib"}), "+odd.o\nother_with_a_long_name.o\n");
  tool_output({"i686-w64-mingw32-ar", "x", "out.lib", "+odd.o"});  // over the input: the same bytes back
  EXPECT_EQ(compiler_test::read_bytes(path("+odd.o")).size() % 2, 1u);
  EXPECT_NE(tool_output({"i686-w64-mingw32-nm", "-s", "out.lib"}).find("_NINECHARS in +odd.o"),
            std::string::npos);
}

TEST_F(Librarian, InputsThatAreRefused) {
  objects("fred1.obj", {{"FRED"}});
  objects("fred2.obj", {{"FRED"}});
  Bytes object = compiler_test::read_bytes(path("fred1.obj"));
  auto write = [this](const std::string& file, const std::string& bytes) {
    test_support::write_file(path(file), bytes);
  };
  write("empty.obj", "");
  write("failed.obj", std::string("\xFF\xFF\x00\x00", 4));
  write("brext.obj", std::string("\x07\x00\x00\x00", 4));
  write("text.obj", "hello world\n");
  write("cut.obj", std::string(object.begin(), object.end() - 3));
  write("bad.lib", "!<arch>\nmember.obj/     0           0     0     0       4         ``xxxx");
  console();
  struct Case {
    std::vector<std::string> inputs;
    std::string output;
  } cases[] = {
      {{"missing.obj"}, "*** Could not open:  missing.obj \n"},
      {{"fred1.obj", "empty.obj"}, "*** Could not open:  empty.obj \n"},
      {{"failed.obj"}, "*** This file is the result of a failed compilation failed.obj \n"},
      {{"brext.obj"}, "*** Cannot accept a BREXT object file brext.obj \n"},
      {{"text.obj"}, "*** Unknown object type text.obj \n"},
      {{"cut.obj"}, "*** Corrupt coff object:  cut.obj \n"},
      {{"bad.lib"}, "*** Corrupt Archive file:  bad.lib \n"},
      {{"fred1.obj", "fred2.obj"},
       "*** Duplicate symbol found building archive:  _FRED \n(fred1.obj)\n(fred2.obj)\n"},
      {{}, "*** Unable to create archive: No members loaded:  out.lib \n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(make(c.inputs), 0);
    EXPECT_EQ(console(), c.output);
    EXPECT_FALSE(std::filesystem::exists(path("out.lib")));
  }
}

// The archive takes its name only when it is complete.
TEST_F(Librarian, AnArchiveThatCannotBeWrittenLeavesNothing) {
  objects("one.obj", {{"ONE"}});
  console();
  // Temporary files go to a directory of the test's own.
  std::filesystem::path temporaries = path("tmp");
  std::filesystem::create_directory(temporaries);
  const char* saved = std::getenv("TMPDIR");
  std::string saved_value = saved ? saved : "";
  setenv("TMPDIR", temporaries.c_str(), 1);
  std::int32_t made = make({"one.obj"}, "no_such_directory/out.lib");
  if (saved)
    setenv("TMPDIR", saved_value.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_EQ(made, 0);
  std::string output = console();
  EXPECT_NE(output.find("Cannot write to output file no_such_directory/out.lib: "), std::string::npos)
      << output;
  EXPECT_FALSE(std::filesystem::exists(path("no_such_directory")));
  EXPECT_TRUE(std::filesystem::is_empty(temporaries));
}

}  // namespace
