// The numbered message catalogue. A text may begin with a severity prefix:
// "*F" fatal, "*W" warning, "*C" comment, "*A" an extension (a warning, or
// an error under "ansi"); without one it is an error. Inserts "%1" to "%9"
// and "%:" are filled in by the reporter.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace korvo {

inline constexpr std::int32_t LAST_MESSAGE_NUMBER = 457;

// Entry 0 is "UNDEFINED ERROR"; a number without a text of its own reads
// as an empty text.
extern const std::array<std::string_view, LAST_MESSAGE_NUMBER + 1> MESSAGE_CATALOGUE;

// The headers of the three severities as the console and listing show them.
inline constexpr std::string_view ERROR_HEADER = "***";
inline constexpr std::string_view WARNING_HEADER = "WARNING -";
inline constexpr std::string_view COMMENT_HEADER = "COMMENT -";

}  // namespace korvo
