// The state of one brmake process. Everything lives in one MakeState: the
// options, which hold for the whole process, the macro table, and the
// tables of the current run. A command that names brmake itself runs a
// nested make inside the same process on the same object; it sets the
// current run aside, starts with empty tables and puts the outer run back
// when it returns.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brmake {

// File modification times in seconds since the epoch.
using FileTime = std::int64_t;
// The time of a file that does not exist, and of a name not yet examined.
inline constexpr FileTime missing_time = std::numeric_limits<FileTime>::min();
// Where the newest time of a target's dependencies starts: a target with
// no dependencies and no file is still older than that.
inline constexpr FileTime oldest_time = missing_time + 1;

struct FileNode {
  std::string name;
  FileTime time = missing_time;
};

// Prefix characters of a command line, and the interpreter flag that
// command execution may also set later.
enum CommandFlag : unsigned {
  no_echo = 1,           // '@'
  ignore_status = 2,     // '-'
  use_interpreter = 4,   // '+'
};

struct CommandNode {
  std::string text;
  unsigned flags = 0;
};

struct TargetNode {
  FileNode* file = nullptr;
  std::vector<FileNode*> dependencies;
  std::vector<CommandNode*> commands;
};

struct MacroNode {
  std::string name;
  std::optional<std::string> value;
  bool locked = false;  // changed only by another locked definition
  int level = 0;        // the nesting level of the run that made it
};

struct Options {
  bool ignore_errors = false;
  bool no_execute = false;
  bool read_default_makefile = true;
  bool silent = false;
  bool touch_only = false;
  bool environment_wins = false;
};

// What belongs to one run of make_main and is set aside during a nested run.
struct RunState {
  // Node-based maps and a deque: the records keep their addresses.
  std::unordered_map<std::string, FileNode> files;
  std::unordered_map<std::string, TargetNode> targets;
  std::deque<CommandNode> commands;
  TargetNode* suffix_target = nullptr;  // ".SUFFIXES": its dependencies are the suffix list

  std::vector<std::string> goal_words;
  std::vector<std::string> makefile_words;
  std::vector<std::string> macro_words;
  std::string makeflags_text;
  std::optional<std::string> first_target;  // the default goal

  FileTime start_time = 0;
  int debug_level = 0;
  int echo_level = 0;
  std::vector<std::string> names_in_progress;  // the chain that make_target is working down
};

struct MakeState {
  Options options;
  bool echo_makefile_lines = false;  // once on, stays on
  int nesting_level = 0;
  std::deque<MacroNode> macros;      // searched from the back: the newest node first
  RunState run;
};

// Ends the run with a status; main turns it into the exit status.
struct MakeExit {
  int status;
};

// Standard output, and "brmake: " messages on the error stream (no line end added).
void print(std::string_view text);
void message(std::string_view text);
[[noreturn]] void fatal(std::string_view text);

// File names as the host takes them: on Linux '\' also separates path parts.
std::string host_path(std::string_view name);

FileNode* find_file(MakeState& state, const std::string& name);
FileNode& add_file(MakeState& state, const std::string& name);
TargetNode* find_target(MakeState& state, const std::string& name);
TargetNode& add_target(MakeState& state, const std::string& name);

}  // namespace brmake
