/*
 * Claims expression-tree records from one upward-growing heap and looks up the dump names of their
 * kinds. A record is opened with its two link words and closed by moving the heap top past its
 * last triple; both moves go through the function that tests the limit. MAKE_TREE_RECORD does both
 * for a known operand count. A caller that opens a record itself must close it before another is
 * opened, because its words still lie above the top until then. Removing a triple shortens a
 * record in place and gives no words back to the heap.
 */
#include "compiler/expr/tree_records.h"

#include <array>

#include "compiler/driver/reporter.h"
#include "compiler/expr/tree_building.h"

namespace korvo {
namespace {

// Dump names by kind; row 0 stands for a kind that the table does not know.
constexpr std::array<std::string_view, LAST_TREE_KIND + 1> KIND_NAMES = {
    "Unknown type",         // 0
    "Loc",                  // 1
    "Unused",               // 2
    "Array/subscript",      // 3
    "Equals triple",        // 4
    "Unused",               // 5
    "Concatenation",        // 6
    "Unused",               // 7
    "Multiplication",       // 8
    "Plus/Minus",           // 9
    "Type conversion",      // 10
    "Division",             // 11
    "Logical compare",      // 12
    "Logical compare",      // 13
    "Logical compare",      // 14
    "Logical compare",      // 15
    "Logical compare",      // 16
    "Logical compare",      // 17
    "And record",           // 18
    "Or record",            // 19
    "Not record",           // 20
    "Unused",               // 21
    "Neqv",                 // 22
    "Unused",               // 23
    "Call record",          // 24
    "Array/substring",      // 25
    "Unused",               // 26
    "Shift record",         // 27
    "Max/min record",       // 28
    "Max/min record",       // 29
    "Abs",                  // 30
    "Aimag",                // 31
    "Conjg",                // 32
    "Multiple record",      // 33
    "A.s.f.d.",             // 34
    "test under mask",      // 35
    "Core2/core4 duple",    // 36
    "Cmplx",                // 37
    "Complex arith",        // 38
    "Special multiply",     // 39
    "Unused",               // 40
    "Unused",               // 41
    "Unused",               // 42
    "Ichar",                // 43
    "Char",                 // 44
    "Unused",               // 45
    "Unused",               // 46
    "Mod",                  // 47
    "Trunc@ triple",        // 48
    "New val@",             // 49
    "Dolrec",               // 50
    "Dint/aint",            // 51
    "U@",                   // 52
    "Sbi2@/sbi4@",          // 53
    "Reg@",                 // 54
    "1-Char-index",         // 55
    "Ch1-ref",              // 56
    "Leng-rec",             // 57
    "Chain-rec",            // 58
    "Sqrt_rec",             // 59
    "Move_rec",             // 60
    "Match_rec",            // 61
    "Push_rec",             // 62
    "Pop_rec",              // 63
    "Fmt_rec",              // 64
    "Clear_bit_rec",        // 65
    "Set_bit_rec",          // 66
    "Test_bit_rec",         // 67
    "In_rec",               // 68
    "Out_rec",              // 69
    "Unknown type",         // 70: not used
    "Sin_rec",              // 71
    "Cos_rec",              // 72
    "Abs_comp_rec",         // 73
    "Real_neg_rec",         // 74
};

}  // namespace

std::string_view TREE_KIND_NAME(std::int32_t kind) {
  // Kinds outside 1 to 74, negative ones included, are sent to row 0, so the index below stays
  // inside the table.
  if (kind < 1 || kind > LAST_TREE_KIND) kind = 0;
  return KIND_NAMES[static_cast<std::size_t>(kind)];
}

void SET_TREE_HEAP_TOP(Word* end) {
  // The limit is tested before the new top is stored, and an end equal to the limit already counts
  // as overflow.
  if (end >= DRIVER.TREE_HEAP_LIMIT) REPORT_FATAL(STACK_OVERFLOW_MESSAGE);
  DRIVER.TREE_HEAP_TOP = end;
}

// The heap top is left at the header word that is answered: the header, count and triples are not
// reserved until END_TREE_RECORD.
Word* BEGIN_TREE_RECORD() {
  Word* links = DRIVER.TREE_HEAP_TOP;
  SET_TREE_HEAP_TOP(links + 2);
  links[0] = 0;
  links[1] = 0;
  return links + 2;
}

void END_TREE_RECORD(Word* record, std::int32_t n) { SET_TREE_HEAP_TOP(record + RECORD_WORDS(n)); }

Word* MAKE_TREE_RECORD(std::uint32_t type, std::int32_t kind, std::int32_t n) {
  Word* record = BEGIN_TREE_RECORD();
  // Closing before filling puts the limit test ahead of the writes. With n = 2 the record takes 2
  // link words, 2 header words and 6 triple words.
  END_TREE_RECORD(record, n);
  record[0] = HEADER(type, kind);
  record[1] = COUNT_WORD(n);
  for (std::int32_t i = 1; i <= n; ++i) {
    Word* triple = TRIPLE(record, i);
    triple[0] = triple[1] = triple[2] = 0;
  }
  return record;
}

void REMOVE_TRIPLE(Word* record, std::int32_t i) {
  const std::int32_t n = OPERAND_COUNT(record);
  // The operator word moves along with its operand. With n = 3 and i = 1, triple 2 goes to place 1
  // and then triple 3 to place 2; with i = n nothing moves and the count alone falls.
  for (std::int32_t k = i; k < n; ++k)
    for (int w = 0; w < 3; ++w) TRIPLE(record, k)[w] = TRIPLE(record, k + 1)[w];
  SET_OPERAND_COUNT(record, n - 1);
}

}  // namespace korvo
