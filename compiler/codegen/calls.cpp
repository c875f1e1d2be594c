// The Call record: subroutine calls, function references and calls of
// run-time routines, in the convention of the callee.
//
// A Fortran routine gets the addresses of its arguments (pushed last
// first), then the lengths of its CHARACTER arguments in argument order,
// and in checking mode one check word per argument; a CHARACTER function
// also gets the address and length of its result, below the arguments. A
// C_EXTERNAL or STDCALL routine gets values, addresses or NUL-terminated
// copies as its declaration says; an FPS_EXTERNAL routine gets each
// CHARACTER length right above its address. The caller removes the
// arguments unless the callee is STDCALL or FPS_EXTERNAL. A special
// external routine gets at most two arguments in registers.
#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "compiler/codegen/conversions.h"
#include "compiler/codegen/element_addressing.h"
#include "compiler/codegen/instruction_numbers.h"
#include "compiler/codegen/operand_instructions.h"
#include "compiler/codegen/record_handlers.h"
#include "compiler/codegen/register_model.h"
#include "compiler/codegen/tree_generator.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/external_symbols.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/expr/tree_records.h"
#include "compiler/stmt/stmt_state.h"

namespace korvo {
namespace {

constexpr std::int32_t ARGUMENT_COUNT_MISMATCH = 432;  // "%1must have %7 arguments for consistency ..."
constexpr std::int32_t ARGUMENT_INCONSISTENT = 433;    // "Argument number %7 is inconsistent with ..."
constexpr std::int32_t PRINTF_ARGUMENT_REFUSED = 449;   // "Arguments of type %:cannot be passed to ..."
constexpr std::int32_t PRINTF_NOT_INTEGER = 450;        // "%1must be declared to be of INTEGER type"
// The letter of each type code in the type string of a formatted window
// print: a routine, INTEGER*4, DOUBLE PRECISION and CHARACTER; "-" refused.
constexpr std::string_view PRINTF_TYPE_LETTERS = "E--I-F-----C";
constexpr std::int32_t LENGTH_STAR_NOT_ALLOWED = 226;  // "A character name whose length is (*) ..."
constexpr std::int32_t TOO_MANY_SHORT_ARGUMENTS = 358;  // "More than 2 arguments for short call"
constexpr std::uint32_t IMPORTED_COMMON_BLOCK = 0x2;
constexpr std::uint32_t ARRAY_FLAG = 0x20;            // H3A
constexpr std::int32_t DEFAULT_CSTRING_LENGTH = 256;  // a C string's capacity when nothing says
// Pushed as the check word of an argument that has no variable of its own behind it: a constant,
// an operand without a symbol, or an entry made by the compiler.
constexpr std::int32_t CONSTANT_CHECK_WORD = static_cast<std::int32_t>(0x80000000u);
// Opcode of PUSH with a 32-bit immediate, in spite of the name: four bytes of value must follow,
// which is why its users emit an EMIT_DD right after it.
constexpr std::int32_t PUSH_IMMEDIATE_BYTE = 0x68;

// The kinds of a C_EXTERNAL or STDCALL argument declaration.
enum CArgumentKind : std::int32_t { NO_DESCRIPTOR = 0, BY_VALUE = 1, BY_REFERENCE = 2, OUT_STRING = 5 };
// The text is copied into the C string before the call, as for an undeclared argument, but
// copy_back_cstrings skips it afterwards.
constexpr std::int32_t IN_STRING = 4;
// One declared argument: it follows the ARG_DESCRIPTOR_LIST header.
struct CArgument {
  std::int32_t KIND;
  // Capacity in characters without the NUL. Zero or less makes make_cstring_argument fall back on
  // the argument's own constant length.
  std::int32_t LENGTH;
};

// The check codes of the argument types, by type code.
constexpr std::array<std::int32_t, 12> CHECK_CODE = {0, 10, 1, 2, 3, 4, 5, 6, 11, 7, 8, 9};
constexpr std::int32_t LABEL_CHECK_CODE = 15;
constexpr std::int32_t ROUTINE_CHECK_CODE = 14;
// Added to the code of a constant argument. The other codes are all below 16, so the sum still
// tells both facts and fits a byte: a constant CHARACTER argument gives 9 + 16 = 25.
constexpr std::int32_t CONSTANT_CHECK_OFFSET = 16;

GeneratorState& gen() { return CODEGEN.GEN; }

// A null entry answers 0. static_name, imported_member and passed_word read through the pointer
// right after comparing this answer, so they depend on NAME_KIND not being 0.
std::int32_t kind_of(const SYMBOL_ENTRY* entry) { return entry ? entry->KIND & KIND_MASK : 0; }
bool is_routine(const SYMBOL_ENTRY* entry) {
  if (!entry || kind_of(entry) != NAME_KIND) return false;
  const std::uint32_t usage = SYMBOL_USAGE(*entry);
  return usage == EXTERNAL_USAGE || usage == EXTERNAL_FUNCTION_USAGE || usage == DUMMY_PROCEDURE_USAGE;
}
// True for names that EMIT_PUSH_ADDRESS can push without a register to compute the address. A
// member of an imported COMMON block passes this test too, so push_fortran_argument asks
// imported_member first.
bool static_name(const SYMBOL_ENTRY* entry) {
  if (kind_of(entry) != NAME_KIND) return false;
  const std::uint32_t usage = SYMBOL_USAGE(*entry);
  return (usage == LOCAL_USAGE && (entry->H3 & H3_STATIC)) || usage == EXTERNAL_USAGE ||
         usage == EXTERNAL_FUNCTION_USAGE || usage == COMMON_USAGE;
}
bool imported_member(const SYMBOL_ENTRY* entry) {
  return kind_of(entry) == NAME_KIND && SYMBOL_USAGE(*entry) == COMMON_USAGE && entry->H5 &&
         (POINTER_OF<COMMON_BLOCK_RECORD>(entry->H5)->FLAGS & IMPORTED_COMMON_BLOCK);
}
// Dummies: the word in their argument slot is already the address to hand on, so it can be pushed
// as it stands instead of being computed again.
bool passed_word(const SYMBOL_ENTRY* entry) {
  if (kind_of(entry) != NAME_KIND) return false;
  const std::uint32_t usage = SYMBOL_USAGE(*entry);
  return usage == DUMMY_ARGUMENT_USAGE || usage == DUMMY_PROCEDURE_USAGE;
}

// What the call knows of one argument after its evaluation.
struct Argument {
  // Points into the tree. For a copied C string, make_cstring_argument overwrites the second word
  // of this operand, so from then on it names the copy and the Fortran variable is found through
  // the fields below.
  Word* operand;
  std::uint32_t type;
  bool label;
  bool constant;
  SYMBOL_ENTRY* length;    // CHARACTER arguments: the symbol holding the length
  SYMBOL_ENTRY* variable;  // a C-string copy's own Fortran variable
  // The operand's first word as it was before the copy took its place; copy_back_cstrings needs it
  // to tell a plain name from other operands and to rebuild the operand.
  Word variable_descriptor;
  Word variable_value;
  // Stays 0, that is NO_DESCRIPTOR, for labels and for arguments that the declaration does not
  // describe.
  std::int32_t c_kind;
  std::int32_t c_length;
};

// The convention of the routine, read once from its H3A flags by HANDLE_CALL_RECORD. It decides
// what is pushed, in which form, and who takes it off the stack again.
struct Callee {
  SYMBOL_ENTRY* routine;
  bool c_style, stdcall, fps, hidden, checked;
  std::int32_t declared;  // C-style: the declared argument count, -1 any
  // Points just past the declaration's header and is null without a declaration. Only the first
  // `declared` entries may be read; descriptor_of keeps to that bound.
  CArgument* descriptors;
};

// Here i counts from 0. With a declared count of -1 the test i >= declared holds for every i, so a
// routine that takes any number of arguments gets NO_DESCRIPTOR and a capacity of 256 for each of
// them.
CArgument descriptor_of(const Callee& callee, std::int32_t i) {
  if (!callee.c_style || !callee.descriptors || i >= callee.declared) return {NO_DESCRIPTOR, DEFAULT_CSTRING_LENGTH};
  return callee.descriptors[i];
}

// The message takes its symbol and its number from global state, so both are set before
// REPORT_ERROR. Code for the statement is stopped here, and callers must return without emitting
// more.
void report_argument(std::int32_t message, SYMBOL_ENTRY* routine, std::int32_t number) {
  DRIVER.CURRENT_SYMBOL = routine;
  EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(number);
  REPORT_ERROR(message);
  STOP_STATEMENT_CODE();
}

void push_register(std::int32_t reg) { EMIT_OP_REG(op::PUSH, reg); }

// PUSH of a dummy's own argument word (the address it was passed).
void push_passed_word(SYMBOL_ENTRY* entry) {
  // Set before the PUSH, which has to read the argument slot itself and not the variable that the
  // slot points to.
  EMIT.OPERANDS.ARGUMENT_SLOT_FLAG = 1;
  EMIT_OP_MEM(op::PUSH, entry);
}

// The value of a length symbol pushed.
void push_length(SYMBOL_ENTRY* length) {
  if (kind_of(length) == CHARACTER_LENGTH_KIND) {
    // The MOV below reads the length from memory, so the store has to come first.
    STORE_TEMPORARY_COPY(*length);
    const std::int32_t reg = ALLOCATE_REGISTER();
    EMIT_OP_REG_MEM(op::MOV, length, reg);
    push_register(reg);
    return;
  }
  PUSH_OPERAND(*length);
}

// ---- C strings -------------------------------------------------------------------------

// MAKE_CSTRING@ or GET_CSTRING@ (variable, C string, length), all three by
// reference.
void cstring_call(const char* routine, Word* variable, SYMBOL_ENTRY* cstring, SYMBOL_ENTRY* length) {
  // Arguments go last first, so the variable's address ends nearest to ESP. The registers are
  // released only after the pushes, which may need them, and before the call, which may overwrite
  // them. Live temporaries are saved for the same reason.
  SYMBOL_ENTRY* entry = RUNTIME_ROUTINE(routine, EXTERNAL_FUNCTION_USAGE);
  PUSH_ADDRESS_OF(NEW_OPERAND(DESCRIPTOR(I4TYPE, NAME_OPERAND), length));
  PUSH_ADDRESS_OF(NEW_OPERAND(DESCRIPTOR(CHTYPE, NAME_OPERAND), cstring));
  PUSH_ADDRESS_OF(variable);
  SAVE_LIVE_TEMPORARIES();
  FREE_ALL_REGISTERS();
  EMIT_OP_REG_REG(op::MOV, ESI, ESP);
  EMIT_CALL(entry);
  // Three addresses of 4 bytes each. The encoder reads the immediate from this field when it is
  // given IMMEDIATE_OPERAND, so the field is set just before the instruction.
  EMIT.OPERANDS.IMMEDIATE = 12;
  EMIT_OP_REG_REG(op::ADD, ESP, IMMEDIATE_OPERAND);
}

// The number of characters copied into a C-string buffer of `capacity`
// characters (and its NUL): the Fortran length, but never more than the
// buffer holds, so that a long Fortran string is cut instead of running
// past the buffer.
SYMBOL_ENTRY* copy_in_length(SYMBOL_ENTRY* length, std::int32_t capacity) {
  // A length known now is limited without any code: length 80 with capacity 20 gives the literal
  // 20, and length 10 stays 10. Other lengths are compared at run time below.
  if (kind_of(length) == LITERAL_KIND) return INTEGER_LITERAL(std::min(LITERAL_INTEGER_VALUE(*length), capacity));
  const std::int32_t reg = ALLOCATE_REGISTER();
  MAKE_NAME_OPERAND(length);
  LOAD_REGISTER_WIDENED(reg);
  EMIT_REGISTER_IMMEDIATE(op::CMP, reg, capacity);
  // The distance 7 is the 2 bytes of the short jump plus the 5 bytes of the MOV. Changing the
  // instruction that is skipped means changing this number.
  JUMP_AHEAD(op::JLE, 7);  // over the 5-byte MOV
  EMIT_REGISTER_IMMEDIATE(op::MOV, reg, capacity);
  // The limited length goes to memory because cstring_call passes it by reference.
  SYMBOL_ENTRY* limited = NEW_VALUE_TEMPORARY(I4TYPE);
  ASSIGN_TEMPORARY_SLOT(*limited);
  EMIT_OP_MEM_REG(op::MOV, limited, reg);
  // The register may now hold the capacity instead of the length, so the model must forget what it
  // held; otherwise later code could reuse it as the full length.
  CODEGEN.REGISTER_MODEL.GRINF[static_cast<std::size_t>(reg - 1)] = nullptr;
  return limited;
}

// A CHARACTER argument of a C-style routine becomes a NUL-terminated copy
// in a temporary of the declared capacity. False: refused.
bool make_cstring_argument(Argument& argument, const Callee& callee, std::int32_t number) {
  // Constants and function results are not copied. Their `variable` stays null, which also keeps
  // copy_back_cstrings away from them.
  const Word kind = OPERAND_KIND(argument.operand[0]);
  if (kind == CONSTANT_OPERAND || kind == FUNCTION_OPERAND) return true;
  // The routine gets the address of the Fortran text itself: no copy, no added NUL, and nothing to
  // bring back after the call.
  if (argument.c_kind == BY_REFERENCE) return true;
  if (argument.c_kind == BY_VALUE) {
    report_argument(ARGUMENT_INCONSISTENT, callee.routine, number);
    return false;
  }
  // The declared length wins, then the argument's constant length, then 256. A declared length of
  // 0 with a CHARACTER*12 argument gives capacity 12 and a buffer of 13. An argument without a
  // descriptor already arrives with 256, so its own length is not consulted.
  std::int32_t capacity = argument.c_length;
  if (capacity <= 0) capacity = CONSTANT_LENGTH_OF(argument.length);
  if (capacity <= 0) capacity = DEFAULT_CSTRING_LENGTH;
  SYMBOL_ENTRY* cstring = NEW_VALUE_TEMPORARY(CHTYPE);
  // One character more than the capacity, for the NUL.
  cstring->CHLEN = capacity + 1;
  ASSIGN_TEMPORARY_SLOT(*cstring);
  if (argument.c_kind == OUT_STRING) {
    // Nothing is copied in: the buffer starts as an empty C string.
    EMIT.OPERANDS.IMMEDIATE = 0;
    EMIT_OP_MEM_REG(op::MOVB, cstring, IMMEDIATE_OPERAND);
  } else {
    cstring_call("MAKE_CSTRING@", argument.operand, cstring, copy_in_length(argument.length, capacity));
  }
  // The old operand words are saved before the last assignment redirects the operand to the copy.
  // MAKE_CSTRING@ above must come earlier still, as it reads the variable through the same
  // operand.
  argument.variable = SYMBOL_OF(argument.operand);
  argument.variable_descriptor = argument.operand[0];
  argument.variable_value = argument.operand[1];
  argument.operand[1] = WORD_OF(cstring);
  return true;
}

void copy_back_cstrings(std::vector<Argument>& arguments) {
  bool saved = false;
  for (Argument& argument : arguments) {
    // What remains is OUT_STRING and arguments without a descriptor. The copies of these may have
    // been changed by the routine, so their text goes back to the Fortran variable.
    if (!argument.variable || argument.c_kind == IN_STRING || argument.c_kind == BY_REFERENCE) continue;
    if (OPERAND_KIND(argument.variable_descriptor) != NAME_OPERAND) continue;
    if (!saved) SAVE_LIVE_TEMPORARIES();
    saved = true;
    // A fresh operand is needed for the variable, since argument.operand now names the C string,
    // which serves here as the source.
    Word* variable = NEW_OPERAND(argument.variable_descriptor, argument.variable);
    cstring_call("GET_CSTRING@", variable, SYMBOL_OF(argument.operand), argument.length);
  }
}

// RETURNED_CSTRING@: the C string that EAX points at into the result.
void returned_cstring_call(Word* result) {
  SYMBOL_ENTRY* entry = SYMBOL_OF(result);
  // A negative CHLEN stands for a length of (*). The result buffer would have no known size, so
  // the call is refused.
  if (entry->CHLEN < 0) {
    DRIVER.CURRENT_SYMBOL = entry;
    REPORT_ERROR(LENGTH_STAR_NOT_ALLOWED);
    return;
  }
  // EAX carries the C string's address into the routine and is not pushed. The caller therefore
  // keeps EAX locked while these two addresses are computed, and the 8 bytes are removed
  // afterwards.
  PUSH_ADDRESS_OF(NEW_OPERAND(DESCRIPTOR(I4TYPE, NAME_OPERAND), INTEGER_LITERAL(static_cast<std::int32_t>(entry->CHLEN))));
  PUSH_ADDRESS_OF(result);
  EMIT_CALL(RUNTIME_ROUTINE("RETURNED_CSTRING@", EXTERNAL_FUNCTION_USAGE));
  EMIT.OPERANDS.IMMEDIATE = 8;
  EMIT_OP_REG_REG(op::ADD, ESP, IMMEDIATE_OPERAND);
}

// ---- Pushes ------------------------------------------------------------------------------

void push_check_word(const Argument& argument) {
  // Every path below pushes exactly one word, since the caller adds one word per argument to its
  // count. Where there is nothing to check, EAX is pushed as a filler to keep the positions right.
  if (argument.label) {
    EMIT.LISTING_COMMENT = "Padding!|";
    push_register(EAX);
    return;
  }
  SYMBOL_ENTRY* entry = SYMBOL_OF(argument.operand);
  // For an element entry the check concerns the symbol its H4 leads to, not the entry itself.
  if (kind_of(entry) == ELEMENT_ENTRY_KIND) entry = POINTER_OF<SYMBOL_ENTRY>(entry->H4);
  if (argument.constant || !entry || (entry->H3 & COMPILER_MADE)) {
    EMIT.LISTING_COMMENT = "Push immediate constant|";
    EMIT_DB(PUSH_IMMEDIATE_BYTE);
    EMIT_DD(CONSTANT_CHECK_WORD);
    return;
  }
  const std::uint32_t usage = kind_of(entry) == NAME_KIND ? SYMBOL_USAGE(*entry) : NO_USAGE;
  // A dummy hands on the check word that this routine was itself given for it. That word has a
  // symbol of its own, found by the dummy's entry and given the dummy's address when new. The
  // lookup answers through CURRENT_SYMBOL, hence the saving and restoring around it.
  if (usage == DUMMY_ARGUMENT_USAGE) {
    SYMBOL_ENTRY* current = DRIVER.CURRENT_SYMBOL;
    LOOKUP_NUMBERED_ENTRY(WORD_OF(entry), ALTERNATE_ADDRESS_KIND);
    SYMBOL_ENTRY* check_word = DRIVER.CURRENT_SYMBOL;
    if (DRIVER.SYMBOL_WAS_NEW) check_word->ADDRESS = entry->ADDRESS;
    DRIVER.CURRENT_SYMBOL = current;
    EMIT_OP_MEM(op::PUSH, check_word);
    return;
  }
  if (entry == EMIT.REGISTER_INDIRECT_ENTRY || usage == LOCAL_USAGE || usage == COMMON_USAGE) {
    // The check word is the argument's address plus this extent: a variable at 1000 with extent 40
    // gives 1040. An address held in a register has no known end and gets the largest positive
    // value; a non-array without the aw option keeps 0.
    std::int32_t extent = 0;
    if (entry == EMIT.REGISTER_INDIRECT_ENTRY)
      extent = 0x7FFFFFFF;
    else if (entry->H3A & ARRAY_FLAG)
      extent = SYMBOL_CHAR_LENGTH(*entry);
    else if (OPTIONS.aw)
      extent = static_cast<std::int32_t>(entry->CHLEN);
    ALLOCATE_RESULT_REGISTER(I4TYPE);
    const auto reg = static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER);
    AT_OPERAND(NEW_OPERAND(DESCRIPTOR(SYMBOL_TYPE(*entry), NAME_OPERAND), entry), op::LEA, extent);
    EMIT_REG_FROM_OPERAND();
    push_register(reg);
    return;
  }
  EMIT.LISTING_COMMENT = "Padding!|";
  push_register(EAX);
}

// The address of a Fortran (or FPS_EXTERNAL) argument; answers the words pushed.
std::int32_t push_fortran_argument(const Argument& argument, const Callee& callee) {
  std::int32_t words = 1;
  // Pushed before the address, the length lands right above it in memory. For a plain Fortran
  // routine the lengths were already pushed as a group by HANDLE_CALL_RECORD.
  if (callee.fps && argument.type == CHTYPE && argument.length) {
    push_length(argument.length);
    ++words;
  }
  SYMBOL_ENTRY* entry = SYMBOL_OF(argument.operand);
  if (argument.label) {
    const std::int32_t reg = ALLOCATE_REGISTER();
    EMIT_OP_REG_MEM(op::LEA, entry, reg);
    push_register(reg);
  } else if (kind_of(entry) == NAME_KIND && (SYMBOL_USAGE(*entry) == DUMMY_PROCEDURE_USAGE ||
                                             (SYMBOL_USAGE(*entry) == DUMMY_ARGUMENT_USAGE && !gen().CHECKING))) {
    // The slot already holds the address. In checking mode an ordinary dummy argument does not
    // come here but goes through PUSH_ADDRESS_OF at the end.
    push_passed_word(entry);
  } else if (imported_member(entry)) {
    const std::int32_t reg = LOAD_IMPORTED_COMMON_BASE(*entry);
    // The register holds the block's base and ADDRESS is the member's offset in it. After the ADD
    // it is no longer the base, so it is freed in the model to stop later code from reusing it as
    // such; with offset 0 it stays valid. Nothing is allocated between the freeing and the push.
    if (entry->ADDRESS != 0) {
      EMIT.OPERANDS.IMMEDIATE = static_cast<std::int32_t>(entry->ADDRESS);
      EMIT_OP_REG_REG(op::ADD, reg, IMMEDIATE_OPERAND);
      FREE_REGISTER(reg);
    }
    push_register(reg);
  } else if (static_name(entry)) {
    EMIT_PUSH_ADDRESS(entry);
  } else {
    PUSH_ADDRESS_OF(argument.operand);
  }
  return words;
}

// One argument of a C-style routine; answers the words pushed, or -1 when
// the declaration refuses it.
std::int32_t push_c_argument(const Argument& argument, std::int32_t c_kind, const Callee& callee,
                             std::int32_t number) {
  Word* operand = argument.operand;
  SYMBOL_ENTRY* entry = SYMBOL_OF(operand);
  // Without a descriptor, arrays and routines go by reference, while the scalars further down go
  // by value.
  const bool by_reference = c_kind == BY_REFERENCE || c_kind == NO_DESCRIPTOR;
  auto refuse = [&]() {
    report_argument(ARGUMENT_INCONSISTENT, callee.routine, number);
    return -1;
  };
  if (argument.label) return refuse();
  if (kind_of(entry) == NAME_KIND && OPERAND_KIND(operand[0]) == NAME_OPERAND && argument.type != CHTYPE &&
      (is_routine(entry) || (entry->H3A & ARRAY_FLAG))) {
    if (!by_reference) return refuse();
    if (passed_word(entry))
      push_passed_word(entry);
    else if (is_routine(entry))
      EMIT_PUSH_ADDRESS(entry);
    else
      PUSH_ADDRESS_OF(operand);
    return 1;
  }
  if (argument.type == CHTYPE) {
    // make_cstring_argument lets constants and function results through before it looks at
    // BY_VALUE, so the refusal is needed here as well.
    if (c_kind == BY_VALUE) return refuse();
    FREE_REGISTER(EAX);
    if (passed_word(entry)) {
      push_passed_word(entry);
    } else if (static_name(entry)) {
      EMIT_PUSH_ADDRESS(entry);
    } else {
      // The lock keeps EAX from being picked while the operand is addressed; it is the register
      // that receives the address.
      LOCK_REGISTER(EAX);
      CODEGEN.RESULT_REGISTER = EAX;
      AT_OPERAND(operand, op::LEA);
      EMIT_REG_FROM_OPERAND();
      UNLOCK_REGISTER(EAX);
      push_register(EAX);
    }
    return 1;
  }
  if (c_kind == BY_VALUE || c_kind == NO_DESCRIPTOR) {
    CODEGEN.TREE_OPERAND_CURSOR = operand;
    switch (argument.type) {
      case R4TYPE:
      case R8TYPE: {
        // PUSH cannot take an x87 register, so room is made on the stack and the value is stored
        // there. A REAL stays 4 bytes and counts one word; it is not widened to DOUBLE PRECISION,
        // which takes 8 bytes and counts two.
        FETCH_VALUE();
        const bool single = argument.type == R4TYPE;
        EMIT.OPERANDS.IMMEDIATE = single ? 4 : 8;
        EMIT_OP_REG_REG(op::SUB, ESP, IMMEDIATE_OPERAND);
        EMIT.OPERANDS.BASE = ESP;
        EMIT_OP_MEM(single ? op::FSTP : op::DFSTP, EMIT.REGISTER_INDIRECT_ENTRY);
        // The store popped the value: it leaves the model without a
        // second pop.
        CODEGEN.REGISTER_MODEL.GRINF[FIRST_X87_SLOT] = nullptr;
        CODEGEN.REGISTER_MODEL.GRINF1[FIRST_X87_SLOT] = nullptr;
        POP_80287_STACK();
        return single ? 1 : 2;
      }
      case C8TYPE:
      case C16TYPE: {
        const bool single = argument.type == C8TYPE;
        const std::int32_t part = single ? 4 : 8;
        // Room for both parts is made at once, then each is loaded and stored in turn, the real
        // part at ESP and the imaginary part above it, as in memory. COMPLEX takes 8 bytes and
        // answers 2 words; the double form takes 16 and answers 4.
        EMIT.OPERANDS.IMMEDIATE = 2 * part;
        EMIT_OP_REG_REG(op::SUB, ESP, IMMEDIATE_OPERAND);
        for (std::int32_t offset : {0, part}) {
          MAKE_ROOM_ON_X87_STACK();
          AT_OPERAND(operand, single ? op::FLD : op::DFLD, offset);
          EMIT_OPERAND_ONLY();
          EMIT.OPERANDS.BASE = ESP;
          EMIT.OPERANDS.DISPLACEMENT = offset;
          EMIT_OP_MEM(single ? op::FSTP : op::DFSTP, EMIT.REGISTER_INDIRECT_ENTRY);
        }
        return 2 * part / 4;
      }
      case L1TYPE:
      case L2TYPE:
        // Short logicals are widened to a full word, because the push below always moves 4 bytes.
        // The default case asks for the same widening through EXTEND_TO_32.
        CONVERT_VALUE_TYPE(argument.type, L4TYPE);
        break;
      default:
        gen().EXTEND_TO_32 = 1;
        FETCH_VALUE();
        break;
    }
    push_register(REGISTER_32(static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER)));
    return 1;
  }
  // The string kinds IN_STRING and OUT_STRING are left for an argument that is not CHARACTER, so
  // the declaration does not fit it.
  if (c_kind != BY_REFERENCE) return refuse();
  if (kind_of(entry) == LITERAL_KIND || static_name(entry))
    kind_of(entry) == LITERAL_KIND ? PUSH_ADDRESS_OF(operand) : EMIT_PUSH_ADDRESS(entry);
  else if (passed_word(entry))
    push_passed_word(entry);
  else
    PUSH_ADDRESS_OF(operand);
  return 1;
}

