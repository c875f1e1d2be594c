// The scanner of the command language. Letters outside quotes arrive in
// upper case. Rules are tried as a lexer tries them: the longest match
// wins, and among matches of one length the earlier rule.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "language.h"

namespace kordbg {
namespace {

// One spelling and its token. Several spellings may share a kind, and a name must equal the whole
// text, so unlisted abbreviations are not recognised.
struct Word {
  const char* text;
  Tok kind;
};

// Recognised only as the first word of a command.
constexpr Word command_words[] = {
    {"QUIT", Tok::quit},          {"Q", Tok::quit},           {"HELP", Tok::help},
    {"H", Tok::help},             {"PRINT", Tok::print},      {"P", Tok::print},
    {"DUMP", Tok::dump},          {"D", Tok::dump},           {"PRINTMEM", Tok::printmem},
    {"PM", Tok::printmem},        {"TYPE", Tok::type},        {"LET", Tok::let},
    {"FILE", Tok::file},          {"FIND", Tok::find},        {"F", Tok::find},
    {"TRACE", Tok::trace},        {"T", Tok::trace},          {"SOURCEPATH", Tok::sourcepath},
    {"SP", Tok::sourcepath},      {"STATUS", Tok::status},    {"PROFILE", Tok::profile},
    {"REGS", Tok::regs},          {"STEP", Tok::step},        {"S", Tok::step},
    {"STEPIN", Tok::stepin},      {"SI", Tok::stepin},        {"SET", Tok::set},
    {"RESET", Tok::reset},        {"L", Tok::list_short},     {"WINDOW", Tok::window},
    {"W", Tok::window},           {"RESTART", Tok::restart},  {"R", Tok::restart},
    {"CONTINUE", Tok::continue_}, {"C", Tok::continue_},      {"GOTO", Tok::goto_},
    {"BREAK", Tok::break_},       {"BRK", Tok::break_},       {"B", Tok::break_},
    {"WRITE_BREAK", Tok::write_break}, {"WB", Tok::write_break}, {"USE_BREAK", Tok::use_break},
    {"UB", Tok::use_break},       {"GETTO", Tok::getto},      {"G", Tok::getto},
    {"POP", Tok::pop},            {"CLRBREAK", Tok::clrbreak}, {"CLR", Tok::clrbreak},
    {"LISTBREAK", Tok::listbreak}, {"LB", Tok::listbreak},    {"STREAMS", Tok::streams},
    {"STR", Tok::streams},
};

// Recognised anywhere.
constexpr Word keywords[] = {
    {"LIST", Tok::list},   {"ENTRY", Tok::entry},      {"EN", Tok::entry}, {"IF", Tok::if_},
    {"AFTER", Tok::after}, {"AF", Tok::after},         {"EVERY", Tok::every}, {"EV", Tok::every},
    {"ACTIONLIST", Tok::actionlist}, {"AL", Tok::actionlist}, {"ALL", Tok::all}, {"MOD", Tok::mod},
    {"INT", Tok::int_},    {"REAL", Tok::real},        {"DBLE", Tok::dble}, {"CORE2", Tok::core2},
    {"CORE4", Tok::core4}, {"LOC", Tok::loc},
};

// `code` tells apart the operators that share a kind and travels in the token. It is 0 for
// concatenation, which is the only one of its kind.
struct Operator {
  const char* text;
  Tok kind;
  int code;
};

// Longer forms first, so that the first match is the longest.
constexpr Operator operators[] = {
    {".NEQV.", Tok::logop, op::neqv}, {".EQV.", Tok::logop, op::eqv}, {".AND.", Tok::logop, op::and_},
    {".NOT.", Tok::logop, op::not_},  {".OR.", Tok::logop, op::or_},  {".EQ.", Tok::relop, op::eq},
    {".NE.", Tok::relop, op::ne},     {".LT.", Tok::relop, op::lt},   {".LE.", Tok::relop, op::le},
    {".GT.", Tok::relop, op::gt},     {".GE.", Tok::relop, op::ge},   {"//", Tok::concat, 0},
    {"<>", Tok::relop, op::ne},       {"><", Tok::relop, op::ne},     {"<=", Tok::relop, op::le},
    {"=<", Tok::relop, op::le},       {">=", Tok::relop, op::ge},     {"=>", Tok::relop, op::ge},
    {"=", Tok::relop, op::eq},        {"<", Tok::relop, op::lt},      {">", Tok::relop, op::gt},
};

// The cast is needed because the <cctype> functions are undefined for negative values, which a
// plain char may hold.
bool name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '@'; }
bool name_char(char c) { return name_start(c) || std::isdigit(static_cast<unsigned char>(c)); }
bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)); }
bool hex_digit(char c) { return std::isxdigit(static_cast<unsigned char>(c)); }

