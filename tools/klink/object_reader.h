// Reading COFF objects for the i386: one object, or several written one
// after the other into the same file (as the compiler does for an object
// library build).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "byte_view.h"
#include "link_model.h"

namespace klink {

// Splits `bytes` into its objects and reads each one's sections and symbol
// table. `name` names the file (or archive member) in messages; when it
// holds several objects, each is named with its number too. Throws
// LinkError for a malformed object.
std::vector<std::unique_ptr<ObjectFile>> read_objects(ByteView bytes, const std::string& name);

// The first two bytes of an i386 COFF object.
bool starts_coff_object(ByteView bytes);

}  // namespace klink
