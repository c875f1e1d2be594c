// Fortran programs that call C routines compiled by mingw-w64's gcc: korvo
// links them with mingw-w64's import libraries, and under wine they print
// what the C routines print.
#include <gtest/gtest.h>

#include <filesystem>

#include "build_paths.h"
#include "run_command.h"

namespace klink_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* MINGW_LIB = "/usr/i686-w64-mingw32/lib/";

struct CProgram {
  const char* fixture;  // tests/e2e/fixtures/<fixture>.for and <fixture>.c
  const char* library;  // the import library in MINGW_LIB
  const char* output;
};

void PrintTo(const CProgram& program, std::ostream* out) { *out << program.fixture; }

class CRoutines : public testing::TestWithParam<CProgram> {};

TEST_P(CRoutines, PrintWhatTheCRoutinesPrint) {
  const CProgram& program = GetParam();
  const std::string name = program.fixture;
  test_support::TemporaryDirectory dir;
  for (const char* suffix : {".for", ".c"})
    fs::copy_file(fs::path(test_paths::SOURCE_DIR) / "tests/e2e/fixtures" / (name + suffix),
                  dir.path() / (name + suffix));
  // korvo links an .obj beside the Fortran source (an .o it would take for
  // a source), under a name other than that of the Fortran object.
  const std::string c_object = name + "_c.obj";
  auto compiled =
      test_support::run_command({{"i686-w64-mingw32-gcc", "-c", name + ".c", "-o", c_object}, dir.path()});
  ASSERT_EQ(compiled.status, 0) << compiled.error;
  auto built =
      test_support::run_command({{(fs::path(test_paths::NATIVE_BIN) / "korvo").string(), name + ".for",
                                  c_object, "/library", std::string(MINGW_LIB) + program.library},
                                 dir.path()});
  ASSERT_EQ(built.status, 0) << built.output << built.error;

  test_support::Command run{{"wine", (dir.path() / (name + ".exe")).string()}, dir.path()};
  run.environment = test_support::wine_environment();
  auto result = test_support::run_command(run);
  EXPECT_EQ(result.status, 0) << result.error;
  EXPECT_EQ(test_support::normalise_line_ends(result.output), program.output);
}

INSTANTIATE_TEST_SUITE_P(
    Mingw, CRoutines,
    testing::Values(CProgram{"cimp_stdio", "libmsvcrt.a",
                             "Fortran before\nC says 42 to Fortran\nC wrote through stdout\nFortran after\n"},
                    CProgram{"cimp_kernel32", "libkernel32.a", "   5\n"}),
    [](const testing::TestParamInfo<CProgram>& info) { return std::string(info.param.fixture); });

}  // namespace
}  // namespace klink_test
