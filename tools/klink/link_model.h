// The records that the stages of a link share: input objects with their
// sections and symbols, the global symbol table, the DLL imports and the
// sections of the image being built.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "byte_view.h"
#include "command_line.h"

namespace klink {

struct OutputSection;
struct GlobalSymbol;

struct InputSection {
  std::string name;
  std::uint32_t characteristics = 0;
  std::uint32_t size = 0;       // bytes it takes in the image
  std::uint32_t alignment = 16;
  ByteView data;                // raw bytes; empty for uninitialised data
  ByteView relocations;         // 10-byte records
  ByteView line_numbers;        // 6-byte records
  std::uint32_t line_numbers_offset = 0;  // their place in the object
  // Set by the layout; `output` stays null for a section that is not loaded.
  OutputSection* output = nullptr;
  std::uint32_t rva = 0;
};

// One slot of an object's symbol table; auxiliary records have slots too.
struct ObjectSymbol {
  std::string_view name;
  std::uint32_t value = 0;
  std::int16_t section = 0;
  std::uint16_t type = 0;
  std::uint8_t storage_class = 0;
  std::uint8_t aux_count = 0;
  bool is_aux = false;
  ByteView record;                 // the slot's 18 bytes
  GlobalSymbol* global = nullptr;  // external symbols, once entered
};

struct ObjectFile {
  std::string name;  // as messages name it
  ByteView bytes;
  std::vector<InputSection> sections;  // section number n is sections[n - 1]
  std::vector<ObjectSymbol> symbols;
  ByteView strings;  // the string table, its size word included
  bool included = false;
};

struct Dll {
  std::string name;  // as the import directory names it
  std::string path;
  std::unordered_map<std::string, std::uint16_t> exports;  // name -> hint
};

// What the loader looks up in a DLL: an exported name, with the hint that
// says where the DLL's name table likely holds it, or an ordinal.
struct ImportTarget {
  std::string dll;   // as the import directory names it
  std::string name;  // empty for an import by ordinal
  std::uint16_t hint = 0;
  std::optional<std::uint16_t> ordinal;
};

// "name" or "ordinal n", as messages and the map show an import.
std::string describe(const ImportTarget& target);

// A symbol that an import library defines for its import: the address slot
// itself (the "__imp_" names, and constants) or a jump thunk through it.
struct ImportSymbol {
  std::string name;
  bool slot = false;
};

// The prefix of the name that stands for an import's address slot.
inline constexpr std::string_view IMPORT_SLOT_PREFIX = "__imp_";

// One member of an import library: a DLL's export and the symbols through
// which a program reaches it. Its symbols name nothing until a wanted name
// is one of them.
struct LibraryImport {
  ImportTarget target;
  std::vector<ImportSymbol> symbols;
};

// One name imported from a DLL: an address slot filled by the loader and,
// when code calls it directly, a jump thunk in .text.
struct ImportedName {
  ImportTarget target;
  bool needs_thunk = false;
  std::uint32_t slot_rva = 0;   // its entry of the import address table
  std::uint32_t thunk_rva = 0;
};

struct GlobalSymbol {
  enum class Kind { undefined, defined, absolute, common, imported };
  std::string_view name;
  Kind kind = Kind::undefined;
  ObjectFile* object = nullptr;     // the defining object (or that of the largest COMMON)
  InputSection* section = nullptr;  // defined: the section that holds it
  std::uint32_t value = 0;          // offset in the section, absolute value, or COMMON size
  bool in_comdat = false;
  std::uint32_t common_rva = 0;
  ImportedName* import = nullptr;
  bool import_slot = false;          // an __imp_ name: the address slot itself
  bool in_debug_table = false;       // a COMMON block already given its symbol
};

class SymbolTable {
 public:
  GlobalSymbol& find_or_add(std::string_view name);
  GlobalSymbol* find(std::string_view name);
  const std::deque<GlobalSymbol>& all() const { return symbols_; }
  std::deque<GlobalSymbol>& all() { return symbols_; }

 private:
  std::deque<GlobalSymbol> symbols_;
  std::unordered_map<std::string_view, GlobalSymbol*> index_;
};

struct OutputSection {
  std::string name;
  std::uint32_t characteristics = 0;
  std::vector<InputSection*> contributions;
  std::uint32_t size = 0;  // virtual size
  std::uint32_t rva = 0;
  std::vector<std::uint8_t> bytes;  // contents; empty for uninitialised data
  std::uint32_t file_offset = 0;
  std::uint32_t raw_size = 0;
  std::uint16_t number = 0;  // 1-based section number of the image
  bool uninitialised() const;
};

// The COFF symbol and line-number tables kept in the executable.
struct DebugTables {
  std::vector<std::uint8_t> line_numbers;
  std::uint32_t line_number_count = 0;
  std::vector<std::uint8_t> symbols;
  std::uint32_t symbol_count = 0;
  std::vector<std::uint8_t> strings;  // with its size word
};

struct Image {
  std::vector<OutputSection> sections;  // in image order; .text first
  std::uint32_t headers_size = 0;
  std::uint32_t image_size = 0;
  std::uint32_t entry_rva = 0;
  std::uint32_t thunks_offset = 0;  // in .text
  std::uint32_t import_directory_rva = 0, import_directory_size = 0;
  std::uint32_t import_table_rva = 0, import_table_size = 0;
  std::uint32_t resource_rva = 0, resource_size = 0;
  std::uint32_t debug_offset = 0;  // file offset of the line numbers and symbols
  DebugTables debug;

  OutputSection* section(std::string_view name);
};

// An archive: its members' objects are linked only when they define a
// name that is still wanted; so are its import members imported.
struct Archive {
  std::string path;
  std::vector<ObjectFile*> objects;
  std::vector<const LibraryImport*> imports;
};

// A DLL that is searched for names; the system DLLs are found and read only
// when names are left over after the others.
struct DllSource {
  std::string name;
  std::string path;  // empty until found
  bool optional = false;
  std::unique_ptr<Dll> dll;
};

struct Link {
  LinkOptions options;
  std::vector<std::unique_ptr<std::vector<std::uint8_t>>> buffers;  // the inputs' bytes
  std::vector<std::unique_ptr<ObjectFile>> object_storage;
  std::vector<ObjectFile*> named_objects;  // from the command line
  std::vector<Archive> archives;
  std::deque<LibraryImport> library_imports;  // of every archive; their symbols' names stay in place
  std::vector<DllSource> dlls;
  std::vector<ObjectFile*> objects;  // linked, in link order
  SymbolTable symbols;
  std::deque<ImportedName> imports;
  Image image;
};

// The image address of a resolved global symbol, relative to the image base
// (absolute symbols give their value less the base).
std::uint32_t symbol_rva(const GlobalSymbol& symbol);

}  // namespace klink
