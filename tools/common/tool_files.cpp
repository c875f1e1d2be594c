#include "tool_files.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/program_control.h"

namespace tools {

int open_existing(std::string_view name, platform::Unit& unit) {
  unit = platform::CLOSED_UNIT;
  std::error_code error;
  if (std::filesystem::is_directory(std::filesystem::path(name), error)) return EISDIR;
  return platform::OPENR(name, unit);
}

bool same_file(std::string_view first, std::string_view second) {
  namespace fs = std::filesystem;
  std::error_code error;
  bool same = fs::equivalent(fs::path(first), fs::path(second), error);
  if (!error) return same;
  // A file that does not exist yet (an output) is the other one when both
  // paths name one place once the links and dot parts of the directories
  // that do exist are resolved.
  auto place = [](std::string_view name) {
    std::error_code ignored;
    fs::path resolved = fs::weakly_canonical(fs::absolute(fs::path(name), ignored), ignored);
    return resolved.lexically_normal();
  };
  return place(first) == place(second);
}

void stop_on_error(int status, std::string_view context) {
  if (status == 0) return;
  platform::PRERR(status, context);
  platform::EXIT(1);
}

void write_record(platform::Unit unit, std::string_view record, std::string_view context) {
  stop_on_error(platform::WRITEFA(unit, record), context);
}

}  // namespace tools
