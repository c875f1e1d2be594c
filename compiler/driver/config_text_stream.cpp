/*
 * Reads words and lines from a string in memory and writes into the same string, all through one
 * cursor. Reading leaves the text as it is, but a write first drops everything from the cursor on,
 * so whatever is still needed must be read before the first put. Functions that move the cursor
 * leave at_end up to date, and STREAM_READ_WORD relies on it.
 */
#include "compiler/driver/config_text_stream.h"

namespace korvo {
namespace {

bool is_space(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }
bool is_line_end(char c) { return c == '\r' || c == '\n'; }

void note_end(TEXT_STREAM& stream) { stream.at_end = stream.cursor >= stream.text.size(); }

}  // namespace

void STREAM_INIT(TEXT_STREAM& stream, std::string text, bool binary) {
  stream.text = std::move(text);
  stream.cursor = 0;
  stream.binary = binary;
  note_end(stream);
}

bool STREAM_AT_SPACE(const TEXT_STREAM& stream) {
  return stream.cursor < stream.text.size() && is_space(stream.text[stream.cursor]);
}

void STREAM_SKIP_SPACES(TEXT_STREAM& stream) {
  while (STREAM_AT_SPACE(stream)) ++stream.cursor;
  note_end(stream);
}

std::optional<std::string> STREAM_READ_WORD(TEXT_STREAM& stream) {
  STREAM_SKIP_SPACES(stream);
  if (stream.at_end) return std::nullopt;
  std::size_t start = stream.cursor;
  while (stream.cursor < stream.text.size() && !is_space(stream.text[stream.cursor])) ++stream.cursor;
  std::string word = stream.text.substr(start, stream.cursor - start);
  // Line ends count as spaces here: on "a\nb" the first call returns "a" and leaves the cursor at
  // 2, already on the next line.
  STREAM_SKIP_SPACES(stream);
  return word;
}

void STREAM_SKIP_LINE(TEXT_STREAM& stream) {
  while (stream.cursor < stream.text.size() && !is_line_end(stream.text[stream.cursor])) ++stream.cursor;
  // CR, LF and CR LF each pass as one line end; from 0 in "ab\r\ncd" the cursor stops at 4.
  if (stream.cursor < stream.text.size() && stream.text[stream.cursor] == '\r') ++stream.cursor;
  if (stream.cursor < stream.text.size() && stream.text[stream.cursor] == '\n') ++stream.cursor;
  note_end(stream);
}

void STREAM_PUT_CHAR(TEXT_STREAM& stream, char character) {
  stream.text.resize(stream.cursor);
  if (character == '\n' && !stream.binary) stream.text += '\r';
  stream.text += character;
  stream.cursor = stream.text.size();
  stream.at_end = true;
}

void STREAM_PUT_TEXT(TEXT_STREAM& stream, std::string_view text) {
  for (char character : text) STREAM_PUT_CHAR(stream, character);
}

void STREAM_PUT_INT(TEXT_STREAM& stream, std::int32_t value) { STREAM_PUT_TEXT(stream, std::to_string(value)); }

void STREAM_FINISH(TEXT_STREAM& stream) {
  STREAM_PUT_TEXT(stream, "  ");
  stream.text.resize(stream.cursor);
}

std::optional<std::size_t> STREAM_SEEK(TEXT_STREAM& stream, std::size_t position) {
  // A position equal to the size is accepted and sets at_end.
  if (position > stream.text.size()) return std::nullopt;
  stream.cursor = position;
  note_end(stream);
  return position;
}

}  // namespace korvo
