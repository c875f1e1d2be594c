// The command loop of the debugger mode: command lines from the console or
// from command scripts, split into commands at semicolons; display lines
// and scripts are handled here, every other command goes to the parser.
#include <cctype>
#include <csignal>

#include "monitor.h"

namespace kordbg {
namespace {

constexpr std::size_t LINE_LIMIT = 512;
constexpr std::size_t SCRIPT_NESTING = 10;

// Cursor keys by console scan code: Up, Down, Left, Right, PgUp, PgDn.
struct ScanKey {
  std::uint16_t scan_code;
  int key_code;
};
constexpr ScanKey key_scan_table[] = {{0x48, 1}, {0x50, 2}, {0x4B, 3}, {0x4D, 4}, {0x49, 5}, {0x51, 6}};
constexpr int PAGE_UP = 5, PAGE_DOWN = 6;

bool is_quote(char c) { return c == '\'' || c == '"'; }

// Splits a line into its commands at semicolons outside quotes that no
// backslash precedes. A quotation may hold one of the other kind.
std::vector<std::string> split_commands(std::string_view line) {
  std::vector<std::string> commands;
  std::string quotes;  // the open quotations, innermost last
  std::string current;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (is_quote(c)) {
      if (!quotes.empty() && quotes.back() == c)
        quotes.pop_back();
      else if (quotes.size() < 2)
        quotes += c;
    } else if (c == ';' && quotes.empty() && (i == 0 || line[i - 1] != '\\')) {
      commands.push_back(current);
      current.clear();
      continue;
    }
    current += c;
  }
  commands.push_back(current);
  return commands;
}

// A display line: "*DIS* text", "*DIS text" or "*NL"; any other line that
// begins with '*' is a comment.
void display_line(Monitor& m, std::string_view command) {
  std::string_view rest = command.substr(1);
  auto text_after = [&](std::size_t prefix) {
    return std::string(rest.size() > prefix ? rest.substr(prefix + 1) : "");
  };
  if (rest.rfind("DIS*", 0) == 0)
    m.dprintf("**%s**\n", text_after(4).c_str());
  else if (rest.rfind("DIS", 0) == 0)
    m.dprintf("%s\n", text_after(3).c_str());
  else if (rest.rfind("NL", 0) == 0)
    m.dputs("\n");
}

}  // namespace

void Monitor::command() {
  if (!diag) std::signal(SIGINT, SIG_IGN);
  for (;;) {
    // The restart point: a command given up at "---More---" comes back here.
    continuation_running = false;
    try {
      for (;;) {
        ndbgissued = false;
        std::string line;
        if (!interactive) {
          if (!win_fgets(line, LINE_LIMIT)) {
            close_script();
            continue;
          }
          if (line.empty() || line[0] != '*') dprintf("\nObeying: %s\n\n", line.c_str());
        } else {
          windowActivation(debugger_window, 2);
          dputs("> ");
          if (!commandInputFileName.empty()) {
            line = commandInputFileName;
            commandInputFileName.clear();
          } else {
            int key;
            while ((key = get_line(line, LINE_LIMIT)) == PAGE_UP || key == PAGE_DOWN) {
            }
            // The cursor keys move through the source and the call stack
            // with the display commands; until then they only ask again.
            if (key != 0) continue;
          }
          pageoff();
        }
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        execute_command(line);
      }
    } catch (const CommandAbandoned&) {
    }
  }
}

int Monitor::get_line(std::string& line, std::size_t max) {
  line.clear();
  for (;;) {
    std::optional<Key> key = port.read_key();
    if (!key) syserrex("Can't read console input");
    if (key->end_of_input) errex("End-of-file on input");
    if (key->character == 0) {
      for (const ScanKey& entry : key_scan_table)
        if (entry.scan_code == key->scan_code) {
          line.clear();
          return entry.key_code;
        }
      continue;
    }
    char c = key->character;
    if (c == '\b') {
      if (!line.empty()) {
        line.pop_back();
        dputs("\b \b");
      }
      continue;
    }
    line += c;
    if (std::isalnum(static_cast<unsigned char>(c)) || std::ispunct(static_cast<unsigned char>(c)) ||
        c == ' ' || c == '\n')
      dputs(std::string(1, c));
    if (c == '\r' || line.size() >= max) {
      dputs("\r\n");
      return 0;
    }
  }
}

bool Monitor::win_fgets(std::string& line, std::size_t max) {
  Script& script = inhandle_stk.back();
  line.clear();
  bool any = false;
  for (;;) {
    if (script.position >= script.count) {
      script.count = std::fread(script.block, 1, sizeof script.block, script.file.get());
      script.position = 0;
      // A last line without a line end is a line all the same.
      if (script.count == 0) return any;
    }
    char c = script.block[script.position++];
    // CR, LF and CR LF each end a line.
    if (c == '\r') {
      script.after_carriage_return = true;
      return true;
    }
    if (c == '\n') {
      if (script.after_carriage_return) {
        script.after_carriage_return = false;
        continue;
      }
      return true;
    }
    script.after_carriage_return = false;
    any = true;
    if (line.size() + 1 < max) line += c;
  }
}

bool Monitor::execute_command(std::string_view line) {
  for (std::string command : split_commands(line)) {
    command.erase(0, command.find_first_not_of(' '));
    if (diag) dprintf("Executing command '%s'\n", command.c_str());
    if (!command.empty() && command[0] == '*') {
      display_line(*this, command);
      continue;
    }
    if (!command.empty() && command[0] == '<') {
      std::string name = command.substr(1);
      name.erase(0, name.find_first_not_of(' '));
      name.erase(name.find_last_not_of(' ') + 1);
      open_script(name);
      continue;
    }
    // Letters outside quotes to upper case; brackets outside quotes must
    // balance.
    char quote = 0;
    int depth = 0;
    for (char& c : command) {
      if (quote == 0 && is_quote(c))
        quote = c;
      else if (c == quote)
        quote = 0;
      else if (quote == 0) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
      }
    }
    if (depth != 0) {
      error("mismatched brackets");
      return false;
    }
    int result = yyparse(command + "\n");
    if (diag) dprintf("yyparse returned %d\n", result);
    if (result != 0) return false;
  }
  return true;
}

void Monitor::open_script(const std::string& filename) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(filename.c_str(), "rb"), std::fclose);
  if (!file) {
    std::string reason = system_error(port.last_error());
    error(format("can't open file '%s': %s", filename.c_str(), reason.c_str()));
    return;
  }
  if (inhandle_stk.size() >= SCRIPT_NESTING) {
    error("input scripts nested to deep");
    inhandle_stk.clear();
    interactive = true;
    return;
  }
  inhandle_stk.emplace_back();
  inhandle_stk.back().file = std::move(file);
  interactive = false;
}

void Monitor::close_script() {
  if (inhandle_stk.empty()) errex("End-of-file on input");
  inhandle_stk.pop_back();
  interactive = inhandle_stk.empty();
}

}  // namespace kordbg
