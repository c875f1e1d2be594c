// kordbg itself under wine, on fixture programs that fail in each way:
// the whole output of the run mode (krun) and of the debugger mode
// running a command script, compared with transcripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>

#include "build_paths.h"
#include "coff_image.h"
#include "run_command.h"

namespace monitor_test {
namespace {

namespace fs = std::filesystem;
using coff_test::Bound;
using coff_test::SymbolTable;
namespace types = coff_test::types;

fs::path transcripts() { return fs::path(test_paths::SOURCE_DIR) / "tests/monitor/transcripts"; }
fs::path sources() { return fs::path(test_paths::SOURCE_DIR) / "tests/e2e/fixtures"; }

std::uint32_t frame_offset(int offset) { return static_cast<std::uint32_t>(offset); }

// A fixture program as the cross build linked it, given the symbol table
// and line numbers that korvo and klink would have written, from the
// labels of its code.
class Fixture {
 public:
  // The program built from the source `source`.for.
  Fixture(const std::string& name, const std::string& source) : name_(name) {
    exe_ = coff_test::read_bytes(fs::path(test_paths::WIN32_BIN) / (name + ".exe"));
    labels_ = coff_test::read_labels(exe_);
    std::string file = source;
    std::transform(file.begin(), file.end(), file.begin(), ::toupper);
    symbols_.file(file + ".FOR");
  }

  std::uint32_t label(const std::string& name) const {
    auto found = labels_.find(name);
    if (found == labels_.end()) throw std::runtime_error(name_ + " has no label " + name);
    return found->second;
  }

  // A routine with debugging records: its symbols (the routine's own and
  // those of other names at its start), the .bf and .ef lines, its
  // variables, and the line-number entries of its labels "prefix.LINE".
  void routine(const std::vector<std::string>& names, const std::string& prefix, std::uint16_t bf_line,
               std::uint16_t ef_line, const std::function<void(SymbolTable&)>& variables = {}) {
    std::uint32_t start = label(names[0]);
    std::uint32_t end = label(prefix + ".end");
    for (const std::string& name : names) symbols_.routine(name, start, end - start);
    symbols_.bf(start, bf_line);
    if (variables) variables(symbols_);
    symbols_.ef(end, ef_line);
    const std::regex line_label(prefix + "\\.([0-9]+)");
    for (const auto& [label_name, address] : labels_) {
      std::smatch match;
      if (std::regex_match(label_name, match, line_label))
        lines_.push_back({address, static_cast<std::uint16_t>(std::stoi(match[1]))});
    }
  }

  // The run-time's routines: no debugging records; each ends where the
  // next label of the code begins.
  void library_routines() {
    for (const char* name : {"F77INIT#", "PRINT_LINE#", "FAIL1#", "EXIT#"}) {
      std::uint32_t start = label(name), end = UINT32_MAX;
      for (const auto& [other, address] : labels_)
        if (address > start && address < end) end = address;
      symbols_.routine(name, start, end - start);
    }
  }

  void external_data(const std::string& name) { symbols_.external_data(name, label(name)); }

  // The executable with its tables, in `directory`.
  void write(const fs::path& directory) {
    std::sort(lines_.begin(), lines_.end(), [](auto& a, auto& b) { return a.address < b.address; });
    std::vector<std::uint8_t> exe = exe_;
    coff_test::replace_debug_tables(exe, symbols_, lines_);
    coff_test::write_bytes(directory / (name_ + ".exe"), exe);
  }