void call_check_block(const Callee& callee, const std::vector<Argument>& arguments, std::uint32_t result_type) {
  // This must follow the call directly, so that the NOP stands at the return address. The jump
  // carries execution over the bytes that come next: the result's code, then one per argument from
  // first to last. A DOUBLE PRECISION function called with an INTEGER*4 constant and a label gives
  // 4, 18 and 15.
  EMIT.LISTING_COMMENT = "Let CHECK@ know check is enabled|";
  EMIT_OP(op::NOP);
  SYMBOL_ENTRY* after = NEW_LOCAL_LABEL();
  EMIT_JUMP_TO_LABEL(op::JMP, after);
  // The limit keeps a type code above CHTYPE inside the table.
  EMIT_DB(CHECK_CODE[std::min<std::uint32_t>(result_type, CHTYPE)]);
  for (const Argument& argument : arguments) {
    std::int32_t code = 0;
    if (argument.label)
      code = LABEL_CHECK_CODE;
    else if (OPERAND_KIND(argument.operand[0]) == NAME_OPERAND && is_routine(SYMBOL_OF(argument.operand)))
      code = ROUTINE_CHECK_CODE;
    else
      code = CHECK_CODE[std::min<std::uint32_t>(argument.type, CHTYPE)];
    if (argument.constant) code += CONSTANT_CHECK_OFFSET;
    EMIT_DB(code);
  }
  (void)callee;
  PLACE_LOCAL_LABEL(after);
}

