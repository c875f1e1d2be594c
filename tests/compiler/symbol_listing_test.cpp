// The unit's names at its end: the storage map, the usage facts, the raw
// symbol table and the register dump.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "compiler/driver/compiler_main.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/symbol_listing.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/stmt/stmt_state.h"
#include "platform/files.h"
#include "run_command.h"
#include "statement_fixture.h"

namespace {

using namespace korvo;
using compiler_test::StatementTest;
using Lines = std::vector<std::string>;

// USED and ARRAY are bits of H3A, EQUIVALENCED is a bit of H3. Passed in the wrong word, they
// would state some other fact about the name.
constexpr std::uint32_t USED = 0x1, ARRAY = 0x20, EQUIVALENCED = 0x100;

// The shift binds more tightly than the bar, so the type alone is moved up and the usage keeps the
// low bits. LOCAL_USAGE with I4TYPE gives the 00003001 that the raw table prints.
std::uint32_t h3(std::uint32_t usage, std::uint32_t type) { return usage | type << TYPE_SHIFT; }

class SymbolListing : public StatementTest {
 public:
  void SetUp() override {
    StatementTest::SetUp();
    // The unit is started after the base fixture is ready and before a test enters names, so that
    // they belong to this unit.
    START_PROGRAM_UNIT(false);
  }

  // A name of the unit as the source names it.
  SYMBOL_ENTRY* name(const std::string& text, std::uint32_t h3_word, std::uint32_t h3a, std::uint32_t address,
                     Word length = 4) {
    // The lookup leaves its entry in CURRENT_SYMBOL, which the next lookup replaces, so the
    // pointer is fetched at once. The fields are assigned, not combined: flags that the lookup may
    // have set in H3 or H3A are gone.
    load_statement(text);
    LOOKUP_NAME();
    SYMBOL_ENTRY* entry = DRIVER.CURRENT_SYMBOL;
    entry->H3 = h3_word;
    entry->H3A = h3a;
    entry->ADDRESS = address;
    entry->CHLEN = length;
    return entry;
  }

  // The listing written since the last call.
  Lines new_listing_lines() {
    // The whole listing is read each time and the part already returned is skipped: after 6 lines,
    // a listing of 10 yields the last 4. This relies on the listing only growing during a test.
    Lines lines = listing_lines();
    Lines fresh(lines.begin() + static_cast<std::ptrdiff_t>(listed_), lines.end());
    listed_ = lines.size();
    return fresh;
  }

  // A unit with a name of each kind that the map shows, and two COMMON
  // blocks, the second one saved.
  void map_fixture() {
    block_name = name("BLK", 0, 0, UNASSIGNED_ADDRESS);
    saved_name = name("SAV", 0, 0, UNASSIGNED_ADDRESS);
    // The records are chained through their first field, and the fourth marks SAV as saved. They
    // are members of the fixture because the chain and M's H5 still point to them when the listing
    // runs, after this method has returned.
    blocks[0] = {&blocks[1], 8, block_name, 0, nullptr, 0};
    blocks[1] = {nullptr, 16, saved_name, 1, nullptr, 0};
    // The block names are entries of the symbol table too; hidden, they get no rows of their own
    // beside the closing lines about the blocks.
    block_name->H3A = saved_name->H3A = H3A_HIDDEN;
    answers["UNIT_COMMON_BLOCKS"] = WORD_OF(blocks);
    name("I", h3(LOCAL_USAGE, I4TYPE), USED, 8);
    name("SAVED", h3(LOCAL_USAGE, R4TYPE) | H3_STATIC, USED, 8);
    // This length stands for an assumed one and is listed as CHARACTER *(*).
    name("CH", h3(DUMMY_ARGUMENT_USAGE, CHTYPE), USED, 12, 0x80000000);
    name("LONGNAME", h3(LOCAL_USAGE, I2TYPE), USED | ARRAY, 20);
    name("M", h3(COMMON_USAGE, R4TYPE), USED, 4)->H5 = WORD_OF(&blocks[0]);
    name("EQ", h3(LOCAL_USAGE, I4TYPE) | EQUIVALENCED | H3_IMPLICITLY_DEFINED, USED, 24);
    name("F", h3(EXTERNAL_FUNCTION_USAGE, R4TYPE), USED, UNASSIGNED_ADDRESS);
    name("SUB", h3(EXTERNAL_FUNCTION_USAGE, NO_TYPE), USED, UNASSIGNED_ADDRESS);
    name("S", h3(PROGRAM_UNIT_USAGE, NO_TYPE), USED, 0);
    name("N", h3(PARAMETER_USAGE, I4TYPE), USED, UNASSIGNED_ADDRESS);
    name("SIN", h3(INTRINSIC_USAGE, R4TYPE), USED, UNASSIGNED_ADDRESS);
    // U lacks the USED bit and HID is hidden, so neither may show up in the plain map.
    name("U", h3(LOCAL_USAGE, I4TYPE), 0, 28);
    name("HID", h3(LOCAL_USAGE, I4TYPE), USED | H3A_HIDDEN, 32);
  }

