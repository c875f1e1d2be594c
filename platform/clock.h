// The clock: processor time for speed figures, the wall clock for listings.
#pragma once

#include <ctime>
#include <string>

namespace platform {

long clock_ms();              // processor time of the run in milliseconds
std::time_t time_now();       // seconds since the epoch
std::string TIME();           // "HH:MM:SS", 8 characters
std::string FDATE();          // "Thursday, 17 December 2026", at most 28 characters

}  // namespace platform