// ---- The short call --------------------------------------------------------------------

void short_call(SYMBOL_ENTRY* routine) {
  GeneratorState& g = gen();
  Word* record = g.CURRENT_RECORD;
  const std::int32_t n = OPERAND_COUNT(record);
  for (std::int32_t i = 2; i <= n; ++i) {
    // SPECIAL_CALL_PREPASS counted the calls that take this element as an argument; one of them is
    // being dealt with now, so the count goes down before the element is evaluated.
    Word* operand = CURRENT_OPERAND(i);
    if (OPERAND_KIND(operand[0]) == ARRAY_OPERAND && OPERATOR_WORD(RECORD_OF(operand), 2) > 0)
      --OPERATOR_WORD(RECORD_OF(operand), 2);
    g.OPERAND_JUMP_LABEL = nullptr;
    if (!EVALUATE_OPERAND_AT(operand)) return;
  }
  // Operand 1 is the routine. After the error the count is cut to 2, so that the code below never
  // looks for a third register.
  std::int32_t count = n - 1;
  if (count > 2) {
    DRIVER.CURRENT_SYMBOL = routine;
    REPORT_ERROR(TOO_MANY_SHORT_ARGUMENTS);
    count = 2;
  }
  // With two floating arguments the x87 stack is emptied first, so that older values do not lie
  // between or above them.
  if (count == 2 && IS_FLOATING_TYPE(OPERAND_TYPE(CURRENT_OPERAND(2)[0])) &&
      IS_FLOATING_TYPE(OPERAND_TYPE(CURRENT_OPERAND(3)[0])))
    FLUSH_80287_STACK();
  std::int32_t locked = 0;
  std::int32_t x87_values = 0;
  for (std::int32_t i = 2; i <= count + 1; ++i) {
    Word* operand = CURRENT_OPERAND(i);
    const std::uint32_t type = OPERAND_TYPE(operand[0]);
    if (IS_COMPLEX_TYPE(type)) {
      const bool single = type == C8TYPE;
      // The imaginary part is loaded first, which leaves the real part on top in ST0.
      for (std::int32_t offset : {PART_SIZE(type), 0}) {
        MAKE_ROOM_ON_X87_STACK();
        AT_OPERAND(operand, single ? op::FLD : op::DFLD, offset);
        EMIT_OPERAND_ONLY();
        PUSH_80287_STACK();
      }
      x87_values += 2;
      continue;
    }
    CODEGEN.TREE_OPERAND_CURSOR = operand;
    if (IS_FLOATING_TYPE(type)) {
      // Each argument takes a stack register of its own, also when the
      // operands are one shared value already fetched for an earlier one.
      g.X87_COPY = x87_values > 0;
      FETCH_VALUE();
      g.X87_COPY = 0;
      KEEP_X87_TOP_FOR_LATER_USES();
      ++x87_values;
      continue;
    }
    // The first integer argument asks for EAX and the next for ECX once EAX is taken. The lock
    // then keeps the first value in place while the second is fetched.
    g.WANTED_REGISTER = locked == EAX ? ECX : EAX;
    g.EXTEND_TO_32 = 1;
    FETCH_VALUE();
    locked = REGISTER_32(static_cast<std::int32_t>(CODEGEN.RESULT_REGISTER));
    LOCK_REGISTER(locked);
  }
  // The routine takes the argument registers: they leave the model, a
  // value temporary that later uses still need stored first.
  for (std::int32_t reg : {EAX, ECX}) {
    const std::int32_t s = SLOT_OF_REGISTER(reg);
    if (CODEGEN.REGISTER_MODEL.LOCK_COUNT[static_cast<std::size_t>(s)] > 0) {
      UNLOCK_REGISTER(reg);
      FREE_REGISTER(reg);
    }
  }
  // The argument values leave the model but stay on the real stack. The flush then stores what
  // lies below them: with two values, ST0 and ST1 stay and flushing starts at ST2.
  for (std::int32_t k = 0; k < x87_values; ++k) {
    CODEGEN.REGISTER_MODEL.GRINF[static_cast<std::size_t>(FIRST_X87_SLOT + k)] = nullptr;
    CODEGEN.REGISTER_MODEL.GRINF1[static_cast<std::size_t>(FIRST_X87_SLOT + k)] = nullptr;
  }
  FLUSH_80287_STACK_FROM(ST0 + x87_values);
  FREE_INTEGER_REGISTERS();
  EMIT_CALL(routine);
  // The routine takes its x87 arguments off the stack, and the model follows before a floating
  // result is entered on it.
  for (std::int32_t k = 0; k < x87_values; ++k) POP_80287_STACK();
  const std::uint32_t type = RECORD_TYPE(record);
  if (IS_FLOATING_TYPE(SYMBOL_TYPE(*routine)) || IS_FLOATING_TYPE(type)) {
    PUSH_80287_STACK();
    CODEGEN.RESULT_REGISTER = ST0;
  } else {
    CODEGEN.RESULT_REGISTER = REGISTER_IN_TYPE(EAX, type);
  }
  COMPLETE_RECORD_VALUE();
}

