// The driver's region of the compiler state: options, source files, pools,
// the statement being read, the message counters and the listing.
//
// DriverBlock holds what every source file starts with as the option
// sources left it: it is saved once after option reading and copied back
// before every later source file. DriverRegion adds the words that live for
// the whole run and the work storage that each unit or statement resets.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/driver/options.h"
#include "compiler/driver/symbol_entry.h"
#include "compiler/driver/word.h"
#include "platform/files.h"
#include "platform/program_control.h"

namespace korvo {

inline constexpr const char VERSION_TEXT[] = "4.03      ";  // ten characters

// Capacities.
inline constexpr std::size_t MAX_SOURCE_FILES = 400;
inline constexpr std::size_t MAX_LINK_LIBRARIES = 5;
inline constexpr int MAX_INCLUDE_LEVEL = 10;
inline constexpr std::int32_t CONSTANT_POOL_SIZE = 50000;
// Token index t and constant-pool index t + POOL_TOKEN_OFFSET name the same
// word, so that the expression parser can read a token list kept in the pool.
inline constexpr std::int32_t POOL_TOKEN_OFFSET = 50003;
// The longest statement (1,435 tokens and one more line of 160 columns)
// fits with room to spare for the tails that the statement compilers append
// after the end token; every write beyond the statement checks this bound.
inline constexpr std::int32_t TOKEN_BUFFER_SIZE = 4096;
inline constexpr std::size_t TREE_HEAP_WORDS = 25001;
inline constexpr std::size_t IO_TREE_HEAP_WORDS = 5001;
inline constexpr std::int32_t INITIAL_REGION_SIZE = 10485760;
inline constexpr std::size_t SOURCE_LINE_WORDS_SIZE = 164;  // columns 1 to 160 and the marks after them

// Fixed name fields: a longer name is an error, never cut.
inline constexpr std::size_t SOURCE_NAME_FIELD = 128;
inline constexpr std::size_t OBJECT_NAME_FIELD = 120;
inline constexpr std::size_t LINK_NAME_FIELD = 80;
inline constexpr std::size_t LINK_OUTPUT_FIELD = 75;
inline constexpr std::size_t RESOURCE_SCRIPT_FIELD = 80;
inline constexpr std::size_t LGO_PARAMETERS_FIELD = 256;

// SOURCE_UNIT while the text of a macro expansion is read.
inline constexpr platform::Unit MACRO_EXPANSION_UNIT = -2;

// What a SOURCE_FILE_LIST entry stands for.
enum SourceEntryKind : std::int32_t {
  MISSING_FILE_ENTRY = 0,   // named, but no such file
  COMPILE_ENTRY = 1,        // a source file to compile
  LINK_ONLY_ENTRY = 2,      // an object or library file for the link step
  RESOURCE_OBJECT_ENTRY = 3,  // the resource compiler's object, added at the end
};

struct SourceFileEntry {
  std::int32_t KIND = MISSING_FILE_ENTRY;
  std::string SOURCE;   // as found
  std::string OBJECT;   // <base>.obj in the current directory, or the given name
  std::string LISTING;  // <base>.lis in the current directory
};

// A pool: chained blocks of one size, each a link word and the records.
// Blocks are never given back; rewinding reuses the chain.
struct Pool {
  std::size_t BLOCK_WORDS = 0;
  Word* FIRST = nullptr;
  Word* CURRENT = nullptr;
  Word* END = nullptr;        // CURRENT + BLOCK_WORDS
  Word* NEXT_FREE = nullptr;
};

struct PoolPosition {
  Word* CURRENT = nullptr;
  Word* END = nullptr;
  Word* NEXT_FREE = nullptr;
};

struct XREF_RECORD;
struct EXTERNAL_NAME_RECORD;
struct REF_LABEL_NODE;
struct SAVED_STATEMENT;

// The saved statements of an optimised unit (statement_queue.h).
struct StatementQueue {
  SAVED_STATEMENT* FIRST = nullptr;
  SAVED_STATEMENT* LAST = nullptr;
  SAVED_STATEMENT* REPLAY_CURSOR = nullptr;  // the statement that the replay hands out next
  std::int32_t SAVED_STATEMENT_COUNT = 0;    // saved by the analysis pass and still queued
};

// A node of the suppressed-message list, kept in the run pool.
struct OPTION_NODE {
  OPTION_NODE* NEXT;
  Word NUMBER;
};

// The text of a macro expansion being read: lines ended by a carriage
// return, and the read position.
struct ExpansionText {
  std::string TEXT;
  std::size_t POSITION = 0;
};

// What an INCLUDE level or a macro expansion keeps of the level it left.
struct IncludeLevelSave {
  platform::Unit SOURCE_UNIT = platform::CLOSED_UNIT;
  std::int32_t LISTING_SWITCH = 0;
  std::int32_t SOURCE_LINE_NUMBER = 0;
  ExpansionText EXPANSION;  // when the level left was itself an expansion
};

// A macro of "template.ins": its argument count and its body, each record
// followed by "|".
struct TemplateMacro {
  std::string NAME;
  std::int32_t ARGUMENT_COUNT = 0;
  std::string BODY;
  std::int32_t FACT_WRITTEN = 0;
};

// A property of "template.ins" with its set, reset and value texts.
struct TemplateProperty {
  std::string NAME;
  std::array<std::string, 3> TEXTS;  // set, reset, value
  std::int32_t FACT_WRITTEN = 0;
};

struct TemplateTables {
  std::int32_t LOADED = 0;
  std::vector<TemplateMacro> MACROS;          // numbered from 1 in order of definition
  std::vector<TemplateProperty> PROPERTIES;
  std::array<std::vector<std::int32_t>, 256> MACRO_CHAINS;     // numbers, newest first
  std::array<std::vector<std::int32_t>, 256> PROPERTY_CHAINS;
  std::string LAST_UNIT_NAME;                 // the unit of the previous expansion
};

struct DriverBlock {
  // Options and the settings derived from them.
  OptionVariables OPTIONS;
  std::int32_t COMPILE_ONLY = 0;          // no link step at the end of the run
  std::int32_t DEFAULT_INTEGER_SIZE = 4;
  std::int32_t DEFAULT_LOGICAL_SIZE = 4;
  std::int32_t OPTIMISE_REQUESTED = 0;
  std::int32_t CHECK_LEVEL = 0;           // 0 none, 1 check, 2 fullcheck
  std::int32_t DEBUG_INFO_FLAG = 0;
  std::int32_t LISTING_REQUESTED = 0;
  std::int32_t LISTING_OFF = 1;           // no listing was asked for
  OPTION_NODE* SUPPRESSED_MESSAGE_LIST = nullptr;
  std::vector<std::string> LINK_LIBRARY_LIST;
  std::string MKLIB_ARCHIVE_NAME;
  std::vector<std::string> LGO_PARAMETERS;  // the program's arguments under "params"
  std::int32_t STACK_SIZE = 0;
  std::int32_t SPECIAL_PARAMETER_VALUE = 0;
  platform::Unit USAGE_FACTS_FILE = platform::CLOSED_UNIT;

