/*
 * Edits a file of compiler options through lists held in the global CONFIG. RUN_CONFIGURATOR
 * resets that state, reads the file, splits its text into option words and ignored message
 * numbers, drops words that are unknown, repeated or in conflict, shows the problems and opens the
 * main dialog. Two views have to agree: row and group states say which options are in force, the
 * option list says which words go to the file, and APPLY_ROW_TO_LIST carries a changed state into
 * the list. Saving rebuilds the text behind the kept header and swaps it in through a temporary
 * file.
 */
#include "compiler/driver/config_editor.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "compiler/driver/config_dialogs.h"
#include "platform/files.h"
#include "platform/user_interface.h"

namespace korvo {

ConfigEditorState CONFIG;

// clang-format off
const std::array<OPTION_ROW, OPTION_ROW_COUNT> OPTION_ROWS = {{
    {"/ANSI", 0, 0, 0, "Checks that the source conforms to the ANSI standard."},
    {"/BRIEF", 0, 0, 1, "Output errors in BRIEF format."},
    {"/CHECK", 5, 1, 1, "Causes code to be planted to enable run-time checking. Also implies /DEBUG."},
    {"/CKC", 0, 0, 1, "Generate C_EXTERNAL routine with __C appended to name."},
    {"/DCLVAR", 3, 0, 1, "Causes the compiler to report an error for all undeclared names. /DCLVAR 1 allows undeclared INTRINSIC and EXTERNAL names."},
    {"/DELOBJ_ON_ERROR", 0, 0, 1, "Delete object file if error occurs during compilation."},
    {"/DO1", 0, 0, 1, "Causes DO loops to be executed at least once."},
    {"/DOCHECK", 0, 0, 1, "Causes a run-time fail if zero-trip DO-loop is executed."},
    {"/DREAL", 0, 0, 1, "Enables the automatic generation of DOUBLE PRECISION and DOUBLE COMPLEX for all REAL and COMPLEX and intrinsic funtions."},
    {"/DYNM", 7, 0, 0, "Use stack for storage of local variables and arrays."},
    {"/ENTRY_UND", 13, 0, 1, "entry_und"},
    {"/ERRFAIL", 0, 0, 1, "Causes a hard fail at the first error encountered in the file."},
    {"/ERROR_NUMBERS", 14, 0, 1, "Error messages are accompanied by their error number. This number can be used with /IGNORE."},
    {"/EXT_UND", 12, 0, 1, "ext_und"},
    {"/EXTREFS", 0, 0, 1, "As for /MAP except that the output is resticted to external references (subroutine, function and common block names)."},
    {"/FULLCHECK", 0, 4, 1, "Implies /CHECK and, in addition, array elements are checked individually."},
    {"/FULLDCLVAR", 0, 0, 0, "Synonym for /DCLVAR"},
    {"/FULLMAP", 0, 0, 1, "Implies /MAP but includes unreference variables."},
    {"/FULLXREF", 0, 0, 1, "Implies /XREF and, in addition, includes a cross-reference map of all unreferenced COMMON variables."},
    {"/HARDFAIL", 0, 0, 1, "Accepted for compatibility: this compiler does not use it."},
    {"/IGNORE", 0, 0, 1, "Allows suppression of any compilation error, warning or comment."},
    {"/IMPLICIT_NONE", 0, 0, 1, "Demands that all variables have an explicit type."},
    {"/INTL", 1, 0, 2, "Long integer default setting rather than short."},
    {"/INTS", 1, 0, 0, "Short integer default setting rather than long."},
    {"/LINK", 16, 0, 0, "Compile and Link."},
    {"/LOGL", 6, 0, 1, "Long logical data default setting rather that short."},
    {"/LOGS", 6, 0, 0, "Short logical data default setting rather that long."},
    {"/MAP", 4, 0, 1, "Compiler-time map option."},
    {"/NO_COMMENTS", 0, 0, 1, "Suppresses comment messages. /SILENT suppress both warnings and comments."},
    {"/NO_ENTRY_UND", 13, 0, 0, "no_entry_und"},
    {"/NO_ERROR_NUMBERS", 14, 0, 0, "Turn off output of error numbers with the error messages."},
    {"/NO_FLOATING_TRACKING", 0, 0, 1, "Turns off register tracking for floating point values. Register tracking is one of the default optimisation processes."},
    {"/NO_PERSIST", 2, 0, 0, "Compilation with errors will fail as if control break had been pressed."},
    {"/NO_UND_EXT", 12, 0, 0, "no_und_ext"},
    {"/NO_WARN73", 15, 0, 0, "Suppresses warning for characters appearing in columns 73 and beyond in the source file."},
    {"/NO_WARNINGS", 0, 0, 1, "Suppresses warning and comment messages (equivalent to /SILENT)."},
    {"/NO_WIDE_SOURCE", 17, 0, 0, "Use the 72 column limit for a fortran line."},
    {"/NOANSI", 0, 0, 1, "Does not conform to ANSI standard, allowing FORTRAN extensions."},
    {"/NOCHECK", 5, 0, 0, "Turn of checking facility."},
    {"/NODCLVAR", 3, 0, 0, "Ignores all undeclared names."},
    {"/NOLINK", 16, 0, 1, "Compile only. Synonym for /C."},
    {"/NOLIST", 0, 0, 1, "No listing file is generated."},
    {"/NOMAP", 4, 0, 0, "No map generated."},
    {"/NOOFFSET", 8, 0, 0, "Suppresses the output of address offsets on the source listing."},
    {"/NOPAGETHROW", 9, 0, 0, "Compilation listing is continuous without any pagethrow."},
    {"/NOSILENT", 10, 0, 0, "Output warning and comment messages."},
    {"/NOWEITEK", 11, 0, 0, "Does not generate Weitek coprocessor code."},
    {"/OFFSET", 8, 0, 2, "Output address offsets on the source listing."},
    {"/OLDARRAYS", 0, 0, 1, "Allows array subscript checking to be used with array arguments whose corresponding dummy argument is declared with a last subcript of 1."},
    {"/ONLY_UNDEF", 0, 7, 1, "Implies /UNDEF without /CHECK. It can be useful with programs that do not strictly follow Fortran rules but want undefined variable checking."},
    {"/PAGETHROW", 9, 0, 1, "Causes each program unit in the compilation listing to be printed at the top of a new page."},
    {"/PERSIST", 2, 0, 1, "Compilation ends normally even after an error so that multiple compilations in a .BAT file will continue."},
    {"/SAVE", 7, 0, 1, "Do not use the stack for storage of local variables and arrays."},
    {"/SILENT", 10, 0, 1, "Suppress warning and comment messages. /NO_COMMENT suppresses only comments."},
    {"/SPECIAL_CONCAT", 0, 0, 1, "Allows concatenation of overlaping character strings."},
    {"/STATISTICS", 0, 0, 1, "Print the number of lines compiled and the compilation speed on the screen."},
    {"/UNDEF", 0, 11, 1, "Implies /CHECK and also causes code to be planted to trap undefined variables or array elements at run-time."},
    {"/WARN73", 15, 0, 2, "Enable warning for characters appearing in columns 73 and beyond in the source file."},
    {"/WEITEK", 11, 15, 1, "Causes the compiler to generate code that will use the Weitek 1167, 3167 and 4167 coprocessors."},
    {"/WIDE_SOURCE", 17, 0, 1, "Increase the 72 column limit of a fortran line to 160."},
    {"/WINDOWS", 0, 0, 1, "Make it a panewin program."},
    {"/XREF", 0, 0, 1, "Generates a cross-reference listing."},
    {"/ZEROISE", 0, 19, 1, "All static variables and arrays set to zero at start of execution."},
}};

// CHECK at 1, FULLCHECK at 4, ONLY_UNDEF at 7, UNDEF at 11, WEITEK at 15, ZEROISE at 19.
const std::array<std::int32_t, 21> INCOMPATIBLE_ROWS = {
    -1,
    49, 58, -1,
    49, 58, -1,
    15, 2, 56, -1,
    49, 58, 62, -1,
    56, 15, 2, -1,
    56, -1,
};

// Members are positions in OPTION_ROWS, so a row inserted there shifts the numbers here and in
// INCOMPATIBLE_ROWS. In {22, 23, 2} a non-zero state puts row 22, /INTL, in force, state 0 puts
// row 23, /INTS, in force, and state 2 needs no word in the file.
const std::array<OPTION_GROUP, OPTION_GROUP_COUNT + 1> OPTION_GROUPS = {{
    {-1, -1, 0},
    {22, 23, 2},  // /INTL /INTS
    {51, 32, 0},  // /PERSIST /NO_PERSIST
    {4, 39, 0},   // /DCLVAR /NODCLVAR
    {27, 42, 0},  // /MAP /NOMAP
    {2, 38, 0},   // /CHECK /NOCHECK
    {25, 26, 0},  // /LOGL /LOGS
    {52, 9, 0},   // /SAVE /DYNM
    {47, 43, 2},  // /OFFSET /NOOFFSET
    {50, 44, 0},  // /PAGETHROW /NOPAGETHROW
    {53, 45, 0},  // /SILENT /NOSILENT
    {58, 46, 0},  // /WEITEK /NOWEITEK
    {13, 33, 0},  // /EXT_UND /NO_UND_EXT
    {10, 29, 0},  // /ENTRY_UND /NO_ENTRY_UND
    {12, 30, 0},  // /ERROR_NUMBERS /NO_ERROR_NUMBERS
    {57, 34, 2},  // /WARN73 /NO_WARN73
    {40, 24, 0},  // /NOLINK /LINK
    {59, 36, 0},  // /WIDE_SOURCE /NO_WIDE_SOURCE
}};
// clang-format on

namespace {

constexpr std::size_t NODE_WORD_LENGTH = 48;
// Tested before a line is added, so the text can exceed this by part of one line.
constexpr std::size_t PROBLEM_TEXT_LIMIT = 4820;
constexpr std::size_t HASH_BUCKETS = 127;
constexpr int ITEMS_PER_LINE = 6;

#ifdef _WIN32
constexpr bool HOST_WRITES_CARRIAGE_RETURNS = true;
#else
constexpr bool HOST_WRITES_CARRIAGE_RETURNS = false;
#endif

// Chains of rows by the hash of their words, each row at the front of its
// chain in row order.
struct OptionHash {
  std::array<std::int32_t, HASH_BUCKETS> head;
  std::array<std::int32_t, OPTION_ROW_COUNT> next;
};

// '/' is 47 and counts as -1, wrapping around in the unsigned sum: "/DO1" gives -1 + 20 + 31 + 1 =
// 51, so bucket 51. The order of the letters has no influence, so words with equal buckets can
// still differ.
std::size_t hash_bucket(std::string_view text) {
  std::uint32_t sum = 0;
  for (char c : text) sum += static_cast<std::uint32_t>(static_cast<unsigned char>(c)) - 48u;
  return sum % HASH_BUCKETS;
}

const OptionHash& option_hash() {
  static const OptionHash hash = [] {
    OptionHash built;
    built.head.fill(-1);
    for (std::int32_t row = 0; row < OPTION_ROW_COUNT; ++row) {
      std::size_t bucket = hash_bucket(OPTION_ROWS[static_cast<std::size_t>(row)].word);
      // The old head has to become this row's successor before the row takes its place, or the
      // rest of the chain would be lost.
      built.next[static_cast<std::size_t>(row)] = built.head[bucket];
      built.head[bucket] = row;
    }
    return built;
  }();
  return hash;
}

const OPTION_ROW& row_of(std::int32_t row) { return OPTION_ROWS[static_cast<std::size_t>(row)]; }
// Counts only for rows without a group; ROW_STATE takes a grouped row's state from group_state.
std::int32_t& state_of_row(std::int32_t row) { return CONFIG.row_state[static_cast<std::size_t>(row)]; }
std::int32_t& state_of_group(std::int32_t group) { return CONFIG.group_state[static_cast<std::size_t>(group)]; }

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A word of the file as the editor knows it: capitals, "/" for a leading "-".
std::string option_form(std::string word) {
  word = upper(std::move(word));
  if (!word.empty() && word[0] == '-') word[0] = '/';
  return word;
}

// Each "%s" takes `first` and then moves `second` into its place, so a format can hold two
// different inserts. The flag is set before the length test, so a problem whose text no longer
// fits still counts as found.
void add_problem(std::string_view format, std::string_view first, std::string_view second = {}) {
  CONFIG.problem_found = true;
  if (CONFIG.problems.size() >= PROBLEM_TEXT_LIMIT) return;
  std::string line;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format.substr(i, 2) == "%s") {
      line += first;
      first = second;
      ++i;
    } else {
      line += format[i];
    }
  }
  CONFIG.problems += line;
}

