/*
 * Finds the keyword at the start of a statement by comparing tokens with a fixed table. An index
 * built at compile time leads from the first letter to its group, and RECOGNISE_KEYWORD tries that
 * group in order until an entry fits. The result goes into DRIVER as statement code, flags and a
 * moved cursor. This works only while keywords with the same first letter stand together and
 * longer ones precede their own beginnings.
 */
#include "compiler/driver/keywords.h"

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/tokens.h"

namespace korvo {
namespace {

// Grouped by first letter; within a group a keyword that begins with
// another stands before it.
// clang-format off
constexpr std::array<KeywordEntry, KEYWORD_COUNT> KEYWORDS = {{
    {"ACCESS", 33, 0x10},
    {"ASSIGN", 334, 0x20},
    {"BACKSPACE", 321, 0x00},
    {"BLANK", 34, 0x10},
    {"BLOCKDATA", 132, 0x10},
    {"CALL", 331, 0x20},
    {"CELSE", 450, 0x06},
    {"CENDIF", 449, 0x06},
    {"C_EXTERNAL", 272, 0x32},
    {"CHARACTER", 262, 0x34},
    {"CHECKEVERYTHING", 1, 0x14},
    {"CHECKNOTHING", 2, 0x14},
    {"CHECK", 7, 0x14},
    {"CIF", 448, 0x06},
    {"CLOSE", 322, 0x20},
    {"COMMON", 265, 0x34},
    {"COMPLEX", 260, 0x34},
    {"CONTINUE", 335, 0x00},
    {"CODE", 343, 0x02},
    {"DATA", 333, 0x24},
    {"DECODE", 352, 0x02},
    {"DESC", 56, 0x12},
    {"DIRECT", 35, 0x10},
    {"DIMENSION", 270, 0x34},
    {"DLLEXPORT", 286, 0x32},
    {"DLLIMPORT", 287, 0x32},
    {"DONOTLISTSOURCE", 4, 0x14},
    {"DOUBLECOMPLEX", 263, 0x36},
    {"DOUBLEPRECISION", 259, 0x34},
    {"DOWHILE", 354, 0x32},
    {"DO", 330, 0x38},
    {"DRIVER", 58, 0x12},
    {"DUMP", 388, 0x04},
    {"ELSEIF", 340, 0x38},
    {"ELSE", 342, 0x18},
    {"ENCODE", 351, 0x02},
    {"ENDDO", 353, 0x12},
    {"ENDIF", 341, 0x18},
    {"ENDFILE", 323, 0x20},
    {"ENDWHILE", 345, 0x12},
    {"ENTRY", 386, 0x21},
    {"EQUIVALENCE", 264, 0x34},
    {"END", 387, 0x14},
    {"ERR", 37, 0x10},
    {"EXIST", 38, 0x10},
    {"EXIT", 347, 0x22},
    {"EXTERNAL", 266, 0x30},
    {"FPS_EXTERNAL", 275, 0x32},
    {"FILETYPE", 55, 0x12},
    {"FILE", 39, 0x10},
    {"FMT", 40, 0x10},
    {"FORMATTED", 42, 0x10},
    {"FORMAT", 385, 0x20},
    {"FORM", 41, 0x10},
    {"FULLCHECK", 1, 0x14},
    {"FULLMAP", 5, 0x14},
    {"FUNCTION", 130, 0x30},
    {"FUNIT", 56, 0x12},
    {"GOTO", 332, 0x28},
    {"IF", 339, 0x28},
    {"IMPLICIT", 193, 0x34},
    {"INCLUDE", 31, 0x34},
    {"INQUIRE", 324, 0x20},
    {"INSTRING", 115, 0x12},
    {"INTEGER", 257, 0x34},
    {"INTERNALPROCEDURE", 271, 0x32},
    {"INTERRUPTSUBROUTINE", 133, 0x30},
    {"INTRINSIC", 267, 0x34},
    {"INVOKE", 348, 0x22},
    {"IOSTAT", 43, 0x10},
    {"LIBRARY", 28, 0x32},
    {"LISTSOURCE", 3, 0x16},
    {"LIST", 3, 0x16},
    {"LOGICAL", 261, 0x34},
    {"MAP", 26, 0x16},
    {"NAMELIST", 273, 0x32},
    {"NAMED", 45, 0x10},
    {"NAME", 44, 0x10},
    {"NEXTREC", 46, 0x10},
    {"NML", 59, 0x12},
    {"NOBIG", 9, 0x16},
    {"NOCHECK", 2, 0x14},
    {"NOLIST", 4, 0x16},
    {"NOMAP", 27, 0x14},
    {"NONE", 8, 0x12},
    {"NUMBER", 47, 0x10},
    {"OPENED", 48, 0x10},
    {"OPEN", 325, 0x20},
    {"OPTIONS", 24, 0x32},
    {"OUTSTRING", 116, 0x12},
    {"PARAMETER", 194, 0x34},
    {"PAUSE", 336, 0x00},
    {"PRINT", 329, 0x20},
    {"PROCEDURE", 349, 0x22},
    {"PROFILE", 30, 0x12},
    {"PROGRAM", 129, 0x30},
    {"PURE", 269, 0x32},
    {"READ", 327, 0x20},
    {"REAL", 258, 0x34},
    {"RECL", 50, 0x10},
    {"REC", 49, 0x10},
    {"REF", 113, 0x12},
    {"RENAME", 57, 0x12},
    {"RETURN", 337, 0x09},
    {"REWIND", 326, 0x20},
    {"SAVE", 268, 0x14},
    {"SEQUENTIAL", 51, 0x10},
    {"SHARE", 61, 0x12},
    {"SPECIAL", 32, 0x32},
    {"STATUS", 52, 0x10},
    {"STDCALL", 274, 0x32},
    {"STOP", 338, 0x08},
    {"STRING", 114, 0x12},
    {"SUBROUTINE", 131, 0x30},
    {"SYMTAB", 389, 0x00},
    {"THEN", 346, 0x00},
    {"TRACE", 6, 0x12},
    {"TRANSPARENT", 60, 0x12},
    {"UNFORMATTED", 53, 0x10},
    {"UNIT", 54, 0x10},
    {"USEMACROEXPANDER", 25, 0x12},
    {"VAL", 112, 0x12},
    {"WINAPP", 10, 0x12},
    {"WINREF", 117, 0x12},
    {"WINSTRING", 118, 0x12},
    {"WHILE", 344, 0x32},
    {"WOUTSTRING", 119, 0x12},
    {"WRITE", 328, 0x20},
    {"WSTRING", 120, 0x12},
}};
// clang-format on

// The first entry of each letter's group, or -1 when no keyword begins with it.
constexpr std::array<int, 26> letter_index() {
  std::array<int, 26> index{};
  index.fill(-1);
  // Running backwards lets the lowest index of each letter be the last one stored: C ends at 5,
  // the place of CALL. Letters such as J, with no keyword, keep -1.
  for (int i = static_cast<int>(KEYWORDS.size()) - 1; i >= 0; --i)
    index[static_cast<std::size_t>(KEYWORDS[static_cast<std::size_t>(i)].text[0] - 'A')] = i;
  return index;
}
// Computed at compile time, so it follows changes to the table without further work.
constexpr std::array<int, 26> LETTER_INDEX = letter_index();

// Each token holds one character, so the keyword is compared token by token up to the first
// difference. What follows the keyword isn't examined: a statement beginning DOWN matches DO.
bool matches_at(std::string_view text, std::int32_t cursor) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (TOKEN_CHARACTER(TOKEN_BUFFER[cursor + static_cast<std::int32_t>(i)]) != text[i]) return false;
  return true;
}

}  // namespace

