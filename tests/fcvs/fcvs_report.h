// Reading the report that a program of the NIST Fortran 77 validation suite
// prints: its own totals where it reached them, else its test lines.
#pragma once

#include <string>

namespace fcvs {

struct ReportCounts {
  int passed = 0;
  int failed = 0;
  int deleted = 0;
  int inspect = 0;
  bool totals_seen = false;  // the program printed its run summary
};

ReportCounts parse_report(const std::string& output);

}  // namespace fcvs
