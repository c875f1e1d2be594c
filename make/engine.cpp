/*
 * Brings a name up to date by walking its dependencies depth first and comparing whole-second file
 * times. make_target handles names that have a rule and passes names without a rule or without
 * commands to infer_target, which looks for a source by suffix and may call make_target on it in
 * turn. The two share the time in each FileNode: a caller reads it after the call to judge its own
 * target, and a time already set ends a later request at once. The name being worked on also sits
 * on a chain in the run state, so that a cycle is found instead of recursing without end.
 */
#include "engine.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "commands.h"
#include "macros.h"
#include "platform/clock.h"
#include "platform/file_times.h"
#include "platform/files.h"

namespace brmake {
namespace {

// Marks a name as being made for as long as make_target works on it; a
// name met again on its own dependency chain is a cycle.
class InProgress {
 public:
  InProgress(MakeState& state, const std::string& name) : names_(state.run.names_in_progress) {
    auto found = std::find(names_.begin(), names_.end(), name);
    // With a, b and c in progress, meeting b again reports "b -> c -> b"; the names before b are
    // not part of the cycle. Since fatal throws from the constructor, the destructor does not run
    // and nothing is popped that was not pushed.
    if (found != names_.end()) {
      std::string chain;
      for (; found != names_.end(); ++found) chain += *found + " -> ";
      fatal("Circular dependency: " + chain + name);
    }
    names_.push_back(name);
  }
  ~InProgress() { names_.pop_back(); }
  InProgress(const InProgress&) = delete;
  InProgress& operator=(const InProgress&) = delete;

 private:
  std::vector<std::string>& names_;
};

// Times are shown as unsigned 32-bit numbers in lower-case hexadecimal.
std::string hex_time(FileTime time) {
  auto word = time == missing_time ? 0x80000000u : static_cast<std::uint32_t>(time);
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(word));
  return text;
}

void print_time_comparison(const std::string& target, FileTime target_time, const std::string& other,
                           FileTime other_time) {
  print(target + " (" + hex_time(target_time) +
        (other_time < target_time ? ") newer than " : ") older than ") + other + " (" +
        hex_time(other_time) + ")\n");
}

// The values are set unlocked, so a locked macro of the same name keeps its own value. A target's
// own commands run with "*" and "<" empty; suffix rules fill in all three.
void set_automatic_macros(MakeState& state, const std::string& base, const std::string& source,
                          const std::string& target) {
  set_macro(state, "*", base, false);
  set_macro(state, "<", source, false);
  set_macro(state, "@", target, false);
}

}  // namespace

FileTime file_time(const std::string& name) {
  std::error_code error;
  auto written = std::filesystem::last_write_time(host_path(name), error);
  if (error) return missing_time;
  auto since_epoch = std::chrono::file_clock::to_sys(written).time_since_epoch();
  // Rounding down to seconds makes two files written within the same second equal, and make_target
  // counts equal as up to date.
  return std::chrono::floor<std::chrono::seconds>(since_epoch).count();
}

void touch_target(const std::string& name) {
  std::string path = host_path(name);
  int status = platform::SET_FILE_TIME(path, platform::time_now());
  print("touch " + name + "\n");
  // The file is created empty when the host reports that it does not exist. Any other error skips
  // the fopen, whose "wb" mode would truncate an existing file.
  if (status == ENOENT) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    status = file ? 0 : errno;
    if (file) std::fclose(file);
  }
  if (status != 0) {
    std::fflush(stdout);
    platform::PRERR(status, "touch");
    throw MakeExit{1};
  }
}