  // The files of the run and of the source file being compiled.
  std::vector<SourceFileEntry> SOURCE_FILE_LIST;
  std::int32_t SOURCES_TO_COMPILE = 0;
  platform::Unit SOURCE_UNIT = platform::CLOSED_UNIT;  // -2 while a macro expansion is read
  platform::Unit OBJECT_UNIT = platform::CLOSED_UNIT;
  platform::Unit LISTING_UNIT = platform::CLOSED_UNIT;
  std::string LISTING_NAME;               // the listing file being written
  std::string SOURCE_PATH;                // full path of the source file
  std::int32_t OPTIONS_BEING_READ = 0;

  // Pools (their positions; the blocks stay chained).
  Pool STATEMENT_POOL;
  Pool UNIT_POOL;
  Pool RUN_POOL;

  // The token word of each character 0 to 127; "@", "$" and "_" become
  // letters when extensions are accepted.
  std::array<Word, 128> TOKEN_CODE_TABLE{};

  // Messages.
  std::int32_t PENDING_MESSAGE = 0;       // > 0 to report, < 0 already reported
  std::int32_t MESSAGE_AS_WARNING = 0;    // one-shot severity overrides
  std::int32_t MESSAGE_AS_ERROR = 0;
  std::string MESSAGE_NAME_TEXT;          // insert %3, at most 32 characters
  const char* CURRENT_KEYWORD_TEXT = "";  // insert %5
  std::int32_t TYPE_INSERT_EXTERNAL = 0;  // insert %: prints EXTERNAL
  std::int32_t RELATED_LINE = 0;
  std::int32_t UNIT_ERROR_COUNT = 0;
  std::int32_t UNIT_WARNING_COUNT = 0;
  std::int32_t UNIT_COMMENT_COUNT = 0;
  std::int32_t RUN_ERROR_COUNT = 0;       // errors of the current source file
  std::int32_t FILE_HAS_ERRORS = 0;

