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

constexpr const char* DEFINES_FRED = R"(
	.text
	.globl _FRED
_FRED:
	ret
)";

struct ErrorCase {
  std::string name;
  // Writes the inputs; answers klink's arguments before -out:.
  std::function<std::vector<std::string>(const Workspace&)> inputs;
  std::vector<std::string> messages;  // each must appear on the error stream
};

void PrintTo(const ErrorCase& row, std::ostream* stream) { *stream << row.name; }

std::vector<std::string> main_and_sub(const Workspace& work, const Object& main) {
  work.write("main.obj", main.bytes());
  work.write("sub.obj", subroutine_object().bytes());
  return {"main.obj", "sub.obj"};
}

// The main program with one thing changed.
std::vector<std::string> changed_main(const Workspace& work, const std::function<void(Object&)>& change) {
  Object main = main_program_object();
  change(main);
  return main_and_sub(work, main);
}

std::vector<ErrorCase> error_cases() {
  return {
      {"Unresolved",
       [](const Workspace& work) {
         work.assemble("a.obj", ".text\n.globl _main\n_main:\ncall _NOWHERE\ncall _MISSING\nret\n");
         work.assemble("b.obj", ".text\n.globl _B\n_B:\ncall _NOWHERE\nret\n");
         return std::vector<std::string>{"a.obj", "b.obj"};
       },
       {"klink: unresolved external symbol _NOWHERE, referenced by a.obj, b.obj",
        "klink: unresolved external symbol _MISSING, referenced by a.obj"}},
      {"DefinedTwice",
       [](const Workspace& work) {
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
         work.write("failed.obj", Bytes{0xFF, 0xFF, 0, 0});
         return std::vector<std::string>{"failed.obj"};
       },
       {"klink: failed.obj: this file is the result of a failed compilation"}},
      {"RelocationOfAMissingSymbol",
       [](const Workspace& work) {
         return changed_main(work, [](Object& main) { main.sections[0].relocations[0].symbol = 999; });
       },
       {"klink: main.obj: malformed object: relocation at offset 4 of section .text names symbol 999"}},
      {"RelocationOutsideItsSection",
       [](const Workspace& work) {
         return changed_main(work, [](Object& main) { main.sections[0].relocations[0].offset = 30; });
       },
       {"klink: main.obj: malformed object: relocation at offset 30 of section .text lies outside the section"}},
      {"UnknownRelocationType",
       [](const Workspace& work) {
         return changed_main(work, [](Object& main) { main.sections[0].relocations[0].type = 11; });
       },
       {"klink: main.obj: relocation at offset 4 of section .text has type 11, which cannot be linked"}},
      {"LineNumberOutsideItsSection",
       [](const Workspace& work) {
         return changed_main(work, [](Object& main) { main.sections[0].lines[1].address = 400; });
       },
       {"klink: main.obj: malformed object: line number 1 of section 1 (.text) lies outside the section"}},
      {"CutShort",
       [](const Workspace& work) {
         Bytes bytes = main_program_object().bytes();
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
         std::fill(bytes.begin() + at, bytes.begin() + at + 8, 0);
         bytes[at + 4] = 0x70;
         work.write("main.obj", bytes);
         return std::vector<std::string>{"main.obj"};
       },
       {"klink: main.obj: malformed object: a name refers to offset 112 outside the string table"}},
      {"ArchiveHeaderWithoutEndMark",
       [](const Workspace& work) {
         Bytes archive = librarian_archive({{"sub.obj", subroutine_object().bytes(), {"_SUB"}}});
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
         main.resize(main.size() - 30);
         both.insert(both.end(), main.begin(), main.end());
         work.write("both.obj", both);
         return std::vector<std::string>{"both.obj"};
       },
       {"klink: both.obj (object 2): malformed object:"}},
      // A mingw import library: its members are pieces of import tables,
      // which would be linked as data into a program that crashes.
      {"ImportLibraryOfAnotherToolChain",
       [](const Workspace& work) {
         work.write("main.obj", main_program_object().bytes());
         return std::vector<std::string>{"main.obj", "/usr/i686-w64-mingw32/lib/libkernel32.a"};
       },
       {"klink: /usr/i686-w64-mingw32/lib/libkernel32.a(", "a member of an import library (.idata$",
        "name the DLL itself"}},
  };
}

class LinkErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(LinkErrors, NameTheProblemAndLeaveNoExecutable) {
  Workspace work;
  std::vector<std::string> arguments = GetParam().inputs(work);
  work.write("prog.exe", Bytes{'o', 'l', 'd'});  // from an earlier link
  arguments.push_back("-out:prog.exe");
  auto result = work.klink(arguments);
  EXPECT_EQ(result.status, 1);
  for (const std::string& message : GetParam().messages)
    EXPECT_NE(result.error.find(message), std::string::npos) << "missing: " << message << "\nin:\n" << result.error;
  EXPECT_FALSE(work.exists("prog.exe"));
  for (const auto& entry : std::filesystem::directory_iterator(work.path("")))
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkErrors, testing::ValuesIn(error_cases()),
                         [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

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
  const Bytes archive = librarian_archive({{"a_long_member_name.obj", object, {"_main"}}});
  auto check = [&](const std::string& name, const Bytes& bytes, const std::string& what) {
    work.write(name, bytes);
    auto result = work.klink({"sub.obj", name, "-out:prog.exe", "-debug:full -debugtype:coff"});
    ASSERT_TRUE(result.status == 0 || result.status == 1) << what << ": status " << result.status;
    if (result.status == 1) {
      EXPECT_EQ(result.error.rfind("klink: ", 0), 0u) << what << ": " << result.error;
    }
  };
  for (std::size_t length = 0; length < object.size(); length += 7) {
    Bytes cut(object.begin(), object.begin() + length);
    check("main.obj", cut, "object cut at " + std::to_string(length));
  }
  for (std::size_t at = 0; at < object.size(); at += 3) {
    Bytes damaged = object;
    damaged[at] ^= 0xFF;
    check("main.obj", damaged, "object byte " + std::to_string(at));
  }
  for (std::size_t at = 0; at < 300; at += 2) {
    Bytes damaged = archive;
    damaged[at] = at % 4 ? 0xFF : '9';
    check("main.lib", damaged, "archive byte " + std::to_string(at));
  }

  // A DLL on the command line: its headers, and its export directory,
  // which lies next to the DLL's own name.
  work.write("main.obj", object);
  std::string text = test_support::read_file(std::filesystem::path(test_paths::NATIVE_BIN) / "brenlibc.dll");
  const Bytes dll(text.begin(), text.end());
  std::size_t exports = text.find(std::string("brenlibc.dll\0", 13));
  ASSERT_NE(exports, std::string::npos);
  std::vector<std::size_t> places;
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
