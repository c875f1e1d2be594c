/*
 * Turns the names of a compiled unit into text in three forms: a storage map, a raw dump and fact
 * lines, each walking the vector that sorted_names() builds without reordering the symbol list
 * itself. The two listing forms append pieces to the shared DRIVER.LISTING_LINE, pad to fixed
 * columns and end each row with a line write, so a row must be finished before the next one
 * starts. Facts bypass that line: both names pass through FACT_ATOM and go straight to the
 * usage-facts file. The register dump uses the same line-building calls but reads the code
 * generator's register model instead of the symbols.
 */
#include "compiler/driver/symbol_listing.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/listing.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/external_symbols.h"
#include "compiler/emit/peephole_queue.h"
#include "compiler/stmt/statement_compilers.h"
#include "platform/files.h"
#include "platform/text.h"

namespace korvo {
namespace {

// H3 and H3A bits that the map reads.
constexpr std::uint32_t H3_EQUIVALENCED = 0x100;
constexpr std::uint32_t H3A_USED = 0x1;
constexpr std::uint32_t H3A_ARRAY = 0x20;

// Columns of the storage map: usage, type, offset, comments.
constexpr std::size_t USAGE_COLUMN = 10;
constexpr std::size_t TYPE_COLUMN = 35;
constexpr std::size_t OFFSET_COLUMN = 65;
constexpr std::size_t COMMENTS_COLUMN = 83;
constexpr std::size_t SAVED_BLOCK_COLUMN = 75;
// A name longer than this stands on a line of its own.
constexpr std::size_t SHORT_NAME = 7;
// Counted on the external spelling before blanks are trimmed and quotes or escapes are added, so a
// quoted name in the file can be longer than this.
constexpr std::size_t FACT_NAME_LENGTH = 32;

// The gaps in this text are set by hand: a change to one of the column constants needs the same
// change here, or the headings no longer stand over their columns.
constexpr std::string_view MAP_HEADING =
    "Name      Usage                    Type                           Offset            Comments";
constexpr std::string_view DUMP_HEADING =
    "NAME                    VPOINT      H3        H3A         H4         H5      ADDRESS     CHLEN";
constexpr std::string_view REGISTER_HEADING =
    "                  GRINF               GRINF1              GRAUXINF";

// Usage words by usage code; usage 12 has two.
constexpr std::array<std::string_view, 16> USAGE_WORDS = {
    "",          "Local",     "Dummy argument",  "Common /",           "Intrinsic function", "External",
    "Program unit name",      "Parameter",       "Dummy procedure",    "Statement function", "Entry point",
    "",          "Subroutine", "Special external", "Internal procedure", "Namelist group name"};
// Usage 12 covers both kinds of external routine. The table holds the word for the one without a
// type, and put_usage takes this word when the entry has a type.
constexpr std::string_view TYPED_USAGE_12 = "External function";

// Type words by type code 1 to 10; CHARACTER has its length added.
constexpr std::array<std::string_view, 11> TYPE_WORDS = {
    "-",       "INTEGER*1", "INTEGER*2", "INTEGER*4", "REAL",     "DOUBLE PRECISION",
    "COMPLEX", "DOUBLE COMPLEX",         "LOGICAL*1", "LOGICAL*2", "LOGICAL*4"};

// Indexed by the slot number of the register model: slots 0 to 7 are the integer registers in
// their machine encoding order, 8 to 15 the floating-point stack.
constexpr std::array<std::string_view, 16> REGISTER_NAMES = {
    "EAX% ", "ECX% ", "EDX% ", "EBX% ", "ESP% ", "EBP% ", "ESI% ", "EDI% ",
    "ST(0)", "ST(1)", "ST(2)", "ST(3)", "ST(4)", "ST(5)", "ST(6)", "ST(7)"};

// A name entry's text: its characters up to the blank that ends them.
std::string_view name_of(const SYMBOL_ENTRY& entry) {
  const char* text = SYMBOL_NAME_TEXT(entry);
  // The scan has no other bound than the blank, which copy_name in the symbol table stores after
  // every name. The view returned points into that stored text and is valid only as long as the
  // text is.
  std::size_t length = 0;
  while (text[length] != ' ') ++length;
  return {text, length};
}

// The unit's names in the order of their text (a name before every longer
// name that begins with it).
std::vector<SYMBOL_ENTRY*> sorted_names() {
  std::vector<SYMBOL_ENTRY*> names;
  // This list also holds labels, temporaries, literals and numbered entries, whose NAME word need
  // not point to text. The kind test keeps them away from name_of in the comparison below.
  for (SYMBOL_ENTRY* entry = DRIVER.ALL_SYMBOLS; entry; entry = entry->LINK)
    if ((entry->KIND & KIND_MASK) == NAME_KIND) names.push_back(entry);
  std::stable_sort(names.begin(), names.end(),
                   [](const SYMBOL_ENTRY* a, const SYMBOL_ENTRY* b) { return name_of(*a) < name_of(*b); });
  return names;
}

bool hidden(const SYMBOL_ENTRY& entry) { return (entry.H3A & H3A_HIDDEN) != 0; }
bool used(const SYMBOL_ENTRY& entry) { return (entry.H3A & H3A_USED) != 0; }
bool is_static(const SYMBOL_ENTRY& entry) { return (entry.H3 & H3_STATIC) != 0; }

// Modes 0 and 1 write with the listing switch on, whatever a NOLIST left.
// A map line without the blanks that padding left at its end.
void write_map_line() {
  std::string& line = DRIVER.LISTING_LINE;
  // For a line of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // line is erased and an empty one is written.
  line.erase(line.find_last_not_of(' ') + 1);
  LIST_WRITE_LINE();
}

// Restoring in the destructor puts the user's switch back on every way out of the scope. Copying
// is deleted because a second object would restore the switch a second time, at the wrong moment.
class ListingSwitchOn {
 public:
  ListingSwitchOn() : saved_(OPTIONS.listing) { OPTIONS.listing = 1; }
  ~ListingSwitchOn() { OPTIONS.listing = saved_; }
  ListingSwitchOn(const ListingSwitchOn&) = delete;
  ListingSwitchOn& operator=(const ListingSwitchOn&) = delete;

