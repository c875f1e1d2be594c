/*
 * Formats the finished link as text, table by table: sections, contributions, imports and public
 * symbols. It changes nothing in the Link and reads addresses that the layout has set, so it must
 * run after the layout. Addresses are stored relative to the image base, which is added for
 * display.
 */
#include "map_file.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "coff_format.h"
#include "symbol_resolution.h"

namespace klink {
namespace {

// The buffer takes eight digits and the closing NUL, which fits any 32-bit value.
std::string hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// Text longer than the width is kept whole, and the added space still separates it from the next
// column.
std::string padded(std::string_view text, std::size_t width) {
  std::string result(text);
  if (result.size() < width) result.resize(width, ' ');
  return result + ' ';
}

// The first comparison keeps the unsigned subtraction from wrapping. A section at 0x1000 of size
// 0x20 covers 0x1000 to 0x101F; one of size 0 counts as a single byte, so that a symbol at its
// start still finds it.
std::string section_name_of(const Image& image, std::uint32_t rva) {
  for (const OutputSection& section : image.sections)
    if (rva >= section.rva && rva - section.rva < std::max<std::uint32_t>(section.size, 1)) return section.name;
  return "(absolute)";
}

struct MapSymbol {
  std::uint32_t address;
  std::string name;
  std::string from;
};

std::vector<MapSymbol> public_symbols(const Link& link) {
  std::vector<MapSymbol> symbols;
  for (const GlobalSymbol& symbol : link.symbols.all()) {
    std::string from;
    switch (symbol.kind) {
      case GlobalSymbol::Kind::defined:
        // A symbol in a section that was not loaded has no address, so the loop goes on to the
        // next one.
        if (!symbol.section->output) continue;
        from = symbol.object->name;
        break;
      case GlobalSymbol::Kind::absolute:
        from = symbol.object->name + " (absolute)";
        break;
      case GlobalSymbol::Kind::common:
        from = "COMMON, " + std::to_string(symbol.value) + " bytes";
        break;
      case GlobalSymbol::Kind::imported:
        from = symbol.import->target.dll + " " + describe(symbol.import->target) +
               (symbol.import_slot ? " (address slot)" : "");
        break;
      case GlobalSymbol::Kind::undefined:
        continue;
    }
    // For an absolute symbol the base added here cancels the one symbol_rva subtracts, which
    // leaves its plain value.
    symbols.push_back({coff::IMAGE_BASE + symbol_rva(symbol), std::string(symbol.name), from});
  }
  // Symbols that share an address keep the order of the symbol table.
  std::stable_sort(symbols.begin(), symbols.end(),
                   [](const MapSymbol& a, const MapSymbol& b) { return a.address < b.address; });
  return symbols;
}

}  // namespace

std::string map_text(const Link& link) {
  const Image& image = link.image;
  std::string out = "klink map of " + link.options.output + "\n\n";
  out += "Image base " + hex8(coff::IMAGE_BASE) + ", entry point " + hex8(coff::IMAGE_BASE + image.entry_rva) + " (" +
         std::string(ENTRY_SYMBOL) + "), stack reserve " + hex8(link.options.stack_reserve) + "\n\n";

  out += "Sections\n  " + padded("Name", 8) + padded("Address", 8) + padded("Size", 8) + "File offset\n";
  for (const OutputSection& section : image.sections)
    out += "  " + padded(section.name, 8) + padded(hex8(coff::IMAGE_BASE + section.rva), 8) +
           padded(hex8(section.size), 8) + (section.uninitialised() ? "-" : hex8(section.file_offset)) + "\n";

  out += "\nContributions\n  " + padded("Address", 8) + padded("Size", 8) + padded("Section", 8) + "From\n";
  // An input section does not know its object, so this finds the name to print. The layout takes
  // contributions from link.objects alone, so each one has an entry here.
  std::map<const InputSection*, const ObjectFile*> owner;
  for (const ObjectFile* object : link.objects)
    for (const InputSection& section : object->sections) owner[&section] = object;
  for (const OutputSection& output : image.sections)
    for (const InputSection* section : output.contributions)
      if (section->size > 0)
        out += "  " + padded(hex8(coff::IMAGE_BASE + section->rva), 8) + padded(hex8(section->size), 8) +
               padded(output.name, 8) + owner[section]->name + " " + section->name + "\n";

  if (!link.imports.empty()) {
    out += "\nImports\n  " + padded("Slot", 8) + padded("Thunk", 8) + padded("DLL", 12) + "Name\n";
    for (const ImportedName& import : link.imports)
      out += "  " + padded(hex8(coff::IMAGE_BASE + import.slot_rva), 8) +
             padded(import.needs_thunk ? hex8(coff::IMAGE_BASE + import.thunk_rva) : "-", 8) +
             padded(import.target.dll, 12) + describe(import.target) + "\n";
  }

  out += "\nPublic symbols by address\n  " + padded("Address", 8) + padded("Section", 8) + padded("Name", 24) +
         "From\n";
  // section_name_of expects an rva, so the base is taken off again.
  for (const MapSymbol& symbol : public_symbols(link))
    out += "  " + padded(hex8(symbol.address), 8) + padded(section_name_of(image, symbol.address - coff::IMAGE_BASE), 8) +
           padded(symbol.name, 24) + symbol.from + "\n";
  return out;
}

}  // namespace klink
