// Debug symbols of a unit's variables, dummy arguments, named constants
// and COMMON members, read back from the written object.
#include "compiler/emit/debug_symbols.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/external_symbols.h"
#include "object_fixture.h"

namespace {

using namespace korvo;
using compiler_test::CoffObject;
using compiler_test::CoffSymbolRecord;

// Gives symbol table entries their debug symbols, writes the object and reads it back to check the
// COFF records. A test builds entries by hand through item, adds bounds through dimensions, calls
// DEBUG_SYMBOL_FOR_ITEM or WRITE_DEBUG_SYMBOLS, and calls written after the last of these. The
// constant pool and the integer value table are shared by the arrays of a test, so their
// descriptors sit at indices far enough apart not to overlap. Frame addresses come back negated,
// static ones unchanged.
constexpr std::uint32_t H3A_ARRAY = 0x20, H3A_ASSUMED_SIZE = 0x4000;

class DebugSymbols : public compiler_test::ObjectTest {
 protected:
  void SetUp() override {
    ObjectTest::SetUp();
    DRIVER.DEBUG_INFO_FLAG = 1;
  }

  // An integer value table index holding `value`.
  Word constant_bound(std::int32_t value) {
    // Each call takes a new table slot, so two bounds with the same value still have different
    // indices.
    EXPR.INTEGER_VALUE_TABLE[static_cast<std::size_t>(next_value_)] = value;
    return next_value_++;
  }
  // A bound word that names the variable holding the bound, through a pool
  // pair whose second word is the variable (D - (w AND 0x7FFF) holds the
  // pair's index).
  Word variable_bound(Word descriptor, Word back, SYMBOL_ENTRY* variable) {
    // With descriptor 200 and back 3, the first pair is 3000: word 197 holds 3000, word 3001 holds
    // the variable, and the result is 0xFFFF8003. The value of back must fit in 15 bits and must
    // not be 0, since that would overwrite the dimension count at the descriptor itself.
    Word pair = next_pair_;
    next_pair_ += 2;
    CONSTANT_POOL[descriptor - back] = pair;
    CONSTANT_POOL[pair + 1] = WORD_OF(variable);
    return static_cast<std::int32_t>(0xFFFF8000u | static_cast<std::uint32_t>(back));
  }
  // A dimension block at D: the count, then per dimension k its upper and
  // lower bound words at D + 2(nd - k + 1) - 1 and D + 2(nd - k + 1).
  void dimensions(SYMBOL_ENTRY* array, Word descriptor, const std::vector<std::pair<Word, Word>>& bounds) {
    auto nd = static_cast<Word>(bounds.size());
    CONSTANT_POOL[descriptor] = nd;
    for (Word k = 1; k <= nd; ++k) {
      // The dimensions are stored last first. With two of them at D, the first has its upper bound
      // at D + 3 and its lower at D + 4, the second at D + 1 and D + 2. A pair in the argument is
      // lower bound, then upper bound.
      CONSTANT_POOL[descriptor + 2 * (nd - k + 1) - 1] = bounds[static_cast<std::size_t>(k - 1)].second;
      CONSTANT_POOL[descriptor + 2 * (nd - k + 1)] = bounds[static_cast<std::size_t>(k - 1)].first;
    }
    array->H3A |= H3A_ARRAY;
    array->H4 = descriptor;
  }
  SYMBOL_ENTRY* item(const std::string& text, std::uint32_t usage, std::uint32_t type, std::uint32_t address,
                     Word length) {
    // The shift binds tighter than the |, so the type moves into its field before the usage bits,
    // and a possible H3_STATIC among them, are joined to it.
    SYMBOL_ENTRY* entry = name(text, usage | type << TYPE_SHIFT, address);
    entry->CHLEN = length;
    return entry;
  }
  CoffObject written() { return compiler_test::read_coff_object(write_object()); }

