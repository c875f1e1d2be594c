// The monitor on Windows: the debugging interface, consoles, message
// boxes and windows of KERNEL32 and USER32, and the program's entry.
//
// With KORDBG_NO_WINDOWS set (to anything but an empty text) the monitor
// keeps the console that it inherited and opens no window: the debuggee
// shares it, message-box texts go to the error stream, and console input
// is read from standard input. A machine without a desktop (a headless
// wine) can then run it.
#include <windows.h>

#include <string>
#include <vector>

#include "monitor.h"

namespace kordbg {
namespace {

// Drives one debuggee through the Win32 debugging calls. start_process fills process_, whose two
// handles then serve the memory, resume and context calls. get_context leaves the whole CONTEXT in
// context_ for set_context to edit. The two console handles stay invalid until make_console opens
// them, and that state decides whether keys and text go through the monitor's own console or the
// standard handles.
class Win32Port final : public DebugPort {
 public:
  Win32Port() {
    // The text itself is not looked at. A value too long for the buffer makes the call answer the
    // size it needs, which is also above zero, so its length does not matter; an unset and an
    // empty variable both give 0.
    char value[8];
    DWORD length = GetEnvironmentVariableA("KORDBG_NO_WINDOWS", value, sizeof value);
    no_windows_ = length > 0;
  }

  // The port owns the handles that CreateProcessA returned. process_ starts out zeroed, so a port
  // that never started a debuggee closes nothing.
  ~Win32Port() override {
    if (process_.hThread) CloseHandle(process_.hThread);
    if (process_.hProcess) CloseHandle(process_.hProcess);
  }

  // Creates the debuggee with its main thread suspended, so none of its code runs before
  // resume_main_thread. On success process_ holds the handles and ids that the other methods use.
  StartOutcome start_process(const ProcessStart& start) override {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwXSize = 600;
    startup.dwYSize = 300;
    startup.dwXCountChars = 80;
    startup.dwYCountChars = 25;
    // Windows ignores the size and character-count members unless these flags name them.
    startup.dwFlags = STARTF_USESIZE | STARTF_USECOUNTCHARS;
    // lpTitle is a pointer to non-const text, so it gets a local copy, which has to live until
    // CreateProcessA returns.
    std::string title = start.title;
    startup.lpTitle = title.data();
    // The thread that creates the process this way becomes its debugger, so wait_for_event and
    // continue_event have to be called on that same thread. DEBUG_ONLY_THIS_PROCESS keeps
    // processes that the debuggee starts out of the event stream.
    DWORD flags = DEBUG_PROCESS | DEBUG_ONLY_THIS_PROCESS | CREATE_SUSPENDED | NORMAL_PRIORITY_CLASS;
    if (start.new_console && !no_windows_) flags |= CREATE_NEW_CONSOLE;
    // CreateProcessA takes the command line as a writable buffer, hence the copy.
    std::string command_line = start.command_line;
    // Without windows the debuggee works on the monitor's own streams, so inheritable handles are
    // passed on even when the caller did not ask for it.
    BOOL inherit = start.inherit_handles || no_windows_;
    if (CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, inherit, flags, nullptr, nullptr,
                       &startup, &process_))
      return StartOutcome::started;
    // The error code has to be read before any other system call can replace it. Only a missing
    // file is told apart; a missing directory, for one, counts as failed.
    return GetLastError() == ERROR_FILE_NOT_FOUND ? StartOutcome::file_not_found : StartOutcome::failed;
  }

  std::uint32_t process_id() override { return process_.dwProcessId; }
  std::uint32_t thread_id() override { return process_.dwThreadId; }

  // ResumeThread answers the earlier suspend count, so 0 is a success too and only -1 means
  // failure.
  bool resume_main_thread() override { return ResumeThread(process_.hThread) != static_cast<DWORD>(-1); }

