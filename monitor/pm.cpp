// After a stop: why the debuggee stopped, in words (the stop reasons and
// the run-time errors that the monitor recognises from the faulting
// instruction), the wrapping printer for those texts, the traceback of the
// active routines, and the choice of the current routine.
#include <algorithm>

#include "monitor.h"

namespace kordbg {
namespace {

// The position of a text is its error number: srunerror indexes this table directly, and the
// RunError values are those positions, so a text inserted anywhere but at the end shifts the
// numbers after it. Texts 8 and 9 have no RunError name. The '|' in the last text is a line-break
// mark for neatoutput.
constexpr const char* runerr_table[] = {
    "Floating point arithmetic overflow",
    "Floating point arithmetic underflow",
    "Floating point division by zero",
    "Invalid floating point number",
    "Floating point number too big for integer conversion",
    "Floating point division by zero",
    "Coprocessor invalid operation",
    "Negative argument to square root",
    "Integer arithmetic overflow",
    "Integer divide overflow",
    "Attempt to alter an argument that is either a constant or a DO variable",
    "Attempt to access undefined argument to routine",
    "Coprocessor stack overflow or underflow",
    "Stack overflow|   - link the program with a larger stack (/stack n)",
};

// Each value is an index into runerr_table and must move together with its text.
enum RunError {
  FP_OVERFLOW = 0,
  FP_UNDERFLOW = 1,
  FP_ZERO_DIVIDE = 2,
  FP_INVALID_NUMBER = 3,
  FP_TOO_BIG_FOR_INTEGER = 4,
  FP_DIVIDE_BY_ZERO = 5,
  FP_INVALID_OPERATION = 6,
  NEGATIVE_SQUARE_ROOT = 7,
  ALTERED_ARGUMENT = 10,
  UNDEFINED_ARGUMENT = 11,
  FP_STACK_FAULT = 12,
  STACK_OVERFLOW = 13,
};

// One row of except_text: the code is compared whole, with no masking of severity bits.
struct ExceptionName {
  std::uint32_t code;
  const char* text;
};
// Searched from the top by exception_text. The codes are distinct, so the order of the rows
// carries no meaning.
constexpr ExceptionName except_text[] = {
    {0xC0000005, "access violation"},
    {0x80000002, "datatype misalignment"},
    {0x80000003, "breakpoint"},
    {0x80000004, "single step"},
    {0xC000008C, "array bounds exceeded"},
    {0xC000008D, "floating point denormal operand"},
    {0xC000008E, "floating point divide by zero"},
    {0xC000008F, "floating point inexact result"},
    {0xC0000090, "floating point invalid operation"},
    {0xC0000091, "floating point overflow"},
    {0xC0000092, "floating point stack check"},
    {0xC0000093, "floating point underflow"},
    {0xC0000094, "integer divide by zero"},
    {0xC0000095, "integer overflow"},
    {0xC0000096, "privileged instruction"},
    {0xC0000006, "in page error"},
    {0xC000013A, "control-C exit"},
    {0xC00000FD, "stack overflow"},
};

// Register numbers as instructions encode them, to the context's order.
constexpr RegisterIndex encoded_register[8] = {EAX, ECX, EDX, EBX, ESP, EBP, ESI, EDI};

// The most frames that setproc examines, which bounds its walk even when the chain of frames goes
// on climbing.
constexpr int FRAME_SEARCH_LIMIT = 99;

// A traceback of more activations shows this many innermost and outermost.
constexpr int TRACE_INNERMOST = 20;
constexpr int TRACE_OUTERMOST = 10;

// A '#' anywhere in the name marks a library routine. The traceback leaves these out unless
// fulltrace is set, and setproc accepts them only under fulltrace or at a breakpoint.
bool is_library_routine(std::string_view name) { return name.find('#') != std::string_view::npos; }

}  // namespace

// A number outside the table is reported by its value instead of being used as an index.
void Monitor::srunerror(int number, std::string& text) {
  if (number >= 0 && number < static_cast<int>(std::size(runerr_table)))
    text = format("KORVO run-time error: %s", runerr_table[number]);
  else
    text = format("Unknown KORVO run-time error %d", number);
}

// Takes the message from the debuggee through the pointer stored at libcomataddr + 4. A zero
// libcomataddr or a zero pointer leads to the fixed text at the end.
void Monitor::skorvorunerr(std::string& text, std::size_t size) {
  std::uint32_t address = libcomataddr ? childcore4(libcomataddr + 4) : 0;
  if (address) {
    bool terminated = getstr(address, text, size);
    // The line feed has to go before the carriage return, since it is the last character of a CR
    // LF pair: "abc\r\n" becomes "abc\r" and then "abc". A text that was cut for lack of room has
    // no line end to remove, so both steps ask for a terminated one.
    if (terminated && !text.empty() && text.back() == '\n') text.pop_back();
    if (terminated && !text.empty() && text.back() == '\r') text.pop_back();
    if (terminated || !text.empty()) return;  // a text longer than the room is cut
  }
  // Reached without a message address, or when the read gave neither a terminator nor a character.
  // A terminated but empty message has already returned as an empty text.
  text = "*** Unknown KORVO run-time error ***";
}

// Drops the first eight characters of the debug string. A string of eight or fewer gives an empty
// text, and the size test also keeps substr within its range.
void Monitor::bcpprunerr(std::string& text) { text = debugstring.size() > 8 ? debugstring.substr(8) : ""; }

std::string Monitor::exception_text(std::uint32_t code) {
  for (const ExceptionName& entry : except_text)
    if (entry.code == code) return entry.text;
  // The code is printed as a signed number, so 0xC0000001 appears as -1073741823.
  return format("unknown exception (code %d)", static_cast<int>(code));
}

std::string Monitor::system_error(std::uint32_t code) {
  if (std::optional<std::string> text = port.system_error_text(code)) {
    std::string message = *text;
    // System message texts end in CR LF. Those two characters are cut so that the code can follow
    // on the same line, and a text shorter than two becomes empty.
    message.resize(message.size() >= 2 ? message.size() - 2 : 0);
    return message + format(" (code %ld)", static_cast<long>(code));
  }
  // last_error is asked for after the lookup has failed, so the second number belongs to that
  // failure and not to the code passed in.
  return format("Unknown error code %d (0x%x)| caused error %d\n", static_cast<int>(code), code,
                static_cast<int>(port.last_error()));
}

// The run-time error of an x87 invalid operation, by the failing
// instruction: its first two bytes, first byte in the low half.
static int invalid_operation_error(std::uint16_t w) {
  std::uint8_t first = w & 0xFF, second = w >> 8;
  int reg_field = (second >> 3) & 7;
  bool escape = first >= 0xD8 && first <= 0xDF;
  // Keeps the opcode byte and the reg field of the second byte, so that any addressing form
  // matches. For the bytes DB 5D, w is 0x5DDB and m is 0x18DB, which is FISTP.
  std::uint16_t m = w & 0x38FF;
  // Must come before the divide tests: FSQRT is D9 FA, and its second byte is above 0xF8, so the
  // register test below would claim it.
  if (w == 0xFAD9) return NEGATIVE_SQUARE_ROOT;                                                 // FSQRT
  if (m == 0x10DB || m == 0x10DF || m == 0x18DB || m == 0x18DF) return FP_TOO_BIG_FOR_INTEGER;  // FIST, FISTP
  if (escape && (reg_field == 6 || reg_field == 7) && second < 0xC0) return FP_DIVIDE_BY_ZERO;  // FDIV m
  if (escape && second >= 0xF8) return FP_DIVIDE_BY_ZERO;  // FDIV between registers
  return FP_INVALID_OPERATION;
}

// Puts the reason for the stop into words, at most size - 1 characters, and returns 1 for every
// reason. It also changes state: an x87 fault can move execaddr to the failing instruction, so a
// traceback or setproc run afterwards starts from there.
int Monitor::sprintreason(std::string& text, std::size_t size) {
  switch (reason) {
    case stop::no_process:
      text = "No process\n";
      break;
    case stop::exception: {
      ThreadContext stopped;
      // If the context cannot be read, the two coprocessor members keep their earlier values and
      // `stopped` stays all zero, which the stack check case below tests for.
      if (port.get_context(stopped)) {
        coprocessor_status = stopped.x87_status;
        coprocessor_control = stopped.x87_control;
      }
      if (diag)
        dprintf("coprocessor_status = 0x%x, coprocessor_control = 0x%x\n", coprocessor_status,
                coprocessor_control);
      switch (excode) {
        case 0xC0000091:
          srunerror(FP_OVERFLOW, text);
          break;
        case 0xC0000093:
          srunerror(FP_UNDERFLOW, text);
          break;
        case 0xC000008E:
          srunerror(FP_ZERO_DIVIDE, text);
          break;
        case 0xC000008D:
          srunerror(FP_INVALID_NUMBER, text);
          break;
        case 0xC0000092:
          // Reported at the next x87 instruction, like an invalid operation.
          if (stopped.x87_error_offset) execaddr = stopped.x87_error_offset;
          srunerror(FP_STACK_FAULT, text);
          break;
        case 0xC0000090:
          // The traceback starts at the failing x87 instruction, not where
          // the fault was noticed.
          execaddr = stopped.x87_error_offset;
          srunerror(invalid_operation_error(static_cast<std::uint16_t>(childcore4(execaddr))), text);
          break;
        default: {
          // Compiled code probes an argument's address with a DS-prefixed
          // TEST before using it: TEST r/m32,r32 naming one register twice,
          // or TESTB [r],imm8 before an assignment through it.
          std::uint32_t bytes = childcore4(execaddr);
          // The word was read in little-endian order, so the prefix is the lowest byte, the opcode
          // the next and the ModRM byte the third. The bytes 3E 85 09 give opcode 0x85 and modrm
          // 0x09, and so 1 for both fields: TEST [ECX],ECX.
          std::uint8_t opcode = (bytes >> 8) & 0xFF, modrm = (bytes >> 16) & 0xFF;
          int reg_field = (modrm >> 3) & 7, rm_field = modrm & 7;
          // Only an access violation counts as a probe. The 0x3E is the DS prefix, and for opcode
          // 0xF6 a reg field of 0 selects TEST among the instructions that share that opcode.
          bool probe = excode == 0xC0000005 && (bytes & 0xFF) == 0x3E &&
                       ((opcode == 0x85 && reg_field == rm_field) ||
                        (opcode == 0xF6 && reg_field == 0 && (modrm >> 6) == 0));
          if (probe) {
            // The register that the probe names holds the argument's address. If it contains the
            // undefined pattern the argument was never given a value, and any other address is
            // taken as one that may not be written. The rm field counts registers in instruction
            // order, so encoded_register translates it: 1 means ECX, which is at index 8 in reg.
            srunerror(
                reg[encoded_register[rm_field]] == UNDEFINED_WORD ? UNDEFINED_ARGUMENT : ALTERED_ARGUMENT,
                text);
            break;
          }
          if (excode == 0xC00000FD) {
            srunerror(STACK_OVERFLOW, text);
            break;
          }
          text = "Execution suspended due to exception: " + exception_text(excode);
          // The '|' lets neatoutput put the hint on a line of its own.
          if (excode == 0xC0000005 || excode == 0xC0000096) text += "|   - re-run with the -check option";
        }
      }
      break;
    }
    case stop::ended:
      // Outside the debugger mode a normal end gives an empty text.
      text = debugging ? format("Execution terminated: exit code = %d", static_cast<int>(exitcode)) : "";
      break;
    case stop::failure:
      skorvorunerr(text, size);
      break;
    case stop::breakpoint:
      text = "At breakpoint";
      break;
    case stop::data_breakpoint:
      text = "At data breakpoint";
      break;
    case stop::break_instruction:
      text = "Single-step\n";
      break;
    case stop::debug_string:
      text = format("Debug string output: \"%s\"", debugstring.c_str());
      break;
    case stop::cpp_failure:
      bcpprunerr(text);
      break;
    default:
      text = format("Unknown reason for process halt - code %d", reason);
      break;
  }
  // The limit counts one place for a terminator, so a size of 140 leaves at most 139 characters.
  // The size > 0 test keeps size - 1 from wrapping round.
  if (size > 0 && text.size() > size - 1) text.resize(size - 1);
  return 1;
}

void Monitor::printreason(int first, int last, int indent) {
  std::string text;
  sprintreason(text, 140);
  neatoutput(text, first, last, indent);
}

void Monitor::blanks(int n) {
  // Zero and negative counts print nothing. Without the test a negative count would turn into a
  // huge length.
  if (n > 0) dputs(std::string(static_cast<std::size_t>(n), ' '));
}

void Monitor::neatoutput(std::string_view text, int first, int last, int indent) {
  // Columns count from 1 and both ends belong to the line, so 1 to 80 gives a width of 80. The
  // minimum of 1 matters for the loop: each pass then removes at least one character, even when a
  // long word is cut.
  const std::size_t width = static_cast<std::size_t>(std::max(1, last - first + 1));
  bool indented = false;
  while (text.size() > width) {
    // Break at the last blank within the width, or earlier at a '|'; a
    // word longer than the width is cut at the width.
    std::size_t at = width;
    while (at > 0 && text[at] != ' ') --at;
    // The blank or '|' at the break is dropped, while a word cut at the width loses nothing. With
    // a width of 10, "alpha beta gamma" breaks at the blank at index 10, prints "alpha beta" and
    // leaves "gamma".
    std::size_t skip = 1;
    if (text[at] != ' ') {
      at = width;
      skip = 0;
    }
    std::size_t bar = text.find('|');
    // Without a '|' find returns npos, which is larger than any position, so no separate test is
    // needed.
    if (bar < at) {
      at = bar;
      skip = 1;
    }
    blanks(first - 1);
    dputs(text.substr(0, at));
    dputs("\n");
    text.remove_prefix(at + skip);
    // The indent is added once, after the first line, so all continuation lines start in the same
    // column.
    if (!indented) {
      first += indent;
      indented = true;
    }
  }
  blanks(first - 1);
  dputs(text);
  dputs("\n");
}

// Lists the active routines from execaddr outwards along the EBP chain, up to main or the end of
// the chain. A source_lines of -1 shows no source, 0 only the line itself, and n that line with n
// lines on either side.
void Monitor::traceback(int source_lines, bool with_variables) {
  LookatRecord kept = current_lookat;
  if (debugging) newpage();
  // Paging after every line in the debugger mode.
  auto line_done = [this] {
    if (debugging) page();
  };
  // The walk moves the current view from routine to routine. This guard puts the caller's view
  // back on every way out, early returns included.
  struct Restore {
    Monitor& m;
    LookatRecord& kept;
    ~Restore() { m.current_lookat = kept; }
  } restore{*this, kept};

  if (reason == stop::ended) {
    if (debugging) {
      dprintf("Program exited - exit code %d\n", static_cast<int>(exitcode));
      line_done();
    }
    return;
  }
  std::string prefix = "In ";
  if (execaddr == 0) {
    dputs("Execution not started\n");
    return;
  }
  const bool spaced = source_lines != -1 || with_variables;
  // The activations that the walk lists: a deep recursion would list
  // thousands, so then only the innermost and the outermost are shown, with
  // a line that says how many lie between them.
  auto listed_routine = [this](std::uint32_t at, FoundRoutine& routine) {
    // Must stay the same test as `listed` in the walk below, or the count and the running
    // activation number would drift apart and the gap would fall in the wrong place.
    return getproc(at, routine) && (fulltrace || !is_library_routine(routine.name));
  };
  int activations = 0;
  for (std::uint32_t at = execaddr, frame = reg[EBP]; frame != 0;) {
    FoundRoutine routine;
    if (listed_routine(at, routine)) {
      ++activations;
      if (routine.name == "main") break;
    }
    // The word above the saved EBP is the return address, and five bytes is the length of a direct
    // near call.
    at = childcore4(frame + 4) - 5;
    std::uint32_t caller = childcore4(frame);
    // The stack grows downwards, so a caller's frame has to lie higher. This ends the walk on a
    // damaged link that would otherwise send it round for ever.
    if (caller != 0 && caller <= frame) break;
    frame = caller;
  }
  const bool shortened = activations > TRACE_INNERMOST + TRACE_OUTERMOST;
  int activation = 0;
  std::uint32_t address = execaddr;
  std::uint32_t frame = reg[EBP];
  // Addresses without a known routine are listed only after some routine has been listed, unless
  // fulltrace asks for everything.
  bool shown = fulltrace;
  bool at_main = false;
  while (frame != 0 && !at_main) {
    if (diag) dprintf("Proc addr = 0x%x\n", address);
    FoundRoutine routine;
    bool found = getproc(address, routine);
    if (found && diag) dprintf(" symname = %s, offset = 0x%x\n", routine.name.c_str(), routine.offset);
    const bool listed = found && (fulltrace || !is_library_routine(routine.name));
    // With 50 activations, numbers 0 to 19 are listed, 20 to 39 fall in the gap and 40 to 49 are
    // listed again. The line printed in their place says 20.
    const bool in_gap = shortened && activation >= TRACE_INNERMOST && activation < activations - TRACE_OUTERMOST;
    if (listed && in_gap) {
      if (activation == TRACE_INNERMOST) {
        if (spaced) dputs("\n");
        dprintf("... %d more routine activations ...\n", activations - TRACE_INNERMOST - TRACE_OUTERMOST);
        line_done();
      }
      ++activation;
      at_main = routine.name == "main";
      shown = true;
    } else if (listed) {
      ++activation;
      shown = true;
      std::uint16_t line = findline(routine.symndx, address, nullptr);
      // printall takes no arguments, so the routine and its frame have to be made current before
      // it is called.
      view_routine(proctab[routine.row], routine.name);
      set_view_frame(frame);
      at_main = routine.name == "main";
      std::string shown_name = at_main ? "Main Program" : routine.name;
      if (!at_main) ucase(shown_name);
      if (spaced) dputs("\n");
      if (line) {
        if (source_lines > 0) highlight_on();
        dprintf("%s%s at line %d", prefix.c_str(), shown_name.c_str(), line);
      } else {
        dprintf("%s%s at offset 0x%x", prefix.c_str(), shown_name.c_str(), routine.offset);
      }
      if (!routine.file.empty())
        dprintf(" [file %s]\n", routine.file.c_str());
      else
        dputs("\n");
      line_done();
      if (source_lines > 0) highlight_off();
      if (line && source_lines != -1) {
        dputs("\n");
        line_done();
        int first = std::max(1, line - source_lines);
        printsource(routine.file, static_cast<std::uint16_t>(first), 2 * source_lines + 1, line, nullptr);
        dputs("\n");
        line_done();
      }
      prefix = "Called from ";
      // Only routines that were shown list their variables.
      if (with_variables) printall();
    } else if (!found && shown && !in_gap) {
      prefix = "Called from ";
      if (spaced) dputs("\n");
      dprintf("Procedure address = 0x%x, ebp = 0x%x\n", address, frame);
      line_done();
    }
    address = childcore4(frame + 4) - 5;  // the call before the return address
    std::uint32_t caller = childcore4(frame);
    if (caller != 0 && caller <= frame) break;  // a chain that does not climb the stack has ended
    frame = caller;
  }
  if (spaced) dputs("\n");
  if (debugging) pageoff();
}

// Finds the innermost acceptable routine, makes it the current view and records it in the exec
// members. These are cleared first, so when nothing suits or the program has ended they say
// "none", with -1 for the two indexes.
void Monitor::setproc() {
  current_lookat = LookatRecord{};
  execname.clear();
  execfile.clear();
  execline = 0;
  execexact = false;
  execndx = -1;
  execprocndx = -1;
  if (diag) dputs("Entering setproc\n");
  if (reason == stop::ended) return;

  std::uint32_t address = execaddr;
  std::uint32_t frame = reg[EBP];
  std::string last_found;
  for (int examined = 0; examined < FRAME_SEARCH_LIMIT && frame != 0 && last_found != "main"; ++examined) {
    if (diag) dprintf("  Proc addr 0x%x\n", address);
    FoundRoutine routine;
    if (getproc(address, routine)) {
      last_found = routine.name;
      if (diag) dprintf("  Found name %s\n", routine.name.c_str());
      // Under fulltrace any known routine will do. Otherwise a library routine is accepted only at
      // a breakpoint, and after an exception a routine with a start line of 0 is passed over in
      // favour of its caller.
      bool chosen = fulltrace || (is_library_routine(routine.name)
                                      ? reason == stop::breakpoint
                                      : !(reason == stop::exception && routine.start_line == 0));
      if (chosen) {
        if (diag) dprintf("  Setting to name %s, file %s\n", routine.name.c_str(), routine.file.c_str());
        // Comes before the lines below, which set the line in current_lookat and copy the name and
        // file out of it.
        lookat(routine.name, 0, false);
        std::uint16_t line = findline(routine.symndx, address, &execexact);
        if (line) {
          current_lookat.current_line = line;
          execline = line;
        }
        execndx = routine.symndx;
        execname = current_lookat.name;
        execfile = current_lookat.file;
        execprocndx = routine.row;
        return;
      }
    }
    // One byte back from the return address lies inside the call instruction, whatever its length,
    // so the lookup finds the calling statement even when the call is the last code of its line.
    address = childcore4(frame + 4) - 1;
    std::uint32_t caller = childcore4(frame);
    if (caller != 0 && caller <= frame) break;
    frame = caller;
  }
}

}  // namespace kordbg