// ---- Formatted window prints ---------------------------------------------------------------

bool is_window_print(const SYMBOL_ENTRY& routine) {
  // The symbol's name is padded with blanks, so it is cut at the first one. A name without a blank
  // is taken whole.
  std::string_view name(SYMBOL_NAME_TEXT(routine));
  name = name.substr(0, name.find(' '));
  return name == "VERUR@" || name == "WINDOW_PRINTF@";
}

// The print routine answers an INTEGER; any other declared type is refused
// and taken as INTEGER*4.
void check_window_print_type(SYMBOL_ENTRY& routine, std::uint32_t record_type) {
  // A call without a result type is used as a subroutine, so the declared type does not matter.
  if (record_type == NO_TYPE || IS_INTEGER_TYPE(SYMBOL_TYPE(routine))) return;
  DRIVER.CURRENT_SYMBOL = &routine;
  REPORT_ERROR(PRINTF_NOT_INTEGER);
  routine.H3 = (routine.H3 & ~TYPE_MASK) | I4TYPE << TYPE_SHIFT;
}

// The argument count and the type string ("*" and a letter per argument,
// then a NUL) pushed below the Fortran arguments; two words.
void push_window_print_description(const std::vector<Argument>& arguments) {
  // The count goes first and the string's address second, which puts the address nearest to ESP.
  // An INTEGER*4 and a CHARACTER argument give count 2 and the string "*I*C" with its NUL.
  EMIT.LISTING_COMMENT = "Push no of actual arguments (WINDOW_PRINTF@)|";
  EMIT_DB(PUSH_IMMEDIATE_BYTE);
  EMIT_DD(static_cast<std::int32_t>(arguments.size()));
  std::string letters;
  std::int32_t number = 0;
  for (const Argument& argument : arguments) {
    ++number;
    SYMBOL_ENTRY* entry = SYMBOL_OF(argument.operand);
    // Routines and labels take code 0, the letter E, whatever type the operand carries.
    const std::uint32_t code = is_routine(entry) || argument.label ? 0 : argument.type;
    const char letter = code < PRINTF_TYPE_LETTERS.size() ? PRINTF_TYPE_LETTERS[code] : '-';
    if (letter == '-') {
      DRIVER.CURRENT_SYMBOL = entry;
      EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(number);
      REPORT_ERROR(PRINTF_ARGUMENT_REFUSED);
      // A refused argument adds no letters, and the loop goes on so that further refused arguments
      // are reported too.
      continue;
    }
    letters += '*';
    letters += letter;
  }
  letters += '\0';
  // The pool holds the length in its first word, then one character per word. For "*I*C" and its
  // NUL that is 6 words, beginning with 5. FIND_LITERAL answers with the symbol in CURRENT_SYMBOL.
  const std::int32_t index = RESERVE_CONSTANT_WORDS_CG(static_cast<std::int32_t>(letters.size()) + 1);
  CONSTANT_POOL[index] = static_cast<Word>(letters.size());
  for (std::size_t k = 0; k < letters.size(); ++k)
    CONSTANT_POOL[index + 1 + static_cast<std::int32_t>(k)] = static_cast<unsigned char>(letters[k]);
  CODEGEN.LITERAL_POOL_INDEX = index;
  EXPR.CONSTANT_ACCUMULATOR.TYPE = CHTYPE;
  FIND_LITERAL();
  PUSH_ADDRESS_OF(NEW_OPERAND(DESCRIPTOR(CHTYPE, NAME_OPERAND), DRIVER.CURRENT_SYMBOL));
}

