// A stand-in for the operating system under the monitor: a memory image of
// the debuggee, its main thread's registers, a scripted list of debug
// events, the program file as bytes, and captured output, message boxes
// and environment.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "port.h"

namespace monitor_test {

using kordbg::DebugEvent;
using kordbg::ThreadContext;

inline constexpr kordbg::FileHandle PROGRAM_FILE = 1;

class FakePort final : public kordbg::DebugPort {
 public:
  // The debuggee.
  std::map<std::uint32_t, std::uint8_t> memory;
  ThreadContext context;
  std::vector<std::uint8_t> executable;  // the file behind PROGRAM_FILE

  // What the monitor is given, one step per wait: an event (after its
  // action has changed memory or registers), or a time-out.
  struct Step {
    std::optional<DebugEvent> event;
    std::function<void(FakePort&)> action;
  };
  std::deque<Step> script;

  kordbg::StartOutcome start_outcome = kordbg::StartOutcome::started;
  std::optional<kordbg::ProcessStart> started;
  bool main_thread_resumed = false;
  struct Continued {
    std::uint32_t thread;
    bool handled;
  };
  std::vector<Continued> continued;
  std::vector<kordbg::FileHandle> closed_files;
  int timeouts = 0;

  std::map<std::string, std::string> environment;
  std::string output, errors;
  std::vector<std::string> boxes;  // "title: text"
  bool boxes_fail = false;
  std::string console_input;  // keys and lines the user types; NUL and a scan code for a cursor key
  std::vector<std::uint16_t> text_attributes;
  std::uint32_t error_code = 0;
  std::uint32_t fault_address = 0;  // reading it is a fault of the monitor itself

  void store(std::uint32_t address, std::string_view bytes);
  void store32(std::uint32_t address, std::uint32_t value);
  void then(DebugEvent event, std::function<void(FakePort&)> action = {});
  void then_time_out();

  // DebugPort
  kordbg::StartOutcome start_process(const kordbg::ProcessStart& start) override;
  std::uint32_t process_id() override { return 100; }
  std::uint32_t thread_id() override { return 200; }
  bool resume_main_thread() override;
  std::optional<DebugEvent> wait_for_event(int timeout) override;
  bool continue_event(std::uint32_t process, std::uint32_t thread, bool handled) override;
  bool read_memory(std::uint32_t address, void* buffer, std::uint32_t size) override;
  bool write_memory(std::uint32_t address, const void* buffer, std::uint32_t size) override;
  bool get_context(ThreadContext& out) override;
  bool set_context(const ThreadContext& in) override;
  bool set_debug_registers(const ThreadContext& in) override;
  std::uint32_t read_file(kordbg::FileHandle file, std::uint32_t offset, void* buffer,
                          std::uint32_t size) override;
  void close_file(kordbg::FileHandle file) override { closed_files.push_back(file); }
  bool set_environment(std::string_view name, std::string_view value) override;
  std::optional<std::string> get_environment(std::string_view name) override;
  std::uint32_t last_error() override { return error_code; }
  std::optional<std::string> system_error_text(std::uint32_t code) override;
  void write(kordbg::Stream stream, std::string_view text) override;
  bool message_box(std::string_view title, std::string_view text, kordbg::BoxIcon icon) override;
  void sleep(int) override {}
  kordbg::ConsoleFailure make_console(std::string_view) override { return kordbg::ConsoleFailure::none; }
  bool set_screen_buffer(int, int) override { return true; }
  void set_text_attribute(std::uint16_t attribute) override { text_attributes.push_back(attribute); }
  void set_input_mode(std::uint32_t) override {}
  std::optional<kordbg::Key> read_key() override;
  std::optional<std::string> read_line(std::size_t limit) override;
  kordbg::WindowHandle foreground_window() override { return 0; }
  bool set_foreground_window(kordbg::WindowHandle) override { return true; }

 private:
  std::uint32_t next_string_ = 0x00700000;
  friend DebugEvent debug_string(FakePort& port, std::string_view text);
};

// Events as the system delivers them.
DebugEvent create_process();
DebugEvent exception(std::uint32_t code, std::uint32_t address, std::uint32_t data_address = 0);
DebugEvent debug_string(FakePort& port, std::string_view text);  // the text is put into memory
DebugEvent exit_process(std::uint32_t code);
DebugEvent load_dll(kordbg::FileHandle file);
DebugEvent create_thread(std::uint32_t thread);

// The start of every run: the process is created and stops at the
// system's breakpoint.
void start_up(FakePort& port);

}  // namespace monitor_test
