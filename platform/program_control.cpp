/*
 * Ends a run by request, by run-time error, by interrupt or by fault, removing the temporary files
 * each time. F77INIT installs the interrupt handlers and the exit hook, and set_exception_trap
 * adds the fault handlers. The handlers finish with _Exit, which skips that hook, so they remove
 * the files themselves.
 */
#include "program_control.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console.h"
#include "files.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace platform {
namespace {
std::string& abandon_text() {
  static std::string text;
  return text;
}
void (*fault_routine)() = nullptr;

void write_error(std::string_view text) {
#ifdef _WIN32
  std::fwrite(text.data(), 1, text.size(), stderr);
#else
  ssize_t ignored = write(2, text.data(), text.size());
  (void)ignored;
#endif
}

extern "C" void on_interrupt(int) {
  write_error("\n");
  write_error(abandon_text());
  write_error("\n");
  REMOVE_TEMPORARY_FILES();
  std::_Exit(1);
}

extern "C" void on_fault(int) {
  // Removal comes before the routine, so the files are gone even when the routine never returns.
  REMOVE_TEMPORARY_FILES();
  if (fault_routine) fault_routine();
  std::_Exit(1);
}
}  // namespace

void F77INIT(std::string_view text) {
  abandon_text() = text;
  std::atexit(REMOVE_TEMPORARY_FILES);
  std::signal(SIGINT, on_interrupt);
  std::signal(SIGTERM, on_interrupt);
}

void QUIT_CLEANUP(std::string_view text) { abandon_text() = text; }

// Built with AddressSanitizer, the sanitizer's own handler reports a fault
// with its stack; a handler of ours would hide that report.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZER_REPORTS_FAULTS = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SANITIZER_REPORTS_FAULTS = true;
#else
constexpr bool SANITIZER_REPORTS_FAULTS = false;
#endif
#else
constexpr bool SANITIZER_REPORTS_FAULTS = false;
#endif

void set_exception_trap(int trap, void (*routine)()) {
  if (trap != FAULT_TRAP || SANITIZER_REPORTS_FAULTS) return;
  fault_routine = routine;
  for (int fault : {SIGSEGV, SIGFPE, SIGILL, SIGABRT}) std::signal(fault, on_fault);
}

void EXIT(int status) {
  FLUSH_CONSOLE();
  // The exit hook calls this again during std::exit and finds the list already emptied.
  REMOVE_TEMPORARY_FILES();
  std::exit(status);
}

void ERROR(std::string_view text) {
  FLUSH_CONSOLE();
  // The length is passed because a string_view need not end in a null character.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  EXIT(1);
}

OsInfo GET_OS_INFO() { return OsInfo{}; }

}  // namespace platform