  // Symbol lookups leave their result here.
  SYMBOL_ENTRY* CURRENT_SYMBOL = nullptr;
  std::int32_t SYMBOL_WAS_NEW = 0;
  std::uint32_t CURRENT_TYPE = 0;         // of CURRENT_SYMBOL after a complete name lookup
  std::uint32_t CURRENT_USAGE = 0;
  std::int32_t NOT_IN_REGISTER = 0;       // no register is known to hold its value
  std::int32_t NO_DECLARATION_CHECK = 0;  // one-shot: the next name needs no declaration
  // Per letter: a type code, DEFAULT_INTEGER_TYPE, or -n for CHARACTER*n.
  std::array<std::int32_t, 26> IMPLICIT_TYPE_TABLE{};
  std::int32_t IMPLICIT_NONE_IN_UNIT = 0;  // the unit has an IMPLICIT NONE statement
  std::int32_t ALL_LOCALS_STATIC = 0;      // the unit's locals are static (SAVE without a list)
  XREF_RECORD* XREF_LIST = nullptr;        // the unit's cross-references, newest first

  // Statement labels.
  std::int32_t GENERATED_LABEL_COUNTER = 131072;
  SYMBOL_ENTRY* FREE_LABEL_LIST = nullptr;   // generated label entries, linked through LINK
  SYMBOL_ENTRY* BLOCK_LABEL_LIST = nullptr;  // user labels, newest first, linked through CHLEN
  REF_LABEL_NODE* PASS_ONE_LABELS = nullptr; // labels that no jump reached in the first pass
  std::int32_t LABEL_PLACED = 0;
  std::int32_t FORMAT_LABEL_EXPECTED = 0;    // around a format label reference
  std::int32_t NO_LABEL_CHECK = 0;           // one-shot: the next reference is not checked
  std::int32_t LABEL_CHECKS_OFF = 0;         // for the whole statement
  std::int32_t NO_JUMP_MARK = 0;             // around a DO loop's terminal label reference

  // The statement and its program unit.
  std::int32_t STATEMENT_CODE = 0;        // class * 64 + sub-code
  std::int32_t STATEMENT_FLAGS = 0;
  SYMBOL_ENTRY* CURRENT_STATEMENT_LABEL = nullptr;
  std::int32_t UNIT_PHASE = 0;            // highest statement class met in the unit
  std::int32_t SPEC_PART_OPEN = 1;
  std::int32_t STATEMENT_FUNCTIONS_ALLOWED = 1;
  std::int32_t STATEMENT_FUNCTION_DEFINED = 0;
  std::int32_t MAIN_UNIT_FLAG = 1;
  std::int32_t BLOCK_DATA_FLAG = 0;
  std::int32_t CIF_LEVEL = 0;
  std::int32_t CIF_SKIP_LEVEL = 0;
  std::int32_t SPECIAL_MODE = 0;
  std::int32_t PREVIOUS_WAS_JUMP = 0;
  std::int32_t UNREACHABLE_CHECK = 0;
  std::int32_t NO_UNREACHABLE_WARNING = 0;
  std::int32_t ARITHMETIC_IF_FLAG = 0;
  SYMBOL_ENTRY* LOGICAL_IF_LABEL = nullptr;
  std::int32_t PREVIOUS_WAS_LOGICAL_IF = 0;  // set by the dispatch for the statement after it
  std::int32_t JUMP_BEFORE_STATEMENT = 0;    // PREVIOUS_WAS_JUMP as the statement found it
  std::int32_t KEEP_REGISTERS_AT_LABEL = 0;  // a replayed statement keeps the register model
  std::int32_t REPLAYED_DO_MARKS = 0;        // the loop optimiser's marks of the replayed statement
  StatementQueue STATEMENT_QUEUE;
  // The unit's return and alternate-return labels (100000 and 100001),
  // made by the end of its declaration part.
  SYMBOL_ENTRY* UNIT_RETURN_LABEL = nullptr;
  SYMBOL_ENTRY* UNIT_ALTERNATE_RETURN_LABEL = nullptr;
  std::int32_t NEXT_INTERNAL_PROCEDURE_LABEL = 102000;
  SYMBOL_ENTRY* PROFILE_ENTRY = nullptr;     // the routine PROFILE@, once a statement called it

