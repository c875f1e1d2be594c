// The parser of the command language: one command a call, carried out as
// it is read. Expressions are evaluated as they are reduced; a breakpoint
// condition is instead read as text (capture mode), to be evaluated each
// time the breakpoint is reached. Operators from the loosest binding:
// relational (non-associative); .AND. .OR. .EQV. .NEQV. and prefix .NOT.
// (left); "//"; "+" and "-" with their unary forms; "*" and "/".
#include <algorithm>

#include "language.h"

namespace kordbg {
namespace {

// The command is given up; its message has been given.
struct Abandon {};

// Bounds the recursion through primary(), which brackets, subscripts and function arguments all
// pass through. "((1))" counts as three levels.
constexpr int NESTING_LIMIT = 600;

enum class Kind { none, numeric, character, logical };

// Sorts the type codes into the kinds that the operators accept. A code that isn't an expression
// type, such as a common block, gives none, which check() refuses.
Kind kind_of(std::uint16_t t) {
  switch (t) {
    case type::character:
      return Kind::character;
    case type::integer1:
    case type::integer2:
    case type::integer4:
    case type::integer4b:
    case type::real4:
    case type::real8:
    case type::complex8:
    case type::complex16:
      return Kind::numeric;
    case type::logical1:
    case type::logical2:
    case type::logical4:
      return Kind::logical;
    default:
      return Kind::none;
  }
}

// Kind::none would come out as "logical", so check() deals with it before calling this.
const char* kind_word(Kind k) {
  return k == Kind::numeric ? "numeric" : k == Kind::character ? "character" : "logical";
}

// The texts are indexed by distance from op::eq, so their order must follow that of the relational
// codes.
const char* relop_text(int code) {
  static const char* const texts[] = {".EQ.", ".NE.", ".LT.", ".LE.", ".GT.", ".GE."};
  return texts[code - op::eq];
}

// Indexed in the same way from op::and_; the order here and the order of the codes have to change
// together.
const char* logop_text(int code) {
  static const char* const texts[] = {".AND.", ".OR.", ".EQV.", ".NEQV.", ".NOT."};
  return texts[code - op::and_];
}

// An operand or result: its value, or in capture mode its text.
struct Operand {
  DebugValue value;
  std::string text;
};

// A variable with its subscripts and substring as written.
struct Reference {
  SymInfo info;
  // Also carries the substring bounds, in first and last. A count of 0 means that no subscripts
  // were written.
  Subscripts subscripts;
  // Used in capture mode. When expressions are evaluated, the subscripts are missing from this
  // text.
  std::string text;
};

// A recursive-descent parser with one token of lookahead, made for a single command. command()
// picks a handler by the first word; the handler reads its arguments, in most cases checks for the
// end of the line, and then calls the Monitor. Expressions go down from expression() to primary(),
// one method for each binding level. Any error leaves through Abandon, so the methods return only
// when they have succeeded.
class Parser {
 public:
  Parser(Monitor& m, std::string_view command) : m_(m), scan_(m, command) {}
  void command();

 private:
  // ---- tokens ----
  Token& peek() {
    // The token is scanned when it is first looked at, not earlier. The scanner's mode flags
    // (eval, get_string, array_section) therefore act on the next token only if they are set while
    // look_ is empty.
    if (!look_) look_ = scan_.next();
    return *look_;
  }
  // Leaves look_ empty instead of reading ahead, which gives the caller its chance to change the
  // scanner's mode.
  Token take() {
    Token t = std::move(peek());
    look_.reset();
    if (capture_) scan_.eval = false;  // every name of a condition is read as text
    return t;
  }
  bool at(Tok k) { return peek().kind == k; }
  bool at_char(char c) { return peek().kind == Tok::character && peek().code == c; }
  bool at_relop(int code) { return peek().kind == Tok::relop && peek().code == code; }
  // Gives the message and unwinds to yyparse(). Being noreturn, it lets the switch branches that
  // end in it go without a return value.
  [[noreturn]] void fail(std::string_view text) {
    m_.yyerror(text);
    throw Abandon{};
  }
  [[noreturn]] void syntax_error() {
    if (at(Tok::unrecognised)) throw Abandon{};  // the scanner has said why
    fail("syntax error");
  }
  void expect_char(char c) {
    if (!at_char(c)) syntax_error();
    take();
  }
  void end_of_command() {
    if (!at(Tok::end_of_line)) syntax_error();
    take();
  }
  // Tells whether an optional argument follows, without consuming anything. An unrecognised token
  // counts as a start, so that expression() is entered and gives the command up; otherwise the
  // token would be taken for a missing argument.
  bool starts_expression() {
    switch (peek().kind) {
      case Tok::constant:
      case Tok::variable:
      case Tok::array_name:
      case Tok::substring_bracket:
      case Tok::unrecognised:
      case Tok::mod:
      case Tok::int_:
      case Tok::real:
      case Tok::dble:
      case Tok::core2:
      case Tok::core4:
      case Tok::loc:
        return true;
      case Tok::logop:
        // .NOT. is the one logical operator that can open an operand.
        return peek().code == op::not_;
      case Tok::character:
        return peek().code == '(' || peek().code == '+' || peek().code == '-';
      default:
        return false;
    }
  }

