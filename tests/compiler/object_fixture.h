// The emit fixture with the tables of a new object and an object file of
// its own in the test's directory, so that a test builds a small unit with
// the emitters and writes it with the object writer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "coff_reader.h"
#include "emit_fixture.h"

namespace compiler_test {

class ObjectTest : public EmitTest {
 public:
  void SetUp() override;

  // Writes the current object into `name` in the test's directory, as the
  // end of a source file does, and answers the file's bytes.
  Bytes write_object(const std::string& name = "prog.obj");
  // An external routine as a CALL statement leaves it.
  korvo::SYMBOL_ENTRY* routine(const std::string& name, std::uint32_t h3a = 0, korvo::Word h4 = 0);
  // The routine's own symbol "_" + name at the code location.
  void routine_symbol(const std::string& name);
  // The object file's bytes as rows of 16 hexadecimal bytes, with the
  // time stamp masked.
  static std::string hex_dump(const Bytes& bytes);
  // Runs a program of the mingw tool chain on a file of the test's
  // directory and answers its output.
  std::string tool_output(std::vector<std::string> argv);

  std::filesystem::path path(const std::string& name) const { return directory.path() / name; }
};

Bytes read_bytes(const std::filesystem::path& path);

}  // namespace compiler_test
