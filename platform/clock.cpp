/*
 * Gives processor time, epoch seconds, and the local time and date as text. TIME and FDATE each
 * read the clock anew, so a pair of calls around midnight can belong to different days.
 */
#include "clock.h"

#include <array>

namespace platform {
namespace {
std::tm local_now() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
#ifdef _WIN32
  // The two functions take their arguments in opposite order.
  localtime_s(&parts, &now);
#else
  localtime_r(&now, &parts);
#endif
  return parts;
}
}  // namespace

// The factor 1000.0 moves the sum to floating point before it can overflow: 2500000 ticks at
// 1000000 a second give 2500.
long clock_ms() { return static_cast<long>(std::clock() * 1000.0 / CLOCKS_PER_SEC); }

std::time_t time_now() { return std::time(nullptr); }

std::string TIME() {
  std::tm parts = local_now();
  std::array<char, 16> text{};
  std::strftime(text.data(), text.size(), "%H:%M:%S", &parts);
  return text.data();
}

std::string FDATE() {
  static constexpr std::array<const char*, 7> days = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                      "Thursday", "Friday", "Saturday"};
  static constexpr std::array<const char*, 12> months = {
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  std::tm parts = local_now();
  // tm_year counts from 1900, so 126 prints as 2026.
  return std::string(days[static_cast<std::size_t>(parts.tm_wday) % 7]) + ", " +
         std::to_string(parts.tm_mday) + " " +
         months[static_cast<std::size_t>(parts.tm_mon) % 12] + " " +
         std::to_string(parts.tm_year + 1900);
}

}  // namespace platform
