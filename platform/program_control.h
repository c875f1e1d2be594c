// Start-up, the end of a run, interrupts and faults, and the resume point
// to which a fatal error returns.
#pragma once

#include <string_view>

namespace platform {

// First of all: note the text shown when the run is abandoned by an
// interrupt, and arrange that temporary files go on every exit path.
void F77INIT(std::string_view abandon_text);
void QUIT_CLEANUP(std::string_view abandon_text);

// The routine called when the program faults (an access violation, an
// arithmetic or instruction fault). Only trap number 12 is known.
inline constexpr int FAULT_TRAP = 12;
void set_exception_trap(int trap, void (*routine)());

// End the run with a status: console flushed, temporary files removed.
[[noreturn]] void EXIT(int status);
// Show a text as a run-time error on the error stream and end with status 1.
[[noreturn]] void ERROR(std::string_view text);

// A resume point: LABEL runs `body` and answers 0 when it returns, or 1
// when JUMP on this point ended it early. Objects that `body` made are
// destroyed on the way back.
class ResumePoint {
 public:
  template <class Body>
  int LABEL(Body&& body) {
    try {
      body();
      return 0;
    } catch (const Jump& jump) {
      if (jump.target != this) throw;
      return 1;
    }
  }
  [[noreturn]] void JUMP() { throw Jump{this}; }

 private:
  struct Jump {
    const ResumePoint* target;
  };
};

// The platform: the family code (2 for the Windows NT family, 3 for
// Win32s) and the version numbers.
struct OsInfo {
  int platform = 2;
  int major_version = 6;
  int minor_version = 1;
  int build = 0;
};
OsInfo GET_OS_INFO();

}  // namespace platform
