#include "import_library.h"

#include <algorithm>
#include <unordered_map>

#include "coff_format.h"
#include "diagnostics.h"

namespace klink {
namespace {

[[noreturn]] void cannot_link(const std::string& origin, const std::string& why) {
  throw LinkError(origin + ": an import-library member of a form that cannot be linked (" + why + ")");
}

// ---- The short form ----

constexpr std::size_t IMPORT_HEADER_SIZE = 20;

enum ImportType : unsigned { IMPORT_CODE = 0, IMPORT_DATA = 1, IMPORT_CONST = 2 };
enum NameType : unsigned { BY_ORDINAL = 0, BY_NAME = 1, NAME_NOPREFIX = 2, NAME_UNDECORATE = 3 };

// The name under which the DLL exports the symbol. An i386 symbol carries a
// prefix ("_", or "?" and "@" for some) that the export may lack, and a
// STDCALL one an "@n" after the name.
std::string export_name(std::string_view symbol, unsigned name_type) {
  if (name_type == BY_NAME) return std::string(symbol);
  if (!symbol.empty() && std::string_view("_?@").find(symbol[0]) != std::string_view::npos)
    symbol.remove_prefix(1);
  if (name_type == NAME_UNDECORATE) symbol = symbol.substr(0, symbol.find('@'));
  return std::string(symbol);
}

// A NUL-ended text of `names` from `offset`; MalformedInput when it is empty
// or its NUL is missing.
std::string_view ended_text(ByteView names, std::size_t offset, std::string_view what) {
  std::string_view text = names.text_from(offset);
  if (text.empty() || offset + text.size() >= names.size())
    throw MalformedInput(std::string(what) + " is empty or not ended by a NUL");
  return text;
}

LibraryImport parse_short_import(ByteView member, const std::string& origin) {
  ByteView header = member.slice(0, IMPORT_HEADER_SIZE, "the import header");
  // The same signature begins objects of an extended form, told by a version above 0.
  if (std::uint16_t version = header.u16(4); version != 0)
    cannot_link(origin, "an object of extended form " + std::to_string(version) + ", not an import header");
  if (std::uint16_t machine = header.u16(6); machine != coff::MACHINE_I386)
    cannot_link(origin, "an import for machine " + std::to_string(machine) + ", not i386");
  ByteView names = member.slice(IMPORT_HEADER_SIZE, header.u32(12), "the import's names");
  std::string_view symbol = ended_text(names, 0, "the symbol's name");
  std::string_view dll = ended_text(names, symbol.size() + 1, "the DLL's name");
  unsigned type = header.u16(18) & 3, name_type = (header.u16(18) >> 2) & 7;
  if (type > IMPORT_CONST) cannot_link(origin, "import type " + std::to_string(type));
  if (name_type > NAME_UNDECORATE) cannot_link(origin, "name type " + std::to_string(name_type));

  LibraryImport import;
  import.target.dll = dll;
  std::uint16_t ordinal_or_hint = header.u16(16);
  if (name_type == BY_ORDINAL) {
    import.target.ordinal = ordinal_or_hint;
  } else {
    import.target.name = export_name(symbol, name_type);
    import.target.hint = ordinal_or_hint;
    if (import.target.name.empty()) throw MalformedInput("the symbol's name leaves no name to import");
  }
  // Code is called through a thunk; a constant's own name stands for its slot.
  std::string name(symbol);
  import.symbols.push_back({std::string(IMPORT_SLOT_PREFIX) + name, true});
  if (type == IMPORT_CODE) import.symbols.push_back({name, false});
  if (type == IMPORT_CONST) import.symbols.push_back({name, true});
  return import;
}

// ---- The long form ----

enum class Role { entry, head, tail };

// A member's role follows from the section that holds its own symbols; the
// other sections it may have besides an empty .text, .data and .bss.
struct MemberForm {
  Role role;
  std::string_view what;
  std::string_view defines_in;
  std::vector<std::string_view> sections;
};

const MemberForm MEMBER_FORMS[] = {
    {Role::entry,
     "member for one import",
     ".idata$5",
     {".text", ".idata$4", ".idata$5", ".idata$6", ".idata$7"}},
    {Role::head, "head member", ".idata$2", {".idata$2", ".idata$4", ".idata$5"}},
    {Role::tail, "tail member", ".idata$7", {".idata$4", ".idata$5", ".idata$7"}},
};

bool is_external(const ObjectSymbol& symbol) {
  return !symbol.is_aux && symbol.storage_class == coff::CLASS_EXTERNAL;
}

const InputSection* section_of(const ObjectFile& object, const ObjectSymbol& symbol) {
  return symbol.section > 0 ? &object.sections[symbol.section - 1] : nullptr;
}

const InputSection* section_named(const ObjectFile& object, std::string_view name) {
  for (const InputSection& section : object.sections)
    if (section.name == name) return &section;
  return nullptr;
}

// The externals that the object defines in a section of that name.
std::vector<const ObjectSymbol*> defined_in(const ObjectFile& object, std::string_view section_name) {
  std::vector<const ObjectSymbol*> symbols;
  for (const ObjectSymbol& symbol : object.symbols) {
    const InputSection* section = is_external(symbol) ? section_of(object, symbol) : nullptr;
    if (section && section->name == section_name) symbols.push_back(&symbol);
  }
  return symbols;
}

// The symbol that the relocation at `offset` of `section` names; null when
// no relocation lies there.
const ObjectSymbol* relocation_target(const ObjectFile& object, const InputSection& section,
                                      std::uint32_t offset) {
  for (std::size_t at = 0; at + coff::RELOCATION_SIZE <= section.relocations.size();
       at += coff::RELOCATION_SIZE) {
    if (section.relocations.u32(at) != offset) continue;
    std::uint32_t index = section.relocations.u32(at + 4);
    if (index >= object.symbols.size() || object.symbols[index].is_aux)
      throw MalformedInput("a relocation of section " + section.name + " names symbol " +
                           std::to_string(index) + ", which does not exist");
    return &object.symbols[index];
  }
  return nullptr;
}

const MemberForm& form_of(const ObjectFile& object) {
  for (const MemberForm& form : MEMBER_FORMS)
    if (!defined_in(object, form.defines_in).empty()) {
      for (const InputSection& section : object.sections) {
        if (section_named(object, section.name) != &section)
          cannot_link(object.name, "it holds two sections named " + section.name);
        bool listed =
            std::find(form.sections.begin(), form.sections.end(), section.name) != form.sections.end();
        bool empty_standard = section.size == 0 &&
                              (section.name == ".text" || section.name == ".data" || section.name == ".bss");
        if (!listed && !empty_standard)
          cannot_link(object.name,
                      "section " + section.name + " has no place in a " + std::string(form.what));
      }
      return form;
    }
  cannot_link(object.name, "it defines no symbol in .idata$2, .idata$5 or .idata$7");
}

bool all_zero(ByteView bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes.u8(i) != 0) return false;
  return true;
}

// The DLL names of one library: a head's symbols lead through the reference
// at offset 12 of its directory entry to the symbol of a tail, which lies on
// the DLL's name.
class DllNames {
 public:
  void add_head(const ObjectFile& head) {
    const InputSection& entry = *section_named(head, ".idata$2");
    const ObjectSymbol* name = relocation_target(head, entry, 12);
    if (entry.size != 20 || !name)
      cannot_link(head.name, "its .idata$2 is not a directory entry that names a DLL");
    for (const char* table : {".idata$4", ".idata$5"})
      if (const InputSection* section = section_named(head, table); section && section->size != 0)
        cannot_link(head.name, "its " + std::string(table) + " is not empty");
    for (const ObjectSymbol* symbol : defined_in(head, ".idata$2"))
      name_symbol_of_head_.emplace(symbol->name, name->name);
  }

