// The symbol table: name lookups and their checks, implicit typing, the hash
// chains, numbered entries, cross-reference records and the external-name
// table.
#include "compiler/driver/symbol_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/cross_references.h"
#include "compiler/driver/external_names.h"
#include "compiler/driver/tokens.h"
#include "compiler_fixture.h"

namespace {

using namespace korvo;
using compiler_test::CompilerTest;

// Drives the compiler's lookup routines and checks what they leave in the shared DRIVER state: the
// entry in CURRENT_SYMBOL or CURRENT_EXTERNAL_NAME, and in the matching WAS_NEW flag whether the
// call made it. Entries last from one lookup to the next within a test, so the order of the calls
// matters, and a pointer kept from an earlier lookup serves to recognise the same entry later.
// Reading console() also uses up its text: each check covers only the messages given since the
// previous read.
class SymbolTable : public CompilerTest {
 public:
  void SetUp() override {
    CompilerTest::SetUp();
    // Tests begin in the executable part, where a new name counts as implicitly defined; those
    // that need the specification part set this to 1 themselves.
    DRIVER.SPEC_PART_OPEN = 0;
  }
  // Looks up the name that starts the statement `text`.
  SYMBOL_ENTRY* lookup(const std::string& text) {
    load_statement(text);
    LOOKUP_NAME();
    return DRIVER.CURRENT_SYMBOL;
  }
  static std::string text_of(const SYMBOL_ENTRY* entry) {
    // The name is cut at its first blank. Without a blank, find gives npos and substr returns the
    // whole text.
    std::string name = SYMBOL_NAME_TEXT(*entry);
    return name.substr(0, name.find(' '));
  }
};

TEST_F(SymbolTable, ANameIsFoundAgainAndAnotherNameIsNew) {
  SYMBOL_ENTRY* alpha = lookup("ALPHA=1");
  EXPECT_EQ(DRIVER.SYMBOL_WAS_NEW, 1);
  // The cursor stands just behind the name, on the "=": five characters read from position 1 leave
  // it at 6.
  EXPECT_EQ(DRIVER.TOKEN_CURSOR, 6);
  EXPECT_EQ(lookup("ALPHA"), alpha);
  EXPECT_EQ(DRIVER.SYMBOL_WAS_NEW, 0);
  // A name of 9 or more characters falls into the chain of its first 8.
  SYMBOL_ENTRY* eight = lookup("ABCDEFGH");
  SYMBOL_ENTRY* nine = lookup("ABCDEFGHI");
  EXPECT_NE(eight, nine);
  EXPECT_EQ(NAME_HASH("ABCDEFGH"), NAME_HASH("ABCDEFGHI"));
  EXPECT_EQ(lookup("ABCDEFGH"), eight);
  EXPECT_EQ(text_of(nine), "ABCDEFGHI");
  EXPECT_EQ(console(), "");
}

TEST_F(SymbolTable, ChainsAreStretchesOfTheListOfAllEntries) {
  // "ABCDEFGH" and "ABCDEFGHI" share a chain, "Q" has another.
  SYMBOL_ENTRY* eight = lookup("ABCDEFGH");
  SYMBOL_ENTRY* q = lookup("Q");
  SYMBOL_ENTRY* nine = lookup("ABCDEFGHI");
  std::vector<SYMBOL_ENTRY*> all;
  for (SYMBOL_ENTRY* entry = DRIVER.ALL_SYMBOLS; entry; entry = entry->LINK) all.push_back(entry);
  // Q, the first name of its chain, went to the front of the list, while the nine-character name
  // was put in directly behind "ABCDEFGH", the tail of its chain. That keeps each chain in one
  // piece.
  EXPECT_EQ(all, (std::vector<SYMBOL_ENTRY*>{q, eight, nine}));
  std::uint32_t chain = NAME_HASH("ABCDEFGH");
  EXPECT_EQ(DRIVER.SYMBOL_CHAIN_HEAD[chain], eight);
  EXPECT_EQ(DRIVER.SYMBOL_CHAIN_TAIL[chain], nine);
  // A walk of the chain stops at its tail.
  EXPECT_EQ(FIND_IN_CHAIN(chain, [q](const SYMBOL_ENTRY& e) { return &e == q; }), nullptr);
}

TEST_F(SymbolTable, ATooLongNameIsCutAndReportedOnce) {
  // One character more than the 32 that an entry keeps.
  std::string name(33, 'B');
  SYMBOL_ENTRY* entry = lookup(name + "=1");
  EXPECT_EQ(text_of(entry), std::string(32, 'B'));
  // All 33 characters are passed over, not just the 32 kept, so the rest of the name is not read
  // as another token.
  EXPECT_EQ(DRIVER.TOKEN_CURSOR, 34);
  EXPECT_EQ(console(), "*** " + std::string(32, 'B') + " . . . starts a name which is too long\n");
  lookup("1X");
  EXPECT_EQ(console(), "*** A Fortran name must start with an alphabetic character\n");
}

TEST_F(SymbolTable, LongNamesUnderAnsi) {
  OPTIONS.noansi = 0;
  lookup("SIXSIX");
  EXPECT_EQ(console(), "");
  lookup("SEVENSE");
  EXPECT_NE(console().find("SEVENSE is longer than 6 characters"), std::string::npos);
  // Ten characters, yet no message: a name passed as a string is not measured against the limit of
  // 6. The empty console below covers this call as well as the one under longnames.
  LOOKUP_NAME_STRING("STRINGNAME");
  OPTIONS.longnames = 1;
  lookup("LONGNAMES");
  EXPECT_EQ(console(), "");
}

TEST_F(SymbolTable, NewNamesAreTypedByTheirFirstLetter) {
  // A negative table entry means CHARACTER, with the length as its absolute value: -8 gives CHTYPE
  // and a CHLEN of 8.
  DRIVER.IMPLICIT_TYPE_TABLE['C' - 'A'] = -8;  // CHARACTER*8
  SYMBOL_ENTRY* c = lookup("CNAME");
  EXPECT_EQ(SYMBOL_TYPE(*c), CHTYPE);
  EXPECT_EQ(c->CHLEN, 8);
  EXPECT_EQ(SYMBOL_USAGE(*c), LOCAL_USAGE);
  EXPECT_EQ(c->H3 & H3_IMPLICITLY_DEFINED, H3_IMPLICITLY_DEFINED);  // met in the executable part
  EXPECT_EQ(c->H3A & H3A_LOOKED_UP_IN_EXECUTABLE_PART, H3A_LOOKED_UP_IN_EXECUTABLE_PART);
  DRIVER.DEFAULT_INTEGER_SIZE = 2;
  SYMBOL_ENTRY* i = lookup("INDEX");
  EXPECT_EQ(SYMBOL_TYPE(*i), I2TYPE);
  EXPECT_EQ(i->CHLEN, 2);
  EXPECT_EQ(DRIVER.CURRENT_TYPE, I2TYPE);
  EXPECT_EQ(DRIVER.NOT_IN_REGISTER, 1);
  // A name that starts with another character takes the rule of A.
  DRIVER.IMPLICIT_TYPE_TABLE[0] = R8TYPE;
  // Gives "$" the class of a letter, without which it could not start a name.
  DRIVER.TOKEN_CODE_TABLE['$'] = LETTER_CLASS + '$';
  DRIVER.SPEC_PART_OPEN = 1;
  OPTIONS.save = 1;
  SYMBOL_ENTRY* dollar = lookup("$X");
  EXPECT_EQ(SYMBOL_TYPE(*dollar), R8TYPE);
  EXPECT_EQ(dollar->CHLEN, 8);
  // Both flags are masked but only H3_STATIC may remain: save sets it, and in the open
  // specification part the name is not marked as implicitly defined.
  EXPECT_EQ(dollar->H3 & (H3_STATIC | H3_IMPLICITLY_DEFINED), H3_STATIC);
  // Once a register of the model holds the entry, the next lookup must clear NOT_IN_REGISTER.
  CODEGEN.REGISTER_MODEL.GRINF1[3] = dollar;
  lookup("$X");
  EXPECT_EQ(DRIVER.NOT_IN_REGISTER, 0);
}

TEST_F(SymbolTable, ATentativeNameStartsAfreshWhenLookedUpForReal) {
  load_statement("BLOCK");
  LOOKUP_NAME_TENTATIVE();
  SYMBOL_ENTRY* entry = DRIVER.CURRENT_SYMBOL;
  // Compares the whole word: a tentative entry carries no other flag, and its H3 has neither type
  // nor usage yet.
  EXPECT_EQ(entry->H3A, H3A_TENTATIVE);
  EXPECT_EQ(entry->H3, 0u);
  load_statement("BLOCK");
  LOOKUP_NAME_TENTATIVE();  // still tentative, not new
  EXPECT_EQ(DRIVER.SYMBOL_WAS_NEW, 0);
  EXPECT_EQ(lookup("BLOCK"), entry);
  // The entry is the same one, but it is reported as new so that it gets its usual implicit typing
  // now.
  EXPECT_EQ(DRIVER.SYMBOL_WAS_NEW, 1);
  EXPECT_EQ(entry->H3A & H3A_TENTATIVE, 0u);
  EXPECT_EQ(SYMBOL_TYPE(*entry), R4TYPE);
}

TEST_F(SymbolTable, UndeclaredNamesUnderImplicitNone) {
  DRIVER.IMPLICIT_NONE_IN_UNIT = 1;
  lookup("X=1");
  EXPECT_EQ(console(), compiler_test::undeclared_real_message("X"));
  lookup("X=1");  // reported when it is made
  // This excuses one lookup only: the lookup itself resets the flag.
  DRIVER.NO_DECLARATION_CHECK = 1;
  lookup("SUB");
  EXPECT_EQ(DRIVER.NO_DECLARATION_CHECK, 0);
  DRIVER.SPEC_PART_OPEN = 1;
  lookup("Y");
  LOOKUP_NAME_STRING("RUNTIME@");
  EXPECT_EQ(console(), "");
  // Under "dclvar" also a name followed by "(" (no intrinsic is looked for).
  DRIVER.SPEC_PART_OPEN = 0;
  OPTIONS.dclvar = 1;
  lookup("SIN(X)");
  EXPECT_EQ(console(), compiler_test::undeclared_real_message("SIN"));
  // The declaration state that the statement compilers keep: undeclared,
  // and undeclared but excused (a dummy argument is excused as well).
  SYMBOL_ENTRY* z = lookup("Z");
  // Drops the message that making Z has just given, so that the next check sees only the one for
  // the state set below.
  console();
  z->H3 |= 1u << 24;
  lookup("Z");
  EXPECT_NE(console().find("Z has not appeared"), std::string::npos);
  z->H3 = (z->H3 & ~USAGE_MASK) | DUMMY_ARGUMENT_USAGE;
  lookup("Z");
  // The undeclared bit set above is still on; the added bit is what excuses the name.
  z->H3 = (z->H3 & ~USAGE_MASK) | LOCAL_USAGE | 1u << 20;
  lookup("Z");
  EXPECT_EQ(console(), "");
  EXPECT_EQ(z->H3 & H3_IMPLICITLY_DEFINED, H3_IMPLICITLY_DEFINED);
}

TEST_F(SymbolTable, NumberedEntriesByNumberAndKind) {
  LOOKUP_NUMBERED_ENTRY(77, RANGE_ENTRY_KIND);
  SYMBOL_ENTRY* range = DRIVER.CURRENT_SYMBOL;
  EXPECT_EQ(DRIVER.SYMBOL_WAS_NEW, 1);
  EXPECT_EQ(range->KIND, RANGE_ENTRY_KIND);
  EXPECT_EQ(range->NAME, 77);
  EXPECT_EQ(range->H3, LOCAL_USAGE | I2TYPE << TYPE_SHIFT);
  EXPECT_EQ(range->H3A, H3A_HIDDEN);
  EXPECT_TRUE(ADDRESS_UNASSIGNED(range->ADDRESS));
  // The same number under another kind is a separate entry.
  LOOKUP_NUMBERED_ENTRY(77, CHARACTER_LENGTH_KIND);
  EXPECT_NE(DRIVER.CURRENT_SYMBOL, range);
  LOOKUP_NUMBERED_ENTRY(77, RANGE_ENTRY_KIND);
  EXPECT_EQ(DRIVER.CURRENT_SYMBOL, range);
  EXPECT_EQ(DRIVER.SYMBOL_WAS_NEW, 0);
}

TEST_F(SymbolTable, CrossReferencesOnePerEntryAndStatement) {
  OPTIONS.xref = 1;
  DRIVER.STATEMENT_LINE = 5;
  SYMBOL_ENTRY* x = lookup("X");
  lookup("X");
  RECORD_XREF_DEFINITION();
  SYMBOL_ENTRY* y = lookup("Y");
  LOOKUP_NAME_STRING("HIDDEN@");  // hidden: no record
  DRIVER.STATEMENT_LINE = 6;
  DRIVER.INCLUDE_LEVEL = 1;
  lookup("X");
  struct Record {
    SYMBOL_ENTRY* entry;
    std::uint32_t flags_and_statement;
  };
  // Newest record first. The second lookup of X in statement 5 adds none, and the definition is
  // marked on the record already there.
  std::vector<Record> expected = {{x, 6 | XREF_IN_INCLUDE_FILE}, {y, 5}, {x, 5 | XREF_DEFINITION}};
  std::size_t i = 0;
  for (XREF_RECORD* record = DRIVER.XREF_LIST; record; record = record->NEXT, ++i) {
    ASSERT_LT(i, expected.size());
    EXPECT_EQ(record->ENTRY, expected[i].entry);
    EXPECT_EQ(record->FLAGS_AND_STATEMENT, expected[i].flags_and_statement);
  }
  // Catches a list that is too short; the assertion in the loop catches one that is too long.
  EXPECT_EQ(i, expected.size());
  EXPECT_EQ(x->H3A & H3A_IN_INCLUDE_FILE, H3A_IN_INCLUDE_FILE);
  // The code pass of an optimised unit records nothing again.
  CODEGEN.OPTIMISATION_PASS = 2;
  DRIVER.STATEMENT_LINE = 7;
  lookup("X");
  EXPECT_EQ(DRIVER.XREF_LIST->FLAGS_AND_STATEMENT & XREF_LINE_MASK, 6u);
}

TEST_F(SymbolTable, ExternalNamesAreKeptOncePerObject) {
  std::string long_name = "_" + std::string(63, 'N') + "XYZ";  // 67 characters: the first 64 count
  LOOKUP_EXTERNAL_NAME(long_name);
  EXTERNAL_NAME_RECORD* record = DRIVER.CURRENT_EXTERNAL_NAME;
  EXPECT_EQ(DRIVER.EXTERNAL_NAME_WAS_NEW, 1);
  // These are exactly the 64 characters that count, and the trailing blanks are ignored, so the
  // first record is found.
  LOOKUP_EXTERNAL_NAME(long_name.substr(0, 64) + "  ");
  EXPECT_EQ(DRIVER.CURRENT_EXTERNAL_NAME, record);
  EXPECT_EQ(DRIVER.EXTERNAL_NAME_WAS_NEW, 0);
  LOOKUP_EXTERNAL_NAME(long_name.substr(0, 63));  // a shorter name is another one
  EXPECT_NE(DRIVER.CURRENT_EXTERNAL_NAME, record);
  // Long STDCALL names that differ only in their decoration stay apart.
  LOOKUP_EXTERNAL_NAME("_" + std::string(40, 'W') + "@4");
  // With 43 characters the whole name, decoration included, lies within the 64 that are compared.
  EXTERNAL_NAME_RECORD* four = DRIVER.CURRENT_EXTERNAL_NAME;
  LOOKUP_EXTERNAL_NAME("_" + std::string(40, 'W') + "@8");
  EXPECT_NE(DRIVER.CURRENT_EXTERNAL_NAME, four);
  LOOKUP_EXTERNAL_NAME("_EXIT#");
  EXTERNAL_NAME_RECORD* exit = DRIVER.CURRENT_EXTERNAL_NAME;
  LOOKUP_EXTERNAL_NAME("_EXIT#X");
  EXPECT_NE(DRIVER.CURRENT_EXTERNAL_NAME, exit);
  CLEAR_EXTERNAL_NAME_TABLE();
  LOOKUP_EXTERNAL_NAME("_EXIT#");
  EXPECT_EQ(DRIVER.EXTERNAL_NAME_WAS_NEW, 1);
}

}  // namespace
