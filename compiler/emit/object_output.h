// What the driver and the statement compilers call of the object output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/driver/symbol_entry.h"

namespace korvo {

// Opens the object file of a source file on the object unit. The object is
// written under a temporary name and takes its own name only when the file
// is closed complete, so that a failed write leaves no partial object.
// Answers 0, or the status of the failure.
int OPEN_OBJECT_FILE(const std::string& name);
// Closes the object file: with `keep` it gets its own name (an error is
// reported when that fails); otherwise it is erased, and so is any older
// file of that name. A failed write never keeps anything.
void CLOSE_OBJECT_FILE(bool keep);

// Starts the lists of a new object (relocations, line numbers, symbols,
// string table) with the fixed first symbols.
void RESET_OBJECT_TABLES();
// Writes the current object to the object file.
void flush();
// Under "mklib", after the end of every program unit: writes the unit's
// object (unless "nobinary") and starts the next object afresh.
void WRITE_UNIT_OBJECT();
// The line-number record of a statement: its first instruction's .text
// offset and its source line.
void NEW_LINE_NUMBER(std::uint32_t address, std::uint16_t line);

// Between program units: spills a code or data buffer that is more than half used.
void program_unit_end();
// Gives an entry its storage and sets its ADDRESS.
void ALLOCATE_STORAGE(SYMBOL_ENTRY& entry);
// Packs the objects into an object library; answers 0 on failure.
std::int32_t MAKE_LIBRARY(const std::vector<std::string>& objects, const std::string& archive);
// The in-line machine code of a CODE statement, up to EDOC.
void INLINE_ASSEMBLER();

}  // namespace korvo