// Looking only at accepted nodes keeps the node under test from matching itself and lets the
// earlier of two equal or opposed words win.
bool accepted_node_with(std::string_view word) {
  return std::any_of(CONFIG.options.begin(), CONFIG.options.end(),
                     [word](const CONFIG_OPTION_NODE& node) { return node.accepted && node.word == word; });
}

// Takes an "/IGNORE" entry whose number is `word`. Answers the word to go on
// with when it was an option word in place of the number.
std::optional<std::string> read_ignore_number(const std::string& word) {
  if (word[0] == '-' || word[0] == '/') {
    add_problem("Missing message number after /IGNORE, found [%s]\n", word);
    return word;
  }
  // Text without leading digits gives 0 and so counts as invalid, while "12X" is taken as 12.
  std::int32_t number = std::atoi(word.c_str());
  if (number < 1 || number > EDITOR_MESSAGE_COUNT) {
    add_problem("Invalid /IGNORE message number [%s] found\n", word);
  } else if (FIND_IGNORE_NODE(number)) {
    // A second entry would take "suppressed" as the message's own severity.
    add_problem("%s has previosly been specified\n", "/IGNORE " + std::to_string(number));
  } else {
    // The severity has to be read before the next line overwrites it, since DELETE_IGNORE_ENTRY
    // restores it from this node. Message 318 starts with "*F", so the node keeps 3 and the text
    // then starts with "*I".
    CONFIG.ignores.push_front({number, GET_MESSAGE_SEVERITY(number)});
    SET_MESSAGE_SEVERITY(number, SEVERITY_SUPPRESSED);
  }
  return std::nullopt;
}

