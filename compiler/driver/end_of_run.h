// The end of a source file and of the run: the end-of-compilation report,
// the resource compiler, the link step with load and go, and the erasure of
// the objects that the run produced.
#pragma once

#include <cstdint>
#include <string>

namespace korvo {

// Processor time of the run in seconds.
float CLOCK_SECONDS();

// The end-of-compilation report: the clocked line in the listing, the
// statistics on the console, and the source, listing and object files
// closed (the object erased when the file had errors, unless "persist").
void clock2();

// Erases the object files that this run wrote (never files named on the
// command line, never an object that the run did not produce).
void ERASE_PRODUCED_OBJECTS();

// Compiles the resource script of a WINAPP directive with "zrc"; its object
// joins the objects to link. Answers false when zrc failed (reported).
bool RUN_RESOURCE_COMPILER();

// Links the objects with "klink", then runs the program (load and go) or
// the debugger when asked, and erases the compiled objects. Answers the
// run's exit status: 1 when the linker or the program could not be run or
// the link failed.
std::int32_t linkedit();

// The name of an object file the run has written.
void NOTE_OBJECT_PRODUCED(const std::string& name);

}  // namespace korvo
