#include "import_tables.h"

#include <algorithm>

#include "coff_format.h"

namespace klink {
namespace {

constexpr std::uint32_t DIRECTORY_ENTRY_SIZE = 20;
constexpr std::uint32_t IMPORT_BY_ORDINAL = 0x80000000;

struct DllGroup {
  std::string_view name;
  std::vector<ImportedName*> names;
};

// One directory entry per DLL; symbol resolution gives every import of a
// DLL the same spelling of its name, whichever route reached it.
std::vector<DllGroup> group_by_dll(std::deque<ImportedName>& imports) {
  std::vector<DllGroup> groups;
  for (ImportedName& import : imports) {
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const DllGroup& g) { return g.name == import.target.dll; });
    if (group == groups.end()) group = groups.insert(groups.end(), DllGroup{import.target.dll, {}});
    group->names.push_back(&import);
  }
  return groups;
}

}  // namespace

// Layout: the directory (one entry per DLL and an empty one), the lookup
// tables, the address tables (one block, the loader's import address
// table), the hint/name entries and the DLL names. An import by ordinal has
// no hint/name entry: its table entries hold the ordinal and the flag.
ImportTables build_import_tables(std::deque<ImportedName>& imports, std::uint32_t rva) {
  ImportTables tables;
  if (imports.empty()) return tables;
  std::vector<DllGroup> groups = group_by_dll(imports);
  std::uint32_t slots = 0;
  for (const DllGroup& group : groups) slots += static_cast<std::uint32_t>(group.names.size()) + 1;

  tables.directory_size = static_cast<std::uint32_t>(groups.size() + 1) * DIRECTORY_ENTRY_SIZE;
  std::uint32_t lookup_offset = tables.directory_size;
  tables.address_table_offset = lookup_offset + slots * 4;
  tables.address_table_size = slots * 4;
  std::uint32_t cursor = tables.address_table_offset + tables.address_table_size;

  std::vector<std::uint32_t> hint_name_offsets, dll_name_offsets;
  for (const DllGroup& group : groups)
    for (const ImportedName* import : group.names) {
      hint_name_offsets.push_back(cursor);
      if (!import->target.ordinal)
        cursor += align_up(static_cast<std::uint32_t>(import->target.name.size()) + 3, 2);
    }
  for (const DllGroup& group : groups) {
    dll_name_offsets.push_back(cursor);
    cursor += align_up(static_cast<std::uint32_t>(group.name.size()) + 1, 2);
  }

  std::vector<std::uint8_t>& out = tables.bytes;
  out.assign(cursor, 0);
  std::uint32_t slot = 0;
  std::size_t name_index = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    std::uint32_t entry = static_cast<std::uint32_t>(g) * DIRECTORY_ENTRY_SIZE;
    put_u32(out, entry + 0, rva + lookup_offset + slot * 4);
    put_u32(out, entry + 12, rva + dll_name_offsets[g]);
    put_u32(out, entry + 16, rva + tables.address_table_offset + slot * 4);
    put_bytes(out, dll_name_offsets[g], groups[g].name);
    for (ImportedName* import : groups[g].names) {
      std::uint32_t hint_name = hint_name_offsets[name_index++];
      std::uint32_t entry_value = IMPORT_BY_ORDINAL | import->target.ordinal.value_or(0);
      if (!import->target.ordinal) {
        put_u16(out, hint_name, import->target.hint);
        put_bytes(out, hint_name + 2, import->target.name);
        entry_value = rva + hint_name;
      }
      put_u32(out, lookup_offset + slot * 4, entry_value);
      put_u32(out, tables.address_table_offset + slot * 4, entry_value);
      import->slot_rva = rva + tables.address_table_offset + slot * 4;
      ++slot;
    }
    ++slot;  // each table ends with a zero entry
  }
  return tables;
}

std::uint32_t thunk_count(const std::deque<ImportedName>& imports) {
  return static_cast<std::uint32_t>(
      std::count_if(imports.begin(), imports.end(), [](const ImportedName& i) { return i.needs_thunk; }));
}

void write_thunks(std::deque<ImportedName>& imports, OutputSection& text, std::uint32_t offset) {
  for (ImportedName& import : imports) {
    if (!import.needs_thunk) continue;
    import.thunk_rva = text.rva + offset;
    text.bytes.at(offset) = 0xFF;  // JMP DWORD PTR [slot]
    text.bytes.at(offset + 1) = 0x25;
    put_u32(text.bytes, offset + 2, coff::IMAGE_BASE + import.slot_rva);
    offset += THUNK_SIZE;
  }
}

}  // namespace klink
