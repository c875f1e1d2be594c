// The command loop of the debugger mode: command lines from the console or
// from command scripts, split into commands at semicolons; display lines
// and scripts are handled here, every other command goes to the parser.
#include <cctype>
#include <csetjmp>
#include <csignal>
#include <iterator>

#include "platform/process.h"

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
constexpr int KEY_UP = 1, KEY_DOWN = 2, KEY_LEFT = 3, KEY_RIGHT = 4, PAGE_UP = 5, PAGE_DOWN = 6;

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

// The Up and Down keys move through the current file a line at a time;
// Left and Right move along the call stack.
void cursor_key(Monitor& m, int key) {
  LookatRecord& view = m.current_lookat;
  if (key == KEY_LEFT || key == KEY_RIGHT) {
    m.walkstack(key == KEY_RIGHT);
    return;
  }
  if (view.file.empty()) return;
  if (key == KEY_UP && view.current_line > 1) --view.current_line;
  if (key == KEY_DOWN) ++view.current_line;
  m.dputs("\r");
  m.pageoff();
  std::uint16_t next = 0;
  if (!m.printsource(view.file, view.current_line, 1, view.current_line, key == KEY_DOWN ? &next : nullptr) &&
      next != 0)
    view.current_line = next;  // the file's last line
}

}  // namespace

namespace {

// The restart point of the command loop, for a fault of the monitor itself.
#ifdef _WIN32
std::jmp_buf command_restart;
#define SET_RESTART() setjmp(command_restart)
#define GO_TO_RESTART(signal_number) std::longjmp(command_restart, signal_number)
#else
sigjmp_buf command_restart;
#define SET_RESTART() sigsetjmp(command_restart, 1)
#define GO_TO_RESTART(signal_number) siglongjmp(command_restart, signal_number)
#endif

constexpr int fault_signals[] = {SIGILL, SIGFPE, SIGSEGV};

extern "C" void sighand(int signal_number) { GO_TO_RESTART(signal_number); }

void install_fault_handlers() {
  for (int signal_number : fault_signals) std::signal(signal_number, sighand);
}

// The handlers that were there before the command loop, put back when it
// is left (by the end of the monitor), so that no later fault comes back
// to a loop that no longer runs.
struct KeptHandlers {
  using Handler = void (*)(int);
  Handler kept[std::size(fault_signals)];
  Handler kept_interrupt;
  KeptHandlers() {
    for (std::size_t i = 0; i < std::size(fault_signals); ++i) {
      kept[i] = std::signal(fault_signals[i], SIG_DFL);
      std::signal(fault_signals[i], kept[i]);
    }
    kept_interrupt = std::signal(SIGINT, SIG_DFL);
    std::signal(SIGINT, kept_interrupt);
  }
  ~KeptHandlers() {
    for (std::size_t i = 0; i < std::size(fault_signals); ++i) std::signal(fault_signals[i], kept[i]);
    std::signal(SIGINT, kept_interrupt);
  }
};

}  // namespace

void Monitor::command() {
  KeptHandlers kept;
  command_loop();
}

void Monitor::command_loop() {
  if (int signal_number = SET_RESTART(); signal_number != 0) {
    running_commands.clear();
    dprintf("\nDebugger caused signal %d\n", signal_number);
    getregs();
    decodefault();
    reason = decodestatus();
    setproc();
  }
  if (!diag) {
    std::signal(SIGINT, SIG_IGN);
    install_fault_handlers();
  }
  for (;;) {
    // The restart point: a command given up at "---More---" comes back here.
    continuation_running = false;
    try {
      for (;;) {
        ndbgissued = false;
        std::string& line = command_line;
        line.clear();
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
            if (key != 0) {
              cursor_key(*this, key);
              continue;
            }
          }
          pageoff();
        }
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        execute_command(line);
      }
    } catch (const CommandAbandoned&) {
    } catch (const ContinuationRestart&) {
      // Only a continuation that runs catches these.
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
    if (diag) dprintf("ASCII char %c (%d) received\n", c, c);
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
  const std::size_t level = running_commands.size();
  for (std::string& text : split_commands(line)) running_commands.push_back(std::move(text));
  bool obeyed = obey_commands(level);
  running_commands.resize(level);
  return obeyed;
}

bool Monitor::obey_commands(std::size_t first) {
  // By index: a breakpoint action run by one of these commands adds its
  // own at the end (a deque keeps the earlier ones where they are).
  for (std::size_t i = first, end = running_commands.size(); i < end; ++i) {
    std::string& command = running_commands[i];
    command.erase(0, command.find_first_not_of(' '));
    if (diag) dprintf("Executing command '%s'\n", command.c_str());
    if (!command.empty() && command[0] == '!') {
      shell_escape(command.substr(1));
      continue;
    }
    if (!command.empty() && (command[0] == '/' || command[0] == '?')) {
      locate(command.substr(1), command[0] == '/');
      continue;
    }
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
    command += '\n';
    int result = yyparse(command);
    if (diag) dprintf("yyparse returned %d\n", result);
    if (result != 0) return false;
  }
  return true;
}

void Monitor::shell_escape(const std::string& command_line) {
  // The command interpreter is started with the line as one argument; a
  // Windows interpreter (COMSPEC) takes /c, a POSIX shell -c.
  std::string interpreter = port.get_environment("COMSPEC").value_or("");
  std::string run_flag = "/c";
  if (interpreter.empty()) {
    interpreter = "/bin/sh";
    run_flag = "-c";
  }
  std::fflush(nullptr);
  platform::spawn_and_wait(interpreter, {run_flag, command_line});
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
