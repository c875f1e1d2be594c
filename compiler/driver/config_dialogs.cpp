/*
 * Runs the modal dialogs that edit the configuration held in CONFIG. The main dialog builds a
 * fresh sub-dialog for each choice, so that one reads the current CONFIG, and all of them share
 * one event loop in a base class. The options and messages dialogs write each change into CONFIG
 * at once and note the earlier state, which their Cancel puts back; their End brings the lists of
 * option words and suppressed messages into line. The display dialog only marks entries and
 * deletes them on End. Nothing reaches a file until the save dialog succeeds, which also ends the
 * main dialog.
 */
#include "compiler/driver/config_dialogs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/driver/config_editor.h"
#include "platform/console.h"
#include "platform/dialogs.h"
#include "platform/user_interface.h"

namespace korvo {
namespace {

using platform::ControlKind;
using platform::DialogControl;
using platform::DialogEvent;
using platform::DialogEventKind;

constexpr std::string_view ON_MARK = "  (..ON...)";
constexpr std::string_view OFF_MARK = "  (..off..)";
// Counted from 0. A shorter text is padded to this width, and a longer one keeps its length with
// the mark directly behind it.
constexpr std::size_t DELETE_MARK_COLUMN = 30;
constexpr std::string_view DELETE_MARK = "( *** to delete *** )";
constexpr std::size_t SAVE_NAME_LENGTH = 159;

// Indexed by the severity code itself, so the order here must follow the numeric values of the
// SEVERITY_ codes, and a new code needs its own text.
constexpr std::array<std::string_view, 6> SEVERITY_DESCRIPTIONS = {
    "A Warning message can be suppressed with /IGNORE.",
    "A Comment message can be suppressed with /IGNORE.",
    "An non ANSI compatible message can be suppressed with /IGNORE.",
    "A Fatal error message must not be suppressed with /IGNORE.",
    "Previously suppressed message with /IGNORE can be restored to its default value.",
    "An Error message if suppressed with /IGNORE will produce invalid code!.",
};

// The "Compiler Messages (short)" button was the last one chosen.
bool short_message_list = false;

DialogControl button(int id, std::string text) { return {id, ControlKind::Button, std::move(text)}; }
DialogControl default_button(int id, std::string text) { return {id, ControlKind::DefaultButton, std::move(text)}; }
DialogControl radio(int id, std::string text) { return {id, ControlKind::Radio, std::move(text)}; }
// A label takes the identifier 0, the same value that checked_radio() returns for "nothing
// checked", so no real control may use 0.
DialogControl label(std::string text) { return {0, ControlKind::Label, std::move(text)}; }

void show_config_help() { platform::invoke_help_system("korvo /config"); }

// The text comes first here so that the caption can have a default; MessageBoxA takes the two the
// other way round.
void error_box(std::string_view text, std::string_view caption = "ERROR") { platform::MessageBoxA(caption, text); }

// A change of the open options or messages dialog: what it changed and the
// state before its first change in this visit.
struct Change {
  // The list position in the options dialog, the message number in the messages dialog.
  std::int32_t key;
  std::int32_t state;
};

// An undo list with at most one entry per key. It holds the state from before the first change, so
// one pass over it undoes any number of changes to the same key.
class ChangeList {
 public:
  // Must get the state from before the change. Later calls for a known key are ignored: an entry
  // switched from on to off and back to on is recorded once, with on.
  void record(std::int32_t key, std::int32_t state) {
    if (!find(key)) changes_.insert(changes_.begin(), {key, state});
  }
  // The pointer leads into the vector, so it holds only until the next record() or clear().
  const Change* find(std::int32_t key) const {
    auto change = std::find_if(changes_.begin(), changes_.end(), [key](const Change& c) { return c.key == key; });
    return change == changes_.end() ? nullptr : &*change;
  }
  const std::vector<Change>& all() const { return changes_; }
  void clear() { changes_.clear(); }

 private:
  std::vector<Change> changes_;  // newest first
};

// A modal dialog: it shows its view, and acts on the host's events until it ends.
class Dialog {
 public:
  virtual ~Dialog() = default;

