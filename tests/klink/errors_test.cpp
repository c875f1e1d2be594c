// Failed links: each names the file and the symbol, ends with status 1 and
// leaves no executable; malformed input never crashes the linker.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "build_paths.h"
#include "fixtures.h"
#include "workspace.h"

namespace klink_test {
namespace {

// Table-driven tests feed klink bad inputs and bad command lines and check the exit status, the
// error text and the files left behind. Each row of error_cases holds a function that writes its
// inputs into a fresh Workspace and returns the arguments; LinkErrors adds the output option, runs
// the link and looks for the row's messages. The inputs come from assembler source, from the
// fixture objects with one value changed, or from archives with altered bytes. The command-line
// tests need no input files, and the last test sweeps through cuts and flipped bytes, accepting
// success or a reported error.
constexpr const char* DEFINES_FRED = R"(
	.text
	.globl _FRED
_FRED:
	ret
)";

// Members with .idata$ sections as the long form has them, but code of
// their own, or a head that the library lacks.
constexpr const char* CODE_NOT_A_JUMP = R"(
	.text
	.globl _odd
_odd:	ret
	.section .idata$4
	.long 0x80000001
	.section .idata$5
	.globl __imp__odd
__imp__odd:	.long 0x80000001
)";

// The code here is a proper jump through __imp__lone, so the check on the member's code passes and
// the absent head is what remains to be refused. The reference to __head_lone_lib in .idata$7 is
// what ties such a member to its DLL. The top bit of 0x80000003 marks an import by ordinal, here
// ordinal 3.
constexpr const char* NO_HEAD = R"(
	.text
	.globl _lone
_lone:	jmp *__imp__lone
	.section .idata$7
	.rva __head_lone_lib
	.section .idata$5
	.globl __imp__lone
__imp__lone:	.long 0x80000003
	.section .idata$4
	.long 0x80000003
)";

// <name>.lib holding the object <name>.o assembled from `source`.
std::vector<std::string> import_pieces(const Workspace& work, const std::string& name, const char* source) {
  // The object's name matters as well as the library's: messages name a member as library(member),
  // such as odd.lib(odd.o).
  work.assemble(name + ".o", source);
  work.archive(name + ".lib", {name + ".o"});
  return {name + ".lib"};
}

// x.lib holding one short-form member.
std::vector<std::string> short_import_library(const Workspace& work, const ShortImport& member) {
  // The empty list of defined names leaves the member's symbol out of the archive's index, and no
  // object goes with the library. The expected refusal therefore has to come without any reference
  // to the member.
  work.write("x.lib", librarian_archive({{"x.dll", short_import(member), {}}}));
  return {"x.lib"};
}

// One row of the table. The inputs are a function, not ready-made files, because the table is
// built when the tests are registered, before the Workspace of any case exists.
struct ErrorCase {
  std::string name;
  // Writes the inputs; answers klink's arguments before -out:.
  std::function<std::vector<std::string>(const Workspace&)> inputs;
  // Rows give whole messages or just their beginnings, since each is searched for as a substring
  // of the error stream.
  std::vector<std::string> messages;  // each must appear on the error stream
};

// GoogleTest finds this overload through the argument's namespace and prints the row's name in its
// reports, where it would otherwise dump the bytes of the struct.
void PrintTo(const ErrorCase& row, std::ostream* stream) { *stream << row.name; }

std::vector<std::string> main_and_sub(const Workspace& work, const Object& main) {
  work.write("main.obj", main.bytes());
  // This object defines _SUB, which the main program calls, so that call does not add an
  // unresolved symbol to the error under test.
  work.write("sub.obj", subroutine_object().bytes());
  return {"main.obj", "sub.obj"};
}

// The main program with one thing changed.
std::vector<std::string> changed_main(const Workspace& work, const std::function<void(Object&)>& change) {
  // The fixture is built anew for each call, so a change made by one case cannot reach another.
  // The change is made before bytes() lays the object out, which keeps the rest of the file
  // consistent.
  Object main = main_program_object();
  change(main);
  return main_and_sub(work, main);
}