void read_words() {
  TEXT_STREAM& stream = CONFIG.file;
  for (;;) {
    STREAM_SKIP_SPACES(stream);
    if (stream.at_end) return;
    if (stream.text[stream.cursor] == '#') {
      STREAM_SKIP_LINE(stream);
      continue;
    }
    // Set once, at the first word, even if that word is rejected later. What stands before it is
    // written back unchanged; comments further on are skipped and leave no node to write them
    // from.
    if (!CONFIG.header_end) CONFIG.header_end = stream.cursor;
    std::string word = option_form(*STREAM_READ_WORD(stream));
    // An option word found in place of the number is not lost but goes on as the current word.
    // "/IGNORE /IGNORE 73" reports the first entry and takes 73 for the second. When a number was
    // dealt with, `word` is still "/IGNORE" and no option node is made.
    while (word == "/IGNORE") {
      std::optional<std::string> number = STREAM_READ_WORD(stream);
      if (!number) {
        add_problem("Missing message number after /IGNORE, unexpected end of file\n", {});
        return;
      }
      std::optional<std::string> instead = read_ignore_number(upper(*number));
      if (!instead) break;
      word = option_form(*instead);
    }
    if (word == "/IGNORE") continue;
    CONFIG_OPTION_NODE node;
    node.word = word.substr(0, NODE_WORD_LENGTH);
    node.from_file = true;
    CONFIG.options.push_back(std::move(node));
  }
}

