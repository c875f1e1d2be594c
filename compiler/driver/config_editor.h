// The configuration editor ("korvo /config"): it reads the option file
// "korvo.opt", removes what it cannot accept (and says why), lets the user
// change the options and the severities of messages in dialogs, and writes
// the file back. It knows only the words that may stand in the option file,
// in the slash form with capital letters ("/CHECK"), and "/IGNORE" entries
// followed by a message number.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>

#include "compiler/driver/config_text_stream.h"

namespace korvo {

inline constexpr int OPTION_ROW_COUNT = 63;
inline constexpr int OPTION_GROUP_COUNT = 17;
inline constexpr int EDITOR_MESSAGE_COUNT = 450;

// A word the editor knows. Rows without a group are off in state 1 and on
// in any other state; their default is the state that writes nothing. A
// group pairs two words that exclude each other: its first member has a
// non-zero default, its second member the default 0, and the group's state
// is the default of the member in force.
struct OPTION_ROW {
  std::string_view word;
  std::int16_t group;  // 0: none, else 1 to 17
  std::int32_t incompatibility_index;  // 0: none, else where its list starts in INCOMPATIBLE_ROWS
  std::int32_t default_state;
  std::string_view description;
};
extern const std::array<OPTION_ROW, OPTION_ROW_COUNT> OPTION_ROWS;
// Lists of rows that must not be on together with the row whose list it
// is, each ended by -1.
extern const std::array<std::int32_t, 21> INCOMPATIBLE_ROWS;

struct OPTION_GROUP {
  std::int16_t first_member;
  std::int16_t second_member;
  std::int32_t default_state;  // the state that writes nothing to the file
};
// Indexed by group number; entry 0 is unused.
extern const std::array<OPTION_GROUP, OPTION_GROUP_COUNT + 1> OPTION_GROUPS;

// Row states.
inline constexpr std::int32_t ROW_OFF = 1;
inline constexpr std::int32_t ROW_ON = 2;

// Message severities of the editor's copy of the message texts, by letter
// of "WCAFIE".
enum SeverityCode : std::int32_t {
  SEVERITY_WARNING = 0,
  SEVERITY_COMMENT = 1,
  SEVERITY_EXTENSION = 2,
  SEVERITY_FATAL = 3,
  SEVERITY_SUPPRESSED = 4,
  SEVERITY_ERROR = 5,
};

struct CONFIG_OPTION_NODE {
  std::string word;  // at most 48 characters
  bool accepted = false;
  bool from_file = false;
  bool marked_for_deletion = false;
};

struct IGNORE_NODE {
  std::int32_t message;   // the message number
  std::int32_t severity;  // its severity before it was suppressed
};

struct ConfigEditorState {
  std::array<std::int32_t, OPTION_ROW_COUNT> row_state{};
  std::array<std::int32_t, OPTION_GROUP_COUNT + 1> group_state{};
  std::list<CONFIG_OPTION_NODE> options;  // in file order, then in order of adding
  std::list<IGNORE_NODE> ignores;         // newest first
  // EDITOR_MESSAGE_COPY: every text begins with "*" and its severity letter;
  // entry 0 is unused and a number without a text has an empty one.
  std::array<std::string, EDITOR_MESSAGE_COUNT + 1> messages;
  std::string path;     // the option file
  TEXT_STREAM file;     // the text read, and later the text to write
  std::optional<std::size_t> header_end;  // CONFIG_HEADER_END: the first word's place, none without words
  std::size_t kept_length = 0;             // what is written again unchanged before the words
  std::string problems;
  bool problem_found = false;
  bool save_failed = false;  // the last attempt to save failed
};
extern ConfigEditorState CONFIG;

// Everything back to the start of an editor run: rows and groups at their
// defaults, no option words, no suppressed messages, the message texts
// as the compiler has them.
void RESET_CONFIG_EDITOR();

// Runs the editor on the option file; answers the exit status: 0, or 1
// when the file could not be read or the last attempt to save it failed.
std::int32_t RUN_CONFIGURATOR(const std::string& option_file);

// Reads the words of an option file's text into the lists, then checks
// them; the problems found are collected in CONFIG.problems.
void READ_CONFIG_TEXT(std::string text);
void VALIDATE_CONFIG_LIST();

// The row of a word ("/CHECK"), -1 when there is none.
std::int32_t FIND_OPTION_ROW(std::string_view word);
// ROW_ON when the row is in force, else ROW_OFF.
std::int32_t ROW_STATE(std::int32_t row);
// The first row on the incompatibility list of `row` that is on, -1 for
// none. Direction 0 looks only when `row` is on, direction 1 only when it
// is off and about to be switched on.
std::int32_t FIND_INCOMPATIBLE_ROW(std::int32_t row, int direction);
// The member of a group that is in force.
std::int32_t MEMBER_IN_FORCE(std::int32_t group);

// Brings the option words in line with the state of a row (or its group).
void APPLY_ROW_TO_LIST(std::int32_t row);
// The row, or its group, back to the state that writes nothing.
void RESET_ROW_TO_DEFAULT(std::int32_t row);

CONFIG_OPTION_NODE* FIND_CONFIG_NODE(std::string_view word);
CONFIG_OPTION_NODE& ADD_CONFIG_NODE(std::string_view word);
void REMOVE_CONFIG_NODE(const CONFIG_OPTION_NODE* node);
// Marks (or unmarks) the node of a word to be deleted when the file is written.
void SET_NODE_DELETION(std::string_view word, bool mark);

// The message texts as the compiler has them, in the editor's form.
void RESET_EDITOR_MESSAGES();
std::int32_t GET_MESSAGE_SEVERITY(std::int32_t message);
void SET_MESSAGE_SEVERITY(std::int32_t message, std::int32_t code);
// The message has a text of its own in the catalogue.
bool MESSAGE_HAS_TEXT(std::int32_t message);
// "WARNING - " and so on: the word shown before a text of severity `code`.
std::string_view SEVERITY_WORD(std::int32_t code);
// A message's text as the dialogs show it: `word`, then the text after its
// severity prefix with the inserts shown as "??".
std::string FORMAT_MESSAGE_ENTRY(std::int32_t message, std::string_view word);
// The suppressed message's node, none when it has none.
IGNORE_NODE* FIND_IGNORE_NODE(std::int32_t message);
// The message gets back the severity it had before it was suppressed and
// its node goes.
void DELETE_IGNORE_ENTRY(std::int32_t message);

// The text to write: the kept header, then the option words and the
// "/ignore" entries, six to a line.
std::string BUILD_OPTION_FILE_TEXT();
// Writes the file text under `name` (through a temporary file beside it,
// so that the old file stays whole when writing fails). Answers an empty
// text, or the reason of the failure.
std::string WRITE_OPTION_FILE(const std::string& name);

// A message box of the editor's own: exclamation icon, in the foreground.
void CFG_MESSAGE_BOX(std::string_view text, std::string_view caption);

}  // namespace korvo
