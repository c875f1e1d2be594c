// Fixture trees for brmake: files with explicit times in a fresh
// directory, brmake run there, its output, errors and status compared.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "run_command.h"

namespace make_test {

// Every fixture file gets this time plus its own offset in seconds.
inline constexpr std::time_t base_time = 0x5f5e1000;

struct FixtureFile {
  std::string name;
  std::string text;
  int offset = 0;
};

struct MakeCase {
  std::string name;
  std::vector<FixtureFile> files;
  std::vector<std::string> arguments;
  std::string output;
  std::string error;
  int status = 0;
  std::vector<std::pair<std::string, std::string>> environment = {};
};

inline void PrintTo(const MakeCase& c, std::ostream* out) { *out << c.name; }

void write_fixture(const std::filesystem::path& directory, const std::vector<FixtureFile>& files);
void set_time(const std::filesystem::path& file, std::time_t when);
std::time_t time_of(const std::filesystem::path& file);

std::filesystem::path brmake_program();

// PATH holding only the system directories, MAKEFLAGS and COMSPEC empty,
// unless `settings` sets them.
std::vector<std::pair<std::string, std::string>> make_environment(
    const std::vector<std::pair<std::string, std::string>>& settings);

// brmake (the built one unless `program` is given) run in `directory`.
test_support::CommandResult run_brmake(const std::filesystem::path& directory,
                                       const std::vector<std::string>& arguments,
                                       std::vector<std::pair<std::string, std::string>> environment = {},
                                       const std::filesystem::path& program = {});

// One table row: the fixture written, brmake run with its arguments, the
// output, errors and status compared. Each test file instantiates it with
// a table of its own.
class MakeCaseTest : public testing::TestWithParam<MakeCase> {};

std::string case_name(const testing::TestParamInfo<MakeCase>& info);

}  // namespace make_test
