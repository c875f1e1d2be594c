/*
 * Assembles output text in one shared line, DRIVER.LISTING_LINE, and writes it out as listing
 * records. The writers for numbers, literals and symbols all append through LIST_PUT_TEXT, and
 * LIST_WRITE_LINE then sends the line off and empties it. When a line marked for an address is
 * written before code addresses are known, its file position is kept, and cad_fix later rewrites
 * the listing from there. Source lines are also kept in a shortened form for the console echo used
 * without a listing. After a failed write the unit is closed, and later lines are assembled and
 * dropped.
 */
#include "compiler/driver/listing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/driver/reporter.h"
#include "compiler/driver/tokens.h"
#include "compiler/emit/object_output.h"
#include "platform/console.h"
#include "platform/files.h"

namespace korvo {
namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// Fills the digits from the right, so small values get leading zeros and higher digits that do not
// fit are dropped: 0x12345 in four digits gives 2345.
void put_hex(std::uint32_t value, int digits) {
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = HEX_DIGITS[value & 0xF];
  LIST_PUT_TEXT(text);
}

// The E form: six significant digits, the rest dropped.
void put_real(long double value) {
  // Zero and infinity must be out of the way before the scaling loops, which would multiply the
  // one and divide the other for ever. Negative zero also compares equal to 0 and prints without a
  // sign.
  if (value == 0) {
    LIST_PUT_TEXT("0.0");
    return;
  }
  if (std::isnan(value)) {
    LIST_PUT_TEXT("NaN");
    return;
  }
  if (value < 0) {
    LIST_PUT_TEXT("-");
    value = -value;
  }
  if (std::isinf(value)) {
    LIST_PUT_TEXT("Infinity");
    return;
  }
  // The loops bring the mantissa to 18 digits before the point, in steps of 10^20 first and then
  // of 10. For 1.5 it is multiplied by 10 seventeen times to 1.5e17 while the exponent falls from
  // 17 to 0, which prints as 1.50000E+0.
  int exponent = 17;  // value = mantissa * 10^(exponent - 17)
  long double mantissa = value;
  while (mantissa >= 1e39L) mantissa /= 1e20L, exponent += 20;
  while (mantissa < 0.1L) mantissa *= 1e20L, exponent -= 20;
  while (mantissa >= 1e18L) mantissa /= 10, ++exponent;
  while (mantissa < 1e17L) mantissa *= 10, --exponent;
  auto digits = static_cast<unsigned long long>(std::llroundl(mantissa));
  // Rounding can carry a mantissa just below 10^18 up to 19 digits; dividing once more keeps the
  // first digit in step with the exponent.
  if (digits >= 1000000000000000000ULL) digits /= 10, ++exponent;
  std::string text = std::to_string(digits);
  LIST_PUT_TEXT(text.substr(0, 1));
  LIST_PUT_TEXT(".");
  LIST_PUT_TEXT(text.substr(1, 5));
  LIST_PUT_TEXT(exponent < 0 ? "E-" : "E+");
  LIST_PUT_TEXT(std::to_string(exponent < 0 ? -exponent : exponent));
}

// Copies the literal's bytes from where H4 points, so they need no particular alignment. A literal
// without bytes reads as zero.
template <class Value>
Value literal_value(const SYMBOL_ENTRY& entry) {
  Value value{};
  const auto* bytes = POINTER_OF<const unsigned char>(entry.H4);
  if (bytes) std::memcpy(&value, bytes, sizeof value);
  return value;
}

template <class Part>
void put_complex(const SYMBOL_ENTRY& entry) {
  auto parts = literal_value<std::array<Part, 2>>(entry);
  LIST_PUT_TEXT(" (");
  put_real(parts[0]);
  LIST_PUT_TEXT(",");
  put_real(parts[1]);
  LIST_PUT_TEXT(")");
}

void put_literal(const SYMBOL_ENTRY& entry) {
  LIST_PUT_TEXT("=");
  switch (SYMBOL_TYPE(entry)) {
    case I2TYPE:
    case L2TYPE:
      LIST_PUT_INT4(literal_value<std::int16_t>(entry));
      LIST_PUT_TEXT(" (Short)");
      return;
    case I4TYPE:
    case L4TYPE:
      LIST_PUT_INT4(literal_value<std::int32_t>(entry));
      LIST_PUT_TEXT(" (Long)");
      return;
    case R4TYPE:
      LIST_PUT_REAL4(literal_value<float>(entry));
      LIST_PUT_TEXT(" (Short)");
      return;
    case R8TYPE:
      LIST_PUT_REAL8(literal_value<double>(entry));
      LIST_PUT_TEXT(" (Long)");
      return;
    case C8TYPE: put_complex<float>(entry); return;
    case C16TYPE: put_complex<double>(entry); return;
    case CHTYPE: {
      const char* text = POINTER_OF<const char>(entry.H4);
      // At most 20 characters of a character literal are shown, and a negative length counts as 0.
      std::size_t length = entry.CHLEN < 0 ? 0 : static_cast<std::size_t>(std::min<Word>(entry.CHLEN, 20));
      LIST_PUT_TEXT("'");
      if (text) LIST_PUT_BYTES(text, length);
      LIST_PUT_TEXT("'");
      return;
    }
    default:
      LIST_PUT_INT4(literal_value<std::int8_t>(entry));
      LIST_PUT_TEXT(" (Byte)");
      return;
  }
}

bool is_numeric_literal(const SYMBOL_ENTRY& entry) {
  return (entry.KIND & KIND_MASK) == LITERAL_KIND && SYMBOL_TYPE(entry) != CHTYPE;
}

// A name ends at its first blank, so padding is not printed; a name without blanks is printed
// whole.
void put_name(const char* text) {
  if (!text) return;
  std::string_view name(text);
  LIST_PUT_TEXT(name.substr(0, name.find(' ')));
}

// Listing a temporary is not free of side effects: one without an address is given storage here,
// so that there is an address to print.
void put_temporary(std::string_view prefix, SYMBOL_ENTRY& entry) {
  if (ADDRESS_UNASSIGNED(entry.ADDRESS)) ALLOCATE_STORAGE(entry);
  LIST_PUT_TEXT(prefix);
  LIST_PUT_HEX4(entry.ADDRESS);
}

void describe(SYMBOL_ENTRY& entry);

// The NAME word of these kinds is a pointer to another entry, not text. That entry goes back
// through describe, so captions can build up in front of the final name.
void describe_referred(std::string_view caption, const SYMBOL_ENTRY& entry) {
  LIST_PUT_TEXT(caption);
  auto* referred = POINTER_OF<SYMBOL_ENTRY>(entry.NAME);
  if (referred) describe(*referred);
  else LIST_PUT_TEXT("-");
}

void describe(SYMBOL_ENTRY& entry) {
  switch (entry.KIND & KIND_MASK) {
    case NAME_KIND: put_name(SYMBOL_NAME_TEXT(entry)); return;
    case LABEL_KIND:
      LIST_PUT_TEXT("Label ");
      LIST_PUT_INT4(static_cast<std::int32_t>(entry.NAME));
      return;
    case VALUE_TEMPORARY_KIND: put_temporary("T#", entry); return;
    case LITERAL_KIND: put_literal(entry); return;
    case CHARACTER_LENGTH_KIND: describe_referred("Character length of ", entry); return;
    case STATEMENT_TEMPORARY_KIND: put_temporary("Q#", entry); return;
    case LOOP_TEMPORARY_KIND: put_temporary("V#", entry); return;
    case ADDRESS_KIND: describe_referred("Address of ", entry); return;
    case ALTERNATE_ADDRESS_KIND: describe_referred("Alternate address of ", entry); return;
    case ALIAS_KIND: {
      auto* aliased = POINTER_OF<SYMBOL_ENTRY>(entry.H4);
      if (aliased) put_name(SYMBOL_NAME_TEXT(*aliased));
      return;
    }
    default: break;
  }
  // Kinds 8 and 13 are recognised by the whole kind word.
  if (entry.KIND == NUMBERED_TEMPORARY_KIND) {
    LIST_PUT_TEXT("S#");
    LIST_PUT_HEX4(entry.ADDRESS);
  } else if (entry.KIND == FREE_VALUE_TEMPORARY_KIND) {
    LIST_PUT_TEXT("Unassigned temporary variable");
  } else {
    LIST_PUT_TEXT("Unidentified table entry - type ");
    LIST_PUT_INT4(entry.KIND);
  }
}

void write_record(std::string_view record) {
  if (int status = platform::WRITEFA(DRIVER.LISTING_UNIT, record)) LISTING_WRITE_FAILED(status);
}

}  // namespace