 private:
  std::int32_t saved_;
};

// ---- The storage map ----------------------------------------------------------

bool function_with_result() { return FUNCTION_RESULT_VARIABLE() != nullptr; }

void put_usage(const SYMBOL_ENTRY& entry) {
  std::uint32_t usage = SYMBOL_USAGE(entry);
  // Must come before the table lookup, which knows only the untyped word for this usage.
  if (usage == EXTERNAL_FUNCTION_USAGE && SYMBOL_TYPE(entry) != NO_TYPE) {
    LIST_PUT_TEXT(TYPED_USAGE_12);
    return;
  }
  // The index needs no range check: a usage is the low four bits of H3, 0 to 15, and the table has
  // 16 entries.
  LIST_PUT_TEXT(USAGE_WORDS[usage]);
  if (usage != COMMON_USAGE) return;
  // For a COMMON variable H5 holds the record of its block. The table word already ends in a
  // slash, so block BLK gives "Common /BLK/" and a block without a name gives "Common //".
  if (const auto* block = POINTER_OF<const COMMON_BLOCK_RECORD>(entry.H5); block && block->NAME)
    LIST_PUT_TEXT(name_of(*block->NAME));
  LIST_PUT_TEXT("/");
}

void put_type(const SYMBOL_ENTRY& entry) {
  std::uint32_t usage = SYMBOL_USAGE(entry);
  std::uint32_t type = SYMBOL_TYPE(entry);
  // Neither an intrinsic nor the name of a unit without a result variable has a type worth
  // showing, even if the implicit rules gave its entry one.
  if (usage == INTRINSIC_USAGE || (usage == PROGRAM_UNIT_USAGE && !function_with_result())) {
    LIST_PUT_TEXT("-");
  } else if (type == CHTYPE) {
    LIST_PUT_TEXT("CHARACTER *");
    auto length = static_cast<std::int32_t>(entry.CHLEN);
    // A negative length marks an assumed length: it prints as "CHARACTER *(*)", while a length of
    // 10 prints as "CHARACTER *10".
    if (length < 0) LIST_PUT_TEXT("(*)");
    else LIST_PUT_INT4(length);
  } else {
    // Code 0 and codes past the end of the table both give a dash, so an unexpected code cannot
    // index outside it.
    LIST_PUT_TEXT(type < TYPE_WORDS.size() ? TYPE_WORDS[type] : "-");
  }
  if (entry.H3A & H3A_ARRAY) LIST_PUT_TEXT(" Array");
}

// The register that the offset counts from, a sign and the offset.
void put_offset(const SYMBOL_ENTRY& entry) {
  // Tested first because the unassigned marker would otherwise be printed as if it were a real
  // offset.
  if (ADDRESS_UNASSIGNED(entry.ADDRESS)) {
    LIST_PUT_TEXT("-");
    return;
  }
  std::uint32_t usage = SYMBOL_USAGE(entry);
  switch (usage) {
    case LOCAL_USAGE:
    case DUMMY_ARGUMENT_USAGE: LIST_PUT_TEXT(is_static(entry) ? "EBX%" : "EBP%"); break;
    // A COMMON offset counts from the start of its block, not from a register; four blanks keep
    // the signs aligned with the other rows.
    case COMMON_USAGE: LIST_PUT_TEXT("    "); break;
    case PROGRAM_UNIT_USAGE:
      // Returning here leaves the column blank for a program or subroutine name, unlike the dash
      // of the default case.
      if (!function_with_result()) return;
      LIST_PUT_TEXT("EBP%");
      break;
    default: LIST_PUT_TEXT("-"); return;
  }
  // Read as signed, since an item above EBP has a negative ADDRESS. A static item at 16 gives
  // "EBX%+16", a frame item with ADDRESS 8 gives "EBP%-8", and a dummy argument with ADDRESS -8
  // gives "EBP%+8".
  auto address = static_cast<std::int32_t>(entry.ADDRESS);
  // A frame item lies below EBP by its ADDRESS, a static one above EBX.
  bool plus = usage == COMMON_USAGE || (address >= 0) == is_static(entry);
  LIST_PUT_TEXT(plus ? "+" : "-");
  // The sign is already written, so only the magnitude follows. Widening to 64 bits before
  // negating keeps the lowest 32-bit value from overflowing.
  LIST_PUT_TEXT(std::to_string(address < 0 ? -static_cast<std::int64_t>(address) : address));
}

void put_comments(const SYMBOL_ENTRY& entry) {
  std::uint32_t usage = SYMBOL_USAGE(entry);
  // Several remarks can stand on one row. Each of the first three ends in two blanks to part it
  // from the next, and write_map_line removes them when nothing follows.
  if ((entry.H3 & H3_EQUIVALENCED) && usage != DUMMY_ARGUMENT_USAGE && usage != DUMMY_PROCEDURE_USAGE)
    LIST_PUT_TEXT("Equivalenced  ");
  if ((entry.H3 & H3_IMPLICITLY_DEFINED) && usage == LOCAL_USAGE) LIST_PUT_TEXT("Implicitly defined  ");
  if (!used(entry)) LIST_PUT_TEXT("Unused  ");
  if (usage <= COMMON_USAGE && is_static(entry)) LIST_PUT_TEXT("Saved");
}

bool in_map(const SYMBOL_ENTRY& entry) {
  // Hidden names are left out whatever the options say; unused ones appear only with fullmap.
  if (hidden(entry) || !(used(entry) || OPTIONS.fullmap)) return false;
  std::uint32_t usage = SYMBOL_USAGE(entry);
  // With extrefs the map shrinks to external routines, still subject to the tests above.
  return !OPTIONS.extrefs || usage == EXTERNAL_USAGE || usage == EXTERNAL_FUNCTION_USAGE;
}

void storage_map() {
  if (OPTIONS.pagethrow) {
    LIST_PUT_TEXT("\f");
    LIST_WRITE_LINE();
  }
  LIST_WRITE_LINE();
  LIST_WRITE_LINE();
  LIST_PUT_TEXT(MAP_HEADING);
  LIST_WRITE_LINE();
  LIST_WRITE_LINE();
  for (const SYMBOL_ENTRY* entry : sorted_names()) {
    if (!in_map(*entry)) continue;
    LIST_PUT_TEXT(name_of(*entry));
    // At this point the line holds only the name. Seven characters leave at least three blanks
    // before the usage column; a name of eight or more is written alone and its details start on
    // the next line at the same columns.
    if (DRIVER.LISTING_LINE.size() > SHORT_NAME) LIST_WRITE_LINE();
    LIST_PAD_TO_COLUMN(USAGE_COLUMN);
    put_usage(*entry);
    LIST_PAD_TO_COLUMN(TYPE_COLUMN);
    put_type(*entry);
    LIST_PAD_TO_COLUMN(OFFSET_COLUMN);
    put_offset(*entry);
    LIST_PAD_TO_COLUMN(COMMENTS_COLUMN);
    put_comments(*entry);
    write_map_line();
  }
  LIST_WRITE_LINE();
  // Blocks come in the order of their own chain, not sorted. Each is listed regardless of in_map,
  // and one without a name prints as "Common block // is".
  for (const COMMON_BLOCK_RECORD* block = UNIT_COMMON_BLOCKS(); block; block = block->NEXT) {
    LIST_PUT_TEXT("Common block /");
    if (block->NAME) LIST_PUT_TEXT(name_of(*block->NAME));
    LIST_PUT_TEXT("/ is ");
    LIST_PUT_INT4(block->LENGTH);
    LIST_PUT_TEXT(" bytes long");
    if (block->FLAGS & 1) {
      LIST_PAD_TO_COLUMN(SAVED_BLOCK_COLUMN);
      LIST_PUT_TEXT("Saved");
    }
    LIST_WRITE_LINE();
  }
  LIST_WRITE_LINE();
}

// ---- The raw dump ---------------------------------------------------------------

void raw_dump() {
  LIST_WRITE_LINE();
  LIST_WRITE_LINE();
  LIST_PUT_TEXT("Symbol table:");
  LIST_WRITE_LINE();
  LIST_WRITE_LINE();
  LIST_PUT_TEXT(DUMP_HEADING);
  LIST_WRITE_LINE();
  LIST_WRITE_LINE();
  // No filter here: hidden and unused names, which the map may drop, are dumped too.
  for (const SYMBOL_ENTRY* entry : sorted_names()) {
    LIST_PUT_TEXT(name_of(*entry));
    LIST_PAD_TO_COLUMN(22);
    // The entry's own address, cut to its low 32 bits to fit eight hex digits; H4 and H5, which
    // may hold pointers, are cut the same way below.
    LIST_PUT_HEX8(static_cast<std::uint32_t>(WORD_OF(entry)));
    // The order must match DUMP_HEADING, since the values carry no labels of their own.
    for (std::uint32_t word : {entry->H3, entry->H3A, static_cast<std::uint32_t>(entry->H4),
                               static_cast<std::uint32_t>(entry->H5), entry->ADDRESS,
                               static_cast<std::uint32_t>(entry->CHLEN)}) {
      LIST_PUT_TEXT("   ");
      LIST_PUT_HEX8(word);
    }
    LIST_WRITE_LINE();
  }
  LIST_WRITE_LINE();
  LIST_WRITE_LINE();
}

// ---- Usage facts ---------------------------------------------------------------

// The name as the object file spells it, lower case.
std::string fact_name(const SYMBOL_ENTRY& entry) {
  std::string name = EXTERNAL_NAME_TEXT(entry).substr(0, FACT_NAME_LENGTH);
  // Lower case comes before the atom test: FOO becomes the plain atom foo, where testing first
  // would put it in quotes.
  return FACT_ATOM(platform::LCASE(platform::TRIM_TRAILING(name)));
}

void write_fact(std::string_view fact, std::string_view first, std::string_view second) {
  // With no facts file open every fact is dropped here, so callers need not ask first.
  if (DRIVER.USAGE_FACTS_FILE == platform::CLOSED_UNIT) return;
  std::string line = platform::CONCAT({platform::TRIM_TRAILING(fact), "(", first, ",", second, ")."});
  // A failed write is reported and compilation goes on; the facts do not affect the object file.
  if (int status = platform::WRITEFA(DRIVER.USAGE_FACTS_FILE, line)) platform::PRERR(status, "dumper");
}

// An empty result means that this usage has no fact, and usage_facts skips the name. A dummy
// argument or an external routine, for example, gives none from here.
std::string_view usage_fact(const SYMBOL_ENTRY& entry) {
  switch (SYMBOL_USAGE(entry)) {
    case LOCAL_USAGE: return is_static(entry) ? "uses_local_static" : "uses_local_dynamic";
    case COMMON_USAGE: return "uses_common";
    case PARAMETER_USAGE: return "uses_parameter";
    case STATEMENT_FUNCTION_USAGE: return "uses_statement_function";
    default: return {};
  }
}

void usage_facts() {
  const SYMBOL_ENTRY* unit = UNIT_NAME_ENTRY();
  // Each fact needs the unit as its first argument, so without a unit name nothing is written.
  if (!unit) return;
  for (const SYMBOL_ENTRY* entry : sorted_names()) {
    std::string_view fact = usage_fact(*entry);
    if (!hidden(*entry) && used(*entry) && !fact.empty()) WRITE_USAGE_FACT(fact, *unit, *entry);
  }
}

}  // namespace

void SYMBOL_LISTING(std::int32_t mode) {
  // Handled before the test of the listing unit, because facts go to their own file and must be
  // written even when there is no listing.
  if (mode == 2) {
    usage_facts();
    return;
  }
  if (DRIVER.LISTING_UNIT == platform::CLOSED_UNIT) return;
  // Has to be a named object: a temporary would restore the switch at the end of this statement,
  // before the output below.
  ListingSwitchOn listing;
  if (mode == 1) storage_map();
  else raw_dump();
}

void WRITE_USAGE_FACT(std::string_view fact, const SYMBOL_ENTRY& unit, const SYMBOL_ENTRY& entry) {
  write_fact(fact, fact_name(unit), fact_name(entry));
}

void dumper(std::string_view fact, const SYMBOL_ENTRY& unit) {
  LIST_PUT_TEXT(name_of(unit));
  LIST_WRITE_LINE();
  // The path is quoted even when it would pass as a plain atom, so this argument has the same form
  // for every source file.
  write_fact(fact, fact_name(unit), FACT_ATOM(platform::TRIM_TRAILING(DRIVER.SOURCE_PATH), true));
}

std::string FACT_ATOM(std::string_view text, bool always_quoted) {
  auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  // The empty test guards text[0] and also sends empty text to the quoted form, which gives ''. A
  // leading digit or underscore fails the test as well, though both may follow the first letter.
  bool plain = !always_quoted && !text.empty() && lower(text[0]) &&
               std::all_of(text.begin(), text.end(),
                           [&lower](char c) { return lower(c) || (c >= '0' && c <= '9') || c == '_'; });
  if (plain) return std::string(text);
  std::string quoted = "'";
  for (char c : text) {
    // Through unsigned char, codes from 0x80 up stay positive and are copied unchanged. As a
    // negative char they would count as below 0x20 and be escaped.
    auto code = static_cast<unsigned char>(c);
    if (c == '\\' || c == '\'') {
      // The backslash is escaped as well as the quote, since it starts every escape in the quoted
      // form: it's becomes 'it\'s'.
      quoted += '\\';
      quoted += c;
    } else if (code < 0x20 || code == 0x7F) {
      char escape[8];
      // The closing backslash ends the hex digits, so a digit that follows in the text is not read
      // as part of the code. A newline gives \xA\, and the longest form, such as \x1F\, takes six
      // bytes with its terminator.
      std::snprintf(escape, sizeof escape, "\\x%X\\", static_cast<unsigned>(code));
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

void DUMP_REGISTER_STATE(std::string_view text) {
  const RegisterModel& model = CODEGEN.REGISTER_MODEL;
  LIST_PUT_TEXT("Compiler dump: ");
  LIST_PUT_TEXT(text);
  LIST_WRITE_LINE();
  bool printed = false;
  for (std::size_t slot = 0; slot < REGISTER_NAMES.size(); ++slot) {
    // A slot is shown if any of its three fields is set, so auxiliary information without a symbol
    // still appears.
    if (!model.GRINF[slot] && !model.GRINF1[slot] && model.GRAUXINF[slot] == 0) continue;
    // The heading waits for the first occupied slot, so an empty model prints only the message at
    // the end.
    if (!printed) {
      LIST_PUT_TEXT(REGISTER_HEADING);
      LIST_WRITE_LINE();
      LIST_WRITE_LINE();
      printed = true;
    }
    LIST_PUT_TEXT(REGISTER_NAMES[slot]);
    LIST_PAD_TO_COLUMN(20);
    LIST_PUT_SYMBOL(model.GRINF[slot]);
    LIST_PAD_TO_COLUMN(40);
    LIST_PUT_SYMBOL(model.GRINF1[slot]);
    LIST_PAD_TO_COLUMN(60);
    LIST_PUT_HEX8(static_cast<std::uint32_t>(model.GRAUXINF[slot]));
    LIST_WRITE_LINE();
  }
  if (!printed) LIST_PUT_TEXT("No register information");
  // Ends the "No register information" line when there is one; after a table it is a blank line.
  LIST_WRITE_LINE();
  LIST_WRITE_LINE();
}

}  // namespace korvo