  // The derived constructor has filled the view by now. The loop hands each event to the virtual
  // handlers until one of them calls end(), and the result is the value given there. A handler may
  // run another dialog inside this loop, so the host sees openings and closings properly nested.
  bool run() {
    platform::DialogHost& host = platform::dialog_host();
    host.dialog_opened(view_);
    while (!ended_) {
      DialogEvent event = host.next_event(view_);
      // Taken again for each event, so the range test below fits the list as it is now.
      int count = static_cast<int>(view_.list.size());
      switch (event.kind) {
        case DialogEventKind::Button: pressed(event.control); break;
        case DialogEventKind::Select:
        case DialogEventKind::DoubleClick:
          // An index outside the list is dropped before it reaches the selection, because the
          // handlers use the selection as an array index. For an empty list every index is
          // dropped.
          if (event.index < 0 || event.index >= count) break;
          view_.selection = event.index;
          selected();
          // By now the selection is already on the entry that was hit, so a double click acts on
          // that entry and not on the one selected before.
          if (event.kind == DialogEventKind::DoubleClick) double_clicked();
          break;
        case DialogEventKind::EditText: view_.edit_text = event.text; break;
        // Closing the window counts as Cancel, so it also takes back what Cancel takes back.
        case DialogEventKind::Close: pressed(CONTROL_CANCEL); break;
      }
    }
    host.dialog_closed();
    return succeeded_;
  }

 protected:
  virtual void pressed(int control) = 0;
  virtual void selected() {}
  virtual void double_clicked() {}

  // Only sets the flags; the loop in run() stops once the current handler has returned.
  void end(bool success) {
    ended_ = true;
    succeeded_ = success;
  }

  // Treats all radio buttons of a dialog as one group: the one with this identifier is checked and
  // the others are cleared.
  void check_radio(int id) {
    for (DialogControl& control : view_.controls)
      if (control.kind == ControlKind::Radio) control.checked = control.id == id;
  }

  int checked_radio() const {
    for (const DialogControl& control : view_.controls)
      if (control.kind == ControlKind::Radio && control.checked) return control.id;
    return 0;
  }

  // Selects the first entry, as every list dialog does when it opens.
  void select_first() {
    // -1 stands for "nothing selected", which the toggling and changing methods test for. The list
    // must be filled before this call. It comes from the constructors of final classes, where the
    // virtual call to selected() already reaches the class's own version.
    view_.selection = view_.list.empty() ? -1 : 0;
    if (!view_.list.empty()) selected();
  }

  platform::DialogView view_;

 private:
  bool ended_ = false;
  bool succeeded_ = false;
};

// Options: one entry per row that can be switched (a group shows the
// member in force); "Toggle" switches it, "End" puts the changes into the
// option words and "Cancel" takes them back.
class OptionsDialog final : public Dialog {
 public:
  OptionsDialog() {
    view_.caption = "Configure compiler options";
    view_.controls = {label("Toggle required Options"), button(CONTROL_CANCEL, "Cancel"),
                      button(CONTROL_TOGGLE, "Toggle"), button(CONTROL_HELP, "Help"),
                      default_button(CONTROL_END, "End")};
    view_.has_list = true;
    // Rows whose default_state is 0 get no entry, so list positions and row numbers differ; rows_
    // translates a position into its row.
    for (std::int32_t row = 0; row < OPTION_ROW_COUNT; ++row)
      if (OPTION_ROWS[static_cast<std::size_t>(row)].default_state != 0) rows_.push_back(row);
    for (std::size_t entry = 0; entry < rows_.size(); ++entry) view_.list.push_back(entry_text(entry));
    select_first();
  }

 private:
  // The row that the entry shows: the member in force for a group.
  std::int32_t shown_row(std::size_t entry) const {
    std::int32_t row = rows_[entry];
    std::int16_t group = OPTION_ROWS[static_cast<std::size_t>(row)].group;
    return group != 0 ? MEMBER_IN_FORCE(group) : row;
  }

  std::string entry_text(std::size_t entry) const {
    std::int32_t row = shown_row(entry);
    const OPTION_ROW& option = OPTION_ROWS[static_cast<std::size_t>(row)];
    // A group's entry names the member in force and is therefore always marked on. Toggling it
    // changes the word shown, not the mark.
    bool on = option.group != 0 || CONFIG.row_state[static_cast<std::size_t>(row)] == ROW_ON;
    return std::string(option.word) + std::string(on ? ON_MARK : OFF_MARK);
  }

  // The entry's state: the row's own, or its group's.
  std::int32_t& entry_state(std::size_t entry) {
    std::int32_t row = rows_[entry];
    std::int16_t group = OPTION_ROWS[static_cast<std::size_t>(row)].group;
    return group != 0 ? CONFIG.group_state[static_cast<std::size_t>(group)]
                      : CONFIG.row_state[static_cast<std::size_t>(row)];
  }

