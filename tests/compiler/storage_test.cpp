// Pools, tree heaps and the constant pool; the writers of the listing line.
#include <cstring>

#include "compiler/driver/listing.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/tokens.h"
#include "compiler_fixture.h"
#include "platform/files.h"

namespace {

using namespace korvo;
using compiler_test::CompilerTest;

using Pools = CompilerTest;

// Word 0 of a block links to the next block, so UNIT_POOL_WORDS - 1 words are the most that one
// block can hold. An exact fit is turned away by the block in use but accepted by a fresh one,
// which is why the record starts behind the second block's link word and ends at END.
TEST_F(Pools, TheLargestRequestFillsAFreshBlockAndOneMoreIsRefused) {
  Pool& pool = DRIVER.UNIT_POOL;
  Word* first = pool.FIRST;
  Word* record = POOL_UNIT_GET(UNIT_POOL_WORDS - 1);
  EXPECT_NE(record, first + 1);  // it would end exactly at the block's end: the next block
  EXPECT_EQ(pool.NEXT_FREE, pool.END);
  EXPECT_EQ(POINTER_OF<Word>(first[0]), record - 1);
  EXPECT_TRUE(ends_fatally([] { POOL_UNIT_GET(UNIT_POOL_WORDS); }));
  EXPECT_EQ(console(), "*** Compiler storage overflow - routine is too complex\n");
}

// REWIND_POOL resets the position and keeps the block chain, so equal requests in equal order
// return the same addresses. Pointers from before a rewind therefore share their words with the
// records handed out after it.
TEST_F(Pools, RewindingReusesTheChainedBlocksInOrder) {
  Pool& pool = DRIVER.STATEMENT_POOL;
  Word* a = POOL_STATEMENT_GET(1000);
  Word* b = POOL_STATEMENT_GET(1000);
  Word* c = POOL_STATEMENT_GET(1000);
  REWIND_POOL(pool);
  EXPECT_EQ(POOL_STATEMENT_GET(1000), a);
  EXPECT_EQ(POOL_STATEMENT_GET(1000), b);
  EXPECT_EQ(POOL_STATEMENT_GET(1000), c);
}

TEST_F(Pools, ARunPoolRewindKeepsWhatOptionReadingMade) {
  OPTION_NODE* kept = NEW_OPTION_NODE();
  kept->NUMBER = 17;
  // The mark must be taken after the kept node and before the later request. Going back to a
  // position ahead of the node would hand its words out again.
  PoolPosition mark = POOL_POSITION(DRIVER.RUN_POOL);
  Word* later = POOL_RUN_GET(10);
  later[0] = 99;
  SET_POOL_POSITION(DRIVER.RUN_POOL, mark);
  EXPECT_EQ(POOL_RUN_GET(10), later);
  EXPECT_EQ(kept->NUMBER, 17);
}

TEST_F(Pools, TypedConstructors) {
  SYMBOL_ENTRY* entry = NEW_SYMBOL_ENTRY();
  EXPECT_EQ(entry->H3 | entry->H3A, 0u);
  EXPECT_EQ(entry->H4 | entry->H5, 0);
  // Unlike the flag words, ADDRESS does not start at zero, because zero is a real offset, as that
  // of the first member of a COMMON block.
  EXPECT_EQ(entry->ADDRESS, UNASSIGNED_ADDRESS);
  const Word words[] = {5, 6, 7};
  // The count sits at index 3 and the values follow it: 5 at index 4, 7 at index 6.
  Word* counted = NEW_COUNTED_WORDS(3, words);
  EXPECT_EQ(counted[3], 3);
  EXPECT_EQ(counted[4], 5);
  EXPECT_EQ(counted[6], 7);
}

// The argument of NEW_TREE_RECORD is not a size in words. A record of 2 moves the top 8 words past
// the record's start, and a third of the heap's word count is already too much.
TEST_F(Pools, TreeHeapsAndTheConstantPoolReportTheirOverflow) {
  Word* record = NEW_TREE_RECORD(2);
  EXPECT_EQ(record, DRIVER.TREE_HEAP + 2);
  EXPECT_EQ(DRIVER.TREE_HEAP_TOP, DRIVER.TREE_HEAP + 10);
  EXPECT_TRUE(ends_fatally([] { NEW_TREE_RECORD(TREE_HEAP_WORDS / 3); }));
  EXPECT_TRUE(ends_fatally([] { NEW_IO_TREE_RECORD(IO_TREE_HEAP_WORDS / 3); }));
  // The pool is filled from both ends. The low side starts at index 1, and two words at the top
  // start at CONSTANT_POOL_SIZE - 1, so the last index is CONSTANT_POOL_SIZE itself.
  EXPECT_EQ(RESERVE_CONSTANT_WORDS(3), 1);
  EXPECT_EQ(RESERVE_CONSTANT_TOP(2), CONSTANT_POOL_SIZE - 1);
  EXPECT_TRUE(ends_fatally([] { RESERVE_CONSTANT_WORDS(CONSTANT_POOL_SIZE); }));
  EXPECT_EQ(console(), "*** Compiler stack overflow - routine is too complex\n"
                           "*** Compiler stack overflow - routine is too complex\n"
                           "*** Compiler stack overflow - routine is too complex\n");
}

TEST_F(Pools, AQuotedTextGoesIntoTheConstantPool) {
  load_statement("X='AB'");
  // Tokens count from 1, so the opening quote of X='AB' is token 3 and the closing one token 6;
  // the cursor ends behind it at 7. With the stack at 10, the length goes to 10, the characters to
  // 11 and 12, and the new top, 13, holds the index 10 where the constant begins.
  DRIVER.TOKEN_CURSOR = 3;
  DRIVER.STKPT = 10;
  std::int32_t top = PUSH_QUOTED_CONSTANT();
  EXPECT_EQ(CONSTANT_POOL[10], 2);
  EXPECT_EQ(CONSTANT_POOL[11], 'A');
  EXPECT_EQ(CONSTANT_POOL[12], 'B');
  EXPECT_EQ(top, 13);
  EXPECT_EQ(CONSTANT_POOL[13], 10);
  EXPECT_EQ(DRIVER.TOKEN_CURSOR, 7);
  // Token index t and pool index t + POOL_TOKEN_OFFSET are one word.
  EXPECT_EQ(&CONSTANT_POOL[POOL_TOKEN_OFFSET + 1], &TOKEN_BUFFER[1]);
}

using ListingWriters = CompilerTest;

// Clearing first keeps the text of an earlier writer out of the result. The line is not cleared
// afterwards.
std::string line_of(const std::function<void()>& writer) {
  DRIVER.LISTING_LINE.clear();
  writer();
  return DRIVER.LISTING_LINE;
}

TEST_F(ListingWriters, NumbersInTheirForms) {
  struct Row { std::function<void()> writer; const char* text; };
  // Hexadecimal forms keep the low digits: 74565 is 0x12345 and gives 2345. Reals are cut, not
  // rounded, so 9.9999999 stays 9.99999E+0 and needs no new exponent; negative zero loses its
  // sign. A comment ends at the bar. For the tokens 0x341 and 0x827 the low bytes 0x41 and 0x27
  // are the characters printed.
  const Row rows[] = {
      {[] { LIST_PUT_INT4(INT32_MIN); }, "-2147483648"},
      {[] { LIST_PUT_INT4(0); }, "0"},
      {[] { LIST_PUT_SHORT(-12); }, "-12"},
      {[] { LIST_PUT_HEX4(74565); }, "2345"},
      {[] { LIST_PUT_HEX2(0x1AB); }, "AB"},
      {[] { LIST_PUT_HEX8(0xBEEF); }, "0000BEEF"},
      {[] { LIST_PUT_REAL8(123.456); }, "1.23456E+2"},
      {[] { LIST_PUT_REAL8(2.5E12); }, "2.50000E+12"},
      {[] { LIST_PUT_REAL4(1.0f); }, "1.00000E+0"},
      {[] { LIST_PUT_REAL8(-0.000123456789); }, "-1.23456E-4"},
      {[] { LIST_PUT_REAL8(9.9999999); }, "9.99999E+0"},
      {[] { LIST_PUT_REAL8(1e300); }, "1.00000E+300"},
      {[] { LIST_PUT_REAL8(-0.0); }, "0.0"},
      {[] { LIST_PUT_COMMENT(" Adjusted|rest"); }, " Adjusted"},
      {[] { LIST_PUT_NAME12("ABS"); }, "                      ABS         "},
      {[] { const Word t[] = {0x341, CONCATENATION_TOKEN, 0x827}; LIST_PUT_TOKENS(t); }, "A//'"},
  };
  for (const Row& row : rows) EXPECT_EQ(line_of(row.writer), row.text);
}

TEST_F(ListingWriters, TheLineNeverPassesTwoHundredCharacters) {
  EXPECT_EQ(line_of([] {
              LIST_PUT_TEXT(std::string(180, 'a'));
              LIST_PUT_TEXT(std::string(50, 'b'));
            }),
            std::string(180, 'a') + std::string(20, 'b'));
  // Padding to a column that the line has already passed changes nothing: the twelve characters
  // are neither cut nor extended.
  EXPECT_EQ(line_of([] {
              LIST_PUT_TEXT(std::string(12, 'a'));
              LIST_PAD_TO_COLUMN(10);
            }),
            std::string(12, 'a'));
  EXPECT_EQ(line_of([] { LIST_PAD_TO_COLUMN(300); }).size(), LISTING_LINE_SIZE);
}

TEST_F(ListingWriters, SymbolDescriptions) {
  static char name[] = "ALPHA ";
  static char text[] = "HELLO";
  static std::int32_t seven = 7;
  // What NAME holds depends on KIND: the address of a text ended by a blank for a name, the number
  // itself for a label, another entry for an address. A writer that followed NAME before looking
  // at KIND would take 100 for a pointer.
  auto make = [](std::int32_t kind) {
    SYMBOL_ENTRY* entry = NEW_SYMBOL_ENTRY();
    entry->KIND = kind;
    entry->NAME = WORD_OF(name);
    return entry;
  };
  SYMBOL_ENTRY* alpha = make(NAME_KIND);
  SYMBOL_ENTRY* label = make(LABEL_KIND);
  label->NAME = 100;
  SYMBOL_ENTRY* temporary = make(VALUE_TEMPORARY_KIND);
  temporary->ADDRESS = 0xA0;
  SYMBOL_ENTRY* characters = make(LITERAL_KIND);
  characters->H3 = CHTYPE << TYPE_SHIFT;
  characters->H4 = WORD_OF(text);
  // The literal's text has no closing blank, so its length comes from CHLEN.
  characters->CHLEN = 5;
  SYMBOL_ENTRY* integer = make(LITERAL_KIND);
  integer->H3 = I4TYPE << TYPE_SHIFT;
  integer->H4 = WORD_OF(&seven);
  SYMBOL_ENTRY* address = make(ADDRESS_KIND);
  address->NAME = WORD_OF(alpha);
  SYMBOL_ENTRY* numbered = make(NUMBERED_TEMPORARY_KIND);
  numbered->ADDRESS = 3;
  SYMBOL_ENTRY* odd = make(9);
  struct Row { SYMBOL_ENTRY* entry; const char* text; };
  for (const Row& row : {Row{nullptr, "-"}, {alpha, "ALPHA"}, {label, "Label 100"}, {temporary, "T#00A0"},
                         {characters, "='HELLO'"}, {integer, "=7 (Long)"}, {address, "Address of ALPHA"},
                         {numbered, "S#0003"}, {odd, "Unidentified table entry - type 9"}})
    EXPECT_EQ(line_of([&] { LIST_PUT_SYMBOL(row.entry); }), row.text);
  // The option adds the entry's address to a name but not to a literal. The address differs
  // between runs, so only the text in front of it is compared.
  OPTIONS.vp_print = 1;
  EXPECT_TRUE(line_of([&] { LIST_PUT_SYMBOL(alpha); }).starts_with("ALPHA  (Vpoint = "));
  EXPECT_EQ(line_of([&] { LIST_PUT_SYMBOL(integer); }), "=7 (Long)");
}

TEST_F(ListingWriters, TheAddressColumnOfAStatementLine) {
  std::string listing = (directory.path() / "a.lis").string();
  ASSERT_EQ(platform::OPENW(listing, DRIVER.LISTING_UNIT), 0);
  OPTIONS.listing = 1;
  LIST_PUT_TEXT("head");
  LIST_WRITE_LINE();
  LIST_PUT_TEXT("first");
  MARK_ADDRESS_COLUMN();
  LIST_WRITE_LINE();  // the addresses are not known yet: the position is kept
  EXPECT_EQ(DRIVER.LISTING_FIX_POSITION, 5);
  DRIVER.CODE_ADDRESSES_KNOWN = 1;
  EMIT.UNIT_CODE_START = 0x100;
  // The column shows the location relative to the unit's start: 0x134 - 0x100 gives 0034.
  EMIT.CODE_BUFFER.LOCATION = 0x134;
  LIST_PUT_TEXT("second");
  MARK_ADDRESS_COLUMN();
  LIST_WRITE_LINE();
  // With the listing off, the line is still emptied, though it is not written; otherwise its text
  // would run into the next line.
  OPTIONS.listing = 0;
  LIST_PUT_TEXT("not listed");
  LIST_WRITE_LINE();
  platform::CLOSEF(DRIVER.LISTING_UNIT);
  EXPECT_EQ(test_support::read_file(listing), "head\nfirst\nsecond" + std::string(88, ' ') + "AT 0034\n");
  EXPECT_EQ(DRIVER.LISTING_LINE, "");
}

}  // namespace
