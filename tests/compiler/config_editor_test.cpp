// The configuration editor: reading and checking option files, the text it
// writes back, the rules of groups and incompatible options, and its
// dialogs driven by a scripted dialog host.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "compiler/driver/config_editor.h"
#include "compiler_fixture.h"
#include "platform/dialogs.h"
#include "platform/user_interface.h"
#include "run_command.h"

namespace {

using namespace korvo;
using compiler_test::CompilerTest;

// Answers each dialog's events from a script of console commands; the end
// of the script closes whatever is open.
class ScriptedDialogs final : public platform::DialogHost {
 public:
  explicit ScriptedDialogs(std::vector<std::string> commands) : commands_(std::move(commands)) {}

  // A view is recorded here and again before each event, so the newest view of a dialog shows the
  // effect of every command it took except the one that closed it.
  void dialog_opened(const platform::DialogView& view) override { seen.push_back(view); }
  void dialog_closed() override {}
  platform::DialogEvent next_event(const platform::DialogView& view) override {
    seen.push_back(view);
    // The script position does not move here, so each further request gets the same default event
    // and nested dialogs close one after the other.
    if (next_ == commands_.size()) return {};
    // All dialogs draw on one script: a command goes to whichever dialog asks next. In "config",
    // "1!", "end", "save" the first and last answer the main dialog and the two between answer the
    // one it opened.
    const std::string& command = commands_[next_++];
    // A command the dialog does not understand marks the test as failed but still answers with the
    // default event, as at the end of the script, so the editor can finish its run instead of
    // waiting for a valid choice.
    std::optional<platform::DialogEvent> event = platform::parse_dialog_command(view, command);
    if (!event) ADD_FAILURE() << "\"" << command << "\" means nothing in " << view.caption;
    return event.value_or(platform::DialogEvent{});
  }

  // The last view of the dialog with this caption.
  const platform::DialogView& last(std::string_view caption) const {
    // The search runs backwards because one caption occurs many times, once for each recorded
    // state. The reference points into `seen`, so it lasts only until the next view is recorded or
    // the next edit() replaces the host; the tests finish with it before they run the editor
    // again.
    for (auto view = seen.rbegin(); view != seen.rend(); ++view)
      if (view->caption == caption) return *view;
    throw std::runtime_error("no dialog " + std::string(caption));
  }

  std::vector<platform::DialogView> seen;

 private:
  std::vector<std::string> commands_;
  std::size_t next_ = 0;
};

class MessageBoxes final : public platform::UserInterface {
 public:
  platform::MessageAnswer message_box(std::string_view title, std::string_view text,
                                      platform::MessageButtons) override {
    // Title and text are joined by ": ", which is why the expected strings begin with "ERROR: "
    // although the editor passes that word separately. Every box is answered with Ok, whatever
    // buttons it offers.
    shown.push_back(std::string(title) + ": " + std::string(text));
    return platform::MessageAnswer::Ok;
  }
  void invoke_help_system(std::string_view) override { shown.push_back("help"); }
  std::vector<std::string> shown;
};

class ConfigEditor : public CompilerTest {
 protected:
  void SetUp() override {
    CompilerTest::SetUp();
    // The editor keeps its lists in the global CONFIG, so whatever an earlier test read has to be
    // dropped before this one starts.
    RESET_CONFIG_EDITOR();
    platform::set_user_interface(&boxes);
  }
  // Both hooks were given the addresses of objects that this fixture owns. They are cleared here
  // because TearDown runs before the members are destroyed, so no hook is left pointing to a dead
  // object.
  void TearDown() override {
    platform::set_user_interface(nullptr);
    platform::set_dialog_host(nullptr);
  }