int make_target(MakeState& state, const std::string& name, bool must_exist) {
  // A known time means the name was settled earlier in this run, so a dependency shared by several
  // targets is made once.
  if (FileNode* file = find_file(state, name); file && file->time != missing_time) return up_to_date;
  InProgress in_progress(state, name);
  TargetNode* target = find_target(state, name);
  if (!target) return infer_target(state, name, must_exist, false);

  FileTime time = file_time(name);
  // A missing file has a time one below oldest_time, so a target without dependencies and without
  // a file fails the test "time >= newest" and its commands run.
  FileTime newest = oldest_time;
  for (FileNode* dependency : target->dependencies) {
    make_target(state, dependency->name, must_exist);
    // The time is read after the call because make_target or infer_target stores it in this same
    // node.
    FileTime dependency_time = dependency->time;
    newest = std::max(newest, dependency_time);
    if (state.run.debug_level >= 2 || (state.run.debug_level == 1 && time < dependency_time))
      print_time_comparison(name, time, dependency->name, dependency_time);
  }
  // A rule without commands may just group names, so its missing file is not fatal here. The
  // comparison tells infer_target whether a dependency is newer.
  if (target->commands.empty()) return infer_target(state, name, false, time < newest);
  if (time >= newest) {
    target->file->time = time;
    return up_to_date;
  }
  if (state.options.touch_only) {
    touch_target(name);
  } else {
    set_automatic_macros(state, "", "", name);
    run_commands(state, target->commands);
  }
  // Without execution the file on disk is unchanged, so the start of the run stands in for its new
  // time and dependents see it as just made.
  target->file->time = state.options.no_execute ? state.run.start_time : file_time(name);
  return made;
}

int infer_target(MakeState& state, const std::string& name, bool must_exist, bool out_of_date) {
  // The suffix is taken from the last part of the path only.
  std::size_t leaf = name.find_last_of("/\\");
  std::size_t dot = name.rfind('.');
  // For "dir.d/file" the last dot lies before the last separator, so the suffix is empty and the
  // base is the whole name. "src/main.o" gives the base "src/main" and the suffix ".o".
  if (dot == std::string::npos || (leaf != std::string::npos && dot < leaf)) dot = name.size();
  std::string suffix = name.substr(dot);
  std::string base = name.substr(0, dot);

  FileTime time = file_time(name);
  int result = not_made;
  if (state.run.suffix_target) {
    // The loop walks a copy, so it does not rest on the target's own list while make_target and
    // run_commands work on the same state.
    std::vector<FileNode*> suffixes = state.run.suffix_target->dependencies;
    for (FileNode* source_suffix : suffixes) {
      if (result != not_made) break;
      // For "main.o" and the listed suffix ".c" the rule is the target named ".c.o" and the source
      // is "main.c". The order of the suffix list decides which source is tried first.
      TargetNode* rule = find_target(state, source_suffix->name + suffix);
      if (!rule) continue;
      std::string source = base + source_suffix->name;
      if (out_of_date || file_time(source) != missing_time) result = make_target(state, source, false);
      // The source may have no FileNode, so its time comes from the disk and not from a node.
      FileTime source_time = file_time(source);
      if (source_time > time || (out_of_date && result != not_made)) {
        if (state.run.debug_level >= 1) print_time_comparison(name, time, source, source_time);
        if (state.options.touch_only) {
          touch_target(name);
        } else {
          set_automatic_macros(state, base, source, name);
          run_commands(state, rule->commands);
        }
        result = made;
      } else if (state.run.debug_level >= 2 && source_time != missing_time) {
        print_time_comparison(name, time, source, source_time);
      }
    }
  }
  if (result == not_made) {
    if (TargetNode* fallback = find_target(state, ".DEFAULT")) {
      set_automatic_macros(state, base, "", name);
      run_commands(state, fallback->commands);
      result = made;
    } else if (time == missing_time && must_exist) {
      fatal("Don't know how to make " + name);
    }
  }
  // This hands the time back to the caller that holds the node. A source found by suffix may have
  // none.
  if (FileNode* file = find_file(state, name))
    file->time = result == made && state.options.no_execute ? state.run.start_time : file_time(name);
  if (result != not_made) return result;
  return time == missing_time ? not_made : up_to_date;
}

}  // namespace brmake
