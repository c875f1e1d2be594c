/*
 * Plays the debugged process for the monitor from data that a test prepares, and records what the
 * monitor does to it. A test fills the memory map and queues steps; each wait takes the next step,
 * runs its action on this object and hands over the event. Memory and registers are shared between
 * the actions, the test and the monitor's calls, so a change by one is seen by the others. An
 * address is readable only if its byte is in the map. The free functions at the end build the
 * events, and start_up queues the two that every session begins with.
 */
#include "fake_port.h"

#include <csignal>
#include <cstring>

namespace monitor_test {

using kordbg::EIP;

// Creates the bytes that are missing, so this is also how a test maps memory. No terminating zero
// is added.
void FakePort::store(std::uint32_t address, std::string_view bytes) {
  for (char byte : bytes) memory[address++] = static_cast<std::uint8_t>(byte);
}

// Low byte first, as on x86: 0x00403900 is stored as 00 39 40 00.
void FakePort::store32(std::uint32_t address, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) memory[address + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void FakePort::then(DebugEvent event, std::function<void(FakePort&)> action) {
  script.push_back(Step{event, std::move(action)});
}

void FakePort::then_time_out() { script.push_back(Step{std::nullopt, {}}); }

kordbg::StartOutcome FakePort::start_process(const kordbg::ProcessStart& start) {
  started = start;
  return start_outcome;
}

bool FakePort::resume_main_thread() {
  main_thread_resumed = true;
  return true;
}

std::optional<DebugEvent> FakePort::wait_for_event(int) {
  // An unplanned wait looks like a time-out to the monitor but isn't counted, so a test can tell
  // the two apart.
  if (script.empty()) return std::nullopt;
  // Copied and removed before its action runs, so the action may itself queue further steps.
  Step step = script.front();
  script.pop_front();
  if (!step.event) {
    ++timeouts;
    return std::nullopt;
  }
  if (step.action) step.action(*this);
  return step.event;
}

bool FakePort::continue_event(std::uint32_t, std::uint32_t thread, bool handled) {
  continued.push_back(Continued{thread, handled});
  return true;
}

bool FakePort::read_memory(std::uint32_t address, void* buffer, std::uint32_t size) {
  // Raises a real signal in the test process to imitate a fault of the monitor. Zero switches this
  // off.
  if (fault_address != 0 && address == fault_address) std::raise(SIGSEGV);
  auto* out = static_cast<std::uint8_t*>(buffer);
  for (std::uint32_t i = 0; i < size; ++i) {
    auto byte = memory.find(address + i);
    // One missing byte fails the whole read, although the buffer may already hold the bytes before
    // it.
    if (byte == memory.end()) return false;
    out[i] = byte->second;
  }
  return true;
}

bool FakePort::write_memory(std::uint32_t address, const void* buffer, std::uint32_t size) {
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  for (std::uint32_t i = 0; i < size; ++i) {
    // The monitor can't create memory by writing to it. Bytes before the missing one have been
    // changed by then.
    if (!memory.count(address + i)) return false;
    memory[address + i] = in[i];
  }
  return true;
}

bool FakePort::get_context(ThreadContext& out) {
  out = context;
  return true;
}

// Leaves the debug registers alone; they change only through set_debug_registers, so a test can
// see which call was made.
bool FakePort::set_context(const ThreadContext& in) {
  std::memcpy(context.reg, in.reg, sizeof context.reg);
  context.x87_control = in.x87_control;
  context.x87_status = in.x87_status;
  return true;
}

bool FakePort::set_debug_registers(const ThreadContext& in) {
  std::memcpy(context.dr, in.dr, sizeof context.dr);
  context.dr6 = in.dr6;
  context.dr7 = in.dr7;
  return true;
}

std::uint32_t FakePort::read_file(kordbg::FileHandle file, std::uint32_t offset, void* buffer,
                                  std::uint32_t size) {
  // The offset is checked first because the unsigned subtraction below would wrap round. Near the
  // end the count is cut: 4 bytes at offset 8 of a 10-byte file give 2.
  if (file != PROGRAM_FILE || offset >= executable.size()) return 0;
  std::uint32_t count = std::min<std::uint32_t>(size, static_cast<std::uint32_t>(executable.size() - offset));
  std::memcpy(buffer, executable.data() + offset, count);
  return count;
}

bool FakePort::set_environment(std::string_view name, std::string_view value) {
  environment[std::string(name)] = std::string(value);
  return true;
}

std::optional<std::string> FakePort::get_environment(std::string_view name) {
  auto found = environment.find(std::string(name));
  if (found == environment.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> FakePort::system_error_text(std::uint32_t code) {
  if (code == 2) return std::string("The system cannot find the file specified.\r\n");
  return std::nullopt;
}

void FakePort::write(kordbg::Stream stream, std::string_view text) {
  (stream == kordbg::Stream::output ? output : errors) += text;
}

bool FakePort::message_box(std::string_view title, std::string_view text, kordbg::BoxIcon) {
  // A box that fails to open isn't recorded.
  if (boxes_fail) return false;
  boxes.push_back(std::string(title) + ": " + std::string(text));
  return true;
}

std::optional<kordbg::Key> FakePort::read_key() {
  kordbg::Key key;
  if (console_input.empty()) {
    key.end_of_input = true;
    return key;
  }
  char c = console_input.front();
  console_input.erase(0, 1);
  // A NUL and a scan code stand for a key without a character.
  if (c == '\0' && !console_input.empty()) {
    key.scan_code = static_cast<unsigned char>(console_input.front());
    console_input.erase(0, 1);
    return key;
  }
  // The Enter key arrives from a console as a carriage return, while tests write it as a newline.
  key.character = c == '\n' ? '\r' : c;
  return key;
}

std::optional<std::string> FakePort::read_line(std::size_t limit) {
  std::size_t end = console_input.find('\n');
  std::string line = console_input.substr(0, end);
  // The whole line is removed together with its newline, so text beyond the limit is lost and not
  // left for the next read. Without a newline all the remaining input is taken.
  console_input.erase(0, end == std::string::npos ? end : end + 1);
  if (line.size() > limit) line.resize(limit);
  return line;
}

// The default ids equal those that the port reports for its process and main thread.
static DebugEvent event_of(std::uint32_t kind, std::uint32_t thread = 200) {
  DebugEvent event;
  event.kind = kind;
  event.process_id = 100;
  event.thread_id = thread;
  return event;
}

DebugEvent create_process() {
  DebugEvent event = event_of(kordbg::create_process_event);
  event.file = PROGRAM_FILE;
  event.creation[0] = PROGRAM_FILE;
  event.creation[3] = 0x400000;
  return event;
}

DebugEvent exception(std::uint32_t code, std::uint32_t address, std::uint32_t data_address) {
  DebugEvent event = event_of(kordbg::exception_event);
  event.exception_code = code;
  event.exception_address = address;
  event.exception_parameters[1] = data_address;
  return event;
}

DebugEvent debug_string(FakePort& port, std::string_view text) {
  DebugEvent event = event_of(kordbg::output_debug_string_event);
  event.string_address = port.next_string_;
  // The length counts the terminating zero, which is stored separately below.
  event.string_length = static_cast<std::uint32_t>(text.size() + 1);
  port.store(port.next_string_, text);
  port.memory[port.next_string_ + static_cast<std::uint32_t>(text.size())] = 0;
  // Gives each string its own 512 bytes, so several can be queued before the first is read. A
  // longer text would run into the next one.
  port.next_string_ += 0x200;
  return event;
}

DebugEvent exit_process(std::uint32_t code) {
  DebugEvent event = event_of(kordbg::exit_process_event);
  event.exit_code = code;
  return event;
}

DebugEvent load_dll(kordbg::FileHandle file) {
  DebugEvent event = event_of(kordbg::load_dll_event);
  event.file = file;
  return event;
}

DebugEvent create_thread(std::uint32_t thread) { return event_of(kordbg::create_thread_event, thread); }

void start_up(FakePort& port) {
  static constexpr std::uint32_t system_break = 0x7BC56490;
  port.then(create_process());
  // The breakpoint byte and EIP are set only when this event is delivered. EIP points one past the
  // byte, as after a real breakpoint.
  port.then(exception(0x80000003, system_break), [](FakePort& p) {
    p.memory[system_break] = 0xCC;
    p.context.reg[EIP] = system_break + 1;
  });
}

}  // namespace monitor_test