  std::vector<std::string> accepted_words() const {
    std::vector<std::string> words;
    // A node in the list is not yet an option in force: it counts when it has been accepted and
    // has not been marked for deletion. The words come out in list order, which for a file just
    // read is the order of the file.
    for (const CONFIG_OPTION_NODE& node : CONFIG.options)
      if (node.accepted && !node.marked_for_deletion) words.push_back(node.word);
    return words;
  }
  std::vector<std::int32_t> ignored_messages() const {
    std::vector<std::int32_t> numbers;
    // List order again, but here the newest entry stands first: "/ignore 5" followed by "/ignore
    // 12" gives {12, 5}.
    for (const IGNORE_NODE& node : CONFIG.ignores) numbers.push_back(node.message);
    return numbers;
  }
  // The header is cut off by its length and is not compared. It has to be there even when nothing
  // is wrong, since substr throws on a text shorter than the header; a text that is the header
  // alone gives "".
  std::string problems() const {
    const std::string header = "Inconsistencies found in configuration file.\n\n";
    return CONFIG.problems.substr(header.size());
  }

  std::filesystem::path option_file() const { return directory.path() / "korvo.opt"; }

  // The editor on an option file of this text, driven by these commands;
  // answers the file's text afterwards.
  std::string edit(const std::string& text, std::vector<std::string> commands, std::int32_t status = 0) {
    test_support::write_file(option_file(), text);
    // Replacing the host destroys the previous one along with its recorded views. The new pointer
    // is registered on the next line, before the editor can ask for an event.
    dialogs = std::make_unique<ScriptedDialogs>(std::move(commands));
    platform::set_dialog_host(dialogs.get());
    // A wrong status is recorded without ending the function, so the caller still gets the file's
    // text to compare. CONFIG is not reset here; the loops over rows do that themselves before
    // each call.
    EXPECT_EQ(RUN_CONFIGURATOR(option_file().string()), status);
    return test_support::read_file(option_file());
  }

