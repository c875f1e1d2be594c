// DATA statements against the bytes they leave in the data image, the
// relocations of address values and their messages.
#include "io_fixture.h"

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/coff_records.h"

namespace compiler_test {
namespace {

using namespace korvo;

// Compiles DATA statements one at a time and compares the message text that comes back, and the
// bytes left in the data image, with values worked out by hand. A test first declares its
// variables through the fixture's helpers, adjusts an entry's address, usage or COMMON block where
// the case needs it, then compiles and reads the storage back as hex text. Entries and image carry
// over from one statement to the next within a test, so the order of the statements matters: a
// later one can overwrite bytes that an earlier one set.
class DataTest : public IoTest {
 protected:
  // The bytes of a variable's storage.
  std::string value(std::string_view name) {
    SYMBOL_ENTRY& entry = symbol(name);
    // An unassigned address is answered with text that matches no hex string, so a test that
    // expects bytes fails with a readable reason instead of reading at a meaningless offset.
    if (ADDRESS_UNASSIGNED(entry.ADDRESS)) return "no storage";
    // The size is that of one element. A CHARACTER item takes it from its entry because the type
    // alone does not fix it.
    const std::int32_t size = SYMBOL_TYPE(entry) == CHTYPE ? static_cast<std::int32_t>(entry.CHLEN)
                                                          : TYPE_BYTE_SIZE(SYMBOL_TYPE(entry));
    const std::int32_t count = (entry.H3A & 0x20) ? element_count(entry) : 1;
    std::int32_t base = static_cast<std::int32_t>(entry.ADDRESS);
    // A COMMON member's ADDRESS is its offset in the block, and the block's symbol holds the start
    // of the block in the image: with the block at 0x40, a member at offset 8 is read at 0x48.
    if (SYMBOL_USAGE(entry) == COMMON_USAGE) base += static_cast<std::int32_t>(POINTER_OF<COMMON_BLOCK_RECORD>(entry.H5)->SYMBOL->VALUE);
    return data_bytes(base, size * count);
  }
  // The count word lies 4 + n words below the descriptor index d, where n, the word at d itself,
  // is the number of dimensions; a two-dimensional array has it at d - 6. It is used as an index
  // into the integer value table, so this serves arrays with constant bounds and not a count held
  // in a variable.
  static std::int32_t element_count(const SYMBOL_ENTRY& entry) {
    const auto d = static_cast<std::int32_t>(entry.H4);
    return EXPR.INTEGER_VALUE_TABLE[static_cast<std::size_t>(CONSTANT_POOL[d - 4 - CONSTANT_POOL[d]])];
  }
};

constexpr const char* ONE = "00 00 80 3f";   // REAL 1.0
constexpr const char* TWO = "00 00 00 40";   // REAL 2.0
// Bytes that no DATA statement has set read as this pattern, which tells a gap from a stored zero.
constexpr const char* UNDEFINED = "80 80 80 80";

TEST_F(DataTest, FillsVariablesGroupByGroup) {
  local("A", R4TYPE);
  local("B", R4TYPE);
  // The third form has no comma between its groups and must give the same bytes as the second. A
  // and B are initialised again on each pass, so a pass replaces the bytes of the one before.
  for (const char* statement : {"DATA A,B/2*1.0/", "DATA A/1.0/,B/2.0/", "DATA A/1.0/ B/2.0/"}) {
    SCOPED_TRACE(statement);
    EXPECT_EQ(compile(statement), "");
    EXPECT_EQ(value("A"), ONE);
    // The text 2*1.0 does not contain 2.0, so the first statement expects 1.0 in B and the other
    // two expect 2.0.
    EXPECT_EQ(value("B"), std::string(statement).find("2.0") != std::string::npos ? TWO : ONE);
  }
  EXPECT_TRUE(symbol("A").H3 & H3_STATIC);
}

// A repeated constant runs on into the next item, converted to its type.
TEST_F(DataTest, ConvertsEachValueToItsItem) {
  local("N", I4TYPE);
  local("R", R4TYPE);
  local("K", I2TYPE);
  local("L", L4TYPE);
  local("Z", C8TYPE);
  EXPECT_EQ(compile("DATA N,R/2*1/, K/-2/, L/.TRUE./, Z/(1.0,2.0)/"), "");
  EXPECT_EQ(value("N"), "01 00 00 00");
  EXPECT_EQ(value("R"), ONE);
  EXPECT_EQ(value("K"), "fe ff");
  EXPECT_EQ(value("L"), "01 00 00 00");
  EXPECT_EQ(value("Z"), std::string(ONE) + " " + TWO);
  // The largest INTEGER*2 value is 32767, so 70000 is refused rather than cut to its low 16 bits.
  EXPECT_EQ(compile("DATA K/70000/"), "(28) Constant expression value out of range for required conversion");
  EXPECT_EQ(compile("DATA L/1/"), "(213) L requires an illegal data type conversion");
}

TEST_F(DataTest, ImpliedLoopsStepThroughElements) {
  array("X", R4TYPE, {{1, 4}});
  array("M", I4TYPE, {{1, 2}, {1, 2}});
  // The loop variable is declared REAL*8 on purpose: the checks at the end of the test would
  // notice if its use as a loop counter had changed its type or usage.
  SYMBOL_ENTRY& j = local("J", R8TYPE);
  EXPECT_EQ(compile("DATA (X(J),J=1,3)/3*1.0/, X(4)/2.0/"), "");
  EXPECT_EQ(value("X"), std::string(ONE) + " " + ONE + " " + ONE + " " + TWO);
  EXPECT_EQ(compile("DATA ((M(J,K),J=1,2),K=2,1,-1)/1,2,3,4/"), "(133) Implied DO-loop has negative increment");
  // K is the inner loop, so the constants go to M(1,1), M(1,2), M(2,1), M(2,2). Storage runs with
  // the first subscript fastest, which is why the bytes read 1, 3, 2, 4.
  EXPECT_EQ(compile("DATA ((M(J,K),K=1,2),J=1,2)/1,2,3,4/"), "");
  EXPECT_EQ(value("M"), "01 00 00 00 03 00 00 00 02 00 00 00 04 00 00 00");
  // A loop from 3 to 1 makes no pass and takes no item, so its one constant is left over.
  EXPECT_EQ(compile("DATA (X(J),J=3,1)/1.0/"), "(93) Too many constants");
  // The loop variable is itself again, used and set.
  EXPECT_EQ(SYMBOL_USAGE(j), LOCAL_USAGE);
  EXPECT_EQ(SYMBOL_TYPE(j), R8TYPE);
  EXPECT_EQ(j.H3A & 3, 3u);
}

TEST_F(DataTest, RefusesMalformedImpliedLoops) {
  array("X", R4TYPE, {{1, 20}});
  std::string deep = "DATA ";
  // Builds eleven nested loops around X(1), with different variables I0 to I10 so that the message
  // about a repeated variable cannot come first.
  for (int k = 0; k < 11; ++k) deep += "(";
  deep += "X(1)";
  for (int k = 0; k < 11; ++k) deep += ",I" + std::to_string(k) + "=1,1)";
  deep += "/1.0/";
  EXPECT_EQ(compile(deep), "(87) Implied DO-loops nested too deep");
  EXPECT_EQ(compile("DATA ((X(I),I=1,2),I=1,2)/4*0.0/"), "(89) Dummy variable used more than once in implied DO");
  // A step of zero would never reach the upper limit; it gets the same message as a negative one.
  EXPECT_EQ(compile("DATA (X(I),I=1,2,0)/2*0.0/"), "(133) Implied DO-loop has negative increment");
  EXPECT_EQ(compile("DATA (X(I),I=1)/2*0.0/"), "(88) Invalid implied DO-loop");
  EXPECT_EQ(compile("DATA (X(I),I=1.5,2)/2*0.0/"), "(29) The expression type must be integer in this case");
}

TEST_F(DataTest, CharacterValuesArePaddedCutOrSpreadOverElements) {
  local("C", CHTYPE, 4);
  local("CH", CHTYPE, 4);
  array("W", R4TYPE, {{1, 2}});
  local("V", R4TYPE);
  EXPECT_EQ(compile("DATA C/'AB'/"), "");
  EXPECT_EQ(value("C"), "41 42 20 20");
  EXPECT_EQ(compile("DATA C/'ABCDEF'/"), "");
  EXPECT_EQ(value("C"), "41 42 43 44");
  // Seven characters fill the first element and three bytes of the second, and a blank fills the
  // eighth byte.
  EXPECT_EQ(compile("DATA W/'ABCDEFG'/"),
            "(97) The storage of character data in non-character variables is a Fortran 77 extension");
  EXPECT_EQ(value("W"), "41 42 43 44 45 46 47 20");
  // The mark of character data in a non-character item is reported at
  // the end of the statement, also after a failure.
  EXPECT_EQ(compile("DATA V/'ABCDEFGH'/"),
            "(290) Character constant too long\n"
            "(97) The storage of character data in non-character variables is a Fortran 77 extension");
  // Three characters end inside the first of two elements and leave nothing for the second, which
  // is an error, unlike the single missing byte above.
  EXPECT_EQ(compile("DATA W/'ABC'/"),
            "(291) Character constant too short\n"
            "(97) The storage of character data in non-character variables is a Fortran 77 extension");
  EXPECT_EQ(compile("DATA CH/1/"), "(213) CH requires an illegal data type conversion");
}

// Nothing is written past a variable: a substring or a single subscript
// beyond it is refused.
TEST_F(DataTest, ElementsAndSubstringsStayInsideTheirVariable) {
  local("C", CHTYPE, 4);
  array("M", I4TYPE, {{1, 2}, {1, 3}});
  local("G", R4TYPE);
  // M has 2 * 3 = 6 elements, so the single subscript 6 is the last one, 5 * 4 = 20 bytes into the
  // array. The message about the bounds does not stop the value from being stored.
  EXPECT_EQ(compile("DATA C(3:4)/'XY'/, M(6)/7/"),
            "(304) M has been used with the wrong number of bounds in an EQUIVALENCE or DATA statement");
  EXPECT_EQ(value("C"), "80 80 58 59");
  EXPECT_EQ(data_bytes(static_cast<std::int32_t>(symbol("M").ADDRESS) + 20, 4), "07 00 00 00");
  EXPECT_EQ(compile("DATA C(3:9)/'XY'/"), "(271) Upper substring expression out of range");
  EXPECT_EQ(compile("DATA M(7)/1/"),
            "(304) M has been used with the wrong number of bounds in an EQUIVALENCE or DATA statement\n"
            "(51) M has been used with subscripts out of range");
  // M(0) would name the four bytes in front of M, so the lower end needs its own check.
  EXPECT_EQ(compile("DATA G/1.0/, M(0)/1/"),
            "(304) M has been used with the wrong number of bounds in an EQUIVALENCE or DATA statement\n"
            "(51) M has been used with subscripts out of range");
}

TEST_F(DataTest, OnlyStaticLocalsAndCommonMembersTakeValues) {
  SYMBOL_ENTRY& frame = local("F", R4TYPE);
  // An address without H3_STATIC places F in the stack frame, which has no bytes in the data image
  // to fill.
  frame.ADDRESS = 8;
  parameter("P", 3);
  SYMBOL_ENTRY& dummy = local("DU", R4TYPE);
  dummy.H3 = (dummy.H3 & ~USAGE_MASK) | DUMMY_ARGUMENT_USAGE;
  EXPECT_EQ(compile("DATA F/1.0/"),
            "(263) F has already been allocated to dynamic storage - KORVO restriction (use SAVE or -save option)");
  EXPECT_EQ(compile("DATA P/1/"), "(60) P is already in use as a parameter name");
  EXPECT_EQ(compile("DATA DU/1.0/"), "(60) DU is already in use as a dummy argument name");
}

TEST_F(DataTest, CommonBlocksGetAnImageOfTheirOwn) {
  SYMBOL_ENTRY& a = local("A", R4TYPE);
  SYMBOL_ENTRY& b = local("B", I4TYPE);
  // The offsets leave bytes 4 to 7 of the twelve unused, so the image must show the undefined
  // pattern between A and B.
  a.ADDRESS = 0;
  b.ADDRESS = 8;
  COMMON_BLOCK_RECORD& block = common("BLK", 12, {&a, &b});
  EMIT.DATA_BUFFER.LOCATION = 0x40;
  DRIVER.BLOCK_DATA_FLAG = 1;
  EXPECT_EQ(compile("DATA A/1.0/"), "");
  EXPECT_EQ(block.SYMBOL->SECTION_NUMBER, DATA_SECTION);
  EXPECT_EQ(block.SYMBOL->STORAGE_CLASS, EXTERNAL_STORAGE_CLASS);
  EXPECT_EQ(std::uint32_t{block.SYMBOL->VALUE}, 0x40u);  // a packed field: copied, not bound
  // The first DATA on a member reserves the whole block, 12 bytes from 0x40. The next one, for B,
  // finds the block already placed and writes at 0x40 + 8.
  EXPECT_EQ(EMIT.DATA_BUFFER.LOCATION, 0x40 + 12);
  EXPECT_EQ(compile("DATA B/5/"), "");
  EXPECT_EQ(data_bytes(0x40, 12), std::string(ONE) + " " + UNDEFINED + " 05 00 00 00");
  DRIVER.BLOCK_DATA_FLAG = 0;
  // Outside a BLOCK DATA unit the message is given but the value is stored all the same, as the
  // bytes at 0x48 show.
  EXPECT_EQ(compile("DATA B/6/"), "(82) Common variables should be predefined in a BLOCK DATA subprogram");
  EXPECT_EQ(data_bytes(0x48, 4), "06 00 00 00");
}

TEST_F(DataTest, RefusesBlankAndImportedCommon) {
  SYMBOL_ENTRY& a = local("A", R4TYPE);
  SYMBOL_ENTRY& b = local("B", R4TYPE);
  a.ADDRESS = b.ADDRESS = 0;
  common("      ", 4, {&a});
  common("IMP", 4, {&b}).FLAGS |= COMMON_IMPORTED;
  const std::string outside = "\n(82) Common variables should be predefined in a BLOCK DATA subprogram";
  EXPECT_EQ(compile("DATA A/1.0/"), "(131) A is in blank common" + outside);
  EXPECT_EQ(compile("DATA B/1.0/"), "(387) Attempt to initialise common block imported from a DLL" + outside);
}

TEST_F(DataTest, AddressValuesAreRelocatedWords) {
  local("IP", I4TYPE);
  SYMBOL_ENTRY& x = local("XS", R4TYPE);
  x.H3 |= H3_STATIC;
  // XS needs a static address of its own, because that address is what the image word of IP holds;
  // the linker adds the start of the section through the relocation checked below.
  x.ADDRESS = 0x30;
  local("R", R4TYPE);
  SYMBOL_ENTRY& frame = local("F", R4TYPE);
  frame.ADDRESS = 8;
  EXPECT_EQ(compile("DATA IP/%XS/"), "");
  EXPECT_EQ(value("IP"), "30 00 00 00");
  EXPECT_EQ(data_relocations(), std::to_string(symbol("IP").ADDRESS) + ":" + std::to_string(DATA_SECTION_SYMBOL));
  EXPECT_EQ(compile("DATA R/%XS/"), "(289) Only INTEGER*4 variables may be given an address value");
  EXPECT_EQ(compile("DATA IP/%F/"), "(406) F is a dynamic variable");
  SYMBOL_ENTRY& member = local("CM", I4TYPE);
  member.ADDRESS = 0;
  common("BLK", 4, {&member});
  EXPECT_EQ(compile("DATA CM/%XS/"),
            "(405) Common variables may not be given an address value\n"
            "(82) Common variables should be predefined in a BLOCK DATA subprogram");
}

TEST_F(DataTest, CountsItsConstantsAgainstItsItems) {
  local("A", R4TYPE);
  local("B", R4TYPE);
  EXPECT_EQ(compile("DATA"), "(47) This statement is incomplete");
  EXPECT_EQ(compile("DATA A 1.0"), "(44) Slash expected");
  EXPECT_EQ(compile("DATA A/1.0"), "(323) Slashes not paired");
  EXPECT_EQ(compile("DATA A,B/1.0/"), "(92) Too few constants");
  EXPECT_EQ(compile("DATA A/1.0, 2.0/"), "(93) Too many constants");
  EXPECT_EQ(compile("DATA A/1.0 2.0/"), "(96) Invalid constant or missing separator");
  EXPECT_EQ(compile("DATA A/0*1.0/"), "(330) A zero or signed repeat count is not allowed");
  EXPECT_EQ(compile("DATA 5/1.0/"), "(33) Name expected");
}

}  // namespace
}  // namespace compiler_test