  SYMBOL_ENTRY* block_name = nullptr;
  SYMBOL_ENTRY* saved_name = nullptr;
  COMMON_BLOCK_RECORD blocks[2] = {};

 private:
  std::size_t listed_ = 0;
};

const std::string HEADING =
    "Name      Usage                    Type                           Offset            Comments";

// Rows come out in alphabetical order, not in order of entry. A frame address is listed as a
// negative offset from EBP, so 8 becomes EBP%-8, while static data counts upwards from EBX. A name
// of eight characters fills its column and pushes the rest of its row to the next line. An
// external function without a type is called a subroutine.
TEST_F(SymbolListing, TheStorageMap) {
  map_fixture();
  SYMBOL_LISTING(1);
  EXPECT_EQ(new_listing_lines(),
            (Lines{"", "", HEADING, "",
                   "CH        Dummy argument           CHARACTER *(*)                EBP%-12",
                   "EQ        Local                    INTEGER*4                     EBP%-24           "
                   "Equivalenced  Implicitly defined",
                   "F         External function        REAL                          -",
                   "I         Local                    INTEGER*4                     EBP%-8",
                   "LONGNAME",
                   "          Local                    INTEGER*2 Array               EBP%-20",
                   "M         Common /BLK/             REAL                              +4",
                   "N         Parameter                INTEGER*4                     -",
                   "S         Program unit name        -",
                   "SAVED     Local                    REAL                          EBX%+8            Saved",
                   "SIN       Intrinsic function       -                             -",
                   "SUB       Subroutine               -                             -",
                   "",
                   "Common block /BLK/ is 8 bytes long",
                   "Common block /SAV/ is 16 bytes long                                        Saved",
                   ""}));
  // Every name under "fullmap"; only the external routines under "extrefs".
  OPTIONS.fullmap = 1;
  SYMBOL_LISTING(1);
  Lines full = new_listing_lines();
  EXPECT_NE(std::find(full.begin(), full.end(),
                      "U         Local                    INTEGER*4                     EBP%-28           Unused"),
            full.end());
  // "fullmap" is still set here, so this also shows that "extrefs" wins when both are on.
  OPTIONS.extrefs = 1;
  SYMBOL_LISTING(1);
  Lines external = new_listing_lines();
  // Two blank lines, the heading and another blank line come first, so the rows begin at index 4.
  // The blank line at index 6 proves that no third name follows.
  EXPECT_EQ(Lines(external.begin() + 4, external.begin() + 6),
            (Lines{"F         External function        REAL                          -",
                   "SUB       Subroutine               -                             -"}));
  EXPECT_EQ(external[6], "");
}

TEST_F(SymbolListing, AFunctionsNameIsItsResultVariable) {
  SYMBOL_ENTRY* function = name("FN", h3(PROGRAM_UNIT_USAGE, R8TYPE), USED, 16);
  // The same entry serves as unit name and result variable, and this makes the map give it a type
  // and an offset. The subroutine S in the map above gets a dash for both.
  answers["FUNCTION_RESULT_VARIABLE"] = WORD_OF(function);
  SYMBOL_LISTING(1);
  EXPECT_EQ(new_listing_lines().at(4), "FN        Program unit name        DOUBLE PRECISION              EBP%-16");
}

// Text left in the line by either form would turn up at the front of whatever is listed next.
TEST_F(SymbolListing, NothingWithoutAListingFile) {
  map_fixture();
  platform::CLOSEF(DRIVER.LISTING_UNIT);
  SYMBOL_LISTING(1);
  SYMBOL_LISTING(0);
  EXPECT_EQ(DRIVER.LISTING_LINE, "");
}

TEST_F(SymbolListing, TheRawSymbolTable) {
  name("I", h3(LOCAL_USAGE, I4TYPE), USED, 8);
  name("HID", h3(LOCAL_USAGE, I4TYPE), USED | H3A_HIDDEN, 32);
  // The table has to be written with the option off, and the option must be off again afterwards,
  // or the source lines that follow would be listed against NOLIST.
  OPTIONS.listing = 0;  // after NOLIST: written all the same
  SYMBOL_LISTING(0);
  EXPECT_EQ(OPTIONS.listing, 0);
  Lines lines = new_listing_lines();
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[2], "Symbol table:");
  EXPECT_EQ(lines[4],
            "NAME                    VPOINT      H3        H3A         H4         H5      ADDRESS     CHLEN");
  // VPOINT changes from run to run, so a pattern takes its place. Hidden names are included here:
  // 00000011 in H3A is USED together with the hidden bit, and the address 32 is printed as
  // 00000020.
  EXPECT_TRUE(std::regex_match(lines[6], std::regex("HID {19}[0-9A-F]{8}   00003001   00000011   00000000   "
                                                    "00000000   00000020   00000004")))
      << lines[6];
  EXPECT_TRUE(std::regex_match(lines[7], std::regex("I {21}[0-9A-F]{8}   00003001   00000001 .*"))) << lines[7];
}

