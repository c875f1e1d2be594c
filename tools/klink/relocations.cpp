/*
 * Patches section contents already placed in the output, using addresses that layout has fixed, so
 * it must run after both. The value present in a field is the addend and the result is added to
 * it, so a second run would apply the relocations twice. target_rva turns a symbol index into an
 * image-relative address, and relocate_section adapts that to the relocation type.
 */
#include "relocations.h"

#include "coff_format.h"
#include "diagnostics.h"

namespace klink {
namespace {

std::string where(const InputSection& section, std::uint32_t offset) {
  return "relocation at offset " + std::to_string(offset) + " of section " + section.name;
}

// The image-relative address of the symbol that a relocation names.
std::uint32_t target_rva(const ObjectFile& object, const InputSection& section, std::uint32_t offset,
                         std::uint32_t index) {
  // Auxiliary records take up index numbers too, so an index can be in range and still name no
  // symbol.
  if (index >= object.symbols.size() || object.symbols[index].is_aux)
    fail_malformed(object.name, "object",
                   where(section, offset) + " names symbol " + std::to_string(index) + ", which does not exist");
  const ObjectSymbol& symbol = object.symbols[index];
  const InputSection* holder = nullptr;
  if (symbol.global) {
    if (symbol.global->kind != GlobalSymbol::Kind::defined) return symbol_rva(*symbol.global);
    holder = symbol.global->section;
  } else if (symbol.section > 0) {
    holder = &object.sections[symbol.section - 1];
  } else if (symbol.section == coff::SYM_ABSOLUTE) {
    // DIR32 adds the image base back, giving the plain value; for a value below the base the
    // unsigned subtraction wraps and that addition undoes it.
    return symbol.value - coff::IMAGE_BASE;
  } else {
    fail_malformed(object.name, "object", where(section, offset) + " names the undefined local symbol " +
                                              std::string(symbol.name));
  }
  if (!holder->output)
    throw LinkError(object.name + ": " + where(section, offset) + " refers to " + std::string(symbol.name) +
                    " in section " + holder->name + ", which is not loaded");
  return symbol.global ? symbol_rva(*symbol.global) : holder->rva + symbol.value;
}

void relocate_section(const ObjectFile& object, InputSection& section) {
  if (section.relocations.empty()) return;
  if (section.data.empty())
    fail_malformed(object.name, "object", "section " + section.name + " has relocations but no data");
  OutputSection& output = *section.output;
  std::size_t count = section.relocations.size() / coff::RELOCATION_SIZE;
  for (std::size_t i = 0; i < count; ++i) {
    ByteView record = section.relocations.slice(i * coff::RELOCATION_SIZE, coff::RELOCATION_SIZE, "a relocation");
    std::uint32_t offset = record.u32(0);
    std::uint16_t type = record.u16(8);
    if (type == coff::REL_I386_ABSOLUTE) continue;
    // Subtracting avoids an overflow of offset + 4: in a section of 10 bytes, offset 6 is accepted
    // and 7 refused.
    if (offset > section.size || section.size - offset < 4)
      fail_malformed(object.name, "object", where(section, offset) + " lies outside the section");
    std::uint32_t target = target_rva(object, section, offset, record.u32(4));
    // With the input section at 0x1200, its output section at 0x1000 and an offset of 0x10, the
    // field is at 0x210 of the output bytes.
    std::size_t at = section.rva - output.rva + offset;
    std::uint32_t field = get_u32(output.bytes, at);
    switch (type) {
      case coff::REL_I386_DIR32:
        field += coff::IMAGE_BASE + target;
        break;
      case coff::REL_I386_DIR32NB:
        field += target;
        break;
      case coff::REL_I386_REL32:
        // A field at 0x1001 and a target at 0x1100 add 0xFB; a target before the field wraps to a
        // negative displacement.
        field += target - (section.rva + offset + 4);
        break;
      default:
        throw LinkError(object.name + ": " + where(section, offset) + " has type " + std::to_string(type) +
                        ", which cannot be linked (only DIR32, DIR32NB and REL32)");
    }
    put_u32(output.bytes, at, field);
  }
}

}  // namespace

void apply_relocations(Link& link) {
  for (ObjectFile* object : link.objects)
    for (InputSection& section : object->sections)
      if (section.output) relocate_section(*object, section);
}

}  // namespace klink
