/*
 * Feeds short sample reports to parse_report and compares all five fields of the counts it
 * returns, one test for each row of the table.
 */
#include "fcvs_report.h"

#include <gtest/gtest.h>

namespace {

struct ReportCase {
  const char* name;
  const char* output;
  // In the order passed, failed, deleted, inspect, totals_seen.
  fcvs::ReportCounts expected;
};

// The first row has ERRORS ENCOUNTERED counted as a failure and a line ending in CR LF. In the
// second the test lines alone would give one pass, but the summary's 3 wins, and the "4 OF    4"
// line matches no pattern. The third has no summary, so tests 11 and 13 make two passes and 12 one
// failure.
const ReportCase report_cases[] = {
    {"older_style_totals",
     "1\n"
     "     TEST     PASS/FAIL     COMPUTED        CORRECT\n"
     "        1       PASS\n"
     "        2       FAIL             3             4\n"
     "        3       DELETED\n"
     "                    1 ERRORS ENCOUNTERED\r\n"
     "                    1 TESTS PASSED\n"
     "                    1 TESTS DELETED\n",
     {1, 1, 1, 0, true}},
    {"newer_style_totals_win_over_lines",
     " *FM500BEGIN*            TEST RESULTS - FM500\n"
     "    1     PASS                                 \n"
     "    2    INSPECT\n"
     "                    3 TESTS PASSED\n"
     "                    0 TESTS FAILED\n"
     "                    0 TESTS DELETED\n"
     "                    1 TESTS REQUIRE INSPECTION\n"
     "                    4 OF    4 TESTS EXECUTED\n",
     {3, 0, 0, 1, true}},
    {"stopped_before_its_summary",
     "   11     PASS\n"
     "   12     FAIL\n"
     "                COMPUTED=      7\n"
     "   13     PASS\n",
     {2, 1, 0, 0, false}},
    {"no_output", "", {0, 0, 0, 0, false}},
};

class Report : public testing::TestWithParam<ReportCase> {};

TEST_P(Report, CountsTheTests) {
  const ReportCase& row = GetParam();
  fcvs::ReportCounts counts = fcvs::parse_report(row.output);
  EXPECT_EQ(counts.passed, row.expected.passed);
  EXPECT_EQ(counts.failed, row.expected.failed);
  EXPECT_EQ(counts.deleted, row.expected.deleted);
  EXPECT_EQ(counts.inspect, row.expected.inspect);
  EXPECT_EQ(counts.totals_seen, row.expected.totals_seen);
}

// The row's name becomes part of the test's name, so it must be unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Report, testing::ValuesIn(report_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
