/*
 * Turns makefile text into macros, targets, file nodes and command nodes in the MakeState.
 * read_stream takes one logical line at a time and decides by its form: an include recurses into
 * another file, an indented line joins the pending rule, and an unindented one defines a macro or
 * starts a new rule. A rule is collected aside and attached to its targets when the next
 * unindented definition or rule line, or the end of its stream, shows that its commands are
 * complete. Macros in rule lines are expanded while reading, so they must be defined earlier in
 * the text; command text is stored unexpanded.
 */
#include "reader.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "macros.h"
#include "words.h"

namespace brmake {
namespace {

// A rule line and the command lines that follow it, until it is attached.
struct Rule {
  std::vector<TargetNode*> targets;
  std::vector<FileNode*> dependencies;
  std::vector<CommandNode*> commands;
};

// The files being read, outermost first, to refuse an include of a file
// that is already open.
struct ReadStack {
  std::vector<std::filesystem::path> files;
};

bool is_dot_name(const std::string& name) { return !name.empty() && name[0] == '.'; }

void attach_rule(MakeState& state, const Rule& rule) {
  for (TargetNode* target : rule.targets) {
    const std::string& name = target->file->name;
    if (is_dot_name(name)) {
      if (name == ".SILENT") state.options.silent = true;
      if (name == ".IGNORE") state.options.ignore_errors = true;
      if (name == ".SUFFIXES") state.run.suffix_target = target;
      // ".SUFFIXES:" alone empties the list, so a following ".SUFFIXES: .o .c" leaves just those
      // two. For other names, repeated rules add to the dependencies.
      if (rule.dependencies.empty()) target->dependencies.clear();
    }
    target->dependencies.insert(target->dependencies.end(), rule.dependencies.begin(),
                                rule.dependencies.end());
    // Targets of one rule line share the same CommandNode objects; the pointers are copied, not
    // the commands.
    target->commands.insert(target->commands.end(), rule.commands.begin(), rule.commands.end());
  }
}

CommandNode& add_command(MakeState& state, std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && is_white(line[at])) ++at;
  unsigned flags = 0;
  // Prefixes may come in any order: "@-del x" gives no_echo | ignore_status, which is 3, and the
  // text "del x". A blank ends the prefixes.
  for (; at < line.size(); ++at) {
    if (line[at] == '@') flags |= no_echo;
    else if (line[at] == '-') flags |= ignore_status;
    else if (line[at] == '+') flags |= use_interpreter;
    else break;
  }
  return state.run.commands.emplace_back(CommandNode{std::string(line.substr(at)), flags});
}

// Where the target part of a rule line ends in a word, or npos. A colon in
// the second place is a drive letter's; the next colon is taken instead.
std::size_t separating_colon(const std::string& word) {
  std::size_t colon = word.find(':');
  // In "c:\a.o:" the first colon is at 1, so the search from 2 finds the one at 6.
  if (colon == 1) colon = word.find(':', 2);
  return colon;
}

Rule read_rule_line(MakeState& state, std::string_view text) {
  Rule rule;
  auto add_rule_target = [&](const std::string& name) {
    rule.targets.push_back(&add_target(state, name));
    // The first target not starting with a dot becomes the default goal; later ones do not replace
    // it.
    if (!state.run.first_target && !is_dot_name(name)) state.run.first_target = name;
  };
  bool in_targets = true;
  // Expansion comes before splitting, so one macro may supply several words.
  for (const std::string& word : split_words(expand_macros(state, text))) {
    if (!in_targets) {
      rule.dependencies.push_back(&add_file(state, word));
      continue;
    }
    std::size_t colon = separating_colon(word);
    if (colon == std::string::npos) {
      add_rule_target(word);
      continue;
    }
    in_targets = false;
    // "a.o:b.c" yields a target and a dependency from one word, and a colon standing alone just
    // switches to the dependencies.
    if (colon > 0) add_rule_target(word.substr(0, colon));
    if (colon + 1 < word.size()) rule.dependencies.push_back(&add_file(state, word.substr(colon + 1)));
  }
  return rule;
}

std::filesystem::path identity_of(const std::string& path) {
  std::error_code error;
  // Resolving links and dot parts lets two spellings of one file compare equal.
  std::filesystem::path identity = std::filesystem::weakly_canonical(path, error);
  return error ? std::filesystem::path(path) : identity;
}

bool open_makefile(const std::string& path, std::ifstream& stream) {
  std::error_code error;
  // On some hosts a stream opens a directory without an error, so directories are refused first.
  if (std::filesystem::is_directory(path, error)) return false;
  stream.open(path, std::ios::binary);
  return stream.is_open();
}

void read_stream(MakeState& state, std::istream& stream, ReadStack& stack);

void read_include(MakeState& state, const std::string& name, ReadStack& stack) {
  std::string path = host_path(name);
  std::filesystem::path identity = identity_of(path);
  for (const std::filesystem::path& open : stack.files)
    if (open == identity) fatal("include file includes itself: " + name);
  std::ifstream stream;
  if (!open_makefile(path, stream)) fatal("cannot open " + name);
  stack.files.push_back(identity);
  read_stream(state, stream, stack);
  // Taking the name off again allows the same file to be included twice in succession; just nested
  // repeats are refused. If reading throws, the stack is abandoned with the whole read.
  stack.files.pop_back();
}

void read_stream(MakeState& state, std::istream& stream, ReadStack& stack) {
  std::optional<Rule> rule;
  while (std::optional<std::string> line = read_makefile_line(stream)) {
    std::string_view text = *line;
    std::size_t start = 0;
    while (start < text.size() && is_white(text[start])) ++start;
    // Blank and comment lines leave the pending rule open, so they may stand between its commands.
    if (start == text.size() || text[start] == '#') continue;

    std::string_view rest = text.substr(start);
    if (rest.starts_with("include ")) {
      rest.remove_prefix(8);
      while (!rest.empty() && is_white(rest.front())) rest.remove_prefix(1);
      // The included file starts with no pending rule of its own, and the rule pending here stays
      // open across the include.
      read_include(state, std::string(rest), stack);
      continue;
    }
    if (state.echo_makefile_lines) print(std::string(text) + "\n");

    if (start > 0) {
      // A macro definition closes the rule before it, so an indented line directly after one is an
      // error.
      if (!rule) fatal("rules must be after target");
      rule->commands.push_back(&add_command(state, text));
      continue;
    }
    if (rule) attach_rule(state, *rule);
    rule.reset();

    text = text.substr(0, text.find('#'));
    if (!define_macro(state, text, false)) rule = read_rule_line(state, text);
  }
  if (rule) attach_rule(state, *rule);
}

}  // namespace