  void selected() override {
    view_.description = OPTION_ROWS[static_cast<std::size_t>(shown_row(selection()))].description;
  }
  void double_clicked() override { toggle(); }

  std::size_t selection() const { return static_cast<std::size_t>(view_.selection); }

  // Works out the row that would come into force, refuses it if another row is incompatible, and
  // only then records and changes the state. A refusal therefore leaves nothing to undo.
  void toggle() {
    if (view_.selection < 0) return;
    std::size_t entry = selection();
    std::int32_t row = rows_[entry];
    const OPTION_ROW& option = OPTION_ROWS[static_cast<std::size_t>(row)];
    if (option.word == "/IGNORE") {
      // An "/IGNORE" word needs a message number, which only the messages dialog gives.
      error_box("Messages are suppressed in the Compiler Messages dialog.\n");
      return;
    }
    std::int32_t target = row;
    if (option.group != 0) {
      const OPTION_GROUP& group = OPTION_GROUPS[static_cast<std::size_t>(option.group)];
      // In a group, toggling means changing to the other of its two members.
      target = MEMBER_IN_FORCE(option.group) == group.first_member ? group.second_member : group.first_member;
    }
    std::int32_t incompatible = FIND_INCOMPATIBLE_ROW(target, 1);
    if (incompatible >= 0) {
      error_box(std::string(OPTION_ROWS[static_cast<std::size_t>(target)].word) + " is incompatible with " +
                std::string(OPTION_ROWS[static_cast<std::size_t>(incompatible)].word) + "\n");
      return;
    }
    std::int32_t& state = entry_state(entry);
    // This has to come before the assignment below: state is a reference into CONFIG, and
    // afterwards the old value would be gone.
    changes_.record(static_cast<std::int32_t>(entry), state);
    // A group's state is not simply on or off; it takes the default_state value of the member that
    // comes into force.
    if (option.group != 0) state = OPTION_ROWS[static_cast<std::size_t>(target)].default_state;
    else state = state == ROW_ON ? ROW_OFF : ROW_ON;
    // The text is built from CONFIG, so it can be renewed only after the state has changed. The
    // description follows because a group may now show its other member.
    view_.list[entry] = entry_text(entry);
    selected();
  }

  void pressed(int control) override {
    switch (control) {
      case CONTROL_TOGGLE: toggle(); break;
      case CONTROL_HELP: show_config_help(); break;
      case CONTROL_END:
        // The states are already in CONFIG; this step carries them over to the option words. The
        // row passed is the entry's own, even when a group now shows its other member, and an
        // entry toggled back to its old state is passed too.
        for (const Change& change : changes_.all()) APPLY_ROW_TO_LIST(rows_[static_cast<std::size_t>(change.key)]);
        end(true);
        break;
      case CONTROL_CANCEL:
        // Each key occurs once in the list, so the order of restoring does not matter.
        for (const Change& change : changes_.all()) entry_state(static_cast<std::size_t>(change.key)) = change.state;
        end(false);
        break;
    }
  }

  std::vector<std::int32_t> rows_;
  ChangeList changes_;
};

int radio_of_severity(std::int32_t code) {
  switch (code) {
    case SEVERITY_WARNING: return CONTROL_WARNING;
    case SEVERITY_COMMENT: return CONTROL_COMMENT;
    case SEVERITY_SUPPRESSED: return CONTROL_SUPPRESS;
    // Fatal messages have no radio button of their own and are shown under Error as well.
    default: return CONTROL_ERROR;
  }
}

std::string message_list_entry(std::int32_t message) {
  std::string number = std::to_string(message);
  // Pads the number to four places so that the list lines up: message 7 gives "7   ) ". The max
  // keeps a longer number from being cut.
  number.resize(std::max<std::size_t>(number.size(), 4), ' ');
  return number + ") " + FORMAT_MESSAGE_ENTRY(message, SEVERITY_WORD(GET_MESSAGE_SEVERITY(message)));
}

// Messages: a warning, comment, extension or error can be suppressed and
// restored; a fatal message cannot be suppressed.
class MessagesDialog final : public Dialog {
 public:
  MessagesDialog() {
    view_.caption = "Configure compiler message";
    view_.controls = {label("Change compiler message"), radio(CONTROL_ERROR, "Error"),
                      radio(CONTROL_WARNING, "Warning"), radio(CONTROL_COMMENT, "Comment"),
                      radio(CONTROL_SUPPRESS, "Suppress"), button(CONTROL_CANCEL, "Cancel"),
                      default_button(CONTROL_END, "End")};
    view_.has_list = true;
    for (std::int32_t message = 1; message <= EDITOR_MESSAGE_COUNT; ++message) {
      // Numbers without a text are skipped before the second character of the stored message is
      // read below.
      if (!MESSAGE_HAS_TEXT(message)) continue;
      char letter = CONFIG.messages[static_cast<std::size_t>(message)][1];
      // The short list is filtered here and nowhere else, so a message stays listed while the
      // dialog is open even if its severity changes.
      if (short_message_list && std::string_view("WCAI").find(letter) == std::string_view::npos) continue;
      // messages_ and the view's list grow together; a selected position is valid for both only as
      // long as they stay parallel.
      messages_.push_back(message);
      view_.list.push_back(message_list_entry(message));
    }
    select_first();
  }