// The length of an exponent (E or D, a sign, digits) at `at`, or 0.
std::size_t exponent(std::string_view s, std::size_t at) {
  if (at >= s.size() || (s[at] != 'E' && s[at] != 'D')) return 0;
  std::size_t i = at + 1;
  // The sign is optional but the digits are not: "E+5" gives 3, while "E+" gives 0 and leaves the
  // letter to be scanned as something else.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = i;
  while (i < s.size() && digit(s[i])) ++i;
  return i > digits ? i - at : 0;
}

std::size_t digits_from(std::string_view s, std::size_t at) {
  std::size_t i = at;
  while (i < s.size() && digit(s[i])) ++i;
  return i - at;
}

}  // namespace

// Builds a real constant from text that number_token has already checked; it must not be empty, as
// its first character is examined. An exponent letter D makes it real8, otherwise it is real4.
// With eval off the token carries only its text.
Token Scanner::float_const(const std::string& text) {
  Token token;
  token.kind = Tok::constant;
  token.text = text;
  if (!eval) return token;
  std::string number = text[0] == '.' ? "0" + text : text;
  bool is_double = number.find('D') != std::string::npos;
  // strtod knows E but not D as the exponent letter.
  for (char& c : number)
    if (c == 'D') c = 'E';
  double d = std::strtod(number.c_str(), nullptr);
  token.value.type = is_double ? type::real8 : type::real4;
  if (is_double) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    // The low half goes first: 1.0D0 is stored as 0 and 0x3FF00000.
    token.value.words[0] = static_cast<std::uint32_t>(bits);
    token.value.words[1] = static_cast<std::uint32_t>(bits >> 32);
  } else {
    float f = static_cast<float>(d);
    std::memcpy(&token.value.words[0], &f, sizeof f);
  }
  return token;
}

// Expects position_ on the opening quote and leaves it after the closing one. A doubled quote
// stands for one, so 'IT''S' gives IT'S, or the source text unchanged when with_quotes is set.
// Callers must test for Tok::character, the sign of a missing closing quote, before they set a
// kind of their own.
Token Scanner::quoted(char quote, bool with_quotes) {
  std::size_t start = position_;
  std::string text;
  std::size_t i = position_ + 1;
  for (;; ++i) {
    if (i >= input_.size() || input_[i] == '\n') {
      // No closing quote: the quote alone is a character.
      position_ = start + 1;
      return Token{Tok::character, quote};
    }
    if (input_[i] == quote) {
      if (i + 1 < input_.size() && input_[i + 1] == quote) {
        text += quote;
        ++i;
        continue;
      }
      break;
    }
    text += input_[i];
  }
  position_ = i + 1;
  Token token;
  token.text = with_quotes ? std::string(input_.substr(start, position_ - start)) : text;
  return token;
}

// Tells whether an array name stands for the array or a section of it and not for one element;
// `after` is the position behind the name. The end of the input or a character such as ',' means
// the whole array. After '(' a '>' or a '*' used as a subscript means a section, so A(*,2)
// qualifies and A(3) does not.
bool Scanner::array_name_context(std::size_t after) const {
  if (after >= input_.size()) return true;
  char c = input_[after];
  if (c != ' ' && c != '\t' && c != '(' && !name_char(c)) return true;
  if (c != '(') return false;
  for (std::size_t i = after + 1; i < input_.size(); ++i) {
    if (input_[i] == '>') return true;
    if (input_[i] == '*' && i + 1 < input_.size() && (input_[i + 1] == ')' || input_[i + 1] == ',')) return true;
  }
  return false;
}

