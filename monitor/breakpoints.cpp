// The user's breakpoints: code breakpoints (a breakpoint byte at the start
// of a source line, or a temporary one anywhere), the one data breakpoint
// on the processor's debug registers, and CONTINUE, which runs the program
// to the n-th breakpoint stop whose condition and counts hold.
#include "monitor.h"

namespace kordbg {
namespace {

// INT 3 is a single byte, so it fits over the first byte of an instruction of any length without
// touching the next one.
constexpr std::uint8_t BREAK_BYTE = 0xCC;
constexpr std::uint32_t BREAKPOINT_EXCEPTION = 0x80000003;
constexpr std::size_t ANSWER_LIMIT = 10;
constexpr int DATA_SLOTS = 3;  // Dr0 to Dr2

bool is_logical_type(std::uint16_t t) {
  return t == type::logical1 || t == type::logical2 || t == type::logical4;
}

}  // namespace

// The name matches in any letter case, or with an underscore appended, and then only letter for
// letter. With no routine under view the name is empty and the result is -1, which callers must
// test before they index proctab.
std::int32_t Monitor::current_row() {
  for (std::size_t r = 0; r < proctab.size(); ++r)
    if (!current_lookat.name.empty() && (equals_nocase(proctab[r].name, current_lookat.name) ||
                                         proctab[r].name == current_lookat.name + "_"))
      return static_cast<std::int32_t>(r);
  return -1;
}

// thisbrk holds -1 for the data breakpoint, otherwise the id of a node in brkptr; 0 stands for
// none, since ids start at 1. The pointer leads into brkptr, so a caller must look it up again
// after anything that may add or erase nodes.
Breakpoint* Monitor::stopped_breakpoint() {
  if (thisbrk == -1) return databrk ? &*databrk : nullptr;
  for (Breakpoint& node : brkptr)
    if (node.id == thisbrk) return &node;
  return nullptr;
}

// There is one node for each address. Setting a breakpoint where one exists keeps its id and saved
// byte, replaces its attributes and starts its arrivals at 0 again.
bool Monitor::setbreak(std::uint32_t address, const BreakAttributes& attributes, bool temporary) {
  Breakpoint* node = nullptr;
  for (Breakpoint& existing : brkptr)
    if (existing.address == address) node = &existing;
  const bool is_new = node == nullptr;
  if (is_new) {
    brkptr.push_back(Breakpoint{});
    node = &brkptr.back();
    // One above the last node's id, not the node count: behind ids 1 and 3 the new one gets 4, so
    // it cannot collide with a node still in the list.
    node->id = brkptr.size() > 1 ? brkptr[brkptr.size() - 2].id + 1 : 1;
  }
  node->arrivals = 0;
  node->address = address;
  node->after = attributes.after;
  node->every = attributes.every;
  node->condition = attributes.condition;
  node->actions = attributes.actions;
  node->temporary = temporary;
  // For an existing node the code already holds the breakpoint byte; reading it again would put
  // 0xCC in place of the instruction's real byte.
  if (is_new) {
    std::uint8_t byte = read_code_byte(address);
    // A step break there already holds the code's own byte.
    if (byte == BREAK_BYTE)
      for (const StepBreak& step : step_breaks)
        if (step.address == address) byte = step.saved;
    node->saved = byte;
    write_code_byte(address, BREAK_BYTE);
  }
  // The line is left open here, and setbreakline ends it with the source line.
  if (!temporary) dprintf("Breakpoint id %d", node->id);
  return true;
}

// The line is looked for in the given routine first, then, with search_file, in the other routines
// of the file under view. findaddrforline may settle on a later line than the one asked for, which
// is why the message prints entry.line.
bool Monitor::setbreakline(std::int32_t row, bool search_file, std::uint16_t line,
                           const BreakAttributes& attributes, bool temporary) {
  if (row < 0) {
    error("routine not defined");
    return false;
  }
  auto set_at = [&](std::int32_t r) {
    LineEntry entry;
    if (!findaddrforline(r, line, entry)) return false;
    setbreak(ldptr->image_base + entry.address, attributes, temporary);
    if (!temporary) dprintf(" at line %d\n", entry.line);
    return true;
  };
  if (set_at(row)) return true;
  if (search_file && !current_lookat.file.empty()) {
    std::int32_t last_owner = -1;
    for (std::size_t r = 0; r < proctab.size(); ++r) {
      const ProcRow& candidate = proctab[r];
      // Rows with the same owner are names of one routine, so after the first of a run the others
      // are passed over.
      if (candidate.file != current_lookat.file || candidate.owner_symndx == last_owner) continue;
      last_owner = candidate.owner_symndx;
      if (set_at(static_cast<std::int32_t>(r))) return true;
    }
  }
  error(format("line %d not found", line));
  return false;
}

// Puts the breakpoint bytes back wherever the code no longer has them, and takes the byte found
// there as the new saved one. A byte that is already 0xCC leaves saved alone, so the original is
// not lost.
void Monitor::resetbreaks(bool clear_arrivals) {
  for (Breakpoint& node : brkptr) {
    std::uint8_t byte = read_code_byte(node.address);
    if (byte != BREAK_BYTE) {
      node.saved = byte;
      write_code_byte(node.address, BREAK_BYTE);
    }
    if (clear_arrivals) node.arrivals = 0;
  }
  if (databrk) {
    // The attributes are copied out first because setdatabrk writes into the same databrk node
    // that they come from.
    BreakAttributes attributes{databrk->condition, databrk->after, databrk->every, databrk->actions};
    setdatabrk(databrkaddr, databrknbytes, databrkwrite, attributes);
  } else {
    clrdatabrk();
  }
}

void Monitor::printbrkattr(const Breakpoint& node) {
  if (node.after != 0) dprintf(", after = %d", node.after);
  if (node.every != 1) dprintf(", every %d times", node.every);
  if (node.temporary)
    dputs(" (temporary)");
  else
    dprintf(", arrived %d times", node.arrivals);
  // An empty text shows as a blank.
  dprintf("\n  Condition:    %s ", node.condition.empty() ? " " : node.condition.c_str());
  dprintf("\n  Actionlist:   %s ", node.actions.empty() ? " " : node.actions.c_str());
}

// findline gives 0 for a routine without line entries; the breakpoint is then shown by its offset,
// and outside every known routine by its bare address.
void Monitor::printbreak(const Breakpoint& node) {
  FoundRoutine found;
  if (getproc(node.address, found)) {
    std::string name = found.name;
    dprintf("In %s [%s] ", ucase(name).c_str(), found.file.c_str());
    if (std::uint16_t line = findline(found.symndx, node.address, nullptr))
      dprintf("at line %d", line);
    else
      dprintf("at offset 0x%x", found.offset);
  } else {
    dprintf("At address 0x%x", node.address);
  }
  printbrkattr(node);
}

// Listing also renumbers: ids 2 and 5 become 1 and 2, and clrbrk goes by the new numbers from then
// on.
void Monitor::listbreak() {
  int id = 0;
  for (Breakpoint& node : brkptr) {
    node.id = ++id;
    dprintf("%d: ", node.id);
    printbreak(node);
    dputs("\n");
    if (diag) dprintf("addr = 0x%x, saved_byte = 0x%x\n", node.address, node.saved);
  }
  if (databrk) {
    if (!brkptr.empty()) dputs("\n");
    dputs(databrkstr);
    printbrkattr(*databrk);
    dputs("\n");
  }
  if (brkptr.empty() && !databrk) dputs("No breakpoints currently set\n");
}

void Monitor::clrbrk(int id) {
  if (brkptr.empty()) {
    dputs("No breakpoints currently defined\n");
    return;
  }
  for (auto node = brkptr.begin(); node != brkptr.end(); ++node)
    if (node->id == id) {
      // The saved byte goes back only over a breakpoint byte. If something else stands there the
      // code is left as it is, but the node is still removed.
      if (read_code_byte(node->address) == BREAK_BYTE)
        write_code_byte(node->address, node->saved);
      else
        error("No breakpoint at this address");
      // Otherwise stopped_breakpoint would go on looking for an id that is gone, or that a later
      // breakpoint may take over.
      if (thisbrk == id) thisbrk = 0;
      brkptr.erase(node);
      return;
    }
  dprintf("No breakpoint with identifier %d\n", id);
}

void Monitor::clrall() {
  while (!brkptr.empty()) clrbrk(brkptr.front().id);
  dputs("All breakpoints deleted\n");
}

void Monitor::deletebrk() {
  if (brkptr.empty()) {
    dputs("No breakpoints currently defined\n");
    return;
  }
  // The ids are gathered first and deleted after the loop, because clrbrk erases from the very
  // list that the loop walks.
  std::vector<int> chosen;
  for (const Breakpoint& node : brkptr) {
    printbreak(node);
    dputs("? ");
    // The answer is typed as a whole line; key input must be back on before the next command is
    // read. No answer, or an empty one, keeps the breakpoint.
    port.set_input_mode(LINE_INPUT_MODE);
    std::optional<std::string> answer = port.read_line(ANSWER_LIMIT);
    port.set_input_mode(KEY_INPUT_MODE);
    if (answer && !answer->empty() && (answer->front() == 'Y' || answer->front() == 'y')) chosen.push_back(node.id);
  }
  for (int id : chosen) clrbrk(id);
}

// A CONTINUE inside an action list throws its count up to the outer cont_exec, which starts run_on
// afresh. Breakpoints whose actions continue therefore do not nest one run inside another, however
// often they fire.
bool Monitor::cont_exec(int n) {
  // An action list's CONTINUE hands its count to the running continuation.
  if (continuation_running) throw ContinuationRestart{n};
  for (;;) {
    try {
      bool result = run_on(n);
      continuation_running = false;
      return result;
    } catch (const ContinuationRestart& restart) {
      n = restart.count;
    } catch (...) {
      // With the flag left set, the next CONTINUE would throw a restart that no running
      // continuation is there to catch.
      continuation_running = false;
      throw;
    }
  }
}

// Each stop that counts uses up one of n. With n = 2 the first pass leaves 1 and resumes, the
// first counted stop leaves 0 and resumes, and the second one ends the loop. Skipped stops leave n
// alone.
bool Monitor::run_on(int n) {
  continuation_running = true;
  if (n < 1) {
    error("invalid count argument");
    return false;
  }
  bool first_pass = true, skip = false;
  std::optional<std::string> held_actions;  // of a temporary breakpoint that fired and is gone
  for (;;) {
    if (!skip) {
      // A stop for another reason, such as an exception or the program's end, ends the run even
      // when n is not used up.
      if (!first_pass && reason != stop::breakpoint && reason != stop::data_breakpoint) break;
      if (n-- <= 0) break;
    }
    first_pass = false;
    skip = false;
    if (!resume_exec(false, false)) return false;
    setproc();
    if (diag)
      dprintf("Stopped at address 0x%x, after = %d, reason = %d, excode = %x\n", execaddr, n, reason, excode);
    Breakpoint* node =
        reason == stop::breakpoint || reason == stop::data_breakpoint ? stopped_breakpoint() : nullptr;
    if (node && !node->condition.empty()) {
      std::string line = "|:" + node->condition;
      if (diag) dprintf("Evaluating condition: %s\n", line.c_str());
      // The condition may be evaluated in another routine than the one
      // the breakpoint was set in; the node itself is found again after.
      int id = node->id;
      if (!execute_command(line)) {
        dputs("(While evaluating breakpoint condition)\n");
        printreason(1, 78, 3);
        print_currline();
        return false;
      }
      if (!is_logical_type(retval.type)) {
        error("breakpoint condition is not a logical expression");
        return false;
      }
      // After the conversion the value lies in the first word alone, whatever the size of the
      // logical was.
      convtype(type::logical4, retval);
      if (retval.words[0] == 0) skip = true;
      // Evaluating the condition can change thisbrk, so the breakpoint that stopped the program is
      // named again before the lookup.
      thisbrk = id;
      node = stopped_breakpoint();
      if (!node) continue;
    }
    // With after = 3 and every = 2 the stops are at arrivals 4, 6, 8: the multiples count from
    // zero, not from after. every is a divisor here and must not be 0.
    if (node && (node->arrivals < node->after || node->arrivals % node->every != 0)) skip = true;
    // A temporary breakpoint goes away as it fires. EIP stands one past the breakpoint byte, so it
    // is moved back for the restored instruction to run whole; the actions are kept aside because
    // the node that held them is erased.
    if (node && !skip && reason == stop::breakpoint && node->temporary) {
      held_actions = node->actions;
      clrbrk(node->id);
      thisbrk = 0;
      --reg[EIP];
      setregs();
    }
    // A breakpoint exception raised inside a routine whose name begins with _spawn is passed over
    // without using up the count.
    if (reason == stop::exception && excode == BREAKPOINT_EXCEPTION && execname.rfind("_spawn", 0) == 0)
      skip = true;
  }
  // Found again because EIP may have been moved back since the last call.
  setproc();
  printreason(1, 78, 3);
  if (reason != stop::ended) print_currline();
  if (reason == stop::breakpoint || reason == stop::data_breakpoint) {
    std::string actions;
    if (held_actions)
      actions = *held_actions;
    else if (Breakpoint* node = stopped_breakpoint())
      actions = node->actions;
    // The actions come last, after the stop has been reported, since a CONTINUE among them leaves
    // this function by an exception.
    if (!actions.empty() && !execute_command(actions)) return false;
  }
  return true;
}

bool Monitor::gotocommand(std::uint16_t line) {
  std::int32_t row = current_row();
  if (row < 0) {
    error("routine not defined");
    return false;
  }
  LineEntry entry;
  if (!findaddrforline(row, line, entry)) {
    error("line is not in current routine");
    return false;
  }
  // findaddrforline accepts the next later line as well, but a jump must land on exactly the line
  // that was named.
  if (entry.line != line) {
    error("Can't jump to that line");
    return false;
  }
  reg[EIP] = ldptr->image_base + entry.address;
  setregs();
  return cont_exec(1);
}

// A whole array is refused; with subscripts the watched address is that of the one element, and
// the description names it, as in "Write break on X(2,3)".
bool Monitor::setdatabrkvar(const SymInfo& info, const Subscripts* subscripts, bool write,
                            const BreakAttributes& attributes) {
  bool subscripted = subscripts && subscripts->count > 0;
  if (info.ndims > 0 && !subscripted) {
    error(format("%s is an array", info.name.c_str()));
    return false;
  }
  std::int32_t offset;
  if (!get_offset(info, subscripted ? subscripts : nullptr, offset)) return false;
  int length = info.base_type == type::character ? 16 : bytes(info.base_type);
  if (length == 0) {
    error(format("unknown type code (%d) for %s", info.base_type, info.name.c_str()));
    return false;
  }
  setdatabrk(info.address + static_cast<std::uint32_t>(offset), length, write, attributes);
  databrkstr = format("%s break on %s", write ? "Write" : "Use", info.name.c_str());
  if (subscripted) {
    for (int k = 0; k < subscripts->count; ++k) databrkstr += format("%c%d", k == 0 ? '(' : ',', subscripts->index[k]);
    databrkstr += ")";
  }
  return true;
}

// A length of 0 means four bytes. Address 0 removes the data breakpoint, through setdatabrk.
bool Monitor::setdatabrkaddr(std::uint32_t address, int nbytes, bool write, const BreakAttributes& attributes) {
  if (nbytes == 0) nbytes = 4;
  databrkstr = address == 0 ? std::string()
                            : format("%s break on address 0x%x for %d bytes", write ? "Write" : "Use", address, nbytes);
  setdatabrk(address, nbytes, write, attributes);
  return true;
}

// There is a single data breakpoint, so a new one replaces the old. The arguments are also kept in
// the databrk fields, from which resetbreaks sets it up again.
void Monitor::setdatabrk(std::uint32_t address, int nbytes, bool write, const BreakAttributes& attributes) {
  databrkaddr = address;
  databrknbytes = nbytes;
  databrkwrite = write;
  if (address == 0) {
    clrdatabrk();
    return;
  }
  if (!databrk) databrk = Breakpoint{};
  // The id -1 is the value of thisbrk by which stopped_breakpoint recognises the data breakpoint.
  databrk->id = -1;
  databrk->address = address;
  databrk->saved = 0xFF;
  databrk->arrivals = 0;
  databrk->condition = attributes.condition;
  databrk->after = attributes.after;
  databrk->every = attributes.every;
  databrk->actions = attributes.actions;
  databrk->temporary = false;

  const std::uint32_t kind = write ? 1 : 3;  // data writes; data reads and writes
  // Dr7 is built from nothing, so slots that an earlier, longer breakpoint used are switched off
  // and their old addresses do no harm. 0x100 is the processor's local exact bit.
  std::uint32_t dr7 = nbytes > 0 ? 0x100 : 0;
  int remaining = nbytes;
  for (int slot = 0; slot < DATA_SLOTS && remaining > 0; ++slot, remaining -= 4, address += 4) {
    // The length bits are 11 for four bytes, 01 for two and 00 for one; three remaining bytes are
    // watched as four. A write break on 6 bytes takes slot 0 with 0xD and slot 1 with 5, which
    // makes Dr7 0x5D0105.
    std::uint32_t length = remaining >= 3 ? 0xC : remaining == 2 ? 4 : 0;
    dr7 |= 1u << (2 * slot);
    dr7 |= (length | kind) << (16 + 4 * slot);
    context.dr[slot] = address;
  }
  context.dr7 = dr7;
  port.set_debug_registers(context);
}

// A zero Dr7 disables all slots, whatever addresses remain in them. thisbrk is reset only if it
// pointed to the data breakpoint, so a stop at a code breakpoint stays known.
void Monitor::clrdatabrk() {
  databrk.reset();
  if (thisbrk == -1) thisbrk = 0;
  context.dr7 = 0;
  port.set_debug_registers(context);
}

}  // namespace kordbg
