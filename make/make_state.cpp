/*
 * Holds the output helpers and the lookups in the current run's file and target tables, where the
 * find functions answer null for an unknown name and the add functions return the existing record
 * or create one.
 */
#include "make_state.h"

#include <algorithm>
#include <cstdio>

namespace brmake {

void print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void message(std::string_view text) {
  // Pending standard output goes first, so the message appears after the lines printed before it.
  std::fflush(stdout);
  std::fputs("brmake: ", stderr);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void fatal(std::string_view text) {
  message(text);
  throw MakeExit{1};
}

std::string host_path(std::string_view name) {
  std::string path(name);
#ifndef _WIN32
  std::replace(path.begin(), path.end(), '\\', '/');
#endif
  return path;
}

FileNode* find_file(MakeState& state, const std::string& name) {
  auto found = state.run.files.find(name);
  return found == state.run.files.end() ? nullptr : &found->second;
}

FileNode& add_file(MakeState& state, const std::string& name) {
  auto [entry, made] = state.run.files.try_emplace(name);
  if (made) entry->second.name = name;
  return entry->second;
}

TargetNode* find_target(MakeState& state, const std::string& name) {
  auto found = state.run.targets.find(name);
  return found == state.run.targets.end() ? nullptr : &found->second;
}

TargetNode& add_target(MakeState& state, const std::string& name) {
  auto [entry, made] = state.run.targets.try_emplace(name);
  // Creating the file node together with the target lets the other code use target->file without a
  // null check.
  if (made) entry->second.file = &add_file(state, name);
  return entry->second;
}

}  // namespace brmake
