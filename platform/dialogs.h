// Modal dialog boxes behind one small interface. A dialog's logic stays
// with its program: it describes what the dialog shows as a DialogView and
// acts on the events that the host hands back, one at a time, until it
// ends. The host in use everywhere is a console stand-in that shows a
// dialog as a numbered text menu on standard output and reads one command
// a line from standard input; tests install a scripted host.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class ControlKind { Button, DefaultButton, Radio, Label };

struct DialogControl {
  int id = 0;
  ControlKind kind = ControlKind::Button;
  std::string text;
  bool checked = false;  // radio buttons only
};

struct DialogView {
  std::string caption;
  std::vector<DialogControl> controls;  // in the order they are shown
  bool has_list = false;
  std::vector<std::string> list;
  int selection = -1;  // list position, -1 for none
  std::string description;
  bool has_edit = false;
  std::string edit_text;
};

enum class DialogEventKind {
  Button,       // a button or radio button was pressed: `control`
  Select,       // a list entry was selected: `index`
  DoubleClick,  // a list entry was double-clicked: `index`
  EditText,     // the edit field now holds `text`
  Close,        // closed from its system menu (or no one is left to answer)
};

struct DialogEvent {
  DialogEventKind kind = DialogEventKind::Close;
  int control = 0;
  int index = 0;
  std::string text;
};

class DialogHost {
 public:
  virtual ~DialogHost() = default;
  // A dialog opens on top of the ones open already, or the top one ends.
  virtual void dialog_opened(const DialogView& view) = 0;
  virtual void dialog_closed() = 0;
  // The next event of the dialog on top, which now shows `view`.
  virtual DialogEvent next_event(const DialogView& view) = 0;
};

// The host in use; `replacement` nullptr goes back to the console's own.
DialogHost& dialog_host();
void set_dialog_host(DialogHost* replacement);

// A console command for the dialog that shows `view`: a list position
// ("12") selects that entry, "12!" double-clicks it, "=text" types text
// into the edit field, and any other text presses the button or radio
// button whose text it is, or else the first one whose text begins with it
// (letter case does not count). None when the line names nothing.
std::optional<DialogEvent> parse_dialog_command(const DialogView& view, std::string_view line);

}  // namespace platform
