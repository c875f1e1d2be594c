// The peephole queue: until its rewrites are built, an optimised unit's code
// bytes are the same whether its instructions go through the queue or are
// encoded at once, also where the code generator needs a code location (labels,
// the REAL MOD's loop, an ENTRY point, a computed GO TO) or turns a queued
// popping store into a non-popping one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/driver/compiler_state.h"
#include "unit_fixture.h"

namespace {

using namespace korvo;
using Lines = std::vector<std::string>;

class PeepholeQueue : public compiler_test::UnitTest {
 public:
  void SetUp() override {
    UnitTest::SetUp();
    OPTIONS.optimise = 1;
    DRIVER.OPTIMISE_REQUESTED = 1;
  }
  // The unit's code bytes, and its listed instructions.
  std::string compiled(const Lines& unit, bool queued, Lines& listed) {
    OPTIONS.no_peep_hole = queued ? 0 : 1;
    // The queue alone, without its rewrites.
    EMIT.PEEPHOLE_REWRITES_ON = 0;
    const Lines messages = compile(unit);
    EXPECT_NE(messages.back().find("NO ERRORS"), std::string::npos) << messages.back();
    listed = code();
    return code_bytes();
  }
};

TEST_F(PeepholeQueue, GivesTheCodeEncodedAtOnce) {
  const Lines unit = {"SUBROUTINE S(K, N, X, Y, L)",
                      "INTEGER K(100), N, L, I",
                      "REAL X, Y, Z",
                      "DOUBLE PRECISION E, D",
                      "DO 10 I = 1, N",
                      "10 K(I + 2*N) = I",
                      "Z = X*Y",
                      "E = X",
                      "D = E + 1.0",
                      "Y = Z + MOD(X, Y)",
                      "GO TO (20, 30), L",
                      "20 X = Z",
                      "ENTRY T(K, N)",
                      "30 K(1) = N",
                      "END"};
  OPTIONS.unsafe = 1;
  Lines direct;
  Lines queued;
  const std::string queued_bytes = compiled(unit, true, queued);
  // A fresh compiler for the second compilation: the same code lies at the same places.
  TearDown();
  SetUp();
  OPTIONS.unsafe = 1;
  const std::string direct_bytes = compiled(unit, false, direct);
  EXPECT_FALSE(direct_bytes.empty());
  EXPECT_EQ(queued_bytes, direct_bytes);
  // The unit has what the queue must take care of; a store turned into its
  // non-popping form while queued is listed in that form.
  for (const char* line : {"Locking register EDI%", "FPREM", "DFST E", "DEC ECX%", "DAC Label 20"})
    EXPECT_NE(std::find(queued.begin(), queued.end(), line), queued.end()) << line;
}

}  // namespace