  // A negative timeout waits without limit and 0 only polls. An empty result means either that the
  // time ran out or that the wait failed. After an event the debuggee stands still until
  // continue_event is called with the ids given here.
  std::optional<DebugEvent> wait_for_event(int timeout) override {
    DEBUG_EVENT raw;
    if (!WaitForDebugEvent(&raw, timeout < 0 ? INFINITE : static_cast<DWORD>(timeout))) return std::nullopt;
    DebugEvent event;
    event.kind = raw.dwDebugEventCode;
    event.process_id = raw.dwProcessId;
    event.thread_id = raw.dwThreadId;
    switch (raw.dwDebugEventCode) {
      case EXCEPTION_DEBUG_EVENT: {
        const EXCEPTION_RECORD& record = raw.u.Exception.ExceptionRecord;
        event.exception_code = record.ExceptionCode;
        event.exception_address = address_of(record.ExceptionAddress);
        // For an access violation the two words are the kind of access and the address touched.
        // Other exceptions may carry fewer, and then the remaining elements keep what DebugEvent
        // gave them.
        for (DWORD i = 0; i < 2 && i < record.NumberParameters; ++i)
          event.exception_parameters[i] = static_cast<std::uint32_t>(record.ExceptionInformation[i]);
        break;
      }
      case CREATE_PROCESS_DEBUG_EVENT: {
        const CREATE_PROCESS_DEBUG_INFO& info = raw.u.CreateProcessInfo;
        // The order is that of the members of CREATE_PROCESS_DEBUG_INFO, and whoever reads
        // event.creation goes by position: word 3 is the image base and word 7 the start address.
        // Pointers are cut to 32 bits and the Unicode flag is widened to a full word.
        const std::uint32_t words[10] = {address_of(info.hFile),
                                         address_of(info.hProcess),
                                         address_of(info.hThread),
                                         address_of(info.lpBaseOfImage),
                                         info.dwDebugInfoFileOffset,
                                         info.nDebugInfoSize,
                                         address_of(info.lpThreadLocalBase),
                                         address_of(reinterpret_cast<void*>(info.lpStartAddress)),
                                         address_of(info.lpImageName),
                                         info.fUnicode};
        std::copy(std::begin(words), std::end(words), event.creation);
        // Windows leaves closing this file handle to the debugger, so whoever takes the event has
        // to pass it to close_file. The process and thread handles of the same event are closed by
        // the system.
        event.file = reinterpret_cast<FileHandle>(info.hFile);
        break;
      }
      case LOAD_DLL_DEBUG_EVENT:
        event.file = reinterpret_cast<FileHandle>(raw.u.LoadDll.hFile);
        break;
      case EXIT_THREAD_DEBUG_EVENT:
        event.exit_code = raw.u.ExitThread.dwExitCode;
        break;
      case EXIT_PROCESS_DEBUG_EVENT:
        event.exit_code = raw.u.ExitProcess.dwExitCode;
        break;
      case output_debug_string_event:
        // The text lies in the debuggee's memory, so only its address and length are handed on;
        // read_memory has to fetch it.
        event.string_address = address_of(raw.u.DebugString.lpDebugStringData);
        event.string_length = raw.u.DebugString.nDebugStringLength;
        break;
      default:
        break;
    }
    return event;
  }

  // With handled false an exception goes on to the debuggee's own handlers; with true it is taken
  // as dealt with and the thread carries on.
  bool continue_event(std::uint32_t process, std::uint32_t thread, bool handled) override {
    return ContinueDebugEvent(process, thread, handled ? DBG_CONTINUE : DBG_EXCEPTION_NOT_HANDLED);
  }

  bool read_memory(std::uint32_t address, void* buffer, std::uint32_t size) override {
    SIZE_T done = 0;
    // A partial copy counts as a failure, so a true answer means that the whole buffer is filled.
    return ReadProcessMemory(process_.hProcess, pointer_to(address), buffer, size, &done) && done == size;
  }

  bool write_memory(std::uint32_t address, const void* buffer, std::uint32_t size) override {
    SIZE_T done = 0;
    bool written =
        WriteProcessMemory(process_.hProcess, pointer_to(address), buffer, size, &done) && done == size;
    // The bytes may be code, such as a breakpoint. Without the flush the processor might still
    // execute the old instruction.
    if (written) FlushInstructionCache(process_.hProcess, pointer_to(address), size);
    return written;
  }

