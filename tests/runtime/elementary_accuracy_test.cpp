// The library's elementary functions against the host's long double ones:
// every result of the driver rt_elementary (REAL and DOUBLE PRECISION
// forms of EXP, LOG, LOG10, the trigonometric and hyperbolic functions,
// their inverses, ATAN2 and the real power) lies within one unit in the
// last place of the correctly rounded value; so do both parts of the
// COMPLEX*16 forms of EXP, SIN, COS and LOG (away from |z| = 1). The reference is computed
// with 64-bit mantissas, eleven bits more than DOUBLE PRECISION holds.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "build_paths.h"
#include "run_command.h"

namespace {

namespace fs = std::filesystem;

using Reference = std::function<long double(long double, long double)>;

// Keys are the driver's names without their leading type letter, so DEXP and REXP share the entry
// EXP. A complex function has two entries, for its real and imaginary parts, because the driver's
// lines give one result at a time. One-operand functions ignore their second argument; ATAN2 takes
// the ordinate first.
const std::map<std::string, Reference>& references() {
  // Built once, so that an iterator from one call may be compared with end() from another.
  static const std::map<std::string, Reference> table = {
      {"EXP", [](long double x, long double) { return expl(x); }},
      {"LOG", [](long double x, long double) { return logl(x); }},
      {"LOG10", [](long double x, long double) { return log10l(x); }},
      {"SIN", [](long double x, long double) { return sinl(x); }},
      {"COS", [](long double x, long double) { return cosl(x); }},
      {"TAN", [](long double x, long double) { return tanl(x); }},
      {"ASIN", [](long double x, long double) { return asinl(x); }},
      {"ACOS", [](long double x, long double) { return acosl(x); }},
      {"ATAN", [](long double x, long double) { return atanl(x); }},
      {"SINH", [](long double x, long double) { return sinhl(x); }},
      {"COSH", [](long double x, long double) { return coshl(x); }},
      {"TANH", [](long double x, long double) { return tanhl(x); }},
      {"ATAN2", [](long double y, long double x) { return atan2l(y, x); }},
      {"POWER", [](long double x, long double y) { return powl(x, y); }},
      {"CEXPRE", [](long double a, long double b) { return std::real(std::exp(std::complex<long double>(a, b))); }},
      {"CEXPIM", [](long double a, long double b) { return std::imag(std::exp(std::complex<long double>(a, b))); }},
      {"CSINRE", [](long double a, long double b) { return std::real(std::sin(std::complex<long double>(a, b))); }},
      {"CSINIM", [](long double a, long double b) { return std::imag(std::sin(std::complex<long double>(a, b))); }},
      {"CCOSRE", [](long double a, long double b) { return std::real(std::cos(std::complex<long double>(a, b))); }},
      {"CCOSIM", [](long double a, long double b) { return std::imag(std::cos(std::complex<long double>(a, b))); }},
      {"CLOGRE", [](long double a, long double b) { return std::real(std::log(std::complex<long double>(a, b))); }},
      {"CLOGIM", [](long double a, long double b) { return std::imag(std::log(std::complex<long double>(a, b))); }},
  };
  return table;
}

// Float and Bits must have the same size, since the copy takes as many bytes as Float has. The
// callers therefore narrow the parsed pattern to 32 or 64 bits first.
template <typename Float, typename Bits>
Float from_bits(Bits bits) {
  Float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Distance in representable values between two finite numbers of one type.
template <typename Float>
long long units_apart(Float a, Float b) {
  using Bits = std::conditional_t<sizeof(Float) == 8, int64_t, int32_t>;
  // Maps bit patterns to integers on which neighbouring numbers differ by one, also across zero.
  // Negative patterns grow with magnitude, so they are subtracted from the minimum: -0.0, whose
  // pattern is the minimum itself, becomes 0 like +0.0, and the smallest negative number becomes
  // -1.
  auto ordered = [](Float value) {
    Bits bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits < 0 ? static_cast<long long>(std::numeric_limits<Bits>::min()) - bits : static_cast<long long>(bits);
  };
  return std::llabs(ordered(a) - ordered(b));
}

// Results of one function in one precision; worst_line stays empty while the results equal the
// rounded reference.
struct Tally {
  int calls = 0;
  long long worst = 0;
  std::string worst_line;
};

// A line of the driver holds a name, one or two operands and the result, the numbers as
// hexadecimal bit patterns, so that no decimal conversion disturbs the last place.
TEST(ElementaryFunctions, AreWithinOneUnitInTheLastPlace) {
  test_support::Command command;
  command.argv = {"wine", (fs::path(test_paths::WIN32_BIN) / "rt_elementary.exe").string()};
  command.environment = test_support::wine_environment();
  const auto result = test_support::run_command(command);
  ASSERT_EQ(result.status, 0) << result.error;

  std::map<std::string, Tally> tallies;
  std::istringstream lines(test_support::normalise_line_ends(result.output));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string name;
    std::vector<std::string> operands;
    words >> name;
    for (std::string word; words >> word;) operands.push_back(word);
    // The name needs a type letter and at least one more character. Two words after it are an
    // operand and the result, three are two operands and the result.
    ASSERT_TRUE(name.size() > 1 && (operands.size() == 2 || operands.size() == 3)) << line;
    const bool is_double = name[0] == 'D';
    const auto reference = references().find(name.substr(1));
    ASSERT_NE(reference, references().end()) << line;
    // Widening to long double is exact, so the reference sees the very operand that the driver
    // used.
    auto value = [&](const std::string& hex) -> long double {
      const unsigned long long bits = std::stoull(hex, nullptr, 16);
      return is_double ? from_bits<double>(static_cast<uint64_t>(bits))
                       : from_bits<float>(static_cast<uint32_t>(bits));
    };
    const long double x = value(operands[0]);
    const long double y = operands.size() == 3 ? value(operands[1]) : 0;
    const long double exact = reference->second(x, y);
    const long double got = value(operands.back());
    long long apart;
    if (is_double) {
      // The reference is rounded to the tested type before the distance is taken, so the unit
      // counted is that type's last place.
      if (!std::isfinite(static_cast<double>(exact))) continue;  // out of the type's range
      apart = units_apart(static_cast<double>(got), static_cast<double>(exact));
    } else {
      // EXP(89), about 4.5E38, is finite as long double but infinite as float; such a line is
      // passed over and not counted.
      if (!std::isfinite(static_cast<float>(exact))) continue;
      apart = units_apart(static_cast<float>(got), static_cast<float>(exact));
    }
    Tally& tally = tallies[name];
    ++tally.calls;
    if (apart > tally.worst) {
      tally.worst = apart;
      // Twenty digits tell neighbouring DOUBLE PRECISION values apart, for which 17 are enough. A
      // second operand appears only as its pattern in the line.
      std::ostringstream shown;
      shown.precision(20);
      shown << line << "  (argument " << x << ", result " << got << ", reference " << exact << ")";
      tally.worst_line = shown.str();
    }
  }
  // The walk goes over the reference table and not over the tallies, so a function that the driver
  // left out gets an empty tally here and fails on its count.
  for (const auto& [name, reference] : references())
    for (const char* prefix : {"D", "R"}) {
      if (name[0] == 'C' && prefix[0] == 'R') continue;  // COMPLEX*16 forms only
      const Tally& tally = tallies[prefix + name];
      // Guards against passing with few or no comparisons: 51 are the least that pass.
      EXPECT_GT(tally.calls, 50) << prefix + name;
      EXPECT_LE(tally.worst, 1) << prefix + name << ": " << tally.worst_line;
    }
}

}  // namespace