  // ---- expressions ----
  void check(const Operand& x, Kind expected) {
    // Captured operands have text but no value, so there is no type to check until the condition
    // is evaluated.
    if (capture_) return;
    Kind found = kind_of(x.value.type);
    if (found == Kind::none) fail("unrecognised expression type");
    if (found != expected)
      fail(format("%s expression where a %s expression was expected\n", kind_word(found), kind_word(expected)));
  }
  Operand expression();
  Operand logical();
  Operand logical_term();
  Operand concatenation();
  Operand additive();
  Operand multiplicative();
  Operand signed_term();
  Operand primary();
  Operand function_call(Tok function);
  Operand arithmetic(int operation, Operand left, Operand right, const char* text);
  Reference reference();
  std::int32_t integer_of(const Operand& x);
  std::int32_t integer_expression() { return integer_of(expression()); }

  // ---- commands ----
  void line_number();
  void print_command();
  void print_section(const Token& array);
  void let_command();
  void dump_command();
  std::optional<std::string> text_argument();
  void trace_command();
  void list_command(Tok word);
  void set_command();
  void goto_command();
  void file_command();
  void find_command();
  std::string routine_name();
  BreakAttributes attributes();
  void break_command(bool temporary);
  void clrbreak_command();
  void data_break_command(bool write);
  void streams_command();
  // Arguments are separated just by the end of an expression, so a sign joins two of them: the
  // tokens 10, - and 5 are read as the single value 5, while 10 and 5 side by side are two
  // arguments.
  std::optional<std::int32_t> optional_integer() {
    if (!starts_expression()) return std::nullopt;
    return integer_expression();
  }

