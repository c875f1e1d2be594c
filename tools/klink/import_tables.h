// The import directory of the image and the jump thunks through which
// compiled code calls DLL routines.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "link_model.h"

namespace klink {

inline constexpr std::uint32_t THUNK_SIZE = 8;

struct ImportTables {
  std::vector<std::uint8_t> bytes;  // the contents of .idata
  std::uint32_t directory_size = 0;
  std::uint32_t address_table_offset = 0, address_table_size = 0;
};

// The import tables as they lie at `rva`; sets every import's slot address.
// Their size does not depend on `rva`.
ImportTables build_import_tables(std::deque<ImportedName>& imports, std::uint32_t rva);

std::uint32_t thunk_count(const std::deque<ImportedName>& imports);

// Writes "JMP [slot]" for every import that code calls, from `offset` in
// .text on, and sets the thunk addresses.
void write_thunks(std::deque<ImportedName>& imports, OutputSection& text, std::uint32_t offset);

}  // namespace klink
