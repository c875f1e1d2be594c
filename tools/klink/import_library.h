// Import libraries: archives whose members stand for names that DLLs
// export. The linker builds the import directory and the jump thunks
// itself, so each such member becomes a LibraryImport and none of its bytes
// is linked. Two forms are read:
//
// - the short form: a 20-byte import header (signature 0 and 0xFFFF,
//   machine, size of the names, ordinal or hint, import type and name type)
//   followed by the symbol's name and the DLL's name;
// - the long form that GNU dlltool and ld write: ordinary objects holding
//   pieces of an import directory in .idata$ sections. A head member holds
//   the directory entry (.idata$2), a tail member the ends of the tables and
//   the DLL's name (.idata$7), and one member per import its lookup and
//   address-table entries (.idata$4, .idata$5), its hint and name (.idata$6),
//   a reference to the head (.idata$7) and, for code, a jump through its
//   slot (.text).
#pragma once

#include <string>
#include <vector>

#include "byte_view.h"
#include "link_model.h"

namespace klink {

// A member that begins with the short form's signature.
bool starts_short_import(ByteView member);

// The import of a short-form member; `origin` names it in messages. Throws
// LinkError for a malformed member or one that cannot be linked.
LibraryImport read_short_import(ByteView member, const std::string& origin);

// The first .idata$ section of an object, or null: such an object is a
// piece of an import directory, never linked as it stands.
const InputSection* first_import_piece(const ObjectFile& object);

// The imports of the long-form members of one archive: `pieces` holds all
// its objects that have .idata$ sections, heads and tails included. Throws
// LinkError naming the first member of a form that cannot be linked.
std::vector<LibraryImport> read_long_imports(const std::vector<const ObjectFile*>& pieces);

}  // namespace klink
