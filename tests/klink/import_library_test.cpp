// Import libraries: members of the short form and of the long form that GNU
// dlltool writes, and mingw-w64's own libraries, become the image's import
// directory. Each reference of a program must lead to its DLL export, to
// the address slot itself or to a thunk that jumps through it, and each
// DLL and each export must stand in the directory once, however many
// libraries and DLLs reach it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "pe_image.h"
#include "platform/text.h"
#include "workspace.h"

namespace klink_test {
namespace {

constexpr const char* MINGW_LIB = "/usr/i686-w64-mingw32/lib/";

// Where one symbol of the program must lead.
struct Reference {
  std::string symbol;
  std::string dll;
  std::string import;  // the name imported, or "ordinal n"
  bool through_thunk;
  std::optional<std::uint16_t> hint = std::nullopt;
};

struct LibraryCase {
  std::string name;
  // Writes the libraries; answers the inputs that follow main.obj.
  std::function<std::vector<std::string>(const Workspace&)> inputs;
  std::vector<Reference> references;
};

void PrintTo(const LibraryCase& row, std::ostream* stream) { *stream << row.name; }

// A program whose .data holds, from _refs on, the address of each symbol.
std::string referencing_source(const std::vector<Reference>& references) {
  std::string source = "\t.text\n\t.globl _main\n_main:\n\tret\n\t.data\n\t.globl _refs\n_refs:\n";
  for (const Reference& reference : references) source += "\t.long \"" + reference.symbol + "\"\n";
  return source;
}

std::vector<std::string> tiny_short_form(const Workspace& work) {
  // {symbol, DLL, type (code, data, constant), name type, ordinal or hint}
  const std::vector<ShortImport> members = {
      {"_alpha", "tiny.dll", 0, 1, 5},    // the name as it stands
      {"_beta@8", "tiny.dll", 0, 3, 6},   // undecorated
      {"@fast@4", "tiny.dll", 0, 2, 7},   // without its prefix
      {"_delta", "tiny.dll", 1, 2, 8},    // data
      {"_epsilon", "TINY.DLL", 2, 2, 9},  // a constant
      {"_eta", "tiny.dll", 0, 0, 42},     // by ordinal
  };
  std::vector<ArchiveMember> archive;
  for (const ShortImport& member : members) archive.push_back({"tiny.dll", short_import(member), {}});
  work.write("tiny.lib", librarian_archive(archive));
  return {"tiny.lib"};
}

std::vector<std::string> tiny_long_form(const Workspace& work) {
  test_support::write_file(work.path("tiny.def"),
                           "LIBRARY tiny.dll\nEXPORTS\nalpha\nbeta@8\ngamma @7 NONAME\ndelta DATA\n");
  auto made = test_support::run_command(
      {{"i686-w64-mingw32-dlltool", "-d", "tiny.def", "-l", "libtiny.a"}, work.path("")});
  if (made.status != 0) throw std::runtime_error("dlltool failed:\n" + made.error);
  return {"libtiny.a"};
}

std::vector<LibraryCase> library_cases() {
  return {
      {"ShortForm",
       tiny_short_form,
       {{"_alpha", "tiny.dll", "_alpha", true, 5},
        {"__imp__alpha", "tiny.dll", "_alpha", false, 5},
        {"_beta@8", "tiny.dll", "beta", true, 6},
        {"@fast@4", "tiny.dll", "fast@4", true},
        {"__imp__delta", "tiny.dll", "delta", false, 8},
        {"_epsilon", "tiny.dll", "epsilon", false},
        {"__imp__epsilon", "tiny.dll", "epsilon", false},
        {"_eta", "tiny.dll", "ordinal 42", true},
        {"__imp__eta", "tiny.dll", "ordinal 42", false}}},
      {"LongFormOfDlltool",
       tiny_long_form,
       {{"_alpha", "tiny.dll", "alpha", true},
        {"__imp__alpha", "tiny.dll", "alpha", false},
        {"_beta@8", "tiny.dll", "beta@8", true},
        {"_gamma", "tiny.dll", "ordinal 7", true},
        {"__imp__delta", "tiny.dll", "delta", false}}},
      // printf and _iob from msvcrt.dll, Win32 routines from KERNEL32.dll.
      {"MingwLibraries",
       [](const Workspace&) {
         return std::vector<std::string>{std::string(MINGW_LIB) + "libmsvcrt.a",
                                         std::string(MINGW_LIB) + "libkernel32.a"};
       },
       {{"_printf", "msvcrt.dll", "printf", true},
        {"__imp__printf", "msvcrt.dll", "printf", false},
        {"__imp___iob", "msvcrt.dll", "_iob", false},
        {"_GetTickCount@0", "KERNEL32.dll", "GetTickCount", true},
        {"__imp__lstrlenA@4", "KERNEL32.dll", "lstrlenA", false}}},
      // GetTickCount through the library and, spelt without "@0", through
      // the DLL's exports; GetCurrentProcessId through the exports alone.
      {"LibraryAndDllReachTheSameDll",
       [](const Workspace&) {
         return std::vector<std::string>{std::string(MINGW_LIB) + "libkernel32.a", "kernel32.dll"};
       },
       {{"_GetTickCount@0", "KERNEL32.dll", "GetTickCount", true},
        {"_GetTickCount", "KERNEL32.dll", "GetTickCount", true},
        {"_GetCurrentProcessId", "KERNEL32.dll", "GetCurrentProcessId", true}}},
  };
}

class ImportLibraries : public testing::TestWithParam<LibraryCase> {};

TEST_P(ImportLibraries, LeadEachReferenceToItsExportThroughOneDirectory) {
  const LibraryCase& row = GetParam();
  Workspace work;
  work.assemble("main.obj", referencing_source(row.references));
  std::vector<std::string> arguments = {"main.obj"};
  for (const std::string& input : row.inputs(work)) arguments.push_back(input);
  for (const char* option : {"-out:prog.exe", "-debug:full -debugtype:coff", "-map:prog.map"})
    arguments.push_back(option);
  auto linked = work.klink(arguments);
  ASSERT_EQ(linked.status, 0) << linked.error;
  EXPECT_EQ(linked.error, "");

  PeImage image = read_pe_image(work.path("prog.exe"));
  std::vector<PeImportDll> dlls = image.imports();
  std::set<std::string> dll_names;
  std::map<std::uint32_t, std::pair<std::string, const PeImportEntry*>> by_slot;
  for (const PeImportDll& dll : dlls) {
    EXPECT_TRUE(dll_names.insert(platform::LCASE(std::string_view(dll.name))).second) << dll.name << " twice";
    std::set<std::string> labels;
    for (const PeImportEntry& entry : dll.entries) {
      EXPECT_TRUE(labels.insert(entry.label()).second) << dll.name << " " << entry.label() << " twice";
      by_slot[entry.slot_rva] = {dll.name, &entry};
    }
  }

  const PeSection& text = image.sections.at(0);
  std::uint32_t refs = image.symbol("_refs").value;
  for (std::size_t i = 0; i < row.references.size(); ++i) {
    const Reference& expected = row.references[i];
    std::uint32_t rva = image.u32_at_rva(refs + 4 * static_cast<std::uint32_t>(i)) - image.image_base;
    bool in_text = rva >= text.rva && rva - text.rva < text.virtual_size;
    EXPECT_EQ(in_text, expected.through_thunk) << expected.symbol;
    std::uint32_t slot = rva;
    if (in_text) {
      ASSERT_EQ(image.u32_at_rva(rva) & 0xFFFF, 0x25FFu) << expected.symbol << ": not a jump through a slot";
      slot = image.u32_at_rva(rva + 2) - image.image_base;
    }
    auto found = by_slot.find(slot);
    ASSERT_NE(found, by_slot.end()) << expected.symbol << " leads to no import slot";
    EXPECT_EQ(found->second.first, expected.dll) << expected.symbol;
    EXPECT_EQ(found->second.second->label(), expected.import) << expected.symbol;
    if (expected.hint) {
      EXPECT_EQ(found->second.second->hint, *expected.hint) << expected.symbol;
    }
  }
  // The map names what was imported, an ordinal too.
  std::string map = test_support::read_file(work.path("prog.map"));
  for (const Reference& expected : row.references)
    EXPECT_NE(map.find(expected.dll + " " + expected.import), std::string::npos) << expected.import << "\n"
                                                                                 << map;
}

INSTANTIATE_TEST_SUITE_P(Forms, ImportLibraries, testing::ValuesIn(library_cases()),
                         [](const testing::TestParamInfo<LibraryCase>& info) { return info.param.name; });

}  // namespace
}  // namespace klink_test
