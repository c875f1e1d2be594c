// The NIST Fortran 77 validation suite, compiled by korvo with default
// options, linked by klink and run under wine. Prints a line per program and
// the totals, and fails when fewer tests pass than the figure this compiler
// has reached. Each program's files stay in <build>/fcvs-run/<name>/ for a
// look after the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "build_paths.h"
#include "fcvs_report.h"
#include "run_command.h"

namespace {

namespace fs = std::filesystem;
using test_support::Command;
using test_support::run_command;

// Tests passed by the whole suite at the last count; raise it as the
// compiler gets better, never lower it.
constexpr int PASSED_FLOOR = 3353;

struct ProgramResult {
  std::string name;
  bool compiled = false;
  std::string compile_message;  // the first line of the compiler's complaint
  bool ran = false;
  bool timed_out = false;
  int status = -1;
  fcvs::ReportCounts counts;
};

fs::path suite_directory() {
  if (const char* chosen = std::getenv("KORVO_FCVS_DIR")) return chosen;
  return test_paths::FCVS_DIR;
}

// The line that says why a compilation failed: the first error or fatal
// message (they start with "***" or name an error), else the last line.
std::string compile_complaint(const std::string& text) {
  std::string last;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("***") || line.find("ERROR") != std::string::npos ||
        line.find("error") != std::string::npos)
      return line;
    if (!line.empty()) last = line;
    start = end + 1;
  }
  return last;
}

ProgramResult run_program(const fs::path& suite, const std::string& name, const std::vector<std::string>& options,
                          const std::string& run_directory) {
  ProgramResult result;
  result.name = name;
  fs::path work = fs::path(test_paths::BUILD_DIR) / run_directory / name;
  fs::remove_all(work);
  fs::create_directories(work);
  fs::copy_file(suite / (name + ".FOR"), work / (name + ".FOR"));

  Command compile{{(fs::path(test_paths::NATIVE_BIN) / "korvo").string(), name + ".FOR"}, work};
  compile.argv.insert(compile.argv.end(), options.begin(), options.end());
  compile.timeout_seconds = 300;
  auto compiled = run_command(compile);
  test_support::write_file(work / "compile.txt", compiled.output + compiled.error);
  fs::path executable = work / (name + ".exe");
  result.compiled = compiled.status == 0 && fs::exists(executable);
  if (!result.compiled) {
    result.compile_message = compile_complaint(compiled.output + compiled.error);
    if (compiled.timed_out) result.compile_message = "the compiler did not finish";
    return result;
  }

  Command run{{"wine", executable.string()}, work};
  fs::path data = suite / (name + ".DAT");
  if (fs::exists(data)) {
    run.standard_input = data;
  } else if (name == "FM257") {  // it executes PAUSE and waits for a line
    test_support::write_file(work / "pause.in", "go\n");
    run.standard_input = work / "pause.in";
  }
  run.environment = test_support::wine_environment();
  run.timeout_seconds = 120;
  auto ran = run_command(run);
  test_support::write_file(work / "output.txt", ran.output);
  test_support::write_file(work / "error.txt", ran.error);
  result.ran = true;
  result.timed_out = ran.timed_out;
  result.status = ran.status;
  result.counts = fcvs::parse_report(test_support::normalise_line_ends(ran.output));
  return result;
}

std::string describe(const ProgramResult& result) {
  char line[256];
  if (!result.compiled) {
    std::snprintf(line, sizeof line, "%-6s  not compiled: %.180s", result.name.c_str(), result.compile_message.c_str());
    return line;
  }
  std::string state = result.timed_out ? "timed out" : "status " + std::to_string(result.status);
  if (!result.counts.totals_seen) state += ", no summary";
  std::snprintf(line, sizeof line, "%-6s  %5d %5d %5d %5d   %s", result.name.c_str(), result.counts.passed,
                result.counts.failed, result.counts.deleted, result.counts.inspect, state.c_str());
  return line;
}

// The suite's programs, FMnnn, in order.
std::vector<std::string> program_names(const fs::path& suite) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(suite)) {
    std::string file = entry.path().filename().string();
    if (file.size() == 9 && file.starts_with("FM") && file.ends_with(".FOR")) names.push_back(file.substr(0, 5));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Every program compiled with the options and run. The programs are
// independent: they run on as many workers as there are processors, each
// writing only its own slot.
std::vector<ProgramResult> run_suite(const fs::path& suite, const std::vector<std::string>& names,
                                     const std::vector<std::string>& options, const std::string& run_directory) {
  std::vector<ProgramResult> results(names.size());
  std::atomic<std::size_t> next{0};
  unsigned worker_count = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  std::vector<std::thread> workers;
  for (unsigned i = 0; i < worker_count; ++i)
    workers.emplace_back([&] {
      for (std::size_t index; (index = next++) < names.size();)
        results[index] = run_program(suite, names[index], options, run_directory);
    });
  for (std::thread& worker : workers) worker.join();
  return results;
}

// The suite's directory and programs; a test is skipped where there is no
// suite.
class Fcvs : public testing::Test {
 protected:
  void SetUp() override {
    suite = suite_directory();
    if (!fs::is_directory(suite)) GTEST_SKIP() << "no validation suite at " << suite << " (set KORVO_FCVS_DIR)";
    names = program_names(suite);
    ASSERT_FALSE(names.empty()) << "no FMnnn.FOR files in " << suite;
  }
  fs::path suite;
  std::vector<std::string> names;
};

TEST_F(Fcvs, SuitePassesAtLeastTheReachedFigure) {
  std::vector<ProgramResult> results = run_suite(suite, names, {}, "fcvs-run");

  fcvs::ReportCounts total;
  int compiled = 0;
  std::printf("program  passed failed deleted inspect\n");
  for (const ProgramResult& result : results) {
    std::printf("%s\n", describe(result).c_str());
    compiled += result.compiled;
    total.passed += result.counts.passed;
    total.failed += result.counts.failed;
    total.deleted += result.counts.deleted;
    total.inspect += result.counts.inspect;
  }
  std::printf("%d of %zu programs compiled; tests passed %d, failed %d, deleted %d, require inspection %d\n",
              compiled, results.size(), total.passed, total.failed, total.deleted, total.inspect);
  std::fflush(stdout);
  EXPECT_GE(total.passed, PASSED_FLOOR) << "fewer tests pass than before";
}

// Optimised compilation changes no result: every program passes and fails
// the same tests as when compiled plainly, with the code pass's
// instructions going through the peephole queue.
TEST_F(Fcvs, OptimisedProgramsGiveTheSameCounts) {
  std::vector<ProgramResult> plain = run_suite(suite, names, {}, "fcvs-run-plain");
  std::vector<ProgramResult> optimised = run_suite(suite, names, {"/optimise"}, "fcvs-run-optimised");
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(describe(optimised[i]), describe(plain[i])) << "see " << test_paths::BUILD_DIR << "/fcvs-run-optimised/"
                                                          << names[i];
}

}  // namespace
