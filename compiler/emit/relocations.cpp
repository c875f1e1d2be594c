/*
 * Turns a pointer into the code or data image into a section offset, appends a relocation to that
 * section's list and writes the field's four bytes. The public routines choose the symbol, the
 * relocation type and the stored value, and meet in record; those for externals first find or
 * enter the symbol by name. While CODEGEN.OPTIMISATION_PASS is 1 they do nothing. Each call
 * appends to lists in EMIT, which RESET_RELOCATIONS empties.
 */
#include "compiler/emit/relocations.h"

#include <cstdint>
#include <string>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/reporter.h"
#include "compiler/emit/coff_records.h"
#include "compiler/emit/external_symbols.h"
#include "platform/text.h"

namespace korvo {
namespace {

constexpr std::int32_t POINTER_ERROR = 401;  // "*FCompiler pointer error"

// Where a field lies: its image, section list and section offset.
struct FieldPlace {
  ImageBuffer* buffer = nullptr;
  std::vector<COFF_RELOCATION>* list = nullptr;
  std::int32_t offset = 0;
};

// Addresses are compared as integers because the field may belong to the other image. With ORIGIN
// 0x1000, a field 0x20 bytes into IMAGE gives offset 0x1020. On false, `offset` is left as it was.
bool place_in(ImageBuffer& buffer, const std::uint8_t* field, std::int32_t& offset) {
  auto address = reinterpret_cast<std::uintptr_t>(field);
  auto image = reinterpret_cast<std::uintptr_t>(buffer.IMAGE);
  if (!buffer.IMAGE || address < image) return false;
  std::uintptr_t distance = address - image;
  if (distance > static_cast<std::uintptr_t>(buffer.LOCATION - buffer.ORIGIN)) return false;
  offset = buffer.ORIGIN + static_cast<std::int32_t>(distance);
  return true;
}

FieldPlace locate(const std::uint8_t* field) {
  FieldPlace place;
  if (place_in(EMIT.CODE_BUFFER, field, place.offset)) {
    place.buffer = &EMIT.CODE_BUFFER;
    place.list = &EMIT.TEXT_RELOCATIONS;
  } else if (place_in(EMIT.DATA_BUFFER, field, place.offset)) {
    place.buffer = &EMIT.DATA_BUFFER;
    place.list = &EMIT.DATA_RELOCATIONS;
  } else {
    REPORT_FATAL(POINTER_ERROR);
  }
  return place;
}

// Writes the low byte first, so 0x12345678 is stored as 78 56 34 12, whatever the alignment of the
// field.
void store(std::uint8_t* field, std::uint32_t value) {
  for (int i = 0; i < 4; ++i, value >>= 8) field[i] = static_cast<std::uint8_t>(value);
}

// The analysis pass of an optimised unit records nothing.
bool recording() { return CODEGEN.OPTIMISATION_PASS != 1; }

FieldPlace record(std::uint8_t* field, std::int32_t symbol_index, std::uint16_t type, std::uint32_t value) {
  FieldPlace place = locate(field);
  place.list->push_back({static_cast<std::uint32_t>(place.offset), symbol_index, type});
  // A REL32 field is stored as zero and the caller's value is dropped; the linker supplies the
  // distance to the symbol.
  store(field, type == RELOCATION_REL32 ? 0 : value);
  return place;
}

// The provisional index of the external symbol named `name`; a symbol made
// for it is an undefined external.
std::int32_t external_symbol(std::string name, const SYMBOL_ENTRY& entry) {
  if (!(entry.H3A & (H3A_C_NAME | H3A_DECLARED_EXTERNAL))) platform::UPCASE(name);
  COFF_SYMBOL* symbol = nullptr;
  std::int32_t index = 0;
  EXTERN_SYMBOL_FROM_TEXT(name, 0, symbol, index);
  // Only a name entered just now gets the class; a symbol that already existed keeps its own.
  if (DRIVER.EXTERNAL_NAME_WAS_NEW && symbol) symbol->STORAGE_CLASS = EXTERNAL_STORAGE_CLASS;
  return index;
}

std::string routine_name(const SYMBOL_ENTRY& entry) {
  return (entry.H3A & H3A_C_NAME) ? EXTERNAL_NAME_TEXT(entry) : EXTERNAL_NAME_LOWER(entry);
}

}  // namespace

void RELOC_CODE_ADDRESS(std::uint8_t* field, std::int32_t value) {
  if (recording()) record(field, TEXT_SECTION_SYMBOL, RELOCATION_DIR32, static_cast<std::uint32_t>(value));
}

void RELOC_DATA_ADDRESS(std::uint8_t* field, std::int32_t value) {
  if (recording()) record(field, DATA_SECTION_SYMBOL, RELOCATION_DIR32, static_cast<std::uint32_t>(value));
}

void RELOC_LABEL_ADDRESS(std::uint8_t* field, SYMBOL_ENTRY& label) {
  if (!recording()) return;
  if (!ADDRESS_UNASSIGNED(label.ADDRESS)) {
    record(field, TEXT_SECTION_SYMBOL, RELOCATION_DIR32, label.ADDRESS);
    return;
  }
  // The field joins the label's chain as an absolute reference.
  std::uint32_t waiting = static_cast<std::uint32_t>(label.H5) | LABEL_LINK_ABSOLUTE;
  // The field stores the old chain head and H5 then takes this field's offset, so the newest field
  // heads the chain. With H5 0x40 and a code field at 0x80, the field holds 0x40 plus the absolute
  // flag and H5 becomes 0x80.
  FieldPlace place = record(field, TEXT_SECTION_SYMBOL, RELOCATION_DIR32, waiting);
  std::uint32_t link = static_cast<std::uint32_t>(place.offset);
  // Offsets in the two images can coincide, so a flag tells which one the link refers to.
  if (place.buffer == &EMIT.DATA_BUFFER) link |= LABEL_LINK_IN_DATA;
  label.H5 = static_cast<Word>(link);
}

void RELOC_COMMON_ADDRESS(std::uint8_t* field, std::int32_t value, const COMMON_BLOCK_RECORD& block) {
  if (!recording()) return;
  if (!block.SYMBOL) REPORT_FATAL(POINTER_ERROR);
  if (block.SYMBOL->SECTION_NUMBER == 0) {
    record(field, block.SYMBOL_INDEX, RELOCATION_DIR32, static_cast<std::uint32_t>(value));
  } else {
    // The block's storage is this object's .data.
    record(field, DATA_SECTION_SYMBOL, RELOCATION_DIR32,
           static_cast<std::uint32_t>(value) + block.SYMBOL->VALUE);
  }
}

void RELOC_EXTERNAL_ENTRY(std::uint8_t* field, const SYMBOL_ENTRY& entry) {
  if (!recording()) return;
  std::string name = EXTERNAL_NAME_TEXT(entry);
  // The first character of the name is left out. The empty case is tested because substr(1) throws
  // on an empty string.
  record(field, external_symbol(name.empty() ? name : name.substr(1), entry), RELOCATION_DIR32, 0);
}

void RELOC_EXTERNAL_CALL(std::uint8_t* field, std::int32_t value, const SYMBOL_ENTRY& entry) {
  if (recording())
    record(field, external_symbol(routine_name(entry), entry), RELOCATION_REL32,
           static_cast<std::uint32_t>(value));
}

void RELOC_EXTERNAL_ADDRESS(std::uint8_t* field, std::int32_t value, const SYMBOL_ENTRY& entry) {
  if (recording())
    record(field, external_symbol(routine_name(entry), entry), RELOCATION_DIR32,
           static_cast<std::uint32_t>(value));
}

void RESET_RELOCATIONS() {
  EMIT.TEXT_RELOCATIONS.clear();
  EMIT.DATA_RELOCATIONS.clear();
}

}  // namespace korvo
