// korvo: the Fortran 77 compiler.
#include "compiler/driver/compiler_main.h"
#include "platform/command_line.h"

int main(int argc, char** argv) {
  platform::SET_COMMAND_LINE(argc, argv);
  korvo::COMPILER_MAIN();
}