// ---- The result --------------------------------------------------------------------------

void deliver_result(const Callee& callee, std::vector<Argument>& arguments, SYMBOL_ENTRY* result_length) {
  GeneratorState& g = gen();
  Word* record = g.CURRENT_RECORD;
  const std::uint32_t type = RECORD_TYPE(record);
  if (type == NO_TYPE) {
    std::int32_t alternate = 0;
    // The labels of an input/output call are addresses that the library
    // continues at itself, not alternate returns.
    for (const Argument& argument : arguments) {
      if (!argument.label || CODEGEN.CODEGEN_REQUEST.IO_CALL) continue;
      // EAX holds the number of the return taken. With 2, the first DEC leaves 1 and falls
      // through, the second reaches 0 and jumps to the second label. With 0 the count goes
      // negative and control continues after the call.
      EMIT_OP_REG(op::DEC, EAX);
      EMIT_JUMP_TO_LABEL(op::JE, SYMBOL_OF(argument.operand));
      ++alternate;
    }
    if (callee.c_style) copy_back_cstrings(arguments);
    CODEGEN.RESULT_REGISTER = -1;
    DRIVER.CURRENT_SYMBOL = nullptr;
    COMPLETE_STATEMENT_RECORD();
    return;
  }
  if (type == CHTYPE) {
    if (callee.c_style) {
      // EAX still points at the returned C string, so it stays locked until the text is in the
      // result. Only then are the arguments copied back, as those calls overwrite EAX.
      LOCK_REGISTER(EAX);
      CHOOSE_RESULT_OPERAND(CHTYPE, static_cast<std::int32_t>(callee.routine->CHLEN));
      returned_cstring_call(g.RESULT_OPERAND);
      UNLOCK_REGISTER(EAX);
      copy_back_cstrings(arguments);
      result_length = INTEGER_LITERAL(static_cast<std::int32_t>(callee.routine->CHLEN));
    }
    // The length is left in the record and in LENGTH_SYMBOL, where a call that takes this value as
    // an argument picks it up.
    OPERATOR_WORD(record, 1) = WORD_OF(result_length);
    g.LENGTH_SYMBOL = result_length;
    COMPLETE_IN_RESULT_OPERAND();
    return;
  }
  if (IS_COMPLEX_TYPE(type)) {
    CHOOSE_RESULT_OPERAND(type, 0);
    const bool single = type == C8TYPE;
    // The result comes back with the real part in ST0 and the imaginary part below it, so storing
    // with a pop in this order puts each part in its place.
    for (std::int32_t offset : {0, PART_SIZE(type)}) {
      AT_OPERAND(g.RESULT_OPERAND, single ? op::FSTP : op::DFSTP, offset);
      CODEGEN.FORCE_MEMORY_OPERAND = 1;
      EMIT_OPERAND_ONLY();
    }
    EMIT_OP(op::WAIT);
    if (callee.c_style) copy_back_cstrings(arguments);
    COMPLETE_IN_RESULT_OPERAND();
    return;
  }
  if (IS_FLOATING_TYPE(type)) {
    PUSH_80287_STACK();
    CODEGEN.RESULT_REGISTER = ST0;
  } else {
    CODEGEN.RESULT_REGISTER = REGISTER_IN_TYPE(EAX, type);
  }
  if (callee.c_style && std::any_of(arguments.begin(), arguments.end(),
                                    [](const Argument& a) { return a.variable != nullptr; })) {
    // The copy-back calls would destroy a result in EAX or ST0. It is therefore completed into its
    // symbol first, and fetched again once the strings are back.
    COMPLETE_RECORD_VALUE();
    Word* value = NEW_OPERAND(DESCRIPTOR(type, NAME_OPERAND), DRIVER.CURRENT_SYMBOL);
    copy_back_cstrings(arguments);
    CODEGEN.TREE_OPERAND_CURSOR = value;
    FETCH_VALUE();
  }
  // Where the value serves as a condition, the code jumps on it and no stored value is made.
  if (g.RECORD_JUMP_LABEL) {
    JUMP_ON_REGISTER_VALUE(type);
    return;
  }
  COMPLETE_RECORD_VALUE();
}

}  // namespace

