// Runs a copy of korvo in a directory of its own, with stand-ins for the
// linker and for wine on PATH that record what they are given.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "run_command.h"

namespace compiler_test {

class KorvoRun {
 public:
  KorvoRun();

  // A file in the directory where korvo stands and runs.
  void file(const std::string& name, const std::string& text);
  std::filesystem::path path(const std::string& name) const { return directory_.path() / name; }

  test_support::CommandResult korvo(const std::vector<std::string>& words,
                                    const std::vector<std::pair<std::string, std::string>>& environment = {});

  // The linker's arguments, one per line of its record; empty when it did not run.
  std::vector<std::string> linker_arguments() const;
  // What wine was given (the program and its arguments) and, last, its WINEPATH.
  std::vector<std::string> wine_arguments() const;
  std::filesystem::path wine_record() const { return tools_ / "wine.record"; }

  std::string standard_input;  // what korvo reads from its standard input
  int linker_status = 0;
  int program_status = 0;  // the exit status of the program that wine runs
  bool linker_installed = true;
  bool linker_writes_program = true;

 private:
  test_support::TemporaryDirectory directory_;
  std::filesystem::path tools_;
};

}  // namespace compiler_test
