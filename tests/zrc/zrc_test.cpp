// zrc run as a program: resource scripts become i386 COFF objects beside
// them, failures leave the directory as it was, and korvo links a WINAPP
// program's resources through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>

#include "build_paths.h"
#include "run_command.h"

namespace {

namespace fs = std::filesystem;
using test_support::Command;
using test_support::CommandResult;
using test_support::read_file;
using test_support::write_file;

constexpr std::uint16_t I386_MACHINE = 0x14c;

constexpr const char* STRING_TABLE = "STRINGTABLE\nBEGIN\n  1, \"hello\"\nEND\n";
constexpr const char* VERSION_INFO =
    "1 VERSIONINFO\nFILEVERSION 1,0,0,0\nBEGIN\n  BLOCK \"StringFileInfo\"\n  BEGIN\n    BLOCK \"040904E4\"\n"
    "    BEGIN\n      VALUE \"FileDescription\", \"a WINAPP test\\0\"\n    END\n  END\nEND\n";
// The good string table with one line added that is no valid entry, so that line alone accounts
// for the refusal.
constexpr const char* BAD_SCRIPT = "STRINGTABLE\nBEGIN\n  1, \"hello\"\n  oops oops\nEND\n";

CommandResult run_zrc(const fs::path& directory, const std::vector<std::string>& words,
                      std::vector<std::pair<std::string, std::string>> environment = {}) {
  // The braces fill argv with the program alone and then the working directory; the words are
  // appended as its arguments, and with no words zrc runs without arguments.
  Command command{{(fs::path(test_paths::NATIVE_BIN) / "zrc").string()}, directory};
  command.argv.insert(command.argv.end(), words.begin(), words.end());
  command.environment = std::move(environment);
  return test_support::run_command(command);
}

// Every file below `directory` with its contents: what a run must leave as it was.
std::map<std::string, std::string> tree_of(const fs::path& directory) {
  // Keys are paths relative to the directory, and a subdirectory is stored as "/", which tells it
  // from an empty file. Comparing two such maps shows a file that was added, lost or changed.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(directory))
    files[fs::relative(entry.path(), directory).string()] =
        entry.is_regular_file() ? read_file(entry.path()) : "/";
  return files;
}

// Works from the highest byte down: the bytes 4c 01 give 0x01 << 8 | 0x4c, which is 0x14c. The
// cast keeps bytes from 0x80 up from being sign-extended, and at() throws on a file too short to
// hold the field. The size may be at most 4, the width of the result.
std::uint32_t little_endian(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return value;
}

// The machine and section names of a COFF object, or of a PE image (whose
// COFF header follows its "PE" signature).
struct CoffFacts {
  std::uint32_t machine = 0;
  std::vector<std::string> sections;
};

CoffFacts coff_facts(const std::string& bytes, bool image) {
  // In an image the four bytes at 0x3c hold the offset of the signature, and the COFF header
  // starts four bytes after that; an object begins with the header itself.
  const std::size_t header = image ? little_endian(bytes, 0x3c, 4) + 4 : 0;
  CoffFacts facts;
  facts.machine = little_endian(bytes, header, 2);
  const std::size_t count = little_endian(bytes, header + 2, 2);
  // The section table follows the 20-byte header and the optional header, whose size stands at
  // offset 16. The formula thus serves both kinds of file, since an object normally has an
  // optional header of size 0.
  const std::size_t table = header + 20 + little_endian(bytes, header + 16, 2);
  for (std::size_t i = 0; i < count; ++i) {
    // Each table entry takes 40 bytes and starts with a name of eight, padded with zeros. A name
    // that fills all eight has no zero; find then returns npos and substr keeps the whole of it.
    std::string name = bytes.substr(table + 40 * i, 8);
    facts.sections.push_back(name.substr(0, name.find('\0')));
  }
  return facts;
}

bool has_section(const CoffFacts& facts, const std::string& name) {
  return std::find(facts.sections.begin(), facts.sections.end(), name) != facts.sections.end();
}

// The object takes the script's name with .obj in the script's directory,
// replaces an earlier one, and no temporary file stays behind.
TEST(Compiles, EachScriptIntoAnI386CoffObjectBesideIt) {
  // The rows cover a script in the working directory, one in a subdirectory, and one without an
  // extension, which gets .obj appended.
  struct Row {
    const char* script;
    const char* text;
    const char* object;
  };
  for (const Row& row :
       {Row{"app.rc", STRING_TABLE, "app.obj"}, Row{"res/version.rc", VERSION_INFO, "res/version.obj"},
        Row{"resources", STRING_TABLE, "resources.obj"}}) {
    test_support::TemporaryDirectory dir;
    fs::create_directories((dir.path() / row.script).parent_path());
    write_file(dir.path() / row.script, row.text);
    // This text is no COFF header, so an object left unreplaced would fail the check of the
    // machine below.
    write_file(dir.path() / row.object, "an object of an earlier run");
    CommandResult result = run_zrc(dir.path(), {row.script});
    ASSERT_EQ(result.status, 0) << row.script << ": " << result.error;
    EXPECT_EQ(result.output + result.error, "");
    const CoffFacts facts = coff_facts(read_file(dir.path() / row.object), false);
    EXPECT_EQ(facts.machine, I386_MACHINE) << row.object;
    EXPECT_TRUE(has_section(facts, ".rsrc")) << row.object;
    std::map<std::string, std::string> files = tree_of(dir.path());
    // For res/version.rc this drops the entry of the directory res. For a script at the top the
    // parent is empty, no key matches, and nothing is erased.
    files.erase(fs::path(row.script).parent_path().string());
    files.erase(row.object);
    // With the directory and the object taken out, only the unchanged script may remain; a
    // leftover temporary file would appear here.
    EXPECT_EQ(files, (std::map<std::string, std::string>{{row.script, row.text}})) << row.script;
  }
}

// Each failure ends with status 1 and its message, and every file stays as
// it was: no object, no temporary file, an earlier object untouched.
TEST(Failures, LeaveTheDirectoryAsItWas) {
  // A row gives the files to lay out, the words for zrc and the end of the expected error text.
  // Only the end is compared, because windres may write messages of its own before zrc's line.
  struct Row {
    const char* label;
    std::vector<std::string> words;
    std::map<std::string, std::string> files;  // "/" makes a directory
    std::string path;                          // PATH for zrc; empty: the test's own
    std::string error;                         // what stderr ends with
  };
  // ObjectWouldBeTheScript names a script that already ends in .obj, so the derived object name is
  // the script itself. TwoScriptsNamed lays out only a.rc: the usage must come without a complaint
  // about the missing b.rc.
  const std::vector<Row> rows = {
      {"ScriptWindresRefuses",
       {"bad.rc"},
       {{"bad.rc", BAD_SCRIPT}, {"bad.obj", "an object of an earlier run"}},
       "",
       "zrc: i686-w64-mingw32-windres failed with status 1 on bad.rc: no object was written\n"},
      {"MissingScript", {"nosuch.rc"}, {}, "", "zrc: resource script nosuch.rc: No such file or directory\n"},
      {"ScriptIsADirectory",
       {"folder.rc"},
       {{"folder.rc", "/"}},
       "",
       "zrc: resource script folder.rc: Is a directory\n"},
      {"ObjectWouldBeTheScript",
       {"app.obj"},
       {{"app.obj", STRING_TABLE}},
       "",
       "zrc: the object would replace the resource script app.obj\n"},
      {"NoWindresOnPath",
       {"app.rc"},
       {{"app.rc", STRING_TABLE}},
       "/nonexistent",
       "zrc: i686-w64-mingw32-windres was not found on PATH: no object was written\n"},
      {"NoScriptNamed", {}, {}, "", "Usage: zrc script-file\n"},
      {"TwoScriptsNamed", {"a.rc", "b.rc"}, {{"a.rc", STRING_TABLE}}, "", "Usage: zrc script-file\n"},
  };
  for (const Row& row : rows) {
    test_support::TemporaryDirectory dir;
    for (const auto& [name, text] : row.files) {
      if (text == "/")
        fs::create_directory(dir.path() / name);
      else
        write_file(dir.path() / name, text);
    }
    // Taken after the layout and before the run, so the later comparison covers just what zrc did,
    // including an object from an earlier run.
    const std::map<std::string, std::string> before = tree_of(dir.path());
    std::vector<std::pair<std::string, std::string>> environment;
    // zrc itself is started by a path with a slash, which needs no search, so replacing PATH
    // affects only its own search for windres.
    if (!row.path.empty()) environment.push_back({"PATH", row.path});
    CommandResult result = run_zrc(dir.path(), row.words, environment);
    EXPECT_EQ(result.status, 1) << row.label;
    EXPECT_TRUE(result.error.ends_with(row.error)) << row.label << ": " << result.error;
    EXPECT_EQ(result.output, "") << row.label;
    EXPECT_EQ(tree_of(dir.path()), before) << row.label;
  }
}

// The last row puts the request after a script name. No app.rc exists, so an attempt to compile it
// would give an error instead of the usage.
TEST(Help, ShowsTheUsageAndWritesNothing) {
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{"-help"}, {"/help"}, {"-?"}, {"app.rc", "-help"}}) {
    test_support::TemporaryDirectory dir;
    CommandResult result = run_zrc(dir.path(), words);
    EXPECT_EQ(result.status, 0) << words.back();
    EXPECT_TRUE(result.output.starts_with("Usage: zrc script-file\n")) << result.output;
    EXPECT_NE(result.output.find("i686-w64-mingw32-windres, found on PATH"), std::string::npos)
        << result.output;
    EXPECT_EQ(result.error, "");
    // The directory starts out empty, so anything found in it would have been written by the run.
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

// A program whose WINAPP directive names a resource script (`script`).
void write_winapp_program(const fs::path& directory, const std::string& script) {
  // The directive stands before the PROGRAM statement, and statements start in column 7 as fixed
  // form requires. The script name goes into a quoted literal unchanged, so it must not contain an
  // apostrophe.
  write_file(
      directory / "prog.for",
      "      WINAPP 0, 0, '" + script + "'\n      PROGRAM P\n      PRINT *, 'RESOURCES LINKED'\n      END\n");
}

// Always compiles prog.for, so write_winapp_program must have filled the same directory first.
// After 120 seconds korvo is killed with the programs it started, and the status becomes 137.
Command korvo(const fs::path& directory, const std::vector<std::string>& options) {
  Command command{{(fs::path(test_paths::NATIVE_BIN) / "korvo").string(), "prog.for"}, directory};
  command.argv.insert(command.argv.end(), options.begin(), options.end());
  command.timeout_seconds = 120;
  return command;
}

// Both messages are looked for in korvo's error stream: the one from zrc must get through, and
// korvo must add its own. The missing prog.exe shows that no link took place.
TEST(Winapp, AScriptThatFailsStopsKorvoBeforeTheLink) {
  test_support::TemporaryDirectory dir;
  write_winapp_program(dir.path(), "bad.rc");
  write_file(dir.path() / "bad.rc", BAD_SCRIPT);
  CommandResult result = test_support::run_command(korvo(dir.path(), {}));
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.error.find("zrc: i686-w64-mingw32-windres failed with status 1 on bad.rc"),
            std::string::npos)
      << result.error;
  EXPECT_NE(result.error.find("Resource compiler: zrc failed with status 1"), std::string::npos)
      << result.error;
  EXPECT_FALSE(fs::exists(dir.path() / "bad.obj"));
  EXPECT_FALSE(fs::exists(dir.path() / "prog.exe"));
}