std::optional<std::string> read_makefile_line(std::istream& stream) {
  std::string line, physical;
  if (!std::getline(stream, physical)) return std::nullopt;
  for (;;) {
    // Makefiles are opened in binary mode, so the carriage return of a CR LF line end is still
    // there.
    if (!physical.empty() && physical.back() == '\r') physical.pop_back();
    line += physical;
    std::size_t last = line.size();
    while (last > 0 && is_white(line[last - 1])) --last;
    bool continued = last > 0 && line[last - 1] == '\\' && !(last > 1 && line[last - 2] == '\\');
    if (!continued) return line;
    // The backslash and any white space after it go, and the next line is joined as it stands,
    // leading blanks included. Two backslashes at the end do not continue the line.
    line.erase(last - 1);
    if (!std::getline(stream, physical)) return line;
  }
}

bool read_makefile(MakeState& state, const std::string& name) {
  ReadStack stack;
  if (name == "-") {
    read_stream(state, std::cin, stack);
    // Reaching the end leaves the end-of-file state set, which would make later reads of standard
    // input fail at once.
    std::cin.clear();
    return true;
  }
  std::string path = host_path(name);
  std::ifstream stream;
  if (!open_makefile(path, stream)) return false;
  stack.files.push_back(identity_of(path));
  read_stream(state, stream, stack);
  return true;
}

}  // namespace brmake