 private:
  std::string name_;
  std::vector<std::uint8_t> exe_;
  std::map<std::string, std::uint32_t> labels_;
  SymbolTable symbols_;
  std::vector<coff_test::LineEntry> lines_;
};

// The source of each fixture: the program of that name, or the one that
// it runs on the run-time library itself.
std::string source_of(const std::string& fixture) {
  return fixture == "mon_check_library" ? "mon_check" : fixture;
}

// The symbols of each fixture: what korvo writes for its source.
void describe(Fixture& f, const std::string& fixture) {
  const std::string name = source_of(fixture);
  if (name == "mon_check") {
    f.routine({"_main", "CHECK"}, "main", 2, 13, [&](SymbolTable& s) {
      s.variable("N", 1, types::integer4, frame_offset(-16));
      s.variable("J", 1, types::integer4, frame_offset(-32));
      s.variable("X", 1, types::dimensioned(types::real4), frame_offset(-28), 0, 0, {Bound{1, 3}});
      s.variable("NAME", 3, types::dimensioned(types::character), f.label("name"), 8, -1, {});
      std::uint32_t tag = s.common_tag("_BLK_", 8);
      s.variable("K", 8, types::integer4, 0);
      s.variable("Y", 8, types::real4, 4);
      s.end_of_common(tag, 8);
    });
    f.routine({"SETX"}, "SETX", 15, 20, [&](SymbolTable& s) {
      s.variable("A", 1, types::argument(types::dimensioned(types::real4)), frame_offset(-16), 0, 0,
                 {Bound{1, 3}});
      s.variable("M", 1, types::argument(types::integer4), frame_offset(-20));
      s.variable("I", 1, types::integer4, frame_offset(-24));
    });
    if (fixture == "mon_check") f.library_routines();  // else they are in brenlibc.dll
    f.external_data("_BLK_");
  } else if (name == "mon_sqrt") {
    f.routine({"_main", "ROOTS"}, "main", 2, 7, [&](SymbolTable& s) {
      s.variable("X", 1, types::real4, frame_offset(-16));
      s.variable("R", 1, types::real4, frame_offset(-20));
    });
    f.routine({"ROOT"}, "ROOT", 9, 12,
              [&](SymbolTable& s) { s.variable("A", 1, types::argument(types::real4), frame_offset(-34)); });
    f.library_routines();
  } else if (name == "mon_divide") {
    f.routine({"_main", "DIVIDE"}, "main", 2, 8, [&](SymbolTable& s) {
      s.variable("I", 1, types::integer4, frame_offset(-16));
      s.variable("J", 1, types::integer4, frame_offset(-20));
      s.variable("K", 1, types::integer4, frame_offset(-24));
    });
    f.library_routines();
  } else if (name == "mon_access") {
    f.routine({"_main", "ACCESS"}, "main", 2, 6, [&](SymbolTable& s) {
      s.variable("A", 3, types::dimensioned(types::integer4), f.label("a"), 0, 0, {Bound{1, 10}});
      s.variable("I", 1, types::integer4, frame_offset(-16));
    });
    f.library_routines();
  } else if (name == "mon_undefined") {
    f.routine({"_main", "UNDEF"}, "main", 2, 6,
              [&](SymbolTable& s) { s.variable("S", 1, types::real4, frame_offset(-16)); });
    f.routine({"TOTAL"}, "TOTAL", 8, 11, [&](SymbolTable& s) {
      s.variable("S", 1, types::argument(types::real4), frame_offset(-20));
      s.variable("V", 1, types::argument(types::dimensioned(types::real4)), frame_offset(-16), 0, 0,
                 {Bound{1, 2}});
    });
    f.library_routines();
  } else if (name == "mon_normal" || name == "mon_exit") {
    f.routine({"_main"}, "main", 2, 4);
    f.library_routines();
  } else {
    throw std::runtime_error("no symbols for " + name);
  }
}

// A directory with the fixture (symbols and lines in place) and its source.
void prepare(const fs::path& directory, const std::string& fixture) {
  Fixture f(fixture, source_of(fixture));
  describe(f, fixture);
  f.write(directory);
  fs::copy_file(sources() / (source_of(fixture) + ".for"), directory / (source_of(fixture) + ".for"));
}

test_support::CommandResult run_monitor(const fs::path& directory, const std::string& monitor,
                                        const std::vector<std::string>& arguments) {
  test_support::Command command{{"wine", (fs::path(test_paths::WIN32_BIN) / monitor).string()}, directory};
  command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
  command.environment = test_support::wine_environment();
  command.environment.push_back({"KORDBG_NO_WINDOWS", "1"});
  return test_support::run_command(command);
}

// Addresses depend on the linker's layout: they are compared as masks.
std::string masked(const std::string& text) {
  static const std::regex address("0x[0-9a-fA-F]{6,8}");
  return std::regex_replace(test_support::normalise_line_ends(text), address, "0x########");
}

struct Case {
  std::string name;
  std::string monitor;  // krun.exe or kordbg.exe
  std::string fixture;
  std::vector<std::string> options;
  int status;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class UnderWine : public testing::TestWithParam<Case> {};

TEST_P(UnderWine, GivesItsTranscript) {
  SKIP_WHERE_X86_IS_EMULATED("debugged processes");
  const Case& c = GetParam();
  test_support::TemporaryDirectory dir;
  prepare(dir.path(), c.fixture);
  std::vector<std::string> arguments = c.options;
  if (c.monitor == "kordbg.exe") {
    fs::copy_file(transcripts() / (c.name + ".script"), dir.path() / "script.txt");
    arguments.insert(arguments.begin(), {"-cmdinput", "script.txt"});
  }
  // The program by a path: a bare name would be found beside the monitor.
  arguments.push_back(".\\" + c.fixture + ".exe");
  test_support::CommandResult result = run_monitor(dir.path(), c.monitor, arguments);
  EXPECT_EQ(masked(result.output), masked(test_support::read_file(transcripts() / (c.name + ".out"))));
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(result.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, UnderWine,
                         testing::Values(Case{"krun_check", "krun.exe", "mon_check", {}, 1},
                                         Case{"krun_check_library", "krun.exe", "mon_check_library", {}, 1},
                                         Case{"krun_sqrt", "krun.exe", "mon_sqrt", {}, 1},
                                         Case{"krun_divide", "krun.exe", "mon_divide", {"-source", "1"}, 1},
                                         Case{"krun_access", "krun.exe", "mon_access", {}, 1},
                                         Case{"krun_undefined", "krun.exe", "mon_undefined", {}, 1},
                                         Case{"krun_normal", "krun.exe", "mon_normal", {}, 0},
                                         Case{"krun_exit", "krun.exe", "mon_exit", {}, 3},
                                         Case{"kordbg_check", "kordbg.exe", "mon_check", {}, 0},
                                         Case{"kordbg_normal", "kordbg.exe", "mon_normal", {}, 0},
                                         Case{"kordbg_break", "kordbg.exe", "mon_check", {}, 0}),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(UnderWine, WritesTheSymbolTablesOfAFixture) {
  test_support::TemporaryDirectory dir;
  prepare(dir.path(), "mon_check");
  test_support::CommandResult result = run_monitor(dir.path(), "krun.exe", {"-tables", ".\\mon_check.exe"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(masked(test_support::read_file(dir.path() / "tables.out")),
            masked(test_support::read_file(transcripts() / "mon_check.tables")));
}

TEST(UnderWine, RefusesAProgramThatIsNotThere) {
  test_support::TemporaryDirectory dir;
  test_support::CommandResult result = run_monitor(dir.path(), "krun.exe", {"nothing.exe"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(test_support::normalise_line_ends(result.error), "Error: Can't find file nothing.exe\n\n");
}

}  // namespace
}  // namespace monitor_test
