// The FORMAT statement, and the formats that input/output statements write
// as character constants: the text of a format, from its "(" to the
// matching ")", becomes an encoded format of 16-bit words placed in the code
// right behind a jump that skips them. A FORMAT label's address is the
// address of that jump; the run-time library finds the words behind it.
//
// Every item of the encoded format is a header word, the item code plus 64
// times the item's words (the header included), followed by its operands:
//
//   1 A[w]: r, w (0 when absent)       14 Nw, Bw[.m]: r, w [, m]
//   2 BN, 3 BZ                           15 Ow[.m], 29 Zw[.m]: r, w [, m]
//   4-7 Dw.d Ew.d[Ee] Fw.d Gw.d[Ee]:     16 kP: k
//       r, w, d [, e]                    17 SS, 18 SP, 19 S
//   8 nH or 'text', 27 B'text':          20 Tc, 21 TLc, 22 TRc: the column or count
//       n, then the characters two to    23 the final ")": words from the reversion
//       a word, the first in the low         group's "(" item to this item
//       byte                             24 nX: n
//   9 Iw[.m]: r, w [, m]                 25 "(": r, nesting level (1 outside)
//   10 "/"...: the number of slashes     26 ")" of an inner group: words back to its "("
//   11 ":"    12 Lw: r, w                28 "\" or "$"
//   30-32 ITUw[.m] ITLw[.m] ITCw[.m]: r, w [, m]
//
// The format is read from token words: those of a FORMAT statement, where a
// quoted text or a Hollerith constant stands between two quote tokens, or
// the characters of a character constant in the constant pool, where a
// quote is a plain character that a doubled quote stands for and nH is read
// here. Blanks count only inside texts.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/listing.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/tokens.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/stmt/io_statements.h"
#include "compiler/stmt/statement_compilers.h"
#include "compiler/stmt/statement_tokens.h"

namespace korvo {
namespace {

constexpr std::int32_t INCOMPLETE_HOLLERITH = 6;
constexpr std::int32_t MISSING_OPEN_BRACKET = 26;
constexpr std::int32_t EXPONENT_AFTER_WRONG_DESCRIPTOR = 182;  // "Missing separator"
constexpr std::int32_t MISSING_SEPARATOR = 182;
constexpr std::int32_t INVALID_FORMAT = 210;
constexpr std::int32_t ZERO_NOT_ALLOWED = 216;
constexpr std::int32_t REPEAT_NOT_ALLOWED = 217;
constexpr std::int32_t DIGITS_EXPECTED = 218;
constexpr std::int32_t POINT_MISSING = 219;
constexpr std::int32_t MISSING_SEPARATORS_COUNTED = 220;
constexpr std::int32_t UNIDENTIFIED_DESCRIPTOR = 221;
constexpr std::int32_t INVALID_APOSTROPHE_EDITING = 250;
constexpr std::int32_t INVALID_DESCRIPTOR = 292;
constexpr std::int32_t SECOND_DOLLAR = 313;
constexpr std::int32_t ZERO_OR_SIGNED_REPEAT = 330;
constexpr std::int32_t OUTSIDE_16_BITS = 331;
constexpr std::int32_t INVALID_ANGLE_EXPRESSION = 332;
constexpr std::int32_t ANGLE_EXTENSION = 333;
constexpr std::int32_t FIELD_OF_ASTERISKS = 348;

constexpr std::int32_t JMP = 168;

// Item codes.
enum FormatCode : std::int32_t {
  A_EDIT = 1, BN_EDIT = 2, BZ_EDIT = 3, D_EDIT = 4, E_EDIT = 5, F_EDIT = 6, G_EDIT = 7,
  TEXT_EDIT = 8, I_EDIT = 9, SLASH_EDIT = 10, COLON_EDIT = 11, L_EDIT = 12, B_EDIT = 14,
  O_EDIT = 15, P_EDIT = 16, SS_EDIT = 17, SP_EDIT = 18, S_EDIT = 19, T_EDIT = 20,
  TL_EDIT = 21, TR_EDIT = 22, FORMAT_END = 23, X_EDIT = 24, GROUP_OPEN = 25, GROUP_CLOSE = 26,
  BUSINESS_TEXT = 27, DOLLAR_EDIT = 28, Z_EDIT = 29, ITU_EDIT = 30, ITL_EDIT = 31, ITC_EDIT = 32,
};
constexpr std::int32_t ITEM_WORDS_UNIT = 64;

// What the reader sees at a position besides characters.
constexpr int END_OF_FORMAT = -1;
constexpr int QUOTE_MARK = 0x1000;    // a quote token of the statement
constexpr int DOUBLE_SLASH = 0x1001;  // the "//" token

constexpr std::int32_t TOKENS_SHOWN = 10;  // on each side of a failure

// What came last in the item loop, for the separator rules.
enum class Last { GROUP_START, COMMA, ITEM, SELF_SEPARATED };

class FormatCompiler {
 public:
  FormatCompiler(std::int32_t first, std::int32_t last) : first_(first), at_(first), item_start_(first), last_(last) {}
  // Emits the items; false after a failure, whose message is left in failure().
  bool compile();
  std::int32_t failure() const { return failure_; }
  // Where the format failed: the start of the item being read.
  std::int32_t failed_at() const { return item_start_; }
  std::int32_t position() const { return at_; }
  std::int32_t missing_separators() const { return missing_separators_; }
  bool angle_used() const { return angle_used_; }