// Checks one node not yet accepted; answers false when it is to go.
bool check_node(CONFIG_OPTION_NODE& node) {
  std::int32_t row = FIND_OPTION_ROW(node.word);
  // /NO_LINK has no row of its own. Rewriting the node lets the duplicate test and the saved file
  // use the one spelling, /NOLINK.
  if (row < 0 && node.word == "/NO_LINK") {
    node.word = "/NOLINK";
    row = FIND_OPTION_ROW(node.word);
  }
  if (row < 0) {
    add_problem("*** Unrecognised option %s is removed\n", node.word);
    return false;
  }
  if (accepted_node_with(node.word)) {
    add_problem("%s has previosly been specified\n", node.word);
    return false;
  }
  const OPTION_ROW& option = row_of(row);
  std::int32_t* state = &state_of_row(row);
  // What the state goes back to on a conflict: ROW_OFF for an ungrouped row, else the group's
  // earlier state, which is read below before it is overwritten.
  std::int32_t remembered = ROW_OFF;
  if (option.group != 0) {
    const OPTION_GROUP& group = OPTION_GROUPS[static_cast<std::size_t>(option.group)];
    // In a group only the second member has default 0, so 0 makes the first member the opposite:
    // /NOMAP leads to /MAP.
    std::string_view complement = row_of(option.default_state == 0 ? group.first_member : group.second_member).word;
    if (accepted_node_with(complement)) {
      add_problem("%s is the complement of %s, which had been specified.\n", node.word, complement);
      add_problem("%s is removed.\n", node.word);
      return false;
    }
    state = &state_of_group(option.group);
    remembered = *state;
    *state = option.default_state;
  } else {
    *state = ROW_ON;
  }
  // The state has to be set first, as direction 0 answers -1 for a row that is off. With /UNDEF
  // accepted, /WEITEK sets group 11 to 1, its list from index 15 finds row 56 on, and the group
  // goes back to 0 while the word is removed.
  std::int32_t incompatible = FIND_INCOMPATIBLE_ROW(row, 0);
  if (incompatible >= 0) {
    add_problem("%s is not compatible with %s and is therefore removed\n", node.word, row_of(incompatible).word);
    *state = remembered;
    return false;
  }
  node.accepted = true;
  return true;
}

