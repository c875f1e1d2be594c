// Reading COFF archives: the form our librarian writes (two linker members,
// a long-names member) and the form of the standard `ar` (one linker member,
// long names ended by "/" and a line feed). The linker members are passed
// over: the linker finds what each member defines from its own symbols.
#pragma once

#include <string>
#include <vector>

#include "byte_view.h"

namespace klink {

struct ArchiveMember {
  std::string name;
  ByteView bytes;
};

bool is_archive(ByteView bytes);

// The members that hold objects, in archive order. Throws LinkError for a
// malformed archive.
std::vector<ArchiveMember> read_archive(ByteView bytes, const std::string& path);

}  // namespace klink
