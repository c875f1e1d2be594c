/*
 * Turns instruction operands into assembler-like text and writes the finished instruction lines of
 * the code listing. Callers build an operand string with the text functions, then hand it with the
 * mnemonic to LIST_INSTRUCTION. Both symbol naming and line output go through the shared
 * DRIVER.LISTING_LINE, so a symbol's text is captured without disturbing a line already begun
 * there.
 */
#include "compiler/emit/code_listing.h"

#include <array>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/listing.h"

namespace korvo {
namespace {

constexpr std::array<std::string_view, 24> REGISTER_NAMES = {
    "EAX%", "ECX%", "EDX%", "EBX%", "ESP%", "EBP%", "ESI%", "EDI%", "AX% ", "CX% ", "DX% ", "BX% ",
    "SP% ", "BP% ", "SI% ", "DI% ", "AL% ", "CL% ", "DL% ", "BL% ", "AH% ", "CH% ", "DH% ", "BH% "};
constexpr std::array<std::string_view, 4> SCALE_TEXTS = {"", "*2", "*4", "*8"};

// The scale is a power of two, not the factor: scale 2 gives "*4". The mask keeps the table index
// within 0 to 3.
std::string index_text(std::int32_t index, std::int32_t scale) {
  return REGISTER_TEXT(index) + std::string(SCALE_TEXTS[static_cast<std::size_t>(scale & 3)]);
}

}  // namespace

bool CODE_LISTING_WANTED() {
  return EMIT.CODE_LISTING_ON && OPTIONS.listing && DRIVER.LISTING_UNIT != platform::CLOSED_UNIT;
}

std::string REGISTER_TEXT(std::int32_t register_number) {
  if (register_number >= 1 && register_number <= 24)
    return std::string(REGISTER_NAMES[static_cast<std::size_t>(register_number - 1)]);
  if (register_number >= 25 && register_number <= 32)
    return "ST(" + std::to_string(register_number - 25) + ")";
  return "?";
}

std::string WEITEK_REGISTER_TEXT(std::int32_t weitek_register) {
  return "W" + std::to_string(weitek_register) + "%";
}

void LIST_WEITEK_REGISTER(std::int32_t weitek_register) {
  LIST_PUT_TEXT(WEITEK_REGISTER_TEXT(weitek_register));
}

// LIST_PUT_SYMBOL writes into the listing line, so the line in progress is set aside, the symbol
// is put into an empty one, and the held text is restored.
std::string SYMBOL_TEXT(SYMBOL_ENTRY* entry) {
  std::string held = std::move(DRIVER.LISTING_LINE);
  DRIVER.LISTING_LINE.clear();
  LIST_PUT_SYMBOL(entry);
  std::string text = std::move(DRIVER.LISTING_LINE);
  DRIVER.LISTING_LINE = std::move(held);
  return text;
}

std::string SIGNED_TEXT(std::int32_t value) {
  if (value == 0) return "";
  return (value > 0 ? "+" : "") + std::to_string(value);
}

// Without an index the displacement has no plus sign: 8 gives "[8]" after the symbol, but with
// index 2 and scale 2 it gives "[ECX%*4+8]".
std::string SYMBOL_OPERAND_TEXT(SYMBOL_ENTRY* symbol, bool argument_slot, std::int32_t index,
                                std::int32_t scale, std::int32_t displacement) {
  std::string text = (argument_slot ? "=" : "") + SYMBOL_TEXT(symbol);
  if (index == 0 && displacement == 0) return text;
  text += "[";
  if (index != 0)
    text += index_text(index, scale) + SIGNED_TEXT(displacement);
  else
    text += std::to_string(displacement);
  return text + "]";
}

// Base 6, index 2, scale 1 and displacement -8 give "[EBP%+ECX%*2-8]"; all zeros give "[]".
std::string REGISTER_INDIRECT_TEXT(std::int32_t base, std::int32_t index, std::int32_t scale,
                                   std::int32_t displacement) {
  std::string text = "[";
  if (base != 0) text += REGISTER_TEXT(base);
  if (index != 0) text += (base != 0 ? "+" : "") + index_text(index, scale);
  if (base != 0 || index != 0)
    text += SIGNED_TEXT(displacement);
  else if (displacement != 0)
    text += std::to_string(displacement);
  return text + "]";
}

void LIST_INSTRUCTION(std::string_view mnemonic, std::string_view operands, std::int32_t first_byte) {
  LIST_PUT_NAME12(mnemonic);
  LIST_PUT_TEXT(operands);
  if (EMIT.LISTING_COMMENT) {
    LIST_PUT_TEXT("   ;");
    LIST_PUT_COMMENT(EMIT.LISTING_COMMENT);
  }
  EMIT.LISTING_COMMENT = nullptr;
  if (OPTIONS.listing) DRIVER.ADDRESS_COLUMN_PENDING = 1;
  // The location counter is moved back to the instruction's first byte only while the line is
  // written. It must be restored, since it also says where the next code goes.
  std::int32_t addresses_known = DRIVER.CODE_ADDRESSES_KNOWN;
  std::int32_t location = EMIT.CODE_BUFFER.LOCATION;
  DRIVER.CODE_ADDRESSES_KNOWN = 1;
  EMIT.CODE_BUFFER.LOCATION = first_byte;
  LIST_WRITE_LINE();
  DRIVER.CODE_ADDRESSES_KNOWN = addresses_known;
  EMIT.CODE_BUFFER.LOCATION = location;
}

}  // namespace korvo