// Text beyond 200 characters is cut off without notice, so callers need not check the room left.
void LIST_PUT_TEXT(std::string_view text) {
  std::string& line = DRIVER.LISTING_LINE;
  if (line.size() >= LISTING_LINE_SIZE) return;
  line.append(text.substr(0, LISTING_LINE_SIZE - line.size()));
}

void LIST_PUT_BYTES(const char* bytes, std::size_t count) { LIST_PUT_TEXT(std::string_view(bytes, count)); }
void LIST_PUT_INT2(std::int16_t value) { LIST_PUT_INT4(value); }
void LIST_PUT_SHORT(std::int16_t value) { LIST_PUT_INT4(value); }
void LIST_PUT_INT4(std::int32_t value) { LIST_PUT_TEXT(std::to_string(value)); }

// Pads only: a line already at or past the column is left as it is, and the next text follows
// directly.
void LIST_PAD_TO_COLUMN(std::size_t column) {
  column = std::min(column, LISTING_LINE_SIZE);
  if (DRIVER.LISTING_LINE.size() < column) DRIVER.LISTING_LINE.resize(column, ' ');
}

void LIST_PUT_TOKENS(std::span<const Word> tokens) {
  for (Word token : tokens) {
    if (token == CONCATENATION_TOKEN) LIST_PUT_TEXT("//");
    else LIST_PUT_TEXT(std::string(1, TOKEN_CHARACTER(token)));
  }
}