// The node keeps its word in the file: unmarked, or added when it has none.
void keep_word(std::string_view word) {
  if (CONFIG_OPTION_NODE* node = FIND_CONFIG_NODE(word)) node->marked_for_deletion = false;
  else ADD_CONFIG_NODE(word);
}

// The word leaves the file: a node read from the file is marked, one added
// in this run goes.
void drop_word(std::string_view word) {
  CONFIG_OPTION_NODE* node = FIND_CONFIG_NODE(word);
  if (!node) return;
  // A marked node stays in the list, so keep_word can give the word its old place back;
  // BUILD_OPTION_FILE_TEXT passes over it meanwhile.
  if (node->from_file) node->marked_for_deletion = true;
  else REMOVE_CONFIG_NODE(node);
}

// Answers an empty string on success, else the reason. `text` may already hold part of the file
// when a read fails, so the answer has to be looked at first.
std::string read_whole_file(const std::string& path, std::string& text) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return platform::UNIXERR(EISDIR);
  platform::Unit unit = platform::CLOSED_UNIT;
  int status = platform::OPENR(path, unit);
  if (status != 0) return platform::UNIXERR(status);
  char buffer[8192];
  for (;;) {
    std::size_t count = 0;
    status = platform::READF(unit, buffer, sizeof buffer, count);
    // Status 0 with a count of 0 is the end of the file. An error also ends the loop, and its
    // status is kept until the unit is closed.
    if (status != 0 || count == 0) break;
    text.append(buffer, count);
  }
  platform::CLOSEF(unit);
  return status == 0 ? std::string() : platform::UNIXERR(status);
}

}  // namespace

void RESET_CONFIG_EDITOR() {
  for (std::int32_t row = 0; row < OPTION_ROW_COUNT; ++row) state_of_row(row) = row_of(row).default_state;
  for (std::int32_t group = 1; group <= OPTION_GROUP_COUNT; ++group)
    state_of_group(group) = OPTION_GROUPS[static_cast<std::size_t>(group)].default_state;
  CONFIG.options.clear();
  CONFIG.ignores.clear();
  // Rebuilding the texts undoes the suppressions, so the ignore list can be cleared without
  // restoring severities one by one.
  RESET_EDITOR_MESSAGES();
  STREAM_INIT(CONFIG.file, {}, !HOST_WRITES_CARRIAGE_RETURNS);
  CONFIG.header_end.reset();
  CONFIG.kept_length = 0;
  CONFIG.problems = "Inconsistencies found in configuration file.\n\n";
  CONFIG.problem_found = false;
  CONFIG.save_failed = false;
  RESET_CONFIG_DIALOGS();
}

// Appends to the lists without clearing them, so RESET_CONFIG_EDITOR has to run first.
void READ_CONFIG_TEXT(std::string text) {
  STREAM_INIT(CONFIG.file, std::move(text), !HOST_WRITES_CARRIAGE_RETURNS);
  CONFIG.header_end.reset();
  read_words();
  // Without any word the whole text counts as header. In "# mine\n/map" the first word stands at
  // 7, so seven characters are kept.
  CONFIG.kept_length = CONFIG.header_end.value_or(CONFIG.file.text.size());
  VALIDATE_CONFIG_LIST();
}

// Nodes are checked in list order, so of two conflicting words the first stays. Accepted nodes are
// passed over, which lets this run again on a list that was checked before.
void VALIDATE_CONFIG_LIST() {
  for (auto node = CONFIG.options.begin(); node != CONFIG.options.end();) {
    if (node->accepted || check_node(*node)) ++node;
    else node = CONFIG.options.erase(node);
  }
}

