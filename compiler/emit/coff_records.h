// Records of the COFF object as they are written: little-endian, packed.
#pragma once

#include <cstdint>

namespace korvo {

#pragma pack(push, 1)

// A relocated 32-bit field of .text or .data.
struct COFF_RELOCATION {
  std::uint32_t OFFSET;       // of the field, from the start of its section
  std::int32_t SYMBOL_INDEX;  // final index, or -k: the k-th entry of the external list
  std::uint16_t TYPE;
};

// A symbol-table entry (an auxiliary entry has the same size).
struct COFF_SYMBOL {
  char NAME[8];  // up to 8 characters, NUL padded; or 0 and a string-table offset
  std::uint32_t VALUE;
  std::int16_t SECTION_NUMBER;  // 1-5 a section, 0 undefined, -1 absolute, -2 debugging
  std::uint16_t TYPE;
  std::uint8_t STORAGE_CLASS;
  std::uint8_t AUXILIARY_COUNT;
};

#pragma pack(pop)

static_assert(sizeof(COFF_RELOCATION) == 10);
static_assert(sizeof(COFF_SYMBOL) == 18);

// Relocation types.
inline constexpr std::uint16_t RELOCATION_DIR32 = 6;   // the address plus the field
inline constexpr std::uint16_t RELOCATION_REL32 = 20;  // the same, less the end of the field

// The section symbols' places in every object's symbol table.
inline constexpr std::int32_t TEXT_SECTION_SYMBOL = 6;
inline constexpr std::int32_t DATA_SECTION_SYMBOL = 8;

inline constexpr std::uint8_t EXTERNAL_STORAGE_CLASS = 2;

}  // namespace korvo