 private:
  // Characters.
  int raw(std::int32_t position) const;
  int peek();
  int take();
  bool at_digit() { return peek() >= '0' && peek() <= '9'; }
  bool fail(std::int32_t message) {
    if (failure_ == 0) failure_ = message;
    return false;
  }

  // Numbers: digits or <expression>; `present` says whether one stood there.
  bool number(std::int32_t& value, bool& present);
  bool angle_expression(std::int32_t& value);
  bool required_number(std::int32_t& value, bool positive);

  void emit_item(std::int32_t code, const std::vector<std::int32_t>& operands);
  void emit_text(std::int32_t code, const std::string& text);

  bool item(Last& last);
  bool group_close();
  bool slashes();
  bool quoted_text(std::int32_t code);
  bool hollerith(std::int32_t count);
  bool descriptor(int letter, std::int32_t repeat, bool has_repeat);
  bool real_descriptor(int letter, std::int32_t code, std::int32_t repeat);
  bool width_and_minimum(std::int32_t code, std::int32_t repeat);
  bool descriptor_letter_follows_scale();

  std::int32_t first_;
  std::int32_t at_;
  std::int32_t item_start_;
  std::int32_t last_;
  std::int32_t failure_ = 0;
  std::int32_t words_ = 0;       // words emitted so far
  std::int32_t reversion_ = 0;   // word index of the reversion group's "(" item
  std::vector<std::int32_t> group_starts_;
  std::int32_t missing_separators_ = 0;
  bool angle_used_ = false;
  bool dollar_seen_ = false;
  bool scale_before_descriptor_ = false;  // kP followed at once by D, E, F or G
};

int FormatCompiler::raw(std::int32_t position) const {
  if (position > last_) return END_OF_FORMAT;
  const Word token = TOKEN_BUFFER[position];
  if (token == QUOTE_TOKEN) return QUOTE_MARK;
  if (token == CONCATENATION_TOKEN) return DOUBLE_SLASH;
  return static_cast<unsigned char>(token & 0xFF);
}

int FormatCompiler::peek() {
  while (raw(at_) == ' ') ++at_;
  const int c = raw(at_);
  return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

int FormatCompiler::take() {
  const int c = peek();
  if (c != END_OF_FORMAT) ++at_;
  return c;
}

bool FormatCompiler::number(std::int32_t& value, bool& present) {
  value = 0;
  present = false;
  if (peek() == '<') {
    present = true;
    return angle_expression(value);
  }
  while (at_digit()) {
    present = true;
    value = value * 10 + (take() - '0');
    if (value > 32767) return fail(OUTSIDE_16_BITS);
  }
  return true;
}

// <expression>: its characters become tokens again, in the constant pool
// above its top, and are read as a constant expression.
bool FormatCompiler::angle_expression(std::int32_t& value) {
  take();
  const std::int32_t start = at_;
  std::int32_t end = start;
  while (raw(end) != '>') {
    if (raw(end) == END_OF_FORMAT) return fail(INVALID_ANGLE_EXPRESSION);
    ++end;
  }
  angle_used_ = true;
  const std::int32_t count = end - start;
  const std::int32_t saved_stkpt = DRIVER.STKPT;
  const std::int32_t saved_cursor = DRIVER.TOKEN_CURSOR;
  const std::int32_t saved_count = DRIVER.TOKEN_COUNT;
  const std::int32_t copy = RESERVE_CONSTANT_WORDS(count + 1);
  for (std::int32_t i = 0; i < count; ++i) {
    Word token = TOKEN_BUFFER[start + i];
    if (token >= 'a' && token <= 'z') token -= 'a' - 'A';
    if (token >= 0 && token < 128) token = DRIVER.TOKEN_CODE_TABLE[static_cast<std::size_t>(token)];
    CONSTANT_POOL[copy + i] = token;
  }
  CONSTANT_POOL[copy + count] = END_TOKEN;
  DRIVER.TOKEN_CURSOR = copy - POOL_TOKEN_OFFSET;
  DRIVER.TOKEN_COUNT = DRIVER.TOKEN_CURSOR + count - 1;
  PARSE_CONSTANT_EXPR();
  const bool at_end = CURRENT_TOKEN() == END_TOKEN;
  DRIVER.TOKEN_CURSOR = saved_cursor;
  DRIVER.TOKEN_COUNT = saved_count;
  DRIVER.STKPT = saved_stkpt;
  at_ = end + 1;
  const std::int32_t pending = DRIVER.PENDING_MESSAGE;
  DRIVER.PENDING_MESSAGE = 0;
  if (pending > 0) return fail(pending);
  if (pending < 0 || !at_end) return fail(INVALID_ANGLE_EXPRESSION);
  const auto result = static_cast<std::int32_t>(EXPR.CONSTANT_ACCUMULATOR.WORDS[0]);
  if (EXPR.CONSTANT_ACCUMULATOR.TYPE != I4TYPE || result < -32768 || result > 32767)
    return fail(OUTSIDE_16_BITS);
  value = result;
  return true;
}

// A width or count that must be written (218), and be above 0 (216) when
// `positive`.
bool FormatCompiler::required_number(std::int32_t& value, bool positive) {
  bool present = false;
  if (!number(value, present)) return false;
  if (!present) return fail(DIGITS_EXPECTED);
  if (value < 0 || (positive && value == 0)) return fail(ZERO_NOT_ALLOWED);
  return true;
}

void FormatCompiler::emit_item(std::int32_t code, const std::vector<std::int32_t>& operands) {
  const auto size = static_cast<std::int32_t>(operands.size()) + 1;
  EMIT_DW(code + ITEM_WORDS_UNIT * size);
  for (std::int32_t operand : operands) EMIT_DW(operand & 0xFFFF);
  words_ += size;
}

void FormatCompiler::emit_text(std::int32_t code, const std::string& text) {
  const auto n = static_cast<std::int32_t>(text.size());
  EMIT_DW(code + ITEM_WORDS_UNIT * (2 + (n + 1) / 2));
  EMIT_DW(n);
  for (std::int32_t i = 0; i < n; i += 2) {
    std::int32_t pair = static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
    if (i + 1 < n) pair |= static_cast<unsigned char>(text[static_cast<std::size_t>(i) + 1]) << 8;
    EMIT_DW(pair);
  }
  words_ += 2 + (n + 1) / 2;
}

bool FormatCompiler::compile() {
  if (take() != '(') return fail(MISSING_OPEN_BRACKET);
  group_starts_.push_back(words_);
  emit_item(GROUP_OPEN, {0, 1});
  Last last = Last::GROUP_START;
  for (;;) {
    const int c = peek();
    item_start_ = at_;
    if (c == END_OF_FORMAT) return fail(INVALID_FORMAT);
    if (c == ')') {
      if (last == Last::COMMA) return fail(UNIDENTIFIED_DESCRIPTOR);
      if (!group_close()) return false;
      if (group_starts_.empty()) return true;
      last = Last::ITEM;
      continue;
    }
    if (c == ',') {
      if (last == Last::GROUP_START || last == Last::COMMA) return fail(UNIDENTIFIED_DESCRIPTOR);
      take();
      last = Last::COMMA;
      continue;
    }
    if (c == '/' || c == DOUBLE_SLASH || c == ':' || c == '$' || c == '\\') {
      if (c == '/' || c == DOUBLE_SLASH) {
        if (!slashes()) return false;
      } else if (c == ':') {
        take();
        emit_item(COLON_EDIT, {});
      } else {
        take();
        if (dollar_seen_) return fail(SECOND_DOLLAR);
        dollar_seen_ = true;
        emit_item(DOLLAR_EDIT, {});
      }
      last = Last::SELF_SEPARATED;
      continue;
    }
    if (last == Last::ITEM && !scale_before_descriptor_) {
      if (!OPTIONS.noansi) return fail(MISSING_SEPARATOR);
      ++missing_separators_;
    }
    scale_before_descriptor_ = false;
    if (!item(last)) return false;
  }
}

// The final ")" gives the distance back to the reversion group, an inner
// one the distance back to its own "(", and makes that group the one that
// the format reverts to.
bool FormatCompiler::group_close() {
  take();
  const std::int32_t start = group_starts_.back();
  group_starts_.pop_back();
  if (group_starts_.empty()) {
    --at_;  // the cursor stays on the final ")"
    emit_item(FORMAT_END, {words_ - reversion_});
    return true;
  }
  emit_item(GROUP_CLOSE, {words_ - start});
  reversion_ = start;
  return true;
}

bool FormatCompiler::slashes() {
  std::int32_t count = 0;
  for (;;) {
    const int c = peek();
    if (c == '/') count += 1;
    else if (c == DOUBLE_SLASH) count += 2;
    else break;
    take();
  }
  emit_item(SLASH_EDIT, {count});
  return true;
}

// One item with what may stand before it: a repeat count, or the signed
// scale factor of P.
bool FormatCompiler::item(Last& last) {
  int sign = 0;
  if (peek() == '+' || peek() == '-') {
    sign = take() == '-' ? -1 : 1;
    if (!at_digit() && peek() != '<') return fail(DIGITS_EXPECTED);
  }
  std::int32_t count = 0;
  bool has_count = false;
  if (!number(count, has_count)) return false;
  const int c = peek();
  last = Last::ITEM;
  if (c == 'P') {
    take();
    if (!has_count) return fail(DIGITS_EXPECTED);
    emit_item(P_EDIT, {sign < 0 ? -count : count});
    scale_before_descriptor_ = descriptor_letter_follows_scale();
    return true;
  }
  if (sign != 0 || (has_count && count == 0)) return fail(ZERO_OR_SIGNED_REPEAT);
  if (c == '(') {
    take();
    group_starts_.push_back(words_);
    emit_item(GROUP_OPEN, {count, static_cast<std::int32_t>(group_starts_.size())});
    last = Last::GROUP_START;
    return true;
  }
  if (c == QUOTE_MARK || c == '\'') {
    if (has_count) return fail(REPEAT_NOT_ALLOWED);
    return quoted_text(TEXT_EDIT);
  }
  if (c < 'A' || c > 'Z') return fail(UNIDENTIFIED_DESCRIPTOR);
  take();
  return descriptor(c, count, has_count);
}

// After kP the next descriptor may follow without a separator when it is
// D, E, F or G (blanks and a repeat count may stand between).
bool FormatCompiler::descriptor_letter_follows_scale() {
  std::int32_t position = at_;
  for (;;) {
    const int c = raw(position);
    if (c == ' ' || (c >= '0' && c <= '9')) {
      ++position;
      continue;
    }
    const int letter = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    return letter == 'D' || letter == 'E' || letter == 'F' || letter == 'G';
  }
}

// 'text' with the quote doubled inside it, or a text between the quote
// tokens of the statement.
bool FormatCompiler::quoted_text(std::int32_t code) {
  const int opening = raw(at_);
  ++at_;
  std::string text;
  for (;;) {
    const int c = raw(at_);
    if (c == END_OF_FORMAT) return fail(INVALID_APOSTROPHE_EDITING);
    ++at_;
    if (opening == QUOTE_MARK) {
      if (c == QUOTE_MARK) break;
    } else if (c == '\'') {
      if (raw(at_) != '\'') break;
      ++at_;
    }
    text += static_cast<char>(c == DOUBLE_SLASH ? '/' : c);
    if (c == DOUBLE_SLASH) text += '/';
  }
  if (text.empty()) return fail(INVALID_APOSTROPHE_EDITING);
  emit_text(code, text);
  return true;
}

// nH in the characters of a character constant: the next n characters,
// blanks included, and never more than the format holds.
bool FormatCompiler::hollerith(std::int32_t count) {
  if (at_ + count - 1 > last_) return fail(INCOMPLETE_HOLLERITH);
  std::string text;
  for (std::int32_t i = 0; i < count; ++i) text += static_cast<char>(raw(at_++));
  emit_text(TEXT_EDIT, text);
  return true;
}

bool FormatCompiler::descriptor(int letter, std::int32_t repeat, bool has_repeat) {
  auto no_repeat = [&](std::int32_t code, std::vector<std::int32_t> operands) {
    if (has_repeat) return fail(REPEAT_NOT_ALLOWED);
    emit_item(code, operands);
    return true;
  };
  switch (letter) {
    case 'A': {
      std::int32_t width = 0;
      bool present = false;
      if (!number(width, present)) return false;
      if (present && width <= 0) return fail(ZERO_NOT_ALLOWED);
      emit_item(A_EDIT, {repeat, width});
      return true;
    }
    case 'B':
      if (peek() == 'N') {
        take();
        return no_repeat(BN_EDIT, {});
      }
      if (peek() == 'Z') {
        take();
        return no_repeat(BZ_EDIT, {});
      }
      if (peek() == QUOTE_MARK || peek() == '\'') {
        if (has_repeat) return fail(REPEAT_NOT_ALLOWED);
        return quoted_text(BUSINESS_TEXT);
      }
      STMT.OZB_EDITING_USED = 1;
      return width_and_minimum(B_EDIT, repeat);
    case 'D': return real_descriptor(letter, D_EDIT, repeat);
    case 'E': return real_descriptor(letter, E_EDIT, repeat);
    case 'F': return real_descriptor(letter, F_EDIT, repeat);
    case 'G': return real_descriptor(letter, G_EDIT, repeat);
    case 'H':
      if (!has_repeat) return fail(DIGITS_EXPECTED);
      return hollerith(repeat);
    case 'I':
      if (peek() == 'T') {
        take();
        const int form = take();
        const std::int32_t code = form == 'U' ? ITU_EDIT : form == 'L' ? ITL_EDIT : form == 'C' ? ITC_EDIT : 0;
        if (code == 0) return fail(UNIDENTIFIED_DESCRIPTOR);
        STMT.OZB_EDITING_USED = 1;
        return width_and_minimum(code, repeat);
      }
      return width_and_minimum(I_EDIT, repeat);
    case 'L': {
      std::int32_t width = 0;
      if (!required_number(width, true)) return false;
      emit_item(L_EDIT, {repeat, width});
      return true;
    }
    case 'N': return width_and_minimum(B_EDIT, repeat);
    case 'O':
      STMT.OZB_EDITING_USED = 1;
      return width_and_minimum(O_EDIT, repeat);
    case 'Z':
      STMT.OZB_EDITING_USED = 1;
      return width_and_minimum(Z_EDIT, repeat);
    case 'S':
      if (peek() == 'S') {
        take();
        return no_repeat(SS_EDIT, {});
      }
      if (peek() == 'P') {
        take();
        return no_repeat(SP_EDIT, {});
      }
      return no_repeat(S_EDIT, {});
    case 'T': {
      std::int32_t code = T_EDIT;
      if (peek() == 'L') code = TL_EDIT;
      else if (peek() == 'R') code = TR_EDIT;
      if (code != T_EDIT) take();
      if (has_repeat) return fail(REPEAT_NOT_ALLOWED);
      std::int32_t column = 0;
      if (!required_number(column, true)) return false;
      emit_item(code, {column});
      return true;
    }
    case 'X':
      if (!has_repeat) return fail(DIGITS_EXPECTED);
      emit_item(X_EDIT, {repeat});
      return true;
    default: return fail(UNIDENTIFIED_DESCRIPTOR);
  }
}

// Dw.d, Ew.d[Ee], Fw.d and Gw.d[Ee]; a field too narrow for output is worth
// a warning.
bool FormatCompiler::real_descriptor(int letter, std::int32_t code, std::int32_t repeat) {
  std::int32_t width = 0;
  std::int32_t digits = 0;
  if (!required_number(width, true)) return false;
  if (take() != '.') return fail(POINT_MISSING);
  if (!required_number(digits, false)) return false;
  std::vector<std::int32_t> operands{repeat, width, digits};
  std::int32_t room = letter == 'D' || letter == 'E' ? 4 : 1;
  if (peek() == 'E') {
    if (code != E_EDIT && code != G_EDIT) return fail(EXPONENT_AFTER_WRONG_DESCRIPTOR);
    take();
    std::int32_t exponent = 0;
    if (!required_number(exponent, true)) return false;
    operands.push_back(exponent);
    room = exponent + 2;
  }
  if (width < digits + room) {
    SET_MESSAGE_NAME_TEXT(std::string(1, static_cast<char>(letter)));
    REPORT_ERROR(FIELD_OF_ASTERISKS);
  }
  emit_item(code, operands);
  return true;
}

// w[.m] of I, B, N, O, Z and the IT forms.
bool FormatCompiler::width_and_minimum(std::int32_t code, std::int32_t repeat) {
  std::int32_t width = 0;
  if (!required_number(width, true)) return false;
  std::vector<std::int32_t> operands{repeat, width};
  if (peek() == '.') {
    take();
    std::int32_t minimum = 0;
    if (!required_number(minimum, false)) return false;
    if (minimum > width) return fail(INVALID_DESCRIPTOR);
    operands.push_back(minimum);
  }
  emit_item(code, operands);
  return true;
}

// "*** Invalid format", the tokens around the failure and a "^" under it.
void list_failure(std::int32_t first, std::int32_t last, std::int32_t failed_at) {
  const std::int32_t from = std::max(first, failed_at - TOKENS_SHOWN);
  const std::int32_t to = std::min(last, failed_at + TOKENS_SHOWN);
  LIST_PUT_TEXT("*** Invalid format          ");
  if (from < failed_at) LIST_PUT_TOKENS({TOKEN_BUFFER + from, static_cast<std::size_t>(failed_at - from)});
  const std::size_t caret = DRIVER.LISTING_LINE.size();
  if (failed_at <= to)
    LIST_PUT_TOKENS({TOKEN_BUFFER + failed_at, static_cast<std::size_t>(to - failed_at + 1)});
  LIST_WRITE_LINE();
  LIST_PAD_TO_COLUMN(caret);
  LIST_PUT_TEXT("^");
  LIST_WRITE_LINE();
}

}  // namespace

void COMPILE_FORMAT() {
  const std::int32_t saved_stkpt = DRIVER.STKPT;
  const std::int32_t first = DRIVER.TOKEN_CURSOR;
  const std::int32_t last = DRIVER.TOKEN_COUNT;
  NEW_FORWARD_LABEL();
  SYMBOL_ENTRY* end_label = DRIVER.CURRENT_SYMBOL;
  EMIT_JUMP_TO_LABEL(JMP, end_label);

  FormatCompiler format(first, last);
  const bool compiled = format.compile();
  DRIVER.STKPT = saved_stkpt;
  if (compiled) {
    DRIVER.TOKEN_CURSOR = format.position();
    if (format.missing_separators() > 0)
      REPORT_WITH_NUMBER(MISSING_SEPARATORS_COUNTED, format.missing_separators());
    if (format.angle_used()) REPORT_ERROR(ANGLE_EXTENSION);
  } else {
    const std::int32_t failed_at = std::min(format.failed_at(), last);
    list_failure(first, last, failed_at);
    REPORT_ERROR(format.failure());
    DRIVER.PENDING_MESSAGE = -format.failure();
    DRIVER.TOKEN_CURSOR = failed_at;
  }
  DRIVER.CURRENT_SYMBOL = end_label;
  PLACE_OLD_LABEL();
}

}  // namespace korvo
