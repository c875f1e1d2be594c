// The listing line and its writers. Every listing record and every message
// is assembled in LISTING_LINE by writers that append at its end;
// LIST_WRITE_LINE writes it as one record of the listing file (when the
// listing switch is on and the file is open) and empties it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "compiler/driver/compiler_state.h"

namespace korvo {

inline constexpr std::size_t LISTING_LINE_SIZE = 200;
inline constexpr std::size_t KEPT_LINE_SIZE = 100;
inline constexpr std::size_t MAX_KEPT_LINES = 20;

void LIST_PUT_TEXT(std::string_view text);
void LIST_PUT_BYTES(const char* bytes, std::size_t count);
void LIST_PUT_INT2(std::int16_t value);
void LIST_PUT_SHORT(std::int16_t value);
void LIST_PUT_INT4(std::int32_t value);
void LIST_PAD_TO_COLUMN(std::size_t column);
void LIST_PUT_TOKENS(std::span<const Word> tokens);
void LIST_PUT_REAL4(float value);
void LIST_PUT_REAL8(double value);
void LIST_PUT_HEX2(std::uint32_t value);
void LIST_PUT_HEX4(std::uint32_t value);
void LIST_PUT_HEX8(std::uint32_t value);
void LIST_PUT_COMMENT(std::string_view text);  // up to the first "|"
void LIST_PUT_NAME12(std::string_view text);
void LIST_PUT_SYMBOL(SYMBOL_ENTRY* entry);     // nullptr gives "-"

void LIST_WRITE_LINE();
// Under "offset" the next listed line gets the code address column.
void MARK_ADDRESS_COLUMN();

// The listing of one source line (prefix of INCLUDE level, line number and
// block depth, then the raw text), also kept for the message echo.
void LIST_SOURCE_LINE(std::string_view raw_text);
void CLEAR_KEPT_SOURCE_LINES();
// Without a listing, the kept source lines go to the console once.
void ECHO_ERROR_LINE();
// Rewrites the listing from LISTING_FIX_POSITION on with the address column.
void cad_fix();

// A listing that cannot be written is given up at its first failure, with
// one message that names it: the unit is closed and the part written is
// removed (a listing being added to an older file is left as it stands),
// and the compilation fails.
void LISTING_WRITE_FAILED(int status);
// Closes the listing; a failure to close (the last of it not written) is
// handled as a failed write.
void CLOSE_LISTING();

}  // namespace korvo
