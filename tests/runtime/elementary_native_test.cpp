// The library's elementary functions built for this machine and run on its
// own x87 (no emulator in between): many spread arguments per function, each
// result within one unit in the last place of the correctly rounded DOUBLE
// PRECISION value, computed from the host's long double functions. The
// checked forms that the fast ones hand edge arguments to are the host's
// functions here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>

extern "C" {
#include "core.h"

#define HOST_FORM(name, function) \
  long double rt_checked_##name(long double x) { return function(x); }
HOST_FORM(exponential, expl)
HOST_FORM(log, logl)
HOST_FORM(log10, log10l)
HOST_FORM(log2, log2l)
HOST_FORM(sine, sinl)
HOST_FORM(cosine, cosl)
HOST_FORM(tangent, tanl)
HOST_FORM(arcsine, asinl)
HOST_FORM(arccosine, acosl)
HOST_FORM(arctangent, atanl)
HOST_FORM(hyperbolic_sine, sinhl)
HOST_FORM(hyperbolic_cosine, coshl)
HOST_FORM(hyperbolic_tangent, tanhl)
long double rt_checked_arctangent2(long double y, long double x) { return atan2l(y, x); }
}

namespace {

long long units_apart(double a, double b) {
  auto ordered = [](double value) {
    int64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits < 0 ? std::numeric_limits<int64_t>::min() - bits : bits;
  };
  return std::llabs(ordered(a) - ordered(b));
}

struct Case {
  const char* name;
  std::function<long double(long double, long double)> ours, reference;
  double low, high;          // the first argument's range
  double second_low = 0, second_high = 0;  // the second's, for two-argument functions
};

// Spread evenly, or on a logarithmic scale for a positive range of many
// orders of magnitude.
double spread(std::mt19937_64& random, double low, double high) {
  std::uniform_real_distribution<double> unit(0, 1);
  if (low > 0 && high / low > 100) return std::exp(std::log(low) + (std::log(high) - std::log(low)) * unit(random));
  return low + (high - low) * unit(random);
}

TEST(ElementaryFunctionsOnThisProcessor, AreWithinOneUnitInTheLastPlace) {
  const Case cases[] = {
      {"EXP", [](long double x, long double) { return rt_exponential(x); }, [](long double x, long double) { return expl(x); }, -745, 709},
      {"LOG", [](long double x, long double) { return rt_log(x); }, [](long double x, long double) { return logl(x); }, 1e-300, 1e300},
      {"LOG near 1", [](long double x, long double) { return rt_log(x); }, [](long double x, long double) { return logl(x); }, 0.9, 1.1},
      {"LOG10", [](long double x, long double) { return rt_log10(x); }, [](long double x, long double) { return log10l(x); }, 1e-300, 1e300},
      {"SIN", [](long double x, long double) { return rt_sine(x); }, [](long double x, long double) { return sinl(x); }, -1e6, 1e6},
      {"COS", [](long double x, long double) { return rt_cosine(x); }, [](long double x, long double) { return cosl(x); }, -1e6, 1e6},
      {"TAN", [](long double x, long double) { return rt_tangent(x); }, [](long double x, long double) { return tanl(x); }, -1e6, 1e6},
      {"SIN small", [](long double x, long double) { return rt_sine(x); }, [](long double x, long double) { return sinl(x); }, -4, 4},
      {"ASIN", [](long double x, long double) { return rt_arcsine(x); }, [](long double x, long double) { return asinl(x); }, -1, 1},
      {"ACOS", [](long double x, long double) { return rt_arccosine(x); }, [](long double x, long double) { return acosl(x); }, -1, 1},
      {"ATAN", [](long double x, long double) { return rt_arctangent(x); }, [](long double x, long double) { return atanl(x); }, -1e3, 1e3},
      {"SINH", [](long double x, long double) { return rt_hyperbolic_sine(x); }, [](long double x, long double) { return sinhl(x); }, -710, 710},
      {"SINH small", [](long double x, long double) { return rt_hyperbolic_sine(x); }, [](long double x, long double) { return sinhl(x); }, -1, 1},
      {"COSH", [](long double x, long double) { return rt_hyperbolic_cosine(x); }, [](long double x, long double) { return coshl(x); }, -710, 710},
      {"TANH", [](long double x, long double) { return rt_hyperbolic_tangent(x); }, [](long double x, long double) { return tanhl(x); }, -25, 25},
      {"ATAN2", [](long double y, long double x) { return rt_arctangent2(y, x); }, [](long double y, long double x) { return atan2l(y, x); }, -100, 100, -100, 100},
      {"POWER", [](long double x, long double y) {
         int done;  // every power of the range is the fast form's
         long double result = rt_power_positive(x, y, &done);
         return done ? result : NAN;
       }, [](long double x, long double y) { return powl(x, y); }, 1e-3, 1e3, -100, 100},
  };
  std::mt19937_64 random(20261218);
  for (const Case& c : cases) {
    long long worst = 0;
    std::string where;
    for (int i = 0; i < 100000; i++) {
      const double x = spread(random, c.low, c.high);
      const double y = c.second_high > c.second_low ? spread(random, c.second_low, c.second_high) : 0;
      const double exact = static_cast<double>(c.reference(x, y));
      if (!std::isfinite(exact)) continue;
      const long long apart = units_apart(static_cast<double>(c.ours(x, y)), exact);
      if (apart > worst) {
        worst = apart;
        where = std::to_string(x) + ", " + std::to_string(y);
      }
    }
    EXPECT_LE(worst, 1) << c.name << " at " << where;
  }
}

}  // namespace
