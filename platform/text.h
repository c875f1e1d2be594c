// Texts: blank-padded fixed fields, comparisons, case, zero-ended strings
// and kept copies of texts fetched back by a handle.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Copy into a fixed field: blank-padded when shorter, cut when longer.
void CCOPY(std::span<char> field, std::string_view text);
std::string CCOPY(std::string_view text, std::size_t length);

// Compare with the shorter text blank-padded: -1, 0 or 1.
int CCOMP(std::string_view left, std::string_view right);

std::string CONCAT(std::initializer_list<std::string_view> pieces);

void UPCASE(std::string& text);
void LCASE(std::string& text);
std::string UPCASE(std::string_view text);
std::string LCASE(std::string_view text);

// A path as messages show it: in upper case where file names ignore case
// (Windows), as given where they do not, so that it still names the file.
std::string SHOWN_PATH(std::string_view path);

// The text without its leading blanks.
std::string_view TRIM(std::string_view text);
// The text without its trailing blanks (a blank-padded field's contents).
std::string_view TRIM_TRAILING(std::string_view text);

// Append `text` after the last non-blank character of `target`.
void APPEND_STRING(std::string& target, std::string_view text);

// To a zero-ended string (trailing blanks of the field dropped) and back
// into a blank-padded field.
std::string MAKE_CSTRING(std::string_view field);
void GET_CSTRING(std::span<char> field, const char* text);

// Keep a copy of a text for the run; handles start at 1, 0 is "none".
int ALLOCSTR(std::string_view text);
std::string_view GETSTR(int handle);

// An integer as decimal text.
std::string CNUM(long long value);

// One line of a usage text: the word indented by two blanks and padded to
// `column` characters, then its meaning.
std::string HELP_ROW(std::string_view word, std::string_view meaning, std::size_t column);

// A usage text's table: each word with its meaning, one line each.
struct HelpRow {
  std::string_view word;
  std::string_view meaning;
};
// The rows as HELP_ROW lines, each ended by a line feed.
std::string HELP_ROWS(std::span<const HelpRow> rows, std::size_t column);

}  // namespace platform