  void add_tail(const ObjectFile& tail) {
    for (const char* table : {".idata$4", ".idata$5"})
      if (const InputSection* section = section_named(tail, table); section && !all_zero(section->data))
        cannot_link(tail.name, "its " + std::string(table) + " does not end a table");
    const InputSection& names = *section_named(tail, ".idata$7");
    for (const ObjectSymbol* symbol : defined_in(tail, ".idata$7")) {
      std::string_view dll = symbol->value < names.data.size() ? names.data.text_from(symbol->value) : "";
      if (dll.empty())
        cannot_link(tail.name, "its .idata$7 holds no DLL name at " + std::string(symbol->name));
      dll_of_name_symbol_.emplace(symbol->name, dll);
    }
  }

  // The DLL of the member for one import, from its reference to the head.
  std::string dll_of(const ObjectFile& member) const {
    const InputSection* reference = section_named(member, ".idata$7");
    const ObjectSymbol* head = reference ? relocation_target(member, *reference, 0) : nullptr;
    if (!head) cannot_link(member.name, "its .idata$7 names no head member, so its DLL is unknown");
    auto name_symbol = name_symbol_of_head_.find(head->name);
    if (name_symbol == name_symbol_of_head_.end())
      cannot_link(member.name, "no member of the library defines " + std::string(head->name) + ", its head");
    auto dll = dll_of_name_symbol_.find(name_symbol->second);
    if (dll == dll_of_name_symbol_.end())
      cannot_link(member.name, "its head refers to " + std::string(name_symbol->second) +
                                   ", which no tail member of the library defines");
    return std::string(dll->second);
  }

