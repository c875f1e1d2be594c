// The compiler's main program: it prepares the run, compiles the source
// files of the SOURCE_FILE_LIST one after the other, and ends the run with
// the resource compiler, the librarian, the linker or nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "compiler/driver/word.h"

namespace korvo {

[[noreturn]] void COMPILER_MAIN();

// The set-up of a program unit: at the start of a file, after every END
// (after_end true) and after an OPTIONS statement.
void START_PROGRAM_UNIT(bool after_end);

// The statements of the open source file, read, classified and compiled
// one after the other up to the end of the file.
void COMPILE_STATEMENTS();

// The characters of token words (a quoted text of the TOKEN_BUFFER).
std::string COPY_WORDS_TO_BYTES(std::span<const Word> words);

// The routine that the fault trap calls: ends the run with status 1.
void MAIN_EXIT_TAIL();

}  // namespace korvo