// Expects capitals and a leading slash, as option_form makes them. Words can share a bucket, so
// the full comparison decides.
std::int32_t FIND_OPTION_ROW(std::string_view word) {
  const OptionHash& hash = option_hash();
  for (std::int32_t row = hash.head[hash_bucket(word)]; row >= 0; row = hash.next[static_cast<std::size_t>(row)])
    if (row_of(row).word == word) return row;
  return -1;
}

std::int32_t MEMBER_IN_FORCE(std::int32_t group) {
  const OPTION_GROUP& pair = OPTION_GROUPS[static_cast<std::size_t>(group)];
  return state_of_group(group) != 0 ? pair.first_member : pair.second_member;
}

// One member of a group is on at any time, chosen by the group's state. An ungrouped row is off in
// state 1 only, so /ANSI, whose default is 0, starts as on.
std::int32_t ROW_STATE(std::int32_t row) {
  const OPTION_ROW& option = row_of(row);
  if (option.group != 0) return MEMBER_IN_FORCE(option.group) == row ? ROW_ON : ROW_OFF;
  return state_of_row(row) == ROW_OFF ? ROW_OFF : ROW_ON;
}

std::int32_t FIND_INCOMPATIBLE_ROW(std::int32_t row, int direction) {
  bool on = ROW_STATE(row) == ROW_ON;
  if (on != (direction == 0)) return -1;
  // Index 0 means no list; otherwise the walk runs to the next -1. For /CHECK it starts at 1 and
  // tests rows 49 and 58.
  for (auto i = static_cast<std::size_t>(row_of(row).incompatibility_index); i != 0 && INCOMPATIBLE_ROWS[i] >= 0; ++i)
    if (ROW_STATE(INCOMPATIBLE_ROWS[i]) == ROW_ON) return INCOMPATIBLE_ROWS[i];
  return -1;
}

// Expects the state to be changed already and only adjusts the words. For /MAP, whose group
// default is 0, state 1 drops /NOMAP and keeps or adds /MAP; back at 0, /MAP is dropped and /NOMAP
// stays only if the file gave it.
void APPLY_ROW_TO_LIST(std::int32_t row) {
  const OPTION_ROW& option = row_of(row);
  if (option.group == 0) {
    if (state_of_row(row) == option.default_state) drop_word(option.word);
    else keep_word(option.word);
    return;
  }
  const OPTION_GROUP& group = OPTION_GROUPS[static_cast<std::size_t>(option.group)];
  std::int32_t in_force = MEMBER_IN_FORCE(option.group);
  // The member not in force goes whatever the default is, so that the saved file does not hold
  // both words of a pair.
  drop_word(row_of(in_force == group.first_member ? group.second_member : group.first_member).word);
  if (state_of_group(option.group) != group.default_state) {
    keep_word(row_of(in_force).word);
  } else if (CONFIG_OPTION_NODE* node = FIND_CONFIG_NODE(row_of(in_force).word)) {
    // The group's default writes nothing, but a word that the file gave is kept.
    if (node->from_file) node->marked_for_deletion = false;
    else REMOVE_CONFIG_NODE(node);
  }
}

// Changes the state only; the option list follows when APPLY_ROW_TO_LIST is called for the row.
void RESET_ROW_TO_DEFAULT(std::int32_t row) {
  const OPTION_ROW& option = row_of(row);
  if (option.group != 0) state_of_group(option.group) = OPTION_GROUPS[static_cast<std::size_t>(option.group)].default_state;
  else state_of_row(row) = option.default_state;
}

// Marked nodes are found too. The pointer outlives changes to other nodes of the std::list, but
// not the removal of its own.
CONFIG_OPTION_NODE* FIND_CONFIG_NODE(std::string_view word) {
  for (CONFIG_OPTION_NODE& node : CONFIG.options)
    if (node.word == word) return &node;
  return nullptr;
}

// Does not look for an existing node, so keep_word searches first. The node counts as accepted and
// is not checked again; with from_file left false, drop_word removes it outright.
CONFIG_OPTION_NODE& ADD_CONFIG_NODE(std::string_view word) {
  CONFIG_OPTION_NODE node;
  node.word = std::string(word.substr(0, NODE_WORD_LENGTH));
  node.accepted = true;
  return CONFIG.options.emplace_back(std::move(node));
}