TEST_F(SymbolListing, UsageFactsNameTheUnitAndWhatItUses) {
  std::string facts = (directory.path() / "facts.pl").string();
  ASSERT_EQ(platform::OPENW(facts, DRIVER.USAGE_FACTS_FILE), 0);
  LOOKUP_NAME_STRING("MY@UNIT");
  // The pointer is saved because the lookups below move CURRENT_SYMBOL on, and the later facts
  // still need the unit.
  SYMBOL_ENTRY* unit = DRIVER.CURRENT_SYMBOL;
  answers["UNIT_NAME_ENTRY"] = WORD_OF(unit);
  name("LOCALD", h3(LOCAL_USAGE, I4TYPE), USED, 8);
  name("LOCALS", h3(LOCAL_USAGE, I4TYPE) | H3_STATIC, USED, 8);
  name("M", h3(COMMON_USAGE, I4TYPE), USED, 0);
  name("N", h3(PARAMETER_USAGE, I4TYPE), USED, UNASSIGNED_ADDRESS);
  name("SF", h3(STATEMENT_FUNCTION_USAGE, R4TYPE), USED, UNASSIGNED_ADDRESS);
  // EXT, U and HID produce no fact: the listing leaves out the external name, the unused one and
  // the hidden one. The uses_routine fact in the file comes from the direct call further down.
  name("EXT", h3(EXTERNAL_USAGE, NO_TYPE), USED, UNASSIGNED_ADDRESS);
  name("U", h3(LOCAL_USAGE, I4TYPE), 0, 12);
  name("HID", h3(LOCAL_USAGE, I4TYPE), USED | H3A_HIDDEN, 16);
  SYMBOL_LISTING(2);
  LOOKUP_NAME_STRING("EXIT@");
  WRITE_USAGE_FACT("uses_routine", *unit, *DRIVER.CURRENT_SYMBOL);
  // A path may hold anything: it is quoted and escaped.
  DRIVER.SOURCE_PATH = "C:\\it's\\a\nb.for   ";
  dumper("in_file", *unit);
  // The file is closed before it is read, so that buffered facts have reached it.
  platform::CLOSEF(DRIVER.USAGE_FACTS_FILE);
  // Names are written in lower case, and an @ forces quotes. In the path the trailing blanks are
  // dropped, backslash and quote are escaped, and the newline becomes \xA\, whose last backslash
  // ends the hexadecimal escape.
  EXPECT_EQ(test_support::read_file(facts),
            "uses_local_dynamic('my@unit',locald).\n"
            "uses_local_static('my@unit',locals).\n"
            "uses_common('my@unit',m).\n"
            "uses_parameter('my@unit',n).\n"
            "uses_statement_function('my@unit',sf).\n"
            "uses_routine('my@unit','exit@').\n"
            "in_file('my@unit','C:\\\\it\\'s\\\\a\\xA\\b.for').\n");
  EXPECT_EQ(new_listing_lines(), Lines{"MY@UNIT"});
}

// An atom stays bare when it begins with a lower-case letter and goes on with letters, digits or
// underscores. Prolog would read a bare _x as a variable, and the empty text needs quotes to be an
// atom at all. The second argument forces quotes even where none are needed.
TEST_F(SymbolListing, FactAtomsAreQuotedUnlessPlain) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"abc_1", "abc_1"}, {"a$b", "'a$b'"}, {"_x", "'_x'"}, {"9a", "'9a'"}, {"", "''"}, {"a,b)", "'a,b)'"}};
  for (const auto& [text, atom] : cases) EXPECT_EQ(FACT_ATOM(text), atom) << text;
  EXPECT_EQ(FACT_ATOM("abc", true), "'abc'");
}

TEST_F(SymbolListing, TheRegisterDump) {
  compile({"SUBROUTINE S", "DUMP"});
  Lines dump = new_listing_lines();
  // Compiling may list other lines first, so the dump is taken from the end.
  EXPECT_EQ(Lines(dump.end() - 3, dump.end()), (Lines{"Compiler dump:  ", "No register information", ""}));
  SYMBOL_ENTRY* i = name("I", h3(LOCAL_USAGE, I4TYPE), USED, 8);
  CODEGEN.REGISTER_MODEL.GRINF[0] = i;
  // Index 8 is the first floating-point register, ST(0). The cast is needed because the value has
  // its top bit set and the field is signed; the dump shows the bits unchanged.
  CODEGEN.REGISTER_MODEL.GRAUXINF[8] = static_cast<std::int32_t>(0x80000003);
  DUMP_REGISTER_STATE("after the call");
  // A register gets a row as soon as one of its three columns holds something. EAX has just a
  // symbol and ST(0) just the auxiliary word, and the empty symbol columns show a dash.
  EXPECT_EQ(new_listing_lines(),
            (Lines{"Compiler dump: after the call", "                  GRINF               GRINF1              GRAUXINF",
                   "", "EAX%                I                   -                   00000000",
                   "ST(0)               -                   -                   80000003", "", ""}));
}

}  // namespace