Token Scanner::name_token(std::size_t start) {
  // A leading backslash makes the word a variable name even if it is spelled like a command or
  // keyword. The backslash itself is not part of the name.
  bool escaped = input_[start] == '\\';
  std::size_t i = start + (escaped ? 1 : 0);
  while (i < input_.size() && name_char(input_[i])) ++i;
  std::string name(input_.substr(start + (escaped ? 1 : 0), i - start - (escaped ? 1 : 0)));
  position_ = i;
  if (!escaped) {
    if (first_token)
      for (const Word& w : command_words)
        if (name == w.text) return Token{w.kind};
    for (const Word& w : keywords)
      if (name == w.text) return Token{w.kind};
  }
  Token token;
  token.text = name;
  if (!eval) {
    token.kind = Tok::variable;
    // Switching evaluation off lasts for one name only: that name is returned without a lookup,
    // and later names are looked up again.
    eval = true;
    return token;
  }
  if (m_.debug_getvar(name, token.variable)) {
    // The first word of a command is never given as an array name, whatever follows it.
    token.kind = !first_token && token.variable.ndims > 0 && array_name_context(i) ? Tok::array_name
                                                                                   : Tok::variable;
    return token;
  }
  token.kind = Tok::unrecognised;
  // An unknown first word is returned as unrecognised without a message from here.
  if (!first_token) m_.yyerror(format("%s: variable not found", name.c_str()));
  return token;
}

// Measures the text at position_ both as a real and as an integer and takes the longer, or the
// real when they are equal. "1E5" is three characters either way, since E is also a hexadecimal
// digit, and so becomes the real 100000.
Token Scanner::number_token() {
  const std::size_t at = position_;
  const std::string_view s = input_;
  // The real forms.
  std::size_t real = 0;
  std::size_t whole = digits_from(s, at);
  if (at + whole < s.size() && s[at + whole] == '.') {
    std::size_t fraction = digits_from(s, at + whole + 1);
    if (fraction > 0) {
      real = whole + 1 + fraction;
      real += exponent(s, at + real);
    } else if (whole > 0) {
      if (std::size_t e = exponent(s, at + whole + 1)) {
        real = whole + 1 + e;
      } else {
        char next = at + whole + 1 < s.size() ? s[at + whole + 1] : '\n';
        // A point followed by a letter belongs to an operator: in "1.EQ.2" the 1 stays an integer
        // and ".EQ." is left for the next token. At the end of the input the line feed stands in,
        // so "3." is a real.
        if (!std::isupper(static_cast<unsigned char>(next))) real = whole + 1;
      }
    }
  } else if (whole > 0) {
    if (std::size_t e = exponent(s, at + whole)) real = whole + e;
  }
  // The integer form: hexadecimal digits, or 0X and such digits.
  std::size_t integer = 0;
  while (at + integer < s.size() && hex_digit(s[at + integer])) ++integer;
  // The loop above stops at the X, so "0X1F" counts as one character there and as four here.
  if (s.compare(at, 2, "0X") == 0) {
    std::size_t h = 2;
    while (at + h < s.size() && hex_digit(s[at + h])) ++h;
    if (h > 2 && h > integer) integer = h;
  }
  if (real > 0 && real >= integer) {
    position_ = at + real;
    return float_const(std::string(s.substr(at, real)));
  }
  if (integer == 0) return Token{};  // no number here
  // Moves on before the value is checked, so a bad constant is consumed and not scanned again.
  position_ = at + integer;
  std::string text(s.substr(at, integer));
  Token token;
  token.kind = Tok::constant;
  token.text = text;
  if (!eval) return token;
  char* end = nullptr;
  // Base 0 lets the prefix decide: "0X1F" is 31 and "010" is octal 8.
  unsigned long long number = std::strtoull(text.c_str(), &end, 0);
  // Hexadecimal digits without 0X stop the conversion early, as in "12AB", and are refused. A
  // number too large for strtoull comes back as its maximum, so the 32-bit test catches that too.
  if (*end != '\0' || number > 0xFFFFFFFFull) {
    m_.yyerror("syntax error evaluating constant");
    token.kind = Tok::unrecognised;
    return token;
  }
  token.value.type = type::integer4;
  token.value.words[0] = static_cast<std::uint32_t>(number);
  return token;
}