 private:
  std::int32_t selected_message() const { return messages_[static_cast<std::size_t>(view_.selection)]; }

  void selected() override {
    std::int32_t code = GET_MESSAGE_SEVERITY(selected_message());
    view_.description = SEVERITY_DESCRIPTIONS[static_cast<std::size_t>(code)];
    check_radio(radio_of_severity(code));
  }

  // The severity that a suppressed message had before.
  std::int32_t severity_before_suppression(std::int32_t message) const {
    // An existing node is asked first, since it holds the severity from before the suppression.
    // Without one, the message may have been suppressed in this visit, and its recorded change has
    // the answer. Error is the fallback.
    if (const IGNORE_NODE* node = FIND_IGNORE_NODE(message)) return node->severity;
    if (const Change* change = changes_.find(message)) return change->state;
    return SEVERITY_ERROR;
  }

  // Allows only two moves: into suppression and out of it. A change from, say, Warning to Error is
  // ignored.
  void change_severity(std::int32_t code) {
    if (view_.selection < 0) return;
    std::int32_t message = selected_message();
    std::int32_t current = GET_MESSAGE_SEVERITY(message);
    if (code == current || (code != SEVERITY_SUPPRESSED && current != SEVERITY_SUPPRESSED)) return;
    // Only a request to suppress gets this far for a fatal message. It is turned down, and the
    // radio button goes back to Error, where fatal messages are shown.
    if (current == SEVERITY_FATAL) {
      check_radio(CONTROL_ERROR);
      return;
    }
    // Leaving suppression brings back the earlier severity whichever button was pressed: a
    // suppressed warning becomes a warning again even if Error was chosen. The lookup must come
    // before record(), which could otherwise store the suppressed state that the lookup would then
    // find.
    if (current == SEVERITY_SUPPRESSED) code = severity_before_suppression(message);
    changes_.record(message, current);
    SET_MESSAGE_SEVERITY(message, code);
    view_.list[static_cast<std::size_t>(view_.selection)] = message_list_entry(message);
    // Sets the radio button and the description from the severity now in force, which may differ
    // from the button pressed.
    selected();
  }

  void pressed(int control) override {
    switch (control) {
      case CONTROL_ERROR: change_severity(SEVERITY_ERROR); break;
      case CONTROL_WARNING: change_severity(SEVERITY_WARNING); break;
      case CONTROL_COMMENT: change_severity(SEVERITY_COMMENT); break;
      case CONTROL_SUPPRESS: change_severity(SEVERITY_SUPPRESSED); break;
      case CONTROL_END:
        // Compares the final severities with the list of suppressed messages. A warning suppressed
        // in this visit gets a node with its number and SEVERITY_WARNING, the state it had before.
        // One that was suppressed, restored and suppressed again keeps its existing node, so no
        // message is added twice.
        for (const Change& change : changes_.all()) {
          bool suppressed = GET_MESSAGE_SEVERITY(change.key) == SEVERITY_SUPPRESSED;
          if (suppressed && !FIND_IGNORE_NODE(change.key)) CONFIG.ignores.push_front({change.key, change.state});
          if (!suppressed)
            CONFIG.ignores.remove_if([&change](const IGNORE_NODE& node) { return node.message == change.key; });
        }
        end(true);
        break;
      case CONTROL_CANCEL:
        // CONFIG.ignores needs no undoing, because this dialog edits that list only on End.
        for (const Change& change : changes_.all()) SET_MESSAGE_SEVERITY(change.key, change.state);
        end(false);
        break;
    }
  }

