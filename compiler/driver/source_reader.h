// The source reader: fixed-form lines of 72 columns (160 under
// "wide_source") become one statement at a time in the TOKEN_BUFFER, one
// token word per significant character, with the label defined, the lines
// listed and kept for the message echo, and lexical errors left in
// PENDING_MESSAGE or reported.
#pragma once

#include <cstdint>

namespace korvo {

// Reads and assembles the next statement. SOURCE_EOF says that the current
// source unit has ended instead; otherwise PENDING_MESSAGE is 0 or the
// number of the message that rejected the statement.
void READ_STATEMENT();

// Reads the next line of the source unit into SOURCE_LINE_WORDS and
// SOURCE_LINE_TEXT; answers the column of its last non-blank character
// (0 for a blank line), or -1 at the end of the unit.
std::int32_t getln();

}  // namespace korvo