  // The source reader.
  std::int32_t SOURCE_LINE_NUMBER = 0;    // lines read from the current file
  std::int32_t STATEMENT_LINE = 0;        // first line of the statement
  std::int32_t SOURCE_LINE_TOTAL = 0;     // lines of the source file, includes too
  std::int32_t LINE_BUFFERED = 0;         // the next initial line waits in SOURCE_LINE_WORDS
  std::int32_t SOURCE_EOF = 0;
  std::int32_t CONTINUATION_COUNT = 0;
  std::int32_t OVERLONG_CHARACTERS = 0;
  std::int32_t DEPTH0_EQUALS_SEEN = 0;
  std::int32_t DEPTH0_COMMA_SEEN = 0;
  std::int32_t LETTER_AFTER_BRACKET = 0;
  std::int32_t LOWER_CASE_SEEN = 0;
  std::int32_t CODE_MODE = 0;
  std::int64_t READ_AHEAD_POSITION = 0;
  ExpansionText EXPANSION;                // read while SOURCE_UNIT is MACRO_EXPANSION_UNIT

  // The numeric constant scanner.
  std::int32_t CONSTANT_IS_SHORT = 0;
  std::int32_t CONSTANT_IS_BYTE = 0;
  std::int32_t BASED_CONSTANT = 0;
  std::int32_t NUMBER_OVERFLOW = 0;
  std::int32_t SCAN_INTEGER_ONLY = 0;

  // INCLUDE, LIBRARY and WINAPP.
  std::int32_t INCLUDE_LEVEL = 0;         // open INCLUDE files and macro expansions
  std::array<IncludeLevelSave, MAX_INCLUDE_LEVEL> INCLUDE_STACK{};
  std::int32_t WINAPP_SEEN = 0;
  std::string WINAPP_RESOURCE_SCRIPT;     // blank when none

  // The listing.
  std::string LISTING_LINE;               // at most LISTING_LINE_SIZE characters
  std::int32_t ADDRESS_COLUMN_PENDING = 0;
  std::int32_t CODE_ADDRESSES_KNOWN = 0;
  std::int64_t LISTING_FIX_POSITION = 0;
};

// A FORMAT or ENTRY statement that arrived while the declaration part was
// open, kept for the end of the declaration part to compile.
struct HeldStatement {
  SYMBOL_ENTRY* LABEL = nullptr;
  std::int32_t LINE = 0;
  std::int32_t CODE = 0;
  std::int32_t SPECIAL_MODE = 0;
  std::vector<Word> WORDS;  // from the keyword's end up to the last token, then the end token
};

// The option reader's own state (it lives while the options are read).
struct OptionReaderState {
  platform::Unit FILE_UNIT = platform::CLOSED_UNIT;  // the option file being read
  std::string LINE;                       // its current line, 160 characters
  std::size_t POSITION = 1000;            // column of the last character taken; 1000: read a line
  std::int32_t DEFAULTS = 0;              // reading "korvo.opt"
  std::int32_t STATEMENT_MODE = 0;        // applying an OPTIONS statement
  std::vector<std::int32_t> GIVEN_OPTION_LIST;
  std::string PUSHED_BACK_WORD;           // a word read ahead and given back
  std::int32_t HAS_PUSHED_BACK_WORD = 0;
  std::int32_t OBJECT_NAME_GIVEN = 0;
  std::int32_t LISTING_NAME_GIVEN = 0;
  std::int32_t ARCHIVE_NAME_GIVEN = 0;
  std::int32_t WILDCARD_EXPANDED = 0;
  std::int32_t LIBRARY_NAMED = 0;
  std::int32_t FILE_WORD_SEEN = 0;
  std::int32_t PARAMS_TAKEN = 0;          // "params" took the remaining words
  std::int32_t RESULT = 0;                // 1: stop without compiling
};

struct DriverRegion : DriverBlock {
  // Run words: they live for the whole run and are never restored.
  std::int32_t FILE_INDEX = 0;            // entry of SOURCE_FILE_LIST being compiled, from 1
  std::int32_t COMPILING_FILE = 0;        // a source file is open and being compiled
  std::int32_t UNIT_CHECK_LEVEL = 0;
  std::int32_t SAVED_CONSTANT_LIMIT = CONSTANT_POOL_SIZE;
  std::int32_t STATEMENT_SEEN = 0;
  std::int32_t PROFILE_PATH_DEFINED = 0;
  std::int32_t ERROR_REPORTED = 0;        // the run has failed
  std::string LAST_PATH;                  // last path shown in a brief header
  std::int32_t LAST_BRIEF_LINE = 0;
  std::string COMPILER_DIRECTORY;         // with a trailing separator
  std::int32_t CODE_REGION_SIZE = INITIAL_REGION_SIZE;
  std::int32_t DATA_REGION_SIZE = INITIAL_REGION_SIZE;
  PoolPosition RUN_POOL_MARK;             // the run pool after option reading
  std::vector<std::string> OBJECTS_PRODUCED;  // object files that this run wrote
  float REPORT_CLOCK = 0;                 // seconds at the start of the source file
  platform::ResumePoint RESUME_POINT;     // where a fatal message ends the run
  std::int32_t RESUME_POINT_SET = 0;
  std::int32_t ENDING_AFTER_FATAL = 0;    // the report after a fatal message is being written
  OptionReaderState OPTION_READER;

