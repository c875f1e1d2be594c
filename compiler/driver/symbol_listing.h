// The unit's names at its end: the storage map in the listing, the usage
// facts (one "fact(unit,name)." line each) in the file that "prolog_info"
// names, and on request the raw symbol table and the register model.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/driver/symbol_entry.h"

namespace korvo {

// Mode 0: the raw symbol table; 1: the storage map; 2: the usage facts.
// Modes 0 and 1 write only while a listing file is open.
void SYMBOL_LISTING(std::int32_t mode);

// One fact line about the unit and a name of it.
void WRITE_USAGE_FACT(std::string_view fact, const SYMBOL_ENTRY& unit, const SYMBOL_ENTRY& entry);
// The fact line that names the source file of the unit, after the unit's
// name as a line of its own in the listing.
void dumper(std::string_view fact, const SYMBOL_ENTRY& unit);

// The register model under the heading "Compiler dump: " and `text`.
void DUMP_REGISTER_STATE(std::string_view text);

// A name or text as the usage-facts file holds it: as it is when it is a
// plain lower-case atom, otherwise in single quotes with "\" and "'"
// escaped and control characters written as \xHH\, so that no name or path
// can break a line of the file.
std::string FACT_ATOM(std::string_view text, bool always_quoted = false);

}  // namespace korvo
