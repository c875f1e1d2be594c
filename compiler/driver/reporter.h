// The message reporter: every failure, warning and remark of the compiler
// is a numbered message of the catalogue, reported through REPORT_ERROR,
// which decides whether it is shown, its severity, its inserts, its layout
// on the console and in the listing, and counts it. A fatal message ends
// the run through the main program's resume point.
//
// Inserts come from globals that the caller sets before reporting:
// %1 CURRENT_SYMBOL, %2 its label number, %3 MESSAGE_NAME_TEXT, %4
// CURRENT_OPERATOR, %5 CURRENT_KEYWORD_TEXT, %6 CURRENT_COMMON_BLOCK,
// %7 the first word of the CONSTANT_ACCUMULATOR, %8 the generic name of
// the intrinsic CURRENT_SYMBOL, %9 the usage of CURRENT_SYMBOL, %: its type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvo {

void REPORT_ERROR(std::int32_t number);
// A literal text in catalogue form (an optional severity prefix, then the
// text). It has no number, is never suppressed, and is fatal only with "*F".
void REPORT_TEXT_MESSAGE(std::string_view text);
// For a fatal message number: reports it and does not return.
[[noreturn]] void REPORT_FATAL(std::int32_t number);
// The fatal message of a state the code pass cannot have reached: a
// statement queue replayed past its end, a value or label that is not what
// the first pass left.
inline constexpr std::int32_t PASS_TWO_FAILURE = 376;  // "*FCompiler failure on pass2"

// A routine of a part of the compiler that is not built yet.
[[noreturn]] void NOT_YET_BUILT(std::string_view routine);

// A name longer than its fixed field (`what`: "Object file") is a fatal
// message; names are never cut into another file's name.
void CHECK_NAME_FIELD(std::string_view name, std::size_t field, std::string_view what);

// %3: the first 32 characters of a name, option word or file name.
void SET_MESSAGE_NAME_TEXT(std::string_view text);

// Writes an assembled message line to the console: in pieces of at most 75
// characters broken at a blank, or whole under "brief".
void ECHO_MESSAGE_LINE(std::string_view line);

// After a fatal message: the end-of-compilation report, then the run ends
// with status 1.
[[noreturn]] void END_RUN_AFTER_FATAL();

}  // namespace korvo
