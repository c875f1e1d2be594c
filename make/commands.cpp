#include "commands.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "driver.h"
#include "macros.h"
#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"
#include "words.h"

namespace brmake {
namespace {

// Commands of the command interpreter itself: they cannot be started as programs.
constexpr std::array<std::string_view, 26> builtin_command_names = {
    "dir",   "type",   "rem",  "pause", "date", "time",  "ren", "rename", "ver",
    "vol",   "break",  "verify", "mkdir", "md", "exit",  "ctty", "echo",  "if",
    "cls",   "chdir",  "cd",   "rmdir", "rd",   "copy",  "del", "erase"};

// A self-calling makefile would otherwise nest until the stack runs out.
constexpr int max_nesting_level = 32;

struct Outcome {
  int status;
  int error;  // why a program could not be started (status -1)
};

Outcome run_through_interpreter(const std::string& text) {
  std::fflush(nullptr);
  errno = 0;
#ifdef _WIN32
  int status = std::system(text.c_str());
#else
  // A Windows interpreter (under wine) takes /c, a POSIX shell -c.
  std::string interpreter = platform::GETENV("COMSPEC").value_or("");
  std::string run_flag = "-c";
  if (interpreter.empty()) interpreter = "/bin/sh";
  else if (platform::LCASE(std::string_view(interpreter)).ends_with(".exe")) run_flag = "/c";
  int status = platform::spawn_and_wait(interpreter, {run_flag, text});
#endif
  return {status, status == -1 ? errno : 0};
}

Outcome run_program(const std::vector<std::string>& words) {
  std::vector<std::string> arguments = program_arguments(words);
  std::optional<std::string> program;
  if (!arguments.empty()) program = platform::FIND_ON_PATH(host_path(arguments.front()));
  if (!program) return {-1, ENOENT};
  arguments.erase(arguments.begin());
  std::fflush(nullptr);
  errno = 0;
  int status = platform::spawn_and_wait(*program, arguments);
  return {status, status == -1 ? errno : 0};
}

bool is_builtin_command(std::string_view word) {
  return std::find(builtin_command_names.begin(), builtin_command_names.end(), word) !=
         builtin_command_names.end();
}

// Sets the outer run aside for the length of a nested run and puts it
// back, with the macro table as it was and the outer ignore setting. The
// nested run starts with no targets, so with no suffix list either.
class NestedRun {
 public:
  explicit NestedRun(MakeState& state)
      : state_(state),
        outer_(std::exchange(state.run, RunState{})),
        macro_count_(state.macros.size()),
        ignore_errors_(state.options.ignore_errors) {
    ++state.nesting_level;
  }
  ~NestedRun() {
    --state_.nesting_level;
    state_.macros.erase(state_.macros.begin() + static_cast<std::ptrdiff_t>(macro_count_),
                        state_.macros.end());
    state_.run = std::move(outer_);
    state_.options.ignore_errors = ignore_errors_;
  }
  NestedRun(const NestedRun&) = delete;
  NestedRun& operator=(const NestedRun&) = delete;

 private:
  MakeState& state_;
  RunState outer_;
  std::size_t macro_count_;
  bool ignore_errors_;
};

}  // namespace

void run_nested_make(MakeState& state, const std::vector<std::string>& words) {
  if (state.nesting_level >= max_nesting_level) fatal("brmake commands nested too deeply");
  NestedRun nested(state);
  make_main(state, program_arguments(words));
}

void run_commands(MakeState& state, const std::vector<CommandNode*>& commands) {
  for (CommandNode* command : commands) {
    std::string text = expand_macros(state, command->text);
    if (!(command->flags & no_echo) && !state.options.silent) print(text + "\n");
    std::vector<std::string> words = split_words(text);
    if (words.empty()) continue;
    if (words.front() == "brmake") {
      run_nested_make(state, words);
      continue;
    }
    if (state.options.no_execute) continue;

    if (!(command->flags & use_interpreter) &&
        (text.find_first_of("<|>") != std::string::npos || is_builtin_command(words.front())))
      command->flags |= use_interpreter;
    Outcome outcome = command->flags & use_interpreter ? run_through_interpreter(text) : run_program(words);
    if (outcome.status == 0) continue;
    if (outcome.status == -1) {
      std::fflush(stdout);
      platform::PRERR(outcome.error, "brmake");
    }
    message("\a*** Error code " + std::to_string(outcome.status));
    if (!state.options.ignore_errors && !(command->flags & ignore_status)) throw MakeExit{1};
  }
}

}  // namespace brmake
