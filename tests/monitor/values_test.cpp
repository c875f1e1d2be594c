// Variables of the debuggee: their descriptions from the symbols, the
// routine view that gives them a frame, and their values as text.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "coff_image.h"
#include "fake_port.h"
#include "monitor.h"

namespace monitor_test {
namespace {

using namespace kordbg;
using coff_test::Bound;
namespace types = coff_test::types;

// Copies the representation, as a cast would convert the value. The argument's type picks the
// overload: bits(0.5f) gives 32 bits, bits(0.5) gives 64.
std::uint32_t bits(float value) {
  std::uint32_t word;
  std::memcpy(&word, &value, sizeof word);
  return word;
}

std::uint64_t bits(double value) {
  std::uint64_t word;
  std::memcpy(&word, &value, sizeof word);
  return word;
}

// The unset pattern is made of 0x80 bytes at the width of the type, so 0x8080 is unset as
// INTEGER*2 and 0x80 as INTEGER*1. INTEGER*1 is unsigned: 200 shows as 200, not as -56. An unknown
// type code yields a message in place of a value.
TEST(Values, AreShownByTheirType) {
  // 2.5 is 0x4004000000000000. The low word goes first, so the rows below pass 0 and then
  // 0x40040000.
  const std::uint64_t d = bits(2.5);
  struct Case {
    std::uint16_t type;
    std::uint32_t w0, w1, w2, w3;
    const char* text;
  } cases[] = {
      {type::integer4, 0xFFFFFFF9, 0, 0, 0, "-7"},
      {type::integer4, UNDEFINED_WORD, 0, 0, 0, "<Unset>"},
      {type::integer2, 0xFFFE, 0, 0, 0, "-2"},
      {type::integer2, 0x8080, 0, 0, 0, "<Unset>"},
      {type::integer1, 200, 0, 0, 0, "200"},
      {type::integer1, 0x80, 0, 0, 0, "<Unset>"},
      {type::real4, bits(0.1f), 0, 0, 0, "0.1"},
      {type::real4, UNDEFINED_WORD, 0, 0, 0, "<Unset>"},
      {type::real8, static_cast<std::uint32_t>(d), static_cast<std::uint32_t>(d >> 32), 0, 0, "2.5"},
      {type::real8, UNDEFINED_WORD, UNDEFINED_WORD, 0, 0, "<Unset>"},
      {type::logical4, 1, 0, 0, 0, ".TRUE."},
      {type::logical2, 0, 0, 0, 0, ".FALSE."},
      {type::logical1, 0x80, 0, 0, 0, "<Unset>"},
      {type::complex8, bits(1.5f), bits(-2.0f), 0, 0, "(1.5,-2)"},
      {type::complex8, UNDEFINED_WORD, UNDEFINED_WORD, 0, 0, "<Unset>"},
      {type::complex16, static_cast<std::uint32_t>(d), static_cast<std::uint32_t>(d >> 32), 0, 0, "(2.5,0)"},
      {9, 0, 0, 0, 0, "Unrecognised type in print_value - code 9"},
  };
  FakePort port;
  Monitor monitor(port);
  for (const Case& c : cases) {
    DebugValue value;
    value.type = c.type;
    std::uint32_t words[4] = {c.w0, c.w1, c.w2, c.w3};
    std::memcpy(value.words, words, sizeof words);
    std::string text;
    monitor.sprint_value(value, text);
    EXPECT_EQ(text, c.text) << c.type;
  }
}

// A routine whose variables show what the descriptions hold: a CHARACTER
// argument of length (*), an assumed-size array argument, a long
// CHARACTER variable, and a member of a COMMON block that the program
// does not hold.
struct Variables {
  static constexpr std::uint32_t FRAME = 0x63FE40;
  FakePort port;
  Monitor monitor{port};

