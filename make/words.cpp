/*
 * Splits text in two ways that treat quotes differently. split_words cuts makefile text at white
 * space and leaves the quotes in place, while program_arguments joins such words again and applies
 * command-line quoting, which removes them.
 */
#include "words.h"

namespace brmake {

bool is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < text.size()) {
    if (is_white(text[at])) {
      ++at;
      continue;
    }
    std::size_t start = at;
    char quote = 0;
    // Quotes may open in the middle of a word: a"b c"d is one word. The other kind of quote inside
    // a quoted stretch is an ordinary character.
    for (; at < text.size(); ++at) {
      char c = text[at];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (is_white(c)) {
        break;
      }
    }
    words.emplace_back(text.substr(start, at - start));
  }
  return words;
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The program name: quotes toggle grouping and are dropped; backslashes are plain.
std::string take_program_name(std::string_view line, std::size_t& at) {
  std::string word;
  bool quoted = false;
  for (; at < line.size() && (quoted || !is_blank(line[at])); ++at) {
    if (line[at] == '"') quoted = !quoted;
    else word += line[at];
  }
  return word;
}

// Later arguments: 2n backslashes before a quote give n and the quote
// groups; 2n+1 give n and a literal quote; "" inside a group is a quote.
std::string take_argument(std::string_view line, std::size_t& at) {
  std::string word;
  bool quoted = false;
  while (at < line.size() && (quoted || !is_blank(line[at]))) {
    char c = line[at];
    if (c == '\\') {
      std::size_t run = 0;
      while (at < line.size() && line[at] == '\\') ++run, ++at;
      if (at < line.size() && line[at] == '"') {
        word.append(run / 2, '\\');
        // Three backslashes and a quote give one backslash and a literal quote. With two, the
        // quote is not consumed here, so the next pass of the loop takes it as a grouping quote.
        if (run % 2) word += '"', ++at;
      } else {
        word.append(run, '\\');
      }
    } else if (c == '"') {
      // The group stays open after a doubled quote.
      if (quoted && at + 1 < line.size() && line[at + 1] == '"') {
        word += '"';
        at += 2;
      } else {
        quoted = !quoted;
        ++at;
      }
    } else {
      word += c;
      ++at;
    }
  }
  return word;
}

}  // namespace

std::vector<std::string> program_arguments(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    line += word;
  }
  std::vector<std::string> arguments;
  std::size_t at = 0;
  while (at < line.size() && is_blank(line[at])) ++at;
  // No words, or nothing but blanks, gives an empty list without even a program name.
  if (at == line.size()) return arguments;
  arguments.push_back(take_program_name(line, at));
  for (;;) {
    while (at < line.size() && is_blank(line[at])) ++at;
    if (at == line.size()) break;
    // An argument written as "" gives an empty string and is kept, since the loop ends by position
    // and not by the argument's length.
    arguments.push_back(take_argument(line, at));
  }
  return arguments;
}

}  // namespace brmake