  // Reads the main thread, which has to be stopped for the values to mean anything. The raw
  // CONTEXT stays in context_, because set_context needs the parts that ThreadContext does not
  // carry.
  bool get_context(ThreadContext& context) override {
    // The flags choose what is fetched and must be set before every call, since set_context leaves
    // a smaller set behind.
    context_.ContextFlags = CONTEXT_FULL | CONTEXT_FLOATING_POINT | CONTEXT_DEBUG_REGISTERS;
    if (!GetThreadContext(process_.hThread, &context_)) return false;
    const CONTEXT& c = context_;
    // This order is the numbering of context.reg, for example 9 for Eax, 11 for Eip and 14 for
    // Esp. The table in set_context has to list the same registers in the same places.
    const DWORD registers[16] = {c.SegGs, c.SegFs, c.SegEs, c.SegDs, c.Edi,   c.Esi,    c.Ebx, c.Edx,
                                 c.Ecx,   c.Eax,   c.Ebp,   c.Eip,   c.SegCs, c.EFlags, c.Esp, c.SegSs};
    std::copy(std::begin(registers), std::end(registers), context.reg);
    // The x87 words are 16 bits wide but sit in 32-bit fields, so the upper halves are cut off
    // here and put back in set_context.
    context.x87_control = c.FloatSave.ControlWord & 0xFFFF;
    context.x87_status = c.FloatSave.StatusWord & 0xFFFF;
    context.x87_tag = c.FloatSave.TagWord & 0xFFFF;
    context.x87_error_offset = c.FloatSave.ErrorOffset;
    context.dr[0] = c.Dr0;
    context.dr[1] = c.Dr1;
    context.dr[2] = c.Dr2;
    context.dr[3] = c.Dr3;
    context.dr6 = c.Dr6;
    context.dr7 = c.Dr7;
    return true;
  }

  // Lays the caller's registers over the CONTEXT of the last get_context and writes the result
  // back, so that call has to come first. The x87 stack, tag word and error offset return to the
  // thread as they were read.
  bool set_context(const ThreadContext& context) override {
    CONTEXT& c = context_;
    DWORD* registers[16] = {&c.SegGs, &c.SegFs, &c.SegEs, &c.SegDs, &c.Edi,   &c.Esi,    &c.Ebx, &c.Edx,
                            &c.Ecx,   &c.Eax,   &c.Ebp,   &c.Eip,   &c.SegCs, &c.EFlags, &c.Esp, &c.SegSs};
    for (int i = 0; i < 16; ++i) *registers[i] = context.reg[i];
    // Only the lower half is replaced: a field of 0xFFFF027F with a new control word of 0x037F
    // becomes 0xFFFF037F.
    c.FloatSave.ControlWord = (c.FloatSave.ControlWord & ~0xFFFFu) | (context.x87_control & 0xFFFF);
    c.FloatSave.StatusWord = (c.FloatSave.StatusWord & ~0xFFFFu) | (context.x87_status & 0xFFFF);
    // The debug registers are left out, so this call does not disturb them; set_debug_registers
    // writes those.
    c.ContextFlags = CONTEXT_FULL | CONTEXT_FLOATING_POINT;
    return SetThreadContext(process_.hThread, &c);
  }

  // Works on a CONTEXT of its own, so context_ keeps what get_context read. The flags select the
  // debug registers alone, and the zeros in the other members never reach the thread.
  bool set_debug_registers(const ThreadContext& context) override {
    CONTEXT c{};
    c.ContextFlags = CONTEXT_DEBUG_REGISTERS;
    c.Dr0 = context.dr[0];
    c.Dr1 = context.dr[1];
    c.Dr2 = context.dr[2];
    c.Dr3 = context.dr[3];
    c.Dr6 = context.dr6;
    c.Dr7 = context.dr7;
    return SetThreadContext(process_.hThread, &c);
  }

