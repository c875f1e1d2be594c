// Running the debuggee on: step breaks (breakpoint bytes that stepping
// writes into the code and takes out again), stepping a source line, and
// the run to the first routine with source.
#include <algorithm>

#include "monitor.h"

namespace kordbg {
namespace {

constexpr std::uint8_t BREAK_BYTE = 0xCC;
constexpr std::size_t LINE_CACHE_LIMIT = 4094;
constexpr std::uint32_t LINE_BLOCK = 1024;
constexpr int RETURN_SEARCH_LIMIT = 99;
constexpr std::uint32_t ENTRY_STEP_OFFSET = 4;  // behind PUSH EBP; MOV EBP,ESP; PUSH EBX

}  // namespace

std::uint8_t Monitor::read_code_byte(std::uint32_t address) {
  std::uint8_t byte = 0;
  port.read_memory(address, &byte, 1);
  return byte;
}

void Monitor::write_code_byte(std::uint32_t address, std::uint8_t byte) {
  port.write_memory(address, &byte, 1);
}

// Whether a routine's source file can be found, looked up once per routine.
static bool source_known(Monitor& m, std::int32_t row) {
  if (row < 0) return false;
  ProcRow& routine = m.proctab[row];
  if (routine.source_found == -1) routine.source_found = m.find_source_file(routine) ? 1 : 0;
  return routine.source_found == 1;
}

bool Monitor::setstep(std::uint32_t address) {
  if (reg[EIP] == address) return true;
  std::uint8_t byte = read_code_byte(address);
  if (byte == BREAK_BYTE) return true;  // a breakpoint or step break is there already
  step_breaks.push_back(StepBreak{address, byte});
  write_code_byte(address, BREAK_BYTE);
  return true;
}

void Monitor::clrsteps(bool restore) {
  bool moved_back = false;
  for (auto step = step_breaks.rbegin(); step != step_breaks.rend(); ++step) {
    if (restore) write_code_byte(step->address, step->saved);
    if (!moved_back && step->address + 1 == reg[EIP]) {
      --reg[EIP];
      setregs();
      moved_back = true;
    }
  }
  step_breaks.clear();
  steproutine = 0;
  procstepset = false;
}

void Monitor::clrexecstep() {
  for (auto step = step_breaks.rbegin(); step != step_breaks.rend(); ++step)
    if (step->address == reg[EIP] - 1) {
      write_code_byte(step->address, step->saved);
      --reg[EIP];
      setregs();
      return;
    }
  if (diag) dputs("No step break found to clear\n");
}

bool Monitor::setallsteps(std::int32_t symndx) {
  std::int32_t row = get_proctab_index(symndx);
  if (row < 0) return false;
  if (line_cache_routine == symndx) {
    for (std::uint32_t address : line_cache) setstep(address);
  } else {
    line_cache_routine = symndx;
    line_cache.clear();
    const ProcRow& routine = proctab[row];
    std::vector<std::uint8_t> block;
    for (std::uint32_t done = 0; done < routine.line_count;) {
      std::uint32_t count = std::min<std::uint32_t>(LINE_BLOCK, routine.line_count - done);
      block.resize(count * LINE_ENTRY_SIZE);
      std::uint32_t offset = ldptr->line_offset + LINE_ENTRY_SIZE * (routine.line_index + done);
      std::uint32_t got =
          port.read_file(ldptr->file, offset, block.data(), static_cast<std::uint32_t>(block.size()));
      if (got == 0) errex("Cannot Read line number information");
      if (got != block.size()) errex("Cannot read line number information");
      for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t address = ldptr->image_base + le32(&block[i * LINE_ENTRY_SIZE]);
        setstep(address);
        if (line_cache_routine != 0) {
          if (line_cache.size() < LINE_CACHE_LIMIT) {
            line_cache.push_back(address);
          } else {
            line_cache_routine = 0;
            line_cache.clear();
          }
        }
      }
      done += count;
    }
  }
  steproutine = symndx;
  return setpopbreak(true, true);
}

void Monitor::setprocsteps() {
  procstepset = true;
  for (const ProcRow& row : proctab)
    if (row.bf_index != -1 && row.source_found != 0) setstep(row.start + ENTRY_STEP_OFFSET);
}

// A break at the return address of the execution routine, in the nearest
// caller that has source (any caller with `any_routine`): a step break, so
// that stepping off the end of a routine stops in its caller, or the POP
// command's temporary breakpoint.
bool Monitor::setpopbreak(bool any_routine, bool as_step) {
  if (reason == stop::ended) {
    dputs("Program execution already terminated\n");
    return false;
  }
  if (reason == stop::exception) return false;
  if (execname == "main") {
    if (as_step) return true;
    error("can't set breakpoint on routine exit");
    return false;
  }
  std::uint32_t return_address, frame;
  if (execprocndx >= 0 && execaddr == proctab[execprocndx].start) {
    return_address = childcore4(reg[ESP]);
    frame = reg[EBP];
  } else {
    return_address = childcore4(reg[EBP] + 4);
    frame = childcore4(reg[EBP]);
  }
  std::string last_found;
  for (int examined = 0; examined < RETURN_SEARCH_LIMIT && last_found != "main" && frame != 0; ++examined) {
    FoundRoutine found;
    if (getproc(return_address, found)) {
      last_found = found.name;
      bool library = found.name.find('#') != std::string::npos;
      if ((any_routine || found.start_line != 0) && (fulltrace || !library))
        return as_step ? setstep(return_address) : setbreak(return_address, BreakAttributes{}, true);
    }
    return_address = childcore4(frame + 4);
    frame = childcore4(frame);
  }
  if (as_step) return true;
  error("can't set breakpoint on routine exit");
  return false;
}

bool Monitor::sglstep(int count, bool into, bool verbose) {
  const std::int32_t starting_routine = execndx;
  for (;;) {
    if (steproutine != execndx || (!into && procstepset)) {
      clrsteps(true);
      if (source_known(*this, execprocndx) && !setallsteps(execndx)) return false;
    }
    if (into && !procstepset) setprocsteps();
    if (!resume_exec(true, false)) return false;
    setproc();
    if (reason != stop::break_instruction) {
      printreason(1, 78, 3);
      print_currline();
      break;
    }
    if (execexact && source_known(*this, execprocndx)) {
      if (--count > 0) continue;
      if (verbose) {
        dputs("Single-step\n");
        print_currline();
      }
      break;
    }
    // A step break on an instruction other than a line start's no-operation
    // (a routine entry, a return address) comes out, so that the program
    // goes on with the instruction that it replaced.
    clrexecstep();
  }
  if (execndx != starting_routine) setpopbreak(true, true);
  return true;
}

void Monitor::gettoproc() {
  clrsteps(true);
  for (;;) {
    if (!procstepset) setprocsteps();
    if (!resume_exec(true, false)) break;
    setproc();
    if (diag) {
      std::uint32_t start = execprocndx >= 0 ? proctab[execprocndx].start : 0;
      dprintf("In gettoproc : Execution at 0x%x in routine %s\n     (At offset 0x%x)\n", execaddr,
              execname.c_str(), execaddr - start);
    }
    if (reason != stop::break_instruction) break;
    clrexecstep();
    if (execprocndx >= 0 && execaddr == proctab[execprocndx].start + ENTRY_STEP_OFFSET &&
        source_known(*this, execprocndx))
      break;
  }
  clrsteps(true);
}

}  // namespace kordbg
