// The tree printer: writes an expression tree into the listing, every record
// once, depth first, with its kind, header fields and one line per operand
// triple. The walk keeps its positions on a work stack in the free part of
// the constant pool, above STKPT, which is as it was when the print ends.
#include <algorithm>
#include <array>
#include <vector>

#include "compiler/driver/listing.h"
#include "compiler/driver/pools.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/tree_building.h"

namespace korvo {
namespace {

// Records beyond this number are still printed but no longer remembered, so they can appear more
// than once.
constexpr std::size_t PRINTED_RECORDS_LIMIT = 20000;
constexpr std::size_t OPERAND_COLUMN = 25;

// Indexed by type code, so the order must follow the numbering of the types. Entry 0 is blank and
// also serves for codes outside the table; equal widths keep the listing in columns.
constexpr std::array<std::string_view, 12> TYPE_NAMES = {
    "      ", "I1TYPE", "I2TYPE", "I4TYPE", "R4TYPE", "D8TYPE",
    "C8TYPE", "C16TYP", "L1TYPE", "L2TYPE", "L4TYPE", "CHTYPE"};

struct KindName {
  Word kind;
  std::string_view name;
};
// Kinds that are not in this table are printed as blanks followed by their value in hexadecimal.
constexpr std::array<KindName, 9> KIND_NAMES = {{{CONSTANT_OPERAND, "CNSTNT"},
                                                {NAME_OPERAND, "NAME  "},
                                                {DOWN_OPERAND, "DOWN  "},
                                                {FUNCTION_OPERAND, "FUNCTN"},
                                                {ARRAY_OPERAND, "ARRAY "},
                                                {SUBSTRING_OPERAND, "SUBSTR"},
                                                {LABEL_OPERAND, "LABEL "},
                                                {LOPPED_OPERAND, "LOPPED"},
                                                {LOPPED1_OPERAND, "LOPPD1"}}};

std::string_view type_name(std::uint32_t type) { return type < TYPE_NAMES.size() ? TYPE_NAMES[type] : TYPE_NAMES[0]; }

// Only the low 32 bits are shown. Where a Word is wider, an address appears without its upper
// half.
void put_hex(Word value) {
  LIST_PUT_HEX8(static_cast<std::uint32_t>(value));
  LIST_PUT_TEXT(" ");
}

// The index points to the first pool word of the constant; for a character constant that is the
// length word, with one character in each word after it.
void put_constant(std::uint32_t type, std::int32_t index) {
  switch (type) {
    case CHTYPE: {
      std::string text = "'";
      // The second condition ends the loop once the text is longer than a listing line, so that a
      // damaged length word cannot run through the pool.
      for (std::int32_t k = 1; k <= CHARACTER_LENGTH_AT(index) && text.size() <= LISTING_LINE_SIZE; ++k)
        text += static_cast<char>(CHARACTER_AT(index, k));
      LIST_PUT_TEXT(text + "'");
      return;
    }
    case I1TYPE: LIST_PUT_INT4(static_cast<std::int32_t>(POOL_BITS(index) & 0xFF)); return;
    // The cast restores the sign: 0xFFFF prints as -1.
    case I2TYPE: LIST_PUT_INT2(static_cast<std::int16_t>(POOL_BITS(index) & 0xFFFF)); return;
    case I4TYPE: LIST_PUT_INT4(static_cast<std::int32_t>(POOL_BITS(index))); return;
    default:
      // The size in bytes is rounded up to whole pool words: 8 bytes give (8 + 3) / 4 = 2 words,
      // and 1 byte gives one.
      for (std::int32_t w = 0; w < (TYPE_SIZE[type] + 3) / 4; ++w) put_hex(static_cast<Word>(POOL_BITS(index + w)));
  }
}

// Prints the three raw words first and their reading after them, so a damaged triple can still be
// judged by its words.
void put_operand(const Word* triple) {
  const Word descriptor = triple[1];
  const Word kind = OPERAND_KIND(descriptor);
  const std::uint32_t type = OPERAND_TYPE(descriptor);
  put_hex(triple[0]);
  put_hex(descriptor);
  put_hex(triple[2]);
  if (type >= 1 && type <= CHTYPE) {
    LIST_PUT_TEXT(type_name(type));
    LIST_PUT_TEXT("  ");
  } else {
    // Eight blanks stand for the six of a type name and the two after it, so the next column stays
    // in line.
    LIST_PUT_TEXT("        ");
  }
  auto known = std::find_if(KIND_NAMES.begin(), KIND_NAMES.end(), [kind](const KindName& k) { return k.kind == kind; });
  if (known != KIND_NAMES.end()) {
    LIST_PUT_TEXT(known->name);
    LIST_PUT_TEXT(" = ");
  } else {
    LIST_PUT_TEXT("         ");
  }
  if (kind == NAME_OPERAND) {
    // DRIVER.CURRENT_SYMBOL is left at the last name printed; a caller that still needs its own
    // symbol must save it before printing a tree.
    DRIVER.CURRENT_SYMBOL = POINTER_OF<SYMBOL_ENTRY>(triple[2]);
    LIST_PUT_SYMBOL(DRIVER.CURRENT_SYMBOL);
  } else if (kind == CONSTANT_OPERAND) {
    put_constant(type, static_cast<std::int32_t>(triple[2]));
  } else if (kind == LABEL_OPERAND) {
    const auto* label = POINTER_OF<const SYMBOL_ENTRY>(triple[2]);
    // A label operand may hold a null pointer and is then shown as 0.
    LIST_PUT_INT4(label ? static_cast<std::int32_t>(label->NAME) : 0);
  } else {
    put_hex(triple[2]);
  }
}

void print_record(Word* record) {
  const std::int32_t kind = RECORD_KIND(record);
  const std::int32_t n = OPERAND_COUNT(record);
  LIST_PUT_TEXT(TREE_KIND_NAME(kind));
  LIST_PAD_TO_COLUMN(20);
  LIST_WRITE_LINE();
  // The count is read from this word and encoded again. A difference shows that the word was not
  // built by COUNT_WORD; the print goes on with the count as read.
  if (record[1] != COUNT_WORD(n)) {
    LIST_PUT_TEXT("*** WARNING - count word is inconsistent ***");
    LIST_WRITE_LINE();
  }
  put_hex(WORD_OF(record));
  LIST_PUT_INT4(static_cast<std::int32_t>(USE_COUNT(record)));
  LIST_PUT_TEXT(" ");
  LIST_PUT_TEXT(type_name(RECORD_TYPE(record)));
  LIST_PUT_TEXT(" (");
  LIST_PUT_INT4(kind);
  LIST_PUT_TEXT(") ");
  LIST_PUT_INT4(n);
  for (std::int32_t i = 1; i <= n; ++i) {
    // The first operand continues the header's line, and the others are indented to the same
    // column.
    LIST_PAD_TO_COLUMN(OPERAND_COLUMN);
    put_operand(TRIPLE(record, i));
    LIST_WRITE_LINE();
  }
  LIST_PAD_TO_COLUMN(OPERAND_COLUMN);
  // Leaves an empty line between records, or ends the header's line when there are no operands.
  LIST_WRITE_LINE();
}

// Only records on the tree heaps are followed, so that a damaged operand
// cannot lead the walk astray.
bool on_a_tree_heap(Word value) {
  const Word* address = POINTER_OF<const Word>(value);
  // The base address itself is excluded, since a record has two link words before its header and
  // cannot start there.
  return (address > DRIVER.TREE_HEAP && address < DRIVER.TREE_HEAP + TREE_HEAP_WORDS) ||
         (address > DRIVER.IO_TREE_HEAP && address < DRIVER.IO_TREE_HEAP + IO_TREE_HEAP_WORDS);
}

// Reserving moves DRIVER.STKPT up by two, and walk takes a pair off again by subtracting two.
void push_pair(Word next, Word last) {
  std::int32_t slot = RESERVE_CONSTANT_WORDS(2);
  CONSTANT_POOL[slot] = next;
  CONSTANT_POOL[slot + 1] = last;
}

// Prints a record before those below it. If the root has operands R1 and R2, and R1 leads to R3,
// the order is root, R1, R3, R2.
void walk(Word* root) {
  const std::int32_t saved_stkpt = DRIVER.STKPT;
  // The null pair at the bottom ends the walk: when it is popped, no record is left to continue. A
  // null root leaves only this pair, so nothing is printed.
  push_pair(0, 0);
  LIST_PUT_TEXT(" STKPT");
  LIST_WRITE_LINE();
  LIST_WRITE_LINE();
  std::vector<Word*> printed;
  Word* next = nullptr;
  Word* last = nullptr;
  auto enter = [&](Word* record) {
    // A record reached by several operands is printed at the first of them. The false answer tells
    // the loop that next and last still belong to the parent.
    if (std::find(printed.begin(), printed.end(), record) != printed.end()) return false;
    if (printed.size() < PRINTED_RECORDS_LIMIT) printed.push_back(record);
    print_record(record);
    next = TRIPLE(record, 1);
    // For a record without operands last lies before next, so the loop below ends at once.
    last = TRIPLE(record, OPERAND_COUNT(record));
    return true;
  };
  if (root && on_a_tree_heap(WORD_OF(root))) enter(root);
  for (;;) {
    bool descended = false;
    while (next && next <= last && !descended) {
      Word* triple = next;
      // Moves on before the position is saved, so the walk resumes at the operand after the child
      // and does not enter the child again.
      next += 3;
      if (triple[2] == 0 || OPERAND_KIND(triple[1]) >= NAME_OPERAND || !on_a_tree_heap(triple[2])) continue;
      Word* saved_next = next;
      Word* saved_last = last;
      // Must come before enter, which overwrites next and last with the range of the child.
      push_pair(WORD_OF(next), WORD_OF(last));
      if (enter(POINTER_OF<Word>(triple[2]))) {
        descended = true;
      } else {
        // The child was printed before, so the pair just pushed is dropped and the scan of the
        // same record goes on.
        DRIVER.STKPT -= 2;
        next = saved_next;
        last = saved_last;
      }
    }
    if (descended) continue;
    // All operands of this record are done, so the walk returns to the position saved in its
    // parent.
    DRIVER.STKPT -= 2;
    next = POINTER_OF<Word>(CONSTANT_POOL[DRIVER.STKPT]);
    last = POINTER_OF<Word>(CONSTANT_POOL[DRIVER.STKPT + 1]);
    if (!next) break;
  }
  DRIVER.STKPT = saved_stkpt;
}

// Text already collected for another listing line is written out first, so that it does not run
// into the heading.
void write_pending_line() {
  if (!DRIVER.LISTING_LINE.empty()) LIST_WRITE_LINE();
}

}  // namespace

void PRINT_TREE(Word* root) {
  write_pending_line();
  LIST_WRITE_LINE();
  LIST_PUT_TEXT("TREE PRINT");
  LIST_WRITE_LINE();
  LIST_WRITE_LINE();
  walk(root);
}

// Serves the traces in the middle of an expression; the caption tells at which step the tree was
// printed.
void PRINT_PARTIAL_TREE(Word* root, std::string_view caption) {
  write_pending_line();
  LIST_PUT_TEXT("*********Partial tree at ");
  LIST_PUT_TEXT(caption);
  LIST_WRITE_LINE();
  walk(root);
}

}  // namespace korvo