Token Scanner::next() {
  // The rules sit in a lambda so that each of their many returns passes through the single place
  // below that clears first_token.
  Token token = [this]() -> Token {
    for (;;) {
      if (position_ >= input_.size()) return Token{Tok::end_of_input};
      const char c = input_[position_];
      if (c == ' ' || c == '\t') {
        ++position_;
        continue;
      }
      if (c == '\n') {
        // A line feed yields two tokens, the end of the line and then the end of the input. The
        // position moves only with the second, and the flag remembers that the first was given.
        if (!end_of_line_given_) {
          end_of_line_given_ = true;
          return Token{Tok::end_of_line};
        }
        end_of_line_given_ = false;
        ++position_;
        return Token{Tok::end_of_input};
      }
      if (c == '"') {
        Token t = quoted('"', false);
        if (t.kind == Tok::character) return t;
        t.kind = Tok::print_string;
        return t;
      }
      // Comes before the rules for names and numbers, so that a word such as a file name is taken
      // whole up to the next blank. Letters arrive in upper case, hence the change to lower case;
      // text in single quotes is left as it came.
      if (get_string) {
        if (c == '\'') {
          Token t = quoted('\'', !eval);
          if (t.kind != Tok::character) t.kind = Tok::text;
          return t;
        }
        std::size_t end = position_;
        while (end < input_.size() && input_[end] != ' ' && input_[end] != '\t' && input_[end] != '\n') ++end;
        Token t{Tok::text};
        t.text = std::string(input_.substr(position_, end - position_));
        lcase(t.text);
        position_ = end;
        return t;
      }
      // A backslash counts only when a name follows it. Otherwise it falls through and is returned
      // as a plain character.
      if (name_start(c) || (c == '\\' && position_ + 1 < input_.size() && name_start(input_[position_ + 1])))
        return name_token(position_);
      if (c == '.') {
        for (const char* word : {".TRUE.", ".FALSE."})
          if (input_.compare(position_, std::strlen(word), word) == 0) {
            position_ += std::strlen(word);
            Token t{Tok::constant};
            t.text = word;
            t.value.type = type::logical4;
            t.value.words[0] = word[1] == 'T' ? 1 : 0;
            return t;
          }
      }
      if (digit(c) || (c == '.' && position_ + 1 < input_.size() && digit(input_[position_ + 1]))) {
        Token t = number_token();
        // number_token uses the default kind, end_of_input, to say that it found no number, and
        // scanning then goes on with the rules below.
        if (t.kind != Tok::end_of_input) return t;
      }
      if (c == '\'') {
        Token t = quoted('\'', !eval);
        if (t.kind == Tok::character) return t;
        t.kind = Tok::constant;
        t.value.type = type::character;
        t.value.text = t.text;
        return t;
      }
      if (c == '$') {
        ++position_;
        Token t{Tok::constant};
        t.text = "$";
        if (!eval) return t;
        std::uint16_t line = m_.current_lookat.current_line;
        if (line == 0) {
          m_.yyerror("current line not set");
          return Token{Tok::unrecognised};
        }
        t.value.type = type::integer4;
        t.value.words[0] = line;
        return t;
      }
      for (const Operator& o : operators)
        if (input_.compare(position_, std::strlen(o.text), o.text) == 0) {
          // Within an array section a lone '>' is not a comparison. Leaving the loop returns it as
          // a plain character, while ">=" and "><" have already matched further up the table.
          if (array_section && std::strcmp(o.text, ">") == 0) break;
          position_ += std::strlen(o.text);
          return Token{o.kind, o.code};
        }
      ++position_;
      if (c == '(') {
        // A ':' before any further '(' marks a substring, so "(2:3)" gives the substring bracket
        // and "(I(1:2))" starts with an ordinary one. If there is no further '(', npos compares
        // greater than the colon's position.
        std::size_t colon = input_.find(':', position_), bracket = input_.find('(', position_);
        if (colon != std::string::npos && colon < bracket) return Token{Tok::substring_bracket, '('};
      }
      return Token{Tok::character, static_cast<unsigned char>(c)};
    }
  }();
  first_token = false;
  return token;
}

}  // namespace kordbg
