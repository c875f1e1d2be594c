// Reading the linker's inputs: the files of the command line by their
// contents (objects, archives, DLLs), the start-up archive and the run-time
// DLL that every program gets, and the system DLLs when names are left.
#pragma once

#include "link_model.h"

namespace klink {

inline constexpr std::string_view START_ARCHIVE = "brenstart.lib";
inline constexpr std::string_view RUNTIME_DLL = "brenlibc.dll";

// Fills the named objects, archives and DLL sources of `link`.
void load_inputs(Link& link);

// Finds and reads a DLL source on first use; null for an optional DLL that
// is not installed.
Dll* load_dll(Link& link, DllSource& source);

}  // namespace klink
