// The configuration editor's own copy of the message texts: every text
// carries its severity letter ("*E" for errors too), and suppressing a
// message writes "*I" in place of its letter.
#include <algorithm>
#include <utility>

#include "compiler/driver/config_editor.h"
#include "compiler/driver/message_catalogue.h"

namespace korvo {
namespace {

// A letter's position is its SeverityCode, from 'W' at 0 to 'E' at 5, so the order has to match
// the enum. The same letters decide whether a text already has a prefix.
constexpr std::string_view SEVERITY_LETTERS = "WCAFIE";

// Texts that the editor shows in place of the compiler's own.
const std::pair<std::int32_t, std::string_view> EDITOR_TEXTS[] = {
    {293, "*E$unused$*FInvalid binary file suffix - Only .OBJ suffix permitted"},
    {309, "*E$unused$*FInvalid executable file suffix - only .EXE is permitted"},
    {315, "*E$unused$*FMore than one source file"},
    {317, "*FThe %3 option requires an argument"},
    {318, "*FMore than one -list option"},
    {319, "*E$unused$*FMore than one -BINARY option"},
    {363, "*E$unused$*FToo many LIBRARY directives specified"},
    {387, "*E$unused$*W%1must have %7 argument(s) for consistency with its definition (CALLCHECK)"},
    {396, "*FCode buffer overflow (use -cb option)"},
    {397, "*FData buffer overflow (use -db option)"},
    {424, "*EClosing square bracket or quote missing"},
    {425, "*FMore than 200 files on compiler command line"},
    {440, "*WLinker option should follow -L, option ignored"},
    {441, "*WNo library file specified, -l option is ignored"},
    {443, "*EThis function requires %7 bytes on the stack (See /STACK option)"},
};

bool in_range(std::int32_t message) { return message >= 1 && message <= EDITOR_MESSAGE_COUNT; }

}  // namespace

// Severities live in the texts themselves, so this also ends every suppression; CONFIG.ignores has
// to be emptied along with it, as RESET_CONFIG_EDITOR does.
void RESET_EDITOR_MESSAGES() {
  for (std::int32_t n = 1; n <= EDITOR_MESSAGE_COUNT; ++n) {
    std::string_view text = MESSAGE_CATALOGUE[static_cast<std::size_t>(n)];
    // An asterisk alone is not enough: without a known letter after it the text gets "*E" in
    // front. So each text that is not empty has two prefix characters for SET_MESSAGE_SEVERITY to
    // replace.
    bool has_prefix = text.size() >= 2 && text[0] == '*' && SEVERITY_LETTERS.find(text[1]) != std::string_view::npos;
    CONFIG.messages[static_cast<std::size_t>(n)] =
        text.empty() ? std::string() : has_prefix ? std::string(text) : "*E" + std::string(text);
  }
  // Has to follow the loop, which would otherwise overwrite these texts with the catalogue's.
  for (const auto& [number, text] : EDITOR_TEXTS) CONFIG.messages[static_cast<std::size_t>(number)] = text;
}

// Asks the catalogue and not CONFIG.messages, where a number without a text can hold a bare prefix
// after SET_MESSAGE_SEVERITY.
bool MESSAGE_HAS_TEXT(std::int32_t message) {
  return in_range(message) && !MESSAGE_CATALOGUE[static_cast<std::size_t>(message)].empty();
}

// An 'A' text reads as a warning, so one that is suppressed and then restored begins with "*W". A
// number out of range or a text without a prefix counts as an error.
std::int32_t GET_MESSAGE_SEVERITY(std::int32_t message) {
  if (!in_range(message)) return SEVERITY_ERROR;
  const std::string& text = CONFIG.messages[static_cast<std::size_t>(message)];
  if (text.size() < 2 || text[0] != '*') return SEVERITY_ERROR;
  switch (text[1]) {
    case 'W':
    case 'A': return SEVERITY_WARNING;
    case 'C': return SEVERITY_COMMENT;
    case 'F': return SEVERITY_FATAL;
    case 'I': return SEVERITY_SUPPRESSED;
    default: return SEVERITY_ERROR;
  }
}

void SET_MESSAGE_SEVERITY(std::int32_t message, std::int32_t code) {
  // The test of `code` also keeps the index into SEVERITY_LETTERS within its six letters.
  if (!in_range(message) || code < 0 || code >= static_cast<std::int32_t>(SEVERITY_LETTERS.size())) return;
  std::string& text = CONFIG.messages[static_cast<std::size_t>(message)];
  std::string prefix{'*', SEVERITY_LETTERS[static_cast<std::size_t>(code)]};
  // A number without a text keeps only its severity.
  if (text.size() < 2) text = prefix;
  else text.replace(0, 2, prefix);
}

std::string_view SEVERITY_WORD(std::int32_t code) {
  switch (code) {
    case SEVERITY_WARNING:
    case SEVERITY_EXTENSION: return "WARNING - ";
    case SEVERITY_COMMENT: return "COMMENT - ";
    case SEVERITY_FATAL: return "FATAL - ";
    case SEVERITY_SUPPRESSED: return "IGNORE - ";
    default: return "ERROR - ";
  }
}

std::string FORMAT_MESSAGE_ENTRY(std::int32_t message, std::string_view word) {
  std::string_view text = in_range(message) ? std::string_view(CONFIG.messages[static_cast<std::size_t>(message)])
                                            : std::string_view();
  text.remove_prefix(std::min<std::size_t>(2, text.size()));
  if (text.starts_with("%X")) text.remove_prefix(2);
  std::string shown(word);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%' || i + 1 == text.size()) {
      shown += text[i];
    } else if (text[i + 1] == 'P') {
      ++i;
    } else {
      shown += "??";
      ++i;
      if (i + 1 < text.size() && text[i + 1] == '1') {
        shown += ' ';
        ++i;
      }
    }
  }
  return shown;
}

IGNORE_NODE* FIND_IGNORE_NODE(std::int32_t message) {
  for (IGNORE_NODE& node : CONFIG.ignores)
    if (node.message == message) return &node;
  return nullptr;
}

void DELETE_IGNORE_ENTRY(std::int32_t message) {
  // The restore comes first because the old severity is stored in the node that the next line
  // removes. Without a node nothing changes.
  if (IGNORE_NODE* node = FIND_IGNORE_NODE(message)) SET_MESSAGE_SEVERITY(message, node->severity);
  CONFIG.ignores.remove_if([message](const IGNORE_NODE& node) { return node.message == message; });
}

}  // namespace korvo
