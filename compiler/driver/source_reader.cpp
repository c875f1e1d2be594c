/*
 * Fixed-form source lines are gathered here into one statement's worth of token words, stored from
 * slot 1 of TOKEN_BUFFER and closed by END_TOKEN. READ_STATEMENT finds an initial line, reads its
 * label, and lets an Assembly consume columns 7 onward of it and of each continuation line.
 * Whether a statement is complete shows only when the following line has been read, so getln may
 * leave that line in the DRIVER buffers with LINE_BUFFERED set, and the next call starts from it.
 * A rejected statement leaves an empty token buffer and a message number in PENDING_MESSAGE.
 */
#include "compiler/driver/source_reader.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/listing.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/statement_queue.h"
#include "compiler/driver/tokens.h"
#include "platform/files.h"

namespace korvo {
namespace {

// Fills the columns behind a line's last non-blank character. Outside text it ends the line;
// inside a string, angle-bracket text or Hollerith it reads as a blank.
constexpr Word END_OF_DATA = -1;
// Stands one column past the last usable one and is what stops the column loop, which has no bound
// of its own.
constexpr Word END_OF_CARD = -2;
constexpr Word BLANK = ' ';
// A token word is a class plus the character, so comparisons with a stored operator need the class
// added.
constexpr Word STAR = ARITHMETIC_CLASS + '*';
constexpr Word SLASH = ARITHMETIC_CLASS + '/';
constexpr std::size_t RAW_LINE_SIZE = 200;
constexpr std::int32_t ANSI_CONTINUATIONS = 19;
constexpr std::int32_t FULL_BUFFER = 1435;
// Room kept at the end of the token buffer for the tails that later steps add.
constexpr std::int32_t TOKEN_TAIL_ROOM = 1024;

// Messages of the reader.
constexpr std::int32_t BAD_LABEL_FIELD = 1;
constexpr std::int32_t UNEXPECTED_CONTINUATION = 2;
constexpr std::int32_t UNPAIRED_LEFT = 3;
constexpr std::int32_t LABELLED_CONTINUATION = 4;
constexpr std::int32_t BAD_CHARACTER_CONSTANT = 5;
constexpr std::int32_t INCOMPLETE_HOLLERITH = 6;
constexpr std::int32_t BUFFER_FILLED = 170;
constexpr std::int32_t ZERO_LABEL = 183;
constexpr std::int32_t CONTINUED_END = 344;
constexpr std::int32_t UNPAIRED_RIGHT = 386;
constexpr std::int32_t PAST_COLUMN_72 = 439;
constexpr std::int32_t PAST_COLUMN_160 = 456;

struct DotWord {
  std::string_view letters;
  Word token;
};

// By the number of letters between the dots; the first match wins.
constexpr std::array<DotWord, 13> DOT_WORD_TABLE = {{{"EQ", EQ_TOKEN},
                                                     {"GE", GE_TOKEN},
                                                     {"NE", NE_TOKEN},
                                                     {"GT", GT_TOKEN},
                                                     {"LT", LT_TOKEN},
                                                     {"LE", LE_TOKEN},
                                                     {"OR", OR_TOKEN},
                                                     {"AND", AND_TOKEN},
                                                     {"NOT", NOT_TOKEN},
                                                     {"EQV", EQV_TOKEN},
                                                     {"TRUE", TRUE_TOKEN},
                                                     {"NEQV", NEQV_TOKEN},
                                                     {"FALSE", FALSE_TOKEN}}};

bool extensions() { return OPTIONS.noansi != 0; }
std::size_t last_column() { return OPTIONS.wide_source ? 160 : 72; }
Word& column(std::size_t c) { return DRIVER.SOURCE_LINE_WORDS[c]; }

// The table covers codes 0 to 127; higher codes bypass it and stand for themselves, which keeps
// the index in range.
Word token_of(unsigned char c) { return c < 128 ? DRIVER.TOKEN_CODE_TABLE[c] : Word{c}; }
// A character kept as it is (in a string, a Hollerith or an angle-bracket text).
Word bare(unsigned char c) { return c == 127 ? DELETE_TOKEN : Word{c}; }

// Columns count from 1, so c must not be 0. A column behind the end of the text reads as blank.
char raw_column(std::size_t c) {
  const std::string& text = DRIVER.SOURCE_LINE_TEXT;
  return c <= text.size() ? text[c - 1] : ' ';
}

// Expects a length of 0 or more: callers handle the -1 of getln first. A blank line counts as a
// comment and so may stand between continuation lines.
bool is_comment_line(std::int32_t length) {
  if (length == 0) return true;
  char first = raw_column(1);
  if (first == 'C' || first == 'c' || first == '*') return true;
  if (!extensions()) return false;
  // "!" in the label field or column 6, after nothing but blanks and a label.
  for (std::size_t c = 1; c <= 6; ++c) {
    char character = raw_column(c);
    if (character == '!') return true;
    // Any other character ends the search, so a "!" behind it is left to the assembly. With "  10
    // !" the scan passes the blanks and digits and finds the "!" in column 6, which would
    // otherwise mark a continuation.
    if (character != ' ' && (character < '0' || character > '9')) break;
  }
  return false;
}

// Column 6 blank or "0": the line starts a statement.
bool starts_statement() { return column(6) == BLANK || column(6) == DIGIT_CLASS + '0'; }

bool label_field_blank() {
  for (std::size_t c = 1; c <= 5; ++c)
    if (column(c) != BLANK) return false;
  return true;
}

void list_line() { LIST_SOURCE_LINE(DRIVER.SOURCE_LINE_TEXT); }

std::int64_t current_position() {
  if (DRIVER.SOURCE_UNIT == MACRO_EXPANSION_UNIT) return static_cast<std::int64_t>(DRIVER.EXPANSION.POSITION);
  std::int64_t position = 0;
  platform::RFPOS(DRIVER.SOURCE_UNIT, position);
  return position;
}

// Macro text is cut at carriage returns. For "A\rB" the first call gives "A" and moves POSITION to
// 2; the second finds no return, takes "B" up to the clamped end 3, and the third answers false. A
// return at the very end yields no extra empty record.
bool next_record(std::string& record) {
  if (DRIVER.SOURCE_UNIT != MACRO_EXPANSION_UNIT) {
    if (platform::READFA(DRIVER.SOURCE_UNIT, record) >= 0) return true;
    return false;
  }
  ExpansionText& expansion = DRIVER.EXPANSION;
  if (expansion.POSITION >= expansion.TEXT.size()) return false;
  std::size_t end = std::min(expansion.TEXT.find('\r', expansion.POSITION), expansion.TEXT.size());
  record = expansion.TEXT.substr(expansion.POSITION, end - expansion.POSITION);
  expansion.POSITION = std::min(end + 1, expansion.TEXT.size());
  return true;
}

// AfterQuote is the undecided state behind a quote inside a string: the next character tells
// whether it closed the string or was the first half of a doubled quote.
enum class State { Normal, String, AfterQuote, Angle, Hollerith };

// The assembly of one statement into the token buffer.
class Assembly {
 public:
  // The characters of one line from column 7.
  void assemble_line();
  // The end of the statement: the end token and the checks of the end state.
  void finish();
  std::int32_t given_up() const { return given_up_; }
  bool rest_ignored() const { return rest_ignored_; }
  bool line_is_comment() const { return line_is_comment_; }
  std::int32_t position() const { return out_; }