void LIST_PUT_REAL4(float value) { put_real(value); }
void LIST_PUT_REAL8(double value) { put_real(value); }
void LIST_PUT_HEX2(std::uint32_t value) { put_hex(value, 2); }
void LIST_PUT_HEX4(std::uint32_t value) { put_hex(value, 4); }
void LIST_PUT_HEX8(std::uint32_t value) { put_hex(value, 8); }

void LIST_PUT_COMMENT(std::string_view text) { LIST_PUT_TEXT(text.substr(0, text.find('|'))); }

// Indents by 22 blanks, then pads the name to 12 characters; a longer name is written in full and
// pushes later text right.
void LIST_PUT_NAME12(std::string_view text) {
  LIST_PUT_TEXT(std::string(22, ' '));
  LIST_PUT_TEXT(text);
  if (text.size() < 12) LIST_PUT_TEXT(std::string(12 - text.size(), ' '));
}

void LIST_PUT_SYMBOL(SYMBOL_ENTRY* entry) {
  if (!entry) {
    LIST_PUT_TEXT("-");
    return;
  }
  describe(*entry);
  if (OPTIONS.vp_print && !is_numeric_literal(*entry)) {
    LIST_PUT_TEXT("  (Vpoint = ");
    LIST_PUT_HEX8(static_cast<std::uint32_t>(WORD_OF(entry)));
    LIST_PUT_TEXT(")");
  }
}

// The mark stays set until a line is really written with the offset option on; lines dropped for
// want of a listing do not use it up.
void MARK_ADDRESS_COLUMN() { DRIVER.ADDRESS_COLUMN_PENDING = 1; }

void LIST_WRITE_LINE() {
  if (OPTIONS.listing && DRIVER.LISTING_UNIT != platform::CLOSED_UNIT) {
    if (DRIVER.ADDRESS_COLUMN_PENDING && OPTIONS.offset) {
      DRIVER.ADDRESS_COLUMN_PENDING = 0;
      if (DRIVER.CODE_ADDRESSES_KNOWN) {
        LIST_PAD_TO_COLUMN(94);
        LIST_PUT_TEXT("AT ");
        LIST_PUT_HEX4(static_cast<std::uint32_t>(EMIT.CODE_BUFFER.LOCATION - EMIT.UNIT_CODE_START));
      } else {
        // The position is taken before the record is written, so it is where this record starts
        // and cad_fix can read it back and put the address on it.
        platform::RFPOS(DRIVER.LISTING_UNIT, DRIVER.LISTING_FIX_POSITION);
      }
    }
    write_record(DRIVER.LISTING_LINE);
  }
  // Emptied even when nothing was written, or the next line would be appended to this one.
  DRIVER.LISTING_LINE.clear();
}

