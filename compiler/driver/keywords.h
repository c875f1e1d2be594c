// The statement keywords: every keyword of the compiler with its statement
// code (class * 64 + sub-code) and the flags that restrict where it may
// stand. Statements are written without significant blanks, so a keyword is
// found by matching the start of the token list against the table.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace korvo {

// Statement flags of a keyword.
inline constexpr std::int32_t ONLY_IN_SUBPROGRAM = 0x01;
inline constexpr std::int32_t EXTENSION_KEYWORD = 0x02;
inline constexpr std::int32_t ALLOWED_IN_BLOCK_DATA = 0x04;
inline constexpr std::int32_t NOT_DO_TERMINAL = 0x08;
inline constexpr std::int32_t NOT_AFTER_LOGICAL_IF = 0x10;
inline constexpr std::int32_t NEEDS_MORE = 0x20;

struct KeywordEntry {
  const char* text;
  std::int32_t code;
  std::int32_t flags;
};

inline constexpr std::size_t KEYWORD_COUNT = 129;
const std::array<KeywordEntry, KEYWORD_COUNT>& KEYWORD_TABLE();

// Matches the tokens at the cursor against the table; the first keyword in
// table order that they begin with wins. Sets STATEMENT_CODE and
// STATEMENT_FLAGS (0 when none matched) and CURRENT_KEYWORD_TEXT, moves the
// cursor past a matched keyword and answers its code.
std::int32_t RECOGNISE_KEYWORD();

}  // namespace korvo