// korvo runs zrc on the script of the directive and links its object: the
// program holds the resources and runs.
TEST(WinappUnderWine, KorvoLinksTheResourcesAndTheProgramRuns) {
  test_support::TemporaryDirectory dir;
  fs::create_directory(dir.path() / "res");
  write_winapp_program(dir.path(), "res/version.rc");
  write_file(dir.path() / "res/version.rc", VERSION_INFO);
  // With /lgo the program is also run: the line it prints is expected at the end of korvo's own
  // output, and the wine settings are passed to korvo for that reason.
  Command command = korvo(dir.path(), {"/lgo"});
  command.environment = test_support::wine_environment();
  CommandResult result = test_support::run_command(command);
  EXPECT_TRUE(test_support::normalise_line_ends(result.output).ends_with("\n RESOURCES LINKED\n"))
      << result.output;
  EXPECT_EQ(result.status, 0) << result.error;
  EXPECT_TRUE(fs::exists(dir.path() / "res/version.obj"));
  // The resource section is looked for in the linked image, not just in the object, since an
  // object that was made but never linked would leave the program running all the same.
  const CoffFacts program = coff_facts(read_file(dir.path() / "prog.exe"), true);
  EXPECT_EQ(program.machine, I386_MACHINE);
  EXPECT_TRUE(has_section(program, ".rsrc"));
}

