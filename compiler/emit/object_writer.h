// The COFF object writer: one object for the Intel 386 per source file (or
// per program unit under "mklib"), laid out as
//
//   file header, five section headers (.text, .data, .bss, .breninf,
//   .comment), the code image, the static data image, the 16-byte info
//   block, the 60-byte identification text, the .text and .data
//   relocations, the .text line numbers, the symbol table and the string
//   table,
//
// with the symbol table's first 14 entries fixed: .file (index 0, five
// auxiliary entries holding the source name), .text (6), .data (8), .bss
// (10) and .comment (12), each section symbol with one auxiliary entry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvo {

inline constexpr std::uint32_t OBJECT_HEADERS_SIZE = 220;  // file header and five section headers
inline constexpr std::uint32_t INFO_BLOCK_SIZE = 16;
inline constexpr std::uint32_t IDENTIFICATION_SIZE = 60;
inline constexpr std::int32_t INITIAL_SYMBOL_COUNT = 14;

// The .comment text: CR LF, "@(#)KORVO Ver ", the version without its
// trailing blanks and a notice ending in CR LF, padded with blanks; never
// longer than its 60 bytes.
std::string OBJECT_IDENTIFICATION_TEXT(std::string_view version);

}  // namespace korvo