  // Puts the executable in the port before coffopen reads it, then lays out one activation of
  // SHOW. Each slot stored below FRAME matches an offset given in a symbol here, so the two have
  // to be changed together.
  Variables() {
    coff_test::Image image;
    image.text.assign(0x40, 0x90);
    coff_test::SymbolTable& s = image.symbols;
    s.file("VARS.FOR");
    s.routine("SHOW", 0x1000, 0x40);
    s.bf(0x1000, 1);
    // C's length is not a constant: -24 is the frame offset of the word that holds it, where LONG
    // below gives its length of 80 directly.
    s.variable("C", 1, types::argument(types::dimensioned(types::character)), static_cast<std::uint32_t>(-16),
               -24, -3, {});
    // The last upper bound of B is likewise a frame offset, -28. Its word holds a usable value
    // only when the caller passes the bound.
    s.variable("B", 1, types::argument(types::dimensioned(types::integer4)), static_cast<std::uint32_t>(-20),
               0, 0, {Bound{1, 2}, Bound{1, -28, 1, 4}});
    s.variable("LONG", 3, types::dimensioned(types::character), 0x2000, 80, -1, {});
    // No external symbol gives _GONE_ an address, so Z has an offset but nothing to add it to.
    std::uint32_t tag = s.common_tag("_GONE_", 4);
    s.variable("Z", 8, types::integer4, 0);
    s.end_of_common(tag, 4);
    s.ef(0x1030, 9);
    port.executable = coff_test::write_executable(image);
    monitor.coffopen(PROGRAM_FILE);

    port.store32(FRAME - 16, 0x500000);  // C's address
    port.store(0x500000, "HI\x07");
    port.store32(FRAME - 24, 3);  // C's length
    port.store32(FRAME - 20, 0x500100);
    port.store32(FRAME - 28, 5);  // B's last bound when the caller passes it
    std::string text;
    for (int i = 0; i < 80; ++i) text += static_cast<char>('A' + i % 26);
    port.store(0x402000, text);
    port.store32(FRAME + 4, 0x401100);  // return address
    // These bytes do not begin with 0x90 0xE9, so the call counts as unmarked and B's last bound
    // stays unknown. The length is explicit because the literal contains NULs.
    port.store(0x401100, std::string("\x8B\xC0\0\0", 4));
    port.context.reg[EIP] = 0x401010;
    port.context.reg[EBP] = FRAME;
    // A zero link ends the frame chain at SHOW.
    port.store32(FRAME, 0);
    monitor.getregs();
    monitor.decodefault();
    monitor.reason = stop::breakpoint;
  }
};

TEST(Values, ListARoutinesVariables) {
  Variables v;
  // The name is given in lower case although the symbol is SHOW: the lookup ignores case.
  ASSERT_EQ(v.monitor.lookat("show", 0, true), 1);
  EXPECT_EQ(v.monitor.current_lookat.frame, Variables::FRAME);
  // The list is sorted by name, not in the order of the symbols. A byte that cannot be printed
  // appears as \0x07, and LONG is cut after 60 of its 80 characters.
  EXPECT_EQ(v.monitor.sprintall(),
            (std::vector<std::string>{
                "  B = Array(2,*)",
                "  C = 'HI\\0x07'",
                "  LONG = 'ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGH. . . '",
                "  Z = ",
            }));
  // A variable without an address does not stop the listing: its entry stays empty and the reason
  // goes to the error output.
  EXPECT_EQ(v.port.errors, "\nError: address of object Z not known\n");
}

TEST(Values, TakeAssumedSizeBoundsFromAMarkedCall) {
  Variables v;
  // This must be stored before lookat, which examines the code at the return address when it sets
  // up the view. The 5 at FRAME - 28 then replaces the * of the unmarked case.
  v.port.store(0x401100, std::string("\x90\xE9\0\0", 4));  // NOP; JMP behind the call
  ASSERT_EQ(v.monitor.lookat("SHOW", 0, true), 1);
  EXPECT_TRUE(v.monitor.current_lookat.special_frame);
  EXPECT_EQ(v.monitor.sprintall()[0], "  B = Array(2,5)");
}

TEST(Values, BoundsText) {
  FakePort port;
  Monitor monitor(port);
  SymInfo info;
  info.ndims = 3;
  // A lower bound of 1 is left out, any other is written before a colon, and an upper bound of
  // 0x7FFFFFFF becomes *. So the pairs 1..10, 0..5 and 1..0x7FFFFFFF give 10, 0:5 and *.
  std::int32_t lower[] = {1, 0, 1}, upper[] = {10, 5, 0x7FFFFFFF};
  std::memcpy(info.lower, lower, sizeof lower);
  std::memcpy(info.upper, upper, sizeof upper);
  std::string text;
  monitor.sprintbounds(info, text);
  EXPECT_EQ(text, "(10,0:5,*)");
  info.ndims = 1;
  info.lower[0] = -2;
  info.upper[0] = 0x7FFFFFFF;
  // `text` still holds the first result; the expected value shows that sprintbounds replaces it
  // and does not append.
  monitor.sprintbounds(info, text);
  EXPECT_EQ(text, "(-2:*)");
}

TEST(RoutineView, FindsTheFrameOfAnActivation) {
  // REC called itself once, from the main program.
  coff_test::Image image;
  image.text.assign(0x40, 0x90);
  // Neither routine gets .bf or .ef records, which the warning at the end of the test depends on.
  // REC covers 0x401000 to 0x40101F and the main program the 0x20 bytes after it.
  image.symbols.routine("REC", 0x1000, 0x20);
  image.symbols.routine("_main", 0x1020, 0x20);
  FakePort port;
  port.executable = coff_test::write_executable(image);
  Monitor monitor(port);
  monitor.coffopen(PROGRAM_FILE);
  // EIP lies in REC, so the frame in EBP is the innermost activation. Its return address,
  // 0x401010, is in REC again, which makes 0x63FE40 the second one; that frame returns to
  // 0x401030, in the main program.
  port.context.reg[EIP] = 0x401008;
  port.context.reg[EBP] = 0x63FE00;
  port.store32(0x63FE00, 0x63FE40);
  port.store32(0x63FE04, 0x401010);  // inside REC
  port.store32(0x63FE40, 0x63FE80);
  port.store32(0x63FE44, 0x401030);  // inside the main program
  port.store32(0x63FE80, 0);
  port.store32(0x63FE84, 0);
  monitor.getregs();
  monitor.decodefault();
  monitor.reason = stop::breakpoint;
  // Activations count from 1 at the innermost: 1 gives 0x63FE00 and 2 gives 0x63FE40.
  ASSERT_EQ(monitor.lookat("rec", 1, true), 1);
  EXPECT_EQ(monitor.current_lookat.frame, 0x63FE00u);
  ASSERT_EQ(monitor.lookat("REC", 2, true), 1);
  EXPECT_EQ(monitor.current_lookat.frame, 0x63FE40u);
  // There is no third activation. The failed lookup also clears the frame of the view, so the one
  // found before does not linger.
  EXPECT_EQ(monitor.lookat("REC", 3, true), 0);
  EXPECT_EQ(monitor.current_lookat.frame, UNKNOWN_ADDRESS);
  EXPECT_EQ(monitor.lookat("NOSUCH", 0, true), 0);
  // Without debugging records the debugger warns once.
  monitor.debugging = true;
  // The symbol is _main, but the routine is found as "main".
  ASSERT_EQ(monitor.lookat("main", 0, false), 1);
  ASSERT_EQ(monitor.lookat("rec", 0, false), 1);
  // REC has no records either, yet looking at it adds no second warning.
  EXPECT_EQ(port.output, "---Warning: no debugging information for main program---\n");
}

}  // namespace
}  // namespace monitor_test

