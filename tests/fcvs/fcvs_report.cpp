#include "fcvs_report.h"

#include <regex>
#include <sstream>

namespace fcvs {

namespace {

void add(ReportCounts& counts, const std::string& kind, int number) {
  if (kind == "PASS" || kind == "TESTS PASSED") counts.passed += number;
  else if (kind == "FAIL" || kind == "TESTS FAILED" || kind == "ERRORS ENCOUNTERED") counts.failed += number;
  else if (kind == "DELETED" || kind == "TESTS DELETED") counts.deleted += number;
  else counts.inspect += number;
}

}  // namespace

ReportCounts parse_report(const std::string& output) {
  // Column 1 is carriage control, so every pattern skips one character.
  static const std::regex total(
      R"(^.\s*(\d+) (TESTS PASSED|TESTS FAILED|ERRORS ENCOUNTERED|TESTS DELETED|TESTS REQUIRE INSPECTION))");
  static const std::regex test_line(R"(^.\s*(\d+)\s+(PASS|FAIL|DELETED|INSPECT)\b)");
  ReportCounts totals, lines;
  std::istringstream stream(output);
  std::smatch match;
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (std::regex_search(line, match, total)) {
      totals.totals_seen = true;
      add(totals, match[2], std::stoi(match[1]));
    } else if (std::regex_search(line, match, test_line)) {
      add(lines, match[2], 1);
    }
  }
  // A program that stopped before its summary is judged by the lines it
  // printed; one that reached it by its own count, which also covers tests
  // whose result line has an unusual layout.
  return totals.totals_seen ? totals : lines;
}

}  // namespace fcvs