  // Answers the number of bytes read, which may be less than size near the end of the file. A
  // failure and a start at the end both give 0.
  std::uint32_t read_file(FileHandle file, std::uint32_t offset, void* buffer, std::uint32_t size) override {
    HANDLE handle = reinterpret_cast<HANDLE>(file);
    // The failure value can also be a genuine file position, so the last error has to decide.
    if (SetFilePointer(handle, static_cast<LONG>(offset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR)
      return 0;
    DWORD done = 0;
    if (!ReadFile(handle, buffer, size, &done, nullptr)) return 0;
    return done;
  }

  void close_file(FileHandle file) override { CloseHandle(reinterpret_cast<HANDLE>(file)); }

  // The views need not end in a zero byte, hence the copies. start_process passes no environment
  // block, so the debuggee inherits the monitor's variables, and only those set before the start
  // reach it.
  bool set_environment(std::string_view name, std::string_view value) override {
    return SetEnvironmentVariableA(std::string(name).c_str(), std::string(value).c_str());
  }

  std::optional<std::string> get_environment(std::string_view name) override {
    std::string key(name);
    // The first call gives the size with the closing zero, the second the length without it: "abc"
    // gives 4, then 3, and the resize drops the spare byte. A variable that is set but empty gives
    // 1, then 0, and so comes back as an empty text rather than as missing.
    DWORD length = GetEnvironmentVariableA(key.c_str(), nullptr, 0);
    if (length == 0) return std::nullopt;
    std::string value(length, '\0');
    length = GetEnvironmentVariableA(key.c_str(), value.data(), length);
    value.resize(length);
    return value;
  }

  // Has to be asked right after the failing call, as later system calls may replace the value.
  std::uint32_t last_error() override { return GetLastError(); }

  std::optional<std::string> system_error_text(std::uint32_t code) override {
    char text[160];
    // Some system messages contain placeholders such as %1. As no arguments are supplied, the flag
    // keeps these as plain text. A message that does not fit into the buffer gives nullopt.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                  MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
    if (length == 0) return std::nullopt;
    return std::string(text, length);
  }

  // Text goes out with the host's line ends, straight to the handle, so
  // that it keeps its place among what the debuggee writes.
  void write(Stream stream, std::string_view text) override {
    // Only normal output goes to the monitor's own console; error text always takes the standard
    // error handle.
    HANDLE handle = stream == Stream::output && console_output_ != INVALID_HANDLE_VALUE
                        ? console_output_
                        : GetStdHandle(stream == Stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
      if (c == '\n') out += '\r';
      out += c;
    }
    DWORD done;
    WriteFile(handle, out.data(), static_cast<DWORD>(out.size()), &done, nullptr);
  }

  bool message_box(std::string_view title, std::string_view text, BoxIcon icon) override {
    // Nobody can press OK here, so the text is written out and the box counts as shown, without
    // waiting.
    if (no_windows_) {
      write(Stream::error, std::string(title) + ": " + std::string(text) + "\n");
      return true;
    }
    UINT style = MB_OK | MB_SETFOREGROUND | (icon == BoxIcon::stop ? MB_ICONSTOP : MB_ICONEXCLAMATION);
    return MessageBoxA(nullptr, std::string(text).c_str(), std::string(title).c_str(), style) != 0;
  }

  void sleep(int milliseconds) override { Sleep(static_cast<DWORD>(milliseconds)); }

  // A process can have only one console, so the inherited one is given up before a new one is
  // made. Without windows nothing is opened, both handles stay invalid, and the other console
  // methods take their fallback paths.
  ConsoleFailure make_console(std::string_view title) override {
    if (no_windows_) return ConsoleFailure::none;
    FreeConsole();
    if (!AllocConsole()) return ConsoleFailure::allocate;
    SetConsoleTitleA(std::string(title).c_str());
    // CONIN$ and CONOUT$ name the console itself, so they reach it even where the standard handles
    // are redirected.
    console_input_ = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (console_input_ == INVALID_HANDLE_VALUE) return ConsoleFailure::open_input;
    if (!SetConsoleMode(console_input_, KEY_INPUT_MODE)) return ConsoleFailure::set_mode;
    console_output_ = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
    if (console_output_ == INVALID_HANDLE_VALUE) return ConsoleFailure::open_output;
    return ConsoleFailure::none;
  }

  bool set_screen_buffer(int columns, int rows) override {
    // Without a console of its own there is nothing to resize, and that counts as success.
    if (console_output_ == INVALID_HANDLE_VALUE) return true;
    COORD size{static_cast<SHORT>(columns), static_cast<SHORT>(rows)};
    return SetConsoleScreenBufferSize(console_output_, size);
  }

  void set_text_attribute(std::uint16_t attribute) override {
    if (console_output_ != INVALID_HANDLE_VALUE) SetConsoleTextAttribute(console_output_, attribute);
  }

  void set_input_mode(std::uint32_t mode) override {
    if (console_input_ != INVALID_HANDLE_VALUE) SetConsoleMode(console_input_, mode);
  }

  // Waits for one key press. Without an own console the key comes from standard input, where the
  // end is reported as a Key with end_of_input set and not as nullopt.
  std::optional<Key> read_key() override {
    if (console_input_ == INVALID_HANDLE_VALUE) return standard_input_key();
    for (;;) {
      INPUT_RECORD record;
      DWORD count = 0;
      if (!ReadConsoleInputA(console_input_, &record, 1, &count) || count != 1) return std::nullopt;
      // The queue also holds key releases and mouse, focus and size events; without this test one
      // stroke would count twice.
      if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
      Key key;
      key.character = record.Event.KeyEvent.uChar.AsciiChar;
      // A key without a character, such as an arrow or function key, is known only by its scan
      // code. Shift pressed by itself also arrives this way.
      if (key.character == 0) key.scan_code = record.Event.KeyEvent.wVirtualScanCode;
      return key;
    }
  }

  // Gives one line without its line end. nullopt means that reading the console failed; on
  // standard input an immediate end gives an empty line.
  std::optional<std::string> read_line(std::size_t limit) override {
    std::string line;
    if (console_input_ == INVALID_HANDLE_VALUE) {
      // Characters beyond the limit are still consumed, so they do not turn up in the next read:
      // with a limit of 3, "abcde" gives "abc".
      for (std::optional<Key> key;
           (key = standard_input_key()) && !key->end_of_input && key->character != '\r';)
        if (line.size() < limit) line += key->character;
      return line;
    }
    // The two extra places are for the carriage return and line feed that the console adds, which
    // are stripped below.
    std::vector<char> buffer(limit + 2);
    DWORD count = 0;
    if (!ReadConsoleA(console_input_, buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr))
      return std::nullopt;
    line.assign(buffer.data(), count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
  }

  WindowHandle foreground_window() override {
    return no_windows_ ? 0 : reinterpret_cast<WindowHandle>(GetForegroundWindow());
  }

  bool set_foreground_window(WindowHandle window) override {
    return no_windows_ || SetForegroundWindow(reinterpret_cast<HWND>(window));
  }

 private:
  // Debuggee addresses travel as 32-bit numbers. The code uses the x86 CONTEXT with Eip, so it is
  // built as a 32-bit program and the cast loses nothing.
  static std::uint32_t address_of(const void* pointer) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
  }
  static void* pointer_to(std::uint32_t address) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
  }

  // Keys from standard input when the monitor has no console of its own: a
  // line feed (alone or after a carriage return) is the Enter key.
  std::optional<Key> standard_input_key() {
    for (;;) {
      char c;
      DWORD count = 0;
      if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &count, nullptr) || count == 0) {
        Key end;
        end.end_of_input = true;
        return end;
      }
      // Dropping the carriage return makes "\r\n" a single Enter: the bytes "g\r\n" give the key g
      // and then '\r', the character that read_line stops at.
      if (c == '\r') continue;
      Key key;
      key.character = c == '\n' ? '\r' : c;
      return key;
    }
  }

  bool no_windows_ = false;
  // All zero until CreateProcessA succeeds, which the destructor relies on.
  PROCESS_INFORMATION process_{};
  // Carries the full thread state from get_context to set_context.
  CONTEXT context_{};
  // INVALID_HANDLE_VALUE here means that the monitor has no console of its own to read, and keys
  // come from standard input.
  HANDLE console_input_ = INVALID_HANDLE_VALUE;
  HANDLE console_output_ = INVALID_HANDLE_VALUE;
};

}  // namespace
}  // namespace kordbg

int main(int argc, char** argv) {
  // Declared before the monitor so that it is destroyed after it.
  kordbg::Win32Port port;
  kordbg::Monitor monitor(port);
  return monitor.run(std::vector<std::string>(argv, argv + argc));
}
