/*
 * Carries out one make run from a list of words. Options come first from the MAKEFLAGS macro and
 * then from the words themselves; after that macros are defined, makefiles read, and the goals
 * made between the commands of .INIT and .DONE. A brmake command line re-enters make_main with the
 * same MakeState, so per-run data lives in state.run, which the nested call replaces, while
 * state.options is shared between the runs. Usage errors end the run by throwing MakeExit, not by
 * returning a status.
 */
#include "driver.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <string_view>

#include "commands.h"
#include "engine.h"
#include "macros.h"
#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/text.h"
#include "reader.h"
#include "words.h"

namespace brmake {
namespace {

constexpr std::string_view USAGE_LINE = "brmake [-f filename] [-dDinrst] [target ...] [macro = value ...]";

constexpr std::array OPTION_HELP = {
    platform::HelpRow{"-f name", "read this makefile (- is standard input) instead of makefile"},
    platform::HelpRow{"-d, -dd", "show the time comparison that makes a target out of date; twice, every one"},
    platform::HelpRow{"-D, -DD", "echo the makefile lines as they are read; twice, also those of default.mk"},
    platform::HelpRow{"-e", "environment variables beat makefile definitions"},
    platform::HelpRow{"-i", "go on after a failing command"},
    platform::HelpRow{"-n", "only show the commands; overrides -s and -t"},
    platform::HelpRow{"-r", "do not read default.mk"},
    platform::HelpRow{"-s", "do not echo commands"},
    platform::HelpRow{"-t", "touch out-of-date targets instead of running their commands"},
};

// Flushes standard output first so that earlier output appears ahead of the message. Throwing
// instead of exiting lets destructors run, among them the one that restores the outer run after a
// nested make.
[[noreturn]] void usage() {
  std::fflush(stdout);
  std::fprintf(stderr, "\n%.*s\n", static_cast<int>(USAGE_LINE.size()), USAGE_LINE.data());
  throw MakeExit{1};
}

// The answer to "brmake -help", on standard output.
void show_help() {
  print(std::string(USAGE_LINE) + "\n\n");
  print(platform::HELP_ROWS(OPTION_HELP, 10));
}

[[noreturn]] void build_information() {
  std::fflush(stdout);
  std::fprintf(stderr, "\nProduct Build Information:\n\tBuild OS:\t%s\n\tBuild Ver:\t%s\n\tBuilt On:\t%s, %s\n",
               "Win32", "3.81.3", "09:23:21", "Oct  8 1997");
  throw MakeExit{1};
}

// D and d count upwards in the run, so repeating them raises the level; the other option letters
// set a fixed value in state.options, and no letter takes back another.
void apply_option_letter(MakeState& state, char letter) {
  Options& options = state.options;
  switch (letter) {
    case 'B':
    // Needs no break, since build_information never returns; the same holds for usage below.
    case 'b': build_information();
    case 'D': ++state.run.echo_level; break;
    case 'd': ++state.run.debug_level; break;
    case 'e': options.environment_wins = true; break;
    case 'i': options.ignore_errors = true; break;
    case 'n': options.no_execute = true; break;
    case 'r': options.read_default_makefile = false; break;
    case 's': options.silent = true; break;
    case 't': options.touch_only = true; break;
    default: usage();
  }
}

// Option words set options at once; goals, definitions and makefile names
// are gathered into the run's word lists, which each parse starts afresh.
void parse_words(MakeState& state, std::span<const std::string> words) {
  RunState& run = state.run;
  run.start_time = platform::time_now();
  // Built as a complete definition that make_main can hand to define_macro. The words "-n -f my.mk
  // all" leave "MAKEFLAGS+=-n -f my.mk ", without the goal.
  run.makeflags_text = "MAKEFLAGS+=";
  run.goal_words.clear();
  run.makefile_words.clear();
  run.macro_words.clear();
  for (std::size_t at = 0; at < words.size(); ++at) {
    const std::string& word = words[at];
    // Only a word without a leading dash can be a definition or a goal: "CC=cl" is the first,
    // "all" the second.
    if (!word.starts_with('-')) {
      (word.find('=') != std::string::npos ? run.macro_words : run.goal_words).push_back(word);
      continue;
    }
    // A lone dash is skipped here, but directly after -f it is taken as a makefile name, because
    // that word never reaches this test.
    if (word.size() == 1) continue;
    run.makeflags_text += word + " ";
    for (std::size_t letter = 1; letter < word.size(); ++letter) {
      if (word[letter] != 'f') {
        apply_option_letter(state, word[letter]);
        continue;
      }
      // Moves the outer loop on as well, so the name is not parsed again as a goal. Other letters
      // may precede f: "-nf my.mk" sets n and then takes my.mk.
      if (++at == words.size()) usage();
      run.makefile_words.push_back(words[at]);
      run.makeflags_text += words[at] + " ";
      break;
    }
  }
}

// "default.mk" in the current directory, else beside the program.
void read_default_makefile(MakeState& state) {
  if (read_makefile(state, "default.mk")) return;
  read_makefile(state, platform::extract_path() + "default.mk");
}

// Runs the target's commands directly, with no comparison of times; a makefile without such a
// target is no error.
void run_special_target(MakeState& state, const std::string& name) {
  if (TargetNode* target = find_target(state, name)) run_commands(state, target->commands);
}

}  // namespace

int make_main(MakeState& state, const std::vector<std::string>& words) {
  // A request for help makes nothing, wherever it stands on the command line.
  if (words.size() > 1 && std::any_of(words.begin() + 1, words.end(), platform::ASKS_FOR_HELP)) {
    show_help();
    return 0;
  }
  RunState& run = state.run;
  // The levels must start at zero before the two parses, which add up: one d in MAKEFLAGS and one
  // among the words give level 2.
  run.debug_level = 0;
  run.echo_level = 0;
  run.files.clear();
  run.targets.clear();
  run.commands.clear();

  if (std::optional<std::string> flags = find_macro(state, "MAKEFLAGS", false).value)
    parse_words(state, split_words(*flags));
  // Drops the program name in front; an empty list has none, and an offset of 1 would then be out
  // of range.
  parse_words(state, std::span(words).subspan(words.empty() ? 0 : 1));

  define_macro(state, run.makeflags_text, false);
  // Defined before any makefile is read, so that the makefiles find these macros in place.
  for (const std::string& definition : run.macro_words) define_macro(state, definition, true);

  // Waits until both parses are done, so -n wins over -s and -t in whatever order they were given.
  if (state.options.no_execute) state.options.touch_only = state.options.silent = false;
  if (run.echo_level >= 2) state.echo_makefile_lines = true;
  if (state.options.read_default_makefile) read_default_makefile(state);
  // Level 1 turns the echo on only now, after default.mk has been read.
  if (run.echo_level >= 1) state.echo_makefile_lines = true;
  // No target of the default makefile becomes the default goal.
  run.first_target.reset();

  // A makefile named by -f must exist; a missing "makefile" is passed over.
  if (run.makefile_words.empty()) read_makefile(state, "makefile");
  for (const std::string& name : run.makefile_words)
    if (!read_makefile(state, name)) fatal("cannot open " + name);

  // Comes after the last makefile, so any of them can supply .INIT.
  run_special_target(state, ".INIT");
  std::vector<std::string> goals = run.goal_words;
  // With neither goals nor a first target the list stays empty, and only .INIT and .DONE run.
  if (goals.empty() && run.first_target) goals.push_back(*run.first_target);
  for (const std::string& goal : goals) make_target(state, goal, true);
  // Reached only if no goal threw: a failing command that raises MakeExit skips .DONE.
  run_special_target(state, ".DONE");
  return 0;
}

}  // namespace brmake