  MessageBoxes boxes;
  std::unique_ptr<ScriptedDialogs> dialogs;
};

TEST_F(ConfigEditor, ReadingAndCheckingTheOptionFile) {
  struct Row {
    std::string text;
    std::vector<std::string> words;
    std::vector<std::int32_t> ignored;
    std::string problems;
  };
  // Words may start with "/" or "-" in either case, and of two that clash the earlier one stays.
  // Message numbers run from 1 to 450. A word found where a number belongs is reported and then
  // read as a word of its own: in "/ignore -ignore 7" the first /ignore complains about -IGNORE,
  // which then takes the 7, and "/IGNORE /CHECK" still accepts /CHECK.
  const std::vector<Row> rows = {
      {"# site defaults\n  /Brief\t-map\r\n# later\n/xref", {"/BRIEF", "/MAP", "/XREF"}, {}, ""},
      {"/check -check", {"/CHECK"}, {}, "/CHECK has previosly been specified\n"},
      {"/nocheck /check",
       {"/NOCHECK"},
       {},
       "/CHECK is the complement of /NOCHECK, which had been specified.\n/CHECK is removed.\n"},
      {"/undef /zeroise", {"/UNDEF"}, {}, "/ZEROISE is not compatible with /UNDEF and is therefore removed\n"},
      {"/weitek /check", {"/WEITEK"}, {}, "/CHECK is not compatible with /WEITEK and is therefore removed\n"},
      {"/no_link", {"/NOLINK"}, {}, ""},
      {"/stack 100", {}, {}, "*** Unrecognised option /STACK is removed\n*** Unrecognised option 100 is removed\n"},
      {"/ignore 451 /IGNORE 0 /ignore 450", {}, {450},
       "Invalid /IGNORE message number [451] found\nInvalid /IGNORE message number [0] found\n"},
      {"/IGNORE /CHECK", {"/CHECK"}, {}, "Missing message number after /IGNORE, found [/CHECK]\n"},
      {"/ignore -ignore 7", {}, {7}, "Missing message number after /IGNORE, found [-IGNORE]\n"},
      {"/brief /ignore", {"/BRIEF"}, {}, "Missing message number after /IGNORE, unexpected end of file\n"},
      {"/ignore 5 -ignore 5 /ignore 12", {}, {12, 5}, "/IGNORE 5 has previosly been specified\n"},
  };
  for (const Row& row : rows) {
    // Reading adds to what CONFIG already holds, so without the reset the words of one row would
    // be duplicates or clashes in the next.
    RESET_CONFIG_EDITOR();
    READ_CONFIG_TEXT(row.text);
    EXPECT_EQ(accepted_words(), row.words) << row.text;
    EXPECT_EQ(ignored_messages(), row.ignored) << row.text;
    EXPECT_EQ(problems(), row.problems) << row.text;
    // The flag and the text have to agree, with the flag set exactly when something follows the
    // header.
    EXPECT_EQ(CONFIG.problem_found, !row.problems.empty()) << row.text;
  }
}

TEST_F(ConfigEditor, TheProblemTextStopsGrowingAtItsLimit) {
  std::string text;
  // Each word yields a line of about 60 characters, so 200 of them would come to some 12,000, far
  // beyond the limit.
  for (int i = 0; i < 200; ++i) text += "/unknown_option_number_" + std::to_string(i) + " ";
  READ_CONFIG_TEXT(text);
  EXPECT_GE(CONFIG.problems.size(), 4820u);
  // The limit is a threshold and not an exact length: the line that crosses 4820 may still be
  // added, and the margin of 80 leaves room for one such line but not for two.
  EXPECT_LT(CONFIG.problems.size(), 4820u + 80u);
  EXPECT_TRUE(CONFIG.options.empty());
}

TEST_F(ConfigEditor, SuppressedMessagesKeepTheirEarlierSeverity) {
  READ_CONFIG_TEXT("/ignore 335 /ignore 300 /ignore 16");
  // Suppressing a message overwrites its severity in the message table, so the ignore node has to
  // remember the earlier one. Deleting the entry puts that value back, here SEVERITY_COMMENT for
  // 335.
  EXPECT_EQ(GET_MESSAGE_SEVERITY(335), SEVERITY_SUPPRESSED);
  EXPECT_EQ(FIND_IGNORE_NODE(335)->severity, SEVERITY_COMMENT);
  EXPECT_EQ(FIND_IGNORE_NODE(300)->severity, SEVERITY_ERROR);  // a number without a text
  EXPECT_EQ(FIND_IGNORE_NODE(16)->severity, SEVERITY_ERROR);
  DELETE_IGNORE_ENTRY(335);
  EXPECT_EQ(GET_MESSAGE_SEVERITY(335), SEVERITY_COMMENT);
  EXPECT_EQ(ignored_messages(), (std::vector<std::int32_t>{16, 300}));
  // Extensions read as warnings; the editor's own texts stand for some numbers.
  EXPECT_EQ(FORMAT_MESSAGE_ENTRY(425, "FATAL - "), "FATAL - More than 200 files on compiler command line");
  EXPECT_EQ(FORMAT_MESSAGE_ENTRY(1, "ERROR - "), "ERROR - Error in label field (statement not processed)");
  EXPECT_EQ(FORMAT_MESSAGE_ENTRY(12, ""), "??must be a parameter in this context");
}

TEST_F(ConfigEditor, TheWrittenTextKeepsTheHeaderAndPutsSixWordsToALine) {
  struct Row {
    std::string text;
    std::string written;
  };
  // The text is the header, each option followed by a blank, each /ignore entry preceded by one,
  // and two closing blanks. So an empty file gives "  ", and "/brief" alone would end in three
  // blanks. The header is everything before the first word, indentation included, which is why "#
  // site" keeps its three blanks; later comments are lost. A header without a line end gets one,
  // or the options would become part of the comment.
  const std::vector<Row> rows = {
      {"", "  "},
      {"/brief /ckc /do1 /docheck /dreal /errfail /extrefs /xref /ignore 5 /ignore 7",
       "/brief /ckc /do1 /docheck /dreal /errfail \n/extrefs /xref  /ignore 7 /ignore 5  "},
      {"/ignore 1 /ignore 2 /ignore 3 /ignore 4 /ignore 5 /ignore 6 /ignore 7",
       " /ignore 7 /ignore 6 /ignore 5 /ignore 4 /ignore 3 /ignore 2\n /ignore 1  "},
      {"# site\r\n   /Check\n# dropped\n/map /stack", "# site\r\n   /check /map   "},
      {"# only a comment", "# only a comment\n  "},
  };
  for (const Row& row : rows) {
    RESET_CONFIG_EDITOR();
    READ_CONFIG_TEXT(row.text);
    EXPECT_EQ(BUILD_OPTION_FILE_TEXT(), row.written) << row.text;
    // Building must leave the header and the lists as they were, so a second call has to give the
    // same text.
    EXPECT_EQ(BUILD_OPTION_FILE_TEXT(), row.written) << "built again: " << row.text;
  }
}

TEST_F(ConfigEditor, RowsGroupsAndIncompatibleRows) {
  // Each word must lead back to its own row, which also shows that no word stands in the table
  // twice. The search respects case, so the lower-case "/check" is not found; words read from a
  // file are put in capitals first.
  for (std::int32_t row = 0; row < OPTION_ROW_COUNT; ++row)
    EXPECT_EQ(FIND_OPTION_ROW(OPTION_ROWS[static_cast<std::size_t>(row)].word), row);
  EXPECT_EQ(FIND_OPTION_ROW("/check"), -1);
  // Groups count from 1 because a row's group number 0 means that it belongs to none.
  for (std::int32_t group = 1; group <= OPTION_GROUP_COUNT; ++group) {
    const OPTION_GROUP& pair = OPTION_GROUPS[static_cast<std::size_t>(group)];
    EXPECT_EQ(OPTION_ROWS[static_cast<std::size_t>(pair.first_member)].group, group);
    EXPECT_EQ(OPTION_ROWS[static_cast<std::size_t>(pair.second_member)].group, group);
    // Exactly one member has a nonzero default_state. The two values must differ because a
    // member's default_state also serves as the group_state that puts this member in force.
    EXPECT_NE(OPTION_ROWS[static_cast<std::size_t>(pair.first_member)].default_state, 0);
    EXPECT_EQ(OPTION_ROWS[static_cast<std::size_t>(pair.second_member)].default_state, 0);
  }
  struct Incompatible {
    std::string_view row;
    std::vector<std::string_view> rows;
  };
  // Each pair is entered from both sides: /UNDEF names /ZEROISE and /ZEROISE names /UNDEF. A
  // lookup follows the list of one row only, so a one-sided entry would make the result depend on
  // which option came first.
  for (const Incompatible& expected :
       {Incompatible{"/CHECK", {"/ONLY_UNDEF", "/WEITEK"}}, {"/FULLCHECK", {"/ONLY_UNDEF", "/WEITEK"}},
        {"/ONLY_UNDEF", {"/FULLCHECK", "/CHECK", "/UNDEF"}}, {"/UNDEF", {"/ONLY_UNDEF", "/WEITEK", "/ZEROISE"}},
        {"/WEITEK", {"/UNDEF", "/FULLCHECK", "/CHECK"}}, {"/ZEROISE", {"/UNDEF"}}, {"/MAP", {}}}) {
    std::vector<std::string_view> rows;
    // Index 0 means that the row has no incompatible rows, as with /MAP. Any other index is the
    // start of a run in INCOMPATIBLE_ROWS that a negative entry ends.
    auto index = static_cast<std::size_t>(OPTION_ROWS[static_cast<std::size_t>(FIND_OPTION_ROW(expected.row))].incompatibility_index);
    for (; index != 0 && INCOMPATIBLE_ROWS[index] >= 0; ++index)
      rows.push_back(OPTION_ROWS[static_cast<std::size_t>(INCOMPATIBLE_ROWS[index])].word);
    EXPECT_EQ(rows, expected.rows) << expected.row;
  }
  // A group member is on while it is in force; the direction says which rows are looked at.
  READ_CONFIG_TEXT("/weitek /zeroise");
  EXPECT_EQ(ROW_STATE(FIND_OPTION_ROW("/WEITEK")), ROW_ON);
  EXPECT_EQ(ROW_STATE(FIND_OPTION_ROW("/NOWEITEK")), ROW_OFF);
  // The list of /UNDEF is /ONLY_UNDEF, /WEITEK, /ZEROISE. The first is off and is passed over; the
  // other two are on, and the earlier one is the answer. None of the rows listed for /ONLY_UNDEF
  // is on, hence the -1 below.
  EXPECT_EQ(FIND_INCOMPATIBLE_ROW(FIND_OPTION_ROW("/UNDEF"), 1), FIND_OPTION_ROW("/WEITEK"));
  EXPECT_EQ(FIND_INCOMPATIBLE_ROW(FIND_OPTION_ROW("/UNDEF"), 0), -1);
  EXPECT_EQ(FIND_INCOMPATIBLE_ROW(FIND_OPTION_ROW("/ONLY_UNDEF"), 1), -1);
}

TEST_F(ConfigEditor, ApplyingARowBringsTheWordsInLine) {
  struct Row {
    std::string text;
    std::string row;   // switched to the other state (a group: its other member comes into force)
    std::string written;
  };
  const std::vector<Row> rows = {
      {"", "/BRIEF", "/brief   "},
      {"/brief /map", "/BRIEF", "/map   "},
      {"/check", "/CHECK", "  "},          // the group's default writes nothing
      {"/nocheck", "/CHECK", "/check   "},  // the other member's word goes
      {"/ints", "/INTL", "  "},
      {"", "/LOGL", "/logl   "},
  };
  for (const Row& row : rows) {
    RESET_CONFIG_EDITOR();
    READ_CONFIG_TEXT(row.text);
    // The state is changed first and the word list brought in line afterwards, since
    // APPLY_ROW_TO_LIST works from the state it finds. For "/nocheck" with row /CHECK the member
    // in force is /NOCHECK, so /CHECK becomes the other one, and its word replaces "/nocheck".
    std::int32_t number = FIND_OPTION_ROW(row.row);
    std::int16_t group = OPTION_ROWS[static_cast<std::size_t>(number)].group;
    if (group != 0) {
      const OPTION_GROUP& pair = OPTION_GROUPS[static_cast<std::size_t>(group)];
      std::int32_t other = MEMBER_IN_FORCE(group) == pair.first_member ? pair.second_member : pair.first_member;
      // A group has a single state for both members, which is set to the default_state of the
      // member that is to come into force. Rows outside a group have a state of their own in
      // row_state.
      CONFIG.group_state[static_cast<std::size_t>(group)] = OPTION_ROWS[static_cast<std::size_t>(other)].default_state;
    } else {
      std::int32_t& state = CONFIG.row_state[static_cast<std::size_t>(number)];
      state = state == ROW_ON ? ROW_OFF : ROW_ON;
    }
    APPLY_ROW_TO_LIST(number);
    EXPECT_EQ(BUILD_OPTION_FILE_TEXT(), row.written) << row.text << " " << row.row;
  }
}

TEST_F(ConfigEditor, TheOptionsDialogTogglesAndSaves) {
  // With an empty file the groups show the member in force; "Cancel" takes a toggle back.
  edit("", {"config", "1!", "2!", "cancel", "config"});
  const platform::DialogView& options = dialogs->last("Configure compiler options");
  ASSERT_EQ(options.list.size(), 44u);
  auto shows = [&options](const std::string& text) {
    return std::find(options.list.begin(), options.list.end(), text) != options.list.end();
  };
  for (const char* text : {"/INTL  (..ON...)", "/OFFSET  (..ON...)", "/WARN73  (..ON...)", "/NOCHECK  (..ON...)",
                           "/LOGS  (..ON...)", "/LINK  (..ON...)", "/BRIEF  (..off..)", "/NOANSI  (..off..)"})
    EXPECT_TRUE(shows(text)) << text;
  // Commands count entries from 1 and the list from 0: this is the entry that "1!" switched on
  // before the cancel.
  EXPECT_EQ(options.list[0], "/BRIEF  (..off..)");

  struct Row {
    std::string file;
    std::vector<std::string> commands;
    std::string written;
  };
  // The closing blanks show whether a save took place: saving an empty configuration writes "  ",
  // so the "" of the last row means that the file was not touched. "cancel" inside the options
  // dialog drops the toggles only, and the "save" after it still writes /zeroise.
  const std::vector<Row> rows = {
      {"", {"config", "1", "toggle", "end", "save", "end"}, "/brief   "},
      {"# mine\n/brief", {"config", "1!", "end", "save", "end"}, "# mine\n  "},
      {"/brief", {"config", "1!", "1!", "end", "save", "end"}, "/brief   "},
      {"/zeroise", {"config", "1!", "cancel", "save", "end"}, "/zeroise   "},
      {"", {"config", "2!", "end", "config", "2!", "end", "save", "end"}, "  "},  // /CHECK on, then off
      {"", {"config", "1!", "end", "cancel"}, ""},  // nothing is written without "Save"
  };
  for (const Row& row : rows) {
    RESET_CONFIG_EDITOR();
    EXPECT_EQ(edit(row.file, row.commands), row.written) << row.file << " / " << row.commands.size();
  }
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ConfigEditor, AnIncompatibleOrIgnoreToggleIsRefused) {
  // Entry 18 is "/IGNORE", which needs a message number.
  std::string written = edit("/only_undef", {"config", "2", "toggle", "18!", "end", "save", "end"});
  EXPECT_EQ(written, "/only_undef   ");
  EXPECT_EQ(boxes.shown, (std::vector<std::string>{"ERROR: /CHECK is incompatible with /ONLY_UNDEF\n",
                                                   "ERROR: Messages are suppressed in the Compiler Messages dialog.\n"}));
  EXPECT_EQ(dialogs->last("Configure compiler options").list[1], "/NOCHECK  (..ON...)");
}

TEST_F(ConfigEditor, TheMessagesDialogSuppressesAndRestores) {
  edit("", {"compiler messages", "config"});
  const platform::DialogView& full = dialogs->last("Configure compiler message");
  // The number is padded to four places. Message 1 is entry 1, and the rows below likewise pick
  // messages 7, 16 and 68 by their numbers.
  EXPECT_EQ(full.list[0], "1   ) ERROR - Error in label field (statement not processed)");
  EXPECT_NE(std::find(full.list.begin(), full.list.end(),
                      "335 ) COMMENT - ?? is a rude word even in a Fortran program"),
            full.list.end());

  edit("", {"compiler messages (short)", "config"});
  for (const std::string& item : dialogs->last("Configure compiler message").list)
    EXPECT_TRUE(item.find(") WARNING - ") != std::string::npos || item.find(") COMMENT - ") != std::string::npos)
        << item;

  struct Row {
    std::string file;
    std::vector<std::string> commands;
    std::string written;
  };
  // Message 7 is fatal, 16 an error, 68 an extension.
  const std::vector<Row> rows = {
      {"", {"compiler messages", "config", "16", "suppress", "end", "save", "end"}, " /ignore 16  "},
      {"", {"compiler messages", "config", "16", "suppress", "warning", "end", "save", "end"}, "  "},
      {"", {"compiler messages", "config", "7", "suppress", "end", "save", "end"}, "  "},
      {"", {"compiler messages", "config", "16", "suppress", "cancel", "save", "end"}, "  "},
      {"/ignore 68", {"compiler messages", "config", "68", "error", "end", "save", "end"}, "  "},
      {"/ignore 68", {"compiler messages", "config", "68", "error", "suppress", "error", "end", "save", "end"}, "  "},
  };
  for (const Row& row : rows) {
    RESET_CONFIG_EDITOR();
    EXPECT_EQ(edit(row.file, row.commands), row.written) << row.commands[3] << " " << row.commands[4];
  }
  RESET_CONFIG_EDITOR();
  // The script stops with the dialog open, so the last view is the one right after the refusal:
  // the entry still reads FATAL and the description gives the reason.
  edit("", {"compiler messages", "config", "7", "suppress"});
  const platform::DialogView& fatal = dialogs->last("Configure compiler message");
  EXPECT_EQ(fatal.list[6], "7   ) FATAL - Compiler symbol table overflow - routine is too complex");
  EXPECT_EQ(fatal.description, "A Fatal error message must not be suppressed with /IGNORE.");
}

TEST_F(ConfigEditor, TheDisplayDialogDeletesWhatIsConfigured) {
  std::string written =
      edit("/check /brief /ignore 335", {"display", "config", "1!", "3", "delete", "end", "compiler options", "config", "end",
                                          "save", "end"});
  EXPECT_EQ(written, "/brief   ");
  // With /CHECK gone its group falls back to /NOCHECK, and message 335 gets back the severity it
  // had before it was suppressed.
  EXPECT_EQ(dialogs->last("Configure compiler options").list[1], "/NOCHECK  (..ON...)");
  EXPECT_EQ(GET_MESSAGE_SEVERITY(335), SEVERITY_COMMENT);
  const platform::DialogView& shown = dialogs->last("Configured options");
  EXPECT_EQ(shown.list[0], "/CHECK                        ( *** to delete *** )");
  EXPECT_EQ(shown.description, "COMMENT - ?? is a rude word even in a Fortran program");

  // No reset stands between the two runs, so the expected list also requires that /BRIEF from the
  // first run does not carry over.
  edit("", {"display", "config", "1!"});
  EXPECT_EQ(dialogs->last("Configured options").list,
            (std::vector<std::string>{"*** No Option available ***"}));
}

TEST_F(ConfigEditor, SavingChecksTheNameAndKeepsTheFileWhole) {
  std::string other = (directory.path() / "other.OPT").string();
  // "save" asks for a file name, "=" replaces the name offered and "end" confirms it. The .txt
  // name is refused and the question stays open for the next one. The extension may be in either
  // case, and saving under another name leaves the file that was read unchanged.
  std::string written = edit("# kept\n/map", {"config", "1!", "end", "save", "=" + (directory.path() / "x.txt").string(),
                                              "end", "=" + other, "end"});
  EXPECT_EQ(written, "# kept\n/map");
  EXPECT_EQ(test_support::read_file(other), "# kept\n/map /brief   ");
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_NE(boxes.shown[0].find("File must have .OPT extension"), std::string::npos);

  // A file that cannot be written is reported; the run then fails and the old file stays.
  boxes.shown.clear();
  std::string missing = (directory.path() / "no" / "such.opt").string();
  edit("/map", {"config", "1!", "end", "save", "=" + missing, "end", "cancel", "cancel"}, 1);
  ASSERT_EQ(boxes.shown.size(), 1u);
  // Only the beginning is compared; what follows the first line of the text is left open.
  EXPECT_EQ(boxes.shown[0].rfind("Error in opening file: File : " + missing + "\n", 0), 0u);
  // Neither the successful save nor the failed one may leave a file with ".new" in its name
  // behind.
  for (const auto& entry : std::filesystem::directory_iterator(directory.path()))
    EXPECT_EQ(entry.path().string().find(".new"), std::string::npos) << entry.path();
}

}  // namespace