// The cross build calls windres under its own name, found on PATH.
TEST(Win32BuildUnderWine, AnswersHelpAndLooksForWindresOnPath) {
  test_support::TemporaryDirectory dir;
  write_file(dir.path() / "app.rc", STRING_TABLE);
  // Runs the Win32 zrc with one argument. Both streams are normalised, because the help and the
  // error message are compared with text that has plain line feeds.
  auto run = [&](const std::string& word) {
    Command command{{"wine", (fs::path(test_paths::WIN32_BIN) / "zrc.exe").string(), word}, dir.path()};
    command.environment = test_support::wine_environment();
    command.timeout_seconds = 120;
    CommandResult result = test_support::run_command(command);
    result.output = test_support::normalise_line_ends(result.output);
    result.error = test_support::normalise_line_ends(result.error);
    return result;
  };
  CommandResult help = run("-help");
  EXPECT_TRUE(help.output.starts_with("Usage: zrc script-file\n")) << help.output;
  EXPECT_NE(help.output.find("The work is done by windres, found on PATH."), std::string::npos)
      << help.output;
  EXPECT_EQ(help.status, 0);
  CommandResult compiled = run("app.rc");
  // The whole error text is compared here, as windres never starts and can add nothing. The test
  // depends on wine finding no windres on its PATH; the script itself is valid, so the missing
  // tool is the only cause of failure.
  EXPECT_EQ(compiled.error, "zrc: windres was not found on PATH: no object was written\n");
  EXPECT_EQ(compiled.status, 1);
  EXPECT_FALSE(fs::exists(dir.path() / "app.obj"));
}

}  // namespace