const std::array<KeywordEntry, KEYWORD_COUNT>& KEYWORD_TABLE() { return KEYWORDS; }

std::int32_t RECOGNISE_KEYWORD() {
  // Cleared first, so that each way out without a match leaves code and flags 0.
  DRIVER.STATEMENT_CODE = 0;
  DRIVER.STATEMENT_FLAGS = 0;
  std::int32_t cursor = DRIVER.TOKEN_CURSOR;
  Word token = TOKEN_BUFFER[cursor];
  char letter = TOKEN_CHARACTER(token);
  // The range test keeps the subscript below within 0 to 25.
  if (!IS_LETTER_TOKEN(token) || letter < 'A' || letter > 'Z') return 0;
  int first = LETTER_INDEX[static_cast<std::size_t>(letter - 'A')];
  if (first < 0) return 0;
  // The scan ends where the first letter changes; an entry placed outside its letter's group would
  // not be found. For ENDIF it passes ELSEIF, ELSE, ENCODE and ENDDO, then answers 341, which is
  // class 5 with sub-code 21. END stands later and is not reached.
  for (std::size_t i = static_cast<std::size_t>(first); i < KEYWORDS.size() && KEYWORDS[i].text[0] == letter; ++i) {
    const KeywordEntry& entry = KEYWORDS[i];
    // Stored before the comparison, so after a failed search it holds the last keyword tried. It
    // names the statement's keyword only when the code is not 0.
    DRIVER.CURRENT_KEYWORD_TEXT = entry.text;
    std::string_view text(entry.text);
    if (!matches_at(text, cursor)) continue;
    DRIVER.STATEMENT_CODE = entry.code;
    DRIVER.STATEMENT_FLAGS = entry.flags;
    // The cursor moves only on a match, by one token for each character: ENDIF moves it by 5.
    // Without a match the caller can read the same tokens again.
    DRIVER.TOKEN_CURSOR = cursor + static_cast<std::int32_t>(text.size());
    return entry.code;
  }
  return 0;
}

}  // namespace korvo
