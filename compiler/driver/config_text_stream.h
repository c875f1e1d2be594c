// A cursor over a text held in memory: the configuration editor reads the
// option file through it and writes the new file text with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvo {

struct TEXT_STREAM {
  std::string text;        // the whole text; writing cuts it off at the cursor
  std::size_t cursor = 0;  // position of the current character
  bool at_end = true;
  bool binary = false;  // while false, a line feed is written after a carriage return
};

// A stream over `text` with the cursor at its start.
void STREAM_INIT(TEXT_STREAM& stream, std::string text, bool binary);
// The current character is a blank, carriage return, line feed or tab.
bool STREAM_AT_SPACE(const TEXT_STREAM& stream);
void STREAM_SKIP_SPACES(TEXT_STREAM& stream);
// The next word, up to a space or the end of the text, and the spaces after
// it; none at the end of the text.
std::optional<std::string> STREAM_READ_WORD(TEXT_STREAM& stream);
// Past the rest of the current line and its line end.
void STREAM_SKIP_LINE(TEXT_STREAM& stream);
void STREAM_PUT_TEXT(TEXT_STREAM& stream, std::string_view text);
void STREAM_PUT_CHAR(TEXT_STREAM& stream, char character);
void STREAM_PUT_INT(TEXT_STREAM& stream, std::int32_t value);
// Two closing blanks; the text then ends at the cursor.
void STREAM_FINISH(TEXT_STREAM& stream);
// Moves the cursor; a position past the end of the text is refused (none).
std::optional<std::size_t> STREAM_SEEK(TEXT_STREAM& stream, std::size_t position);

}  // namespace korvo
