// The linker's inputs: objects written one after the other into one file,
// the librarian's archives, where the run-time pieces and archives named
// without a directory are found, and the forms of the options.
#include <gtest/gtest.h>

#include <filesystem>

#include "build_paths.h"
#include "fixtures.h"
#include "pe_image.h"
#include "workspace.h"

namespace klink_test {
namespace {

namespace fs = std::filesystem;

// Nothing in these tests defines _NOWHERE, so a link that takes this object in must fail, and a
// link that succeeds shows that the object was left out.
constexpr const char* UNUSED_SOURCE = ".text\n.globl _UNUSED\n_UNUSED:\ncall _NOWHERE\nret\n";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Inputs, ObjectsWrittenOneAfterAnotherAreLinkedEachOnItsOwn) {
  Workspace work;
  work.assemble("unused.o", UNUSED_SOURCE);
  // The second object's bytes follow the first's directly, with nothing between them to mark the
  // border, so the linker has to work out where the first one ends.
  Bytes sub_and_unused = subroutine_object().bytes();
  Bytes unused = work.read("unused.o");
  sub_and_unused.insert(sub_and_unused.end(), unused.begin(), unused.end());

  // In an archive member only the object that defines a wanted name joins.
  work.write("main.obj", main_program_object().bytes());
  // The archive lists both names for the one member, so _UNUSED is on offer although nothing
  // refers to it. The member's name has 22 characters, more than the 16-byte name field of an
  // archive header can hold.
  work.write("subs.lib", librarian_archive({{"a_long_member_name.obj", sub_and_unused, {"_SUB", "_UNUSED"}}}));
  auto from_archive = work.klink({"main.obj", "subs.lib", "-out:prog.exe", "-map:prog.map"});
  ASSERT_EQ(from_archive.status, 0) << from_archive.error;
  std::string map = test_support::read_file(work.path("prog.map"));
  // Objects within a member are counted from 1, and _SUB's object was written first.
  EXPECT_TRUE(contains(map, "subs.lib(a_long_member_name.obj) (object 1)")) << map;
  EXPECT_FALSE(contains(map, "_UNUSED")) << map;

  // A file of several objects joins whole.
  Bytes both = main_program_object().bytes();
  both.insert(both.end(), sub_and_unused.begin(), sub_and_unused.end());
  work.write("all.obj", both);
  auto whole = work.klink({"all.obj", "-out:all.exe", "-map:all.map"});
  // The same two objects that linked from the archive now fail, because _UNUSED's object joins
  // without being wanted. It is object 3: main program, subroutine, unused.
  EXPECT_EQ(whole.status, 1);
  EXPECT_TRUE(contains(whole.error, "unresolved external symbol _NOWHERE, referenced by all.obj (object 3)"))
      << whole.error;
}

TEST(Inputs, OptionsTakeBothFormsAndTheMapShowsTheImage) {
  Workspace work;
  work.write("main.obj", main_program_object().bytes());
  work.write("sub.obj", subroutine_object().bytes());
  // Slash and dash, upper and lower case are mixed on purpose, and sub.obj follows the options to
  // show that inputs may stand anywhere on the line.
  auto linked = work.klink({"main.obj", "/out:prog.exe", "-DEBUG:FULL", "-debugtype:coff", "-map:prog.map", "sub.obj"});
  ASSERT_EQ(linked.status, 0) << linked.error;
  // Without the debug options the symbol count is 0, so a positive count shows that both spellings
  // were understood.
  EXPECT_GT(read_pe_image(work.path("prog.exe")).symbol_count, 0u);
  std::string map = test_support::read_file(work.path("prog.map"));
  for (const char* part : {"entry point", ".text    00401000", ".bss", "_main", "_SUB", "_ABC_", "COMMON, 16 bytes",
                           "brenlibc.dll EXIT#", "main.obj .text"})
    EXPECT_TRUE(contains(map, part)) << part << "\n" << map;
}

// The resource compiler's object (a WINAPP program's resources).
TEST(Inputs, AResourceObjectBecomesTheImagesResourceDirectory) {
  Workspace work;
  work.write("main.obj", main_program_object().bytes());
  work.write("sub.obj", subroutine_object().bytes());
  test_support::write_file(work.path("prog.rc"), "STRINGTABLE\nBEGIN\n  1, \"hello\"\nEND\n");
  auto compiled = test_support::run_command(
      {{"i686-w64-mingw32-windres", "prog.rc", "-O", "coff", "-o", "prog.res.obj"}, work.path("")});
  // The resource object has to exist before the link, so a failure here stops the test with the
  // resource compiler's own message.
  ASSERT_EQ(compiled.status, 0) << compiled.error;
  auto linked = work.klink({"main.obj", "sub.obj", "prog.res.obj", "-out:prog.exe"});
  ASSERT_EQ(linked.status, 0) << linked.error;
  auto dump = test_support::run_command({{"i686-w64-mingw32-objdump", "-p", work.path("prog.exe").string()}});
  // objdump walks the resource tree itself. The heading shows that the directory was found, the
  // leaf line that the walk reached actual data, and the empty error output that it had no
  // complaint.
  EXPECT_TRUE(contains(dump.output, "The .rsrc Resource Directory section")) << dump.output;
  EXPECT_TRUE(contains(dump.output, "Leaf: Addr: 0x")) << dump.output;
  EXPECT_EQ(dump.error, "");
}

// KORVOLIBDIR's directories in order, then the linker's own directory.
class LibrarySearch : public testing::Test {
 protected:
  // The linker is copied into bin so that its own directory is one the test controls and can
  // change. The start-up archive placed there has the member beside.o, a name that tells it apart
  // in the map from the archive holding start.o. The directory named empty stays without files, so
  // a search has to go on past it.
  void SetUp() override {
    fs::create_directories(work.path("bin"));
    fs::create_directories(work.path("empty"));
    fs::create_directories(work.path("libs"));
    fs::copy_file(Workspace::klink_program(), work.path("bin/klink"));
    fs::copy_file(fs::path(test_paths::NATIVE_BIN) / "brenlibc.dll", work.path("bin/brenlibc.dll"));
    work.assemble("beside.o", START_SOURCE);
    work.archive("bin/brenstart.lib", {"beside.o"});
    work.write("main.obj", main_program_object().bytes());
    work.write("sub.obj", subroutine_object().bytes());
    work.archive("libs/subs.lib", {"sub.obj"});
  }