namespace monitor_test {
namespace {

using namespace kordbg;

// The words are given low half first, as sprint_value expects them, and those left out are zero.
DebugValue cell(std::uint16_t type_code, std::uint32_t w0, std::uint32_t w1 = 0, std::uint32_t w2 = 0,
                std::uint32_t w3 = 0) {
  DebugValue v;
  v.type = type_code;
  v.words[0] = w0;
  v.words[1] = w1;
  v.words[2] = w2;
  v.words[3] = w3;
  return v;
}

// INTEGER*2 wraps, so 32767 + 1 is -32768, but 0xFFFF is extended with its sign and gives -1 + 5 =
// 4. INTEGER*1 is extended without one: 200 + 1000 = 1200 and 200 / 3 = 66. COMPLEX*8 with REAL*8
// stays COMPLEX*8. MOD takes the sign of its left operand, so -7 and 2 give -1. The complex
// quotient is (1+i) / 2i = 0.5 - 0.5i.
TEST(Values, ComputeInTheLargerTypeOfTheirOperands) {
  const std::uint64_t half = bits(0.5);
  struct Case {
    int operation;
    DebugValue left, right;
    std::uint16_t type;
    const char* text;
  } cases[] = {
      {op::add, cell(type::integer2, 0x7FFF), cell(type::integer2, 1), type::integer2, "-32768"},
      {op::add, cell(type::integer2, 0xFFFF), cell(type::integer4, 5), type::integer4, "4"},
      {op::add, cell(type::integer1, 200), cell(type::integer4, 1000), type::integer4, "1200"},
      {op::divide, cell(type::integer1, 200), cell(type::integer1, 3), type::integer1, "66"},
      {op::multiply, cell(type::integer4, 3),
       cell(type::real8, static_cast<std::uint32_t>(half), static_cast<std::uint32_t>(half >> 32)), type::real8,
       "1.5"},
      {op::add, cell(type::complex8, bits(1.0f), bits(2.0f)),
       cell(type::real8, static_cast<std::uint32_t>(half), static_cast<std::uint32_t>(half >> 32)),
       type::complex8, "(1.5,2)"},
      {op::divide, cell(type::complex8, bits(1.0f), bits(1.0f)), cell(type::complex8, bits(0.0f), bits(2.0f)),
       type::complex8, "(0.5,-0.5)"},
      {op::mod, cell(type::integer4, static_cast<std::uint32_t>(-7)), cell(type::integer4, 2), type::integer4,
       "-1"},
      {op::mod, cell(type::real4, bits(7.5f)), cell(type::real4, bits(2.0f)), type::real4, "1.5"},
      // Reals divide as reals: a zero divisor gives an infinity, not NaN.
      {op::divide, cell(type::real4, bits(1.0f)), cell(type::real4, bits(0.0f)), type::real4, "INF"},
      {op::divide, cell(type::real4, bits(-1.0f)), cell(type::real4, bits(0.0f)), type::real4, "-INF"},
  };
  FakePort port;
  Monitor monitor(port);
  for (Case& c : cases) {
    DebugValue result;
    ASSERT_TRUE(monitor.debug_arith(c.operation, c.left, &c.right, result)) << c.text;
    // The type needs its own check, because the text "4" would be the same for INTEGER*2 and
    // INTEGER*4.
    EXPECT_EQ(result.type, c.type) << c.text;
    std::string text;
    monitor.sprint_value(result, text);
    EXPECT_EQ(text, c.text);
  }
  // The divisions by zero in the table must not be reported as errors.
  EXPECT_EQ(port.errors, "");
}

TEST(Values, CompareAndCombineLogically) {
  FakePort port;
  Monitor monitor(port);
  DebugValue result;
  DebugValue t2 = cell(type::logical2, 1);
  // .NOT. has a single operand, hence the null pointer, and its result keeps the operand's type,
  // LOGICAL*2.
  ASSERT_TRUE(monitor.debug_logop(op::not_, t2, nullptr, result));
  EXPECT_EQ(result.type, type::logical2);
  EXPECT_EQ(result.words[0], 0u);
  DebugValue a = cell(type::logical4, 1), b = cell(type::logical1, 0);
  ASSERT_TRUE(monitor.debug_logop(op::neqv, a, &b, result));
  EXPECT_EQ(result.words[0], 1u);
  // In pairs with the low word first, this is the complex number (1,2).
  DebugValue z1 = cell(type::complex16, 0, 0x3FF00000, 0, 0x40000000);
  DebugValue z2 = z1;
  ASSERT_TRUE(monitor.debug_relop(op::eq, z1, z2, result));
  EXPECT_EQ(result.words[0], 1u);
  // The return value tells whether the comparison could be made, not how it came out; the outcome
  // is in `result`.
  EXPECT_FALSE(monitor.debug_relop(op::lt, z1, z2, result));
  DebugValue text = cell(type::character, 0), number = cell(type::integer4, 1);
  text.text = "A";
  // convtype changes the value it is given. It refuses text and logicals as numbers, and integer4b
  // as a target even for an integer.
  EXPECT_FALSE(monitor.convtype(type::integer4, text));
  DebugValue logical = cell(type::logical4, 1);
  EXPECT_FALSE(monitor.convtype(type::real4, logical));
  EXPECT_FALSE(monitor.convtype(type::integer4b, number));
  // The first message comes from .LT. on the complex pair, the other three from the conversions,
  // in the order of the calls.
  EXPECT_EQ(port.errors,
            "\nError: can only compare complex quantities for equality/inequality\n"
            "\nError: Illegal type conversion\n\nError: Illegal type conversion\n\nError: Illegal type conversion\n");
}

// A comparison that took "neither less nor greater" to mean equal would give FTTTFF for a NaN, the
// row that belongs to -0.0 and 0.0. Complex pairs show ? for the four ordering relations, which
// are refused, and one NaN part is enough to make them unequal.
TEST(Values, ANaNSatisfiesOnlyNotEqual) {
  // The relations .LT. .LE. .EQ. .GE. .GT. .NE. of each pair, as T and F.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  // Widening keeps a NaN a NaN, so the REAL*8 rows test the same rule as the REAL*4 ones.
  const std::uint64_t d_nan = bits(static_cast<double>(nan)), d_minus_infinity = bits(-infinity);
  struct Case {
    DebugValue left, right;
    const char* holds;
  } cases[] = {
      {cell(type::real4, bits(nan)), cell(type::real4, bits(1.0f)), "FFFFFT"},
      {cell(type::real4, bits(1.0f)), cell(type::real4, bits(nan)), "FFFFFT"},
      {cell(type::real4, bits(nan)), cell(type::real4, bits(nan)), "FFFFFT"},
      {cell(type::real8, static_cast<std::uint32_t>(d_nan), static_cast<std::uint32_t>(d_nan >> 32)),
       cell(type::integer4, 0), "FFFFFT"},
      {cell(type::real8, static_cast<std::uint32_t>(d_minus_infinity),
            static_cast<std::uint32_t>(d_minus_infinity >> 32)),
       cell(type::real4, bits(nan)), "FFFFFT"},
      {cell(type::complex8, bits(1.0f), bits(nan)), cell(type::complex8, bits(1.0f), bits(nan)), "??F??T"},
      // Ordered values as before; zeros of either sign are equal.
      {cell(type::real4, bits(-0.0f)), cell(type::real4, bits(0.0f)), "FTTTFF"},
      {cell(type::real4, bits(2.0f)), cell(type::integer4, 1), "FFFTTT"},
      {cell(type::real8, static_cast<std::uint32_t>(d_minus_infinity),
            static_cast<std::uint32_t>(d_minus_infinity >> 32)),
       cell(type::real4, bits(1.0f)), "TTFFFT"},
  };
  // The order fixes which letter of `holds` belongs to which relation.
  const int operations[] = {op::lt, op::le, op::eq, op::ge, op::gt, op::ne};
  FakePort port;
  Monitor monitor(port);
  for (Case& c : cases) {
    std::string holds;
    for (int operation : operations) {
      // Each relation gets fresh copies, so a conversion of the operands to a common type cannot
      // carry over into the next one.
      DebugValue left = c.left, right = c.right, result;
      holds += !monitor.debug_relop(operation, left, right, result) ? '?' : result.words[0] ? 'T' : 'F';
    }
    EXPECT_EQ(holds, c.holds) << c.left.type << " " << c.right.type;
  }
}

}  // namespace
}  // namespace monitor_test