std::vector<ErrorCase> error_cases() {
  return {
      {"Unresolved",
       [](const Workspace& work) {
         // _NOWHERE is wanted by both objects and _MISSING by one. The two expected messages show
         // that the linker goes on after the first unresolved name and gathers the files that
         // refer to a name in one line.
         work.assemble("a.obj", ".text\n.globl _main\n_main:\ncall _NOWHERE\ncall _MISSING\nret\n");
         work.assemble("b.obj", ".text\n.globl _B\n_B:\ncall _NOWHERE\nret\n");
         return std::vector<std::string>{"a.obj", "b.obj"};
       },
       {"klink: unresolved external symbol _NOWHERE, referenced by a.obj, b.obj",
        "klink: unresolved external symbol _MISSING, referenced by a.obj"}},
      {"DefinedTwice",
       [](const Workspace& work) {
         // The shared source ends with a newline and leaves .text current, so _main can simply be
         // appended to it. Calling _FRED from a.obj makes the doubled symbol one that is also
         // used.
         work.assemble("a.obj", std::string(DEFINES_FRED) + ".globl _main\n_main:\ncall _FRED\nret\n");
         work.assemble("b.obj", DEFINES_FRED);
         return std::vector<std::string>{"a.obj", "b.obj"};
       },
       {"klink: symbol _FRED is defined more than once: in a.obj and in b.obj"}},
      {"MissingFile", [](const Workspace&) { return std::vector<std::string>{"nothing.obj"}; },
       {"klink: cannot open nothing.obj: No such file or directory"}},
      {"NotAnObject",
       [](const Workspace& work) {
         work.write("notes.obj", Bytes{'h', 'e', 'l', 'l', 'o'});
         return std::vector<std::string>{"notes.obj"};
       },
       {"klink: notes.obj: not a COFF object, an archive or a DLL"}},
      {"FailedCompilation",
       [](const Workspace& work) {
         // Four bytes are fewer than a COFF header's 20, yet this file must get its own message
         // and not the general one that notes.obj gets above.
         work.write("failed.obj", Bytes{0xFF, 0xFF, 0, 0});
         return std::vector<std::string>{"failed.obj"};
       },
       {"klink: failed.obj: this file is the result of a failed compilation"}},
      {"RelocationOfAMissingSymbol",
       [](const Workspace& work) {
         // Relocation 0 is the one at offset 4, the load from .data. Index 999 is far beyond the
         // few dozen records of this object's symbol table, auxiliary records included.
         return changed_main(work, [](Object& main) { main.sections[0].relocations[0].symbol = 999; });
       },
       {"klink: main.obj: malformed object: relocation at offset 4 of section .text names symbol 999"}},
      {"RelocationOutsideItsSection",
       [](const Workspace& work) {
         // The offset itself is inside the 32 bytes of code, but the relocated field is 4 bytes
         // wide: 30 + 4 = 34 runs past the end. A check of the start alone would let it through.
         return changed_main(work, [](Object& main) { main.sections[0].relocations[0].offset = 30; });
       },
       {"klink: main.obj: malformed object: relocation at offset 30 of section .text lies outside the section"}},
      {"UnknownRelocationType",
       [](const Workspace& work) {
         // The fixtures use types 6 (DIR32) and 20 (REL32). The field and the symbol stay valid
         // here, so the type is the one thing to refuse.
         return changed_main(work, [](Object& main) { main.sections[0].relocations[0].type = 11; });
       },
       {"klink: main.obj: relocation at offset 4 of section .text has type 11, which cannot be linked"}},
      {"LineNumberOutsideItsSection",
       [](const Workspace& work) {
         // The message counts lines from 0 and sections from 1, so lines[1] of sections[0] is
         // reported as line number 1 of section 1. Address 400 lies beyond the 32 bytes of code.
         return changed_main(work, [](Object& main) { main.sections[0].lines[1].address = 400; });
       },
       {"klink: main.obj: malformed object: line number 1 of section 1 (.text) lies outside the section"}},
      {"CutShort",
       [](const Workspace& work) {
         Bytes bytes = main_program_object().bytes();
         // The 20-byte file header survives and still gives the symbol table's position, which is
         // now past the end. The cut also falls among the five 40-byte section headers, so the
         // expected message depends on the symbol table being checked before they are.
         bytes.resize(100);
         work.write("main.obj", bytes);
         return std::vector<std::string>{"main.obj"};
       },
       {"klink: main.obj: malformed object: the symbol table lies outside the file"}},
      {"NameOutsideTheStringTable",
       [](const Workspace& work) {
         Object main = main_program_object();
         Bytes bytes = main.bytes();
         // _EXIT# is the last symbol; give it a long name at a bad offset.
         std::size_t at = bytes.size() - 4 - 18;
         // A COFF name field whose first four bytes are zero holds a string-table offset in the
         // next four. No name in this object exceeds 8 characters, so the string table is just its
         // 4-byte size, and _EXIT#, which has no auxiliary record, fills the 18 bytes before it.
         // Offset 0x70, or 112, is therefore outside the table.
         std::fill(bytes.begin() + at, bytes.begin() + at + 8, 0);
         bytes[at + 4] = 0x70;
         work.write("main.obj", bytes);
         return std::vector<std::string>{"main.obj"};
       },
       {"klink: main.obj: malformed object: a name refers to offset 112 outside the string table"}},
      {"ArchiveHeaderWithoutEndMark",
       [](const Workspace& work) {
         Bytes archive = librarian_archive({{"sub.obj", subroutine_object().bytes(), {"_SUB"}}});
         // The archive's signature takes 8 bytes, and the two-byte end mark stands at offset 58 of
         // the 60-byte member header. This spoils byte 66, in the first header, which the message
         // places at offset 8.
         archive[8 + 58] = 'x';
         work.write("broken.lib", archive);
         work.write("main.obj", main_program_object().bytes());
         return std::vector<std::string>{"main.obj", "broken.lib"};
       },
       {"klink: broken.lib: malformed archive: the member header at offset 8 has no end mark"}},
      {"SecondOfTwoObjectsInOneFile",
       [](const Workspace& work) {
         Bytes both = subroutine_object().bytes();
         Bytes main = main_program_object().bytes();
         // Thirty bytes take away the 4-byte string table, the 18-byte record of _EXIT# and 8
         // bytes of the record before it. The first object stays whole, so the error must be
         // charged to object 2.
         main.resize(main.size() - 30);
         both.insert(both.end(), main.begin(), main.end());
         work.write("both.obj", both);
         return std::vector<std::string>{"both.obj"};
       },
       {"klink: both.obj (object 2): malformed object:"}},
      // An object taken out of an import library holds pieces of import
      // tables; without the library's other members its DLL is unknown.
      {"ObjectTakenOutOfAnImportLibrary",
       [](const Workspace& work) {
         work.assemble("piece.obj", ".section .idata$5\n.long 0\n");
         return std::vector<std::string>{"piece.obj"};
       },
       {"klink: piece.obj: a member of an import library (.idata$5 section); name the DLL itself"}},
      // Import-library members that only look like the long form: linked,
      // their own code or pieces would be wrong, so they are refused.
      {"ImportMemberWhoseCodeIsNotAJump",
       [](const Workspace& work) { return import_pieces(work, "odd", CODE_NOT_A_JUMP); },
       {"klink: odd.lib(odd.o): an import-library member of a form that cannot be linked "
        "(its code is not a jump through its own address slot)"}},
      {"ImportMemberWithoutItsHead",
       [](const Workspace& work) { return import_pieces(work, "lone", NO_HEAD); },
       {"klink: lone.lib(lone.o): an import-library member of a form that cannot be linked "
        "(no member of the library defines __head_lone_lib, its head)"}},
      {"ShortImportForAnotherMachine",
       [](const Workspace& work) {
         // The last value is the machine: 0x8664 is 34404 in decimal, as the message prints it.
         // The other fields describe an ordinary import by name.
         return short_import_library(work, {"_x", "x.dll", 0, 1, 0, 0x8664});
       },
       {"klink: x.lib(x.dll): an import-library member of a form that cannot be linked "
        "(an import for machine 34404, not i386)"}},
      // The short form's signature with a version above 0 begins an object
      // of an extended form.
      {"ObjectOfAnExtendedForm",
       [](const Workspace& work) {
         return short_import_library(work, {"_x", "x.dll", 0, 1, 0, 0x014C, 2});
       },
       {"klink: x.lib(x.dll): an import-library member of a form that cannot be linked "
        "(an object of extended form 2, not an import header)"}},
      {"ShortImportCutShort",
       [](const Workspace& work) {
         // The names take 3 bytes for _x and 6 for x.dll, NULs included, so the size field at
         // offset 12 goes from 9 to 8. Dropping the last byte as well keeps the size and the data
         // in agreement, which leaves the unended DLL name as the error to find.
         Bytes member = short_import({"_x", "x.dll"});
         member[12] -= 1;  // the names' size leaves out the DLL name's NUL
         member.pop_back();
         work.write("x.lib", librarian_archive({{"x.dll", member, {}}}));
         return std::vector<std::string>{"x.lib"};
       },
       {"klink: x.lib(x.dll): malformed import member: the DLL's name is empty or not ended by a NUL"}},
      // msvcrt.dll's _iob is data: its import library gives only
      // __imp___iob, and the DLL's exports must not give it as code.
      {"DataImportByItsPlainName",
       [](const Workspace& work) {
         work.assemble("main.obj", ".text\n.globl _main\n_main:\nmovl __iob, %eax\nret\n");
         return std::vector<std::string>{"main.obj", "/usr/i686-w64-mingw32/lib/libmsvcrt.a"};
       },
       {"klink: unresolved external symbol __iob, referenced by main.obj"}},
  };
}

