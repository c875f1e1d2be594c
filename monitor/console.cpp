// The monitor's console: bringing a window to the foreground, highlighted
// text, and paging of long outputs in the debugger mode.
#include <cctype>

#include "monitor.h"

namespace kordbg {
namespace {

constexpr std::uint16_t HIGHLIGHT = 0x70;  // black on light grey
constexpr std::uint16_t NORMAL = 0x07;     // light grey on black
constexpr std::size_t ANSWER_LIMIT = 10;

}  // namespace

void Monitor::windowActivation(WindowHandle window, int mode) {
  if (mode != 2) return;
  if (diag) dprintf("Bringing window (handle 0x%x) to foreground\n", static_cast<unsigned>(window));
  if (!port.set_foreground_window(window) && diag)
    dprintf("***SetForegroundWindow failed, handle = 0x%x***\n", static_cast<unsigned>(window));
}

void Monitor::highlight_on() { port.set_text_attribute(HIGHLIGHT); }

void Monitor::highlight_off() { port.set_text_attribute(NORMAL); }

void Monitor::newpage() { linecount = 0; }

void Monitor::pageoff() { linecount = -1; }

void Monitor::page() {
  if (!interactive || linecount < 0 || nlines == 0) return;
  if (++linecount < nlines) return;
  linecount = 0;
  dputs("---More---");
  port.set_input_mode(LINE_INPUT_MODE);
  std::optional<std::string> answer = port.read_line(ANSWER_LIMIT);
  port.set_input_mode(KEY_INPUT_MODE);
  if (answer && !answer->empty()) {
    char first = static_cast<char>(std::toupper(static_cast<unsigned char>((*answer)[0])));
    if (first == 'Q' || first == 'N') throw CommandAbandoned{};
  }
}

}  // namespace kordbg