  std::vector<std::int32_t> messages_;  // the message number of each list position
  ChangeList changes_;
};

// What is configured: the option words, then the suppressed messages; each
// can be marked for deletion, which "End" carries out.
class DisplayDialog final : public Dialog {
 public:
  DisplayDialog() {
    view_.caption = "Configured options";
    view_.controls = {label("Options similar compiler default are not displayed"), button(CONTROL_CANCEL, "Cancel"),
                      button(CONTROL_DELETE, "Delete"), button(CONTROL_HELP, "Help"),
                      default_button(CONTROL_END, "End")};
    view_.has_list = true;
    for (const CONFIG_OPTION_NODE& node : CONFIG.options) {
      std::int32_t row = FIND_OPTION_ROW(node.word);
      // Words already marked for deletion and words without a row in the option table are left
      // out.
      if (!node.marked_for_deletion && row >= 0) entries_.push_back({Kind::Option, row, node.word});
    }
    for (const IGNORE_NODE& node : CONFIG.ignores)
      entries_.push_back({Kind::Ignore, node.message, "/IGNORE " + std::to_string(node.message)});
    // The placeholder keeps the list from being empty; it cannot be marked, so End passes over it.
    if (entries_.empty()) entries_.push_back({Kind::Placeholder, 0, "*** No Option available ***"});
    for (const Entry& entry : entries_) view_.list.push_back(entry.text);
    select_first();
  }

 private:
  enum class Kind { Option, Ignore, Placeholder };
  struct Entry {
    Kind kind;
    std::int32_t number;  // the row, or the message number
    std::string text;
    bool marked = false;
  };

  void selected() override {
    const Entry& entry = entries_[static_cast<std::size_t>(view_.selection)];
    switch (entry.kind) {
      case Kind::Option: view_.description = OPTION_ROWS[static_cast<std::size_t>(entry.number)].description; break;
      case Kind::Ignore: {
        const IGNORE_NODE* node = FIND_IGNORE_NODE(entry.number);
        // Shows the severity stored in the node, not the suppressed one now in force; without a
        // node it falls back to Error.
        view_.description =
            FORMAT_MESSAGE_ENTRY(entry.number, SEVERITY_WORD(node ? node->severity : SEVERITY_ERROR));
        break;
      }
      case Kind::Placeholder: view_.description = "No options was configured."; break;
    }
  }
  void double_clicked() override { toggle_mark(); }

  void toggle_mark() {
    if (view_.selection < 0) return;
    Entry& entry = entries_[static_cast<std::size_t>(view_.selection)];
    if (entry.kind == Kind::Placeholder) return;
    entry.marked = !entry.marked;
    // The mark goes on a copy. entry.text must stay the bare option word, because End uses it to
    // find the node to delete.
    std::string shown = entry.text;
    if (entry.marked) {
      // "/IGNORE 42" has 10 characters, so 20 blanks follow and the mark starts at column 30.
      shown.resize(std::max(shown.size(), DELETE_MARK_COLUMN), ' ');
      shown += DELETE_MARK;
    }
    view_.list[static_cast<std::size_t>(view_.selection)] = shown;
  }

  void pressed(int control) override {
    switch (control) {
      case CONTROL_DELETE: toggle_mark(); break;
      case CONTROL_HELP: show_config_help(); break;
      case CONTROL_END:
        for (const Entry& entry : entries_) {
          if (!entry.marked) continue;
          if (entry.kind == Kind::Ignore) {
            DELETE_IGNORE_ENTRY(entry.number);
          } else {
            // A marked entry that is not a suppressed message can only be an option here. Its text
            // finds the node and its number is the row to reset.
            REMOVE_CONFIG_NODE(FIND_CONFIG_NODE(entry.text));
            RESET_ROW_TO_DEFAULT(entry.number);
          }
        }
        end(true);
        break;
      case CONTROL_CANCEL: end(false); break;
    }
  }