  // Work storage. The constant pool (words 1 to CONSTANT_POOL_SIZE) and the
  // token buffer (from word POOL_TOKEN_OFFSET) share one stretch of words.
  std::array<Word, POOL_TOKEN_OFFSET + TOKEN_BUFFER_SIZE> WORD_STORE{};
  std::int32_t STKPT = 1;                 // next free word of the constant pool
  std::int32_t CONSTANT_LIMIT = CONSTANT_POOL_SIZE;  // lowest used word of its top part
  std::int32_t TOKEN_CURSOR = 1;          // index of the token being examined
  std::int32_t TOKEN_COUNT = 0;           // tokens of the statement before the end token

  // The tree heaps: records grow up from the base; the expression parser's
  // stacks grow down from the end, and TREE_HEAP_LIMIT follows their bottom.
  Word* TREE_HEAP = nullptr;
  Word* TREE_HEAP_TOP = nullptr;
  Word* TREE_HEAP_LIMIT = nullptr;
  Word* IO_TREE_HEAP = nullptr;
  Word* IO_TREE_HEAP_TOP = nullptr;

  // The unit's symbol table: 256 chains that are stretches of one list.
  std::array<SYMBOL_ENTRY*, 256> SYMBOL_CHAIN_HEAD{};
  std::array<SYMBOL_ENTRY*, 256> SYMBOL_CHAIN_TAIL{};
  SYMBOL_ENTRY* ALL_SYMBOLS = nullptr;

  // The external names of the object being built (records in the run pool).
  std::array<EXTERNAL_NAME_RECORD*, 256> EXTERNAL_NAME_TABLE{};
  EXTERNAL_NAME_RECORD* CURRENT_EXTERNAL_NAME = nullptr;
  std::int32_t EXTERNAL_NAME_WAS_NEW = 0;

  // The source lines of the current statement that a message echoes.
  std::vector<std::string> KEPT_SOURCE_LINES;

  // The line being examined: word c is the token of column c, -1 after the
  // line's last character, -2 after the last column; and its raw text.
  std::array<Word, SOURCE_LINE_WORDS_SIZE> SOURCE_LINE_WORDS{};
  std::int32_t SOURCE_LINE_LENGTH = 0;
  std::string SOURCE_LINE_TEXT;

  // The templates of "template.ins", loaded once per run.
  TemplateTables TEMPLATES;

  // The unit's held statements, in arrival order.
  std::vector<HeldStatement> HELD_STATEMENT_LIST;
};

}  // namespace korvo
