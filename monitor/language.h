// The debugger's command language: the tokens of one command and the
// scanner that makes them. The parser (grammar.cpp) reads one command a
// call and carries it out as it goes.
#pragma once

#include <string>
#include <string_view>

#include "monitor.h"

namespace kordbg {

enum class Tok {
  end_of_line,
  end_of_input,
  variable,      // a variable of the current routine, or a name as text
  array_name,    // a dimensioned variable standing alone or before a section
  text,          // a text-mode argument
  constant,      // a typed value, or its text in capture mode
  print_string,  // "..." in a PRINT list
  unrecognised,
  substring_bracket,  // a '(' that opens lower:upper
  character,          // any other single character (`code`)
  concat,
  relop,  // `code` the operation
  logop,  // `code` the operation, .NOT. included
  // Command words, recognised only as the first word of a command.
  quit, help, print, dump, printmem, type, let, file, find, trace, sourcepath, status, profile, regs,
  step, stepin, set, reset, list_short, window, restart, continue_, goto_, break_, write_break,
  use_break, getto, pop, clrbreak, listbreak, streams,
  // Words recognised anywhere.
  list, entry, if_, after, every, actionlist, all, mod, int_, real, dble, core2, core4, loc,
};

struct Token {
  Tok kind = Tok::end_of_input;
  int code = 0;
  std::string text;  // a name, a text argument, or a constant as written
  DebugValue value;
  SymInfo variable;
};

class Scanner {
 public:
  // The command's text stays with the caller while the scanner reads it.
  Scanner(Monitor& monitor, std::string_view command) : m_(monitor), input_(command) {}
  Token next();

  bool first_token = true;  // until the first token has been given
  bool get_string = false;  // text mode
  bool array_section = false;
  bool eval = true;  // false: names and constants are given as text

 private:
  Token name_token(std::size_t start);
  Token number_token();
  Token quoted(char quote, bool with_quotes);
  bool array_name_context(std::size_t after) const;
  Token float_const(const std::string& text);

  Monitor& m_;
  std::string_view input_;
  std::size_t position_ = 0;
  bool end_of_line_given_ = false;
};

}  // namespace kordbg
