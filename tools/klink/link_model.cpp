/*
 * Keeps one record for each global name and turns a record into an address relative to the image
 * base, which is meaningful once the layout has set the rvas it reads.
 */
#include "link_model.h"

#include "coff_format.h"

namespace klink {

GlobalSymbol& SymbolTable::find_or_add(std::string_view name) {
  auto found = index_.find(name);
  if (found != index_.end()) return *found->second;
  GlobalSymbol& symbol = symbols_.emplace_back();
  symbol.name = name;
  // The key is a view, so the name's characters must outlive the table. The pointer stays valid
  // because a deque does not move its elements when it grows at the end.
  index_.emplace(name, &symbol);
  return symbol;
}

GlobalSymbol* SymbolTable::find(std::string_view name) {
  auto found = index_.find(name);
  return found == index_.end() ? nullptr : found->second;
}

bool OutputSection::uninitialised() const { return (characteristics & coff::SCN_CNT_UNINITIALIZED_DATA) != 0; }

OutputSection* Image::section(std::string_view name) {
  for (OutputSection& section : sections)
    if (section.name == name) return &section;
  return nullptr;
}

std::string describe(const ImportTarget& target) {
  return target.ordinal ? "ordinal " + std::to_string(*target.ordinal) : target.name;
}

std::uint32_t symbol_rva(const GlobalSymbol& symbol) {
  switch (symbol.kind) {
    case GlobalSymbol::Kind::defined:
      return symbol.section->rva + symbol.value;
    case GlobalSymbol::Kind::absolute:
      // May wrap below zero: 0x10 with a base of 0x400000 gives 0xFFC00010, and adding the base
      // restores 0x10.
      return symbol.value - coff::IMAGE_BASE;
    case GlobalSymbol::Kind::common:
      return symbol.common_rva;
    case GlobalSymbol::Kind::imported:
      return symbol.import_slot ? symbol.import->slot_rva : symbol.import->thunk_rva;
    case GlobalSymbol::Kind::undefined:
      break;
  }
  return 0;
}

}  // namespace klink
