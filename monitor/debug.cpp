// The debug-event loop: resuming the debuggee, waiting for the event at
// which it stops, the debug-string protocol through which its run-time
// announces itself and its failures, the hand-back of access violations,
// the stop-reason code of a stop, and the primitives that read and write
// the debuggee's memory and registers.
#include <cstdio>
#include <cstring>

#include "monitor.h"

namespace kordbg {
namespace {

// Runs the debuggee from one stop to the next and turns each stop into a reason code. resume_exec
// clears pending steps unless told to keep them, then resume continues the last event and loops,
// answering events itself until one must stop the program. Debug strings from the run-time supply
// addresses, virtual common regions and failure notices, and exceptionPass decides which access
// violations go back to the debuggee. After a stop, the registers are fetched, execaddr is set and
// decodestatus interprets the event, in that order. The event at a stop stays uncontinued, so
// debug_event must survive until the next resume.
constexpr std::uint32_t ACCESS_VIOLATION = 0xC0000005;
constexpr std::uint32_t BREAKPOINT = 0x80000003;
constexpr std::uint32_t SINGLE_STEP = 0x80000004;
constexpr std::uint32_t CONTROL_BREAK = 0x40010008;
constexpr std::uint32_t CONTROL_C = 0x40010005;

// Also the size of the local buffer in read_debug_string, so the length has to be clamped to it
// before reading.
constexpr std::size_t DEBUG_STRING_LIMIT = 128;

// The prefixes of the strings that the run-time sends; a string that
// begins with none of them is the program's own and stops it.
constexpr const char* debug_str_token[] = {
    "Brenmap:",           "ADDRESSES", "KORVOFAIL@",          "KORVOPREEXIT@",
    "DEBUGGED_ADDRESSES", "CPPFAIL@",  "VIRTUAL_COM_ADDRESS",
};

// Up to three hexadecimal words after the keyword; missing ones are 0.
void scan_words(std::string_view text, std::size_t keyword_length, std::uint32_t (&words)[3]) {
  // sscanf needs a terminated string, which a string_view does not promise. The scan stops at the
  // first word that is not hexadecimal: " 401000 402000" yields 0x401000, 0x402000 and 0.
  std::string rest(text.substr(keyword_length));
  unsigned int a = 0, b = 0, c = 0;
  std::sscanf(rest.c_str(), "%x %x %x", &a, &b, &c);
  words[0] = a;
  words[1] = b;
  words[2] = c;
}

}  // namespace

// The text of a debug string, at most its first 128 bytes; nothing when
// the debuggee's memory cannot be read.
static std::optional<std::string> read_debug_string(DebugPort& port, const DebugEvent& event) {
  std::uint32_t length = event.string_length;
  // An unstated length is treated like an excessive one: the full buffer is tried.
  if (length == 0 || length > DEBUG_STRING_LIMIT) length = DEBUG_STRING_LIMIT;
  char bytes[DEBUG_STRING_LIMIT] = {};
  while (length > 0 && !port.read_memory(event.string_address, bytes, length)) --length;
  // The loop above retries with one byte less after each failed read, so a string close to the end
  // of readable memory still arrives. Zero means that not even one byte could be read.
  if (length == 0) return std::nullopt;
  // The text ends at the first NUL and at 127 characters at the latest, even when 128 bytes were
  // read.
  std::size_t end = 0;
  while (end < length && end < DEBUG_STRING_LIMIT - 1 && bytes[end] != '\0') ++end;
  return std::string(bytes, end);
}

// Acts on one debug string; true when it stops the debuggee.
static bool debug_string_stops(Monitor& m, const std::string& text) {
  std::uint32_t words[3];
  if (starts_with_nocase(text, "ADDRESSES")) {
    scan_words(text, std::strlen("ADDRESSES"), words);
    m.libcomataddr = words[0];
    m.libataddr = words[1];
    m.iof77ataddr = words[2];
    // From here on access violations stop the program, except those inside a virtual common
    // region.
    m.passExceptions = false;
    return false;
  }
  if (starts_with_nocase(text, "DEBUGGED_ADDRESSES")) {
    scan_words(text, std::strlen("DEBUGGED_ADDRESSES"), words);
    // Writes 1 into the debuggee's own memory at the first address it announced; the third word is
    // kept as the abort address.
    m.setchildcore4(words[0], 1);
    m.abortAddr = words[2];
    if (m.diag) m.dprintf("Debugged addresses: flag 0x%x, 0x%x, abort 0x%x\n", words[0], words[1], words[2]);
    m.passExceptions = false;
    return false;
  }
  if (starts_with_nocase(text, "KORVO_CLEANUP")) {
    scan_words(text, std::strlen("KORVO_CLEANUP"), words);
    m.debugexitataddr = words[0];
    if (m.diag) m.dprintf("DEBUGEXIT@ at address 0x%x\n", words[0]);
    return false;
  }
  // This test must precede the table loop. Both prefixes are also in the table, where a match
  // means that the program runs on.
  if (starts_with_nocase(text, "CPPFAIL@") || starts_with_nocase(text, "KORVOFAIL@")) return true;
  if (starts_with_nocase(text, "VIRTUAL_COM_ADDRESS")) {
    scan_words(text, std::strlen("VIRTUAL_COM_ADDRESS"), words);
    // The newest region goes to the front and is the first one exceptionPass compares.
    m.virtual_common_regions.insert(m.virtual_common_regions.begin(), VcomRegion{words[0], words[1]});
    if (m.diag) m.dprintf("Registering virtual common region = 0x%x  to  0x%x\n", words[0], words[1]);
    return false;
  }
  // Keywords with a branch above have returned by now, so the table only silences the remaining
  // ones.
  for (const char* token : debug_str_token)
    if (starts_with_nocase(text, token)) return false;
  return true;
}

int Monitor::resume(bool first) {
  if (diag) dprintf("Resuming execution at address 0x%x\n", reg[EIP]);
  // These states are final: nothing runs and 0 tells resume_exec to leave registers and reason
  // alone.
  if (reason == stop::ended || reason == stop::failure || reason == stop::cpp_failure) {
    dputs("Program execution already terminated\n");
    return 0;
  }
  // After an exception or interrupt the program cannot go on either, but it still exists, so the
  // reason and current line are shown again.
  if (reason == stop::exception || reason == stop::interrupt) {
    dputs("---Can't resume program execution---\n\n");
    printreason(1, 78, 3);
    print_currline();
    return 0;
  }
  if (diag) dprintf("Resuming from address 0x%x\n", reg[EIP]);
  iostatus_valid = false;
  // The first run has no stopped event to continue; later runs must answer the one that the
  // previous call left open. Passing true marks it as handled, so a breakpoint exception does not
  // reach the debuggee's handlers.
  if (first) {
    if (!port.resume_main_thread()) syserrex("Cannot resume debugged thread");
  } else if (!port.continue_event(debug_event.process_id, debug_event.thread_id, true)) {
    // The event is continued for the thread that caused it, which need
    // not be the main thread.
    syserrex("Unable to continue debugging");
  }

  int timeout = 500;
  for (;;) {
    std::optional<DebugEvent> event = port.wait_for_event(timeout);
    if (!event) {
      // The first wait is limited to 500. If it passes without an event, the debuggee's window is
      // brought forward once and the wait becomes unlimited, so a second empty result can only be
      // a failure.
      if (timeout < 0) syserrex("WaitForDebugEvent");
      timeout = -1;
      windowActivation(debuggee_window, 2);
      continue;
    }
    // Saved before anything else because the next resume needs its process and thread ids, and
    // decodestatus its exit code.
    debug_event = *event;
    event_code = event->kind;
    if (diag) show_debug_event(*event);
    if (event->kind == create_process_event) {
      std::memcpy(creation, event->creation, sizeof creation);
      program_file = event->file;
      if (diag) {
        dputs("Program loaded:\n");
        dprintf("  Process handle: 0x%08x, Thread handle: 0x%08x\n", creation[1], creation[2]);
        dprintf("  Base address: 0x%08x, Start address: 0x%08x\n", creation[3], creation[7]);
      }
      coffopen(event->file);
    }
    // Cleared for other events so that the code of an earlier exception cannot be mistaken for a
    // current one.
    excode = event->kind == exception_event ? event->exception_code : 0;

    bool stops = false;
    if (event->kind == output_debug_string_event) {
      if (std::optional<std::string> text = read_debug_string(port, *event)) {
        // Kept for decodestatus, which examines the string again to tell a failure from ordinary
        // output.
        debugstring = *text;
        stops = debug_string_stops(*this, *text);
      } else {
        dprintf("Cannot read child process memory address 0x%08x\n", event->string_address);
      }
    }
    // A new thread stops the program only during the first run; the end of the process does so at
    // any time. Other thread events pass through.
    if ((event->kind == create_thread_event && first) || event->kind == exit_process_event) stops = true;
    bool handled = true;
    if (event->kind == exception_event) {
      // For an access violation the second parameter is the data address that was touched, not the
      // address of the instruction. exceptionPass ignores it for other exceptions.
      if (exceptionPass(event->exception_parameters[1]))
        handled = false;  // the debuggee's own handlers see it
      else
        stops = true;
    }
    // Returns without continuing the event, so the debuggee stays halted while its memory and
    // registers are examined.
    if (stops) return 1;
    // The monitor never reads a loaded library's file.
    if (event->kind == load_dll_event && event->file) port.close_file(event->file);
    if (!port.continue_event(event->process_id, event->thread_id, handled))
      syserrex("Unable to continue debugging2");
  }
}

bool Monitor::exceptionPass(std::uint32_t address) {
  if (diag) dprintf("Now processing exceptionPass for address 0x%x\n", address);
  // Relies on event_code and excode, which resume sets before calling. Other exceptions,
  // breakpoints among them, are not passed back and so stop the program.
  if (event_code == exception_event && excode == ACCESS_VIOLATION) {
    if (passExceptions) {
      if (diag) dputs("Passing GPE back . . .");
      return true;
    }
    if (diag) dprintf("Looking for address 0x%x as virtual common\n", address);
    for (const VcomRegion& region : virtual_common_regions) {
      if (diag) dprintf("  Common region 0x%x to 0x%x\n", region.low, region.high);
      // Both ends belong to the region: with 0x500000 to 0x5000FF, a fault at 0x5000FF is passed
      // back and one at 0x500100 is not.
      if (address >= region.low && address <= region.high) {
        if (diag) dputs("  Found in virtual common!\n");
        return true;
      }
    }
    return false;
  }
  if (diag) dputs("Not passing exception . . .\n");
  return false;
}

int Monitor::decodestatus() {
  korvo_failat = false;
  thisbrk = 0;
  // Expects fresh registers and an execaddr equal to EIP, since the branches below lower execaddr
  // by one.
  if (event_code == exception_event && (excode == BREAKPOINT || excode == SINGLE_STEP)) {
    if (diag) dprintf("Step or breakpoint, address = 0x%x\n", reg[EIP]);
    // The breakpoint instruction is the single byte 0xCC, and EIP stands behind it when the event
    // arrives. With EIP at 0x401001, a 0xCC at 0x401000 identifies it.
    if (read_code_byte(reg[EIP] - 1) != 0xCC) {
      // Without that byte, only armed debug registers can explain the stop as a data breakpoint; a
      // zero dr7 rules that out.
      if (context.dr7 == 0) return stop::exception;
      // The processor reports a data access after the instruction is done, so stepping back one
      // byte normally lands inside the instruction responsible.
      --execaddr;
      if (databrk) ++databrk->arrivals;
      // Data breakpoints have no id in brkptr; -1 sets them apart from 0, no breakpoint.
      thisbrk = -1;
      return stop::data_breakpoint;
    }
    --execaddr;
    // The arrival is counted here, once per stop, so calling decodestatus twice for one event
    // would count it twice.
    for (Breakpoint& node : brkptr)
      if (node.address == reg[EIP] - 1) {
        ++node.arrivals;
        thisbrk = node.id;
        return stop::breakpoint;
      }
    // A step break, or the system's own.
    return stop::break_instruction;
  }
  if (event_code == output_debug_string_event) {
    if (equals_nocase(debugstring, "KORVOFAIL@")) {
      korvo_failat = true;
      return stop::failure;
    }
    if (starts_with_nocase(debugstring, "CPPFAIL@")) {
      korvo_failat = true;
      return stop::cpp_failure;
    }
    return stop::debug_string;
  }
  if (event_code == exit_thread_event || event_code == exit_process_event) {
    exitcode = debug_event.exit_code;
    // The process is gone, and with it the memory that the frame pointed into.
    current_lookat.frame = UNKNOWN_ADDRESS;
    return stop::ended;
  }
  // Reached for events such as the thread creation that ends the first run.
  if (event_code != exception_event) return stop::other;
  // Kept apart from other exceptions so that the stop can be reported as an interrupt; resume
  // refuses to go on after either.
  if (excode == CONTROL_BREAK || excode == CONTROL_C) return stop::interrupt;
  return stop::exception;
}

int Monitor::resume_exec(bool keep_steps, bool first) {
  // Any of the three signs of a pending step is enough. The clean-up comes before resume because
  // the debuggee must not run into leftover step breaks.
  if (!keep_steps && (steproutine != 0 || procstepset || !step_breaks.empty())) {
    if (diag) dputs("Clearing steps in resume_exec\n");
    clrsteps(true);
    resetbreaks(false);
  }
  if (!resume(first)) return 0;
  // The order matters: decodefault copies EIP from the registers just fetched, and decodestatus
  // then corrects that copy for breakpoints.
  getregs();
  decodefault();
  reason = decodestatus();
  return 1;
}

void Monitor::show_debug_event(const DebugEvent& event) {
  dputs("DEBUG EVENT: ");
  switch (event.kind) {
    case exception_event:
      dputs(" EXCEPTION_DEBUG_EVENT\n");
      dprintf("      code 0x%x (%s) at address 0x%x\n", event.exception_code,
              exception_text(event.exception_code).c_str(), event.exception_address);
      break;
    case create_thread_event:
      dputs(" CREATE_THREAD_DEBUG_EVENT\n");
      break;
    case create_process_event:
      dputs(" CREATE_PROCESS_DEBUG_EVENT\n");
      break;
    case exit_thread_event:
      dputs(" EXIT_THREAD_DEBUG_EVENT\n");
      break;
    case exit_process_event:
      port.message_box("", "EXIT_PROCESS_DEBUG_EVENT", BoxIcon::exclamation);
      dputs(" EXIT_PROCESS_DEBUG_EVENT\n");
      break;
    case load_dll_event:
      dputs(" LOAD_DLL_DEBUG_EVENT\n");
      break;
    case unload_dll_event:
      dputs(" UNLOAD_DLL_DEBUG_EVENT\n");
      break;
    case output_debug_string_event:
      // Reads the string from the debuggee anew, since debugstring is not yet updated when resume
      // calls this.
      if (std::optional<std::string> text = read_debug_string(port, event)) {
        dprintf("Debug string at address 0x%08x\n", event.string_address);
        dprintf(" OUTPUT_DEBUG_STRING_EVENT: \"%s\"\n", text->c_str());
      } else {
        dprintf("Cannot read child process memory address 0x%08x\n", event.string_address);
      }
      break;
    case rip_event:
      dputs(" RIP_EVENT\n");
      break;
    default:
      break;
  }
}

// ---- the debuggee's memory and registers ----

std::uint32_t Monitor::childcore4(std::uint32_t address) {
  // A result of 0 may be a stored zero or a failed read; callers cannot tell the two apart.
  std::uint8_t bytes[4];
  // Unreadable memory reads as 0, which also ends every walk of frames.
  if (!port.read_memory(address, bytes, 4)) return 0;
  return le32(bytes);
}

void Monitor::setchildcore4(std::uint32_t address, std::uint32_t value) {
  // Lowest byte first, the order le32 reads back: 0x12345678 is written as 78 56 34 12.
  std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                           static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  port.write_memory(address, bytes, 4);
}

bool Monitor::getstr(std::uint32_t address, std::string& text, std::size_t limit) {
  text.clear();
  while (text.size() < limit) {
    std::uint8_t bytes[4] = {};
    // If any of the four bytes cannot be read, the result is false, and text keeps what earlier
    // groups supplied.
    if (!port.read_memory(address, bytes, 4)) return false;
    for (std::uint8_t byte : bytes) {
      // True means that the terminator was seen. With a limit of 6, a six-character string
      // succeeds, as its NUL lies in the second group of four; a longer one leaves its first six
      // characters and false.
      if (byte == 0) return true;
      if (text.size() < limit) text += static_cast<char>(byte);
    }
    address += 4;
  }
  return false;
}

void Monitor::getregs() {
  port.get_context(context);
  // The coprocessor words are held apart from context, and setregs copies them back. Change them
  // in these fields, since setregs overwrites the ones in context.
  coprocessor_status = context.x87_status;
  coprocessor_control = context.x87_control;
}

void Monitor::setregs() {
  context.x87_status = coprocessor_status;
  context.x87_control = coprocessor_control;
  port.set_context(context);
}

// Only a starting value: decodestatus moves it back by one for breakpoints while the EIP register
// keeps its value.
void Monitor::decodefault() { execaddr = reg[EIP]; }

void Monitor::printregs() {
  dprintf("\n eax=0x%8.8x    ebx=0x%8.8x    ecx=0x%8.8x    edx=0x%8.8x\n", reg[EAX], reg[EBX], reg[ECX],
          reg[EDX]);
  dprintf(" edi=0x%8.8x    esi=0x%8.8x    ebp=0x%8.8x    esp=0x%8.8x\n", reg[EDI], reg[ESI], reg[EBP],
          reg[ESP]);
  // Shows the raw EIP, which after a breakpoint is one higher than execaddr.
  dprintf(" eip=0x%8.8x   flag=0x%8.8x\n\n", reg[EIP], reg[EFLAGS]);
  dprintf(" coprocessor status=0x%8.8x  coprocessor control=0x%8.8x\n", coprocessor_status,
          coprocessor_control);
}

}  // namespace kordbg