// Evaluates the arguments, pushes them in the callee's convention, emits the call, clears the
// stack and leaves the result to deliver_result. All evaluation comes before the first push,
// because evaluating may itself emit calls and use the stack and the registers.
void HANDLE_CALL_RECORD() {
  GeneratorState& g = gen();
  Word* record = g.CURRENT_RECORD;
  SYMBOL_ENTRY* routine = SYMBOL_OF(CURRENT_OPERAND(1));
  const std::int32_t n = CURRENT_OPERAND_COUNT();
  const bool window_print = is_window_print(*routine);
  if (window_print) check_window_print_type(*routine, RECORD_TYPE(record));
  Callee callee{};
  callee.routine = routine;
  callee.c_style = (routine->H3A & H3A_DECLARED_EXTERNAL) != 0;
  callee.stdcall = (routine->H3A & H3A_STDCALL) != 0;
  callee.fps = (routine->H3A & H3A_STDCALL_BY_DECLARATION) != 0;
  callee.hidden = (routine->H3A & H3A_HIDDEN) != 0;
  callee.declared = -1;
  auto* declaration = callee.c_style ? POINTER_OF<ARG_DESCRIPTOR_LIST>(routine->H4) : nullptr;
  if (declaration) {
    callee.declared = declaration->ARGUMENT_COUNT;
    callee.descriptors = reinterpret_cast<CArgument*>(declaration + 1);
    // Operand 1 is the routine, so n - 1 arguments were given. A declared count of -1 accepts any
    // number.
    if (callee.declared != -1 && callee.declared != n - 1) {
      DRIVER.CURRENT_SYMBOL = routine;
      EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(callee.declared);
      REPORT_ERROR(ARGUMENT_COUNT_MISMATCH);
      STOP_STATEMENT_CODE();
      return;
    }
  }
  // short_call evaluates its own operands and delivers its own result, so it is taken before any
  // argument is touched.
  if (SYMBOL_USAGE(*routine) == SPECIAL_EXTERNAL_USAGE) {
    short_call(routine);
    return;
  }
  const bool fortran = !callee.c_style && !callee.fps;
  callee.checked = g.CHECKING && fortran && !callee.hidden;

  // The arguments, evaluated left to right with no jump sense.
  const std::int32_t saved_sense = CODEGEN.CODEGEN_REQUEST.JUMP_SENSE;
  CODEGEN.CODEGEN_REQUEST.JUMP_SENSE = 0;
  std::vector<Argument> arguments;
  for (std::int32_t i = 2; i <= n; ++i) {
    Argument argument{};
    argument.operand = CURRENT_OPERAND(i);
    argument.type = OPERAND_TYPE(argument.operand[0]);
    argument.label = OPERAND_KIND(argument.operand[0]) == LABEL_OPERAND;
    argument.constant = OPERAND_KIND(argument.operand[0]) == CONSTANT_OPERAND;
    if (!argument.label) {
      g.OPERAND_JUMP_LABEL = nullptr;
      // Cleared for each argument and read right after its evaluation, so that a length left by an
      // earlier argument is not taken for this one.
      g.LENGTH_SYMBOL = nullptr;
      g.CSTRING_LITERAL = callee.c_style && argument.type == CHTYPE;
      if (!EVALUATE_OPERAND_AT(argument.operand)) return;
      if (argument.type == CHTYPE) argument.length = g.LENGTH_SYMBOL;
      const CArgument descriptor = descriptor_of(callee, i - 2);
      argument.c_kind = descriptor.KIND;
      argument.c_length = descriptor.LENGTH;
      // The copy is made in this loop because MAKE_CSTRING@ pushes and removes words of its own,
      // which must not fall between the pushes of this call.
      if (callee.c_style && argument.type == CHTYPE && !make_cstring_argument(argument, callee, i - 1)) return;
    }
    arguments.push_back(argument);
  }
  CODEGEN.CODEGEN_REQUEST.JUMP_SENSE = saved_sense;
  FLUSH_80287_STACK();

  // Counts the 4-byte words pushed. A Fortran call with an INTEGER and a CHARACTER argument pushes
  // two addresses and one length, 3 words or 12 bytes; with two check words it is 5 words, 20
  // bytes. Each push added below must be counted, or ESP is wrong after the call.
  std::int32_t words = 0;
  if (callee.checked)
    for (auto a = arguments.rbegin(); a != arguments.rend(); ++a, ++words) push_check_word(*a);
  if (fortran) {
    for (auto a = arguments.rbegin(); a != arguments.rend(); ++a) {
      if (a->type != CHTYPE || !a->length || a->label) continue;
      push_length(a->length);
      ++words;
    }
  }
  if (!callee.c_style) {
    for (auto a = arguments.rbegin(); a != arguments.rend(); ++a) words += push_fortran_argument(*a, callee);
  } else {
    std::int32_t number = static_cast<std::int32_t>(arguments.size());
    for (auto a = arguments.rbegin(); a != arguments.rend(); ++a, --number) {
      const std::int32_t pushed = push_c_argument(*a, a->c_kind, callee, number);
      if (pushed < 0) return;
      words += pushed;
    }
  }
  SYMBOL_ENTRY* result_length = nullptr;
  const std::uint32_t type = RECORD_TYPE(record);
  if (type == CHTYPE && !callee.c_style) {
    DRIVER.CURRENT_SYMBOL = routine;
    result_length = LENGTH_LITERAL_SYMBOL(static_cast<std::int32_t>(routine->CHLEN));
    // The length is pushed before the address, so the result's address is nearest to ESP, below
    // the arguments.
    push_length(result_length);
    CHOOSE_RESULT_OPERAND(CHTYPE, static_cast<std::int32_t>(routine->CHLEN));
    PUSH_ADDRESS_OF(g.RESULT_OPERAND);
    words += 2;
  }
  if (window_print) {
    push_window_print_description(arguments);
    words += 2;
    // Only the symbol that is called changes; callee.routine keeps the one named in the program.
    routine = RUNTIME_ROUTINE("WINDOW_PRINTF@@", EXTERNAL_FUNCTION_USAGE);
  }
  if (callee.stdcall && declaration) declaration->RESERVED = words;
  if (callee.fps && routine->H4) {
    auto* fps = POINTER_OF<FPS_CALL_RECORD>(routine->H4);
    // The two words of a CHARACTER result are not arguments: 5 words pushed leave 3 counted. A
    // stored -1 means no count is known yet; otherwise a different count is reported, and the new
    // one is kept for the next call.
    const std::int32_t counted = words - (type == CHTYPE ? 2 : 0);
    if (fps->ARGUMENT_WORDS != -1 && fps->ARGUMENT_WORDS != counted) {
      DRIVER.CURRENT_SYMBOL = routine;
      EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(fps->ARGUMENT_WORDS);
      REPORT_ERROR(ARGUMENT_COUNT_MISMATCH);
    }
    fps->ARGUMENT_WORDS = counted;
  }
  // The pushes above may need registers, so they are released only now, just before the callee can
  // overwrite them.
  FREE_ALL_REGISTERS();
  EMIT_CALL(routine);
  if (callee.checked) call_check_block(callee, arguments, type);
  if (!callee.stdcall && !callee.fps && words != 0) {
    EMIT.OPERANDS.IMMEDIATE = 4 * words;
    EMIT_OP_REG_REG(op::ADD, ESP, IMMEDIATE_OPERAND);
  }
  // This comes after the stack is cleared, since the code for the result may jump away to a label
  // or push arguments for further run-time calls.
  deliver_result(callee, arguments, result_length);
}

}  // namespace korvo
