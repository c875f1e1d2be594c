/*
 * Keeps statement labels and compiler-made labels as symbol entries, and joins jumps to the places
 * they lead to. A lookup or a generated entry sets CURRENT_SYMBOL and SYMBOL_WAS_NEW; then
 * reference() records and checks a use, or place() gives the label its position. Fields emitted
 * before the position is known wait in a chain that starts in the label's H5 and runs through the
 * code and data images, and attach() has them filled. H3 holds what is known of the label's uses
 * and H3A its lookup and jump marks.
 */
#include "compiler/driver/labels.h"

#include <string>

#include "compiler/codegen/code_generator.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/cross_references.h"
#include "compiler/driver/numeric_constants.h"
#include "compiler/driver/listing.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/buffers.h"
#include "compiler/emit/instruction_encoder.h"

namespace korvo {
namespace {

// Message numbers for REPORT_ERROR.
constexpr std::int32_t ALREADY_DEFINED = 17;
constexpr std::int32_t INVALID_LABEL = 81;
constexpr std::int32_t NON_EXECUTABLE_LABEL = 155;
constexpr std::int32_t JUMP_INTO_BLOCK = 158;
constexpr std::int32_t ELSE_LABEL_REFERENCED = 160;
constexpr std::int32_t OWN_LABEL_REFERENCED = 161;
constexpr std::int32_t NOT_A_FORMAT_LABEL = 239;
constexpr std::int32_t REFERENCED_BEFORE_SKIPPED_DEFINITION = 252;
constexpr std::int32_t END_WHILE_LABEL_REFERENCED = 337;
constexpr std::int32_t EXECUTABLE_LABEL_AS_FORMAT = 339;

// Says which labels finish_lookup marks as hidden; ABOVE_9999 hides those beyond
// LAST_CROSS_REFERENCED_LABEL.
enum class Hide { NO, ABOVE_9999, ALWAYS };

// For a label, NAME holds the number itself.
std::int32_t label_number(const SYMBOL_ENTRY& label) { return static_cast<std::int32_t>(label.NAME); }

std::int32_t location() { return EMIT.CODE_BUFFER.LOCATION; }

bool in_pass_one_labels(Word number) {
  for (REF_LABEL_NODE* node = DRIVER.PASS_ONE_LABELS; node; node = node->NEXT)
    if (node->NUMBER == number) return true;
  return false;
}

// Sets just the fields that reset_label leaves alone; the caller must still give the number and
// reset the rest.
SYMBOL_ENTRY* new_label_entry() {
  auto* label = NEW_RECORD<LABEL_ENTRY>(DRIVER.UNIT_POOL);
  label->KIND = LABEL_KIND;
  label->CHLEN = 0;
  label->LINK = nullptr;
  return label;
}

// A label starts afresh; in the code pass of an optimised unit a jump may
// arrive at it unless the first pass found none.
void reset_label(SYMBOL_ENTRY& label) {
  // Clearing H5 empties the chain of waiting fields. KIND, NAME and LINK stay, so the entry keeps
  // its place in its list. NAME must be set before the call, because the pass-one test reads it.
  label.H3 = 0;
  label.H3A = 0;
  label.H4 = 0;
  label.H5 = 0;
  label.ADDRESS = UNASSIGNED_ADDRESS;
  if (CODEGEN.OPTIMISATION_PASS == 2 && !in_pass_one_labels(label.NAME)) label.H3A |= LABEL_JUMPS_ARRIVE;
}

void finish_lookup(SYMBOL_ENTRY& label, Hide hide) {
  if (hide == Hide::ALWAYS || (hide == Hide::ABOVE_9999 && label_number(label) > LAST_CROSS_REFERENCED_LABEL))
    label.H3A |= H3A_HIDDEN;
  if (OPTIONS.xref) RECORD_XREF_USE();
}

// The label of the number in the accumulator, found or made in its chain.
SYMBOL_ENTRY& lookup_label(Hide hide) {
  auto number = static_cast<std::int32_t>(EXPR.CONSTANT_ACCUMULATOR.WORDS[0]);
  // The chain is the low byte of number * 101: label 10 gives 1010, hence chain 242. The product
  // is formed in 64 bits because it would overflow 32 from 21,262,215 on.
  auto chain = static_cast<std::uint32_t>(static_cast<std::int64_t>(number) * 101 & 0xFF);
  SYMBOL_ENTRY* label = FIND_IN_CHAIN(chain, [number](const SYMBOL_ENTRY& e) {
    return (e.KIND & KIND_MASK) == LABEL_KIND && e.NAME == number;
  });
  DRIVER.SYMBOL_WAS_NEW = label == nullptr;
  if (!label) {
    label = new_label_entry();
    LINK_INTO_CHAIN(*label, chain);
    label->NAME = number;
    reset_label(*label);
  } else if (label->H3A & LABEL_RESET_AT_LOOKUP) {
    // An old entry is cleared for use again, but SYMBOL_WAS_NEW stays 0 for it.
    reset_label(*label);
  }
  DRIVER.CURRENT_SYMBOL = label;
  finish_lookup(*label, hide);
  return *label;
}

// A generated label: a free entry of FREE_LABEL_LIST, or a new one put there.
SYMBOL_ENTRY& generated_label(bool reuse) {
  SYMBOL_ENTRY* label = nullptr;
  if (reuse) {
    // Entries stay on this list while in use; their KIND tells whether they are free.
    for (SYMBOL_ENTRY* free = DRIVER.FREE_LABEL_LIST; free && !label; free = free->LINK)
      if ((free->KIND & KIND_MASK) == FREE_LABEL_KIND) label = free;
  }
  if (!label) {
    label = new_label_entry();
    // Without reuse the label never joins the list, so it is not handed out again.
    if (reuse) {
      label->LINK = DRIVER.FREE_LABEL_LIST;
      DRIVER.FREE_LABEL_LIST = label;
    }
  }
  DRIVER.SYMBOL_WAS_NEW = 1;
  label->KIND = LABEL_KIND;
  // A reused entry gets a new number too. It is not put into a hash chain, so lookup_label can't
  // find it by that number.
  label->NAME = DRIVER.GENERATED_LABEL_COUNTER++;
  reset_label(*label);
  DRIVER.CURRENT_SYMBOL = label;
  finish_lookup(*label, Hide::ALWAYS);
  return *label;
}

// Block-closed and skipped labels: where a jump to them comes from decides
// whether it is allowed. Labels that the block compilers closed carry 0x8000
// beside 0x4 or 0x8; those on statements that conditional compilation
// skipped carry bit 31.
void check_jump_into_block(std::uint32_t v, bool reported_non_executable) {
  // A label that belongs to an ELSE is left to its own message below.
  if ((v & (LABEL_OF_ELSE | LABEL_IN_CLOSED_BLOCK)) == LABEL_IN_CLOSED_BLOCK) {
    if (v & LABEL_JUMPS_IN_WARN) DRIVER.MESSAGE_AS_WARNING = 1;
    REPORT_ERROR(JUMP_INTO_BLOCK);
  }
  if (v & LABEL_OF_END_WHILE) {
    REPORT_ERROR(END_WHILE_LABEL_REFERENCED);
    return;
  }
  if (v & LABEL_OF_ELSE) REPORT_ERROR(ELSE_LABEL_REFERENCED);
  // The remaining case, a label that can't be executed, is reported here unless check_reference
  // has already done so.
  if (!(v & (LABEL_OF_ELSE | LABEL_IN_CLOSED_BLOCK)) && !reported_non_executable)
    REPORT_ERROR(NON_EXECUTABLE_LABEL);
}

void check_reference(SYMBOL_ENTRY& label, std::uint32_t& v) {
  // H4 keeps the code position where the label was first met, by a use or by its placing,
  // whichever came first.
  if (!(v & LABEL_FIRST_POSITION_KNOWN)) {
    label.H4 = location();
    v |= LABEL_FIRST_POSITION_KNOWN;
  }
  if (&label == DRIVER.CURRENT_STATEMENT_LABEL) REPORT_ERROR(OWN_LABEL_REFERENCED);
  if (DRIVER.FORMAT_LABEL_EXPECTED) {
    // A label already placed must be a FORMAT's. One not yet placed is judged by its earlier uses:
    // GO TO 20 followed by a format reference to 20 gives message 339.
    bool placed = !ADDRESS_UNASSIGNED(label.ADDRESS);
    if (placed && !(v & LABEL_OF_FORMAT))
      REPORT_ERROR(NOT_A_FORMAT_LABEL);
    else if (!placed &&
             ((v & LABEL_ENDS_DO_LOOP) || (v & (LABEL_JUMPED_TO | LABEL_OF_FORMAT)) == LABEL_JUMPED_TO))
      REPORT_ERROR(EXECUTABLE_LABEL_AS_FORMAT);
    // Leaving here keeps a format reference from being marked as a jump.
    return;
  }
  bool non_executable = (v & LABEL_OF_FORMAT) != 0;
  if (non_executable) REPORT_ERROR(NON_EXECUTABLE_LABEL);
  v |= LABEL_REFERENCED | LABEL_JUMPED_TO;
  if (v & (LABEL_SKIPPED_BY_CIF | LABEL_REFERENCES_CHECKED)) check_jump_into_block(v, non_executable);
}

// The statement being compiled refers to the label.
void reference(SYMBOL_ENTRY& label, bool was_new) {
  // The flags are changed in this copy and stored at the end; check_reference works on the same
  // copy.
  std::uint32_t v = label.H3;
  if (was_new) {
    label.ADDRESS = UNASSIGNED_ADDRESS;
    if (DRIVER.FORMAT_LABEL_EXPECTED) v = LABEL_OF_FORMAT;
  }
  v |= LABEL_REFERENCED;
  // NO_LABEL_CHECK covers a single reference and is cleared by it, while LABEL_CHECKS_OFF stays as
  // set.
  if (DRIVER.NO_LABEL_CHECK || DRIVER.LABEL_CHECKS_OFF)
    DRIVER.NO_LABEL_CHECK = 0;
  else
    check_reference(label, v);
  label.H3 = v;
  if (!DRIVER.NO_JUMP_MARK) label.H3A |= LABEL_JUMPS_ARRIVE;
}

// The listing line of a label placed: a compiler-made one as the code goes
// out ("Label 100001"), and every label, the user's too, as the peephole
// queue is encoded ("Label     10").
void list_label_line(SYMBOL_ENTRY& label, bool queued) {
  if (!EMIT.CODE_LISTING_ON || CODEGEN.OPTIMISATION_PASS == 1) return;
  LIST_PUT_TEXT(std::string(20, ' '));
  if (queued) {
    LIST_PUT_TEXT("Label     ");
    LIST_PUT_INT4(label_number(label));
  } else {
    LIST_PUT_SYMBOL(&label);
  }
  MARK_ADDRESS_COLUMN();
  // The label stands where the next instruction goes, also in the entry
  // sequence, whose other lines are fixed up when the unit's code starts.
  const std::int32_t addresses_known = DRIVER.CODE_ADDRESSES_KNOWN;
  DRIVER.CODE_ADDRESSES_KNOWN = 1;
  LIST_WRITE_LINE();
  DRIVER.CODE_ADDRESSES_KNOWN = addresses_known;
}

// Attaches the label to the current code position. Answers false when the
// label was placed already (message 17).
bool attach(SYMBOL_ENTRY& label, bool was_new, bool queued = false) {
  // A user's label becomes the current statement's label, which check_reference uses to catch a
  // statement that refers to itself.
  if (queued || label_number(label) > LAST_USER_LABEL)
    list_label_line(label, queued);
  else
    DRIVER.CURRENT_STATEMENT_LABEL = &label;
  if (!was_new) {
    // The label keeps its first position, and no waiting field is touched.
    if (!ADDRESS_UNASSIGNED(label.ADDRESS)) {
      REPORT_ERROR(ALREADY_DEFINED);
      return false;
    }
    // The label was used earlier but now stands on a skipped statement; it is reported and still
    // given a position.
    if (DRIVER.CIF_SKIP_LEVEL != 0) REPORT_ERROR(REFERENCED_BEFORE_SKIPPED_DEFINITION);
  }
  if (!(label.H3 & LABEL_FIRST_POSITION_KNOWN)) {
    label.H4 = location();
    label.H3 |= LABEL_FIRST_POSITION_KNOWN;
  }
  FILL_LABEL_FIELDS(label, location());
  label.ADDRESS = static_cast<std::uint32_t>(location());
  return true;
}

void place(SYMBOL_ENTRY& label, bool was_new) {
  if (label.H3A & LABEL_RESET_AT_LOOKUP) {
    reset_label(label);
    finish_lookup(label, Hide::NO);
  }
  if (OPTIONS.xref) RECORD_XREF_DEFINITION();
  DRIVER.LABEL_PLACED = 1;
  // With the queue on, the position isn't final: PLACE_QUEUED_LABEL attaches the label later.
  if (EMIT.PEEPHOLE_QUEUE_ON)
    QUEUE_LABEL_HERE();
  else if (!attach(label, was_new))
    return;
  // Numbers between the user's range and the generated range take neither branch below.
  std::int32_t number = label_number(label);
  if (number >= FIRST_GENERATED_LABEL) {
    if (!was_new) {
      RESET_REGS_AT_LABEL(static_cast<LABEL_ENTRY&>(label).REGISTER_SNAPSHOT.data(), 0);
      // A queued label isn't freed, since its entry is still needed when the queue is encoded.
      if (!EMIT.PEEPHOLE_QUEUE_ON) label.KIND = FREE_LABEL_KIND;  // NEW_FORWARD_LABEL may reuse it
    } else if ((label.H3A & LABEL_JUMPS_ARRIVE) || CODEGEN.OPTIMISATION_PASS != 2) {
      // Jumps may arrive with other register contents, so nothing is assumed. In the code pass
      // this is skipped for a label at which no jump arrives.
      RESET_REGISTER_MODEL();
    }
  } else if (number <= LAST_USER_LABEL) {
    if (DRIVER.CIF_SKIP_LEVEL != 0) label.H3 |= LABEL_SKIPPED_BY_CIF;
    // The list of the block's labels is linked through CHLEN, because LINK already serves the hash
    // chain.
    label.CHLEN = WORD_OF(DRIVER.BLOCK_LABEL_LIST);
    DRIVER.BLOCK_LABEL_LIST = &label;
  }
}

}  // namespace

void FIND_LABEL_ENTRY() {
  SYMBOL_ENTRY& label = lookup_label(Hide::ABOVE_9999);
  reference(label, DRIVER.SYMBOL_WAS_NEW);
}

void DEFINE_STATEMENT_LABEL() {
  SYMBOL_ENTRY& label = lookup_label(Hide::ABOVE_9999);
  place(label, DRIVER.SYMBOL_WAS_NEW);
}

void READ_LABEL_REFERENCE() {
  SCAN_DIGITS();
  auto number = static_cast<std::int32_t>(EXPR.CONSTANT_ACCUMULATOR.WORDS[0]);
  // The range is checked before the lookup, so a bad number makes no entry.
  if (number < 1 || number > LAST_USER_LABEL) {
    REPORT_ERROR(INVALID_LABEL);
    return;
  }
  SYMBOL_ENTRY& label = lookup_label(Hide::NO);
  reference(label, DRIVER.SYMBOL_WAS_NEW);
}

// Takes a new entry each time, where the next two may take over a free one.
void NEW_LABEL_FRESH() { reference(generated_label(false), true); }
void NEW_FORWARD_LABEL() { reference(generated_label(true), true); }
void NEW_LABEL_HERE() { place(generated_label(true), true); }

// Treats the label as known, whatever SYMBOL_WAS_NEW says; PLACE_LABEL relies on that flag, so it
// must still belong to CURRENT_SYMBOL.
void PLACE_OLD_LABEL() { place(*DRIVER.CURRENT_SYMBOL, false); }

void PLACE_QUEUED_LABEL(SYMBOL_ENTRY& label) { attach(label, false, true); }
void PLACE_LABEL() { place(*DRIVER.CURRENT_SYMBOL, DRIVER.SYMBOL_WAS_NEW); }

void FILL_LABEL_FIELDS(SYMBOL_ENTRY& label, std::int32_t address) {
  // Each waiting field holds the link to the next one, and its absolute bit describes the field
  // itself. With H5 = 200, 100 stored at 200 and 0 at 100, a label at 260 puts 56 into the first
  // and 156 into the second.
  auto link = static_cast<std::uint32_t>(label.H5);
  while (link != 0) {
    ImageBuffer& image = (link & LABEL_LINK_IN_DATA) ? EMIT.DATA_BUFFER : EMIT.CODE_BUFFER;
    auto position = static_cast<std::int32_t>(link & LABEL_LINK_POSITION);
    // Read before the field is overwritten, or the rest of the chain would be lost.
    std::uint32_t waiting = READ_IMAGE_WORD(image, position);
    // A relative field counts from the end of its own 4 bytes, hence the 4 taken off.
    std::uint32_t value = (waiting & LABEL_LINK_ABSOLUTE)
                              ? static_cast<std::uint32_t>(address)
                              : static_cast<std::uint32_t>(address - position - 4);
    WRITE_IMAGE_WORD(image, position, value);
    link = waiting & ~LABEL_LINK_ABSOLUTE;
  }
}

}  // namespace korvo
