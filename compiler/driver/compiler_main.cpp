/*
 * Runs one compilation from start to exit status. COMPILER_MAIN sets up the platform and storage,
 * then enters run() under a resume point, so a fatal report still ends in an orderly exit. run()
 * reads the options, reserves the code and data images, saves the resulting state and compiles the
 * listed files in turn, restoring that state between them. For each file the statement loop reads,
 * checks and dispatches until the outermost source ends. end_of_run() then builds a library, links
 * or reports failure. The steps communicate through the global DRIVER, EMIT, CODEGEN, EXPR and
 * OPTIONS, so their order matters.
 */
#include "compiler/driver/compiler_main.h"

#include <cstdio>

#include <cstdlib>

#include "compiler/codegen/code_generator.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/directives.h"
#include "compiler/driver/end_of_run.h"
#include "compiler/driver/external_names.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/listing.h"
#include "compiler/driver/option_sources.h"
#include "compiler/driver/option_table.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/source_reader.h"
#include "compiler/driver/statement_dispatch.h"
#include "compiler/driver/tokens.h"
#include "compiler/emit/object_output.h"
#include "compiler/stmt/statement_compilers.h"
#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/program_control.h"
#include "platform/storage.h"
#include "platform/text.h"

namespace korvo {
namespace {

constexpr std::int32_t NO_PROGRAM = 132;          // "*FNo program to compile"
constexpr std::int32_t UNEXPECTED_END = 16;       // "Unexpected end of file (END statement assumed)"
constexpr std::int32_t FILE_NOT_OPENED = 137;     // "*FFile %3 cannot be opened"
constexpr std::int32_t COMPILATION_FAILED = 294;  // "Compilation failed"
constexpr std::int32_t BLANK_LINE_LABELLED = 236;
constexpr std::int32_t NOT_A_STATEMENT = 340;     // "A statement must start with a Fortran name or keyword"
constexpr std::int32_t NO_REGION_MEMORY = 444;
constexpr std::uint32_t DO_TERMINAL_LABEL = 0x2;  // label H3: a DO loop ends here
constexpr std::int32_t FIRST_INTERNAL_PROCEDURE_LABEL = 102000;

void banner() {
  platform::COUA("[Brenmor KORVO/Win32 v");
  platform::SOUA(VERSION_TEXT);
  platform::COU("]");
}

// The code and data images: address space reserved for the whole run.
void make_image_regions() {
  // Maps one region and empties its buffer. LIMIT is the last usable offset, not the size: a
  // region of 4096 bytes gets LIMIT 4095. A failed reservation is fatal.
  auto make = [](ImageBuffer& buffer, const char* name, std::int32_t size) {
    buffer.IMAGE = static_cast<std::uint8_t*>(platform::setup_expanding_region(name, static_cast<std::size_t>(size)));
    if (!buffer.IMAGE) REPORT_FATAL(NO_REGION_MEMORY);
    buffer.SIZE = size;
    buffer.LOCATION = 0;
    buffer.ORIGIN = 0;
    buffer.LIMIT = size - 1;
  };
  make(EMIT.CODE_BUFFER, "KORVO_CODE", DRIVER.CODE_REGION_SIZE);
  make(EMIT.DATA_BUFFER, "KORVO_DATA", DRIVER.DATA_REGION_SIZE);
}

// "@", "$" and "_" may stand in names while extensions are accepted.
void set_extension_letters() {
  // Gives each of the three characters either a letter code or its plain character code. With
  // noansi on, '$' (36) becomes LETTER_CLASS + 36; otherwise it stays 36. The choice depends on
  // OPTIONS, so this must run after READ_OPTIONS.
  for (char c : {'@', '$', '_'})
    DRIVER.TOKEN_CODE_TABLE[static_cast<std::size_t>(c)] = OPTIONS.noansi ? LETTER_CLASS + c : Word{c};
}

// Shows the system's reason first, then the compiler's own message, whose %3 needs the name set
// beforehand. Callers rely on this not returning: they carry on as if the file were open.
[[noreturn]] void file_not_opened(int status, const std::string& name) {
  platform::ERR77(status, name);
  SET_MESSAGE_NAME_TEXT(name);
  REPORT_FATAL(FILE_NOT_OPENED);
}

void open_source(const SourceFileEntry& entry) {
  if (int status = platform::OPENR(entry.SOURCE, DRIVER.SOURCE_UNIT)) file_not_opened(status, entry.SOURCE);
  std::string name;
  platform::GET_PATH(DRIVER.SOURCE_UNIT, name);
  // When the path cannot be resolved, the name as opened is kept. The listing heading and the
  // internal error message both print SOURCE_PATH.
  if (platform::RESOLVE_PATH_NAME(name, DRIVER.SOURCE_PATH) != 0) DRIVER.SOURCE_PATH = name;
}

void open_object(const SourceFileEntry& entry) {
  if (OPTIONS.nobinary) return;
  if (int status = OPEN_OBJECT_FILE(entry.OBJECT)) file_not_opened(status, entry.OBJECT);
  // Noted only after a successful open, so a file that could not be opened, or was suppressed by
  // nobinary, never counts as produced.
  NOTE_OBJECT_PRODUCED(entry.OBJECT);
}

void open_listing(const SourceFileEntry& entry) {
  if (!OPTIONS.listing) return;
  // Unlike the source and the object, a listing that cannot be opened is not fatal: the error is
  // shown and compilation continues.
  if (int status = platform::OPENRW(entry.LISTING, DRIVER.LISTING_UNIT)) {
    platform::ERR77(status, entry.LISTING);
    return;
  }
  DRIVER.LISTING_NAME = entry.LISTING;
  std::string time = platform::TIME();
  std::string date = platform::FDATE();
  int status = 0;
  // Appending keeps the old contents and starts a new page with a form feed; otherwise the file is
  // emptied first.
  if (OPTIONS.append_list) {
    status = platform::FPOS_EOF(DRIVER.LISTING_UNIT);
    LIST_PUT_TEXT("\f");
  } else {
    status = platform::EMPTY(DRIVER.LISTING_UNIT);
  }
  if (status != 0) LISTING_WRITE_FAILED(status);
  LIST_PUT_TEXT("KORVO Ver. ");
  LIST_PUT_TEXT(platform::TRIM_TRAILING(VERSION_TEXT));
  LIST_PUT_TEXT("    ");
  LIST_PUT_TEXT(DRIVER.SOURCE_PATH);
  LIST_PUT_TEXT("    ");
  LIST_PUT_TEXT(time);
  LIST_PUT_TEXT("    ");
  LIST_PUT_TEXT(date);
  LIST_WRITE_LINE();
  LIST_WRITE_LINE();
  LIST_OPTIONS_IN_FORCE();
}

// The per-statement start values (statement loop steps 1, 2 and 5).
void start_statement() {
  DRIVER.NO_UNREACHABLE_WARNING = 0;
  DRIVER.ARITHMETIC_IF_FLAG = 0;
  CLEAR_CODEGEN_REQUEST();
  RELEASE_TEMPORARIES();
  // The statement pool is kept while a logical IF is pending or the specification part is open,
  // because what earlier statements put there may still be needed. In all other cases it is reused
  // for each statement.
  if (!DRIVER.LOGICAL_IF_LABEL && !DRIVER.SPEC_PART_OPEN) REWIND_POOL(DRIVER.STATEMENT_POOL);
  RESET_TREE_HEAPS();
}

void clear_statement_words() {
  DRIVER.SPECIAL_MODE = 0;
  DRIVER.STATEMENT_FUNCTION_DEFINED = 0;
  DRIVER.BASED_CONSTANT = 0;
  DRIVER.LABEL_CHECKS_OFF = 0;
  EXPR.DOUBLE_TRUNCATION = 0;
  EXPR.COMPLEX_TRUNCATION = 0;
  EXPR.CHARACTER_TRUNCATION = 0;
  // The per-statement words of the expression parser and the code
  // generator's word are cleared here as those parts define them.
}

void track_registers() {
  // With notracking nothing is remembered from one statement to the next.
  if (OPTIONS.notracking) RESET_REGISTER_MODEL();
  else if (OPTIONS.no_floating_tracking) DROP_PHANTOM_REGISTERS();
  if (!DRIVER.CURRENT_STATEMENT_LABEL) return;
  // Control can reach a label from elsewhere with other register contents, so what is known about
  // them is dropped. KEEP_REGISTERS_AT_LABEL suppresses this for one labelled statement only and
  // is cleared at once.
  if (!DRIVER.KEEP_REGISTERS_AT_LABEL) RESET_REGISTER_MODEL();
  DRIVER.KEEP_REGISTERS_AT_LABEL = 0;
  if (TOKEN_BUFFER[1] == END_TOKEN && DRIVER.PENDING_MESSAGE == 0) DRIVER.PENDING_MESSAGE = BLANK_LINE_LABELLED;
}

// A statement that is not compiled: its message, and the DO loops that end
// on its label are still closed.
void refuse_statement() {
  // A negative PENDING_MESSAGE also refuses the statement, since the caller tests for nonzero, but
  // nothing is printed for it.
  if (DRIVER.PENDING_MESSAGE > 0) REPORT_ERROR(DRIVER.PENDING_MESSAGE);
  SYMBOL_ENTRY* label = DRIVER.CURRENT_STATEMENT_LABEL;
  if (label && (label->H3 & DO_TERMINAL_LABEL)) CLOSE_LABELLED_DO(1);
}

}  // namespace

// Returns only when the outermost source ends; the end of an included file closes that level and
// the loop goes on in the file that included it.
void COMPILE_STATEMENTS() {
  for (;;) {
    start_statement();
    READ_STATEMENT();
    // An unlabelled statement behind an unconditional transfer is never
    // reached, unless the transfer was the dependent statement of a logical IF.
    DRIVER.UNREACHABLE_CHECK =
        !DRIVER.PREVIOUS_WAS_LOGICAL_IF && !DRIVER.CURRENT_STATEMENT_LABEL && DRIVER.PREVIOUS_WAS_JUMP;
    // The flags describing the previous statement are used above before being cleared here, so
    // compiling the current statement must set them afresh. With PREVIOUS_WAS_JUMP 1,
    // PREVIOUS_WAS_LOGICAL_IF 0 and no label, UNREACHABLE_CHECK becomes true; with
    // PREVIOUS_WAS_LOGICAL_IF 1 it stays false.
    DRIVER.JUMP_BEFORE_STATEMENT = DRIVER.PREVIOUS_WAS_JUMP;
    DRIVER.PREVIOUS_WAS_JUMP = 0;
    DRIVER.PREVIOUS_WAS_LOGICAL_IF = 0;
    clear_statement_words();
    track_registers();
    if (DRIVER.SOURCE_EOF) {
      if (DRIVER.INCLUDE_LEVEL == 0) return;
      CLOSE_INCLUDE_LEVEL();
      continue;
    }
    // Comes after the end-of-file test, so a source that ends between units leaves UNIT_PHASE at 0
    // and end_of_source_file() reports no missing END.
    if (DRIVER.UNIT_PHASE == 0) program_unit_end();
    DRIVER.STATEMENT_SEEN = 1;
    // A message already pending takes precedence over this one.
    if (DRIVER.PENDING_MESSAGE == 0 && !IS_LETTER_TOKEN(TOKEN_BUFFER[DRIVER.TOKEN_CURSOR]))
      DRIVER.PENDING_MESSAGE = NOT_A_STATEMENT;
    if (DRIVER.PENDING_MESSAGE != 0) {
      refuse_statement();
      continue;
    }
    STATEMENT_DISPATCH();
  }
}

namespace {

void end_of_source_file() {
  // A nonzero phase means the source ended inside a unit. The unit is closed as if END had been
  // read, and open specifications must be completed before the unit itself.
  if (DRIVER.UNIT_PHASE != 0) {
    REPORT_ERROR(UNEXPECTED_END);
    if (DRIVER.SPEC_PART_OPEN) END_OF_SPECIFICATIONS();
    END_OF_UNIT();
    // The unit's object, as END would write it.
    if (OPTIONS.mklib) WRITE_UNIT_OBJECT();
  }
  if (!DRIVER.STATEMENT_SEEN) REPORT_FATAL(NO_PROGRAM);
  // With mklib the objects are written unit by unit, so there is no whole-file object to finish
  // here.
  if (!OPTIONS.mklib && !OPTIONS.nobinary) flush();
  clock2();
}

void compile_source_file(const SourceFileEntry& entry) {
  // While this is set, MAIN_EXIT_TAIL names the source and line in its message. Within the file,
  // the source must be opened before the listing, whose heading prints SOURCE_PATH.
  DRIVER.COMPILING_FILE = 1;
  open_source(entry);
  open_object(entry);
  if (DRIVER.SOURCES_TO_COMPILE > 1) {
    platform::NEWLINE();
    platform::COUA("Compiling ");
    platform::COU(platform::TRIM_TRAILING(entry.SOURCE));
  }
  DRIVER.FILE_HAS_ERRORS = 0;
  open_listing(entry);
  START_PROGRAM_UNIT(false);
  COMPILE_STATEMENTS();
  end_of_source_file();
  DRIVER.COMPILING_FILE = 0;
}

void compile_source_files() {
  bool compiled_previous = false;
  // FILE_INDEX counts from 1: with three files it runs 1 to 3 and reads list elements 0 to 2.
  for (DRIVER.FILE_INDEX = 1; static_cast<std::size_t>(DRIVER.FILE_INDEX) <= DRIVER.SOURCE_FILE_LIST.size();
       ++DRIVER.FILE_INDEX) {
    // Only a compiled file disturbs the state saved by run(), so the restore is skipped for the
    // first file and after entries of other kinds.
    if (compiled_previous) RESTORE_STATE_BLOCK();
    SET_POOL_POSITION(DRIVER.RUN_POOL, DRIVER.RUN_POOL_MARK);
    CLEAR_EXTERNAL_NAME_TABLE();
    RESET_OBJECT_TABLES();
    DRIVER.REPORT_CLOCK = CLOCK_SECONDS();
    DRIVER.SOURCE_LINE_NUMBER = 0;
    DRIVER.SOURCE_LINE_TOTAL = 0;
    SourceFileEntry entry = DRIVER.SOURCE_FILE_LIST[static_cast<std::size_t>(DRIVER.FILE_INDEX) - 1];
    compiled_previous = entry.KIND == COMPILE_ENTRY;
    if (compiled_previous) compile_source_file(entry);
  }
}

void close_usage_facts() {
  if (DRIVER.USAGE_FACTS_FILE == platform::CLOSED_UNIT) return;
  if (int status = platform::CLOSEF(DRIVER.USAGE_FACTS_FILE)) platform::PRERR(status, "korvo@");
  DRIVER.USAGE_FACTS_FILE = platform::CLOSED_UNIT;
}

std::int32_t make_library() {
  std::vector<std::string> objects;
  for (const SourceFileEntry& entry : DRIVER.SOURCE_FILE_LIST)
    if (!entry.OBJECT.empty()) objects.push_back(entry.OBJECT);
  // Without a given name, the archive takes the first entry's object name with the suffix lib, so
  // main.obj leads to main.lib.
  std::string archive = DRIVER.MKLIB_ARCHIVE_NAME;
  if (archive.empty() && !DRIVER.SOURCE_FILE_LIST.empty())
    archive = platform::SET_SUFFIX(DRIVER.SOURCE_FILE_LIST.front().OBJECT, "lib");
  std::int32_t made = MAKE_LIBRARY(objects, archive);
  ERASE_PRODUCED_OBJECTS();
  // MAKE_LIBRARY answers 0 for failure, the reverse of an exit status. The objects are erased in
  // either case.
  return made == 0 ? 1 : 0;
}

// The end of the run; answers the exit status.
std::int32_t end_of_run() {
  close_usage_facts();
  if (DRIVER.ERROR_REPORTED) {
    if (OPTIONS.delobj_on_error) ERASE_PRODUCED_OBJECTS();
    // With persist, errors still prevent the library and link steps, but the exit status is 0.
    if (OPTIONS.persist) return 0;
    --DRIVER.RUN_ERROR_COUNT;
    platform::ERRNEWLINE();
    REPORT_ERROR(COMPILATION_FAILED);
    platform::ERRNEWLINE();
    return 1;
  }
  if (!platform::TRIM_TRAILING(DRIVER.WINAPP_RESOURCE_SCRIPT).empty() && !RUN_RESOURCE_COMPILER()) return 1;
  if (OPTIONS.mklib) return make_library();
  if (DRIVER.COMPILE_ONLY) return 0;
  return linkedit();
}

// Everything after the resume point exists: options, regions, the files.
std::int32_t run() {
  platform::set_exception_trap(platform::FAULT_TRAP, MAIN_EXIT_TAIL);
  DRIVER.OPTIONS_BEING_READ = 1;
  DRIVER.SOURCE_FILE_LIST.clear();
  DRIVER.LINK_LIBRARY_LIST.clear();
  DRIVER.SOURCES_TO_COMPILE = 0;
  DRIVER.FILE_INDEX = 1;
  DRIVER.CONSTANT_LIMIT = CONSTANT_POOL_SIZE;
  DRIVER.CODE_REGION_SIZE = INITIAL_REGION_SIZE;
  DRIVER.DATA_REGION_SIZE = INITIAL_REGION_SIZE;
  // A nonzero answer ends the run before any region is reserved or file compiled.
  if (READ_OPTIONS() != 0) return end_of_run();

  // The limit and check level left by the options become the values that START_PROGRAM_UNIT puts
  // back for every unit, so changes made within one unit do not carry over.
  DRIVER.SAVED_CONSTANT_LIMIT = DRIVER.CONSTANT_LIMIT;
  DRIVER.OPTIONS_BEING_READ = 0;
  DRIVER.UNIT_CHECK_LEVEL = DRIVER.CHECK_LEVEL;
  DRIVER.ERROR_REPORTED = 0;
  DRIVER.STATEMENT_SEEN = 0;
  DRIVER.STATEMENT_CODE = 0;
  DRIVER.UNIT_ERROR_COUNT = 0;
  set_extension_letters();
  make_image_regions();
  // The snapshot must follow the options, the letter codes and the image regions, since later
  // files start from it. The pool mark likewise lets each file reuse the run pool from this point.
  SAVE_STATE_BLOCK();
  DRIVER.RUN_POOL_MARK = POOL_POSITION(DRIVER.RUN_POOL);
  compile_source_files();
  return end_of_run();
}

}  // namespace

std::string COPY_WORDS_TO_BYTES(std::span<const Word> words) {
  std::string bytes;
  bytes.reserve(words.size());
  for (Word word : words) bytes += TOKEN_CHARACTER(word);
  return bytes;
}

// A fault in the compiler itself (its temporary files are removed
// already): the user is told, with what was being compiled, and the run
// fails. The text is formatted into a fixed buffer: the heap may be what
// the fault broke.
void MAIN_EXIT_TAIL() {
  char text[512];
  // The path is cut at 300 characters: with about 75 for the fixed words and the line number, the
  // message fits the 512 bytes.
  if (DRIVER.COMPILING_FILE)
    std::snprintf(text, sizeof text, "\n*** Internal compiler error: a fault while compiling %.300s at line %d\n",
                  DRIVER.SOURCE_PATH.c_str(), static_cast<int>(DRIVER.STATEMENT_LINE));
  else
    std::snprintf(text, sizeof text, "\n*** Internal compiler error: a fault\n");
  std::fputs(text, stderr);
  std::fflush(stderr);
  // _Exit runs no exit handlers or static destructors, which could touch the damaged heap.
  std::_Exit(1);
}

// after_end affects only the listing, where it separates this unit from the previous one; all
// state below is reset either way.
void START_PROGRAM_UNIT(bool after_end) {
  if (after_end && OPTIONS.listing) {
    if (OPTIONS.pagethrow) {
      LIST_PUT_TEXT("\f");
      LIST_WRITE_LINE();
    } else {
      for (int i = 0; i < 3; ++i) LIST_WRITE_LINE();
    }
  }
  DRIVER.SYMBOL_CHAIN_HEAD.fill(nullptr);
  DRIVER.SYMBOL_CHAIN_TAIL.fill(nullptr);
  DRIVER.ALL_SYMBOLS = nullptr;
  EMIT.UNDEFINED_FILL_BYTE = OPTIONS.zeroise ? 0 : 0x80;
  // Code of successive units follows on in the same image, so the start is the current location
  // rather than 0.
  EMIT.UNIT_CODE_START = EMIT.CODE_BUFFER.LOCATION;
  EMIT.CODE_LISTING_ON = OPTIONS.optimise ? 0 : OPTIONS.explist;
  CODEGEN.HOIST_SLOT_OFFSET = 12;
  STMT.BLOCK_DEPTH = 0;
  START_UNIT_CONTROL();
  DRIVER.CHECK_LEVEL = DRIVER.UNIT_CHECK_LEVEL;
  DRIVER.UNIT_ERROR_COUNT = 0;
  DRIVER.UNIT_WARNING_COUNT = 0;
  DRIVER.UNIT_COMMENT_COUNT = 0;
  DRIVER.LOWER_CASE_SEEN = 0;
  DRIVER.CODE_ADDRESSES_KNOWN = 0;
  DRIVER.LISTING_FIX_POSITION = 0;
  DRIVER.XREF_LIST = nullptr;
  DRIVER.IMPLICIT_NONE_IN_UNIT = 0;
  DRIVER.ALL_LOCALS_STATIC = 0;
  DRIVER.NO_DECLARATION_CHECK = 0;
  DRIVER.GENERATED_LABEL_COUNTER = FIRST_GENERATED_LABEL;
  DRIVER.FREE_LABEL_LIST = nullptr;
  DRIVER.BLOCK_LABEL_LIST = nullptr;
  DRIVER.PASS_ONE_LABELS = nullptr;
  DRIVER.LABEL_PLACED = 0;
  EMIT.FRAME_SIZE = 12;  // below EBP: the saved EBX, ESI and EDI
  EMIT.OPERANDS = {};
  EMIT.LISTING_COMMENT = nullptr;
  EMIT.REGISTER_INDIRECT_ENTRY = nullptr;
  EMIT.HERE_SYMBOL = nullptr;
  DRIVER.STATEMENT_QUEUE = {};
  // The other subsystems' unit state (DO-loop list and block stack, the
  // literal table) starts here as those parts define it.
  REWIND_POOL(DRIVER.UNIT_POOL);
  // Rewound unconditionally, since start_statement() will not do it while SPEC_PART_OPEN is 1.
  // Pointers into either pool from the previous unit are stale from here on.
  REWIND_POOL(DRIVER.STATEMENT_POOL);
  CODEGEN.OPTIMISATION_PASS = OPTIONS.optimise ? 1 : 0;
  RESET_CODEGEN_FOR_UNIT();
  RESET_REGISTER_MODEL();
  DRIVER.CIF_SKIP_LEVEL = 0;
  DRIVER.CIF_LEVEL = 0;
  DRIVER.SPEC_PART_OPEN = 1;
  DRIVER.STATEMENT_FUNCTIONS_ALLOWED = 1;
  DRIVER.MAIN_UNIT_FLAG = 1;
  DRIVER.BLOCK_DATA_FLAG = 0;
  DRIVER.UNIT_PHASE = 0;
  DRIVER.LOGICAL_IF_LABEL = nullptr;
  DRIVER.UNREACHABLE_CHECK = 0;
  DRIVER.PREVIOUS_WAS_JUMP = 0;
  DRIVER.HELD_STATEMENT_LIST.clear();
  DRIVER.UNIT_RETURN_LABEL = nullptr;
  DRIVER.UNIT_ALTERNATE_RETURN_LABEL = nullptr;
  DRIVER.NEXT_INTERNAL_PROCEDURE_LABEL = FIRST_INTERNAL_PROCEDURE_LABEL;
  DRIVER.PROFILE_ENTRY = nullptr;
  START_UNIT_STATEMENTS();
  COMPILE_IMPLICIT(-1);
  DRIVER.CONSTANT_LIMIT = DRIVER.SAVED_CONSTANT_LIMIT;
  DRIVER.STKPT = 1;
  // The search range stops one short of the reserved last entry: for a size of 100 it is 1 to 99,
  // and entry 100 keeps the fixed value 1.
  EXPR.INTEGER_VALUE_LOWER = 1;
  EXPR.INTEGER_VALUE_UPPER = INTEGER_VALUE_TABLE_SIZE - 1;
  EXPR.INTEGER_VALUE_TABLE[INTEGER_VALUE_TABLE_SIZE] = 1;  // the "*" upper bound of an assumed size
}

void COMPILER_MAIN() {
  platform::F77INIT("Compilation abandoned");
  platform::QUIT_CLEANUP("Compilation abandoned");
  DRIVER.TOKEN_CODE_TABLE = INITIAL_TOKEN_CODE_TABLE();
  DRIVER.COMPILER_DIRECTORY = platform::extract_path();
  banner();
  // Runs before the resume point exists, so a storage failure is reported without
  // RESUME_POINT_SET.
  if (std::int32_t failure = PREPARE_STORAGE()) REPORT_FATAL(failure);
  std::int32_t status = 1;
  // LABEL answers true when a fatal report cut run() short; status was then never assigned, and
  // the exit code is 1.
  bool ended_by_fatal = DRIVER.RESUME_POINT.LABEL([&status] {
    DRIVER.RESUME_POINT_SET = 1;
    status = run();
  });
  platform::EXIT(ended_by_fatal ? 1 : status);
}

}  // namespace korvo
