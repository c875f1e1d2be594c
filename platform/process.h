// Starting a program and waiting for it. Programs are started by an
// argument vector, never through a command interpreter. A bare name is
// looked for on PATH and then beside the running program, never in the
// current directory. On a host other than Windows a ".exe" program starts
// through wine (the program named by KORVO_WINE, else "wine" on PATH).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The full name of a program, or nothing when it is not found. A name that
// holds a directory part is taken as it stands when the file exists.
std::optional<std::string> FIND_PROGRAM(std::string_view name);
// The same search on PATH alone, without the running program's directory.
std::optional<std::string> FIND_ON_PATH(std::string_view name);

struct SpawnSettings {
  // Variables set (or replaced) in the child's environment.
  std::vector<std::pair<std::string, std::string>> environment;
};

// Start `program` (a name or a path) with `arguments` (not counting the
// program itself) and wait. Answers the exit status, or -1 when the
// program cannot be found or started (errno then says why).
int spawn_and_wait(std::string_view program, const std::vector<std::string>& arguments,
                   const SpawnSettings& settings = {});

// The Windows command line for an argument vector, quoted so that the
// C run-time of the child gives back the same words.
std::string QUOTE_COMMAND_LINE(const std::vector<std::string>& words);

}  // namespace platform