 private:
  std::int32_t next_value_ = 1;
  // Pairs start well above the descriptors, which the tests place at 100 to 500.
  Word next_pair_ = 3000;
};

// A code tells how to read the bound beside it: 1 is a constant, and the others stand for a
// variable whose negated address is the bound. Here 3 goes with an INTEGER*4 dummy argument, 2
// with an INTEGER*2 one and 4 with an INTEGER*4 local.
struct Dimension {
  std::int32_t lower, upper;
  std::uint16_t lower_code, upper_code;
};

void expect_dimensions(const CoffObject& object, const CoffSymbolRecord& array,
                       const std::vector<Dimension>& expected) {
  // The record positions below hold for an array with exactly one auxiliary record. A failure here
  // leaves this helper but not the test that called it.
  ASSERT_EQ(array.aux.size(), 1u);
  EXPECT_EQ(array.aux32(8), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    // The array and its auxiliary record take two table indices, and so does each dimension, which
    // is a $$DUMMY symbol with one auxiliary record. The second dimension of an array at index 20
    // is therefore at 24.
    const CoffSymbolRecord& record = object.at_index(array.index + 2 + 2 * static_cast<std::uint32_t>(k));
    EXPECT_EQ(record.name, "$$DUMMY");
    EXPECT_EQ(record.section, -1);
    EXPECT_EQ(record.storage_class, 0);
    EXPECT_EQ(static_cast<std::int32_t>(record.aux32(4)), expected[k].lower)
        << array.name << " dimension " << k + 1;
    EXPECT_EQ(static_cast<std::int32_t>(record.aux32(8)), expected[k].upper)
        << array.name << " dimension " << k + 1;
    EXPECT_EQ(record.aux16(12), expected[k].lower_code);
    EXPECT_EQ(record.aux16(14), expected[k].upper_code);
  }
}

TEST_F(DebugSymbols, ScalarsByTheirStorage) {
  // A frame item at address 16 has the value -16, written 0xFFFFFFF0, in section -1, while a
  // static one keeps its 0x24 in section 2. The type of the dummy argument adds 1 * 16, the COFF
  // mark of a pointer, since the frame holds the address of the actual argument.
  struct Case {
    std::function<SYMBOL_ENTRY*()> make;
    std::int16_t section;
    std::uint32_t value;
    std::uint16_t type;
    std::uint8_t storage_class;
  } cases[] = {
      {[&] { return item("I", LOCAL_USAGE, I4TYPE, 16, 4); }, -1, 0xFFFFFFF0, 4, 1},
      {[&] { return item("S", LOCAL_USAGE | H3_STATIC, I2TYPE, 0x24, 2); }, 2, 0x24, 3, 3},
      {[&] { return item("D", DUMMY_ARGUMENT_USAGE, R8TYPE, 12, 8); }, -1, 0xFFFFFFF4, 1 * 16 + 7, 1},
      {[&] { return member; }, -1, 4, 4, 8},
      {[&] { return item("L", LOCAL_USAGE, L1TYPE, 20, 1); }, -1, 0xFFFFFFEC, 11, 1},
      {[&] { return item("Z", LOCAL_USAGE, C16TYPE, 40, 16); }, -1, 0xFFFFFFD8, 15, 1},
  };
  for (const Case& c : cases) {
    SYMBOL_ENTRY* entry = c.make();
    DEBUG_SYMBOL_FOR_ITEM(*entry);
  }
  CoffObject object = written();
  // The scalars follow the records that the object starts with. None has an auxiliary record, so
  // the index moves by one from symbol to symbol.
  std::uint32_t index = 14;
  for (const Case& c : cases) {
    const CoffSymbolRecord& symbol = object.at_index(index++);
    EXPECT_EQ(symbol.section, c.section) << symbol.name;
    EXPECT_EQ(symbol.value, c.value) << symbol.name;
    EXPECT_EQ(symbol.type, c.type) << symbol.name;
    EXPECT_EQ(symbol.storage_class, c.storage_class) << symbol.name;
    EXPECT_TRUE(symbol.aux.empty()) << symbol.name;
  }
  EXPECT_EQ(object.at_index(17).name, "C");
}

TEST_F(DebugSymbols, ArraysWithTheirBounds) {
  // REAL*8 A(10,0:5) in static storage.
  SYMBOL_ENTRY* a = item("A", LOCAL_USAGE | H3_STATIC, R8TYPE, 0x20, 8);
  dimensions(a, 100, {{constant_bound(1), constant_bound(10)}, {constant_bound(0), constant_bound(5)}});
  // SUBROUTINE S(X, N) with REAL X(N), and the same with an INTEGER*2 N.
  SYMBOL_ENTRY* n = item("N", DUMMY_ARGUMENT_USAGE, I4TYPE, 20, 4);
  SYMBOL_ENTRY* x = item("X", DUMMY_ARGUMENT_USAGE, R4TYPE, 16, 4);
  dimensions(x, 200, {{constant_bound(1), variable_bound(200, 3, n)}});
  SYMBOL_ENTRY* m = item("M", DUMMY_ARGUMENT_USAGE, I2TYPE, 24, 2);
  SYMBOL_ENTRY* y = item("Y", DUMMY_ARGUMENT_USAGE, R4TYPE, 28, 4);
  dimensions(y, 300, {{constant_bound(1), variable_bound(300, 3, m)}});
  // REAL Z(5,*): the last upper bound names the upper-limit variable.
  SYMBOL_ENTRY* limit = item("LIMIT", LOCAL_USAGE, I4TYPE, 36, 4);
  SYMBOL_ENTRY* z = item("Z", DUMMY_ARGUMENT_USAGE, R4TYPE, 32, 4);
  dimensions(z, 400,
             {{constant_bound(1), constant_bound(5)}, {constant_bound(1), variable_bound(400, 8, limit)}});
  // The flag is set besides the bound word: it is what makes the last upper bound read as the
  // largest integer when checks are off.
  z->H3A |= H3A_ASSUMED_SIZE;

  for (SYMBOL_ENTRY* entry : {a, x, y, z}) DEBUG_SYMBOL_FOR_ITEM(*entry);
  // Z is written a second time with checks on, so that both readings of its last bound land in one
  // object.
  DRIVER.CHECK_LEVEL = 1;
  DEBUG_SYMBOL_FOR_ITEM(*z);
  CoffObject object = written();

  const CoffSymbolRecord& array_a = object.symbol("A");
  EXPECT_EQ(array_a.type, 3 * 16 + 7);
  EXPECT_EQ(array_a.storage_class, 3);
  EXPECT_EQ(array_a.section, 2);
  expect_dimensions(object, array_a, {{1, 10, 1, 1}, {0, 5, 1, 1}});
  const CoffSymbolRecord& array_x = object.symbol("X");
  // The array mark 3 stands above the pointer mark 1, two bits apart: 3 * 4 + 1 = 13, a pointer to
  // an array. A static array has the 3 alone.
  EXPECT_EQ(array_x.type, 13 * 16 + 6);
  EXPECT_EQ(array_x.storage_class, 1);
  expect_dimensions(object, array_x, {{1, -20, 1, 3}});
  expect_dimensions(object, object.symbol("Y"), {{1, -24, 1, 2}});
  // Without run-time checks an assumed size reads as the largest bound.
  const CoffSymbolRecord& unchecked = object.symbol("Z");
  expect_dimensions(object, unchecked, {{1, 5, 1, 1}, {1, 0x7FFFFFFF, 1, 1}});
  // The first Z takes 2 indices for itself and 2 * 2 for its dimensions, so the second begins 6
  // further on. LIMIT at frame address 36 gives the bound -36.
  expect_dimensions(object, object.at_index(unchecked.index + 6), {{1, 5, 1, 1}, {1, -36, 1, 4}});
}

TEST_F(DebugSymbols, CharacterItems) {
  SYMBOL_ENTRY* local = item("TEXT", LOCAL_USAGE, CHTYPE, 40, 8);
  SYMBOL_ENTRY* dummy = item("C", DUMMY_ARGUMENT_USAGE, CHTYPE, 28, -1);
  // The lookup leaves the entry for the length of C in CURRENT_SYMBOL, so the slot address is set
  // directly after it.
  LOOKUP_NUMBERED_ENTRY(WORD_OF(dummy), CHARACTER_LENGTH_KIND);
  DRIVER.CURRENT_SYMBOL->ADDRESS = 32;  // the hidden length argument's slot
  SYMBOL_ENTRY* names = item("NAMES", LOCAL_USAGE | H3_STATIC, CHTYPE, 0x40, 12);
  dimensions(names, 500, {{constant_bound(1), constant_bound(3)}});
  for (SYMBOL_ENTRY* entry : {local, dummy, names}) DEBUG_SYMBOL_FOR_ITEM(*entry);
  CoffObject object = written();

  const CoffSymbolRecord& scalar = object.symbol("TEXT");
  // Text is described as an array of characters even without dimensions. Its length is in the
  // auxiliary record, where 0xFFFF goes with a constant length and 0xFFFD with one found at a
  // frame address.
  EXPECT_EQ(scalar.type, 3 * 16 + 2);
  EXPECT_EQ(scalar.aux32(4), 8u);
  EXPECT_EQ(scalar.aux32(8), 0u);
  EXPECT_EQ(scalar.aux16(12), 0xFFFF);
  const CoffSymbolRecord& assumed = object.symbol("C");
  EXPECT_EQ(assumed.type, 13 * 16 + 2);
  EXPECT_EQ(static_cast<std::int32_t>(assumed.aux32(4)), -32);
  EXPECT_EQ(assumed.aux16(12), 0xFFFD);
  const CoffSymbolRecord& array = object.symbol("NAMES");
  EXPECT_EQ(array.aux32(4), 12u);
  expect_dimensions(object, array, {{1, 3, 1, 1}});
  EXPECT_EQ(array.aux16(12), 0xFFFF);
}

// A named constant's symbol stands for a copy of its value in .data.
TEST_F(DebugSymbols, NamedConstantsGetACopyOfTheirValue) {
  EMIT.DATA_BUFFER.LOCATION = 0x30;
  SYMBOL_ENTRY* real = item("R", PARAMETER_USAGE, R4TYPE, UNASSIGNED_ADDRESS, 4);
  CONSTANT_POOL[49000] = 0x40200000;  // 2.5
  real->H4 = 49000;
  SYMBOL_ENTRY* text = item("HELLO", PARAMETER_USAGE, CHTYPE, UNASSIGNED_ADDRESS, 2);
  CONSTANT_POOL[49010] = 2;
  // Text in the pool takes one word for a character after the length word; the copy in the image
  // is packed into bytes.
  CONSTANT_POOL[49011] = 'H';
  CONSTANT_POOL[49012] = 'I';
  text->H4 = 49010;
  // BIG is given no value in the pool and must be passed over, like the label and the external
  // name, without one being fetched.
  SYMBOL_ENTRY* large = item("BIG", PARAMETER_USAGE, CHTYPE, UNASSIGNED_ADDRESS, 128);
  SYMBOL_ENTRY* label = name("LABEL", LOCAL_USAGE, 0);
  label->KIND = LABEL_KIND;
  SYMBOL_ENTRY* external = name("EXT", EXTERNAL_USAGE, UNASSIGNED_ADDRESS);

  OPTIONS.debug = 1;
  SYMBOL_ENTRY* entries[] = {real, large, label, external, text};
  WRITE_DEBUG_SYMBOLS(entries);
  // Four bytes of R and two of HELLO move the location from 0x30 to 0x36.
  EXPECT_EQ(EMIT.DATA_BUFFER.LOCATION, 0x36);
  // The length 6 is spelled out because the bytes begin with zeros. H is no hex digit, so it ends
  // the escape before it; a text beginning with A to F would be drawn into that escape.
  EXPECT_EQ(std::memcmp(data_image.data() + 0x30, "\x00\x00\x20\x40HI", 6), 0);
  CoffObject object = written();
  ASSERT_EQ(object.symbols.size(), 5u + 2u);  // the two constants only
  const CoffSymbolRecord& r = object.symbol("R");
  EXPECT_EQ(r.type, 2 * 16 + 6);
  EXPECT_EQ(r.section, 2);
  EXPECT_EQ(r.value, 0x30u);
  EXPECT_EQ(r.storage_class, 3);
  const CoffSymbolRecord& hello = object.symbol("HELLO");
  EXPECT_EQ(hello.type, 14 * 16 + 2);
  EXPECT_EQ(hello.value, 0x34u);
  EXPECT_EQ(hello.aux32(4), 2u);
}

}  // namespace
