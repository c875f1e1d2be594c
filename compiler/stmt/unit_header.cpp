// The statements that open a program unit or add an entry point to it, the
// COFF symbols of each entry point, and each entry point's entry sequence:
// register saves, the jump to the frame set-up at the end of the routine,
// the frame fill, the main program's start-up call, the argument check
// block, the recursion check, the copying of argument addresses into the
// frame and the run-time checks of CHARACTER lengths.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "compiler/codegen/code_generator.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/placeholders.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/symbol_listing.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/buffers.h"
#include "compiler/emit/object_output.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/emit/debug_symbols.h"
#include "compiler/emit/external_symbols.h"
#include "compiler/emit/peephole_queue.h"
#include "compiler/expr/expression.h"
#include "compiler/stmt/array_descriptors.h"
#include "compiler/stmt/runtime_names.h"
#include "compiler/stmt/statement_compilers.h"
#include "compiler/stmt/statement_tokens.h"
#include "compiler/stmt/symbol_flags.h"
#include "compiler/stmt/unit_support.h"

namespace korvo {
namespace {

constexpr std::int32_t ALREADY_IN_USE = 60;
constexpr std::int32_t END_EXPECTED = 25;
constexpr std::int32_t MISSING_BRACKET = 26;
constexpr std::int32_t NAME_EXPECTED = 33;
constexpr std::int32_t ALTERNATE_RETURN_IN_FUNCTION = 118;
constexpr std::int32_t ENTRY_IN_BLOCK = 223;
constexpr std::int32_t WRONG_TYPE = 224;          // "%1is of the wrong type"
constexpr std::int32_t DUPLICATE_DUMMY = 225;
constexpr std::int32_t NOT_DECLARED = 275;
constexpr std::int32_t FUNCTION_NEEDS_LIST = 314;
constexpr std::int32_t BAD_DUMMY_LIST = 382;
constexpr std::int32_t HEADER_IN_INCLUDE = 389;

constexpr std::int32_t ENTRY_CODE = 386;
constexpr std::int32_t UNIT_CODE_BASE = 128;
// Works out at 386 - 128 = 258. COMPILE_UNIT_HEADER subtracts the same base from the statement
// code, and the other results serve directly as STMT.UNIT_KIND.
constexpr std::int32_t ENTRY_STATEMENT_KIND = ENTRY_CODE - UNIT_CODE_BASE;

// Instruction numbers.
constexpr std::int32_t ADD = 4, AND = 7, CALL = 24, JMP = 168, JZ = 188, JGE = 165, LEA = 192, LODS = 202,
                       MOV = 208, MOVB = 209, MOVS = 211, OR = 230, PUSH = 243, PUSHA = 244, PUSHF = 245,
                       REP = 257, STOSB = 326, SUB = 329, FSAVE = 115, INCB = 149;

constexpr std::int32_t INTERRUPT_SAVE_AREA = 108;  // FSAVE
// load_floating_results and the epilogue in unit_end.cpp rely on this layout.
constexpr std::int32_t RESULT_SLOT_BYTES = 18;     // 16 bytes of value, the type byte, a spare byte
constexpr std::int32_t RESULT_TYPE_BYTE = 16;
constexpr std::int32_t FAILURE_LENGTH = 4;         // run-time error: a CHARACTER length that does not fit
constexpr std::int32_t FAILURE_RECURSION = 18;
constexpr std::uint32_t ALTERNATE_RETURN_TYPE = 15;
constexpr std::uint32_t SHADOW_KEEPS = 0x80000000u;

// COFF records of an entry point.
constexpr std::uint16_t FUNCTION_SYMBOL_TYPE = 0x20;
constexpr std::uint8_t FUNCTION_RECORD_CLASS = 101;


bool in_pass(std::int32_t pass) { return CODEGEN.OPTIMISATION_PASS == pass; }
// Pass 0 builds the records and emits code in one go. Pass 1 builds the records without the entry
// code, and pass 2 emits the code from the records that pass 1 left.
bool building_records() { return CODEGEN.OPTIMISATION_PASS != 2; }
bool is_function_unit() { return STMT.UNIT_KIND == FUNCTION_UNIT_KIND; }
bool is_main_program() { return DRIVER.MAIN_UNIT_FLAG != 0; }

// ---- Symbols of an entry point ---------------------------------------------------------------------

void set_function_symbol(COFF_SYMBOL& symbol, std::uint16_t type, std::uint8_t storage_class) {
  // The symbol takes the present code location, so queued instructions must have been written out
  // before this is called.
  symbol.VALUE = static_cast<std::uint32_t>(EMIT.CODE_BUFFER.LOCATION);
  symbol.SECTION_NUMBER = 1;
  symbol.TYPE = type;
  symbol.STORAGE_CLASS = storage_class;
}

// One external function symbol; answers its auxiliary record, if any.
COFF_SYMBOL* add_function_symbol(std::string_view text, std::int32_t auxiliary_count, bool underscore) {
  COFF_SYMBOL* symbol = ADD_UNIT_SYMBOL(text, auxiliary_count, underscore);
  set_function_symbol(*symbol, FUNCTION_SYMBOL_TYPE, EXTERNAL_STORAGE_CLASS);
  // Null tells the caller that there is no auxiliary record, and unit_end.cpp then skips the size
  // patch.
  if (auxiliary_count == 0) return nullptr;
  PUT_AUXILIARY_WORD(symbol[1], 12, STMT.NEXT_SYMBOL_INDEX);
  // The auxiliary record directly follows its symbol; patch_symbol_sizes depends on this when it
  // steps back by one.
  return symbol + 1;
}

void write_entry_symbols(ENTRY_POINT_RECORD& record, bool entry_statement) {
  // An ENTRY statement in pass 1 has no final code location yet, so its symbols wait for pass 2.
  if (!DRIVER.SPEC_PART_OPEN && in_pass(1)) return;
  const bool debug = DRIVER.DEBUG_INFO_FLAG || OPTIONS.line_numbers;
  const std::int32_t auxiliary_count = debug ? 1 : 0;
  std::string text = EXTERNAL_NAME_TEXT(*STMT.HEADER_ENTRY);
  const bool main_program = !entry_statement &&
                            (STMT.UNIT_KIND == PROGRAM_UNIT_KIND || STMT.UNIT_KIND == IMPLICIT_MAIN_UNIT_KIND);
  // A main program gets the symbol "main" besides its own name, both at the same location.
  if (main_program) record.MAIN_AUXILIARY = add_function_symbol("main", auxiliary_count, true);
  const bool plain = text.find('@') == std::string::npos;
  // For a name FRED, entry_und gives both FRED and _FRED, while ext_und alone gives just _FRED.
  // With both options set, entry_und decides. A name containing "@" is passed as it stands.
  const std::int32_t count = OPTIONS.entry_und && plain ? 2 : 1;
  if (OPTIONS.ext_und && plain && count == 1) text = "_" + text;
  for (std::int32_t i = 0; i < count; ++i) {
    COFF_SYMBOL* auxiliary = add_function_symbol(i == 0 ? text : "_" + text, auxiliary_count, true);
    if (i == 0) record.FUNCTION_AUXILIARY = auxiliary;
  }
  if (OPTIONS.windows && main_program) add_function_symbol("__panewin", 0, false);
  if (!debug) return;
  COFF_SYMBOL* bf = ADD_UNIT_SYMBOL(".bf", 1, false);
  set_function_symbol(*bf, 0, FUNCTION_RECORD_CLASS);
  PUT_AUXILIARY_HALF(bf[1], 4, entry_statement ? DRIVER.STATEMENT_LINE - 1 : DRIVER.STATEMENT_LINE);
  // Kept because the word at offset 12 is filled in at the end of the unit, when the index of the
  // next symbol is known.
  record.BF_AUXILIARY = bf + 1;
}

// ---- Headers ---------------------------------------------------------------------------------------

void new_entry_record(SYMBOL_ENTRY& name) {
  STMT.SPECIAL_UNIT = DRIVER.SPECIAL_MODE;
  STMT.ARGUMENT_COUNT = 0;
  auto* record = NEW_RECORD<ENTRY_POINT_RECORD>(DRIVER.UNIT_POOL);
  *record = {};
  // New records go to the front, so the list runs from the newest entry point to the header.
  // ENTRY_POINT_POSITION turns this order round.
  record->NEXT = STMT.ENTRY_RECORD_LIST;
  record->NAME = &name;
  record->LOCATION = EMIT.CODE_BUFFER.LOCATION;
  STMT.ENTRY_RECORD_LIST = record;
  STMT.CURRENT_ENTRY_RECORD = record;
  // The name's H4 leads back to the record. That is how finish_header and EMIT_ROUTINE_ENTRY find
  // it again in pass 2, when no new record is made.
  name.H4 = WORD_OF(record);
}

// Adds at the tail, because the order of the list is the order of the caller's argument words. A
// null entry stands for an alternate return. The count in STMT goes up here, while the record's
// own count is set later.
void append_argument(ENTRY_POINT_RECORD& record, SYMBOL_ENTRY* entry) {
  auto* node = NEW_RECORD<ARGUMENT_NODE>(DRIVER.UNIT_POOL);
  *node = {nullptr, entry};
  ARGUMENT_NODE** tail = &record.ARGUMENTS;
  while (*tail) tail = &(*tail)->NEXT;
  *tail = node;
  ++STMT.ARGUMENT_COUNT;
}

bool already_in_list(const ENTRY_POINT_RECORD& record, const SYMBOL_ENTRY* entry) {
  for (const ARGUMENT_NODE* node = record.ARGUMENTS; node; node = node->NEXT)
    if (node->ENTRY == entry) return true;
  return false;
}

// A name of the dummy argument list becomes a dummy argument or a dummy
// procedure; false after a message.
bool take_dummy(SYMBOL_ENTRY& dummy) {
  const std::uint32_t usage = SYMBOL_USAGE(dummy);
  std::uint32_t becomes = NO_USAGE;
  switch (usage) {
    // A name without a usage stays undecided, so that its later use can show whether it is a
    // variable or a procedure.
    case NO_USAGE: becomes = NO_USAGE; break;
    case LOCAL_USAGE:
    case DUMMY_ARGUMENT_USAGE: becomes = DUMMY_ARGUMENT_USAGE; break;
    case EXTERNAL_USAGE:
    case DUMMY_PROCEDURE_USAGE: becomes = DUMMY_PROCEDURE_USAGE; break;
    default: REPORT_FOR(&dummy, ALREADY_IN_USE); return false;
  }
  // A local variable that already has storage cannot become a dummy argument, because code already
  // compiled may refer to that address.
  if (usage == LOCAL_USAGE && !ADDRESS_UNASSIGNED(dummy.ADDRESS)) {
    REPORT_FOR(&dummy, ALREADY_IN_USE);
    return false;
  }
  // The type and how it was given survive; other bits, such as a storage class, are dropped.
  dummy.H3 = (dummy.H3 & (TYPE_MASK | H3_EXPLICIT_TYPE | H3_IMPLICITLY_DEFINED | H3_DEFINED_OUTSIDE)) | becomes;
  return true;
}

void read_dummy_arguments(ENTRY_POINT_RECORD& record) {
  CHECK_STACK_ROOM();
  if (AT_STATEMENT_END()) return;
  if (!ACCEPT_TOKEN(LEFT_BRACKET)) {
    // In an interrupt unit the bracket is not required: whatever token stands here is stepped over
    // in its place.
    if (!STMT.INTERRUPT_UNIT) {
      REPORT_ERROR(MISSING_BRACKET);
      return;
    }
    ++DRIVER.TOKEN_CURSOR;
  }
  if (!ACCEPT_TOKEN(RIGHT_BRACKET)) {
    for (;;) {
      if (ACCEPT_TOKEN(ASTERISK)) {
        if (is_function_unit()) REPORT_ERROR(ALTERNATE_RETURN_IN_FUNCTION);
        STMT.HAS_ALTERNATE_RETURNS = 1;
        // The null node holds the position of the "*", and take_arguments later gives it an entry.
        append_argument(record, nullptr);
      } else if (IS_LETTER_TOKEN(CURRENT_TOKEN())) {
        LOOKUP_NAME();
        SYMBOL_ENTRY& dummy = *DRIVER.CURRENT_SYMBOL;
        if (already_in_list(record, &dummy)) REPORT_FOR(&dummy, DUPLICATE_DUMMY);
        else if (take_dummy(dummy)) append_argument(record, &dummy);
      } else {
        REPORT_ERROR(BAD_DUMMY_LIST);
        break;
      }
      if (ACCEPT_TOKEN(COMMA)) {
        // After a comma another item must follow. "(A,)" draws the message and then goes on to
        // accept the bracket, so the list is still closed properly.
        if (CURRENT_TOKEN() != RIGHT_BRACKET) continue;
        REPORT_ERROR(NAME_EXPECTED);
      }
      if (!ACCEPT_TOKEN(RIGHT_BRACKET)) {
        REPORT_ERROR(BAD_DUMMY_LIST);
        break;
      }
      if (!AT_STATEMENT_END()) REPORT_ERROR(END_EXPECTED);
      break;
    }
  } else if (!AT_STATEMENT_END()) {
    REPORT_ERROR(END_EXPECTED);
  }
  // Fixed before take_arguments appends hidden arguments. Loops that count up to it therefore see
  // just what the source wrote, although the list grows longer.
  STMT.DECLARED_ARGUMENT_COUNT = STMT.ARGUMENT_COUNT;
  record.ARGUMENT_COUNT = record.DECLARED_ARGUMENT_COUNT = STMT.ARGUMENT_COUNT;
}

void require_statement_end() {
  if (!AT_STATEMENT_END()) REPORT_ERROR(END_EXPECTED);
}

void note_unit_name(SYMBOL_ENTRY& name) {
  STMT.UNIT_NAME_ENTRY = &name;
  const std::string text = EXTERNAL_NAME_TEXT(name);
  // Both names are fixed-length and blank-padded; text that is too long is cut. The object name is
  // the one shown in the summary line.
  STMT.UNIT_OBJECT_NAME.fill(' ');
  std::copy_n(text.begin(), std::min(text.size(), STMT.UNIT_OBJECT_NAME.size()), STMT.UNIT_OBJECT_NAME.begin());
  const std::string_view source_name = SYMBOL_NAME_TEXT(name);
  STMT.CURRENT_UNIT_NAME.fill(' ');
  const std::size_t length = std::min(source_name.find(' '), STMT.CURRENT_UNIT_NAME.size());
  std::copy_n(source_name.begin(), length, STMT.CURRENT_UNIT_NAME.begin());
  if (OPTIONS.prolog_info) dumper("in_file", name);
}

// A FUNCTION name, or an ENTRY name in a FUNCTION: "(" must follow.
bool function_bracket_follows(SYMBOL_ENTRY& name) {
  // The bracket is tested but not taken, since read_dummy_arguments takes it. On failure the rest
  // of the statement is skipped, so that read_dummy_arguments finds the end at once and gives no
  // second message.
  if (CURRENT_TOKEN() == LEFT_BRACKET) return true;
  REPORT_FOR(&name, FUNCTION_NEEDS_LIST);
  while (!AT_STATEMENT_END()) ++DRIVER.TOKEN_CURSOR;
  return false;
}

void make_subroutine_name(SYMBOL_ENTRY& name) {
  // Overwrites the whole word, so a type that the name had been given is lost: a subroutine has
  // none.
  name.H3 = PROGRAM_UNIT_USAGE;
  name.H3A |= H3A_USED;
  DRIVER.MAIN_UNIT_FLAG = 0;
}

// Steps common to every header: the record, the symbols, the argument list.
void finish_header(SYMBOL_ENTRY& name, bool entry_statement) {
  // In pass 2 the record from the first pass is used again, with its argument list, which is why
  // the list is not read a second time.
  if (building_records()) new_entry_record(name);
  ENTRY_POINT_RECORD& record = *POINTER_OF<ENTRY_POINT_RECORD>(name.H4);
  STMT.CURRENT_ENTRY_RECORD = &record;
  write_entry_symbols(record, entry_statement);
  if (STMT.UNIT_KIND == BLOCK_DATA_UNIT_KIND) return;
  if (!is_main_program() && building_records()) read_dummy_arguments(record);
  if (DRIVER.SPEC_PART_OPEN && STMT.UNIT_KIND != IMPLICIT_MAIN_UNIT_KIND && DRIVER.DEBUG_INFO_FLAG &&
      (name.H3A & H3A_IN_INCLUDE_FILE)) {
    // For a header that comes from an include file, debug information and run-time checks are
    // switched off and the user is told.
    DRIVER.CHECK_LEVEL = 0;
    DRIVER.DEBUG_INFO_FLAG = 0;
    REPORT_FOR(&name, HEADER_IN_INCLUDE);
  }
}

void unit_header(SYMBOL_ENTRY& name) {
  SET_USAGE(name, PROGRAM_UNIT_USAGE);
  if (DRIVER.SPEC_PART_OPEN) note_unit_name(name);
  STMT.HEADER_ENTRY = &name;
  switch (STMT.UNIT_KIND) {
    case PROGRAM_UNIT_KIND:
      name.H3 = PROGRAM_UNIT_USAGE;
      STMT.SPECIAL_UNIT = DRIVER.SPECIAL_MODE;
      require_statement_end();
      break;
    case FUNCTION_UNIT_KIND:
      // Until an ENTRY adds other names, the function's own name is its result variable. Its slot
      // then serves all entry points.
      STMT.FUNCTION_RESULT_ENTRY = &name;
      DRIVER.MAIN_UNIT_FLAG = 0;
      function_bracket_follows(name);
      break;
    case SUBROUTINE_UNIT_KIND:
    case INTERRUPT_UNIT_KIND: make_subroutine_name(name); break;
    case BLOCK_DATA_UNIT_KIND:
      name.H3 = PROGRAM_UNIT_USAGE;
      name.CHLEN = 0;
      DRIVER.BLOCK_DATA_FLAG = 1;
      DRIVER.MAIN_UNIT_FLAG = 0;
      // Block data has no executable part to optimise, so it goes through in the single pass that
      // does everything at once.
      CODEGEN.OPTIMISATION_PASS = 0;
      require_statement_end();
      break;
    default: break;
  }
  finish_header(name, false);
}

// ENTRY name [(list)], in the executable part.
void compile_entry_statement() {
  // The entry point's symbol takes the code location: the queued code goes
  // first, and the entry's own code is encoded at once.
  if (EMIT.PEEPHOLE_QUEUE_ON) {
    PEEPHOLE_OPTIMISER(0, 1);
    EMIT.PEEPHOLE_QUEUE_ON = 0;
  }
  // Callers can arrive at the entry point directly, so nothing that the code above left in
  // registers may be relied on below.
  RESET_REGISTER_MODEL();
  if (STMT.BLOCK_DEPTH > 0) REPORT_ERROR(ENTRY_IN_BLOCK);
  if (!IS_LETTER_TOKEN(CURRENT_TOKEN())) {
    REPORT_ERROR(NAME_EXPECTED);
    return;
  }
  LOOKUP_NAME();
  SYMBOL_ENTRY& name = *DRIVER.CURRENT_SYMBOL;
  // Saved at once, because later lookups overwrite the flag.
  const bool made = DRIVER.SYMBOL_WAS_NEW;
  if (building_records()) {
    const bool typed = (name.H3 & H3_EXPLICIT_TYPE) != 0;
    // An ENTRY name must be new to the unit. The exception is a function's entry whose type was
    // declared beforehand, which has to be in the table already.
    if (!made && !(typed && is_function_unit())) REPORT_FOR(&name, ALREADY_IN_USE);
    if (is_function_unit() && !typed && (DRIVER.IMPLICIT_NONE_IN_UNIT || OPTIONS.implicit_none))
      REPORT_FOR(&name, NOT_DECLARED);
  }
  // Zero stands for a type other than CHARACTER. In a CHARACTER*8 function, an entry of
  // CHARACTER*4 fails as 4 against 8, and a REAL one as 0 against 8. After the message the
  // function's type and length are imposed.
  const std::int32_t length = SYMBOL_TYPE(name) == CHTYPE ? SYMBOL_LENGTH_WORD(name) : 0;
  if (length != STMT.FUNCTION_RESULT_LENGTH) REPORT_FOR(&name, WRONG_TYPE);
  if (STMT.FUNCTION_RESULT_LENGTH != 0) {
    SET_TYPE(name, CHTYPE);
    name.CHLEN = STMT.FUNCTION_RESULT_LENGTH;
  }
  if (OPTIONS.prolog_info) WRITE_USAGE_FACT("entry_in", *STMT.UNIT_NAME_ENTRY, name);
  if (DRIVER.SPECIAL_MODE && in_pass(2)) return;

  NEW_FORWARD_LABEL();
  SYMBOL_ENTRY* around = DRIVER.CURRENT_SYMBOL;
  FLUSH_PEEPHOLE_QUEUE();
  // Code running down from the statement above must not fall into the register saves, so it jumps
  // round them. The jump is left out where that code cannot be reached.
  if (!DRIVER.UNREACHABLE_CHECK) EMIT_JUMP_TO_LABEL(JMP, around);

  SET_USAGE(name, PROGRAM_UNIT_USAGE);
  STMT.HEADER_ENTRY = &name;
  if (is_function_unit()) {
    SYMBOL_ENTRY& function = *STMT.FUNCTION_RESULT_ENTRY;
    // Either name may receive its value through the other, so both are marked as defined outside,
    // which keeps check_name from reporting a missing initial value.
    function.H3 |= H3_DEFINED_OUTSIDE;
    name.H3 |= H3_DEFINED_OUTSIDE;
    if (function.H3A & H3A_SET) function.H3 |= H3_IMPLICITLY_DEFINED;
    if (STMT.FUNCTION_RESULT_LENGTH != 0) {
      // The entry name takes over the address of the function's length, so both read the length
      // that the caller passed from one slot.
      SYMBOL_ENTRY& function_length = LENGTH_ENTRY(function);
      SYMBOL_ENTRY& entry_length = LENGTH_ENTRY(name);
      entry_length.H3 = function_length.H3;
      entry_length.ADDRESS = function_length.ADDRESS;
      entry_length.CHLEN = function_length.CHLEN;
    }
    function_bracket_follows(name);
  } else {
    make_subroutine_name(name);
  }
  finish_header(name, true);
  EMIT_ROUTINE_ENTRY();
  // The NAMELIST set-up must run whichever entry point the caller used, so each ENTRY calls it as
  // well.
  if (STMT.NAMELIST_SETUP_LABEL) EMIT_JUMP_TO_LABEL(CALL, STMT.NAMELIST_SETUP_LABEL);
  DRIVER.CURRENT_SYMBOL = around;
  PLACE_OLD_LABEL();
}

// ---- The entry sequence -----------------------------------------------------------------------------

// Registers and memory operands of [EBP + d] and [EBP - a].
void frame_operand(std::int32_t displacement) {
  // A symbol's ADDRESS counts bytes downwards from EBP, so callers negate it: slot 24 is [EBP -
  // 24]. Positive displacements reach the caller's words.
  EMIT.OPERANDS.BASE = EBP;
  EMIT.OPERANDS.DISPLACEMENT = displacement;
}

// Sets the listing text for the next instruction; it emits nothing itself.
void emit_with_comment(const char* comment) { EMIT.LISTING_COMMENT = comment; }

void emit_interrupt_prefix() {
  // 0x68 is PUSH with a 32-bit immediate; the two markers make the eight bytes that the epilogue
  // drops last.
  EMIT_DB(0x68);
  EMIT_DD(0x07654321);
  EMIT_DB(0x68);
  EMIT_DD(0x01234567);
  EMIT_OP(PUSHF);
  EMIT_OP(PUSHA);
  emit_with_comment(" Push ES|");
  EMIT_DB(0x06);
  emit_with_comment(" Push FS|");
  EMIT_DB(0x0F);
  EMIT_DB(0xA0);
  emit_with_comment(" Push GS|");
  EMIT_DB(0x0F);
  EMIT_DB(0xA8);
  emit_with_comment(" Push DS to reset ES|");
  // The string instructions later in the entry sequence write through ES, so ES must select the
  // same segment as DS.
  EMIT_DB(0x1E);
  emit_with_comment(" Pop ES|");
  EMIT_DB(0x07);
  EMIT.OPERANDS.IMMEDIATE = INTERRUPT_SAVE_AREA;
  EMIT.OPERANDS.BASE = ESP;
  EMIT_OP_MEM_REG(SUB, nullptr, IMMEDIATE_OPERAND);
  EMIT.OPERANDS.BASE = ESP;
  EMIT_OP_MEM(FSAVE, STMT.RUNTIME_ENTRIES[RT_ABSOLUTE]);
  // FSAVE leaves the x87 unit in its initial state, so the rounding mode has to be set after it.
  EMIT_SET_ROUNDING(0);
}

// Fills the new frame from ESP upwards with the undefined byte. It must run before the arguments
// and the result type byte are stored, or it would wipe them out.
void emit_frame_fill(ENTRY_POINT_RECORD& record) {
  EMIT.OPERANDS.IMMEDIATE = 0;
  // The flag keeps the immediate at its full four bytes although its value is 0. The field to
  // patch is therefore the last four bytes emitted, at LOCATION - 4.
  EMIT.OPERANDS.KEEP_IMM32_FLAG = 1;
  emit_with_comment(" (Value to be fixed up later|");
  EMIT_OP_REG_REG(MOV, ECX, IMMEDIATE_OPERAND);
  record.FRAME_FILL_FIELD = EMIT.CODE_BUFFER.LOCATION - 4;
  EMIT_OP_REG_REG(MOV, EDI, ESP);
  EMIT.OPERANDS.IMMEDIATE = EMIT.UNDEFINED_FILL_BYTE;
  EMIT_OP_REG_REG(MOVB, AL, IMMEDIATE_OPERAND);
  emit_with_comment(" (Clear the stack to unset|");
  EMIT_OP(REP);
  EMIT_OP(STOSB);
}

SYMBOL_ENTRY& shadow_entry(SYMBOL_ENTRY& dummy) {
  // The dummy's address is the key, so take_arguments and emit_shadow_words get the same entry for
  // one dummy. Its ADDRESS is left alone, because the slot given earlier must survive the second
  // call.
  LOOKUP_NUMBERED_ENTRY(WORD_OF(&dummy), ALTERNATE_ADDRESS_KIND);
  SYMBOL_ENTRY& shadow = *DRIVER.CURRENT_SYMBOL;
  shadow.H3 = LOCAL_USAGE | I4TYPE << TYPE_SHIFT;
  shadow.CHLEN = TYPE_BYTE_SIZE(I4TYPE);
  return shadow;
}

// H3 of an argument (or of the function name) as its entry point has it.
void reduce_argument_word(SYMBOL_ENTRY& entry, std::uint32_t usage) {
  // A name still without a type is typed by the implicit rules as though it were new. Its address
  // is put back afterwards, since it may already have a slot.
  if (ENTRY_KIND(entry) == NAME_KIND && SYMBOL_TYPE(entry) == NO_TYPE && !IS_HIDDEN(entry) &&
      !(entry.H3 & H3_EXPLICIT_TYPE)) {
    DRIVER.CURRENT_SYMBOL = &entry;
    DRIVER.SYMBOL_WAS_NEW = 1;
    const std::uint32_t address = entry.ADDRESS;
    IMPLICIT_TYPE_ENTRY();
    entry.ADDRESS = address;
  }
  constexpr std::uint32_t KEPT = TYPE_MASK | H3_EXPLICIT_TYPE | H3_USED_AS_FUNCTION | H3_IMPLICITLY_DEFINED |
                                 H3_DEFINED_OUTSIDE | H3_COMPILER_STORAGE;
  // Clears static, frame and similar marks that earlier statements may have set, and keeps what
  // describes the type.
  entry.H3 = (entry.H3 & KEPT) | usage;
}

// Usages, hidden arguments and frame slots of the entry point's arguments.
void take_arguments(ENTRY_POINT_RECORD& record) {
  SYMBOL_ENTRY& header = *STMT.HEADER_ENTRY;
  if (is_function_unit()) {
    header.H3 &= ~(H3_STATIC | H3_STORAGE_MARK | H3_KEPT_IN_FRAME | H3_CODE_SECTION);
    if (DRIVER.SPEC_PART_OPEN) {
      reduce_argument_word(header, PROGRAM_UNIT_USAGE);
      // The slot is addressed by its low end. With the frame at 40 it becomes 58: the value starts
      // at [EBP - 58] and the type byte is at [EBP - 42].
      EMIT.FRAME_SIZE += RESULT_SLOT_BYTES;
      header.ADDRESS = static_cast<std::uint32_t>(EMIT.FRAME_SIZE);
    } else {
      // A later entry point uses the function's slot, so a value assigned under either name is
      // found at the common exit.
      header.ADDRESS = STMT.FUNCTION_RESULT_ENTRY->ADDRESS;
    }
    STMT.RESULT_TYPE_SET |= 1u << SYMBOL_TYPE(header);
  } else {
    SET_TYPE(header, NO_TYPE);
  }
  std::int32_t position = 0;
  for (ARGUMENT_NODE* node = record.ARGUMENTS; node; node = node->NEXT) {
    ++position;
    if (!node->ENTRY) {
      LOOKUP_NUMBERED_ENTRY(position, NUMBERED_TEMPORARY_KIND);
      node->ENTRY = DRIVER.CURRENT_SYMBOL;
      node->ENTRY->H3 = DUMMY_ARGUMENT_USAGE | ALTERNATE_RETURN_TYPE << TYPE_SHIFT;
      node->ENTRY->CHLEN = 4;
      continue;
    }
    SYMBOL_ENTRY& entry = *node->ENTRY;
    // This loop appends to the list that it is walking, so it also meets the lengths it has just
    // added; they need no further work.
    if (position > STMT.DECLARED_ARGUMENT_COUNT) continue;  // a hidden argument
    if (DRIVER.SPEC_PART_OPEN) reduce_argument_word(entry, SYMBOL_USAGE(entry));
    entry.H3 |= H3_DEFINED_OUTSIDE;
    // Each CHARACTER dummy brings a hidden length word, placed after the declared arguments and in
    // their order.
    if (SYMBOL_TYPE(entry) == CHTYPE && SYMBOL_USAGE(entry) == DUMMY_ARGUMENT_USAGE)
      append_argument(record, &LENGTH_ENTRY(entry));
  }
  if (DRIVER.CHECK_LEVEL > 0) {
    std::int32_t declared = 0;
    // Under checks the shadow words follow the lengths, one for each declared argument that is not
    // a program unit.
    for (ARGUMENT_NODE* node = record.ARGUMENTS; node && declared < STMT.DECLARED_ARGUMENT_COUNT;
         node = node->NEXT, ++declared)
      if (SYMBOL_USAGE(*node->ENTRY) != PROGRAM_UNIT_USAGE) append_argument(record, &shadow_entry(*node->ENTRY));
  }
  EMIT.FRAME_SIZE += 4 * STMT.ARGUMENT_COUNT;
  // With the frame at 40, a subroutine S(C, N) with C of CHARACTER type has five words under
  // checks: C, N, the length of C and two shadows. The frame grows to 60 and the slots are 60, 56,
  // 52, 48 and 44, so the first word has the lowest address.
  const std::int32_t top = EMIT.FRAME_SIZE;
  if (SYMBOL_ENTRY* result_length = STMT.CHARACTER_RESULT_LENGTH_ENTRY) {
    EMIT.FRAME_SIZE += 4;
    if (ADDRESS_UNASSIGNED(result_length->ADDRESS)) result_length->ADDRESS = static_cast<std::uint32_t>(EMIT.FRAME_SIZE);
  }
  std::int32_t next = top;
  for (ARGUMENT_NODE* node = record.ARGUMENTS; node; node = node->NEXT) {
    // An argument shared with an earlier entry point keeps its slot, so code already compiled for
    // it stays valid. The new ones still take consecutive slots.
    if (!ADDRESS_UNASSIGNED(node->ENTRY->ADDRESS)) continue;
    node->ENTRY->ADDRESS = static_cast<std::uint32_t>(next);
    next -= 4;
  }
}

// Lays out data in the code, with a jump over it: the count of argument words, an offset from the
// start of the unit's code, the routine's type code and a code for each declared argument.
void emit_argument_check_block(ENTRY_POINT_RECORD& record) {
  FREE_REGISTER(EAX);
  EMIT_CALL(RUNTIME_ROUTINE(CHECK_NAME));
  NEW_FORWARD_LABEL();
  SYMBOL_ENTRY* past = DRIVER.CURRENT_SYMBOL;
  EMIT_JUMP_TO_LABEL(JMP, past);
  // Shadow words are left out of the count. For S(C, N) above, 5 - 2 = 3 remain: two arguments and
  // one length.
  EMIT_DW(DRIVER.CHECK_LEVEL > 0 ? STMT.ARGUMENT_COUNT - STMT.DECLARED_ARGUMENT_COUNT : STMT.ARGUMENT_COUNT);
  EMIT_DD(EMIT.CODE_BUFFER.LOCATION - EMIT.UNIT_CODE_START);
  EMIT_DB(ARGUMENT_CHECK_CODE(*STMT.HEADER_ENTRY));
  // Non-zero from here on, which tells patch_entry_records that there are codes to bring up to
  // date.
  record.ARGUMENT_TYPES_FIELD = EMIT.CODE_BUFFER.LOCATION;
  std::int32_t declared = 0;
  for (ARGUMENT_NODE* node = record.ARGUMENTS; node && declared < STMT.DECLARED_ARGUMENT_COUNT;
       node = node->NEXT, ++declared) {
    emit_with_comment(" (Value adjusted later for procedure args|");
    EMIT_DB(ARGUMENT_CHECK_CODE(*node->ENTRY));
  }
  DRIVER.CURRENT_SYMBOL = past;
  PLACE_OLD_LABEL();
}

void emit_recursion_check() {
  // One flag serves all entry points of the unit, so entering through a different name also counts
  // as recursion.
  if (!STMT.RECURSION_FLAG_ENTRY) {
    SYMBOL_ENTRY* flag = DECLARE_NAME_STRING("RECFL@", LOCAL_USAGE | I2TYPE << TYPE_SHIFT | H3_STATIC);
    flag->H3 = LOCAL_USAGE | I2TYPE << TYPE_SHIFT | H3_STATIC;
    flag->CHLEN = TYPE_BYTE_SIZE(I2TYPE);
    ALLOCATE_STORAGE(*flag);
    *DATA_ITEM_POINTER(*flag) = 0xFF;
    STMT.RECURSION_FLAG_ENTRY = flag;
  }
  // The byte starts at 255, so the first call makes it 0 and passes on JZ. A second call before
  // the exit makes it 1 and fails.
  EMIT_OP_MEM(INCB, STMT.RECURSION_FLAG_ENTRY);
  EMIT_CHECK_FAILURE_CALL(JZ, FAILURE_RECURSION);
}

// The caller's argument words into the arguments' frame slots, as runs of
// consecutive slots.
void emit_argument_copying(const ENTRY_POINT_RECORD& record) {
  std::vector<std::int32_t> slots;
  // A CHARACTER function receives two words ahead of its arguments: the address of the result and
  // its length.
  if (STMT.CHARACTER_RESULT_LENGTH_ENTRY && SYMBOL_TYPE(*STMT.HEADER_ENTRY) == CHTYPE) {
    slots.push_back(static_cast<std::int32_t>(STMT.HEADER_ENTRY->ADDRESS));
    slots.push_back(static_cast<std::int32_t>(STMT.CHARACTER_RESULT_LENGTH_ENTRY->ADDRESS));
  }
  for (const ARGUMENT_NODE* node = record.ARGUMENTS; node; node = node->NEXT)
    slots.push_back(static_cast<std::int32_t>(node->ENTRY->ADDRESS));
  SYMBOL_ENTRY* frame = STMT.RUNTIME_ENTRIES[RT_ABSOLUTE];
  // ESI points to the caller's words, and LODS and MOVS both move it on, so the runs must be
  // copied in list order. Slots 40, 64, 60, 56 give a single word and then a run of three, since
  // each slot of a run is four less than the one before.
  for (std::size_t first = 0; first < slots.size();) {
    std::size_t end = first + 1;
    while (end < slots.size() && slots[end] == slots[end - 1] - 4) ++end;
    const auto run = static_cast<std::int32_t>(end - first);
    if (run == 1) {
      EMIT_OP(LODS);
      frame_operand(-slots[first]);
      EMIT_OP_MEM_REG(MOV, frame, EAX);
    } else {
      EMIT.OPERANDS.IMMEDIATE = run;
      EMIT_OP_REG_REG(MOV, ECX, IMMEDIATE_OPERAND);
      frame_operand(-slots[first]);
      // The first slot of a run has the lowest address, so a forward copy fills the rest in order.
      EMIT_OP_REG_MEM(LEA, frame, EDI);
      EMIT_OP(REP);
      EMIT_OP(MOVS);
    }
    first = end;
  }
}

// Under checks: a passed CHARACTER length against the declared one.
void emit_length_check(SYMBOL_ENTRY& length_slot, std::int32_t declared, std::int32_t jump) {
  // Subtracts the declared length from the passed one; the jump names the condition that passes.
  // With JGE and 8 declared, a passed 10 leaves 2 and is accepted, while 5 leaves -3 and fails.
  ALLOCATE_RESULT_REGISTER(I4TYPE);
  const auto reg = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
  EMIT_OP_REG_MEM(MOV, &length_slot, reg);
  EMIT.OPERANDS.IMMEDIATE = declared;
  EMIT_OP_REG_REG(SUB, reg, IMMEDIATE_OPERAND);
  EMIT_CHECK_FAILURE_CALL(jump, FAILURE_LENGTH);
}

void emit_length_checks(const ENTRY_POINT_RECORD& record) {
  SYMBOL_ENTRY& header = *STMT.HEADER_ENTRY;
  // The result must have exactly the declared length, whereas an argument may be longer than
  // declared. A length of (*) accepts what comes.
  if (STMT.CHARACTER_RESULT_LENGTH_ENTRY && SYMBOL_LENGTH_WORD(header) != ASSUMED_LENGTH_CHLEN)
    emit_length_check(*STMT.CHARACTER_RESULT_LENGTH_ENTRY, SYMBOL_LENGTH_WORD(header), JZ);
  for (const ARGUMENT_NODE* node = record.ARGUMENTS; node; node = node->NEXT) {
    SYMBOL_ENTRY& length_slot = *node->ENTRY;
    if (ENTRY_KIND(length_slot) != CHARACTER_LENGTH_KIND) continue;
    // A length entry keeps a pointer to its CHARACTER dummy in NAME, which gives the way back to
    // the declared length.
    SYMBOL_ENTRY& dummy = *POINTER_OF<SYMBOL_ENTRY>(length_slot.NAME);
    if (IS_ARRAY(dummy) || SYMBOL_LENGTH_WORD(dummy) == ASSUMED_LENGTH_CHLEN) continue;
    emit_length_check(length_slot, SYMBOL_LENGTH_WORD(dummy), JGE);
  }
}

// Under checks the shadow word of a scalar dummy keeps bit 31 of what the
// caller passed and the argument's address below it.
void emit_shadow_words(const ENTRY_POINT_RECORD& record) {
  std::int32_t declared = 0;
  for (const ARGUMENT_NODE* node = record.ARGUMENTS; node && declared < STMT.DECLARED_ARGUMENT_COUNT;
       node = node->NEXT, ++declared) {
    SYMBOL_ENTRY& dummy = *node->ENTRY;
    if (IS_ARRAY(dummy) || SYMBOL_USAGE(dummy) != DUMMY_ARGUMENT_USAGE) continue;
    SYMBOL_ENTRY& shadow = shadow_entry(dummy);
    EMIT.OPERANDS.IMMEDIATE = static_cast<std::int32_t>(SHADOW_KEEPS);
    EMIT_OP_MEM_REG(AND, &shadow, IMMEDIATE_OPERAND);
    const std::int32_t level = DRIVER.CHECK_LEVEL;
    // Checking is switched off for this load alone, because the shadow word that belongs to the
    // dummy is not complete yet.
    DRIVER.CHECK_LEVEL = 0;
    const std::int32_t reg = LOAD_NAMED_POINTER(dummy, ADDRESS_KIND);
    DRIVER.CHECK_LEVEL = level;
    // A passed word with bit 31 set and an address of 0x00401000 give 0x80401000.
    EMIT_OP_MEM_REG(OR, &shadow, reg);
  }
}

// The synthesised statements of the arrays among the arguments, once per
// entry point, compiled as one chain.
void compile_adjustable_bounds(const ENTRY_POINT_RECORD& record) {
  // Marks of pass 1 are negative, so they cannot be taken for those of another pass: an entry
  // count of 2 gives -1002 in pass 1 and 2 otherwise.
  const std::int32_t mark = in_pass(1) ? -(STMT.ENTRY_COUNT + 1000) : STMT.ENTRY_COUNT;
  std::int32_t first = 0, last = 0;
  for (const ARGUMENT_NODE* node = record.ARGUMENTS; node; node = node->NEXT)
    if (IS_ARRAY(*node->ENTRY)) last = CHAIN_DESCRIPTOR_STATEMENTS(*node->ENTRY, mark, first, last);
  if (first == 0) return;
  // The chain lies in the token pool, so the statement's own cursor and count are saved and put
  // back for the code that goes on reading it.
  const std::int32_t cursor = DRIVER.TOKEN_CURSOR;
  const std::int32_t count = DRIVER.TOKEN_COUNT;
  DRIVER.TOKEN_CURSOR = first - POOL_TOKEN_OFFSET;
  EXPR.ADJUSTABLE_BOUND_MODE = 1;
  COMPILE_EXPR_UNLESS_OPT();
  EXPR.ADJUSTABLE_BOUND_MODE = 0;
  DRIVER.TOKEN_CURSOR = cursor;
  DRIVER.TOKEN_COUNT = count;
  REPORT_PENDING_MESSAGE();
}

}  // namespace

void HEADER_IMPLICIT_MAIN() {
  SYMBOL_ENTRY* name = DECLARE_NAME_STRING("MAIN@", PROGRAM_UNIT_USAGE);
  name->H3 = PROGRAM_UNIT_USAGE;
  name->CHLEN = 0;
  STMT.UNIT_KIND = IMPLICIT_MAIN_UNIT_KIND;
  unit_header(*name);
}

void COMPILE_UNIT_HEADER() {
  const std::int32_t kind = DRIVER.STATEMENT_CODE - UNIT_CODE_BASE;
  if (kind == ENTRY_STATEMENT_KIND) {
    compile_entry_statement();
    return;
  }
  if (kind == INTERRUPT_UNIT_KIND) STMT.INTERRUPT_UNIT = 1;
  SYMBOL_ENTRY* name = nullptr;
  if (IS_LETTER_TOKEN(CURRENT_TOKEN())) {
    DRIVER.NO_DECLARATION_CHECK = 1;
    LOOKUP_NAME();
    name = DRIVER.CURRENT_SYMBOL;
  } else if (kind == BLOCK_DATA_UNIT_KIND) {
    // A BLOCK DATA unit may have no name, so it gets a made-up one; the other units must be named.
    name = DECLARE_NAME_STRING("DATA@ ", PROGRAM_UNIT_USAGE);
  } else {
    REPORT_ERROR(NAME_EXPECTED);
    return;
  }
  STMT.UNIT_KIND = kind;
  unit_header(*name);
}

// The function's name must be in DRIVER.CURRENT_SYMBOL when this is called, because no lookup is
// made here.
void COMPILE_TYPED_HEADER() {
  FLUSH_PEEPHOLE_QUEUE();
  STMT.UNIT_KIND = FUNCTION_UNIT_KIND;
  unit_header(*DRIVER.CURRENT_SYMBOL);
}

void EMIT_ROUTINE_ENTRY() {
  SYMBOL_ENTRY& header = *STMT.HEADER_ENTRY;
  if (SYMBOL_TYPE(header) == CHTYPE && is_function_unit()) {
    if (DRIVER.SPEC_PART_OPEN) STMT.FUNCTION_RESULT_LENGTH = SYMBOL_LENGTH_WORD(header);
    STMT.CHARACTER_RESULT_LENGTH_ENTRY = &LENGTH_ENTRY(header);
  }
  ENTRY_POINT_RECORD& record = *POINTER_OF<ENTRY_POINT_RECORD>(header.H4);
  STMT.CURRENT_ENTRY_RECORD = &record;
  if (building_records()) {
    ++STMT.ENTRY_COUNT;
  } else {
    record.LOCATION = EMIT.CODE_BUFFER.LOCATION;
    // Pass 2 takes the counts back from the record, including the hidden arguments that
    // take_arguments added in pass 1.
    STMT.ARGUMENT_COUNT = record.ARGUMENT_COUNT;
    STMT.DECLARED_ARGUMENT_COUNT = record.DECLARED_ARGUMENT_COUNT;
    // The size of the area is known after pass 1, so its storage is given at the start of pass 2.
    if (STMT.HOIST_AREA_ENTRY && ADDRESS_UNASSIGNED(STMT.HOIST_AREA_ENTRY->ADDRESS))
      ALLOCATE_STORAGE_OF_SIZE(*STMT.HOIST_AREA_ENTRY, CODEGEN.HOIST_SLOT_OFFSET + 4);
  }
  header.H3A |= H3A_USED;
  // A subroutine has no value to set. A function is left unmarked, so that check_name can report
  // one that never assigns its result.
  if (!is_function_unit()) header.H3A |= H3A_SET;
  if (STMT.SPECIAL_UNIT) return;
  if (STMT.UNIT_KIND == BLOCK_DATA_UNIT_KIND) {
    if (!in_pass(1)) EMIT_INT(0xB1);
    return;
  }
  const bool code = !in_pass(1);
  if (code) {
    if (STMT.INTERRUPT_UNIT) emit_interrupt_prefix();
    // emit_epilogue pops these four registers in reverse order and counts on the last three lying
    // directly below EBP.
    EMIT_OP_REG(PUSH, EBP);
    EMIT_OP_REG_REG(MOV, EBP, ESP);
    EMIT_OP_REG(PUSH, EBX);
    EMIT_OP_REG(PUSH, ESI);
    EMIT_OP_REG(PUSH, EDI);
    NEW_FORWARD_LABEL();
    record.FRAME_SETUP_LABEL = DRIVER.CURRENT_SYMBOL;
    // The frame does not exist until the set-up at the end of the unit has run and jumped back to
    // the return point, so nothing before that point may use a frame slot.
    EMIT_JUMP_TO_LABEL(JMP, record.FRAME_SETUP_LABEL);
    NEW_LABEL_HERE();
    record.RETURN_POINT_LABEL = DRIVER.CURRENT_SYMBOL;
    if (is_main_program() || STMT.ARGUMENT_COUNT != 0 || STMT.CHARACTER_RESULT_LENGTH_ENTRY) {
      // [EBP + 8] lies above the saved EBP and the return address: it is the caller's first
      // argument word. ESI must keep this value until the arguments are copied.
      frame_operand(8);
      EMIT_OP_REG_MEM(LEA, STMT.RUNTIME_ENTRIES[RT_ABSOLUTE], ESI);
    }
    if (OPTIONS.undef || DRIVER.CHECK_LEVEL > 0) emit_frame_fill(record);
    if (is_main_program()) {
      EMIT_OP_REG(PUSH, ESI);
      EMIT_CALL(RUNTIME_ROUTINE(F77INIT_NAME));
      EMIT.OPERANDS.IMMEDIATE = 4;
      EMIT_OP_REG_REG(ADD, ESP, IMMEDIATE_OPERAND);
    }
  }
  // Comes before the check block and the copying, which need the final argument count and the
  // slots.
  if (building_records()) take_arguments(record);
  const bool checked_routine = !is_main_program() && !STMT.INTERRUPT_UNIT;
  if (code && checked_routine && (OPTIONS.system_libcheck || DRIVER.CHECK_LEVEL > 0))
    emit_argument_check_block(record);
  if (is_function_unit() && SYMBOL_TYPE(header) != CHTYPE) {
    const std::uint32_t type = SYMBOL_TYPE(header);
    STMT.RESULT_TYPE_MASK |= 1u << type;
    if (code) {
      // Tells the common exit which entry point was used, as far as the type of the result goes.
      // It must come after the frame fill.
      EMIT.OPERANDS.IMMEDIATE = static_cast<std::int32_t>(type);
      EMIT.OPERANDS.DISPLACEMENT = RESULT_TYPE_BYTE;
      EMIT_OP_MEM_REG(MOVB, STMT.FUNCTION_RESULT_ENTRY, IMMEDIATE_OPERAND);
    }
  }
  if (code && !is_main_program() && !OPTIONS.noansi && DRIVER.CHECK_LEVEL > 0) emit_recursion_check();
  if (in_pass(2) && !OPTIONS.no_peep_hole) {
    // Queuing starts here in pass 2, behind the check block and the patched fields, whose places
    // were taken from the code location at the moment of emission.
    EMIT.PEEPHOLE_QUEUE_ON = 1;
    EMIT.ARITHMETIC_IF_SEEN = 0;
  }
  if (code) emit_argument_copying(record);
  if (code && DRIVER.CHECK_LEVEL > 0) {
    // Both steps read frame slots, so the arguments must have been copied first.
    emit_length_checks(record);
    emit_shadow_words(record);
  }
  compile_adjustable_bounds(record);
  // Stores the counts with the hidden arguments included, for pass 2 and for the patches at the
  // end of the unit.
  record.ARGUMENT_COUNT = STMT.ARGUMENT_COUNT;
  record.DECLARED_ARGUMENT_COUNT = STMT.DECLARED_ARGUMENT_COUNT;
}

SYMBOL_ENTRY* UNIT_NAME_ENTRY() { return STMT.UNIT_NAME_ENTRY; }
SYMBOL_ENTRY* FUNCTION_RESULT_VARIABLE() { return STMT.FUNCTION_RESULT_ENTRY; }

std::int32_t ENTRY_POINT_POSITION(const SYMBOL_ENTRY& entry) {
  std::int32_t count = 0, position = 0;
  for (const ENTRY_POINT_RECORD* record = STMT.ENTRY_RECORD_LIST; record; record = record->NEXT) {
    ++count;
    if (record->NAME == &entry) position = count;
  }
  // Counts from the header, although the list starts with the newest. Of three records, the last
  // in the list gives 3 - 3 + 1 = 1 and the first gives 3. Zero means that the name is not an
  // entry point of the unit.
  return position == 0 ? 0 : count - position + 1;
}

}  // namespace korvo
