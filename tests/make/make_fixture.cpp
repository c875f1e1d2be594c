/*
 * Lays out the files of a test with fixed times, runs brmake on them in a controlled environment
 * and compares the result. A table row passes through Runs, which writes the files into a fresh
 * directory, starts the program and checks both output streams and the status. Tests with needs of
 * their own call the same helpers directly. Files must be in place before brmake starts, because
 * their times decide what it makes.
 */
#include "make_fixture.h"

#include <chrono>

#include "build_paths.h"

namespace make_test {
namespace fs = std::filesystem;

void set_time(const fs::path& file, std::time_t when) {
  // file_clock may count from another epoch than the system clock, so the seconds are converted
  // and not used as they are.
  fs::last_write_time(file, std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{when}}));
}

std::time_t time_of(const fs::path& file) {
  auto since_epoch = std::chrono::file_clock::to_sys(fs::last_write_time(file)).time_since_epoch();
  // Drops the fraction of a second, always towards the earlier second.
  return std::chrono::floor<std::chrono::seconds>(since_epoch).count();
}

void write_fixture(const fs::path& directory, const std::vector<FixtureFile>& files) {
  for (const FixtureFile& file : files) {
    fs::path path = directory / file.name;
    fs::create_directories(path.parent_path());
    test_support::write_file(path, file.text);
    // Must come after the write, which would otherwise leave the current time on the file.
    set_time(path, base_time + file.offset);
  }
}

fs::path brmake_program() { return fs::path(test_paths::NATIVE_BIN) / "brmake"; }

std::vector<std::pair<std::string, std::string>> make_environment(
    const std::vector<std::pair<std::string, std::string>>& settings) {
  std::vector<std::pair<std::string, std::string>> environment = {
      {"PATH", "/usr/bin:/bin"}, {"MAKEFLAGS", ""}, {"COMSPEC", ""}};
  // A setting replaces the entry of the same name, and a new name is added at the end. As added
  // entries are searched too, the last of several settings for one name holds.
  for (const auto& setting : settings) {
    bool replaced = false;
    for (auto& existing : environment)
      if (existing.first == setting.first) existing.second = setting.second, replaced = true;
    if (!replaced) environment.push_back(setting);
  }
  return environment;
}

test_support::CommandResult run_brmake(const fs::path& directory, const std::vector<std::string>& arguments,
                                       std::vector<std::pair<std::string, std::string>> environment,
                                       const fs::path& program) {
  test_support::Command command;
  command.argv.push_back(program.empty() ? brmake_program().string() : program.string());
  command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
  command.working_directory = directory;
  command.environment = make_environment(environment);
  return test_support::run_command(command);
}

TEST_P(MakeCaseTest, Runs) {
  const MakeCase& c = GetParam();
  test_support::TemporaryDirectory directory;
  write_fixture(directory.path(), c.files);
  test_support::CommandResult result = run_brmake(directory.path(), c.arguments, c.environment);
  // The checks go on after a mismatch, so one run reports the output, the errors and the status
  // together.
  EXPECT_EQ(result.output, c.output);
  EXPECT_EQ(result.error, c.error);
  EXPECT_EQ(result.status, c.status);
}

// GoogleTest accepts only letters, digits and underscores here, and a name may occur only once in
// a table.
std::string case_name(const testing::TestParamInfo<MakeCase>& info) { return info.param.name; }

}  // namespace make_test