  Monitor& m_;
  Scanner scan_;
  // Empty while the next token hasn't been scanned yet.
  std::optional<Token> look_;
  // Set by attributes() around a breakpoint condition. Every expression method then builds text
  // and calls no Monitor arithmetic.
  bool capture_ = false;
  // Number of primary() calls now open.
  int depth_ = 0;
};

// ---- expressions ----

std::int32_t Parser::integer_of(const Operand& x) {
  // INTEGER*1 is read as unsigned and INTEGER*2 as signed: 0xFF gives 255, but 0xFFFF gives -1.
  // Only the low bytes of the first word count for these two.
  switch (x.value.type) {
    case type::integer1:
      return static_cast<std::int32_t>(x.value.words[0] & 0xFF);
    case type::integer2:
      return static_cast<std::int16_t>(x.value.words[0] & 0xFFFF);
    case type::integer4:
    case type::integer4b:
      return static_cast<std::int32_t>(x.value.words[0]);
    default:
      fail("Integer expression expected");
  }
}

// Takes at most one comparison; a second relational operator is left for the caller, which finds
// it where a bracket, comma or end should be. Since comparison binds loosest, comparisons joined
// by logical operators need brackets: in "i .GT. 1 .AND. j" the right side is "1 .AND. j", which
// fails the logical check.
Operand Parser::expression() {
  Operand left = logical();
  if (!at(Tok::relop)) return left;
  int code = take().code;
  Operand right = logical();
  if (capture_) return {{}, left.text + relop_text(code) + right.text};
  Kind a = kind_of(left.value.type), b = kind_of(right.value.type);
  // Both sides must be of the same kind; logical values can't be compared here, .EQV. and .NEQV.
  // serve for them.
  if (!((a == Kind::numeric && b == Kind::numeric) || (a == Kind::character && b == Kind::character)))
    fail("arguments to be compared should be either numeric or character");
  Operand result;
  if (!m_.debug_relop(code, left.value, right.value, result.value)) throw Abandon{};
  return result;
}

// The four binary operators share one level and group from the left, so "a .OR. b .AND. c" means
// "(a .OR. b) .AND. c". Both operands are evaluated even if the first already settles the result.
Operand Parser::logical() {
  Operand left = logical_term();
  while (at(Tok::logop) && peek().code != op::not_) {
    int code = take().code;
    Operand right = logical_term();
    if (capture_) {
      left.text += logop_text(code) + right.text;
      continue;
    }
    check(left, Kind::logical);
    check(right, Kind::logical);
    DebugValue result;
    if (!m_.debug_logop(code, left.value, &right.value, result)) throw Abandon{};
    left.value = result;
  }
  return left;
}

// Calls itself for the operand, so ".NOT. .NOT. a" is accepted. It stops before a binary operator:
// ".NOT. a .AND. b" negates a alone.
Operand Parser::logical_term() {
  if (!(at(Tok::logop) && peek().code == op::not_)) return concatenation();
  take();
  Operand x = logical_term();
  if (capture_) return {{}, ".NOT." + x.text};
  check(x, Kind::logical);
  Operand result;
  if (!m_.debug_logop(op::not_, x.value, nullptr, result.value)) throw Abandon{};
  return result;
}

Operand Parser::concatenation() {
  Operand left = additive();
  while (at(Tok::concat)) {
    take();
    Operand right = additive();
    if (capture_) {
      left.text += "//" + right.text;
      continue;
    }
    check(left, Kind::character);
    check(right, Kind::character);
    // The right text is appended to the left value, which keeps its CHARACTER type.
    left.value.text += right.value.text;
  }
  return left;
}

// The common end of the binary operators and MOD. The text argument is the operator as capture
// mode writes it; MOD passes an empty one because functions are refused in that mode.
Operand Parser::arithmetic(int operation, Operand left, Operand right, const char* text) {
  if (capture_) return {{}, left.text + text + right.text};
  check(left, Kind::numeric);
  check(right, Kind::numeric);
  Operand result;
  if (!m_.debug_arith(operation, left.value, &right.value, result.value)) throw Abandon{};
  return result;
}

// A leading sign covers the whole product after it, so "-a*b" is -(a*b). The sums themselves group
// from the left: "9-4-2" is (9-4)-2 = 3.
Operand Parser::additive() {
  Operand left = at_char('+') || at_char('-') ? signed_term() : multiplicative();
  while (at_char('+') || at_char('-')) {
    bool plus = take().code == '+';
    Operand right = at_char('+') || at_char('-') ? signed_term() : multiplicative();
    left = arithmetic(plus ? op::add : op::subtract, left, right, plus ? "+" : "-");
  }
  return left;
}

Operand Parser::signed_term() {
  bool minus = take().code == '-';
  // A prefix plus is not accepted in a captured condition, though it is in an evaluated
  // expression.
  if (capture_ && !minus) syntax_error();
  Operand x = multiplicative();
  if (capture_) return {{}, "-" + x.text};
  check(x, Kind::numeric);
  if (!minus) return x;
  Operand result;
  if (!m_.debug_arith(op::negate, x.value, nullptr, result.value)) throw Abandon{};
  return result;
}

Operand Parser::multiplicative() {
  Operand left = primary();
  while (at_char('*') || at_char('/')) {
    bool times = take().code == '*';
    // A signed right operand takes the rest of the product with it. "8/-2*2" becomes 8/(-(2*2)),
    // which is -2, whereas "8/2*2" groups from the left and gives 8.
    Operand right = at_char('+') || at_char('-') ? signed_term() : primary();
    left = arithmetic(times ? op::multiply : op::divide, left, right, times ? "*" : "/");
  }
  return left;
}

// Reads a name with optional subscripts and then an optional substring. It doesn't fetch the
// value, so it also serves commands that need the place itself, such as LET, DUMP and the data
// breakpoints.
Reference Parser::reference() {
  if (!at(Tok::variable) && !at(Tok::array_name)) syntax_error();
  Token name = take();
  Reference r;
  r.info = name.variable;
  r.text = name.text;
  if (at_char('(')) {
    take();
    std::string texts;
    for (;;) {
      Operand index = expression();
      // Tested before the store, so an eighth subscript is refused instead of written past the end
      // of index[].
      if (r.subscripts.count == MAX_DIMENSIONS) fail("more than seven indices specified");
      if (capture_)
        texts += (r.subscripts.count ? "," : "") + index.text;
      else
        r.subscripts.index[r.subscripts.count] = integer_of(index);
      // Counted in capture mode too, where it decides whether a comma goes before the text.
      ++r.subscripts.count;
      if (!at_char(',')) break;
      take();
    }
    expect_char(')');
    r.text += "(" + texts + ")";
  }
  // The scanner gives a bracket that opens a substring its own token. Either bound may be left
  // out, and first or last then keeps its initial value.
  if (at(Tok::substring_bracket)) {
    take();
    std::string lower, upper;
    if (!at_char(':')) {
      Operand x = expression();
      lower = x.text;
      if (!capture_) r.subscripts.first = integer_of(x);
    }
    expect_char(':');
    if (!at_char(')')) {
      Operand x = expression();
      upper = x.text;
      if (!capture_) r.subscripts.last = integer_of(x);
    }
    expect_char(')');
    r.text += "(" + lower + ":" + upper + ")";
    // In capture mode the name was read as text, so its type can't be judged yet.
    if (!capture_ && r.info.base_type != type::character)
      fail("substring bounds only allowed on variables of type CHARACTER");
  }
  return r;
}

Operand Parser::primary() {
  // The destructor lowers the count on every way out, including the exceptions thrown by fail().
  struct Depth {
    int& d;
    ~Depth() { --d; }
  } depth{++depth_};
  if (depth_ > NESTING_LIMIT) fail("yacc stack overflow");
  switch (peek().kind) {
    case Tok::constant: {
      Token t = take();
      return {t.value, t.text};
    }
    case Tok::variable:
    case Tok::array_name: {
      Reference r = reference();
      if (capture_) return {{}, r.text};
      Operand x;
      if (!m_.get_value(r.info, &r.subscripts, 0, x.value)) throw Abandon{};
      return x;
    }
    case Tok::substring_bracket:
    case Tok::character:
      if (peek().code == '(') {
        take();
        Operand x = expression();
        // A comma after the first expression makes this a complex constant. Capture mode doesn't
        // take the comma, so the closing bracket is then missing and the condition is refused.
        if (at_char(',') && !capture_) {
          take();
          Operand y = expression();
          expect_char(')');
          check(x, Kind::numeric);
          check(y, Kind::numeric);
          // One double-precision part makes the whole constant COMPLEX*16. For (1.5D0, 2) both
          // parts become REAL*8; the real part fills words 0 and 1, the imaginary part words 2 and
          // 3. Otherwise each part is one word.
          bool wide = x.value.type == type::real8 || x.value.type == type::complex16 ||
                      y.value.type == type::real8 || y.value.type == type::complex16;
          std::uint16_t part = wide ? type::real8 : type::real4;
          if (!m_.convtype(part, x.value) || !m_.convtype(part, y.value)) throw Abandon{};
          Operand z;
          z.value.type = wide ? type::complex16 : type::complex8;
          int words = wide ? 2 : 1;
          std::copy(x.value.words, x.value.words + words, z.value.words);
          std::copy(y.value.words, y.value.words + words, z.value.words + words);
          return z;
        }
        expect_char(')');
        if (capture_) x.text = "(" + x.text + ")";
        return x;
      }
      syntax_error();
    case Tok::mod:
    case Tok::int_:
    case Tok::real:
    case Tok::dble:
    case Tok::core2:
    case Tok::core4:
    case Tok::loc:
      // The built-in functions can't be used in a breakpoint condition.
      if (capture_) syntax_error();
      return function_call(take().kind);
    default:
      syntax_error();
  }
}

Operand Parser::function_call(Tok function) {
  expect_char('(');
  Operand result;
  // LOC takes a reference, not an expression, because it needs the address and never reads the
  // variable.
  if (function == Tok::loc) {
    Reference r = reference();
    expect_char(')');
    std::int32_t offset;
    if (!m_.get_offset(r.info, &r.subscripts, offset)) throw Abandon{};
    result.value.type = type::integer4;
    result.value.words[0] = r.info.address + static_cast<std::uint32_t>(offset);
    return result;
  }
  Operand x = expression();
  if (function == Tok::mod) {
    expect_char(',');
    Operand y = expression();
    expect_char(')');
    return arithmetic(op::mod, x, y, "");
  }
  expect_char(')');
  switch (function) {
    case Tok::int_:
    case Tok::real:
    case Tok::dble: {
      std::uint16_t to = function == Tok::int_ ? type::integer4 : function == Tok::real ? type::real4 : type::real8;
      if (!m_.convtype(to, x.value)) throw Abandon{};
      return x;
    }
    default: {
      bool two = function == Tok::core2;
      // The address has to be exactly INTEGER*4; the other integer types aren't widened.
      if (x.value.type != type::integer4)
        fail(two ? "argument to CORE2 must be of type INTEGER*4" : "argument to CORE4 must be of type INTEGER*4");
      std::uint32_t word = m_.childcore4(x.value.words[0]);
      result.value.type = two ? type::integer2 : type::integer4;
      // Both functions fetch four bytes, and CORE2 keeps the low half: 0x12345678 gives 0x5678.
      result.value.words[0] = two ? word & 0xFFFF : word;
      return result;
    }
  }
}

// ---- commands ----

void Parser::line_number() {
  // A number alone as the command makes that line the current one and prints it.
  Token t = take();
  end_of_command();
  if (m_.current_lookat.file.empty()) {
    m_.dputs("Filename not defined\n");
    return;
  }
  if (t.value.type != type::integer1 && t.value.type != type::integer2 && t.value.type != type::integer4)
    fail("syntax error");
  std::int32_t line = integer_of({t.value, t.text});
  if (line < 1 || line > 0xFFFF) fail("invalid line number");
  m_.pageoff();
  m_.current_lookat.current_line = static_cast<std::uint16_t>(line);
  m_.print_currline();
}

void Parser::print_command() {
  // An array name in first place takes the whole command as a section; it can't be followed by
  // further items.
  if (at(Tok::array_name)) {
    print_section(take());
    return;
  }
  // Items are printed as they are read, so those before a mistake have already appeared when the
  // error is given. After a comma another item is required.
  for (bool first = true; !at(Tok::end_of_line); first = false) {
    if (!first) {
      expect_char(',');
      m_.dputs(" ");
    }
    if (at(Tok::print_string)) {
      m_.dputs(take().text);
      continue;
    }
    Operand x = expression();
    // An item is printed once the list is known to go on or end here.
    if (!at_char(',') && !at(Tok::end_of_line)) syntax_error();
    m_.print_value(x.value);
  }
  take();
  m_.dputs("\n");
}

// Reads the limits of each dimension in one of the forms "*", "n", "n>m", "n>" and ">n". Limits
// are parsed by logical() and not expression(), which would take the '>' for a comparison.
void Parser::print_section(const Token& array) {
  ArraySection section;
  if (at_char('(')) {
    take();
    // Set after the opening bracket is taken and before the next token is looked at, so that the
    // scanner is in this mode for the first limit.
    scan_.array_section = true;
    for (;;) {
      std::int32_t low, high;
      if (at_char('*')) {
        take();
        low = SECTION_FROM_FIRST;
        high = SECTION_TO_LAST;
      } else if (at_relop(op::gt)) {
        take();
        low = SECTION_FROM_FIRST;
        high = integer_of(logical());
      } else {
        low = high = integer_of(logical());
        // Between two limits '>' arrives as a plain character; as a relational token it means that
        // no upper limit follows.
        if (at_char('>')) {
          take();
          high = integer_of(logical());
        } else if (at_relop(op::gt)) {
          take();
          high = SECTION_TO_LAST;
        }
      }
      if (section.count == MAX_DIMENSIONS) fail("more than seven dimensions specified");
      section.low[section.count] = low;
      section.high[section.count] = high;
      ++section.count;
      if (!at_char(',')) break;
      take();
    }
    // Cleared while the closing bracket is still the token looked at, so what follows the bracket
    // is scanned normally.
    scan_.array_section = false;
    expect_char(')');
  }
  if (at(Tok::substring_bracket)) {
    take();
    if (!at_char(':')) section.first = integer_expression();
    expect_char(':');
    if (!at_char(')')) section.last = integer_expression();
    expect_char(')');
  }
  end_of_command();
  m_.print_array_section(array.variable, section);
}

void Parser::let_command() {
  Reference r = reference();
  // The assignment sign comes from the scanner as the same token as .EQ. The target is read by
  // reference(), which stops in front of it.
  if (!at_relop(op::eq)) syntax_error();
  take();
  Operand x = expression();
  end_of_command();
  if (!m_.set_value(r.info, &r.subscripts, x.value)) throw Abandon{};
}

void Parser::dump_command() {
  Reference r = reference();
  std::int32_t count = optional_integer().value_or(0);
  end_of_command();
  if (!m_.dumpcommand(r.info, &r.subscripts, count)) throw Abandon{};
}

// Reads the next token as raw text. The caller must not have looked at that token yet, or
// get_string comes too late. If no text is found, the token stays in look_ for whoever reads on,
// such as end_of_command().
std::optional<std::string> Parser::text_argument() {
  scan_.get_string = true;
  std::optional<std::string> text;
  if (at(Tok::text)) text = take().text;
  scan_.get_string = false;
  return text;
}

void Parser::trace_command() {
  if (!at(Tok::list)) {
    end_of_command();
    m_.traceback(-1, false);
    return;
  }
  take();
  // The list form refuses negative numbers, so it can't pass the -1 that the plain form gives to
  // traceback().
  std::int32_t n = optional_integer().value_or(2);
  end_of_command();
  if (n < 0) {
    m_.yyerror("Integer expression expected");
    return;
  }
  m_.traceback(n, false);
}

void Parser::list_command(Tok word) {
  std::optional<std::int32_t> first = optional_integer(), count;
  // A second number is looked for only if there was a first, so a lone number is the line and not
  // the count.
  if (first) count = optional_integer();
  end_of_command();
  if (word == Tok::window)
    m_.windowcommand(first.value_or(0), count.value_or(m_.nlines));
  else
    m_.listcommand(first.value_or(0), count.value_or(m_.nlines));
}

void Parser::set_command() {
  std::optional<std::string> name = text_argument();
  std::optional<std::int32_t> value = optional_integer();
  end_of_command();
  // With neither name nor value the settings are printed; a value without a name is an error.
  if (!name) {
    if (value) {
      m_.yyerror("syntax error");
      return;
    }
    m_.printparams();
    return;
  }
  m_.debugset(*name, value);
}

void Parser::goto_command() {
  std::optional<std::int32_t> line = optional_integer();
  end_of_command();
  // Saved before setproc(), which can change the view. The old line is the default target, and the
  // whole view is put back if the jump fails.
  LookatRecord saved = m_.current_lookat;
  m_.setproc();
  std::int32_t target = line.value_or(saved.current_line);
  if (target < 1 || target > 0xFFFF || !m_.gotocommand(static_cast<std::uint16_t>(target))) {
    if (target < 1 || target > 0xFFFF) m_.error("invalid line number");
    m_.current_lookat = saved;
    throw Abandon{};
  }
}

void Parser::file_command() {
  std::optional<std::string> name = text_argument();
  end_of_command();
  if (name) {
    std::string file = *name;
    if (!m_.lookat_file(file)) {
      m_.error(format("file '%s' not found", file.c_str()));
      return;
    }
    m_.current_lookat.current_line = m_.current_lookat.start_line;
  }
  m_.dprintf("Source file %s\n", m_.current_lookat.file.c_str());
  m_.print_currline();
}

std::string Parser::routine_name() {
  // Names are read as text here, not looked up as variables. The flag has to change before the
  // name is looked at and go back after it is taken, so that a number after the name is evaluated
  // again.
  scan_.eval = false;
  if (!at(Tok::variable)) syntax_error();
  std::string name = take().text;
  scan_.eval = true;
  return lcase(name);
}

void Parser::find_command() {
  std::string name = routine_name();
  std::int32_t activation = optional_integer().value_or(1);
  end_of_command();
  if (!m_.lookat(name, activation, false)) fail("routine not found");
  // The view goes to the routine's bf_line, the same line that a breakpoint on its entry uses.
  m_.current_lookat.current_line = m_.current_lookat.bf_line;
  m_.dprintf("Source file %s at line %d\n", m_.current_lookat.file.c_str(), m_.current_lookat.current_line);
  m_.print_currline();
}

// Reads the clauses that may follow a breakpoint, each optional but accepted only in this order:
// condition, after, every, action list.
BreakAttributes Parser::attributes() {
  BreakAttributes a;
  if (at(Tok::if_)) {
    take();
    // Both switches are set after the IF is taken and before the condition's first token is
    // scanned. Otherwise that first name would be evaluated now instead of when the breakpoint is
    // reached.
    scan_.eval = false;
    capture_ = true;
    a.condition = expression().text;
    capture_ = false;
    scan_.eval = true;
  }
  if (at(Tok::after)) {
    take();
    a.after = integer_expression();
  }
  if (at(Tok::every)) {
    take();
    a.every = integer_expression();
    // A breakpoint that fires every 0th time cannot fire.
    if (a.every < 1) fail("invalid count argument");
  }
  if (at(Tok::actionlist)) {
    take();
    // The actions are one character constant, stored as it is; it isn't parsed at this point.
    if (!at(Tok::constant) || peek().value.type != type::character) syntax_error();
    a.actions = take().value.text;
  }
  return a;
}

void Parser::break_command(bool temporary) {
  bool all_set = true;
  if (at(Tok::entry)) {
    take();
    std::string name = routine_name();
    BreakAttributes a = attributes();
    end_of_command();
    // lookat() moves the view to the routine so that current_row() and bf_line belong to it. The
    // user's view is restored before a failure is reported.
    LookatRecord saved = m_.current_lookat;
    bool found = m_.lookat(name, 0, false);
    if (found) all_set = m_.setbreakline(m_.current_row(), false, m_.current_lookat.bf_line, a, temporary);
    m_.current_lookat = saved;
    if (!found) fail("routine not found");
  } else {
    std::vector<std::int32_t> lines;
    while (starts_expression()) lines.push_back(integer_expression());
    BreakAttributes a = attributes();
    end_of_command();
    // Without a line number the breakpoint goes on the view's current line.
    if (lines.empty()) lines.push_back(m_.current_lookat.current_line);
    for (std::int32_t line : lines) {
      if (line < 1 || line > 0xFFFF) fail("invalid line number");
      if (!m_.setbreakline(m_.current_row(), true, static_cast<std::uint16_t>(line), a, temporary))
        all_set = false;
    }
  }
  // The temporary form sets its breakpoints and then runs the program, but stays put if one of
  // them couldn't be set.
  if (temporary && all_set && !m_.cont_exec(1)) throw Abandon{};
}

void Parser::clrbreak_command() {
  if (at(Tok::all)) {
    take();
    end_of_command();
    m_.clrall();
    return;
  }
  std::vector<std::int32_t> ids;
  while (starts_expression()) ids.push_back(integer_expression());
  end_of_command();
  // Without numbers deletebrk() is called, and the loop below has nothing to do.
  if (ids.empty()) m_.deletebrk();
  for (std::int32_t id : ids) m_.clrbrk(id);
}

// Watches either a variable or a bare address. An address must be an integer constant, not an
// expression, and may be followed by a count, which is passed as 0 if left out.
void Parser::data_break_command(bool write) {
  if (at(Tok::variable) || at(Tok::array_name)) {
    Reference r = reference();
    BreakAttributes a = attributes();
    end_of_command();
    if (!m_.setdatabrkvar(r.info, &r.subscripts, write, a)) throw Abandon{};
    return;
  }
  if (at(Tok::constant)) {
    Token address = take();
    std::uint16_t t = address.value.type;
    if (t != type::integer1 && t != type::integer2 && t != type::integer4) fail("syntax error");
    std::int32_t count = optional_integer().value_or(0);
    BreakAttributes a = attributes();
    end_of_command();
    m_.setdatabrkaddr(static_cast<std::uint32_t>(integer_of({address.value, address.text})), count, write, a);
    return;
  }
  if (write && at(Tok::unrecognised)) throw Abandon{};
  fail("syntax error");
}

void Parser::streams_command() {
  std::optional<std::int32_t> unit = optional_integer();
  end_of_command();
  if (!unit) {
    m_.streams();
    return;
  }
  constexpr int LAST_UNIT = 151;
  if (*unit < 1 || *unit > LAST_UNIT) {
    m_.dprintf("stream number should be in range 1 to %d\n", LAST_UNIT);
    return;
  }
  // get_iostatus() must succeed first, as streaminfo() takes the unit's word from the table it
  // fills.
  if (m_.get_iostatus()) m_.streaminfo(*unit);
}

void Parser::command() {
  // The first token is only looked at here, since line_number() takes it itself.
  const Tok word = peek().kind;
  if (word == Tok::end_of_line) {
    take();
    return;
  }
  if (word == Tok::constant) {
    line_number();
    return;
  }
  if (word == Tok::character) {
    char c = static_cast<char>(take().code);
    if (c == '|') {  // the condition form, "|: expr"
      expect_char(':');
      Operand x = expression();
      end_of_command();
      // The condition's value is left in retval for the caller of yyparse(), whose own result
      // tells only whether the command went through.
      m_.retval = x.value;
      return;
    }
    if (c != '+' && c != '-') fail("unrecognised command");
    std::int32_t n = optional_integer().value_or(m_.nlines);
    end_of_command();
    std::int64_t back = static_cast<std::int64_t>(m_.current_lookat.current_line) - 2 * static_cast<std::int64_t>(n);
    std::int32_t first = c == '+' ? 0 : static_cast<std::int32_t>(std::max<std::int64_t>(1, back));
    m_.listcommand(first, n);
    return;
  }
  if (word == Tok::variable) syntax_error();
  // After this look_ is empty, as text_argument() and routine_name() need it to be.
  take();
  switch (word) {
    case Tok::quit:
      end_of_command();
      // There is no return after this call, so quit() must not come back; control would run on
      // into the help case.
      m_.quit(0);
    case Tok::help: {
      std::optional<std::string> prefix = text_argument();
      end_of_command();
      m_.helpcommand(prefix ? &*prefix : nullptr);
      return;
    }
    case Tok::print:
      print_command();
      return;
    case Tok::dump:
      dump_command();
      return;
    case Tok::printmem: {
      std::int32_t address = integer_expression();
      std::int32_t count = optional_integer().value_or(0);
      end_of_command();
      // Addresses from 0x80000000 up are negative as INTEGER*4, and the cast restores their bits.
      m_.pmcommand(static_cast<std::uint32_t>(address), count);
      return;
    }
    case Tok::type: {
      // The command is about the name as declared, so subscripts after it are an error.
      if (!at(Tok::variable) && !at(Tok::array_name)) syntax_error();
      SymInfo info = take().variable;
      end_of_command();
      m_.typecommand(info);
      return;
    }
    case Tok::let:
      let_command();
      return;
    case Tok::trace:
      trace_command();
      return;
    case Tok::sourcepath: {
      std::optional<std::string> path = text_argument();
      end_of_command();
      if (path) {
        m_.mksrcpath(*path);
        // The cache is emptied after the path changes, so that files found by the old path aren't
        // shown in place of those on the new one.
        m_.clrsrccache();
      } else {
        m_.listsrcpath();
      }
      return;
    }
    case Tok::profile: {
      std::optional<std::string> name = text_argument();
      end_of_command();
      if (name) m_.profilefile = *name;
      m_.dputs("Statement profiles are not available\n");
      return;
    }
    case Tok::status:
      end_of_command();
      m_.statuscommand();
      return;
    case Tok::regs:
      end_of_command();
      m_.printregs();
      return;
    case Tok::step:
    case Tok::stepin: {
      std::int32_t n = optional_integer().value_or(1);
      end_of_command();
      m_.sglstep(n, word == Tok::stepin, true);
      return;
    }
    case Tok::list:
    case Tok::list_short:
    case Tok::window:
      list_command(word);
      return;
    case Tok::set:
      set_command();
      return;
    case Tok::reset: {
      std::optional<std::string> name = text_argument();
      // Unlike SET, RESET has no form without a name.
      if (!name) syntax_error();
      end_of_command();
      m_.debugreset(*name);
      return;
    }
    case Tok::continue_: {
      std::int32_t n = optional_integer().value_or(1);
      end_of_command();
      if (!m_.cont_exec(n)) throw Abandon{};
      return;
    }
    case Tok::goto_:
      goto_command();
      return;
    case Tok::restart: {
      std::optional<std::string> parameters = text_argument();
      end_of_command();
      // The parameters are kept even though the command is then given up; the status display shows
      // them.
      if (parameters) m_.paramstr = *parameters;
      m_.rstcommand();
      throw Abandon{};
    }
    case Tok::file:
      file_command();
      return;
    case Tok::find:
      find_command();
      return;
    case Tok::break_:
    case Tok::getto:
      break_command(word == Tok::getto);
      return;
    case Tok::pop:
      end_of_command();
      // The program runs on only if the breakpoint for the return could be set.
      if (m_.setpopbreak(false, false) && !m_.cont_exec(1)) throw Abandon{};
      return;
    case Tok::clrbreak:
      clrbreak_command();
      return;
    case Tok::listbreak:
      end_of_command();
      m_.listbreak();
      return;
    case Tok::write_break:
    case Tok::use_break:
      data_break_command(word == Tok::write_break);
      return;
    case Tok::streams:
      streams_command();
      return;
    default:
      fail("unrecognised command");
  }
}

}  // namespace

void Monitor::yyerror(std::string_view text) { error(text); }

// Returns 0 when the command ran to its end and 1 when it was abandoned. A few handlers report a
// mistake and return normally, so 0 doesn't prove that no message was given. The parser is new for
// each call, so mode flags left set by an abandoned command don't reach the next one.
int Monitor::yyparse(std::string_view command_text) {
  Parser parser(*this, command_text);
  try {
    parser.command();
  } catch (const Abandon&) {
    return 1;
  }
  return 0;
}

}  // namespace kordbg
