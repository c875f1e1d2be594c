// A compiler state with small code and data images, an open listing with
// the code listing on, and a few operands of every addressing kind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/driver/symbol_entry.h"
#include "compiler/emit/coff_records.h"
#include "compiler/stmt/stmt_state.h"
#include "compiler_fixture.h"

namespace compiler_test {

class EmitTest : public CompilerTest, public TestImages {
 public:

  void SetUp() override;

  // A name entry of the unit with the given usage and flags in H3.
  korvo::SYMBOL_ENTRY* name(const std::string& text, std::uint32_t h3, std::uint32_t address);
  // A user label, placed at `address` unless it is UNASSIGNED_ADDRESS.
  korvo::SYMBOL_ENTRY* label(std::int32_t number, std::uint32_t address);

  // The code bytes from `from` to the location counter, as "01 c8 ...".
  std::string code_bytes(std::int32_t from = 0);
  // The listing written so far, one string per line.
  std::vector<std::string> listing_lines();

  std::string listing_path;

  // Operands: X, a static local at .data offset 0x10; I, a frame local at
  // [EBP-8]; D, a dummy argument with its slot at [EBP-12]; C, a member at
  // offset 4 of a COMMON block defined elsewhere (provisional index -3); Q,
  // a local kept in the code section at offset 0x20; "ABS#" and "*".
  korvo::SYMBOL_ENTRY* static_local = nullptr;
  korvo::SYMBOL_ENTRY* frame_local = nullptr;
  korvo::SYMBOL_ENTRY* dummy = nullptr;
  korvo::SYMBOL_ENTRY* member = nullptr;
  korvo::SYMBOL_ENTRY* code_local = nullptr;
  korvo::SYMBOL_ENTRY* register_indirect = nullptr;
  korvo::SYMBOL_ENTRY* here = nullptr;
  korvo::COFF_SYMBOL block_symbol{};
  korvo::COMMON_BLOCK_RECORD block{};
};

}  // namespace compiler_test
