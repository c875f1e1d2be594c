/*
 * Sets up a directory for a linker test and runs the tools in it. The constructor assembles the
 * start-up source and packs it into brenstart.lib, so a test can go straight on to add its own
 * objects and call klink. The tools run with the directory as their working directory, so bare
 * file names resolve there. A failing assembler or archiver throws, while klink and the program
 * under wine hand back their result, failures included, for the test to check.
 */
#include "workspace.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "build_paths.h"

namespace klink_test {

using test_support::Command;
using test_support::run_command;

Workspace::Workspace() {
  assemble("start.o", START_SOURCE);
  // Has to follow the assemble call, since ar reads start.o from the directory.
  archive("brenstart.lib", {"start.o"});
}

void Workspace::write(const std::string& name, const Bytes& bytes) const {
  // The string takes its length from the two iterators, so zero bytes inside an object file are
  // kept.
  test_support::write_file(path(name), std::string(bytes.begin(), bytes.end()));
}

Bytes Workspace::read(const std::string& name) const {
  std::string text = test_support::read_file(path(name));
  return Bytes(text.begin(), text.end());
}

void Workspace::assemble(const std::string& name, const std::string& source) const {
  test_support::write_file(path(name + ".s"), source);
  auto result = run_command({{"i686-w64-mingw32-as", name + ".s", "-o", name}, directory_.path()});
  if (result.status != 0) throw std::runtime_error("cannot assemble " + name + ":\n" + result.error);
}

void Workspace::archive(const std::string& name, const std::vector<std::string>& members) const {
  // With r, ar replaces members of the same name and keeps the others, so packing into an existing
  // archive adds to it.
  Command command{{"i686-w64-mingw32-ar", "rcs", name}, directory_.path()};
  command.argv.insert(command.argv.end(), members.begin(), members.end());
  auto result = run_command(command);
  if (result.status != 0) throw std::runtime_error("cannot make " + name + ":\n" + result.error);
}

test_support::CommandResult Workspace::klink(const std::vector<std::string>& arguments,
                                             const Environment& environment) const {
  Command command{{klink_program().string()}, directory_.path()};
  command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
  command.environment = {{"KORVOLIBDIR", directory_.path().string()}};
  command.environment.insert(command.environment.end(), environment.begin(), environment.end());
  return run_command(command);
}

test_support::CommandResult Workspace::run_under_wine(const std::string& program) const {
  Command command{{"wine", path(program).string()}, directory_.path()};
  command.environment = test_support::wine_environment();
  return run_command(command);
}

std::filesystem::path Workspace::klink_program() { return std::filesystem::path(test_paths::NATIVE_BIN) / "klink"; }

}  // namespace klink_test
