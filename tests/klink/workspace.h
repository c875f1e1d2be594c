// A scratch directory for one linker test: inputs written or assembled
// there, klink run there with KORVOLIBDIR pointing at it, and the linked
// program run under wine.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "coff_builder.h"
#include "run_command.h"

namespace klink_test {

using Environment = std::vector<std::pair<std::string, std::string>>;

// A start-up archive for the tests: _korvo_start calls _main and then
// EXIT# with status 0.
inline constexpr const char* START_SOURCE = R"(
	.text
	.globl _korvo_start
_korvo_start:
	call _main
	pushl $zero
	call "_EXIT#"
	.data
zero:	.long 0
)";

class Workspace {
 public:
  // Makes the directory with brenstart.lib in it.
  Workspace();

  std::filesystem::path path(const std::string& name) const { return directory_.path() / name; }
  void write(const std::string& name, const Bytes& bytes) const;
  Bytes read(const std::string& name) const;
  bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

  // Assembles `source` with the mingw assembler into the object `name`.
  void assemble(const std::string& name, const std::string& source) const;
  // Packs objects of the directory into an archive with the standard ar.
  void archive(const std::string& name, const std::vector<std::string>& members) const;

  test_support::CommandResult klink(const std::vector<std::string>& arguments,
                                    const Environment& environment = {}) const;
  test_support::CommandResult run_under_wine(const std::string& program) const;

  static std::filesystem::path klink_program();

 private:
  test_support::TemporaryDirectory directory_;
};

}  // namespace klink_test
