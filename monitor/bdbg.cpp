// bdbg: the debugger as "korvo /break" and "/dbreak" start it. It starts
// kordbg.exe from its own directory (under that name kordbg is the
// interactive debugger, which stops the program at its first line with
// source) with every word that bdbg was given, waits, and ends with
// kordbg's status.
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

// After the platform layer, whose ERROR the Windows headers would
// otherwise take for their macro.
#include <windows.h>

namespace {

constexpr std::string_view DEBUGGER = "kordbg.exe";

// The answer to "bdbg -help", on standard output.
void show_help() {
  platform::COU("Usage: bdbg [options] program [options] [-p parameters ...]");
  platform::COU("");
  static constexpr platform::HelpRow rows[] = {
      {"program", "the program to debug, linked with debug information"},
      {"options", "the debugger's options (kordbg -help lists them)"},
      {"-p, -params words...", "the words that follow are the program's parameters"},
  };
  platform::COUA(platform::HELP_ROWS(rows, 24));
  platform::COU("");
  platform::COU(
      platform::CONCAT({"Starts the debugger ", DEBUGGER, ", which stands beside bdbg, with these words;"}));
  platform::COU("it stops the program at its first line with source. bdbg ends with the debugger's status.");
}

// "-help", "/help" or "-?" in any letter case before the program's
// parameters; those after "-p" or "-params" are the program's own.
bool asks_for_help(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    std::string lower = platform::LCASE(word);
    if (lower == "-p" || lower == "/p" || lower == "-params" || lower == "/params") return false;
    if (platform::ASKS_FOR_HELP(lower)) return true;
  }
  return false;
}

// Ctrl+C and Ctrl+Break are the debugger's to act on: bdbg itself waits on
// for the debugger's end, so that its status is never lost.
BOOL WINAPI leave_interrupts_to_the_debugger(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

}  // namespace

int main(int argc, char** argv) {
  platform::SET_COMMAND_LINE(argc, argv);
  const std::vector<std::string> words(argv + 1, argv + argc);
  if (asks_for_help(words)) {
    show_help();
    platform::EXIT(0);
  }
  SetConsoleCtrlHandler(leave_interrupts_to_the_debugger, TRUE);
  const std::string debugger = platform::extract_path() + std::string(DEBUGGER);
  // The words are quoted into the debugger's command line so that each
  // arrives as it was given, blanks and quotes included. errno tells a
  // start that failed from a debugger that itself ended with status -1.
  errno = 0;
  const int status = platform::spawn_and_wait(debugger, words);
  if (status == -1 && errno != 0) {
    platform::ERRCOUA(
        platform::CONCAT({"bdbg: cannot start the debugger ", debugger, ": ", platform::UNIXERR(errno)}));
    platform::ERRNEWLINE();
    platform::EXIT(1);
  }
  return status;
}
