// Console output: lines and pieces of lines on standard output (or on the
// file that REDIRECT_CONSOLE_OUTPUT names), and on the error stream.
#pragma once

#include <string_view>

namespace platform {

void COU(std::string_view text);   // one line
void COUA(std::string_view text);  // no line end
void SOUA(std::string_view text);  // no line end
void NEWLINE();
void PRINT_I2(short value);
void PRINT_I4(long value);

void ERRCOUA(std::string_view text);
void ERRNEWLINE();

// Send later console output to a file (the log of a redirected run).
// Answers 0, or the errno of a file that cannot be made.
int REDIRECT_CONSOLE_OUTPUT(std::string_view path);

// Write out what is held for the console and the error stream.
void FLUSH_CONSOLE();

}  // namespace platform
