#include "symbol_resolution.h"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_set>

#include "coff_format.h"
#include "diagnostics.h"
#include "input_files.h"
#include "platform/text.h"

namespace klink {
namespace {

using Kind = GlobalSymbol::Kind;

class Resolver {
 public:
  explicit Resolver(Link& link) : link_(link) {}

  void run() {
    for (ObjectFile* object : link_.named_objects) enter_object(*object);
    want(link_.symbols.find_or_add(ENTRY_SYMBOL));
    pull_archive_members();
    import_from_dlls();
    report_unresolved();
    errors_.raise_if_any();
  }

 private:
  void want(GlobalSymbol& symbol) {
    if (symbol.kind == Kind::undefined) wanted_.push_back(&symbol);
  }

  void enter_object(ObjectFile& object) {
    object.included = true;
    link_.objects.push_back(&object);
    for (std::size_t i = 0; i < object.symbols.size(); ++i) {
      ObjectSymbol& symbol = object.symbols[i];
      if (symbol.is_aux) continue;
      if (symbol.storage_class == coff::CLASS_WEAK_EXTERNAL)
        throw LinkError(object.name + ": weak external " + std::string(symbol.name) + " cannot be linked");
      if (symbol.storage_class != coff::CLASS_EXTERNAL) continue;
      GlobalSymbol& global = link_.symbols.find_or_add(symbol.name);
      symbol.global = &global;
      if (symbol.section > 0) {
        InputSection& section = object.sections[symbol.section - 1];
        define(global, object, Kind::defined, &section, symbol.value,
               (section.characteristics & coff::SCN_LNK_COMDAT) != 0);
      } else if (symbol.section == coff::SYM_ABSOLUTE) {
        define(global, object, Kind::absolute, nullptr, symbol.value, false);
      } else if (symbol.section == coff::SYM_UNDEFINED && symbol.value > 0) {
        add_common(global, object, symbol.value);
      } else if (symbol.section == coff::SYM_UNDEFINED) {
        want(global);
      } else {
        fail_malformed(object.name, "object", "external symbol " + std::string(symbol.name) + " has section number " +
                                                  std::to_string(symbol.section));
      }
    }
  }

  void define(GlobalSymbol& global, ObjectFile& object, Kind kind, InputSection* section, std::uint32_t value,
              bool comdat) {
    if (global.kind == Kind::defined || global.kind == Kind::absolute) {
      // Selectable copies (COMDAT): the first one serves.
      if (global.in_comdat && comdat) return;
      errors_.add("symbol " + std::string(global.name) + " is defined more than once: in " + global.object->name +
                  " and in " + object.name);
      return;
    }
    global.kind = kind;
    global.object = &object;
    global.section = section;
    global.value = value;
    global.in_comdat = comdat;
  }

  // COMMON: the largest size wins; a definition takes precedence over all.
  void add_common(GlobalSymbol& global, ObjectFile& object, std::uint32_t size) {
    if (global.kind == Kind::defined || global.kind == Kind::absolute) return;
    if (global.kind == Kind::common && global.value >= size) return;
    global.kind = Kind::common;
    global.object = &object;
    global.value = size;
  }

  // What defines a name in an archive: an object, or one of the symbols of
  // an import member.
  struct ArchiveDefinition {
    ObjectFile* object = nullptr;
    const LibraryImport* import = nullptr;
    bool slot = false;
  };

  // An archive member is linked when it defines a name that is wanted, and
  // an import member imported; the archives are searched in command-line
  // order, the start-up archive last, and in each its objects first.
  void pull_archive_members() {
    std::unordered_map<std::string_view, ArchiveDefinition> definitions;
    for (const Archive& archive : link_.archives) {
      for (ObjectFile* object : archive.objects)
        for (const ObjectSymbol& symbol : object->symbols)
          if (!symbol.is_aux && symbol.storage_class == coff::CLASS_EXTERNAL && symbol.section != coff::SYM_UNDEFINED)
            definitions.try_emplace(symbol.name, ArchiveDefinition{object});
      for (const LibraryImport* import : archive.imports)
        for (const ImportSymbol& symbol : import->symbols)
          definitions.try_emplace(symbol.name, ArchiveDefinition{nullptr, import, symbol.slot});
    }
    for (std::size_t next = 0; next < wanted_.size(); ++next) {
      GlobalSymbol& symbol = *wanted_[next];
      if (symbol.kind != Kind::undefined) continue;
      auto found = definitions.find(symbol.name);
      if (found == definitions.end()) continue;
      const ArchiveDefinition& definition = found->second;
      if (definition.import)
        bind_import(symbol, definition.import->target, definition.slot);
      else if (!definition.object->included)
        enter_object(*definition.object);
    }
  }

