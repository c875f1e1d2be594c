// Records of the COFF object as they are written: little-endian, packed.
#pragma once

#include <cstddef>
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

// The first instruction of a statement in .text and its source line.
struct COFF_LINE_NUMBER {
  std::uint32_t ADDRESS;
  std::uint16_t LINE;
};

#pragma pack(pop)

static_assert(sizeof(COFF_RELOCATION) == 10);
static_assert(sizeof(COFF_SYMBOL) == 18);
static_assert(sizeof(COFF_LINE_NUMBER) == 6);

// Relocation types.
inline constexpr std::uint16_t RELOCATION_DIR32 = 6;   // the address plus the field
inline constexpr std::uint16_t RELOCATION_REL32 = 20;  // the same, less the end of the field

// The section symbols' places in every object's symbol table.
inline constexpr std::int32_t TEXT_SECTION_SYMBOL = 6;
inline constexpr std::int32_t DATA_SECTION_SYMBOL = 8;

// Section numbers of a symbol besides the sections 1 to 5.
inline constexpr std::int16_t UNDEFINED_SECTION = 0;
inline constexpr std::int16_t ABSOLUTE_SECTION = -1;
inline constexpr std::int16_t DEBUG_SECTION = -2;
inline constexpr std::int16_t TEXT_SECTION = 1;
inline constexpr std::int16_t DATA_SECTION = 2;

// Storage classes.
inline constexpr std::uint8_t AUTOMATIC_STORAGE_CLASS = 1;
inline constexpr std::uint8_t EXTERNAL_STORAGE_CLASS = 2;
inline constexpr std::uint8_t STATIC_STORAGE_CLASS = 3;
inline constexpr std::uint8_t MEMBER_STORAGE_CLASS = 8;
inline constexpr std::uint8_t STRUCTURE_TAG_STORAGE_CLASS = 10;
inline constexpr std::uint8_t FUNCTION_STORAGE_CLASS = 101;  // .bf and .ef
inline constexpr std::uint8_t END_OF_STRUCTURE_STORAGE_CLASS = 102;
inline constexpr std::uint8_t FILE_STORAGE_CLASS = 103;

// An object's symbols and relocations beyond what its 16-bit counts hold.
inline constexpr std::size_t COFF_COUNT_LIMIT = 65535;

}  // namespace korvo
