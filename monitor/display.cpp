// The display and settings commands of the debugger: memory dumps, the
// program's Fortran units, a variable's type, source listings, the status
// of the session, SET and RESET, and the walk along the call stack that
// the Left and Right keys make.
#include <algorithm>
#include <cctype>

#include "monitor.h"

namespace kordbg {
namespace {

// Byte count that pmcommand() falls back on when it is given 0, which is what the parser passes
// when a dump is typed without a count.
constexpr int DUMP_DEFAULT = 8;
constexpr int UNITS = 151;
constexpr std::uint32_t UNIT_TABLE_FLAG = 2416;  // offset of the byte that says the table is filled
constexpr std::size_t UNIT_NAME_LIMIT = 256;
// Bits of a unit's table word, tested in streaminfo(). The low five bits of the same word are an
// index, not flags.
constexpr std::uint32_t TRANSPARENT_ACCESS = 1u << 21, SCRATCH = 1u << 25, DIRECT_ACCESS = 1u << 28,
                        FORMATTED = 1u << 29;
// Length of a direct x86 call. Taking it from a return address gives the address of the call
// itself (0x1005 becomes 0x1000), so a line lookup finds the calling line and not the one after
// it.
constexpr std::uint32_t CALL_LENGTH = 5;

const char* type_name(std::uint16_t code) {
  switch (code) {
    case type::character:
      return "CHARACTER";
    case type::integer2:
      return "INTEGER*2";
    case type::integer4:
    case type::integer4b:
      return "INTEGER*4";
    case type::real4:
      return "REAL*4";
    case type::real8:
      return "REAL*8";
    case type::common_block:
      return "Common block";
    case type::integer1:
      return "INTEGER*1";
    case type::logical1:
      return "LOGICAL*1";
    case type::logical2:
      return "LOGICAL*2";
    case type::logical4:
      return "LOGICAL*4";
    case type::complex8:
      return "COMPLEX*8";
    case type::complex16:
      return "COMPLEX*16";
    default:
      return "Unknown type";
  }
}

struct Flag {
  const char* name;
  bool Monitor::*field;
};
// Shared by debugset() and debugreset(), which match a lower-case name here and write through the
// member pointer. "diagnose" and "diag" reach the same field. LINES and UNDERFLOW need more than a
// bool and are handled outside the table.
constexpr Flag flags[] = {{"profile", &Monitor::profile}, {"fulltrace", &Monitor::fulltrace},
                          {"hex", &Monitor::hex},         {"diagnose", &Monitor::diag},
                          {"diag", &Monitor::diag},       {"tables", &Monitor::tables}};

}  // namespace

// Prints rows of 16 bytes aligned on 16 and blanks the positions outside the range. The end is a
// 64-bit sum, so a range near the top of the 32-bit address space doesn't wrap below its start.
// With address 0x1006 and 8 bytes the end is 0x100E: one row at 0x1000 is printed, and the words
// at 0x1004, 0x1008 and 0x100C are read, but not the one at 0x1000, which holds no wanted byte.
void Monitor::pmcommand(std::uint32_t address, int nbytes) {
  if (nbytes == 0) nbytes = DUMP_DEFAULT;
  const std::uint64_t end = static_cast<std::uint64_t>(address) + static_cast<std::uint32_t>(nbytes);
  for (std::uint64_t line = address & ~15u; line < end; line += 16) {
    std::uint8_t bytes16[16] = {};
    for (int w = 0; w < 4; ++w) {
      std::uint64_t word = line + 4 * w;
      if (word + 4 > address && word < end) {
        std::uint32_t v = childcore4(static_cast<std::uint32_t>(word));
        // The lowest byte comes first, as it lies in memory: the word 0x44434241 fills 41 42 43 44
        // and shows as "ABCD".
        for (int b = 0; b < 4; ++b) bytes16[4 * w + b] = static_cast<std::uint8_t>(v >> (8 * b));
      }
    }
    std::string hex_part, char_part;
    for (int i = 0; i < 16; ++i) {
      std::uint64_t at = line + i;
      bool inside = at >= address && at < end;
      unsigned char c = bytes16[i];
      hex_part += inside ? format("%.2x ", c) : "   ";
      if (i == 7) hex_part += " ";
      char_part += !inside ? ' ' : (std::isalnum(c) || std::ispunct(c) || c == ' ') ? static_cast<char>(c) : '.';
    }
    dprintf("%.8x)  %s   %s\n", static_cast<unsigned>(line), hex_part.c_str(), char_part.c_str());
  }
}

bool Monitor::dumpcommand(const SymInfo& info, const Subscripts* subscripts, int nbytes) {
  // An array named without subscripts is dumped as a whole, and get_offset() is told so by a null
  // pointer instead of an empty list.
  bool whole_array = info.ndims > 0 && (!subscripts || subscripts->count == 0);
  std::int32_t offset = 0;
  if (!get_offset(info, whole_array ? nullptr : subscripts, offset)) return false;
  pmcommand(info.address + static_cast<std::uint32_t>(offset), nbytes);
  return true;
}

// Loads the unit table into iostatus once; later calls return at once while iostatus_valid stays
// true. If the flag byte is zero the table in the program isn't read, and the units all count as
// closed. streaminfo() doesn't load the table itself, so its caller has to come through here
// first.
bool Monitor::get_iostatus() {
  if (iostatus_valid) return true;
  if (iof77ataddr == 0) {
    error("can't get I/O information");
    return false;
  }
  std::uint8_t filled = 0;
  port.read_memory(iof77ataddr + UNIT_TABLE_FLAG, &filled, 1);
  for (int unit = 0; unit < UNITS; ++unit)
    iostatus[unit] = filled ? childcore4(iof77ataddr + 4 * static_cast<std::uint32_t>(unit)) : 0;
  iostatus_valid = true;
  return true;
}

void Monitor::streams() {
  if (!get_iostatus()) return;
  bool any = false;
  for (int unit = 0; unit < UNITS; ++unit) {
    if (iostatus[unit] == 0) continue;
    // The heading waits for the first open unit, so that "No file units are open" can stand alone.
    if (!any) dputs("The following file units are open:");
    dprintf("%s%d", any ? ", " : "   ", unit);
    any = true;
  }
  dputs(any ? "\n" : "No file units are open\n");
}

void Monitor::streaminfo(int unit) {
  // The table holds units 0 to 150; 151 passes the command's range check.
  std::uint32_t word = unit < UNITS ? iostatus[unit] : 0;
  if (word == 0) {
    dputs("stream not open\n");
    return;
  }
  // The low five bits of the word pick a 4-byte pointer from the table at libataddr: index 3 is
  // read at libataddr + 12. The pointer leads to a two-byte length followed by the characters. A
  // null pointer or a failed read keeps the "unknown" text, and the length is capped at
  // UNIT_NAME_LIMIT before the buffer is made.
  std::uint32_t name_address = childcore4(libataddr + 4 * (word & 31));
  std::string name = "*** UNKNOWN FILE NAME ***";
  std::uint8_t prefix[2];
  if (name_address != 0 && port.read_memory(name_address, prefix, 2)) {
    std::size_t length = std::min<std::size_t>(le16(prefix), UNIT_NAME_LIMIT);
    std::string text(length, '\0');
    if (length == 0 || port.read_memory(name_address + 2, text.data(), static_cast<std::uint32_t>(length)))
      name = text;
  }
  dprintf("\n  FORTRAN logical unit %d:\n", unit);
  // DIRECT is tested first and wins if both access bits are set.
  dprintf("    ACCESS = '%s'\n", word & DIRECT_ACCESS        ? "DIRECT"
                                 : word & TRANSPARENT_ACCESS ? "TRANSPARENT"
                                                             : "SEQUENTIAL");
  dprintf("    FORM = '%s'\n", word & FORMATTED ? "FORMATTED" : "UNFORMATTED");
  if (name == "stdin")
    dputs("    Connected to standard input\n\n");
  else if (name == "stdout")
    dputs("    Connected to standard output\n\n");
  else if (name == "stderr")
    dputs("    Connected to standard error\n\n");
  else
    dprintf("    Connected to %sfile %s\n\n", word & SCRATCH ? "scratch " : "", name.c_str());
}

void Monitor::typecommand(const SymInfo& info) {
  dputs(type_name(info.base_type));
  if (info.base_type == type::character) dprintf("*%d", info.charlen);
  // The argument and PARAMETER marks are tested before the storage class, so the class isn't
  // reported for such names.
  if (info.is_argument) {
    dputs(" argument");
  } else if (info.is_parameter) {
    dputs(" PARAMETER");
  } else if (info.storage_class == storage::automatic) {
    dputs(" dynamic");
  } else if (info.storage_class == storage::static_) {
    dputs(" static");
  } else if (info.storage_class == storage::common_member) {
    if (info.common_row < 0) {
      dputs(" <UNKNOWN COMMON BLOCK>");
    } else {
      std::string block = comtab[info.common_row].name;
      if (block == "__") {
        dputs(" blank common");
      } else {
        // The first and last characters of the stored name are overwritten by slashes, so "_abc_"
        // prints as "/ABC/". A name shorter than two characters has no pair to replace.
        if (block.size() >= 2) block.front() = block.back() = '/';
        dprintf(" common %s", ucase(block).c_str());
      }
    }
  } else {
    dputs(" <UNKNOWN STORAGE CLASS>");
  }
  if (info.ndims > 0) {
    std::string bounds;
    sprintbounds(info, bounds);
    dputs(" array" + bounds);
  }
  if (diag) dprintf(",   address = 0x%x", info.address);
  dputs("\n");
}

void Monitor::listcommand(int first, int count) {
  pageoff();
  if (first == 0) first = current_lookat.current_line;
  if (current_lookat.file.empty()) {
    dputs("Filename not defined\n");
    return;
  }
  // printsource() gets the address of the view's current line and can move it, so that a later
  // call with first == 0 carries on from there. windowcommand() passes a scratch variable to keep
  // the line where it is.
  printsource(current_lookat.file, static_cast<std::uint16_t>(first), count, 0, &current_lookat.current_line);
}

void Monitor::windowcommand(int centre, int count) {
  pageoff();
  if (centre != 0) current_lookat.current_line = static_cast<std::uint16_t>(centre);
  int first = current_lookat.current_line - (count - 1) / 2;
  if (first < 1) {
    count -= 1 - first;
    first = 1;
  }
  if (current_lookat.file.empty()) {
    dputs("Filename not defined\n");
    return;
  }
  std::uint16_t scratch;
  printsource(current_lookat.file, static_cast<std::uint16_t>(first), count, current_lookat.current_line,
              &scratch);
}

void Monitor::statuscommand() {
  dputs(std::string(74, '-') + "\n\n");
  dprintf("Command line:\n\n   %s %s\n", runfile.c_str(), paramstr.c_str());
  if (!current_lookat.file.empty() && current_lookat.current_line != 0) {
    dprintf("\nCurrent line is %d in routine %s [file %s]\n", current_lookat.current_line,
            current_lookat.name.c_str(), current_lookat.file.c_str());
    dputs("\n   ");
    print_currline();
  }
  dputs("\n");
  // An ended program has no point of execution to show.
  if (reason != stop::ended) {
    dprintf("Execution at line %d in routine %s [file %s]:\n\n", execline, execname.c_str(), execfile.c_str());
    printreason(4, 74, 4);
    dputs("\n   ");
    std::uint16_t scratch;
    printsource(execfile, execline, 1, current_lookat.current_line, &scratch);
    dputs("\n");
  }
  if (!lastloc.empty()) dprintf("Last locate: '%s'\n\n", lastloc.c_str());
  if (!profilefile.empty()) dprintf("Profile output to file %s\n\n", profilefile.c_str());
  dputs(std::string(73, '-') + "\n");
}

bool Monitor::rstcommand() {
  dputs("RESTART command not supported!\a\n");
  return false;
}

void Monitor::debugset(std::string name, std::optional<int> value) {
  lcase(name);
  if (name == "lines") {
    if (!value)
      error("Must supply an integer value for this parameter");
    else if (*value <= 0)
      error("LINES parameter must be > 0");
    else
      nlines = *value;
    return;
  }
  bool known = name == "underflow";
  for (const Flag& flag : flags) known = known || name == flag.name;
  // An unknown name is reported before a needless value is, so the message is about the first
  // thing wrong.
  if (!known) {
    error(format("unrecognised parameter name - %s", name.c_str()));
    return;
  }
  if (value) {
    error("Can't give an integer value for debugger flag parameter");
    return;
  }
  if (name == "underflow") {
    // underflow and mask_underflow are kept as opposites here and in debugreset(); change them
    // together.
    underflow = true;
    mask_underflow = false;
    if (!port.set_environment("KORVOMSKUND", "NO")) error("can't expand environment to reset underflow checking");
    return;
  }
  for (const Flag& flag : flags)
    if (name == flag.name) this->*flag.field = true;
}

void Monitor::debugreset(std::string name) {
  lcase(name);
  if (name == "lines") {
    error("cannot use this parameter with the RESET command");
    return;
  }
  if (name == "underflow") {
    // The environment is written only when masking was off, so a repeated RESET doesn't write it
    // again.
    if (!mask_underflow && !port.set_environment("KORVOMSKUND", "YES"))
      error("can't expand environment to reset underflow checking");
    underflow = false;
    mask_underflow = true;
    return;
  }
  for (const Flag& flag : flags)
    if (name == flag.name) {
      this->*flag.field = false;
      return;
    }
  error(format("unrecognised parameter name - %s", name.c_str()));
}

void Monitor::printparams() {
  auto state = [](bool on) { return on ? "set" : "reset"; };
  dputs("\n");
  dprintf("UNDERFLOW: %s\n", state(underflow));
  dprintf("FULLTRACE: %s\n", state(fulltrace));
  dprintf("PROFILE:   %s\n", state(profile));
  dprintf("HEX: %s\n", state(hex));
  dputs("\n");
  dprintf("LINES = %d\n", nlines);
  dputs("\n");
}

// Moves the view one routine along the call stack and shows the line there. False means that the
// walk stopped before a target was chosen; true is also returned when the target can't be shown
// and the view stays. Saved frame pointers lead only to callers, so going toward execution has to
// start at the innermost frame and remember the last listed routine before the view's frame. With
// frames A, B, C from the innermost and the view at C, A and then B are recorded, and B is the
// target.
bool Monitor::walkstack(bool toward_execution) {
  LookatRecord saved = current_lookat;
  pageoff();
  if (reason == stop::ended) {
    if (debugging) dprintf("Program exited - exit code %d\n", static_cast<int>(exitcode));
    return false;
  }
  if (execaddr == 0) {
    dputs("Execution not started\n");
    return false;
  }
  dputs("\n");
  std::uint32_t target = 0, target_frame = UNKNOWN_ADDRESS;
  if (toward_execution) {
    std::uint32_t address = execaddr, frame = reg[EBP];
    bool met = false;
    while (frame != 0) {
      if (frame == current_lookat.frame) {
        met = true;
        break;
      }
      FoundRoutine routine;
      if (getproc(address, routine) && routine.start_line != 0 && reason != stop::failure) {
        target = address;
        target_frame = frame;
      }
      address = childcore4(frame + 4) - CALL_LENGTH;
      std::uint32_t caller = childcore4(frame);
      // Callers lie at higher addresses on a stack that grows down. A link that doesn't rise is
      // damaged, and following it could loop for ever.
      if (caller != 0 && caller <= frame) break;
      frame = caller;
    }
    if (!met) return false;  // the chain never reached the view's frame: stay
    if (target == 0) {
      dputs("At top of call stack\n");
      return false;
    }
  } else {
    if (current_lookat.name == "main" || current_lookat.frame == UNKNOWN_ADDRESS) {
      dputs("At bottom of call stack\n");
      return false;
    }
    // The word at the frame is the caller's frame pointer, and the one above it is the return
    // address.
    target = childcore4(current_lookat.frame + 4) - CALL_LENGTH;
    target_frame = childcore4(current_lookat.frame);
  }
  FoundRoutine routine;
  if (!getproc(target, routine)) return true;
  // Routines with '#' in their name are passed over unless FULLTRACE is set.
  if (routine.name.find('#') != std::string::npos && !fulltrace) return true;
  if (!lookat(routine.name, 0, true)) {
    current_lookat = saved;
    return true;
  }
  // A name alone can't tell the activations of a recursive routine apart, so the frame found by
  // the walk is set after lookat().
  set_view_frame(target_frame);
  std::string shown = routine.name == "main" ? "Main Program" : routine.name;
  if (routine.name != "main") ucase(shown);
  std::uint16_t line = findline(routine.symndx, target, nullptr);
  if (line) {
    current_lookat.current_line = line;
    dprintf("In %s at line %d", shown.c_str(), line);
  } else {
    dprintf("In %s at offset 0x%x", shown.c_str(), routine.offset);
  }
  if (!routine.file.empty())
    dprintf(" [file %s]\n", routine.file.c_str());
  else
    dputs("\n");
  if (line) printsource(routine.file, line, 1, line, nullptr);
  return true;
}

}  // namespace kordbg
