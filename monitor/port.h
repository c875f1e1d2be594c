// The monitor's window on the operating system: the debugging calls that
// start and drive the program being debugged, and the few console, window
// and environment services around them. The Win32 build implements it on
// KERNEL32 and USER32 (win32_port.cpp); tests drive a fake one with a
// memory image and scripted debug events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kordbg {

// An open file as the system hands it over (the program file of the
// process-created event, a library file of a loaded-module event).
using FileHandle = std::uintptr_t;
// A top-level window, as the window services name it; 0 is none.
using WindowHandle = std::uintptr_t;

// Event kinds, numbered as the system numbers them.
enum EventKind : std::uint32_t {
  exception_event = 1,
  create_thread_event = 2,
  create_process_event = 3,
  exit_thread_event = 4,
  exit_process_event = 5,
  load_dll_event = 6,
  unload_dll_event = 7,
  output_debug_string_event = 8,
  rip_event = 9,
};

// One debug event, as delivered; only the fields of its kind are filled.
struct DebugEvent {
  std::uint32_t kind = 0;
  std::uint32_t process_id = 0;
  std::uint32_t thread_id = 0;
  // Exception.
  std::uint32_t exception_code = 0;
  std::uint32_t exception_address = 0;
  std::uint32_t exception_parameters[2] = {0, 0};
  // Process created: the ten words of the creation record, in the
  // system's order (file, process, thread, image base, debug information
  // offset and size, thread-local base, start address, image name,
  // wide-name flag). Loaded module: its file.
  std::uint32_t creation[10] = {};
  FileHandle file = 0;
  // Thread or process ended.
  std::uint32_t exit_code = 0;
  // Debug string: where it lies in the debuggee and its length in bytes.
  std::uint32_t string_address = 0;
  std::uint32_t string_length = 0;
};

// The main thread's registers: the sixteen words in the order of the
// system's context record (gs, fs, es, ds, edi, esi, ebx, edx, ecx, eax,
// ebp, eip, cs, eflags, esp, ss), the x87 words and the debug registers.
enum RegisterIndex {
  GS,
  FS,
  ES,
  DS,
  EDI,
  ESI,
  EBX,
  EDX,
  ECX,
  EAX,
  EBP,
  EIP,
  CS,
  EFLAGS,
  ESP,
  SS,
};
struct ThreadContext {
  std::uint32_t reg[16] = {};
  std::uint32_t x87_control = 0;
  std::uint32_t x87_status = 0;
  std::uint32_t x87_tag = 0;
  std::uint32_t x87_error_offset = 0;  // address of the last failing x87 instruction
  std::uint32_t dr[4] = {};
  std::uint32_t dr6 = 0;
  std::uint32_t dr7 = 0;
};

enum class StartOutcome { started, file_not_found, failed };

struct ProcessStart {
  std::string command_line;
  bool new_console = false;      // the debugger mode gives the program a console of its own
  bool inherit_handles = false;  // the run mode lets it write where the monitor writes
  std::string title;             // of the program's console window
};

enum class Stream { output, error };
enum class BoxIcon { exclamation, stop };

// The steps of making a console of the monitor's own; `none` when all
// went well.
enum class ConsoleFailure { none, allocate, open_input, set_mode, open_output };

// Console input modes that the monitor switches between: keys one by one
// without echo (processed input with mouse input), and whole lines with
// echo.
inline constexpr std::uint32_t KEY_INPUT_MODE = 17;
inline constexpr std::uint32_t LINE_INPUT_MODE = 23;

// A key from the monitor's console: a character, or a key without one by
// its scan code; or the end of an input that is no console.
struct Key {
  char character = 0;
  std::uint16_t scan_code = 0;  // when character is 0
  bool end_of_input = false;
};

class DebugPort {
 public:
  virtual ~DebugPort() = default;

  // The debuggee: created suspended under the debugging interface; the
  // process and main thread identifiers are kept by the port.
  virtual StartOutcome start_process(const ProcessStart& start) = 0;
  virtual std::uint32_t process_id() = 0;
  virtual std::uint32_t thread_id() = 0;
  virtual bool resume_main_thread() = 0;
  // The next event, or nothing when the time-out (milliseconds, -1 for
  // none) passed first.
  virtual std::optional<DebugEvent> wait_for_event(int timeout) = 0;
  virtual bool continue_event(std::uint32_t process, std::uint32_t thread, bool handled) = 0;
  // Whole transfers only: false when any byte could not be read or written.
  virtual bool read_memory(std::uint32_t address, void* buffer, std::uint32_t size) = 0;
  virtual bool write_memory(std::uint32_t address, const void* buffer, std::uint32_t size) = 0;
  virtual bool get_context(ThreadContext& context) = 0;
  virtual bool set_context(const ThreadContext& context) = 0;
  virtual bool set_debug_registers(const ThreadContext& context) = 0;

  // Files handed over with events: read at an offset (the count of bytes
  // read; 0 at the end or on failure) and closed.
  virtual std::uint32_t read_file(FileHandle file, std::uint32_t offset, void* buffer,
                                  std::uint32_t size) = 0;
  virtual void close_file(FileHandle file) = 0;

  // The monitor's own environment, which the debuggee inherits.
  virtual bool set_environment(std::string_view name, std::string_view value) = 0;
  virtual std::optional<std::string> get_environment(std::string_view name) = 0;
  // The last system error, and the system's text for an error code.
  virtual std::uint32_t last_error() = 0;
  virtual std::optional<std::string> system_error_text(std::uint32_t code) = 0;

  virtual void write(Stream stream, std::string_view text) = 0;
  // False when no box could be shown.
  virtual bool message_box(std::string_view title, std::string_view text, BoxIcon icon) = 0;
  virtual void sleep(int milliseconds) = 0;

  // The monitor's own console (debugger mode, and the traceback window).
  virtual ConsoleFailure make_console(std::string_view title) = 0;
  virtual bool set_screen_buffer(int columns, int rows) = 0;
  virtual void set_text_attribute(std::uint16_t attribute) = 0;
  virtual void set_input_mode(std::uint32_t mode) = 0;
  // One key, or nothing when console input cannot be read.
  virtual std::optional<Key> read_key() = 0;
  // One line typed in line mode, without its line end; nothing when
  // console input cannot be read any more.
  virtual std::optional<std::string> read_line(std::size_t limit) = 0;
  virtual WindowHandle foreground_window() = 0;
  virtual bool set_foreground_window(WindowHandle window) = 0;
};

}  // namespace kordbg