  // Each DLL export is imported once, however many names and routes reach
  // it. DLL names are compared as Windows compares them ("KERNEL32.dll" of
  // an import library is kernel32.dll); the first spelling names the DLL.
  void bind_import(GlobalSymbol& symbol, const ImportTarget& target, bool slot) {
    std::string dll_key = platform::LCASE(std::string_view(target.dll));
    ImportedName*& entry = imported_[{dll_key, target.name, target.ordinal}];
    if (!entry) {
      entry = &link_.imports.emplace_back(ImportedName{target});
      entry->target.dll = dll_spellings_.try_emplace(dll_key, target.dll).first->second;
    }
    if (!slot) entry->needs_thunk = true;
    symbol.kind = Kind::imported;
    symbol.import = entry;
    symbol.import_slot = slot;
  }

  // The names that an import library gives as data, only through "__imp_"
  // and the slot: taken from a DLL's exports instead, they would be called
  // through a thunk, so they are left unresolved.
  std::unordered_set<std::string_view> data_only_names() const {
    std::unordered_set<std::string_view> names;
    for (const Archive& archive : link_.archives)
      for (const LibraryImport* import : archive.imports)
        for (const ImportSymbol& symbol : import->symbols) {
          std::string_view name = symbol.name;
          if (!name.starts_with(IMPORT_SLOT_PREFIX)) continue;
          name.remove_prefix(IMPORT_SLOT_PREFIX.size());
          if (std::none_of(import->symbols.begin(), import->symbols.end(),
                           [&](const ImportSymbol& other) { return other.name == name; }))
            names.insert(name);
        }
    return names;
  }

  // "_NAME" is the export NAME; "_Name@16" (a STDCALL routine) also the
  // export Name; "__imp_" before either asks for the address slot itself.
  void import_from_dlls() {
    std::unordered_set<std::string_view> data_only = data_only_names();
    for (GlobalSymbol& symbol : link_.symbols.all()) {
      if (symbol.kind != Kind::undefined || data_only.contains(symbol.name)) continue;
      std::string_view name = symbol.name;
      bool slot = name.starts_with(IMPORT_SLOT_PREFIX);
      if (slot) name.remove_prefix(IMPORT_SLOT_PREFIX.size());
      if (!name.starts_with("_")) continue;
      name.remove_prefix(1);
      std::vector<std::string_view> candidates{name};
      std::size_t at = name.rfind('@');
      if (at != std::string_view::npos && at + 1 < name.size() &&
          std::all_of(name.begin() + at + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        candidates.push_back(name.substr(0, at));
      for (DllSource& source : link_.dlls) {
        Dll* dll = load_dll(link_, source);
        if (!dll) continue;
        auto match = std::find_if(candidates.begin(), candidates.end(),
                                  [&](std::string_view c) { return dll->exports.contains(std::string(c)); });
        if (match == candidates.end()) continue;
        std::string export_name(*match);
        std::uint16_t hint = dll->exports.at(export_name);
        bind_import(symbol, ImportTarget{dll->name, export_name, hint, std::nullopt}, slot);
        break;
      }
    }
  }

  void report_unresolved() {
    std::map<const GlobalSymbol*, std::vector<std::string>> users;
    for (ObjectFile* object : link_.objects)
      for (const ObjectSymbol& symbol : object->symbols)
        if (symbol.global && symbol.global->kind == Kind::undefined) {
          std::vector<std::string>& names = users[symbol.global];
          if (std::find(names.begin(), names.end(), object->name) == names.end()) names.push_back(object->name);
        }
    for (const GlobalSymbol& symbol : link_.symbols.all()) {
      if (symbol.kind != Kind::undefined) continue;
      std::string message = "unresolved external symbol " + std::string(symbol.name);
      auto found = users.find(&symbol);
      if (found == users.end()) {
        message += ", the program's entry point (defined in " + std::string(START_ARCHIVE) + ")";
      } else {
        message += ", referenced by ";
        for (std::size_t i = 0; i < found->second.size(); ++i) message += (i ? ", " : "") + found->second[i];
      }
      errors_.add(message);
    }
  }

  Link& link_;
  std::vector<GlobalSymbol*> wanted_;
  std::map<std::tuple<std::string, std::string, std::optional<std::uint16_t>>, ImportedName*> imported_;
  std::unordered_map<std::string, std::string> dll_spellings_;  // lower case -> first spelling
  ErrorList errors_;
};

}  // namespace

void resolve_symbols(Link& link) { Resolver(link).run(); }

}  // namespace klink
