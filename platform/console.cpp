/*
 * Writes console text through stdio. Each call asks output() for the stream, so a redirection
 * holds from the next call on. Error text first flushes the console stream, which keeps the two in
 * order where they share a terminal.
 */
#include "console.h"

#include <cerrno>
#include <cstdio>
#include <string>

namespace platform {
namespace {
std::FILE* console_stream() {
  static std::FILE* stream = stdout;
  return stream;
}
// Returns a reference so that REDIRECT_CONSOLE_OUTPUT can replace the pointer; null means standard
// output.
std::FILE*& redirected_stream() {
  static std::FILE* stream = nullptr;
  return stream;
}
std::FILE* output() { return redirected_stream() ? redirected_stream() : console_stream(); }

void put(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}
}  // namespace

void COU(std::string_view text) {
  put(output(), text);
  NEWLINE();
}
void COUA(std::string_view text) { put(output(), text); }
void SOUA(std::string_view text) { put(output(), text); }
void NEWLINE() { std::fputc('\n', output()); }
void PRINT_I2(short value) { COUA(std::to_string(value)); }
void PRINT_I4(long value) { COUA(std::to_string(value)); }

void ERRCOUA(std::string_view text) {
  std::fflush(output());
  put(stderr, text);
}
void ERRNEWLINE() {
  std::fflush(output());
  std::fputc('\n', stderr);
}

int REDIRECT_CONSOLE_OUTPUT(std::string_view path) {
  std::FILE* stream = std::fopen(std::string(path).c_str(), "w");
  // fopen need not set errno, and a 0 would read as success, hence EIO. The earlier redirection
  // stays in force.
  if (!stream) return errno ? errno : EIO;
  if (redirected_stream()) std::fclose(redirected_stream());
  redirected_stream() = stream;
  return 0;
}

void FLUSH_CONSOLE() {
  std::fflush(output());
  std::fflush(stderr);
}

}  // namespace platform
