// brmake: rebuilds the targets of a makefile by file times.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "driver.h"
#include "platform/command_line.h"

int main(int argc, char** argv) {
  platform::SET_COMMAND_LINE(argc, argv);
  std::vector<std::string> words(argv, argv + argc);
  brmake::MakeState state;
  int status = 0;
  // MakeExit unwinds from any depth of the run, so destructors have finished before its status is
  // returned.
  try {
    status = brmake::make_main(state, words);
  } catch (const brmake::MakeExit& exit) {
    status = exit.status;
  } catch (const std::bad_alloc&) {
    brmake::message("no free memory");
    status = 1;
  }
  // A null argument flushes all open output streams before the status is returned.
  std::fflush(nullptr);
  return status;
}