// Compares addresses, not words, so only the given node goes; a null pointer matches none.
void REMOVE_CONFIG_NODE(const CONFIG_OPTION_NODE* node) {
  CONFIG.options.remove_if([node](const CONFIG_OPTION_NODE& other) { return &other == node; });
}

void SET_NODE_DELETION(std::string_view word, bool mark) {
  if (CONFIG_OPTION_NODE* node = FIND_CONFIG_NODE(word)) node->marked_for_deletion = mark;
}

// CONFIG.file serves as the output too: writing starts behind the kept header, over the words that
// were read.
std::string BUILD_OPTION_FILE_TEXT() {
  TEXT_STREAM& stream = CONFIG.file;
  STREAM_SEEK(stream, CONFIG.kept_length);
  // Words after a last comment line without a line end would join the comment.
  if (!CONFIG.header_end && CONFIG.kept_length > 0 && stream.text[CONFIG.kept_length - 1] != '\n' &&
      stream.text[CONFIG.kept_length - 1] != '\r')
    STREAM_PUT_CHAR(stream, '\n');
  int items = 0;
  auto end_item = [&] {
    // One count runs through both loops below, so with four options and three ignore entries the
    // line breaks after the second ignore entry.
    if (++items % ITEMS_PER_LINE == 0) STREAM_PUT_CHAR(stream, '\n');
  };
  for (const CONFIG_OPTION_NODE& node : CONFIG.options) {
    if (node.marked_for_deletion) continue;
    STREAM_PUT_TEXT(stream, lower(node.word));
    STREAM_PUT_CHAR(stream, ' ');
    end_item();
  }
  // The newest entry is written first. The saved severity is not written, since the next run takes
  // it from the message texts again.
  for (const IGNORE_NODE& node : CONFIG.ignores) {
    STREAM_PUT_TEXT(stream, " /ignore ");
    STREAM_PUT_INT(stream, node.message);
    end_item();
  }
  STREAM_FINISH(stream);
  return stream.text;
}

std::string WRITE_OPTION_FILE(const std::string& name) {
  namespace fs = std::filesystem;
  std::string text = BUILD_OPTION_FILE_TEXT();
  std::string temporary;
  std::error_code error;
  // The empty name forces a first pass. For "korvo.opt" the names tried are "korvo.opt.new",
  // "korvo.opt.new1" and so on, so a file left under such a name is not written over.
  for (int attempt = 0; temporary.empty() || fs::exists(temporary, error); ++attempt)
    temporary = name + ".new" + (attempt == 0 ? "" : std::to_string(attempt));
  platform::Unit unit = platform::CLOSED_UNIT;
  int status = platform::OPENW(temporary, unit);
  if (status != 0) return platform::UNIXERR(status);
  status = platform::WRITEF(unit, text.data(), text.size());
  int closed = platform::CLOSEF(unit);
  // Closing can be the first step to report that data was not stored, so its status counts, but an
  // earlier write error takes precedence.
  if (status == 0) status = closed;
  if (status == 0) {
    fs::rename(temporary, name, error);
    if (!error) return {};
  }
  // A separate code keeps the reason for a failed rename in `error`, which the answer below needs.
  std::error_code ignored;
  fs::remove(temporary, ignored);
  return status != 0 ? platform::UNIXERR(status) : error.message();
}

void CFG_MESSAGE_BOX(std::string_view text, std::string_view caption) { platform::MessageBoxA(caption, text); }

std::int32_t RUN_CONFIGURATOR(const std::string& option_file) {
  RESET_CONFIG_EDITOR();
  CONFIG.path = option_file;
  std::string text;
  std::error_code error;
  // When the file does not exist the text stays empty and the editor starts from the defaults.
  if (std::filesystem::exists(option_file, error)) {
    std::string failure = read_whole_file(option_file, text);
    if (!failure.empty()) {
      // Starting from the defaults would write over what the file holds.
      CFG_MESSAGE_BOX("File : " + option_file + "\nCannot read the configuration file: " + failure, "ERROR");
      return 1;
    }
  }
  READ_CONFIG_TEXT(std::move(text));
  // The rejected words have already left the list by now, so a save from the dialogs leaves them
  // out.
  if (CONFIG.problem_found) CFG_MESSAGE_BOX(CONFIG.problems, CONFIG.path);
  RUN_MAIN_DIALOG();
  return CONFIG.save_failed ? 1 : 0;
}

}  // namespace korvo
