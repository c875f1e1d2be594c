// The template macro expander. Under "macros" a statement that no keyword
// starts may call a macro or a property statement of "template.ins"; it is
// replaced by the template's Fortran text with the arguments put in for
// "%1" to "%9", which the reader then reads as a pseudo INCLUDE level.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace korvo {

// Expands the statement in the TOKEN_BUFFER.
void EXPAND_MACRO_STATEMENT();

struct MacroExpansion {
  std::string error;      // a message text, empty when none
  std::string expansion;  // lines each ended by a carriage return, empty when none
};

// The expansion of a statement's text; usage facts go to `facts_unit` (when
// open) for the program unit `unit_name`.
MacroExpansion MACRO_EXPANDER(std::string_view text, platform::Unit facts_unit, std::string_view unit_name);

// Loads "template.ins" from the current directory.
void readinfo();

// The name indexes: the number of a macro or property (from 1), 0 when absent.
std::int32_t MACRO_NAME_LOOKUP(std::string_view name);
std::int32_t PROPERTY_NAME_LOOKUP(std::string_view name);
std::int32_t MACRO_NAME_INSERT(std::string_view name);
std::int32_t PROPERTY_NAME_INSERT(std::string_view name);

// The position of the last character of the argument that begins at
// `start`; false in `complete` when the text ends before the argument does.
std::size_t SCAN_MACRO_ARGUMENT(std::string_view text, std::size_t start, bool& complete);

}  // namespace korvo
