// Record sizes, field values and flags of the COFF object and PE image
// formats, as far as the linker reads or writes them.
#pragma once

#include <cstdint>

namespace klink::coff {

inline constexpr std::uint16_t MACHINE_I386 = 0x014C;

inline constexpr std::size_t FILE_HEADER_SIZE = 20;
inline constexpr std::size_t SECTION_HEADER_SIZE = 40;
inline constexpr std::size_t SYMBOL_SIZE = 18;
inline constexpr std::size_t RELOCATION_SIZE = 10;
inline constexpr std::size_t LINE_NUMBER_SIZE = 6;

// Section characteristics.
inline constexpr std::uint32_t SCN_CNT_CODE = 0x00000020;
inline constexpr std::uint32_t SCN_CNT_INITIALIZED_DATA = 0x00000040;
inline constexpr std::uint32_t SCN_CNT_UNINITIALIZED_DATA = 0x00000080;
inline constexpr std::uint32_t SCN_LNK_INFO = 0x00000200;
inline constexpr std::uint32_t SCN_LNK_REMOVE = 0x00000800;
inline constexpr std::uint32_t SCN_LNK_COMDAT = 0x00001000;
inline constexpr std::uint32_t SCN_ALIGN_MASK = 0x00F00000;
inline constexpr std::uint32_t SCN_LNK_NRELOC_OVFL = 0x01000000;
inline constexpr std::uint32_t SCN_MEM_DISCARDABLE = 0x02000000;
inline constexpr std::uint32_t SCN_MEM_EXECUTE = 0x20000000;
inline constexpr std::uint32_t SCN_MEM_READ = 0x40000000;
inline constexpr std::uint32_t SCN_MEM_WRITE = 0x80000000;

// Special section numbers of a symbol.
inline constexpr std::int16_t SYM_UNDEFINED = 0;
inline constexpr std::int16_t SYM_ABSOLUTE = -1;
inline constexpr std::int16_t SYM_DEBUG = -2;

// Storage classes.
inline constexpr std::uint8_t CLASS_AUTOMATIC = 1;
inline constexpr std::uint8_t CLASS_EXTERNAL = 2;
inline constexpr std::uint8_t CLASS_STATIC = 3;
inline constexpr std::uint8_t CLASS_STRUCT_TAG = 10;
inline constexpr std::uint8_t CLASS_UNION_TAG = 12;
inline constexpr std::uint8_t CLASS_ENUM_TAG = 15;
inline constexpr std::uint8_t CLASS_FUNCTION = 101;  // .bf and .ef
inline constexpr std::uint8_t CLASS_END_OF_STRUCT = 102;
inline constexpr std::uint8_t CLASS_FILE = 103;
inline constexpr std::uint8_t CLASS_WEAK_EXTERNAL = 105;

// Type word: base type in the low 4 bits, derived types in 2-bit fields above.
inline constexpr std::uint16_t TYPE_STRUCT = 8;
inline constexpr std::uint16_t TYPE_UNION = 9;
inline constexpr std::uint16_t TYPE_ENUM = 10;
inline constexpr std::uint16_t DERIVED_FUNCTION = 2;

// Relocation types of the i386.
inline constexpr std::uint16_t REL_I386_ABSOLUTE = 0;
inline constexpr std::uint16_t REL_I386_DIR32 = 6;
inline constexpr std::uint16_t REL_I386_DIR32NB = 7;
inline constexpr std::uint16_t REL_I386_REL32 = 20;

// The PE image.
inline constexpr std::uint32_t IMAGE_BASE = 0x00400000;
inline constexpr std::uint32_t SECTION_ALIGNMENT = 0x1000;
inline constexpr std::uint32_t FILE_ALIGNMENT = 0x200;
inline constexpr std::size_t OPTIONAL_HEADER_SIZE = 224;
inline constexpr std::size_t DATA_DIRECTORY_COUNT = 16;
inline constexpr std::size_t DIRECTORY_IMPORT = 1;
inline constexpr std::size_t DIRECTORY_RESOURCE = 2;
inline constexpr std::size_t DIRECTORY_IAT = 12;
inline constexpr std::uint16_t SUBSYSTEM_CONSOLE = 3;

inline constexpr std::uint16_t FILE_RELOCS_STRIPPED = 0x0001;
inline constexpr std::uint16_t FILE_EXECUTABLE_IMAGE = 0x0002;
inline constexpr std::uint16_t FILE_LINE_NUMS_STRIPPED = 0x0004;
inline constexpr std::uint16_t FILE_LOCAL_SYMS_STRIPPED = 0x0008;
inline constexpr std::uint16_t FILE_32BIT_MACHINE = 0x0100;

}  // namespace klink::coff
