// The end of a program unit: the common exit with its result load and
// epilogue, the failure stubs, the frame set-up of every entry point and
// the patches that the final frame size allows; the end-of-unit messages,
// the debug symbols, the cross-reference map and the summary line.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "compiler/codegen/code_generator.h"
#include "compiler/driver/cross_references.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/listing.h"
#include "compiler/driver/placeholders.h"
#include "compiler/driver/symbol_listing.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/buffers.h"
#include "compiler/emit/object_output.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/emit/debug_symbols.h"
#include "compiler/emit/external_symbols.h"
#include "compiler/emit/peephole_queue.h"
#include "compiler/expr/expression.h"
#include "compiler/stmt/runtime_names.h"
#include "compiler/stmt/statement_compilers.h"
#include "compiler/stmt/statement_tokens.h"
#include "compiler/stmt/symbol_flags.h"
#include "compiler/stmt/unit_support.h"
#include "platform/console.h"

namespace korvo {
namespace {

constexpr std::int32_t NOT_DEFINED = 64;            // "%1has not been defined"
constexpr std::int32_t GENERIC_EQUIVALENT = 151;
constexpr std::int32_t LABEL_NOT_REFERENCED = 162;  // "*W%2has not been referenced"
constexpr std::int32_t NO_INITIAL_VALUE = 172;
constexpr std::int32_t NOT_USED = 173;
constexpr std::int32_t FORMAT_ARRAY_EXTENSION = 181;
constexpr std::int32_t OZB_EXTENSION = 175;
constexpr std::int32_t HOLLERITH_EXTENSION = 215;
constexpr std::int32_t MUST_BE_ARGUMENT = 251;
constexpr std::int32_t SUBROUTINE_AND_FUNCTION = 303;
constexpr std::int32_t ENCODE_DECODE = 307;
constexpr std::int32_t RUDE_WORD = 335;
constexpr std::int32_t BLOCK_NAME_CLASH = 343;      // "%1has been used both as a common block name and as %9 name"
constexpr std::int32_t INTERNAL_PROCEDURE_UNDEFINED = 345;
constexpr std::int32_t LOWER_CASE = 383;
constexpr std::int32_t THEN_NAME = 384;
constexpr std::int32_t DO_NAME = 385;
constexpr std::int32_t TOO_MANY_SYMBOLS = 443;

// Going past this count does not stop the walk: walk_symbols gives one message and goes on
// gathering.
constexpr std::int32_t MAXIMUM_SYMBOLS = 20000;
constexpr std::int32_t LARGE_FRAME = 3000;          // larger frames are made by the run-time library

// Instruction numbers.
constexpr std::int32_t ADD = 4, CALL = 24, CMPB = 32, DECB = 41, DFLD = 47, FLD = 96, FRSTOR = 113, JMP = 168,
                       JNE = 174, LEA = 192, MOV = 208, NOP = 226, POP = 239, POPA = 240, POPF = 241, PUSH = 243,
                       RET = 259, SUB = 329;

constexpr std::int32_t SAVED_REGISTERS = 12;        // EBX, ESI and EDI below EBP
// FSAVE writes a 108-byte image in 32-bit mode. The entry sequence in unit_header.cpp reserves the
// same number of bytes, and the two constants must stay equal.
constexpr std::int32_t INTERRUPT_SAVE_AREA = 108;
// Two doublewords of four bytes each. The interrupt entry sequence pushes them before anything
// else, so they are the last thing to be dropped.
constexpr std::int32_t INTERRUPT_MARKERS = 8;
// The type byte follows the 16 bytes of value in the result slot. EMIT_ROUTINE_ENTRY stores it and
// load_floating_results compares it, so both must use the same offset.
constexpr std::int32_t RESULT_TYPE_BYTE = 16;
constexpr std::uint8_t FUNCTION_RECORD_CLASS = 101;

// Names of four letters that draw a comment, each with its trailing blank.
constexpr std::array<std::string_view, 4> RUDE_WORD_LIST = {"DAMN ", "HELL ", "CRAP ", "PISS "};

// One bit for each type that is returned in EAX, laid out like RESULT_TYPE_SET so that a single
// AND tells whether such an entry point exists.
constexpr std::uint32_t INTEGER_RESULTS =
    1u << I1TYPE | 1u << I2TYPE | 1u << I4TYPE | 1u << L1TYPE | 1u << L2TYPE | 1u << L4TYPE;

// Cuts the text at its first blank. Without a blank, find gives npos and substr keeps the whole
// text.
std::string_view name_text(const SYMBOL_ENTRY& entry) {
  std::string_view text = SYMBOL_NAME_TEXT(entry);
  return text.substr(0, text.find(' '));
}

// A null label means that there is nothing to place, so callers may pass a label that was never
// made. DRIVER.CURRENT_SYMBOL is changed, since PLACE_OLD_LABEL takes its label from there.
void place(SYMBOL_ENTRY* label) {
  if (!label) return;
  DRIVER.CURRENT_SYMBOL = label;
  PLACE_OLD_LABEL();
}

// ---- The common exit ----------------------------------------------------------------------------------

void result_operand(std::int32_t displacement) { EMIT.OPERANDS.DISPLACEMENT = displacement; }

// All entry points of a function leave through this one exit. When they differ in type, the code
// tests the type byte at run time and loads the matching value alone; a load for another type
// would leave an extra value on the x87 stack.
void load_floating_results() {
  SYMBOL_ENTRY* result = STMT.FUNCTION_RESULT_ENTRY;
  // Clearing the lowest set bit leaves something just when two or more are set: 0110 & 0101 is
  // 0100, but 0100 & 0011 is 0.
  const bool several = (STMT.RESULT_TYPE_MASK & (STMT.RESULT_TYPE_MASK - 1)) != 0;
  for (std::uint32_t type : {R4TYPE, R8TYPE, C8TYPE, C16TYPE}) {
    if (!(STMT.RESULT_TYPE_SET & 1u << type)) continue;
    SYMBOL_ENTRY* other_type = nullptr;
    if (several) {
      EMIT.OPERANDS.IMMEDIATE = static_cast<std::int32_t>(type);
      result_operand(RESULT_TYPE_BYTE);
      EMIT_OP_MEM_REG(CMPB, result, IMMEDIATE_OPERAND);
      NEW_FORWARD_LABEL();
      other_type = DRIVER.CURRENT_SYMBOL;
      // A different type jumps over this load to the label placed at the end of the loop body,
      // where the next type's test begins.
      EMIT_JUMP_TO_LABEL(JNE, other_type);
    }
    switch (type) {
      case R4TYPE: EMIT_OP_MEM(FLD, result); break;
      case R8TYPE: EMIT_OP_MEM(DFLD, result); break;
      case C8TYPE:
        // The part at offset 4 is loaded first, so that the part at offset 0 ends on top of the
        // x87 stack. The displacement is set for the first load alone: the second relies on it
        // having been used up.
        result_operand(4);
        EMIT_OP_MEM(FLD, result);
        EMIT_OP_MEM(FLD, result);
        break;
      default:
        result_operand(8);
        EMIT_OP_MEM(DFLD, result);
        EMIT_OP_MEM(DFLD, result);
        break;
    }
    place(other_type);
  }
}

void emit_epilogue() {
  // Queued code must reach the buffer before the epilogue, and also for a special unit, which gets
  // no epilogue here.
  FLUSH_PEEPHOLE_QUEUE();
  if (STMT.SPECIAL_UNIT) return;
  if (DRIVER.MAIN_UNIT_FLAG) {
    // The main program does not return. It passes the address of an INTEGER*4 zero to the run-time
    // exit routine, so no registers are restored and no RET follows.
    EXPR.CONSTANT_ACCUMULATOR.WORDS.fill(0);
    EXPR.CONSTANT_ACCUMULATOR.TYPE = I4TYPE;
    FIND_LITERAL();
    EMIT.OPERANDS.ADDRESS_IMMEDIATE_FLAG = 1;
    EMIT_OP_MEM(PUSH, DRIVER.CURRENT_SYMBOL);
    EMIT_CALL(RUNTIME_ROUTINE(EXIT_NAME));
    return;
  }
  SYMBOL_ENTRY* frame = STMT.RUNTIME_ENTRIES[RT_ABSOLUTE];
  // ESP is computed from EBP and not from the frame size, which is not final yet. EBP - 12 is
  // where EDI was saved, so the four pops undo the entry's pushes in reverse order.
  EMIT.OPERANDS.BASE = EBP;
  EMIT.OPERANDS.DISPLACEMENT = -SAVED_REGISTERS;
  EMIT_OP_REG_MEM(LEA, frame, ESP);
  for (std::int32_t reg : {EDI, ESI, EBX, EBP}) EMIT_OP_REG(POP, reg);
  if (STMT.INTERRUPT_UNIT) {
    // From here the steps mirror emit_interrupt_prefix backwards: x87 state, GS, FS, ES, general
    // registers, flags, then the two markers. Changing the order in one place requires the same
    // change in the other.
    EMIT.OPERANDS.BASE = ESP;
    EMIT_OP_MEM(FRSTOR, frame);
    EMIT.OPERANDS.IMMEDIATE = INTERRUPT_SAVE_AREA;
    EMIT.OPERANDS.BASE = ESP;
    EMIT_OP_MEM_REG(ADD, nullptr, IMMEDIATE_OPERAND);
    EMIT.LISTING_COMMENT = "Pop GS|";
    // The word is stored low byte first, so 0xA90F gives the bytes 0F A9, which is POP GS; 0xA10F
    // gives POP FS in the same way.
    EMIT_DW(0xA90F);
    EMIT.LISTING_COMMENT = "Pop FS|";
    EMIT_DW(0xA10F);
    EMIT.LISTING_COMMENT = "Pop ES|";
    EMIT_DB(0x07);
    EMIT_OP(POPA);
    EMIT_OP(POPF);
    // LEA drops the markers without touching the flags that POPF has just restored; an ADD would
    // change them.
    EMIT.OPERANDS.BASE = ESP;
    EMIT.OPERANDS.DISPLACEMENT = INTERRUPT_MARKERS;
    EMIT_OP_REG_MEM(LEA, frame, ESP);
  }
  EMIT_OP(RET);
}

// Every RETURN meets here. An ordinary one passes through the clearing of EAX and so gives zero,
// while an alternate return enters at the label behind it and keeps the value it brought in EAX.
void emit_exit_and_result() {
  place(DRIVER.UNIT_RETURN_LABEL);
  if (STMT.HAS_ALTERNATE_RETURNS) {
    EMIT_CLEAR_REGISTER(EAX);
    place(DRIVER.UNIT_ALTERNATE_RETURN_LABEL);
  }
  // Undoes the INCB of emit_recursion_check, taking the flag byte from 0 back to 255, so that the
  // next call passes the check.
  if (STMT.RECURSION_FLAG_ENTRY) EMIT_OP_MEM(DECB, STMT.RECURSION_FLAG_ENTRY);
  if (STMT.RESULT_TYPE_SET & INTEGER_RESULTS) EMIT_OP_REG_MEM(MOV, STMT.FUNCTION_RESULT_ENTRY, EAX);
  load_floating_results();
  emit_epilogue();
}

// ---- Messages about the unit as a whole -------------------------------------------------------------

void unit_notes() {
  if (STMT.ENCODE_USED) REPORT_ERROR(ENCODE_DECODE);
  if (STMT.HOLLERITH_USED) REPORT_ERROR(HOLLERITH_EXTENSION);
  if (!OPTIONS.noansi && DRIVER.LOWER_CASE_SEEN) {
    REPORT_ERROR(LOWER_CASE);
    // Cleared once reported, so a later unit draws the comment again just if lower case is seen
    // again.
    DRIVER.LOWER_CASE_SEEN = 0;
  }
  if (STMT.ARRAY_FORMAT_USED) REPORT_ERROR(FORMAT_ARRAY_EXTENSION);
  if (STMT.OZB_EDITING_USED) REPORT_ERROR(OZB_EXTENSION);
}

bool is_block_name(const SYMBOL_ENTRY& entry) {
  for (const COMMON_BLOCK_RECORD* block = STMT.COMMON_BLOCK_LIST; block; block = block->NEXT)
    if (block->NAME == &entry) return true;
  return false;
}

// Whether the name stands in the dummy argument list of an entry point of
// the unit: the header's or an ENTRY statement's.
bool in_a_dummy_list(const SYMBOL_ENTRY& entry) {
  // Entries are compared by address. A node for an alternate return can hold null before
  // take_arguments gives it an entry, and null matches no name.
  for (const ENTRY_POINT_RECORD* record = STMT.ENTRY_RECORD_LIST; record; record = record->NEXT)
    for (const ARGUMENT_NODE* node = record->ARGUMENTS; node; node = node->NEXT)
      if (node->ENTRY == &entry) return true;
  return false;
}

// A name that only an argument may be: a dummy argument, such as an array
// whose bounds come from dummies, that no dummy list names, whatever the
// unit did with it (its uses may have given it storage); or a length (*)
// name that was never given storage.
bool only_an_argument(const SYMBOL_ENTRY& name, std::uint32_t usage) {
  if (usage == DUMMY_ARGUMENT_USAGE) return !in_a_dummy_list(name);
  return SYMBOL_LENGTH_WORD(name) == ASSUMED_LENGTH_CHLEN && ADDRESS_UNASSIGNED(name.ADDRESS);
}

// Labels above LAST_USER_LABEL are passed over. An unreferenced label is reported just in a unit
// without errors, because a rejected statement may have held the reference; a label that is
// referenced but has no address is reported in either case.
void check_label(SYMBOL_ENTRY& label, bool clean) {
  if (static_cast<std::int32_t>(label.NAME) > LAST_USER_LABEL) return;
  if (!(label.H3 & LABEL_REFERENCED)) {
    if (clean) REPORT_FOR(&label, LABEL_NOT_REFERENCED);
  } else if (ADDRESS_UNASSIGNED(label.ADDRESS)) {
    REPORT_FOR(&label, NOT_DEFINED);
  }
}

void check_name(SYMBOL_ENTRY& name, bool clean) {
  const std::string_view text = name_text(name);
  const std::uint32_t usage = SYMBOL_USAGE(name);
  // Names from an include file do not count as unused, since a unit seldom needs all that such a
  // file declares.
  const bool unused = !(name.H3A & H3A_USED) && !(name.H3A & H3A_IN_INCLUDE_FILE);
  if (text.size() == 4) {
    for (std::string_view word : RUDE_WORD_LIST)
      if (word.substr(0, 4) == text) REPORT_FOR(&name, RUDE_WORD);
  }
  // Blanks do not count in fixed-form source, so "DO 10 I = 1.5" is an assignment to a new
  // variable DO10I. An implicitly typed name of that shape is probably a mistyped statement. The
  // length test also makes text[2] valid.
  if ((name.H3 & H3_IMPLICITLY_DEFINED) && text.size() > 4) {
    if (text.rfind("THEN", 0) == 0) REPORT_FOR(&name, THEN_NAME);
    if (text.rfind("DO", 0) == 0 && text[2] >= '0' && text[2] <= '9') REPORT_FOR(&name, DO_NAME);
  }
  if (only_an_argument(name, usage)) REPORT_FOR(&name, MUST_BE_ARGUMENT);
  if (usage == INTERNAL_PROCEDURE_USAGE && ADDRESS_UNASSIGNED(name.ADDRESS))
    REPORT_FOR(&name, INTERNAL_PROCEDURE_UNDEFINED);
  // A specific intrinsic name is reported if looking up its generic name had to make a new entry.
  // That lookup leaves the entry behind, so two specific names with the same generic draw one
  // message between them.
  if (usage == INTRINSIC_USAGE && !(name.H3A & H3A_INTRINSIC)) {
    const std::string_view generic = INTRINSIC_GENERIC_NAME(name.H5);
    if (!generic.empty()) {
      LOOKUP_NAME_STRING(generic);
      if (DRIVER.SYMBOL_WAS_NEW) REPORT_FOR(&name, GENERIC_EQUIVALENT);
    }
  }
  const bool routine = usage == EXTERNAL_USAGE || usage == PROGRAM_UNIT_USAGE || usage == ENTRY_POINT_USAGE ||
                       usage == EXTERNAL_FUNCTION_USAGE || usage == SPECIAL_EXTERNAL_USAGE;
  if (routine && is_block_name(name)) REPORT_FOR(&name, BLOCK_NAME_CLASH);
  if (usage == EXTERNAL_USAGE && unused) REPORT_FOR(&name, NOT_USED);
  // These messages wait for a unit without errors, since a statement that was rejected may have
  // held the missing use or assignment. Values that come from outside, such as dummy arguments,
  // are excused by H3_DEFINED_OUTSIDE.
  if (clean && (usage == LOCAL_USAGE || usage == PARAMETER_USAGE || usage == PROGRAM_UNIT_USAGE)) {
    if ((name.H3A & H3A_USED) && !(name.H3A & H3A_SET) && !(name.H3 & H3_DEFINED_OUTSIDE))
      REPORT_FOR(&name, NO_INITIAL_VALUE);
    else if (unused) REPORT_FOR(&name, NOT_USED);
  }
  if (usage == EXTERNAL_USAGE && !(name.H3A & (H3A_C_STYLE | H3A_FPS_EXTERNAL))) {
    // Never executed: the object refers to the routine, so that the linker
    // brings it in (how EXTERNAL brings in a BLOCK DATA unit).
    EMIT_CALL(&name);
    SET_USAGE(name, EXTERNAL_FUNCTION_USAGE);
  }
  // Read again because the step above may have changed the usage; the earlier tests needed the
  // usage as the unit left it.
  const std::uint32_t now = SYMBOL_USAGE(name);
  if ((now == EXTERNAL_FUNCTION_USAGE || now == SPECIAL_EXTERNAL_USAGE) && (name.H3 & H3_USED_AS_FUNCTION) &&
      text != "VERUR@" && text != "WINDOW_PRINTF@")
    REPORT_FOR(&name, SUBROUTINE_AND_FUNCTION);
}

// Decides which entries are checked, sorted and passed on to the debug symbols and the map. Labels
// are kept whether used or not.
bool gathered(SYMBOL_ENTRY& entry) {
  if (IS_HIDDEN(entry)) return false;
  const std::int32_t kind = ENTRY_KIND(entry);
  if (kind != NAME_KIND && kind != LABEL_KIND) return false;
  if (kind == LABEL_KIND) return true;
  const std::uint32_t usage = SYMBOL_USAGE(entry);
  // An unused PARAMETER is dropped altogether, and so never reaches the unused message of
  // check_name. An unused local is kept, unless it came from an include file.
  if ((usage == LOCAL_USAGE || usage == PARAMETER_USAGE) && !(entry.H3A & H3A_USED))
    return usage != PARAMETER_USAGE && !(entry.H3A & H3A_IN_INCLUDE_FILE);
  return true;
}

// The unit's symbols in creation order, with the messages that only the
// end of the unit can give.
std::vector<SYMBOL_ENTRY*> walk_symbols(bool debug_unit) {
  // Taken once before the walk, so that messages given during the walk do not silence the later
  // ones.
  const bool clean = DRIVER.UNIT_ERROR_COUNT == 0;
  std::vector<SYMBOL_ENTRY*> symbols;
  for (SYMBOL_ENTRY* entry = DRIVER.ALL_SYMBOLS; entry; entry = entry->LINK) {
    if (!gathered(*entry)) continue;
    // A used static variable may still have no address. It gets its storage now, because the debug
    // symbols written later describe it by its address.
    if (ENTRY_KIND(*entry) == NAME_KIND && debug_unit && SYMBOL_USAGE(*entry) == LOCAL_USAGE &&
        (entry->H3 & H3_STATIC) && (entry->H3A & H3A_USED) && ADDRESS_UNASSIGNED(entry->ADDRESS))
      ALLOCATE_STORAGE(*entry);
    // Equality holds at one point, when entry 20001 is about to be added, so the message appears
    // once however many follow.
    if (static_cast<std::int32_t>(symbols.size()) == MAXIMUM_SYMBOLS) REPORT_WITH_NUMBER(TOO_MANY_SYMBOLS, MAXIMUM_SYMBOLS);
    symbols.push_back(entry);
    if (ENTRY_KIND(*entry) == LABEL_KIND) check_label(*entry, clean);
    else check_name(*entry, clean);
  }
  return symbols;
}

// By entry kind, then by name (a label by its number).
void sort_symbols(std::vector<SYMBOL_ENTRY*>& symbols) {
  // Comparing the kinds first keeps labels and names apart, so each of the later comparisons sees
  // two entries of one kind.
  std::stable_sort(symbols.begin(), symbols.end(), [](const SYMBOL_ENTRY* a, const SYMBOL_ENTRY* b) {
    if (ENTRY_KIND(*a) != ENTRY_KIND(*b)) return ENTRY_KIND(*a) < ENTRY_KIND(*b);
    if (ENTRY_KIND(*a) == LABEL_KIND) return a->NAME < b->NAME;
    return name_text(*a) < name_text(*b);
  });
}

// Adding 7 and clearing the low three bits gives the next multiple of eight: 18 becomes 24, and 24
// stays 24.
void round_up_to_eight(std::int32_t& size) { size = (size + 7) & ~7; }

// Zero bytes bring the location to a multiple of eight: from 13, three bytes lead to 16. The test
// against the limit also ends the loop.
void pad_static_data() {
  ImageBuffer& data = EMIT.DATA_BUFFER;
  while ((data.LOCATION & 7) && data.LOCATION <= data.LIMIT) *IMAGE_POINTER(data, data.LOCATION++) = 0;
}

// ---- Frame set-ups and patches ---------------------------------------------------------------------

void emit_frame_setup(const ENTRY_POINT_RECORD& record, std::int32_t frame_size, bool main_program) {
  // The entry sequence jumped here because the frame size is known just now, after the whole unit
  // has been compiled. The last jump goes back to the point behind that first jump.
  place(record.FRAME_SETUP_LABEL);
  if (main_program && OPTIONS.debug) {
    // Each LEA overwrites the EAX of the one before; what matters is that the object now refers to
    // these routines.
    for (std::string_view name : {"IOF77@_", "LIBCOM@_", "LIB@_"}) EMIT_OP_REG_MEM(LEA, RUNTIME_ROUTINE(name), EAX);
  }
  EMIT.OPERANDS.IMMEDIATE = frame_size;
  // The size is already a multiple of eight, so 3000 still takes the plain SUB and 3008 is the
  // first to go through the library routine, with the size in EAX.
  if (frame_size > LARGE_FRAME) {
    EMIT_OP_REG_REG(MOV, EAX, IMMEDIATE_OPERAND);
    EMIT_CALL(ADJUST_STACK_ROUTINE());
  } else {
    EMIT.OPERANDS.BASE = ESP;
    EMIT_OP_MEM_REG(SUB, nullptr, IMMEDIATE_OPERAND);
  }
  EMIT_JUMP_TO_LABEL(JMP, record.RETURN_POINT_LABEL);
}

// Changes one byte through the word access: 0x11223344 with the value 5 becomes 0x11223305. The
// low byte of the word is the byte at the location, and the three bytes after it are written back
// unchanged.
void write_code_byte(std::int32_t location, std::int32_t value) {
  const std::uint32_t word = READ_IMAGE_WORD(EMIT.CODE_BUFFER, location);
  WRITE_IMAGE_WORD(EMIT.CODE_BUFFER, location, (word & ~0xFFu) | static_cast<std::uint8_t>(value));
}

void patch_entry_records(std::int32_t frame_size, bool main_program) {
  for (const ENTRY_POINT_RECORD* record = STMT.ENTRY_RECORD_LIST; record; record = record->NEXT) {
    // Zero means that no fill was emitted for this entry point. Otherwise the field is the
    // immediate of the MOV to ECX, which gave a count of 0 until now.
    if (record->FRAME_FILL_FIELD != 0)
      WRITE_IMAGE_WORD(EMIT.CODE_BUFFER, record->FRAME_FILL_FIELD, static_cast<std::uint32_t>(frame_size));
    if (main_program || record->ARGUMENT_TYPES_FIELD == 0) continue;
    std::int32_t location = record->ARGUMENT_TYPES_FIELD;
    std::int32_t declared = 0;
    // Works out the codes again over the same declared arguments as emit_argument_check_block, so
    // each byte lands on the one it replaces. The uses in the body may since have shown an
    // argument to be a procedure.
    for (const ARGUMENT_NODE* node = record->ARGUMENTS; node && declared < record->DECLARED_ARGUMENT_COUNT;
         node = node->NEXT, ++declared)
      write_code_byte(location++, ARGUMENT_CHECK_CODE(*node->ENTRY));
  }
}

void patch_symbol_sizes() {
  for (const ENTRY_POINT_RECORD* record = STMT.ENTRY_RECORD_LIST; record; record = record->NEXT) {
    if (record->FUNCTION_AUXILIARY) {
      // A symbol stands directly before its auxiliary record, so index -1 reaches its VALUE, the
      // start of the entry point's code. The size runs from there to the present end of the code.
      const auto start = static_cast<std::int32_t>(record->FUNCTION_AUXILIARY[-1].VALUE);
      const std::int32_t size = EMIT.CODE_BUFFER.LOCATION - start;
      PUT_AUXILIARY_WORD(*record->FUNCTION_AUXILIARY, 4, size);
      if (record->MAIN_AUXILIARY) PUT_AUXILIARY_WORD(*record->MAIN_AUXILIARY, 4, size);
    }
    if (record->BF_AUXILIARY) PUT_AUXILIARY_WORD(*record->BF_AUXILIARY, 12, STMT.NEXT_SYMBOL_INDEX);
  }
}

void frame_setups_and_patches() {
  const std::int32_t frame_size = EMIT.FRAME_SIZE;
  const bool main_program = DRIVER.MAIN_UNIT_FLAG != 0;
  if (!STMT.SPECIAL_UNIT) {
    for (const ENTRY_POINT_RECORD* record = STMT.ENTRY_RECORD_LIST; record; record = record->NEXT)
      if (record->FRAME_SETUP_LABEL) emit_frame_setup(*record, frame_size, main_program);
    patch_entry_records(frame_size, main_program);
  }
  // Must follow the frame set-ups, so that the recorded sizes include them.
  patch_symbol_sizes();
}

// Standard COFF end-of-function symbol, the partner of the .bf symbol that write_entry_symbols
// adds. The halfword at offset 4 of its auxiliary record is the line number.
void write_end_of_function_record() {
  COFF_SYMBOL* ef = ADD_UNIT_SYMBOL(".ef", 1, false);
  ef->VALUE = static_cast<std::uint32_t>(EMIT.CODE_BUFFER.LOCATION);
  ef->SECTION_NUMBER = 1;
  ef->STORAGE_CLASS = FUNCTION_RECORD_CLASS;
  PUT_AUXILIARY_HALF(ef[1], 4, DRIVER.STATEMENT_LINE);
}

// ---- The cross-reference map ----------------------------------------------------------------------------

struct Reference {
  std::uint32_t line;
  bool definition;
  bool in_include;
};

void write_references(const std::vector<Reference>& references) {
  std::size_t column = 20;
  for (std::size_t i = 0; i < references.size();) {
    std::size_t end = i;
    bool definition = false, include = false;
    for (; end < references.size() && references[end].line == references[i].line; ++end) {
      definition = definition || references[end].definition;
      include = include || references[end].in_include;
    }
    // Columns 20 to 100 in steps of ten hold nine numbers; the tenth starts a new line at column
    // 20.
    if (column > 100) {
      LIST_WRITE_LINE();
      column = 20;
    }
    LIST_PAD_TO_COLUMN(column);
    column += 10;
    LIST_PUT_INT4(static_cast<std::int32_t>(references[i].line));
    if (definition) LIST_PUT_TEXT("*");
    if (include) LIST_PUT_TEXT("i");
    i = end;
  }
  LIST_WRITE_LINE();
}

void cross_reference_map(const std::vector<SYMBOL_ENTRY*>& symbols) {
  // The map is printed even if the source turned the listing off part-way; the former setting is
  // put back at the end.
  const std::int32_t listing = OPTIONS.listing;
  OPTIONS.listing = 1;
  if (OPTIONS.pagethrow) {
    LIST_PUT_TEXT("\f");
    LIST_WRITE_LINE();
  }
  LIST_PUT_TEXT("CROSS-REFERENCE MAP");
  LIST_WRITE_LINE();
  LIST_WRITE_LINE();
  // Groups the records by entry address. The order of this map does not show in the output, which
  // follows the symbols vector.
  std::map<const SYMBOL_ENTRY*, std::vector<Reference>> chains;
  for (const XREF_RECORD* xref = DRIVER.XREF_LIST; xref; xref = xref->NEXT) {
    if (IS_HIDDEN(*xref->ENTRY)) continue;
    const std::uint32_t word = xref->FLAGS_AND_STATEMENT;
    chains[xref->ENTRY].push_back(
        {word & XREF_LINE_MASK, (word & XREF_DEFINITION) != 0, (word & XREF_IN_INCLUDE_FILE) != 0});
  }
  for (SYMBOL_ENTRY* symbol : symbols) {
    auto found = chains.find(symbol);
    if (found == chains.end()) continue;
    // COMMON members that the executable part never looked up are left out unless the full map is
    // asked for, since a shared block can bring in many of them.
    const bool member = ENTRY_KIND(*symbol) == NAME_KIND && SYMBOL_USAGE(*symbol) == COMMON_USAGE;
    if (member && !OPTIONS.fullxref && !(symbol->H3A & H3A_LOOKED_UP_IN_EXECUTABLE_PART)) continue;
    std::vector<Reference>& references = found->second;
    std::reverse(references.begin(), references.end());  // the records are newest first
    LIST_PUT_SYMBOL(symbol);
    if (member) {
      LIST_PUT_TEXT(" in /");
      LIST_PUT_SYMBOL(POINTER_OF<COMMON_BLOCK_RECORD>(symbol->H5)->NAME);
      LIST_PUT_TEXT("/");
    }
    // A long name takes a line of its own, so that the references can still start at column 20.
    if (DRIVER.LISTING_LINE.size() > 18) LIST_WRITE_LINE();
    write_references(references);
  }
  OPTIONS.listing = listing;
}

// ---- The summary line ---------------------------------------------------------------------------------------

void summary_line() {
  const std::int32_t errors = DRIVER.UNIT_ERROR_COUNT;
  if (errors == 0) {
    platform::COUA("    NO ERRORS");
  } else {
    char count[16];
    std::snprintf(count, sizeof count, "%6d", errors);
    platform::COUA(count);
    platform::COUA(" ERRORS");
  }
  if (DRIVER.UNIT_WARNING_COUNT > 0) {
    platform::COUA(", ");
    platform::PRINT_I4(DRIVER.UNIT_WARNING_COUNT);
    platform::COUA(" WARNINGS");
  }
  if (DRIVER.UNIT_COMMENT_COUNT > 0) {
    platform::COUA(", ");
    platform::PRINT_I4(DRIVER.UNIT_COMMENT_COUNT);
    platform::COUA(" COMMENTS");
  }
  std::string_view name(STMT.UNIT_OBJECT_NAME.data(), 32);
  // For a name of nothing but blanks, find_last_not_of gives npos; adding 1 wraps to 0, and the
  // name comes out empty.
  name = name.substr(0, name.find_last_not_of(' ') + 1);
  platform::COUA(" ");
  platform::COUA(" [<");
  platform::COUA(name);
  platform::COUA(">KORVO Ver");
  platform::COUA(" ");
  platform::SOUA(std::string_view(VERSION_TEXT, 10));
  platform::COU("] ");
}

}  // namespace

// The order of the steps matters: code and storage that can still enlarge the frame or the static
// data come first, and the frame set-ups, which fix the frame size in the code, come after them.
void END_OF_UNIT() {
  // Loops, blocks and ASSIGN variables that the unit left open.
  REPORT_UNTERMINATED_CONTROL();
  DRIVER.RELATED_LINE = 0;
  CODEGEN.OPTIMISATION_PASS = 0;
  const bool block_data = DRIVER.BLOCK_DATA_FLAG != 0;
  const bool debug_unit = DRIVER.DEBUG_INFO_FLAG && !block_data;
  if (!block_data) emit_exit_and_result();
  // The stubs stand behind the RET or the exit call, so normal execution does not run into them.
  EMIT_FAILURE_STUBS();
  if (!DRIVER.LISTING_OFF && OPTIONS.map) SYMBOL_LISTING(1);
  if (OPTIONS.prolog_info) SYMBOL_LISTING(2);
  unit_notes();
  std::vector<SYMBOL_ENTRY*> symbols = walk_symbols(debug_unit);
  // Sorted after the walk, so that the messages keep the order in which the symbols were created.
  if (debug_unit || OPTIONS.xref) sort_symbols(symbols);
  // Must follow walk_symbols, which can still allocate static variables.
  pad_static_data();
  round_up_to_eight(EMIT.FRAME_SIZE);
  if (debug_unit) WRITE_DEBUG_SYMBOLS(symbols);
  if (!STMT.SPECIAL_UNIT && (DRIVER.DEBUG_INFO_FLAG || OPTIONS.line_numbers)) write_end_of_function_record();
  // Brings anything added to the frame since the first rounding up to a multiple of eight; a size
  // already rounded is unchanged.
  round_up_to_eight(EMIT.FRAME_SIZE);
  // Nothing after this point may enlarge the frame, because its size is now part of the emitted
  // instructions.
  if (!block_data) frame_setups_and_patches();
  while (EMIT.CODE_BUFFER.LOCATION & 7) EMIT_OP(NOP);
  if (!DRIVER.LISTING_OFF && (OPTIONS.xref || OPTIONS.fullxref)) cross_reference_map(symbols);
  summary_line();
}

}  // namespace korvo