  std::vector<Entry> entries_;
};

// Compares the last four characters without regard to case, so "build.Opt" passes and a name
// shorter than four characters fails.
bool has_option_file_suffix(std::string_view name) {
  if (name.size() < 4) return false;
  std::string suffix(name.substr(name.size() - 4));
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF, which a plain char can hold.
  for (char& c : suffix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return suffix == ".OPT";
}

// Save: the option file's name, proposed as the file that was read.
class SaveDialog final : public Dialog {
 public:
  SaveDialog() {
    view_.caption = "Save configuration";
    view_.controls = {label("Save configuration to file "), button(CONTROL_CANCEL, "Cancel"),
                      default_button(CONTROL_END, "End")};
    view_.has_edit = true;
    view_.edit_text = CONFIG.path;
  }

 private:
  // Each refused name or failed write returns without end(), so the dialog stays open and the name
  // can be corrected.
  void pressed(int control) override {
    if (control == CONTROL_CANCEL) end(false);
    if (control != CONTROL_END) return;
    const std::string& name = view_.edit_text;
    if (name.size() > SAVE_NAME_LENGTH) {
      error_box("File : " + name + "\nThe name is longer than 159 characters", "Error in options file name");
      return;
    }
    if (!has_option_file_suffix(name)) {
      error_box("File : " + name + "\nFile must have .OPT extension", "Error in options file name");
      return;
    }
    // An empty result means success; otherwise the text is the reason shown to the user.
    // save_failed is set anew on each attempt, so a later success clears an earlier failure.
    std::string failure = WRITE_OPTION_FILE(name);
    CONFIG.save_failed = !failure.empty();
    if (CONFIG.save_failed) {
      error_box("File : " + name + "\n" + failure, "Error in opening file");
      return;
    }
    platform::COU("Compiler has been re-configured");
    end(true);
  }
};

// Indexed by the control identifier minus CONTROL_COMPILER_OPTIONS: 115 gives entry 0 and 118
// gives entry 3. The four identifiers must stay consecutive and in this order.
constexpr std::array<std::string_view, 4> MAIN_DESCRIPTIONS = {
    "Change default options of compiler.",
    "Change severity of compiler generated messages.",
    "Change severity of compiler generated messages. Only Warning, Comment and Suppressed messages are listed.",
    "Display options that have been configured.",
};

class MainDialog final : public Dialog {
 public:
  MainDialog() {
    view_.caption = "Configure KORVO compiler";
    view_.controls = {label("Select Configuration Options"),
                      radio(CONTROL_COMPILER_OPTIONS, "Compiler Options"),
                      radio(CONTROL_COMPILER_MESSAGES, "Compiler Messages"),
                      radio(CONTROL_COMPILER_MESSAGES_SHORT, "Compiler Messages (short)"),
                      radio(CONTROL_DISPLAY_CONFIGURATION, "Display Configuration"),
                      default_button(CONTROL_CONFIG, "Config"),
                      button(CONTROL_CANCEL, "Cancel"),
                      button(CONTROL_HELP, "Help"),
                      button(CONTROL_SAVE, "Save")};
    choose(CONTROL_COMPILER_OPTIONS);
  }

 private:
  // Accepts only the four radio identifiers, since the control is used to index the descriptions.
  // The two message choices also set the flag that the messages dialog reads when it is
  // constructed.
  void choose(int control) {
    check_radio(control);
    view_.description = MAIN_DESCRIPTIONS[static_cast<std::size_t>(control - CONTROL_COMPILER_OPTIONS)];
    if (control == CONTROL_COMPILER_MESSAGES) short_message_list = false;
    if (control == CONTROL_COMPILER_MESSAGES_SHORT) short_message_list = true;
  }

  void pressed(int control) override {
    switch (control) {
      case CONTROL_COMPILER_OPTIONS:
      case CONTROL_COMPILER_MESSAGES:
      case CONTROL_COMPILER_MESSAGES_SHORT:
      case CONTROL_DISPLAY_CONFIGURATION: choose(control); break;
      case CONTROL_CONFIG:
        // The result of the sub-dialog is not used: after End or Cancel the user is back in the
        // main dialog. One radio button is checked from the constructor on, so the last branch
        // stands for the two message choices.
        if (checked_radio() == CONTROL_COMPILER_OPTIONS) OptionsDialog().run();
        else if (checked_radio() == CONTROL_DISPLAY_CONFIGURATION) DisplayDialog().run();
        else MessagesDialog().run();
        break;
      case CONTROL_HELP: show_config_help(); break;
      case CONTROL_SAVE:
        // Cancelling the save returns to the main dialog; only a written file ends it.
        if (SaveDialog().run()) end(true);
        break;
      // Ends the editor without undoing what sub-dialogs have accepted; those changes stay in
      // CONFIG but are not written to a file here.
      case CONTROL_CANCEL: end(false); break;
    }
  }
};

}  // namespace

void RUN_MAIN_DIALOG() { MainDialog().run(); }

// The flag is not a member of any dialog and outlasts them all, so it needs this separate reset.
void RESET_CONFIG_DIALOGS() { short_message_list = false; }

}  // namespace korvo
