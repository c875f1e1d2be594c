// What the driver calls of the instruction emission and object output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/driver/symbol_entry.h"

namespace korvo {

// Starts the lists of a new object (relocations, line numbers, symbols).
void RESET_OBJECT_TABLES();
// Writes the object of the source file (or of the unit under "mklib").
void flush();
// Between program units: spills a code or data buffer that is more than half used.
void program_unit_end();
// Gives an entry its storage and sets its ADDRESS.
void ALLOCATE_STORAGE(SYMBOL_ENTRY& entry);
// Packs the objects into an object library; answers 0 on failure.
std::int32_t MAKE_LIBRARY(const std::vector<std::string>& objects, const std::string& archive);
// Appends a line-number record to the object: the .text offset of a
// statement's first instruction and its source line.
void NEW_LINE_NUMBER(std::int32_t code_offset, std::uint16_t line);
// The in-line machine code of a CODE statement, up to EDOC.
void INLINE_ASSEMBLER();

}  // namespace korvo
