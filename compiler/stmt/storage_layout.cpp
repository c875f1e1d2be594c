// EQUIVALENCE, and the end of the declaration part: the storage of
// COMMON blocks and EQUIVALENCE groups, the blocks' object symbols, the
// run-time names, the routine's entry and the statements held until now.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/codegen/code_generator.h"
#include "compiler/driver/external_names.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/listing.h"
#include "compiler/driver/statement_dispatch.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/statement_queue.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/buffers.h"
#include "compiler/emit/debug_symbols.h"
#include "compiler/emit/external_symbols.h"
#include "compiler/emit/peephole_queue.h"
#include "compiler/stmt/array_descriptors.h"
#include "compiler/stmt/runtime_names.h"
#include "compiler/stmt/statement_compilers.h"
#include "compiler/stmt/statement_tokens.h"
#include "compiler/stmt/symbol_flags.h"
#include "compiler/stmt/unit_support.h"
#include "platform/console.h"

namespace korvo {
namespace {

constexpr std::int32_t INVALID_LIST = 22;
constexpr std::int32_t END_EXPECTED = 25;
constexpr std::int32_t MUST_BE_INTEGER = 29;
constexpr std::int32_t SUBSTRING_OF_ARRAY = 31;
constexpr std::int32_t TOO_MANY_SUBSCRIPTS = 34;
constexpr std::int32_t BRACKET_OR_COMMA = 35;
constexpr std::int32_t INCOMPLETE = 47;
constexpr std::int32_t NOT_AN_ARRAY = 48;
constexpr std::int32_t MIXED_TYPES = 49;
constexpr std::int32_t SUBSCRIPT_COUNT = 50;        // "%1must be used with %7 subscript(s)"
constexpr std::int32_t SUBSCRIPTS_OUT_OF_RANGE = 51;
constexpr std::int32_t NOT_EQUIVALENCEABLE = 52;
constexpr std::int32_t REDUNDANT_EQUIVALENCE = 53;
constexpr std::int32_t INVALID_EQUIVALENCE = 54;
constexpr std::int32_t TWO_COMMON_BLOCKS = 55;
constexpr std::int32_t ORIGIN_REDEFINED = 56;
constexpr std::int32_t BAD_SUBSTRING = 65;
constexpr std::int32_t NOT_CHARACTER = 90;
constexpr std::int32_t LOWER_SUBSTRING_RANGE = 227;
constexpr std::int32_t BADLY_ALIGNED = 255;
constexpr std::int32_t NOT_DECLARED = 275;
constexpr std::int32_t WRONG_BOUND_COUNT = 304;
constexpr std::int32_t UNEXPECTED_CHARACTER = 341;
constexpr std::int32_t OTHER_LENGTH_ELSEWHERE = 423;


// COFF symbol values of the COMMON blocks' debug records.
constexpr std::int16_t DEBUG_SECTION = -2;
constexpr std::int16_t ABSOLUTE_SECTION = -1;
constexpr std::uint16_t STRUCTURE_TYPE = 8;
constexpr std::uint8_t STRUCTURE_TAG_CLASS = 10;
constexpr std::uint8_t END_OF_STRUCTURE_CLASS = 102;

// Shared by PARSE_STORAGE_ITEM calls that ask for no new record: each such call overwrites it, so
// its result must be used before the next one.
STORAGE_ITEM reused_item;

// ---- Items -------------------------------------------------------------------------------------

// A constant operand that must be an INTEGER; false with PENDING_MESSAGE.
bool constant_integer(std::int32_t& value) {
  // The stack pointer is put back whatever the parse did with it, because only the value in
  // CONSTANT_ACCUMULATOR is wanted here.
  const std::int32_t saved_stkpt = DRIVER.STKPT;
  PARSE_CONSTANT_EXPR();
  DRIVER.STKPT = saved_stkpt;
  if (DRIVER.PENDING_MESSAGE != 0) return false;
  if (EXPR.CONSTANT_ACCUMULATOR.TYPE != I4TYPE) {
    DRIVER.PENDING_MESSAGE = MUST_BE_INTEGER;
    return false;
  }
  value = static_cast<std::int32_t>(EXPR.CONSTANT_ACCUMULATOR.WORDS[0]);
  return true;
}

// Returns false so that a parser can record its message and leave in one expression. A negated
// number is used where the message has already been reported: it stays nonzero, so callers still
// see the failure.
bool fail(std::int32_t message) {
  DRIVER.PENDING_MESSAGE = message;
  return false;
}

// The substring's upper bound after its ":".
bool read_substring_upper(STORAGE_ITEM& item) {
  SYMBOL_ENTRY& name = *item.ENTRY;
  // An open upper bound, as in C(2:), is stored as 0 while declarations are still being read,
  // because the type and length of the name may not be final. CONSTANT_ELEMENT_OFFSET later checks
  // for CHARACTER and takes the length in its place. Once the part is closed, both are settled
  // here.
  if (ACCEPT_TOKEN(RIGHT_BRACKET)) {
    item.SUBSTRING_UPPER = 0;
    if (DRIVER.SPEC_PART_OPEN) return true;
    if (SYMBOL_TYPE(name) != CHTYPE) return fail(NOT_CHARACTER);
    item.SUBSTRING_UPPER = SYMBOL_LENGTH_WORD(name);
    return true;
  }
  std::int32_t upper = 0;
  if (!constant_integer(upper)) return false;
  // Evaluating the constant may have made another entry the current symbol, so the item's own name
  // is set again before a message can refer to it.
  DRIVER.CURRENT_SYMBOL = &name;
  if (upper < 1 || upper < item.SUBSTRING_LOWER) return fail(BAD_SUBSTRING);
  item.SUBSTRING_UPPER = upper;
  return ACCEPT_TOKEN(RIGHT_BRACKET) || fail(BRACKET_OR_COMMA);
}

// "(" of subscripts or of a substring has been read.
bool read_item_bracket(STORAGE_ITEM& item) {
  SYMBOL_ENTRY& name = *item.ENTRY;
  if (ACCEPT_TOKEN(COLON)) {
    item.SUBSTRING_LOWER = 1;
    return read_substring_upper(item);
  }
  // Whether a value is a subscript or a lower substring bound is known only from the token after
  // it, so each value is read first and then classified by a colon, a comma or the closing
  // bracket.
  for (;;) {
    std::int32_t value = 0;
    if (!constant_integer(value)) return false;
    DRIVER.CURRENT_SYMBOL = &name;
    if (ACCEPT_TOKEN(COLON)) {
      // An array needs its subscripts before a substring: A(2)(1:3) is accepted, while A(1:3) on
      // an array is refused here.
      if (IS_ARRAY(name) && item.SUBSCRIPT_COUNT == 0) return fail(SUBSTRING_OF_ARRAY);
      if (value < 1) return fail(BAD_SUBSTRING);
      item.SUBSTRING_LOWER = value;
      return read_substring_upper(item);
    }
    // Tested before the store, since SUBSCRIPTS has room for MAX_DIMENSIONS values. The message
    // carries a number, so it is reported at once and only its negation is left pending.
    if (item.SUBSCRIPT_COUNT == MAX_DIMENSIONS) {
      REPORT_WITH_NUMBER(TOO_MANY_SUBSCRIPTS, MAX_DIMENSIONS + 1);
      return fail(-TOO_MANY_SUBSCRIPTS);
    }
    item.SUBSCRIPTS[static_cast<std::size_t>(item.SUBSCRIPT_COUNT++)] = value;
    if (ACCEPT_TOKEN(RIGHT_BRACKET)) return true;
    if (!ACCEPT_TOKEN(COMMA)) return fail(BRACKET_OR_COMMA);
  }
}

// ---- Layout helpers ------------------------------------------------------------------------

// A COMMON member's bytes; a length (*) counts as 1.
std::int32_t member_size(SYMBOL_ENTRY& member) {
  // The length (*) is kept as INT32_MIN, which would wreck the product if it were not replaced. A
  // CHARACTER*8 array of 10 elements gives 8 * 10 = 80 bytes.
  std::int64_t length = SYMBOL_LENGTH_WORD(member);
  if (length == ASSUMED_LENGTH_CHLEN) length = 1;
  return static_cast<std::int32_t>(length * ELEMENT_COUNT(member));
}

bool is_character(const SYMBOL_ENTRY& entry) { return SYMBOL_TYPE(entry) == CHTYPE; }
bool is_common(const SYMBOL_ENTRY& entry) { return SYMBOL_USAGE(entry) == COMMON_USAGE; }
// H5 links the members of a storage group into a ring, and zero means the symbol is in no group.
// Once storage is settled the field changes meaning: a local's becomes 0 again and a COMMON
// member's points to its block.
SYMBOL_ENTRY* ring_next(const SYMBOL_ENTRY& entry) { return POINTER_OF<SYMBOL_ENTRY>(entry.H5); }

// Collects the ring before anything is changed, so callers may overwrite H5 while they go through
// the result. A symbol without a link yields just itself.
std::vector<SYMBOL_ENTRY*> ring_members(SYMBOL_ENTRY& start) {
  std::vector<SYMBOL_ENTRY*> members;
  SYMBOL_ENTRY* entry = &start;
  do {
    members.push_back(entry);
    entry = ring_next(*entry);
  } while (entry && entry != &start);
  return members;
}

// CHARACTER data may start at any byte. For other types an odd address is only reported; the
// layout is kept as the declarations demand.
void warn_if_odd(SYMBOL_ENTRY& member, std::int64_t address) {
  if (!is_character(member) && (address & 1)) REPORT_FOR(&member, BADLY_ALIGNED);
}

// The link is read after the visit, so a visitor may change an entry's fields but must not unlink
// the entry.
template <class Visit>
void for_each_name(Visit visit) {
  for (SYMBOL_ENTRY* entry = DRIVER.ALL_SYMBOLS; entry; entry = entry->LINK)
    if (ENTRY_KIND(*entry) == NAME_KIND) visit(*entry);
}

// ---- The steps of the end of the declarations ----------------------------------------------

void check_declarations() {
  if (!DRIVER.IMPLICIT_NONE_IN_UNIT && !OPTIONS.implicit_none) return;
  for_each_name([](SYMBOL_ENTRY& name) {
    const std::uint32_t usage = SYMBOL_USAGE(name);
    // A name still carrying the default integer type is given a length of 4 bytes as it is
    // reported, so the layout steps that follow find a usable size.
    if (SYMBOL_TYPE(name) == DEFAULT_INTEGER_TYPE && usage != EXTERNAL_USAGE) {
      name.CHLEN = 4;
      REPORT_FOR(&name, NOT_DECLARED);
    }
    if (DRIVER.BLOCK_DATA_FLAG || IS_HIDDEN(name) || (name.H3 & H3_EXPLICIT_TYPE)) return;
    const bool variable = usage == LOCAL_USAGE || usage == DUMMY_ARGUMENT_USAGE || usage == COMMON_USAGE;
    // A program unit's name counts only when it has a type, as a function's does; one with NO_TYPE
    // needs no declaration.
    if (variable || (usage == PROGRAM_UNIT_USAGE && SYMBOL_TYPE(name) != NO_TYPE)) REPORT_FOR(&name, NOT_DECLARED);
  });
}

// Members get their offsets in declaration order, without padding; the
// chain becomes a ring.
void lay_out_common_members() {
  for (COMMON_BLOCK_RECORD* block = STMT.COMMON_BLOCK_LIST; block; block = block->NEXT) {
    std::int32_t offset = 0;
    bool character = false, other = false;
    for (SYMBOL_ENTRY* member = block->FIRST_MEMBER; member; member = ring_next(*member)) {
      // With no padding, a CHARACTER*3 member followed by a 4-byte integer gives offsets 0 and 3.
      // The odd offset is reported later by finish_block, when EQUIVALENCE can no longer move
      // anything.
      member->ADDRESS = static_cast<std::uint32_t>(offset);
      offset += member_size(*member);
      (is_character(*member) ? character : other) = true;
    }
    // Closed only after the walk, which relies on the null link to stop. A block with one member
    // becomes a ring of one, and this nonzero link keeps resolve_pair from resetting the member's
    // offset to 0.
    if (block->LAST_MEMBER) block->LAST_MEMBER->H5 = WORD_OF(block->FIRST_MEMBER);
    STMT.CURRENT_COMMON_BLOCK = block;
    if (!OPTIONS.noansi && character && other) REPORT_ERROR(MIXED_TYPES);
  }
}

void report_redundant(const SYMBOL_ENTRY& first, const SYMBOL_ENTRY& second) {
  if (OPTIONS.aw) {
    platform::COUA("Equivalence error - ");
    platform::COUA(std::string(SYMBOL_NAME_TEXT(first)));
    platform::COU(std::string(SYMBOL_NAME_TEXT(second)));
  }
  REPORT_ERROR(REDUNDANT_EQUIVALENCE);
}

// Makes two items share an address by shifting the whole ring of one and joining the rings. With
// 4-byte elements, A(3) and B(1) have offsets 8 and 0, so d is 8 and every member of B's ring
// moves up by 8, which puts B(1) on A(3).
void resolve_pair(const EQUIVALENCE_PAIR& pair) {
  std::int32_t offset1 = 0, offset2 = 0, length = 0;
  if (!CONSTANT_ELEMENT_OFFSET(*pair.FIRST, offset1, length) ||
      !CONSTANT_ELEMENT_OFFSET(*pair.SECOND, offset2, length)) {
    REPORT_PENDING_MESSAGE();
    return;
  }
  SYMBOL_ENTRY* first = pair.FIRST->ENTRY;
  SYMBOL_ENTRY* second = pair.SECOND->ENTRY;
  DRIVER.CURRENT_SYMBOL = first;
  if (!OPTIONS.noansi && is_character(*first) != is_character(*second)) REPORT_ERROR(MIXED_TYPES);
  // A symbol met for the first time becomes a ring of one at address 0. COMMON members already
  // have a link and keep the offset within their block.
  for (SYMBOL_ENTRY* symbol : {first, second}) {
    if (symbol->H5 != 0) continue;
    symbol->H5 = WORD_OF(symbol);
    symbol->ADDRESS = 0;
  }
  // Each sum is the item's distance from the origin of its own group, so d is the shift that
  // brings the second item onto the first.
  const std::int64_t a = offset1 + static_cast<std::int32_t>(first->ADDRESS);
  const std::int64_t b = offset2 + static_cast<std::int32_t>(second->ADDRESS);
  std::int64_t d = a - b;
  const std::vector<SYMBOL_ENTRY*> first_ring = ring_members(*first);
  // Within one ring the distance is already fixed, so the pair either repeats it (d is 0) or
  // contradicts it. After (A(1),B(1)), the pair (A(2),B(1)) with 4-byte elements gives d = 4 and
  // is refused. Leaving here also matters for the links: the exchange at the end would split a
  // single ring in two.
  if (std::find(first_ring.begin(), first_ring.end(), second) != first_ring.end()) {
    if (d == 0) report_redundant(*first, *second);
    else REPORT_ERROR(INVALID_EQUIVALENCE);
    return;
  }
  // COMMON offsets are fixed by declaration order, so the COMMON side must be the one that stays.
  // Exchanging the two sides turns the shift round, hence the change of sign.
  if (is_common(*second) && !is_common(*first)) {
    std::swap(first, second);
    d = -d;
  }
  const std::vector<SYMBOL_ENTRY*> second_ring = ring_members(*second);
  if (is_common(*first)) {
    // All members of a block share one ring, so two COMMON symbols in different rings belong to
    // different blocks, whose relative position cannot be chosen here.
    if (is_common(*second)) {
      REPORT_ERROR(TWO_COMMON_BLOCKS);
      return;
    }
    // The whole local ring joins the block. Its shifted addresses may become negative, which means
    // storage before the block's first member; finish_block detects that.
    for (SYMBOL_ENTRY* member : second_ring) {
      SET_USAGE(*member, COMMON_USAGE);
      member->ADDRESS = static_cast<std::uint32_t>(static_cast<std::int32_t>(member->ADDRESS) + d);
    }
  } else {
    // A group gets a single piece of storage, so a mark on either side must reach every member of
    // both rings. place_local_group depends on this when it reads the static mark from one member
    // only.
    constexpr std::uint32_t CARRIED = H3_STATIC | H3_STORAGE_MARK | H3_KEPT_IN_FRAME;
    std::uint32_t marks = (first->H3 | second->H3) & CARRIED;
    if (first->H4 != 0 || second->H4 != 0) marks |= H3_STORAGE_MARK;
    for (SYMBOL_ENTRY* member : ring_members(*first)) member->H3 |= marks;
    for (SYMBOL_ENTRY* member : second_ring) {
      member->H3 |= marks;
      member->ADDRESS = static_cast<std::uint32_t>(static_cast<std::int32_t>(member->ADDRESS) + d);
    }
  }
  // Exchanging the successors of one node in each of two separate rings joins them: A to A and B
  // to B become A to B to A.
  std::swap(first->H5, second->H5);
}

void resolve_equivalences() {
  // Pairs are taken in source order, each against the positions left by those before it.
  // RELATED_LINE ties messages to the EQUIVALENCE statement, since reading has moved on by now.
  for (const EQUIVALENCE_PAIR* pair = STMT.EQUIVALENCE_FIRST; pair; pair = pair->NEXT) {
    DRIVER.RELATED_LINE = pair->LINE;
    resolve_pair(*pair);
  }
  DRIVER.RELATED_LINE = 0;
}

// A main program's EQUIVALENCE groups live in static data even when its
// other locals are in the frame: the program is entered once, and a DATA
// statement, which comes only after the groups are placed, may give any
// member its initial value.
void set_storage_marks() {
  for_each_name([](SYMBOL_ENTRY& name) {
    const bool main_group = DRIVER.MAIN_UNIT_FLAG && SYMBOL_USAGE(name) == LOCAL_USAGE && name.H5 != 0;
    // Being kept in the frame outranks every reason for static storage, so this test comes first.
    // The static mark may also land on COMMON members when all locals are static; finish_block
    // takes it off again.
    if (name.H3 & H3_KEPT_IN_FRAME) name.H3 &= ~(H3_STATIC | H3_STORAGE_MARK);
    else if (DRIVER.ALL_LOCALS_STATIC || main_group) name.H3 |= H3_STATIC;
  });
}

// A local group takes one piece of the frame or of static data, placed
// like a variable of the group's size, its members at their offsets in it.
void place_local_group(SYMBOL_ENTRY& first) {
  const std::vector<SYMBOL_ENTRY*> members = ring_members(first);
  // The group may reach below address 0 after shifts, so both ends are searched for. Members at -8
  // and 0 with 12 and 4 bytes span -8 to 4, a piece of 12 bytes.
  std::int64_t lo = 1000000000, hi = -1000000000;
  for (SYMBOL_ENTRY* member : members) {
    const auto address = static_cast<std::int32_t>(member->ADDRESS);
    lo = std::min<std::int64_t>(lo, address);
    hi = std::max<std::int64_t>(hi, address + std::int64_t{SYMBOL_CHAR_LENGTH(*member)});
  }
  // A temporary entry stands for the whole group, so the ordinary allocator can place it; only its
  // resulting address is kept.
  SYMBOL_ENTRY piece{};
  piece.KIND = NAME_KIND;
  piece.H3 = LOCAL_USAGE | (first.H3 & H3_STATIC);
  ALLOCATE_STORAGE_OF_SIZE(piece, static_cast<std::int32_t>(hi - lo));
  const bool in_static = (first.H3 & H3_STATIC) != 0;
  for (SYMBOL_ENTRY* member : members) {
    const std::int64_t x = static_cast<std::int32_t>(member->ADDRESS);
    // Static addresses grow with the member's offset, while frame addresses are counted the other
    // way. For a piece at 40 with lo = 0, a member at offset 8 gets 48 in static data but 32 in
    // the frame.
    const std::int64_t address = in_static ? piece.ADDRESS + (x - lo) : piece.ADDRESS + lo - x;
    member->ADDRESS = static_cast<std::uint32_t>(address);
    warn_if_odd(*member, address);
    // Clearing the link marks the member as placed, so place_local_groups passes over it when the
    // symbol walk reaches it.
    member->H5 = 0;
  }
}

// Whichever member comes first in the symbol list places its whole group.
void place_local_groups() {
  for_each_name([](SYMBOL_ENTRY& name) {
    if (SYMBOL_USAGE(name) == LOCAL_USAGE && name.H5 != 0) place_local_group(name);
  });
}

// The block's external symbol, its length in the object and, with debug
// information, its structure records around the members' symbols.
void finish_block(COMMON_BLOCK_RECORD& block) {
  STMT.CURRENT_COMMON_BLOCK = &block;
  const bool debug = DRIVER.DEBUG_INFO_FLAG != 0;
  const bool imported = (block.FLAGS & COMMON_IMPORTED) != 0;
  const std::string text = EXTERNAL_NAME_TEXT(*block.NAME);
  const std::string decorated = DECORATE_EXTERNAL_NAME(text, (block.FLAGS & COMMON_EXPORTED) != 0);
  COFF_SYMBOL* tag = nullptr;
  std::int32_t tag_index = -1;
  // The tag has to precede the members' records, but its size is known only after them, so its
  // auxiliary record is completed at the end. The index advances by 2 for the symbol and its one
  // auxiliary record.
  if (debug && !imported) {
    ADD_COFF_SYMBOL(decorated, 1, tag, tag_index, false);
    STMT.NEXT_SYMBOL_INDEX = tag_index + 2;
    tag->VALUE = 0;
    tag->SECTION_NUMBER = DEBUG_SECTION;
    tag->TYPE = STRUCTURE_TYPE;
    tag->STORAGE_CLASS = STRUCTURE_TAG_CLASS;
  }
  std::vector<SYMBOL_ENTRY*> members;
  if (block.FIRST_MEMBER) members = ring_members(*block.FIRST_MEMBER);
  bool moved = false;
  // Starting from 0 gives a block without members the length 0. The length is the furthest end of
  // any member, so an equivalenced local array can extend the block beyond its last declared
  // member.
  std::int64_t hi = 0;
  for (SYMBOL_ENTRY* member : members) {
    if (SYMBOL_LENGTH_WORD(*member) == ASSUMED_LENGTH_CHLEN) REPORT_FOR(member, NOT_EQUIVALENCEABLE);
    const auto address = static_cast<std::int32_t>(member->ADDRESS);
    if (address < 0) moved = true;
    hi = std::max<std::int64_t>(hi, address + std::int64_t{member_size(*member)});
  }
  if (moved) REPORT_ERROR(ORIGIN_REDEFINED);
  for (SYMBOL_ENTRY* member : members) {
    // The block supplies the storage from here on, so marks that would place the member among the
    // unit's own static data are removed.
    member->H3 &= ~(H3_STATIC | H3_STORAGE_MARK);
    warn_if_odd(*member, static_cast<std::int32_t>(member->ADDRESS));
    if (debug && !imported) DEBUG_SYMBOL_FOR_ITEM(*member);
    // This ends the ring; the members remain reachable in this loop only through the vector
    // collected above.
    member->H5 = WORD_OF(&block);
  }
  const auto size = static_cast<std::int32_t>(hi);
  // The external-name record holds the block's symbol and the length that
  // this object already knows of it.
  COFF_SYMBOL* symbol = nullptr;
  std::int32_t index = 0;
  if (imported) COMMON_SYMBOL_FROM_TEXT("__imp__" + text, symbol, index);
  else EXTERN_SYMBOL_FOR_ENTRY(text, symbol, block.NAME, index);
  // Read after the symbol call just made, which selects the external-name record for this block
  // and tells whether it was new.
  EXTERNAL_NAME_RECORD& known = *DRIVER.CURRENT_EXTERNAL_NAME;
  block.SYMBOL = known.CURRENT_SYMBOL;
  block.SYMBOL_INDEX = known.CURRENT_INDEX;
  COFF_SYMBOL& external = *block.SYMBOL;
  if (imported) {
    if (DRIVER.EXTERNAL_NAME_WAS_NEW) {
      // In COFF, section 0 with value 0 is a plain undefined reference. A nonzero value there
      // would instead ask the linker to allocate a common block of that size.
      external.VALUE = 0;
      external.SECTION_NUMBER = 0;
      external.TYPE = 0;
      external.STORAGE_CLASS = EXTERNAL_STORAGE_CLASS;
    }
    return;
  }
  // A block already known to this object keeps the larger length. If it was 40 bytes in section 0
  // and this unit declares 60, the value and LENGTH become 60; if this unit declares 24, LENGTH
  // stays 40. Both differences are reported unless the name starts with two underscores.
  if (!debug && !DRIVER.EXTERNAL_NAME_WAS_NEW) {
    if (known.SIZE != size) {
      if (static_cast<std::int32_t>(external.VALUE) < size) {
        known.SIZE = size;
        // The value is a size only while the section number is 0; for a symbol defined in a
        // section it is a position and must not be overwritten.
        if (external.SECTION_NUMBER == 0) external.VALUE = static_cast<std::uint32_t>(size);
      }
      if (text.rfind("__", 0) != 0) REPORT_ERROR(OTHER_LENGTH_ELSEWHERE);
    }
    block.LENGTH = std::max(static_cast<std::int32_t>(external.VALUE), size);
  } else {
    block.LENGTH = known.SIZE = size;
    external.VALUE = static_cast<std::uint32_t>(size);
    external.STORAGE_CLASS = EXTERNAL_STORAGE_CLASS;
  }
  if (!debug) return;
  known.TAG_INDEX = tag_index;
  external.SECTION_NUMBER = 0;
  external.TYPE = STRUCTURE_TYPE;
  external.STORAGE_CLASS = EXTERNAL_STORAGE_CLASS;
  // The auxiliary record directly follows its symbol. Offset 0 links it to the structure tag and
  // offset 6 holds the size, so a debugger can find the members from the block's symbol.
  PUT_AUXILIARY_WORD((&external)[1], 0, tag_index);
  PUT_AUXILIARY_WORD((&external)[1], 6, size);
  COFF_SYMBOL* eos = ADD_UNIT_SYMBOL(".eos", 1, false);
  eos->VALUE = static_cast<std::uint32_t>(size);
  // The value of .eos is the structure's size, not an address, so it belongs to no section that
  // could be relocated.
  eos->SECTION_NUMBER = ABSOLUTE_SECTION;
  eos->STORAGE_CLASS = END_OF_STRUCTURE_CLASS;
  PUT_AUXILIARY_WORD(eos[1], 0, tag_index);
  PUT_AUXILIARY_WORD(eos[1], 6, size);
  PUT_AUXILIARY_WORD(tag[1], 6, size);
  // The tag also records the index just past its structure, letting a reader skip the members. It
  // is correct only now that .eos has been added.
  PUT_AUXILIARY_WORD(tag[1], 12, STMT.NEXT_SYMBOL_INDEX);
}

// The lookup takes its number from the constant accumulator and answers through CURRENT_SYMBOL, so
// both are overwritten.
SYMBOL_ENTRY* generated_label(std::int32_t number) {
  EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(number);
  FIND_LABEL_ENTRY();
  return DRIVER.CURRENT_SYMBOL;
}

// The loop optimiser keeps hoisted values in an area of its own, which is
// given its frame storage in the code pass, so that no slot of it can
// overlap a frame variable.
void declare_hoist_area() {
  // All words are cleared, since the literal is looked up by the accumulator's content and a
  // leftover from an earlier constant could give another entry.
  EXPR.CONSTANT_ACCUMULATOR.WORDS.fill(0);
  EXPR.CONSTANT_ACCUMULATOR.TYPE = I2TYPE;
  FIND_LITERAL();
  STMT.SHORT_ZERO_LITERAL = DRIVER.CURRENT_SYMBOL;
  STMT.HOIST_AREA_ENTRY = DECLARE_NAME_STRING("HOIST@", LOCAL_USAGE | I4TYPE << TYPE_SHIFT | H3_COMPILER_STORAGE);
}

// ---- Held statements ----------------------------------------------------------------------------------

void restore_held(const HeldStatement& held) {
  DRIVER.CURRENT_STATEMENT_LABEL = held.LABEL;
  DRIVER.SPECIAL_MODE = held.SPECIAL_MODE;
  DRIVER.STATEMENT_CODE = held.CODE;
  // Token positions start at 1. The last word copied lies one past TOKEN_COUNT, where the
  // statement's end token is expected.
  std::copy(held.WORDS.begin(), held.WORDS.end(), TOKEN_BUFFER + 1);
  DRIVER.TOKEN_COUNT = static_cast<std::int32_t>(held.WORDS.size()) - 1;
  DRIVER.TOKEN_CURSOR = 1;
}

void compile_held(const HeldStatement& held) {
  restore_held(held);
  DRIVER.RELATED_LINE = held.LINE;
  // Cleared for each statement so that an error in one does not suppress or spoil the next.
  DRIVER.PENDING_MESSAGE = 0;
  switch (held.CODE) {
    case FORMAT_CODE:
      // The label must take the code position before the format is emitted, so that it refers to
      // the start of the format's data.
      if (held.LABEL) held.LABEL->ADDRESS = static_cast<std::uint32_t>(EMIT.CODE_BUFFER.LOCATION);
      COMPILE_FORMAT();
      REPORT_PENDING_MESSAGE();
      // Leftover tokens are reported only when parsing succeeded; after an error the cursor may
      // have stopped anywhere.
      if (DRIVER.PENDING_MESSAGE == 0 && DRIVER.TOKEN_CURSOR != DRIVER.TOKEN_COUNT) REPORT_ERROR(END_EXPECTED);
      break;
    case DATA_CODE:
      COMPILE_DATA();
      REPORT_PENDING_MESSAGE();
      break;
    default:
      // Anything held that is neither FORMAT nor DATA is compiled as an ENTRY, through the same
      // routine as a unit's header.
      DRIVER.STATEMENT_CODE = ENTRY_CODE;
      COMPILE_UNIT_HEADER();
      REPORT_PENDING_MESSAGE();
      break;
  }
}

// The statements held until now, then the one that closed the part, which
// is left in the token buffer for the dispatcher.
void compile_held_statements() {
  if (DRIVER.HELD_STATEMENT_LIST.empty()) return;
  // Compiling held statements overwrites the token buffer, so the closing statement is first
  // appended to the same list. It is then the last element, which the loop leaves out and
  // restore_held brings back afterwards.
  SAVE_STATEMENT_COPY(DRIVER.TOKEN_CURSOR, DRIVER.TOKEN_COUNT, DRIVER.STATEMENT_CODE);
  const std::int32_t listing = OPTIONS.listing;
  const std::int32_t unreachable = DRIVER.UNREACHABLE_CHECK;
  // The held statements come from the declaration part, so the check for unreachable code is
  // switched off for them and its state is restored for the statement that follows.
  DRIVER.UNREACHABLE_CHECK = 0;
  // Works on a copy, so changes to the driver's list during compilation cannot disturb the loop.
  const std::vector<HeldStatement> held = DRIVER.HELD_STATEMENT_LIST;
  for (std::size_t i = 0; i + 1 < held.size(); ++i) compile_held(held[i]);
  restore_held(held.back());
  DRIVER.STATEMENT_LINE = held.back().LINE;
  DRIVER.RELATED_LINE = 0;
  DRIVER.UNREACHABLE_CHECK = unreachable;
  OPTIONS.listing = listing;
}

}  // namespace

// Reads a name with optional subscripts and substring. Items that must outlive the call, such as
// those of EQUIVALENCE, need new_record. A null result leaves PENDING_MESSAGE set.
STORAGE_ITEM* PARSE_STORAGE_ITEM(bool new_record) {
  STORAGE_ITEM* item = new_record ? NEW_RECORD<STORAGE_ITEM>(DRIVER.STATEMENT_POOL) : &reused_item;
  *item = {};
  // A name resolved earlier takes two positions, the marker and the word that refers to its entry,
  // so no lookup is made and both are skipped.
  if (CURRENT_TOKEN() == RESOLVED_NAME_TOKEN) {
    DRIVER.CURRENT_SYMBOL = POINTER_OF<SYMBOL_ENTRY>(TOKEN_AFTER(1));
    DRIVER.SYMBOL_WAS_NEW = 0;
    DRIVER.TOKEN_CURSOR += 2;
  } else if (IS_LETTER_TOKEN(CURRENT_TOKEN())) {
    LOOKUP_NAME();
  } else {
    REPORT_WITH_CHARACTER(UNEXPECTED_CHARACTER);
    fail(-UNEXPECTED_CHARACTER);
    return nullptr;
  }
  item->ENTRY = DRIVER.CURRENT_SYMBOL;
  if (!ACCEPT_TOKEN(LEFT_BRACKET)) return item;
  if (!read_item_bracket(*item)) return nullptr;
  // A lower bound of 0 means that the first bracket held subscripts, since valid substring bounds
  // start at 1. Only then may a second bracket follow, as in A(2)(1:3).
  if (item->SUBSTRING_LOWER == 0 && ACCEPT_TOKEN(LEFT_BRACKET)) {
    DRIVER.CURRENT_SYMBOL = item->ENTRY;
    if (!ACCEPT_TOKEN(COLON)) {
      std::int32_t lower = 0;
      if (!constant_integer(lower)) return nullptr;
      if (lower < 1 || !ACCEPT_TOKEN(COLON)) {
        DRIVER.CURRENT_SYMBOL = item->ENTRY;
        fail(BAD_SUBSTRING);
        return nullptr;
      }
      item->SUBSTRING_LOWER = lower;
    } else {
      item->SUBSTRING_LOWER = 1;
    }
    if (!read_substring_upper(*item)) return nullptr;
  }
  DRIVER.CURRENT_SYMBOL = item->ENTRY;
  return item;
}

// Gives the item's byte offset from the start of its variable and the length it covers. It can run
// only when bounds and lengths are final, which is why EQUIVALENCE items are evaluated at the end
// of the declarations.
bool CONSTANT_ELEMENT_OFFSET(const STORAGE_ITEM& item, std::int32_t& offset, std::int32_t& length) {
  SYMBOL_ENTRY& name = *item.ENTRY;
  DRIVER.CURRENT_SYMBOL = &name;
  std::int64_t element = 0;
  length = SYMBOL_LENGTH_WORD(name);
  if (item.SUBSCRIPT_COUNT > 0) {
    if (!IS_ARRAY(name)) return fail(NOT_AN_ARRAY);
    const auto d = static_cast<std::int32_t>(name.H4);
    const std::int32_t n = DESCRIPTOR_DIMENSIONS(d);
    if (item.SUBSCRIPT_COUNT == n) {
      // Works from the last dimension to the first, because the first subscript varies fastest.
      // For 4-byte A(0:3,5), the item A(2,3) gives 2 after the second dimension, then 2 * 4 + 2 =
      // 10, so the offset is 40 bytes.
      for (std::int32_t k = n; k >= 1; --k) {
        std::int32_t lower = 0, upper = 0;
        const std::int32_t s = item.SUBSCRIPTS[static_cast<std::size_t>(k - 1)];
        if (!CONSTANT_BOUND_VALUE(LOWER_BOUND_WORD(d, k), lower)) return fail(SUBSCRIPTS_OUT_OF_RANGE);
        const bool upper_known = CONSTANT_BOUND_VALUE(UPPER_BOUND_WORD(d, k), upper);
        // An unknown upper bound is acceptable only in the last dimension. Its extent is never
        // needed, since it multiplies the initial element number 0.
        if (s < lower || (upper_known && s > upper) || (!upper_known && k < n))
          return fail(SUBSCRIPTS_OUT_OF_RANGE);
        const std::int64_t extent = upper_known ? std::int64_t{upper} - lower + 1 : 0;
        element = element * extent + (s - lower);
      }
    } else if (OPTIONS.noansi && item.SUBSCRIPT_COUNT == 1) {
      // With noansi, one subscript on an array of several dimensions counts elements from 1 in
      // storage order, whatever the declared lower bounds are; a message is still given.
      element = item.SUBSCRIPTS[0] - 1;
      REPORT_ERROR(WRONG_BOUND_COUNT);
    } else {
      // The message shows the number of dimensions, which it takes from the accumulator.
      EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(n);
      return fail(SUBSCRIPT_COUNT);
    }
  }
  // An assumed length is a large negative number, so it counts as 1 here.
  std::int64_t bytes = element * std::max(length, 1);
  if (item.SUBSTRING_LOWER != 0) {
    // For CHARACTER*8 C(4), the item C(3)(2:5) starts at 2 * 8 + 1 = 17 and has length 4. With
    // C(3)(2:) the stored 0 becomes 8, giving length 7.
    const std::int32_t upper = item.SUBSTRING_UPPER == 0 ? length : item.SUBSTRING_UPPER;
    if (SYMBOL_TYPE(name) != CHTYPE) return fail(NOT_CHARACTER);
    if (upper < item.SUBSTRING_LOWER) return fail(LOWER_SUBSTRING_RANGE);
    bytes += item.SUBSTRING_LOWER - 1;
    length = upper - item.SUBSTRING_LOWER + 1;
  }
  offset = static_cast<std::int32_t>(bytes);
  return true;
}

// Only records the groups, each as a chain of neighbouring pairs: (A,B,C) yields A with B and B
// with C. Nothing is placed yet, because later declarations may still change types, bounds or
// COMMON membership.
void COMPILE_EQUIVALENCE() {
  bool any_group = false;
  while (ACCEPT_TOKEN(LEFT_BRACKET)) {
    any_group = true;
    STORAGE_ITEM* previous = nullptr;
    for (std::int32_t count = 1;; ++count) {
      STORAGE_ITEM* item = PARSE_STORAGE_ITEM(true);
      if (!item) {
        REPORT_PENDING_MESSAGE();
        return;
      }
      SYMBOL_ENTRY& name = *item->ENTRY;
      // Shared storage can be read or written through another member's name, so each member counts
      // as used and set.
      name.H3A |= H3A_USED | H3A_SET;
      const std::uint32_t usage = SYMBOL_USAGE(name);
      // Only locals and COMMON members have storage that this unit lays out; a dummy argument, for
      // instance, belongs to the caller.
      if (usage != LOCAL_USAGE && usage != COMMON_USAGE) {
        REPORT_FOR(&name, NOT_EQUIVALENCEABLE);
        DRIVER.PENDING_MESSAGE = -NOT_EQUIVALENCEABLE;
        return;
      }
      name.H3 |= H3_DEFINED_OUTSIDE;
      if (previous) {
        auto* pair = NEW_RECORD<EQUIVALENCE_PAIR>(DRIVER.STATEMENT_POOL);
        *pair = {nullptr, DRIVER.STATEMENT_LINE, previous, item};
        if (STMT.EQUIVALENCE_LAST) STMT.EQUIVALENCE_LAST->NEXT = pair;
        else STMT.EQUIVALENCE_FIRST = pair;
        STMT.EQUIVALENCE_LAST = pair;
      }
      previous = item;
      if (ACCEPT_TOKEN(COMMA)) continue;
      // A group needs at least two items, so a closing bracket after the first is an invalid list.
      if (count > 1 && ACCEPT_TOKEN(RIGHT_BRACKET)) break;
      REPORT_ERROR(INVALID_LIST);
      DRIVER.PENDING_MESSAGE = -INVALID_LIST;
      return;
    }
    if (!ACCEPT_TOKEN(COMMA)) break;
  }
  if (!any_group) {
    REPORT_ERROR(AT_STATEMENT_END() ? INCOMPLETE : INVALID_LIST);
    DRIVER.PENDING_MESSAGE = -INVALID_LIST;
  }
}

COMMON_BLOCK_RECORD* UNIT_COMMON_BLOCKS() { return STMT.COMMON_BLOCK_LIST; }

// The order is binding: COMMON rings must exist before equivalences join them, groups must be
// complete before storage marks are set, and the marks decide where local groups go. Blocks are
// finished last, since a joined local may extend them. Only then can the entry code and held
// statements use final addresses.
void END_OF_SPECIFICATIONS() {
  const std::int32_t saved_stkpt = DRIVER.STKPT;
  if (STMT.UNIT_KIND == NO_UNIT_KIND) HEADER_IMPLICIT_MAIN();
  if (STMT.SPECIAL_UNIT) DRIVER.ALL_LOCALS_STATIC = 1;
  check_declarations();
  if (OPTIONS.save) DRIVER.ALL_LOCALS_STATIC = 1;
  lay_out_common_members();
  resolve_equivalences();
  set_storage_marks();
  place_local_groups();
  for (COMMON_BLOCK_RECORD* block = STMT.COMMON_BLOCK_LIST; block; block = block->NEXT) finish_block(*block);
  DRIVER.UNIT_RETURN_LABEL = generated_label(RETURN_LABEL);
  DRIVER.UNIT_ALTERNATE_RETURN_LABEL = generated_label(ALTERNATE_RETURN_LABEL);
  DECLARE_RUNTIME_NAMES();
  EMIT.HERE_SYMBOL = STMT.RUNTIME_ENTRIES[RT_HERE];
  EMIT.REGISTER_INDIRECT_ENTRY = STMT.RUNTIME_ENTRIES[RT_ABSOLUTE];
  if (OPTIONS.optimise) declare_hoist_area();
  EMIT_ROUTINE_ENTRY();
  EMIT_NAMELIST_SETUP();
  // Held DATA statements must see the part as closed, so that an open substring bound takes the
  // name's actual length at once.
  DRIVER.SPEC_PART_OPEN = 0;
  DRIVER.CODE_ADDRESSES_KNOWN = 1;
  compile_held_statements();
  DRIVER.STKPT = saved_stkpt;
  RESET_TREE_HEAPS();
  // The closing statement's label gets its address only now, after the entry code and held
  // statements have been emitted. A jump may arrive there with any register contents, so what is
  // known about registers is dropped.
  if (SYMBOL_ENTRY* label = DRIVER.CURRENT_STATEMENT_LABEL) {
    label->ADDRESS = static_cast<std::uint32_t>(EMIT.CODE_BUFFER.LOCATION);
    RESET_REGISTER_MODEL();
  }
  DRIVER.PENDING_MESSAGE = 0;
  if (DRIVER.LISTING_FIX_POSITION != 0) cad_fix();
  // The reader saved nothing while the declarations were open; the
  // statement that closed them opens the executable part of the queue.
  if (CODEGEN.OPTIMISATION_PASS == 1) SAVE_STATEMENT();
}

}  // namespace korvo