void LIST_SOURCE_LINE(std::string_view raw_text) {
  std::string prefix(12, ' ');
  if (DRIVER.SOURCE_UNIT == MACRO_EXPANSION_UNIT) {
    prefix[1] = 'M';
  } else if (DRIVER.INCLUDE_LEVEL > 0) {
    std::string level = DRIVER.INCLUDE_LEVEL > 99 ? "**" : std::to_string(100 + DRIVER.INCLUDE_LEVEL).substr(1);
    prefix.replace(0, 3, level + "/");
  }
  prefix.replace(3, 4, std::to_string(10000 + DRIVER.SOURCE_LINE_NUMBER % 10000).substr(1));
  if (STMT.BLOCK_DEPTH != 0)
    prefix.replace(7, 3, STMT.BLOCK_DEPTH > 99 ? ".**" : "." + std::to_string(100 + STMT.BLOCK_DEPTH).substr(1));
  LIST_PUT_TEXT(prefix);
  LIST_PUT_TEXT(raw_text);

  std::vector<std::string>& kept = DRIVER.KEPT_SOURCE_LINES;
  // With several sources to compile, the kept lines open with the source's name, which takes one
  // of the 20 places. FILE_INDEX counts from 1.
  if (kept.empty() && DRIVER.SOURCES_TO_COMPILE > 1 && DRIVER.FILE_INDEX >= 1 &&
      static_cast<std::size_t>(DRIVER.FILE_INDEX) <= DRIVER.SOURCE_FILE_LIST.size())
    kept.push_back((DRIVER.SOURCE_FILE_LIST[static_cast<std::size_t>(DRIVER.FILE_INDEX) - 1].SOURCE + ":")
                       .substr(0, KEPT_LINE_SIZE));
  bool comment = !raw_text.empty() && (raw_text[0] == '*' || raw_text[0] == 'c' || raw_text[0] == 'C');
  // The first lines since the last clearing are kept and later ones are dropped once the limit is
  // reached; comment lines take no place.
  if (!comment && kept.size() < MAX_KEPT_LINES)
    kept.push_back((prefix.substr(3, 4) + ") " + std::string(raw_text)).substr(0, KEPT_LINE_SIZE));
  LIST_WRITE_LINE();
}

void CLEAR_KEPT_SOURCE_LINES() { DRIVER.KEPT_SOURCE_LINES.clear(); }

void ECHO_ERROR_LINE() {
  if (!DRIVER.LISTING_OFF) return;
  for (const std::string& line : DRIVER.KEPT_SOURCE_LINES) platform::COU(line);
  // Cleared after the echo so that a second message does not show the same lines again.
  DRIVER.KEPT_SOURCE_LINES.clear();
}

namespace {

// The listing's unit is closed by now: the message would otherwise go to
// the listing too.
void listing_lost(int status) {
  if (!OPTIONS.append_list) platform::ERASE(DRIVER.LISTING_NAME);
  platform::PRERR(status, DRIVER.LISTING_NAME);
  SET_MESSAGE_NAME_TEXT(DRIVER.LISTING_NAME);
  REPORT_TEXT_MESSAGE("Listing file %3cannot be written");
}

}  // namespace

void LISTING_WRITE_FAILED(int status) {
  // A closed unit means the listing was never open or has been given up, so a repeated failure
  // brings no second message.
  if (DRIVER.LISTING_UNIT == platform::CLOSED_UNIT) return;
  platform::CLOSEF(DRIVER.LISTING_UNIT);
  listing_lost(status);
}

void CLOSE_LISTING() {
  if (DRIVER.LISTING_UNIT == platform::CLOSED_UNIT) return;
  if (int status = platform::CLOSEF(DRIVER.LISTING_UNIT)) listing_lost(status);
}

void cad_fix() {
  std::int64_t fix_position = DRIVER.LISTING_FIX_POSITION;
  if (fix_position == 0 || !OPTIONS.listing || DRIVER.LISTING_UNIT == platform::CLOSED_UNIT) return;
  // Cleared before the rewriting starts, so a further call does nothing until another position has
  // been recorded.
  DRIVER.LISTING_FIX_POSITION = 0;
  std::vector<std::string> records;
  if (int status = platform::FPOS(DRIVER.LISTING_UNIT, fix_position)) {
    LISTING_WRITE_FAILED(status);
    return;
  }
  // All records to the end are read before the first is written back, since rewriting starts at
  // the same position and goes over them.
  for (std::string record; platform::READFA(DRIVER.LISTING_UNIT, record) >= 0;) records.push_back(record);
  if (int status = platform::FPOS(DRIVER.LISTING_UNIT, fix_position)) {
    LISTING_WRITE_FAILED(status);
    return;
  }
  // A line may be half assembled when this is called; it is set aside, because the records pass
  // through the same buffer, and put back at the end.
  std::string held_line = std::move(DRIVER.LISTING_LINE);
  DRIVER.LISTING_LINE.clear();
  // Only the first record gets the address column, as LIST_WRITE_LINE clears the mark there.
  // CODE_ADDRESSES_KNOWN must be set by now, or the position would just be recorded again.
  DRIVER.ADDRESS_COLUMN_PENDING = 1;
  for (const std::string& record : records) {
    LIST_PUT_TEXT(record);
    LIST_WRITE_LINE();
  }
  DRIVER.LISTING_LINE = std::move(held_line);
}

}  // namespace korvo