class LinkErrors : public testing::TestWithParam<ErrorCase> {};

// Runs one row in a workspace of its own. The output option is added here, so rows return just
// their inputs.
TEST_P(LinkErrors, NameTheProblemAndLeaveNoExecutable) {
  Workspace work;
  std::vector<std::string> arguments = GetParam().inputs(work);
  work.write("prog.exe", Bytes{'o', 'l', 'd'});  // from an earlier link
  arguments.push_back("-out:prog.exe");
  auto result = work.klink(arguments);
  EXPECT_EQ(result.status, 1);
  for (const std::string& message : GetParam().messages)
    EXPECT_NE(result.error.find(message), std::string::npos) << "missing: " << message << "\nin:\n" << result.error;
  // The old prog.exe written above must be gone as well: a failed link may not leave an earlier
  // program that could be taken for its result.
  EXPECT_FALSE(work.exists("prog.exe"));
  for (const auto& entry : std::filesystem::directory_iterator(work.path("")))
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
}

// The row's name becomes part of the test's name, so names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, LinkErrors, testing::ValuesIn(error_cases()),
                         [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// No a.obj is ever written. If the linker opened its inputs before checking the options, it would
// complain of that file and the expected message would be missing.
TEST(CommandLineErrors, AreReportedBeforeAnyInputIsRead) {
  Workspace work;
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  for (const Case& row : std::vector<Case>{
           {{"a.obj", "-out:a.exe", "-frobnicate"}, "klink: unknown option -frobnicate"},
           {{"a.obj", "-out:a.exe", "-STACK:0XZZ"}, "klink: bad stack size \"0XZZ\" in -STACK:"},
           {{"a.obj", "-out:a.exe", "-STACK:0X0"}, "klink: bad stack size \"0X0\" in -STACK: (must not be 0)"},
           {{"a.obj"}, "klink: no output file: give -out:<file>"},
           {{"-out:a.exe"}, "klink: no input files"},
           {{"a.obj", "-out:"}, "klink: option -out: needs a value after the colon"},
           {{"a.obj", "-out:a.exe", "-debug:full -debugtype:dwarf"}, "klink: unknown debug information type"},
       }) {
    auto result = work.klink(row.arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.error.find(row.message), std::string::npos) << result.error;
  }
}

// A request for help shows the usage on standard output and links nothing,
// wherever it stands among the words.
TEST(CommandLine, HelpShowsTheUsageAndLinksNothing) {
  Workspace work;
  // The last request names an object that does not exist and puts the option at the end. Status 0
  // and an empty error stream show that help wins over the inputs before it.
  const std::vector<std::vector<std::string>> requests = {
      {"-help"}, {"/help"}, {"-?"}, {"a.obj", "-out:a.exe", "-help"}};
  for (const std::vector<std::string>& arguments : requests) {
    auto result = work.klink(arguments);
    EXPECT_EQ(result.status, 0) << arguments.back();
    EXPECT_EQ(result.error, "") << arguments.back();
    EXPECT_TRUE(result.output.starts_with("klink files... -out:program.exe [-STACK:size]")) << result.output;
    EXPECT_NE(result.output.find("\n  -map:file"), std::string::npos) << result.output;
    EXPECT_FALSE(work.exists("a.exe"));
  }
}

// Every cut and many damaged bytes of an object and of an archive: the
// linker answers with status 0 or 1 and a message, never a crash.
TEST(MalformedInput, NeverCrashesTheLinker) {
  Workspace work;
  work.write("sub.obj", subroutine_object().bytes());
  const Bytes object = main_program_object().bytes();
  // The 22-character name is over the 15 that fit in a member header, so the archive also gets a
  // long-names member to be damaged.
  const Bytes archive = librarian_archive({{"a_long_member_name.obj", object, {"_main"}}});
  // A failed ASSERT inside a lambda leaves the lambda alone, so the loops below go on with their
  // next input and a single run can report several bad positions. Status 0 is accepted because a
  // changed byte may have no effect on the link.
  auto check = [&](const std::string& name, const Bytes& bytes, const std::string& what) {
    work.write(name, bytes);
    auto result = work.klink({"sub.obj", name, "-out:prog.exe", "-debug:full -debugtype:coff"});
    ASSERT_TRUE(result.status == 0 || result.status == 1) << what << ": status " << result.status;
    if (result.status == 1) {
      EXPECT_EQ(result.error.rfind("klink: ", 0), 0u) << what << ": " << result.error;
    }
  };
  // The first length is 0, so an empty file is among the inputs.
  for (std::size_t length = 0; length < object.size(); length += 7) {
    Bytes cut(object.begin(), object.begin() + length);
    check("main.obj", cut, "object cut at " + std::to_string(length));
  }
  for (std::size_t at = 0; at < object.size(); at += 3) {
    Bytes damaged = object;
    // Flipping all eight bits changes the byte whatever it held, so no round links an undamaged
    // object by chance.
    damaged[at] ^= 0xFF;
    check("main.obj", damaged, "object byte " + std::to_string(at));
  }
  for (std::size_t at = 0; at < 300; at += 2) {
    Bytes damaged = archive;
    // Offsets divisible by 4 get a digit and the other even ones 0xFF: '9' at 0, 0xFF at 2, '9' at
    // 4. Member headers keep their numbers as decimal text, so a digit can turn a size into
    // another readable but wrong one, while 0xFF makes it unreadable.
    damaged[at] = at % 4 ? 0xFF : '9';
    check("main.lib", damaged, "archive byte " + std::to_string(at));
  }

  // Import libraries of both forms, with a program that imports their names.
  work.assemble("uses.obj", ".text\n.globl _main\n_main:\ncall _alpha\ncall _gamma\nret\n");
  // alpha is exported by name and gamma by ordinal 7 alone, so uses.obj draws on both kinds of
  // import from the long form.
  test_support::write_file(work.path("tiny.def"), "LIBRARY tiny.dll\nEXPORTS\nalpha\ngamma @7 NONAME\n");
  auto made = test_support::run_command(
      {{"i686-w64-mingw32-dlltool", "-d", "tiny.def", "-l", "libtiny.a"}, work.path("")});
  ASSERT_EQ(made.status, 0) << made.error;
  const Bytes member = short_import({"_alpha", "tiny.dll", 0, 2, 1});
  const Bytes short_form = librarian_archive({{"tiny.dll", member, {}}});
  struct Damage {
    std::string name;
    Bytes library;
    // The short walk starts at size - member - 1, where the 1 allows for the padding byte after a
    // member of odd length. This member has 20 + 7 + 9 = 36 bytes and no padding, so the walk
    // begins one byte early, on the last byte of its header. The long form starts at 8, past the
    // signature, so it is still recognised as an archive.
    std::size_t first, step;
  };
  // Every byte of the short member; every 23rd of the long form's archive.
  for (const Damage& row : {Damage{"short.lib", short_form, short_form.size() - member.size() - 1, 1},
                            Damage{"libtiny.a", work.read("libtiny.a"), 8, 23}})
    for (std::size_t at = row.first; at < row.library.size(); at += row.step) {
      const std::string& name = row.name;
      // The copy comes from the bytes held in the row, not from the file, which the previous round
      // overwrote. Each round therefore has exactly one damaged byte.
      Bytes damaged = row.library;
      damaged[at] ^= 0xFF;
      work.write(name, damaged);
      auto result = work.klink({"uses.obj", name, "-out:prog.exe"});
      ASSERT_TRUE(result.status == 0 || result.status == 1)
          << name << " byte " << at << ": status " << result.status;
    }

  // A DLL on the command line: its headers, and its export directory,
  // which lies next to the DLL's own name.
  work.write("main.obj", object);
  std::string text = test_support::read_file(std::filesystem::path(test_paths::NATIVE_BIN) / "brenlibc.dll");
  const Bytes dll(text.begin(), text.end());
  // The length 13 is given so that the string keeps the NUL after the 12 characters; without it
  // the constructor would stop there. The search then finds the name as a complete C string.
  std::size_t exports = text.find(std::string("brenlibc.dll\0", 13));
  ASSERT_NE(exports, std::string::npos);
  std::vector<std::size_t> places;
  // The first loop gives 1024 / 8 = 128 places in the headers and the second 128 / 2 = 64 around
  // the name, so the DLL is linked against 192 times.
  for (std::size_t at = 0; at < 0x400; at += 8) places.push_back(at);
  for (std::size_t at = exports - 64; at < exports + 64; at += 2) places.push_back(at);
  for (std::size_t at : places) {
    Bytes damaged = dll;
    damaged[at] ^= 0xA5;
    work.write("mine.dll", damaged);
    auto result = work.klink({"sub.obj", "main.obj", "mine.dll", "-out:prog.exe"});
    ASSERT_TRUE(result.status == 0 || result.status == 1) << "DLL byte " << at << ": status " << result.status;
  }
}

}  // namespace
}  // namespace klink_test
