// The macro table and the macro expander. Macros live for the whole
// process; a nested run never changes a macro of an outer run but makes a
// shadow of its own level, which goes when the nested run ends.
#pragma once

#include <string>
#include <string_view>

#include "make_state.h"

namespace brmake {

// The macro of that name; one not met before is made from the environment
// variable of that name (locked under option e when the variable is set).
MacroNode& find_macro(MakeState& state, std::string_view name, bool locked);

void set_macro(MakeState& state, std::string_view name, std::string_view value, bool locked);

// Applies "name = value" or "name += value"; false when the text holds no '='.
bool define_macro(MakeState& state, std::string_view text, bool locked);

// The text with every $(name), ${name} and $c replaced by the macro's value.
std::string expand_macros(MakeState& state, std::string_view text);

}  // namespace brmake
