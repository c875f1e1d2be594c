/*
 * Sets a file's modification time through SET_FILE_TIME, reads it back with the standard library,
 * and checks that a missing file gives an error and is not created.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "platform/file_times.h"
#include "run_command.h"

namespace {
namespace fs = std::filesystem;

TEST(FileTimes, SetsTheModificationTimeAndReportsAMissingFile) {
  test_support::TemporaryDirectory dir;
  fs::path file = dir.path() / "target.obj";
  test_support::write_file(file, "x");
  const std::time_t when = 1'234'567'890;
  ASSERT_EQ(platform::SET_FILE_TIME(file.string(), when), 0);
  // The file clock may have another epoch, so the time is converted before its whole seconds are
  // compared.
  auto written = std::chrono::file_clock::to_sys(fs::last_write_time(file));
  EXPECT_EQ(std::chrono::floor<std::chrono::seconds>(written).time_since_epoch().count(), when);

  EXPECT_EQ(platform::SET_FILE_TIME((dir.path() / "absent").string(), when), ENOENT);
  EXPECT_FALSE(fs::exists(dir.path() / "absent"));
}

}  // namespace
