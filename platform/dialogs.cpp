/*
 * Runs dialogs as text. render turns a view into lines, ConsoleDialogHost prints them and reads
 * commands, and parse_dialog_command turns a typed line into an event or rejects it. Callers reach
 * the host through dialog_host, and set_dialog_host can put another in its place.
 */
#include "dialogs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>

#include "console.h"

namespace platform {
namespace {

bool same_letters(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads b for as long as a lasts.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// Radio buttons count as well, so typing their text gives a Button event with their id.
bool pressable(const DialogControl& control) { return control.kind != ControlKind::Label; }

std::string trimmed(std::string_view text) {
  std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  std::size_t last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

// The lines that show a view, in a fixed order, so that two renderings of
// one dialog can be compared line by line.
std::vector<std::string> render(const DialogView& view) {
  std::vector<std::string> lines{"== " + view.caption + " =="};
  for (const DialogControl& control : view.controls)
    if (control.kind == ControlKind::Label) lines.push_back(control.text);
  for (std::size_t i = 0; i < view.list.size(); ++i) {
    char number[32];
    // Entries are numbered from 1 while selection counts from 0: a selection of 2 marks the third
    // entry as "   3* ".
    std::snprintf(number, sizeof number, "%4zu%c ", i + 1, static_cast<int>(i) == view.selection ? '*' : ' ');
    lines.push_back(number + view.list[i]);
  }
  for (const DialogControl& control : view.controls)
    if (control.kind == ControlKind::Radio) lines.push_back((control.checked ? "(*) " : "( ) ") + control.text);
  if (view.has_edit) lines.push_back("Text: " + view.edit_text);
  if (!view.description.empty()) lines.push_back("  " + view.description);
  std::string buttons = "Buttons:";
  for (const DialogControl& control : view.controls) {
    if (control.kind == ControlKind::Button) buttons += " " + control.text;
    if (control.kind == ControlKind::DefaultButton) buttons += " <" + control.text + ">";
  }
  lines.push_back(buttons);
  return lines;
}

// The console stand-in: a dialog is shown in full when it opens (and again
// when a dialog that it opened has ended); after each event only the lines
// that changed are shown. The end of standard input closes the dialog.
class ConsoleDialogHost final : public DialogHost {
 public:
  void dialog_opened(const DialogView& view) override {
    // shown_ is a stack with one entry for each open dialog, the innermost last.
    shown_.push_back(render(view));
    show_all(shown_.back());
  }

  void dialog_closed() override {
    if (!shown_.empty()) shown_.pop_back();
    // The lines of the outer dialog now stand above those of the closed one, so the next event
    // prints it whole.
    show_in_full_ = true;
  }

  DialogEvent next_event(const DialogView& view) override {
    std::vector<std::string> lines = render(view);
    if (shown_.empty()) shown_.push_back({});
    // Comparing line by line only works while both renderings have the same number of lines; a
    // list that grew is shown in full.
    if (show_in_full_ || lines.size() != shown_.back().size()) {
      show_all(lines);
    } else {
      for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] != shown_.back()[i]) COU(lines[i]);
    }
    show_in_full_ = false;
    shown_.back() = lines;
    for (;;) {
      COUA("> ");
      // The prompt has no line end, so it could stay in the buffer while the program waits for
      // input.
      FLUSH_CONSOLE();
      std::string line;
      if (!std::getline(std::cin, line)) {
        NEWLINE();
        return DialogEvent{};
      }
      if (trimmed(line) == "?") {
        show_all(lines);
        continue;
      }
      if (std::optional<DialogEvent> event = parse_dialog_command(view, line)) return *event;
      COU("Not a choice here: " + trimmed(line) + " (? shows the dialog again)");
    }
  }

 private:
  static void show_all(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) COU(line);
    COU("A number selects an entry, number! double-clicks it, =text types into the text field, a name presses "
        "its button.");
  }

  std::vector<std::vector<std::string>> shown_;
  bool show_in_full_ = false;
};

ConsoleDialogHost console_host;
DialogHost* current_host = &console_host;

}  // namespace

DialogHost& dialog_host() { return *current_host; }

// Null brings the console host back, so current_host is never null. The replacement is not owned
// and must outlive its use here.
void set_dialog_host(DialogHost* replacement) { current_host = replacement ? replacement : &console_host; }

std::optional<DialogEvent> parse_dialog_command(const DialogView& view, std::string_view line) {
  // Text for the edit field keeps its spaces, so "= ab " enters " ab ". Anything else is trimmed.
  std::string command = view.has_edit && !line.empty() && line.front() == '=' ? std::string(line) : trimmed(line);
  if (command.empty()) return std::nullopt;
  if (command.front() == '=') {
    if (!view.has_edit) return std::nullopt;
    std::string text = command.substr(1);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return DialogEvent{DialogEventKind::EditText, 0, 0, text};
  }
  // "3!" becomes a DoubleClick at index 2. A lone "!" leaves no digits and is tried as a button
  // name.
  bool double_click = command.back() == '!';
  std::string digits = double_click ? command.substr(0, command.size() - 1) : command;
  // At most six digits keep std::stoi within range. A number outside the list is refused without
  // trying the buttons.
  if (!digits.empty() && digits.size() < 7 && std::all_of(digits.begin(), digits.end(), ::isdigit)) {
    int position = std::stoi(digits);
    if (position < 1 || position > static_cast<int>(view.list.size())) return std::nullopt;
    return DialogEvent{double_click ? DialogEventKind::DoubleClick : DialogEventKind::Select, 0, position - 1, {}};
  }
  // Full names go before beginnings, so "no" presses No even if Notes comes first. Among several
  // controls that begin with the command, the first in the view wins.
  for (const DialogControl& control : view.controls)
    if (pressable(control) && same_letters(control.text, command))
      return DialogEvent{DialogEventKind::Button, control.id, 0, {}};
  for (const DialogControl& control : view.controls)
    if (pressable(control) && control.text.size() > command.size() &&
        same_letters(std::string_view(control.text).substr(0, command.size()), command))
      return DialogEvent{DialogEventKind::Button, control.id, 0, {}};
  return std::nullopt;
}

}  // namespace platform
