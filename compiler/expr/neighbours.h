// Routines of other parts of the compiler that the expression trees call,
// declared here until those parts have headers of their own. Their
// stand-ins are in placeholders.cpp.
#pragma once

#include <cstdint>
#include <string_view>

#include "compiler/driver/symbol_entry.h"
#include "compiler/driver/word.h"

namespace korvo {

// The symbol table: each lookup leaves its entry in CURRENT_SYMBOL and sets
// SYMBOL_WAS_NEW when it made it.
void LOOKUP_NAME();                                  // the name at the token cursor
void LOOKUP_NAME_STRING(std::string_view name);      // a hidden entry named by text
void LOOKUP_NUMBERED_ENTRY(Word number, std::int32_t kind);

}  // namespace korvo