 private:
  void normal(unsigned char c);
  void end_text(unsigned char c);
  void store(Word token);
  void give_up(std::int32_t message) { given_up_ = message; }
  Word previous() const { return out_ > 1 ? TOKEN_BUFFER[out_ - 1] : 0; }
  bool start_hollerith();
  void dot();

  State state_ = State::Normal;
  // Open brackets outside text. The marks for "=", "," and a letter behind ")" are set only at
  // depth 0.
  std::int32_t depth_ = 0;
  // The next free slot. Slots count from 1, so 1 means that nothing is stored yet and out_ - 1 is
  // the number of tokens.
  std::int32_t out_ = 1;
  std::int32_t count_ = 0;           // characters of the string or angle-bracket text
  std::int32_t hollerith_left_ = 0;
  std::int32_t dot_index_ = 0;       // a "." that may open a dot word
  bool slash_seen_ = false;          // "*" no longer bars a Hollerith count
  bool code_blank_stored_ = false;
  bool rest_ignored_ = false;
  bool line_is_comment_ = false;
  std::int32_t given_up_ = 0;
};

void Assembly::store(Word token) {
  // The token is dropped and the statement given up while the tail room is still free, so finish
  // can write its END_TOKEN without a check.
  if (out_ >= TOKEN_BUFFER_SIZE - TOKEN_TAIL_ROOM) {
    give_up(BUFFER_FILLED);
    return;
  }
  TOKEN_BUFFER[out_++] = token;
}

void Assembly::assemble_line() {
  // Only this mark is per line. State, bracket depth and the Hollerith count carry over, so a text
  // may run on into a continuation line.
  rest_ignored_ = false;
  for (std::size_t c = 7; !given_up_ && !rest_ignored_ && !line_is_comment_; ++c) {
    Word word = column(c);
    if (word == END_OF_CARD) break;
    bool inside_text = state_ == State::String || state_ == State::Angle || state_ == State::Hollerith;
    // AfterQuote is not inside text, so a line may end there and the continuation line's first
    // character decides about the quote.
    if (word == END_OF_DATA && !inside_text) break;
    // The low byte takes the class off again, since text keeps plain characters and normal() looks
    // the token up anew.
    unsigned char character = word == END_OF_DATA ? ' ' : static_cast<unsigned char>(word & 0xFF);
    switch (state_) {
      case State::Normal: normal(character); break;
      case State::String:
        if (character == '\'') {
          // Stored as if the string ended here; a second quote turns this slot into a plain quote
          // character. 'IT''S' becomes QUOTE_TOKEN, I, T, ', S, QUOTE_TOKEN with a count of 4.
          store(QUOTE_TOKEN);
          state_ = State::AfterQuote;
        } else {
          store(bare(character));
          ++count_;
        }
        break;
      case State::AfterQuote:
        if (character == '\'') {
          TOKEN_BUFFER[out_ - 1] = '\'';
          ++count_;
          state_ = State::String;
        } else {
          end_text(character);
        }
        break;
      case State::Angle:
        if (character == '>') {
          end_text(character);
        } else {
          store(bare(character));
          ++count_;
        }
        break;
      case State::Hollerith:
        store(bare(character));
        // Blanks count too, up to the last column. The closing QUOTE_TOKEN gives a Hollerith the
        // same form in the buffer as a quoted string.
        if (--hollerith_left_ == 0) {
          store(QUOTE_TOKEN);
          state_ = State::Normal;
        }
        break;
    }
  }
}

// The end of a string or an angle-bracket text: an empty one gives the
// statement up, else the character that ended it is read as usual.
void Assembly::end_text(unsigned char c) {
  if (count_ == 0) {
    give_up(BAD_CHARACTER_CONSTANT);
    return;
  }
  state_ = State::Normal;
  // For a string, c is the character behind the closing quote and may itself start something new;
  // for an angle-bracket text it is the ">", which is stored.
  normal(c);
}

void Assembly::normal(unsigned char c) {
  // Folding happens here and not for text, so strings keep their case while keywords and names are
  // matched in capitals.
  if (c >= 'a' && c <= 'z') {
    c = static_cast<unsigned char>(c - 'a' + 'A');
    DRIVER.LOWER_CASE_SEEN = 1;
  }
  Word token = token_of(c);
  // Must come before the letter is stored, because the digits of the count have to be the last
  // tokens in the buffer.
  if (c == 'H' && start_hollerith()) return;
  if (IS_LETTER_TOKEN(token)) {
    // The dispatcher uses this mark to tell IF(L)X=1 from an assignment such as A(1)=X: both have
    // an "=" outside brackets, but only the first has a letter right behind the ")".
    if (depth_ == 0 && previous() == ')') DRIVER.LETTER_AFTER_BRACKET = 1;
    store(token);
    return;
  }
  switch (c) {
    case ' ':
      // Blanks outside text are otherwise dropped, so "GO TO" and "GOTO" give the same tokens. In
      // CODE_MODE the first blank behind a token is kept, once per statement.
      if (DRIVER.CODE_MODE && !code_blank_stored_ && out_ > 1) {
        store(BLANK);
        code_blank_stored_ = true;
      }
      return;
    case '(':
      ++depth_;
      store(token);
      return;
    case ')':
      if (--depth_ < 0) give_up(UNPAIRED_RIGHT);
      store(token);
      return;
    case '.': dot(); return;
    case '=':
      if (depth_ == 0) DRIVER.DEPTH0_EQUALS_SEEN = 1;
      store(token);
      return;
    case ',':
      if (depth_ == 0) DRIVER.DEPTH0_COMMA_SEEN = 1;
      store(token);
      return;
    case '*':
      // Pairs are joined in place in the slot of the first character. Dropped blanks leave no
      // trace, so "* *" joins as well.
      if (previous() == STAR) {
        TOKEN_BUFFER[out_ - 1] = POWER_TOKEN;
      } else if (extensions() && previous() == SLASH) {
        --out_;
        rest_ignored_ = true;
      } else if (extensions() && previous() == CONCATENATION_TOKEN) {
        TOKEN_BUFFER[out_ - 1] = SLASH;
        rest_ignored_ = true;
      } else {
        store(token);
      }
      return;
    case '/':
      slash_seen_ = true;
      if (previous() == SLASH) TOKEN_BUFFER[out_ - 1] = CONCATENATION_TOKEN;
      else store(token);
      return;
    case '!':
      if (!extensions()) break;
      rest_ignored_ = true;
      // Nothing precedes the "!" in the statement, so READ_STATEMENT drops the line and looks for
      // another initial line. On a continuation line just the rest is skipped.
      if (out_ == 1 && DRIVER.CONTINUATION_COUNT == 0) line_is_comment_ = true;
      return;
    case '\'':
      state_ = State::String;
      count_ = 0;
      store(QUOTE_TOKEN);
      return;
    case '<':
      // Inside brackets, or without extensions, "<" is stored as an ordinary token.
      if (depth_ != 0 || !extensions()) break;
      state_ = State::Angle;
      count_ = 0;
      store(token);
      return;
    case ';':
      if (!DRIVER.CODE_MODE) break;
      store(BLANK);
      store(token);
      rest_ignored_ = true;
      return;
    default: break;
  }
  store(token);
}

// An "H" after a count of digits that no letter (nor, before any "/", a "*")
// precedes starts a Hollerith constant of that many characters.
bool Assembly::start_hollerith() {
  // Walks back over the digits just stored. In A=3HABC the "3" is in slot 3 behind "="; that slot
  // becomes QUOTE_TOKEN, out_ is 4, and the next three characters are taken as text.
  std::int32_t k = out_ - 1;
  while (k >= 1 && IS_DIGIT_TOKEN(TOKEN_BUFFER[k])) --k;
  std::int32_t first = k + 1;
  // No digits, or digits that open the statement: the "H" is an ordinary letter.
  if (first >= out_ || first <= 1) return false;
  Word before = TOKEN_BUFFER[k];
  // A letter before the digits makes them part of a name, as in X3H. In INTEGER*4HOUR the "4" is a
  // length, but in DATA A/2*4HABCD/ the "/" has been seen and "*" is a repeat count.
  if (IS_LETTER_TOKEN(before) || (before == STAR && !slash_seen_)) return false;
  std::int32_t count = 0;
  // The cap keeps a long run of digits from overflowing: 1000000 * 10 + 9 still fits in 32 bits.
  for (std::int32_t i = first; i < out_; ++i)
    count = std::min(count * 10 + static_cast<std::int32_t>(TOKEN_CHARACTER(TOKEN_BUFFER[i]) - '0'), 1000000);
  if (count == 0) return false;
  TOKEN_BUFFER[first] = QUOTE_TOKEN;
  out_ = first + 1;
  hollerith_left_ = count;
  state_ = State::Hollerith;
  return true;
}

void Assembly::dot() {
  // The tokens between the two dots. In A.EQ.B the first dot is in slot 2 and out_ is 5 at the
  // second, which gives 2; slot 2 becomes EQ_TOKEN and out_ goes back to 3.
  std::int32_t letters = out_ - dot_index_ - 1;
  if (dot_index_ != 0 && letters >= 2 && letters <= 5) {
    std::string text;
    for (std::int32_t i = dot_index_ + 1; i < out_; ++i)
      if (IS_LETTER_TOKEN(TOKEN_BUFFER[i])) text += TOKEN_CHARACTER(TOKEN_BUFFER[i]);
    for (const DotWord& word : DOT_WORD_TABLE) {
      // The text holds letters alone, so the size test rejects a run with anything else in it,
      // such as ".E1Q.".
      if (word.letters != text || static_cast<std::int32_t>(text.size()) != letters) continue;
      TOKEN_BUFFER[dot_index_] = word.token;
      out_ = dot_index_ + 1;
      dot_index_ = 0;
      return;
    }
  }
  // A dot that closes no word may open the next one: in 1.5.AND.B the first dot fails at the
  // second, and the second then opens AND.
  dot_index_ = out_;
  store('.');
}

void Assembly::finish() {
  TOKEN_BUFFER[out_] = END_TOKEN;
  // The end token is not counted, so TOKEN_BUFFER[TOKEN_COUNT + 1] holds it.
  DRIVER.TOKEN_COUNT = out_ - 1;
  DRIVER.TOKEN_CURSOR = 1;
  // An unfinished text is named before an open bracket, since a ")" swallowed by the text would
  // leave the depth wrong as well. AfterQuote with characters counted is a proper end.
  if (state_ == State::Hollerith) DRIVER.PENDING_MESSAGE = INCOMPLETE_HOLLERITH;
  else if (state_ == State::String || (state_ == State::AfterQuote && count_ == 0) ||
           (state_ == State::Angle && count_ == 0))
    DRIVER.PENDING_MESSAGE = BAD_CHARACTER_CONSTANT;
  else if (depth_ != 0) DRIVER.PENDING_MESSAGE = UNPAIRED_LEFT;
}

// Does not look at how many tokens are stored; callers compare the position first.
bool tokens_spell(std::int32_t first, std::string_view letters) {
  for (std::size_t i = 0; i < letters.size(); ++i) {
    Word token = TOKEN_BUFFER[first + static_cast<std::int32_t>(i)];
    if (!IS_LETTER_TOKEN(token) || TOKEN_CHARACTER(token) != letters[i]) return false;
  }
  return true;
}

// The statement so far must not take a continuation line.
bool continuation_barred(std::int32_t position) {
  // A twentieth continuation line stays unread here, and the next READ_STATEMENT rejects it as an
  // unexpected continuation.
  if (DRIVER.CONTINUATION_COUNT >= ANSI_CONTINUATIONS && !extensions()) return true;
  // Position 4 means exactly three tokens, so ENDIF and the like do not match. Nothing is read
  // ahead behind a complete END.
  if (position == 4 && tokens_spell(1, "END")) {
    if (DRIVER.CONTINUATION_COUNT > 0) REPORT_ERROR(CONTINUED_END);
    return true;
  }
  // The INCLUDE file must be opened before the next line is read.
  if (position > 8 && tokens_spell(1, "INCLUDE") && (TOKEN_BUFFER[8] == QUOTE_TOKEN || TOKEN_BUFFER[8] == '<'))
    return true;
  if (position >= FULL_BUFFER) {
    REPORT_ERROR(BUFFER_FILLED);
    return true;
  }
  return false;
}

// Reads ahead for a continuation line; false when the next line is not one
// (a line that starts the next statement then waits in SOURCE_LINE_WORDS).
bool read_continuation(std::int32_t position) {
  // Stays set on the one path where a line has been read but belongs to the next statement; the
  // other exits clear it.
  DRIVER.LINE_BUFFERED = 1;
  for (;;) {
    if (continuation_barred(position)) break;
    // Taken before every read, so it marks where the line about to be read begins.
    DRIVER.READ_AHEAD_POSITION = current_position();
    std::int32_t length = getln();
    // The end of the unit is not recorded yet: the statement in hand is delivered first, and the
    // next call meets the end again and sets SOURCE_EOF.
    if (length < 0) break;
    if (is_comment_line(length)) {
      list_line();
      continue;
    }
    // The line is left unlisted, because begin_statement_line lists it when its own statement
    // starts.
    if (starts_statement()) return false;
    list_line();
    if (!label_field_blank()) REPORT_ERROR(LABELLED_CONTINUATION);
    ++DRIVER.CONTINUATION_COUNT;
    DRIVER.LINE_BUFFERED = 0;
    return true;
  }
  DRIVER.LINE_BUFFERED = 0;
  return false;
}

// A rejected statement: its message, and its continuation lines listed
// without assembly.
void give_up_statement(std::int32_t message, std::int32_t position) {
  DRIVER.PENDING_MESSAGE = message;
  // The continuation lines must be consumed, or each would come back as an initial line and be
  // rejected again.
  while (read_continuation(position)) {
  }
  TOKEN_BUFFER[1] = END_TOKEN;
  DRIVER.TOKEN_COUNT = 0;
  DRIVER.TOKEN_CURSOR = 1;
}

// The next line that is not a comment; false at the end of the unit.
bool next_initial_line() {
  for (;;) {
    std::int32_t length = 0;
    // The line read ahead is used up first; its words, text and length are still in DRIVER.
    if (DRIVER.LINE_BUFFERED) {
      DRIVER.LINE_BUFFERED = 0;
      length = DRIVER.SOURCE_LINE_LENGTH;
    } else {
      length = getln();
    }
    if (length < 0) {
      DRIVER.SOURCE_EOF = 1;
      return false;
    }
    if (!is_comment_line(length)) return true;
    list_line();
  }
}

void begin_statement_line() {
  if (OPTIONS.listing && CODEGEN.OPTIMISATION_PASS != 1) MARK_ADDRESS_COLUMN();
  CLEAR_KEPT_SOURCE_LINES();
  list_line();
  // Kept apart because reading ahead moves SOURCE_LINE_NUMBER on before the statement is compiled.
  DRIVER.STATEMENT_LINE = DRIVER.SOURCE_LINE_NUMBER;
}

enum class LabelField { Label, Comment, Error };

// Columns 1 to 5: the label's value (-1 when blank) in `value`.
LabelField read_label_field(std::int32_t& value) {
  // Blanks between digits are skipped, so " 1 20" gives 1, 12, 120. The -1 is raised to 0 at the
  // first digit, which tells a blank field from a written 0, and five digits cannot overflow.
  value = -1;
  for (std::size_t c = 1; c <= 5; ++c) {
    Word word = column(c);
    if (word == BLANK) continue;
    if (IS_DIGIT_TOKEN(word)) {
      value = std::max(value, 0) * 10 + static_cast<std::int32_t>(TOKEN_CHARACTER(word) - '0');
    } else if (word == '!' && extensions()) {
      return LabelField::Comment;
    } else {
      return LabelField::Error;
    }
  }
  return LabelField::Label;
}

}  // namespace

std::int32_t getln() {
  std::string record;
  if (!next_record(record)) return -1;
  ++DRIVER.SOURCE_LINE_NUMBER;
  ++DRIVER.SOURCE_LINE_TOTAL;
  if (record.size() > RAW_LINE_SIZE) record.resize(RAW_LINE_SIZE);
  DRIVER.SOURCE_LINE_TEXT = record;

  const std::size_t width = last_column();
  DRIVER.OVERLONG_CHARACTERS = 0;
  // Counted before trimming, over what the cut to RAW_LINE_SIZE left. These characters never
  // become tokens; the count feeds the warn73 message.
  for (std::size_t i = width; i < record.size(); ++i)
    if (record[i] != ' ') ++DRIVER.OVERLONG_CHARACTERS;
  std::size_t kept = std::min(record.size(), width);
  std::size_t length = kept;
  while (length > 0 && record[length - 1] == ' ') --length;
  for (std::size_t c = 1; c <= width; ++c)
    column(c) = c <= length ? token_of(static_cast<unsigned char>(record[c - 1])) : END_OF_DATA;
  // A line such as "100" would have END_OF_DATA in columns 4 to 6 and fail the tests for blank.
  // Filling them lets it pass as a labelled initial line; a blank line is a comment and needs no
  // filling.
  if (length >= 1 && length <= 5)
    for (std::size_t c = length + 1; c <= 6; ++c) column(c) = BLANK;
  column(width + 1) = END_OF_CARD;
  DRIVER.SOURCE_LINE_LENGTH = static_cast<std::int32_t>(length);
  return DRIVER.SOURCE_LINE_LENGTH;
}

void READ_STATEMENT() {
  DRIVER.PENDING_MESSAGE = 0;
  // The second pass takes its statements from those saved in the first and reads no source.
  if (CODEGEN.OPTIMISATION_PASS == 2) {
    REPLAY_STATEMENT();
    return;
  }
  DRIVER.CURRENT_STATEMENT_LABEL = nullptr;
  DRIVER.DEPTH0_EQUALS_SEEN = 0;
  DRIVER.DEPTH0_COMMA_SEEN = 0;
  DRIVER.LETTER_AFTER_BRACKET = 0;
  DRIVER.CONTINUATION_COUNT = 0;
  // An empty statement is in place from the start, so a return at the end of the unit leaves no
  // tokens of the previous one.
  TOKEN_BUFFER[1] = END_TOKEN;
  DRIVER.TOKEN_COUNT = 0;
  DRIVER.TOKEN_CURSOR = 1;

  Assembly assembly;
  std::int32_t label = -1;
  for (;;) {
    if (!next_initial_line()) return;
    begin_statement_line();
    if (!starts_statement()) {
      // Position 1 says that no tokens are stored, so the END and INCLUDE tests on the buffer
      // cannot match old contents.
      give_up_statement(UNEXPECTED_CONTINUATION, 1);
      return;
    }
    LabelField field = read_label_field(label);
    if (field == LabelField::Comment) continue;
    if (field == LabelField::Error) {
      give_up_statement(BAD_LABEL_FIELD, 1);
      return;
    }
    if (label == 0) {
      give_up_statement(ZERO_LABEL, 1);
      return;
    }
    // A fresh assembly for every initial line, so nothing is carried over from a line that proved
    // to be a comment.
    assembly = Assembly{};
    assembly.assemble_line();
    if (!assembly.line_is_comment()) break;
  }
  EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(label);
  // A blank field left -1 and a written zero was rejected above, so just real labels are defined.
  if (label > 0) DEFINE_STATEMENT_LABEL();

  for (;;) {
    if (assembly.given_up()) {
      give_up_statement(assembly.given_up(), assembly.position());
      return;
    }
    // Must precede read_continuation, whose getln overwrites the count. No warning is due when a
    // comment already cut the line short.
    if (OPTIONS.warn73 && !assembly.rest_ignored() && DRIVER.OVERLONG_CHARACTERS != 0)
      REPORT_ERROR(OPTIONS.wide_source ? PAST_COLUMN_160 : PAST_COLUMN_72);
    if (!read_continuation(assembly.position())) break;
    assembly.assemble_line();
  }
  assembly.finish();
  // Statements with a message are not saved. While the declaration part is open the dispatcher
  // saves the FORMAT and ENTRY statements it holds back itself.
  if (DRIVER.PENDING_MESSAGE == 0 && CODEGEN.OPTIMISATION_PASS == 1 && !DRIVER.SPEC_PART_OPEN) SAVE_STATEMENT();
}

}  // namespace korvo