 private:
  std::unordered_map<std::string_view, std::string_view> name_symbol_of_head_;
  std::unordered_map<std::string_view, std::string_view> dll_of_name_symbol_;
};

// The import of the member for one name: by ordinal when its lookup entry
// has the ordinal flag, else by the hint and name of its .idata$6. Its
// address slot's symbols reach the slot, those of its .text the thunk; that
// code must be nothing but a jump through the slot, which the linker's own
// thunk replaces.
LibraryImport read_entry(const ObjectFile& member, const DllNames& dlls) {
  LibraryImport import;
  const InputSection* lookup = section_named(member, ".idata$4");
  const InputSection* slot = section_named(member, ".idata$5");
  if (!lookup || lookup->data.size() != 4 || slot->data.size() != 4)
    cannot_link(member.name, "its .idata$4 and .idata$5 entries are not 4 bytes each");
  std::uint32_t entry = lookup->data.u32(0);
  if (entry & 0x80000000) {
    import.target.ordinal = static_cast<std::uint16_t>(entry);
  } else {
    const InputSection* hint_name = section_named(member, ".idata$6");
    if (!hint_name || hint_name->data.size() < 3 || hint_name->data.text_from(2).empty())
      cannot_link(member.name, "it has neither an ordinal in .idata$4 nor a hint and name in .idata$6");
    import.target.hint = hint_name->data.u16(0);
    import.target.name = hint_name->data.text_from(2);
  }

  bool has_thunk_symbol = false;
  for (const ObjectSymbol& symbol : member.symbols) {
    const InputSection* section = is_external(symbol) ? section_of(member, symbol) : nullptr;
    // .idata$6 may carry a symbol on the hint and name (ld's "__nm_"
    // names, for its run-time relocation of data); this linker builds its own.
    if (!section || section->name == ".idata$6") continue;
    if (section->name != ".text" && section->name != ".idata$5")
      cannot_link(member.name, "it defines " + std::string(symbol.name) + " in " + section->name);
    if (symbol.value != 0)
      cannot_link(member.name, std::string(symbol.name) + " does not lie at the start of " + section->name);
    bool in_slot = section == slot;
    has_thunk_symbol |= !in_slot;
    import.symbols.push_back({std::string(symbol.name), in_slot});
  }

  const InputSection* text = section_named(member, ".text");
  if ((text && text->size > 0) || has_thunk_symbol) {
    const ObjectSymbol* target = text ? relocation_target(member, *text, 2) : nullptr;
    bool jumps_through_slot = text && text->data.size() >= 6 && text->data.u16(0) == 0x25FF &&
                              text->data.u32(2) == 0 && target && section_of(member, *target) == slot;
    if (!jumps_through_slot) cannot_link(member.name, "its code is not a jump through its own address slot");
  }
  import.target.dll = dlls.dll_of(member);
  return import;
}

}  // namespace

bool starts_short_import(ByteView member) {
  return member.size() >= 4 && member.u16(0) == 0 && member.u16(2) == 0xFFFF;
}

LibraryImport read_short_import(ByteView member, const std::string& origin) {
  try {
    return parse_short_import(member, origin);
  } catch (const MalformedInput& problem) {
    fail_malformed(origin, "import member", problem.what());
  }
}

const InputSection* first_import_piece(const ObjectFile& object) {
  for (const InputSection& section : object.sections)
    if (section.name.starts_with(".idata$")) return &section;
  return nullptr;
}

std::vector<LibraryImport> read_long_imports(const std::vector<const ObjectFile*>& pieces) {
  DllNames dlls;
  std::vector<const ObjectFile*> entries;
  const ObjectFile* current = nullptr;
  try {
    for (const ObjectFile* piece : pieces) {
      current = piece;
      switch (form_of(*piece).role) {
        case Role::entry:
          entries.push_back(piece);
          break;
        case Role::head:
          dlls.add_head(*piece);
          break;
        case Role::tail:
          dlls.add_tail(*piece);
          break;
      }
    }
    std::vector<LibraryImport> imports;
    for (const ObjectFile* entry : entries) {
      current = entry;
      imports.push_back(read_entry(*entry, dlls));
    }
    return imports;
  } catch (const MalformedInput& problem) {
    fail_malformed(current->name, "object", problem.what());
  }
}

}  // namespace klink