  // Runs the copied linker from the workspace directory. As subs.lib is named without a directory
  // and lies in libs, library_path must include libs for the link to succeed.
  test_support::CommandResult klink(const std::string& library_path) {
    return test_support::run_command({{work.path("bin/klink").string(), "main.obj", "subs.lib", "-out:prog.exe",
                                       "-map:prog.map"},
                                      work.path(""),
                                      {},
                                      {{"KORVOLIBDIR", library_path}}});
  }

  // Returns the map's line from _korvo_start onwards, which names the archive member that defines
  // it. The spaces in the search text keep longer names from matching. Without a match the result
  // is empty, and the expectations on it fail.
  std::string start_archive_used() {
    std::string map = test_support::read_file(work.path("prog.map"));
    std::size_t at = map.find(" _korvo_start ");
    return at == std::string::npos ? "" : map.substr(at, map.find('\n', at) - at);
  }

  Workspace work;
};

TEST_F(LibrarySearch, TakesKorvolibdirInOrderThenTheLinkersDirectory) {
  std::string libs = work.path("libs").string(), empty = work.path("empty").string(), top = work.path("").string();
  // Neither empty nor libs holds brenstart.lib, so the search must try each directory per file and
  // reach top. Since bin has one too, finding start.o also shows that the list goes before the
  // linker's directory.
  auto first = klink(empty + ":" + libs + ":" + top);
  ASSERT_EQ(first.status, 0) << first.error;
  EXPECT_TRUE(contains(start_archive_used(), top + "brenstart.lib(start.o)")) << start_archive_used();

  // With top off the list the archive comes from bin, although the working directory still holds
  // one: the working directory is not searched by itself.
  auto beside = klink(libs);
  ASSERT_EQ(beside.status, 0) << beside.error;
  EXPECT_TRUE(contains(start_archive_used(), "bin/brenstart.lib(beside.o)")) << start_archive_used();

  // This takes away the last copy within reach, so it must come after the link above. The message
  // then has to name the searched directories in order, with the linker's own at the end.
  fs::remove(work.path("bin/brenstart.lib"));
  auto missing = klink(libs);
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(contains(missing.error, "klink: cannot find brenstart.lib (looked in " + libs + ", " +
                                          work.path("bin").string() + "/)"))
      << missing.error;
}

}  // namespace
}  // namespace klink_test
