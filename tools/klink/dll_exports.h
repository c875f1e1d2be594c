// Reading the names that a 32-bit DLL exports, from its export directory.
#pragma once

#include <memory>
#include <string>

#include "byte_view.h"
#include "link_model.h"

namespace klink {

// A file that starts like a PE image ("MZ").
bool is_pe_image(ByteView bytes);

// The exports of the DLL in `bytes`; `path` names it in messages and its
// last part names it in the import directory. Throws LinkError for a file
// that is not a well-formed i386 DLL.
std::unique_ptr<Dll> read_dll_exports(ByteView bytes, const std::string& path);

}  // namespace klink
