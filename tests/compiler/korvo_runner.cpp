/*
 * Sets up a private directory with a copy of the compiler and runs it there as a child process.
 * Each run first clears the earlier records, then writes shell scripts in place of the linker and
 * wine according to the public settings, and puts their directory first on PATH. The scripts write
 * their arguments to record files, which the accessors read back afterwards, so the accessors
 * describe the latest run only.
 */
#include "korvo_runner.h"

#include <fstream>
#include <sstream>

#include "build_paths.h"

namespace compiler_test {

namespace fs = std::filesystem;

namespace {

// The script must be executable, or the compiler could not start it.
void write_script(const fs::path& path, const std::string& text) {
  test_support::write_file(path, "#!/bin/sh\n" + text);
  fs::permissions(path, fs::perms::owner_all);
}

std::vector<std::string> lines_of(const fs::path& path) {
  std::vector<std::string> lines;
  if (!fs::exists(path)) return lines;
  std::istringstream text(test_support::read_file(path));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

}  // namespace

KorvoRun::KorvoRun() : tools_(directory_.path() / "tools") {
  fs::create_directory(tools_);
  fs::copy_file(fs::path(test_paths::NATIVE_BIN) / "korvo", directory_.path() / "korvo");
}

void KorvoRun::file(const std::string& name, const std::string& text) {
  test_support::write_file(directory_.path() / name, text);
}

test_support::CommandResult KorvoRun::korvo(const std::vector<std::string>& words,
                                            const std::vector<std::pair<std::string, std::string>>& environment) {
  // The linker script goes too, so that clearing linker_installed between two runs takes effect.
  fs::remove(tools_ / "klink");
  fs::remove(tools_ / "klink.record");
  fs::remove(tools_ / "wine.record");
  // Creates the file named behind -out: as a linker would; -out:x.exe writes x.exe.
  std::string write_program =
      "for a in \"$@\"; do case \"$a\" in -out:*) echo program > \"${a#-out:}\";; esac; done\n";
  write_script(tools_ / "wine", "{ for a in \"$@\"; do echo \"$a\"; done; echo \"WINEPATH=$WINEPATH\"; } > '" +
                                    (tools_ / "wine.record").string() + "'\nexit " + std::to_string(program_status) +
                                    "\n");
  if (linker_installed)
    write_script(tools_ / "klink", "for a in \"$@\"; do echo \"$a\"; done > '" + (tools_ / "klink.record").string() +
                                       "'\n" + (linker_writes_program ? write_program : "") + "exit " +
                                       std::to_string(linker_status) + "\n");
  test_support::Command command;
  command.argv = {(directory_.path() / "korvo").string()};
  command.argv.insert(command.argv.end(), words.begin(), words.end());
  command.working_directory = directory_.path();
  if (!standard_input.empty()) {
    test_support::write_file(tools_ / "standard.input", standard_input);
    command.standard_input = tools_ / "standard.input";
  }
  command.environment = {{"PATH", tools_.string() + ":/usr/bin:/bin"},
                         {"KORVO_WINE", (tools_ / "wine").string()},
                         {"WINEPATH", ""},
                         {"KORVOLIBDIR", ""}};
  for (const auto& setting : environment) {
    // A test's setting replaces the default of the same name instead of standing beside it.
    auto same = [&setting](const auto& other) { return other.first == setting.first; };
    std::erase_if(command.environment, same);
    command.environment.push_back(setting);
  }
  return test_support::run_command(command);
}

std::vector<std::string> KorvoRun::linker_arguments() const { return lines_of(tools_ / "klink.record"); }
std::vector<std::string> KorvoRun::wine_arguments() const { return lines_of(wine_record()); }

}  // namespace compiler_test
