/*
 * Handles text in two forms, fixed-length fields padded with blanks and ordinary strings, and
 * converts between them. Trailing blanks in a field count as padding, so comparing, appending and
 * converting disregard them. It also keeps texts for the rest of the run under integer handles and
 * lays out help rows in columns.
 */
#include "text.h"

#include <algorithm>
#include <cctype>
#include <deque>

namespace platform {

// Text longer than the field is cut off without notice; shorter text is filled out with blanks.
void CCOPY(std::span<char> field, std::string_view text) {
  std::size_t copied = std::min(field.size(), text.size());
  std::copy_n(text.begin(), copied, field.begin());
  std::fill(field.begin() + static_cast<std::ptrdiff_t>(copied), field.end(), ' ');
}

std::string CCOPY(std::string_view text, std::size_t length) {
  std::string field(length, ' ');
  CCOPY(std::span<char>(field), text);
  return field;
}

int CCOMP(std::string_view left, std::string_view right) {
  // The shorter side is read as if padded with blanks, so "AB" equals "AB  ". Bytes compare
  // unsigned, which ranks those above 127 after ASCII.
  std::size_t length = std::max(left.size(), right.size());
  for (std::size_t i = 0; i < length; ++i) {
    auto l = static_cast<unsigned char>(i < left.size() ? left[i] : ' ');
    auto r = static_cast<unsigned char>(i < right.size() ? right[i] : ' ');
    if (l != r) return l < r ? -1 : 1;
  }
  return 0;
}

std::string CONCAT(std::initializer_list<std::string_view> pieces) {
  std::string joined;
  for (std::string_view piece : pieces) joined += piece;
  return joined;
}

void UPCASE(std::string& text) {
  // toupper is undefined for negative values, hence the cast to unsigned char first.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

void LCASE(std::string& text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string UPCASE(std::string_view text) {
  std::string copy(text);
  UPCASE(copy);
  return copy;
}

std::string SHOWN_PATH(std::string_view path) {
#ifdef _WIN32
  return UPCASE(path);
#else
  return std::string(path);
#endif
}

std::string LCASE(std::string_view text) {
  std::string copy(text);
  LCASE(copy);
  return copy;
}

// Drops leading blanks only; the answer points into the caller's text, which must outlive it.
std::string_view TRIM(std::string_view text) {
  std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string_view TRIM_TRAILING(std::string_view text) {
  std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

void APPEND_STRING(std::string& target, std::string_view text) {
  // Padding goes first, so "AB  " and "C" join as "ABC".
  target.resize(TRIM_TRAILING(target).size());
  target += text;
}

std::string MAKE_CSTRING(std::string_view field) {
  field = TRIM_TRAILING(field);
  // Without a null character find answers npos, and the minimum then keeps the whole field.
  return std::string(field.substr(0, std::min(field.size(), field.find('\0'))));
}

void GET_CSTRING(std::span<char> field, const char* text) {
  CCOPY(field, text ? std::string_view(text) : std::string_view());
}

namespace {
// A deque keeps every kept text at its place while more are added.
std::deque<std::string>& kept_texts() {
  static std::deque<std::string> texts;
  return texts;
}
}  // namespace

int ALLOCSTR(std::string_view text) {
  kept_texts().emplace_back(text);
  // The handle is the size after adding, so handles start at 1. Equal texts get separate handles.
  return static_cast<int>(kept_texts().size());
}

std::string_view GETSTR(int handle) {
  // Zero, negative and unissued handles answer an empty text.
  if (handle <= 0 || static_cast<std::size_t>(handle) > kept_texts().size()) return {};
  return kept_texts()[static_cast<std::size_t>(handle) - 1];
}

std::string CNUM(long long value) { return std::to_string(value); }

std::string HELP_ROW(std::string_view word, std::string_view meaning, std::size_t column) {
  std::string line = "  " + std::string(word);
  // With column 10, "-o" gets 8 blanks; a word of 10 or more characters gets none.
  if (word.size() < column) line.append(column - word.size(), ' ');
  return line + std::string(meaning);
}

std::string HELP_ROWS(std::span<const HelpRow> rows, std::size_t column) {
  std::string text;
  for (const HelpRow& row : rows) text += HELP_ROW(row.word, row.meaning, column) + "\n";
  return text;
}

}  // namespace platform
