/*
 * Turns instruction numbers, symbols and registers into x86, x87 and Weitek machine code. The
 * caller fills the shared EMIT.OPERANDS fields and then calls an emitter, which first asks
 * `encoding` whether to go on, since the request may be queued or dropped instead. The emitter
 * then checks the opcode row, resolves the operand and collects bytes in a local Instruction.
 * `finish` copies those bytes into the code image, moves the location on, asks for relocations and
 * clears the operand fields except IMMEDIATE. An emitter that gives up before `finish` adds no
 * bytes to the image.
 */
#include "compiler/emit/instruction_encoder.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "compiler/codegen/code_generator.h"
#include "compiler/codegen/codegen_state.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/listing.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/buffers.h"
#include "compiler/emit/code_listing.h"
#include "compiler/emit/object_output.h"
#include "compiler/emit/opcode_table.h"
#include "compiler/emit/peephole_queue.h"
#include "compiler/emit/relocations.h"

namespace korvo {
namespace {

constexpr std::int32_t ILLEGAL_MEMORY_REFERENCE = 80;
constexpr std::int32_t OPERAND_SIZE_MISMATCH = 85;
constexpr std::int32_t INVALID_INSTRUCTION = 297;
constexpr std::int32_t UNSUITABLE_COPROCESSOR_OPERAND = 404;
constexpr std::int32_t FRAME_REFERENCE_IN_SPECIAL = 419;

// In 32-bit code this prefix makes the next instruction work on 16 bits. It has to stand before
// the opcode, which is why `begin` puts it first.
constexpr std::uint8_t OPERAND_SIZE_PREFIX = 0x66;
constexpr std::uint8_t GS_PREFIX = 0x65;

// Instruction numbers that the forms treat on their own.
enum : std::int32_t {
  CALL = 24,
  DB = 38,
  DD = 39,
  DFDIV = 46,
  DFSUB = 51,
  DFSUBR = 52,
  DW = 56,
  FDIV = 71,
  FDIVP = 72,
  FDIVR = 73,
  FDIVRP = 74,
  FFREE = 75,
  FLD = 96,
  FLDCW = 98,
  FST = 121,
  FSUB = 127,
  FSUBP = 128,
  FSUBR = 129,
  FSUBRP = 130,
  FXCH = 133,
  INT = 155,
  MOVSX = 214,
  MOVZXBH = 219,
  PUSH = 243,
  PUSHH = 246,
  SUB = 329,
  WFSTCTX = 374,
};

// The unit's "*": its address is the location of the instruction that uses it.
bool is_here(const SYMBOL_ENTRY* symbol) { return symbol && symbol == EMIT.HERE_SYMBOL; }
bool is_label(const SYMBOL_ENTRY* symbol) { return (symbol->KIND & KIND_MASK) == LABEL_KIND; }

// The three-bit code for ModR/M, SIB and opcode bytes. Register numbers run in groups of eight by
// size, so 1, 9 and 17 all give 0 and 6 gives 5. Register number 0 means no register and must be
// ruled out first, as it would come out as 7.
std::uint8_t register_code(std::int32_t reg) { return static_cast<std::uint8_t>((reg - 1) & 7); }
bool general_register(std::int32_t reg) { return reg >= EAX && reg <= BH; }
// MOVSX MOVSXB MOVSXBH MOVZX MOVZXB MOVZXBH: the r/m register is narrower.
bool extending_move(std::int32_t op) { return op >= MOVSX && op <= MOVZXBH; }

// The instruction being encoded: its bytes, the 32-bit field that needs a
// relocation, the listing text and the messages to give once it is listed.
struct Instruction {
  std::int32_t op = 0;
  std::string_view mnemonic;
  // An x86 instruction has at most 15 bytes, so 16 leave room for the longest one.
  std::array<std::uint8_t, 16> bytes{};
  std::int32_t length = 0;
  // Taken when the object is built. The code location must not move between then and `finish`,
  // because the listing address and the label chain are both worked out from this value.
  std::int32_t first_byte = EMIT.CODE_BUFFER.LOCATION;
  bool listed = CODE_LISTING_WANTED();
  std::string operands;
  // These two flags do not stop the encoding: the bytes are still written and listed, and the
  // message follows in `finish`.
  bool size_mismatch = false;
  bool bad_coprocessor_operand = false;
  bool data_word = false;  // leaves the operand fields as they are

  // The address field and what it refers to.
  RelocationKind relocation = NO_RELOCATION;
  // Stays -1 when there is no 32-bit field to relocate; `finish` then makes no field pointer.
  std::int32_t field_at = -1;  // index of the field in `bytes`
  std::int32_t value = 0;
  SYMBOL_ENTRY* symbol = nullptr;
  bool external_call = false;             // a relative call or jump field
  SYMBOL_ENTRY* waiting_label = nullptr;  // the field joins this label's chain

  explicit Instruction(std::int32_t number) : op(number) {
    // An instruction number without a table row leaves the mnemonic empty instead of indexing the
    // table.
    if (VALID_INSTRUCTION(number)) mnemonic = OPCODE_TABLE[static_cast<std::size_t>(number)].MNEMONIC;
  }
  void put(std::uint8_t byte) { bytes[static_cast<std::size_t>(length++)] = byte; }
  void put_value(std::uint32_t value_bytes, std::int32_t size) {
    // Low byte first, as x86 stores numbers: 0x12345678 with size 4 gives 78 56 34 12, and with
    // size 2 only 78 56.
    for (std::int32_t i = 0; i < size; ++i, value_bytes >>= 8) put(static_cast<std::uint8_t>(value_bytes));
  }
  void put_field(std::uint32_t field_value) {
    field_at = length;
    put_value(field_value, 4);
  }
  void list(const std::string& text) {
    if (listed) operands += text;
  }
  // The size class of a register (0 32-bit, 1 16-bit, 2 8-bit) must fit the row.
  void check_size(std::int32_t reg) {
    // Registers 1 to 8 are class 0, 9 to 16 class 1 and 17 to 24 class 2, while the row's size
    // code counts the other way (2 is 32-bit, 0 is 8-bit). A fitting pair therefore adds up to 2:
    // register 10 gives (10 - 1) / 8 = 1 and needs a row with size code 1. Register 0 is skipped
    // because it means none.
    if (reg > 0 && (reg - 1) / 8 + OPCODE_SIZE_CODE(op) != 2) size_mismatch = true;
  }
};

// The r/m operand as section 2 of the encoding rules leaves it.
struct RmOperand {
  bool is_register = false;
  std::int32_t reg = 0;
  std::int32_t base = 0;
  std::int32_t index = 0;
  std::int32_t scale = 0;
  std::int32_t displacement = 0;  // the field plus the symbol's own offset
  // Set for a relocated field, which must keep all 32 bits even when its present value would fit
  // in a byte.
  bool force32 = false;
  RelocationKind relocation = NO_RELOCATION;
  std::int32_t value = 0;
  SYMBOL_ENTRY* symbol = nullptr;
  std::string text;
};

// The prologue of every entry: a queued instruction is only recorded, and
// the analysis pass of an optimised unit produces nothing.
bool encoding(SlotKind kind, std::int32_t op, SYMBOL_ENTRY* symbol, std::int32_t register1,
              std::int32_t register2, bool data_word = false) {
  // The queue is tested before the optimisation pass, so a queued request is recorded in the first
  // pass as well. The fields are cleared here because the caller returns at once and `finish` will
  // not run for this request.
  if (EMIT.PEEPHOLE_QUEUE_ON) {
    QUEUE_INSTRUCTION(kind, op, symbol, register1, register2);
    CLEAR_OPERAND_FIELDS();
    EMIT.LISTING_COMMENT = nullptr;
    return false;
  }
  if (CODEGEN.OPTIMISATION_PASS == 1) {
    // Data words leave the operand fields alone in this pass, just as `finish` does when it writes
    // them.
    if (!data_word) CLEAR_OPERAND_FIELDS();
    return false;
  }
  return true;
}

bool valid_number(std::int32_t op) {
  if (VALID_INSTRUCTION(op)) return true;
  REPORT_ERROR(INVALID_INSTRUCTION);
  return false;
}

// An instruction of a class that the form cannot encode.
bool class_in(std::int32_t op, std::initializer_list<std::int32_t> classes) {
  // Reads the opcode row, so the number must already have passed `valid_number`; callers test in
  // that order.
  for (std::int32_t c : classes)
    if (OPCODE_CLASS(op) == c) return true;
  REPORT_ERROR(INVALID_INSTRUCTION);
  return false;
}

Instruction begin(std::int32_t op, bool size_prefix = true) {
  Instruction ins(op);
  // Size code 1 marks the 16-bit rows. Emitters whose instructions take no size prefix build the
  // Instruction directly instead of calling this.
  if (size_prefix && OPCODE_SIZE_CODE(op) == 1) ins.put(OPERAND_SIZE_PREFIX);
  return ins;
}

// Puts the instruction into the code image, asks for its relocation, lists
// it and gives its messages.
void finish(Instruction& ins) {
  // Room is checked before anything is copied. The relocation calls come after the copy because
  // they are handed a pointer to the field in the image, not to the local bytes.
  CHECK_CODE_ROOM(ins.length);
  ImageBuffer& code = EMIT.CODE_BUFFER;
  std::uint8_t* start = IMAGE_POINTER(code, code.LOCATION);
  std::memcpy(start, ins.bytes.data(), static_cast<std::size_t>(ins.length));
  code.LOCATION += ins.length;
  std::uint8_t* field = ins.field_at >= 0 ? start + ins.field_at : nullptr;
  // The new field becomes the head of the label's chain. It already holds the previous head, which
  // EMIT_JUMP_TO_LABEL wrote into it, so a chain can be followed backwards from H5.
  if (ins.waiting_label) ins.waiting_label->H5 = ins.first_byte + ins.field_at;
  if (ins.external_call) RELOC_EXTERNAL_CALL(field, ins.value, *ins.symbol);
  switch (ins.relocation) {
    case LABEL_RELOCATION:
      RELOC_LABEL_ADDRESS(field, *ins.symbol);
      break;
    case EXTERNAL_RELOCATION:
      RELOC_EXTERNAL_ADDRESS(field, ins.value, *ins.symbol);
      break;
    case COMMON_RELOCATION:
      RELOC_COMMON_ADDRESS(field, ins.value, *POINTER_OF<COMMON_BLOCK_RECORD>(ins.symbol->H5));
      break;
    case DATA_RELOCATION:
      RELOC_DATA_ADDRESS(field, ins.value);
      break;
    case CODE_RELOCATION:
      RELOC_CODE_ADDRESS(field, ins.value);
      break;
    case ENTRY_RELOCATION:
      RELOC_EXTERNAL_ENTRY(field, *ins.symbol);
      break;
    default:
      break;
  }
  // The operand texts were built earlier and the relocation values were copied into the
  // instruction, so nothing below still needs the fields. Clearing them keeps one instruction's
  // operands from leaking into the next.
  if (!ins.data_word) CLEAR_OPERAND_FIELDS();
  if (EMIT.CODE_LISTING_ON) LIST_INSTRUCTION(ins.mnemonic, ins.operands, ins.first_byte);
  if (ins.size_mismatch) REPORT_ERROR(OPERAND_SIZE_MISMATCH);
  if (ins.bad_coprocessor_operand) REPORT_ERROR(UNSUITABLE_COPROCESSOR_OPERAND);
}

// How a symbol that is neither a label nor "ABS#" is addressed (section 2
// of the rules). False: message 80.
bool address_symbol(SYMBOL_ENTRY& symbol, RmOperand& rm, bool& argument_slot) {
  std::uint32_t usage = SYMBOL_USAGE(symbol);
  switch (usage) {
    case INTRINSIC_USAGE:
    case PARAMETER_USAGE:
    case ENTRY_POINT_USAGE:
    case 11:
    case SPECIAL_EXTERNAL_USAGE:
      return false;
    default:
      break;
  }
  // Storage is given out on first use. Externals are left out because their address comes from the
  // relocation, not from this unit's storage.
  if (ADDRESS_UNASSIGNED(symbol.ADDRESS) && usage != EXTERNAL_USAGE && usage != EXTERNAL_FUNCTION_USAGE)
    ALLOCATE_STORAGE(symbol);
  switch (usage) {
    case COMMON_USAGE:
      rm.relocation = COMMON_RELOCATION;
      rm.displacement = static_cast<std::int32_t>(symbol.ADDRESS);
      return true;
    case EXTERNAL_USAGE:
      // The first use as an operand turns an external name into an external function; from then on
      // the symbol takes the case below directly.
      symbol.H3 = (symbol.H3 & ~USAGE_MASK) | EXTERNAL_FUNCTION_USAGE;
      [[fallthrough]];
    case EXTERNAL_FUNCTION_USAGE:
      rm.relocation = EXTERNAL_RELOCATION;
      return true;
    case STATEMENT_FUNCTION_USAGE:
      rm.relocation = ENTRY_RELOCATION;
      return true;
    case DUMMY_ARGUMENT_USAGE:
    case DUMMY_PROCEDURE_USAGE:
      // A dummy argument can only be reached through its argument slot, so the caller must have
      // asked for the slot. Clearing the flag marks the request as used up.
      if (!argument_slot) return false;
      argument_slot = false;
      break;
    case PROGRAM_UNIT_USAGE:
      if (SYMBOL_TYPE(symbol) == CHTYPE) {
        if (!argument_slot) return false;
        argument_slot = false;
      }
      break;
    default:
      break;
  }
  // The local rule.
  if (argument_slot) return false;
  rm.displacement = static_cast<std::int32_t>(symbol.ADDRESS);
  if (symbol.H3 & H3_CODE_SECTION) {
    rm.relocation = CODE_RELOCATION;
  } else if (STMT.SPECIAL_UNIT && !(symbol.H3 & H3_STATIC)) {
    // The message does not stop the encoding: the reference goes on as static data and the
    // function still returns true.
    REPORT_ERROR(FRAME_REFERENCE_IN_SPECIAL);
    rm.relocation = DATA_RELOCATION;
  } else if (symbol.H3 & H3_STATIC) {
    rm.relocation = DATA_RELOCATION;
  } else {
    // A frame variable at EBP - ADDRESS; a base register moves to the index.
    if (rm.base != 0) {
      // EBP takes the base place, so the caller's base register must become the index. With an
      // index already in use there would be three registers, which x86 cannot address.
      if (rm.index != 0) return false;
      rm.index = rm.base;
    }
    rm.base = EBP;
    // Frame addresses count downwards from EBP. A variable at ADDRESS 8 with a caller displacement
    // of 4 ends as -8 + 4, which is [EBP-4].
    rm.displacement = -static_cast<std::int32_t>(symbol.ADDRESS);
  }
  return true;
}

// The r/m operand: the symbol's memory operand, or with no symbol the
// register in the base field. False: message 80 has been reported.
bool resolve_rm(Instruction& ins, SYMBOL_ENTRY* symbol, RmOperand& rm) {
  const OperandFields& fields = EMIT.OPERANDS;
  if (!symbol) {
    // With no symbol the operand is a register and never memory. An access through a register
    // needs REGISTER_INDIRECT_ENTRY as its symbol.
    if (!general_register(fields.BASE)) {
      REPORT_ERROR(ILLEGAL_MEMORY_REFERENCE);
      return false;
    }
    rm.is_register = true;
    rm.reg = fields.BASE;
    if (ins.listed) rm.text = REGISTER_TEXT(rm.reg);
    return true;
  }
  rm.base = fields.BASE;
  rm.index = fields.INDEX;
  rm.scale = fields.SCALE & 3;
  rm.force32 = fields.RELOCATED_FLAG != 0;
  rm.symbol = symbol;
  bool argument_slot = fields.ARGUMENT_SLOT_FLAG != 0;
  // `address_symbol` clears `argument_slot` when it uses it, so the listing text needs its own
  // copy.
  bool listed_slot = argument_slot;
  bool ok = true;
  if (is_label(symbol)) {
    // The label relocation takes only the field and the symbol, so a displacement could not be
    // carried along and is refused.
    ok = fields.DISPLACEMENT == 0;
    rm.relocation = LABEL_RELOCATION;
  } else if (symbol != EMIT.REGISTER_INDIRECT_ENTRY) {
    // Set again at each use, because the symbol stands for the current location and that moves
    // with each instruction.
    if (is_here(symbol)) symbol->ADDRESS = static_cast<std::uint32_t>(EMIT.CODE_BUFFER.LOCATION);
    ok = address_symbol(*symbol, rm, argument_slot);
  }
  // Checked after the symbol has been resolved, since a base may have become the index by then.
  // ESP cannot be an index: its code 4 in the SIB index field means no index. Only 32-bit
  // registers can form an address here.
  bool registers_ok = (rm.base == 0 || (rm.base >= EAX && rm.base <= EDI)) &&
                      (rm.index == 0 || (rm.index >= EAX && rm.index <= EDI && rm.index != ESP));
  if (!ok || !registers_ok) {
    REPORT_ERROR(ILLEGAL_MEMORY_REFERENCE);
    return false;
  }
  // The field holds the symbol's offset plus the caller's displacement; a
  // relocated one always has 32 bits.
  rm.displacement += fields.DISPLACEMENT;
  // For an entry relocation the value stays 0, as its relocation call takes only the field and the
  // symbol.
  rm.value = rm.relocation == ENTRY_RELOCATION ? 0 : rm.displacement;
  if (rm.relocation != NO_RELOCATION) rm.force32 = true;
  if (ins.listed) {
    rm.text = symbol == EMIT.REGISTER_INDIRECT_ENTRY
                  ? REGISTER_INDIRECT_TEXT(rm.base, rm.index, rm.scale, fields.DISPLACEMENT)
                  : SYMBOL_OPERAND_TEXT(symbol, listed_slot, rm.index, rm.scale, fields.DISPLACEMENT);
  }
  return true;
}

// Notes the relocation of the 32-bit field just put.
void relocate_field(Instruction& ins, const RmOperand& rm) {
  ins.relocation = rm.relocation;
  ins.value = rm.value;
  ins.symbol = rm.symbol;
}

// The ModR/M byte with `digit` (or a register code) in its reg field, then
// the SIB byte and the displacement of the r/m operand.
void put_rm(Instruction& ins, std::int32_t digit, const RmOperand& rm) {
  // The ModR/M byte is mod (bits 6-7), reg field (bits 3-5) and r/m (bits 0-2). Mod 0xC0 names a
  // register, so no SIB byte or displacement follows.
  auto reg_field = static_cast<std::uint8_t>((digit & 7) << 3);
  if (rm.is_register) {
    ins.put(static_cast<std::uint8_t>(0xC0 | reg_field | register_code(rm.reg)));
    return;
  }
  std::int32_t base = rm.base;
  std::int32_t index = rm.index;
  // The base form is shorter: it needs no SIB byte and can drop or shorten the displacement, while
  // an index without a base always takes a full 32-bit one.
  if (rm.scale == 0 && base == 0 && index != 0) {
    base = index;  // an unscaled index with no base is a base
    index = 0;
  }
  // The mod bits of the ModR/M byte: the size of the displacement.
  constexpr std::uint8_t NO_DISPLACEMENT = 0x00;
  constexpr std::uint8_t BYTE_DISPLACEMENT = 0x40;
  constexpr std::uint8_t WORD_DISPLACEMENT = 0x80;
  std::int32_t displacement = rm.displacement;
  // One byte is used for -127 to 127 when nothing forces 32 bits. The processor sign-extends it,
  // so 100 takes one byte and 200 takes four.
  std::uint8_t size =
      !rm.force32 && displacement >= -127 && displacement <= 127 ? BYTE_DISPLACEMENT : WORD_DISPLACEMENT;
  // ESP as base needs the SIB byte too, because r/m code 4 announces a SIB byte instead of naming
  // ESP.
  if (base == ESP || index != 0) {
    // A SIB byte; with a base it always carries a displacement.
    std::uint8_t mod = base == 0 ? NO_DISPLACEMENT : size;
    // Mod 0 with SIB base 5 means no base and a 32-bit displacement. For example, index register
    // 2, scale 2 and displacement 16 give the SIB byte 2<<6 | 1<<3 | 5 = 0x8D, followed by 16 in
    // four bytes.
    if (base == 0) size = WORD_DISPLACEMENT;
    ins.put(static_cast<std::uint8_t>(mod | reg_field | 4));
    ins.put(static_cast<std::uint8_t>(rm.scale << 6 | (index ? register_code(index) : 4) << 3 |
                                      (base ? register_code(base) : 5)));
  } else if (base == 0) {
    size = WORD_DISPLACEMENT;  // an absolute address
    ins.put(static_cast<std::uint8_t>(reg_field | 5));
  } else {
    // EBP is left out because mod 0 with r/m code 5 means an absolute address. [EBP] is therefore
    // written as EBP plus a zero byte.
    if (base != EBP && !rm.force32 && displacement == 0) size = NO_DISPLACEMENT;
    ins.put(static_cast<std::uint8_t>(size | reg_field | register_code(base)));
  }
  if (size == BYTE_DISPLACEMENT) {
    ins.put(static_cast<std::uint8_t>(displacement));
  } else if (size == WORD_DISPLACEMENT) {
    ins.put_field(static_cast<std::uint32_t>(displacement));
    // A relocated operand always gets here, since `resolve_rm` forces 32 bits for it; the
    // relocation needs the full field.
    if (rm.relocation != NO_RELOCATION) relocate_field(ins, rm);
  }
}

// The operand's address as a 32-bit immediate (the address-immediate
// form). False: message 80 has been reported.
bool put_address_immediate(Instruction& ins, SYMBOL_ENTRY* symbol) {
  RmOperand rm;
  if (!symbol) {
    REPORT_ERROR(ILLEGAL_MEMORY_REFERENCE);
    return false;
  }
  if (!resolve_rm(ins, symbol, rm)) return false;
  // An immediate has to be a constant known at link time. A frame variable resolves to EBP plus an
  // offset and is turned away here, as is an operand with a base or index register.
  if (rm.base != 0 || rm.index != 0) {
    REPORT_ERROR(ILLEGAL_MEMORY_REFERENCE);
    return false;
  }
  ins.put_field(static_cast<std::uint32_t>(rm.displacement));
  if (rm.relocation != NO_RELOCATION) relocate_field(ins, rm);
  ins.list("=" + rm.text);
  return true;
}

std::int32_t immediate_size(std::int32_t op, bool byte_form) {
  if (byte_form) return 1;
  return OPCODE_SIZE_CODE(op) == 1 ? 2 : 4;
}

std::string immediate_text(std::int32_t value) { return ",=" + std::to_string(value); }

// op r/m, immediate (the store path with register -1).
void encode_immediate(Instruction& ins, const RmOperand& rm) {
  std::int32_t op = ins.op;
  std::int32_t immediate = EMIT.OPERANDS.IMMEDIATE;
  std::uint8_t low = OPCODE_LOW_BYTE(op);
  bool byte_form = OPCODE_SIZE_CODE(op) == 0;
  std::int32_t size = immediate_size(op, byte_form);
  switch (OPCODE_CLASS(op)) {
    case CLASS_MOVE:
      if (rm.is_register) {
        // The register forms carry the register code in the opcode itself, so no ModR/M byte
        // follows.
        ins.put(static_cast<std::uint8_t>((byte_form ? 0xB0 : 0xB8) + register_code(rm.reg)));
      } else {
        ins.put(byte_form ? 0xC6 : 0xC7);
        put_rm(ins, 0, rm);
      }
      break;
    case CLASS_BIT_TEST:
      // With an immediate bit number the opcode is always 0F BA and the row's low byte is the
      // digit in the reg field. The bit number takes one byte whatever the operand size.
      ins.put(0x0F);
      ins.put(0xBA);
      put_rm(ins, low, rm);
      size = 1;
      break;
    case CLASS_TEST:
      ins.put(byte_form ? 0xF6 : 0xF7);
      put_rm(ins, 0, rm);
      break;
    case CLASS_MULTIPLY:
      ins.put(0x69);
      // The register appears twice, as destination and as source: the three-operand form then
      // multiplies it in place. `store_form` has already refused a memory operand for this class.
      ins.put(static_cast<std::uint8_t>(0xC0 | register_code(rm.reg) << 3 | register_code(rm.reg)));
      break;
    default:  // the two-operand arithmetic rows
      if (byte_form) {
        ins.put(0x80);
      } else if (immediate >= -127 && immediate <= 127 && !EMIT.OPERANDS.KEEP_IMM32_FLAG) {
        ins.put(0x83);
        size = 1;
      } else {
        ins.put(0x81);
      }
      // Bits 3 to 5 of an arithmetic opcode are also its digit in the immediate form: opcode 0x29
      // gives 0x29 >> 3 = 5.
      put_rm(ins, low >> 3, rm);
      break;
  }
  ins.put_value(static_cast<std::uint32_t>(immediate), size);
  ins.list(rm.text + immediate_text(immediate));
}

// op register, r/m (the load direction).
void encode_load(Instruction& ins, std::int32_t reg, const RmOperand& rm) {
  std::int32_t op = ins.op;
  std::uint8_t low = OPCODE_LOW_BYTE(op);
  std::int32_t cls = OPCODE_CLASS(op);
  // The bit turns "r/m, register" into "register, r/m": 0x89 becomes 0x8B. The other classes have
  // their load opcode in the table already.
  if (cls == CLASS_MOVE || cls == CLASS_ARITHMETIC) low |= 0x02;  // the direction bit
  ins.put(low);
  if (OPCODE_HIGH_BYTE(op) != 0) ins.put(OPCODE_HIGH_BYTE(op));
  put_rm(ins, register_code(reg), rm);
  ins.check_size(reg);
  // A MOVSX or MOVZX source is narrower than the row's size by design, so only its destination is
  // checked.
  if (rm.is_register && !extending_move(op)) ins.check_size(rm.reg);
  ins.list(REGISTER_TEXT(reg) + "," + rm.text);
}

bool register_operand_ok(std::int32_t reg) {
  if (general_register(reg)) return true;
  REPORT_ERROR(ILLEGAL_MEMORY_REFERENCE);
  return false;
}

// EMIT_OP_REG_REG and EMIT_OP_MEM_REG: op r/m, r.
void store_form(std::int32_t op, SYMBOL_ENTRY* symbol, std::int32_t reg) {
  // Callers have already passed `encoding`, so this function must not queue anything. With no
  // symbol, the first operand is the register in the base field.
  if (!valid_number(op)) return;
  if (!class_in(op, {CLASS_ARITHMETIC, CLASS_MOVE, CLASS_TEST, CLASS_EXCHANGE, CLASS_BIT_TEST, CLASS_MULTIPLY,
                     CLASS_REGISTER_FROM_RM}))
    return;
  std::int32_t cls = OPCODE_CLASS(op);
  if (cls == CLASS_REGISTER_FROM_RM && !extending_move(op)) {
    REPORT_ERROR(INVALID_INSTRUCTION);  // LEA and the like load a register: EMIT_OP_REG_MEM
    return;
  }
  if (EMIT.OPERANDS.ADDRESS_IMMEDIATE_FLAG) {
    REPORT_ERROR(ILLEGAL_MEMORY_REFERENCE);  // an address is no destination
    return;
  }
  // The immediate marker is not a register number and must not reach `register_operand_ok`, which
  // would refuse it.
  if (reg == IMMEDIATE_OPERAND ? cls == CLASS_EXCHANGE : !register_operand_ok(reg)) {
    if (reg == IMMEDIATE_OPERAND) REPORT_ERROR(INVALID_INSTRUCTION);  // XCHG has no immediate form
    return;
  }
  // These instructions can write only to the register in the reg field, so a memory destination is
  // impossible. Multiply alone of them has an immediate form.
  bool destination_in_reg_field = (extending_move(op) || cls == CLASS_MULTIPLY);
  if (destination_in_reg_field && (symbol || (reg == IMMEDIATE_OPERAND && cls != CLASS_MULTIPLY))) {
    REPORT_ERROR(ILLEGAL_MEMORY_REFERENCE);
    return;
  }
  Instruction ins = begin(op);
  RmOperand rm;
  if (!resolve_rm(ins, symbol, rm)) return;
  if (reg == IMMEDIATE_OPERAND) {
    if (rm.is_register) ins.check_size(rm.reg);
    encode_immediate(ins, rm);
  } else if (destination_in_reg_field) {
    // op register1, register2 with register1 in the reg field.
    RmOperand source;
    // `rm` holds register1 from the base field and `reg` is register2, so the pair goes to
    // `encode_load` with the roles swapped round.
    source.is_register = true;
    source.reg = reg;
    if (ins.listed) source.text = REGISTER_TEXT(reg);
    encode_load(ins, rm.reg, source);
  } else {
    if (cls == CLASS_BIT_TEST) {
      // The register form takes its second opcode byte from the row's high byte; the low byte
      // serves the immediate form in `encode_immediate`.
      ins.put(0x0F);
      ins.put(OPCODE_HIGH_BYTE(op));
    } else {
      ins.put(OPCODE_LOW_BYTE(op));
      if (OPCODE_HIGH_BYTE(op) != 0) ins.put(OPCODE_HIGH_BYTE(op));
    }
    put_rm(ins, register_code(reg), rm);
    ins.check_size(reg);
    if (rm.is_register) ins.check_size(rm.reg);
    ins.list(rm.text + "," + REGISTER_TEXT(reg));
  }
  finish(ins);
}

}  // namespace

void CLEAR_OPERAND_FIELDS() {
  // IMMEDIATE outlives the clearing, so a caller that sets it once finds the same value after the
  // next instruction.
  std::int32_t immediate = EMIT.OPERANDS.IMMEDIATE;
  EMIT.OPERANDS = OperandFields{};
  EMIT.OPERANDS.IMMEDIATE = immediate;
}

void EMIT_OP_MEM(std::int32_t op, SYMBOL_ENTRY* symbol) {
  // Without a symbol the operand is the register in the base field, and the queue has to receive
  // it as a register slot.
  std::int32_t base = EMIT.OPERANDS.BASE;
  if (!symbol) {
    if (!encoding(REGISTER_SLOT, op, nullptr, base, 0)) return;
  } else if (!encoding(MEMORY_SLOT, op, symbol, 0, 0)) {
    return;
  }
  if (!valid_number(op)) return;
  if (!class_in(op, {CLASS_SET, CLASS_UNARY, CLASS_CALL, CLASS_JUMP, CLASS_X87_MEMORY, CLASS_INC_DEC,
                     CLASS_PUSH_POP, CLASS_SYSTEM}))
    return;
  std::int32_t cls = OPCODE_CLASS(op);
  std::uint8_t low = OPCODE_LOW_BYTE(op);
  std::uint8_t high = OPCODE_HIGH_BYTE(op);
  Instruction ins = begin(op);
  if (EMIT.OPERANDS.ADDRESS_IMMEDIATE_FLAG) {
    // PUSH of an address.
    if (op != PUSH) {
      REPORT_ERROR(ILLEGAL_MEMORY_REFERENCE);
      return;
    }
    ins.put(0x68);
    if (!put_address_immediate(ins, symbol)) return;
    finish(ins);
    return;
  }
  // The routine's address is not known here, so the field stays 0 and the external call relocation
  // fills it. Other targets go on to the indirect form, which jumps or calls through the operand.
  if ((cls == CLASS_CALL || cls == CLASS_JUMP) && symbol && !is_label(symbol) &&
      (SYMBOL_USAGE(*symbol) == EXTERNAL_USAGE || SYMBOL_USAGE(*symbol) == EXTERNAL_FUNCTION_USAGE)) {
    // A direct near call or jump to an external routine.
    symbol->H3 = (symbol->H3 & ~USAGE_MASK) | EXTERNAL_FUNCTION_USAGE;
    ins.put(cls == CLASS_CALL ? 0xE8 : 0xE9);
    ins.put_field(0);
    ins.external_call = true;
    ins.symbol = symbol;
    ins.value = 0;
    if (ins.listed) ins.list(SYMBOL_TEXT(symbol));
    finish(ins);
    return;
  }
  RmOperand rm;
  if (!resolve_rm(ins, symbol, rm)) return;
  std::int32_t digit = 0;
  // 16-bit and 32-bit INC, DEC, PUSH and POP have one-byte opcodes with the register code added:
  // low byte 0x40 and register 3 give 0x42. Byte registers have no such form and take the ModR/M
  // encoding.
  bool register_form =
      rm.is_register && (cls == CLASS_INC_DEC || cls == CLASS_PUSH_POP) && OPCODE_SIZE_CODE(op) != 0;
  switch (cls) {
    case CLASS_SET:
      ins.put(0x0F);
      ins.put(low);
      break;
    case CLASS_UNARY:
    case CLASS_X87_MEMORY:
      ins.put(low);
      // The digit is kept in bits 3 to 5 of the high byte, where it would stand in a ModR/M byte.
      digit = (high >> 3) & 7;
      break;
    case CLASS_CALL:
      ins.put(0xFF);
      digit = 2;
      break;
    case CLASS_JUMP:
      ins.put(0xFF);
      digit = 4;
      break;
    case CLASS_SYSTEM:
      ins.put(0x0F);
      ins.put(low);
      digit = high >> 3;
      break;
    case CLASS_PUSH_POP:
      if (register_form) break;
      ins.put(op == PUSH || op == PUSHH ? 0xFF : 0x8F);
      // FF with digit 6 pushes an r/m operand, and 8F with digit 0 pops into one.
      digit = op == PUSH || op == PUSHH ? 6 : 0;
      break;
    default:  // INC and DEC
      if (register_form) break;
      ins.put(OPCODE_SIZE_CODE(op) == 0 ? 0xFE : 0xFF);
      // The digit tells INC (0) from DEC (1) where both share one opcode; low byte 0x40 is the INC
      // row.
      digit = low == 0x40 ? 0 : 1;
      break;
  }
  if (register_form)
    ins.put(static_cast<std::uint8_t>(low + register_code(rm.reg)));
  else
    put_rm(ins, digit, rm);
  if (rm.is_register) ins.check_size(rm.reg);
  ins.list(rm.text);
  finish(ins);
}

void EMIT_OP_REG(std::int32_t op, std::int32_t reg) {
  EMIT.OPERANDS.BASE = reg;
  EMIT_OP_MEM(op, nullptr);
}

void EMIT_OP_REG_REG(std::int32_t op, std::int32_t register1, std::int32_t register2) {
  if (!encoding(REGISTER_REGISTER_SLOT, op, nullptr, register1, register2)) return;
  EMIT.OPERANDS.BASE = register1;
  store_form(op, nullptr, register2);
}

void EMIT_OP_MEM_REG(std::int32_t op, SYMBOL_ENTRY* symbol, std::int32_t reg) {
  // Without a symbol this is a register pair whose first register is the base field, the same
  // request as EMIT_OP_REG_REG makes.
  if (symbol ? !encoding(MEMORY_REGISTER_SLOT, op, symbol, 0, reg)
             : !encoding(REGISTER_REGISTER_SLOT, op, nullptr, EMIT.OPERANDS.BASE, reg))
    return;
  store_form(op, symbol, reg);
}

void EMIT_OP_REG_MEM(std::int32_t op, SYMBOL_ENTRY* symbol, std::int32_t reg) {
  // Queued without a symbol it is a register pair, encoded again in this
  // form (op reg,base), which not every instruction has the other way round.
  EMIT.QUEUED_LOAD_FORM = symbol == nullptr;
  const bool encode = symbol ? encoding(REGISTER_MEMORY_SLOT, op, symbol, reg, 0)
                             : encoding(REGISTER_REGISTER_SLOT, op, nullptr, reg, EMIT.OPERANDS.BASE);
  // Only the queue call above may see the flag set; otherwise the next register pair would be
  // queued as a load too.
  EMIT.QUEUED_LOAD_FORM = 0;
  if (!encode) return;
  if (!valid_number(op)) return;
  std::int32_t cls = OPCODE_CLASS(op);
  if (!EMIT.OPERANDS.ADDRESS_IMMEDIATE_FLAG && cls == CLASS_TEST) {
    // Goes straight to `store_form`, not through EMIT_OP_MEM_REG, because `encoding` has already
    // been passed.
    store_form(op, symbol, reg);  // TEST is symmetric
    return;
  }
  if (!class_in(op, {CLASS_ARITHMETIC, CLASS_MOVE, CLASS_REGISTER_FROM_RM, CLASS_MULTIPLY, CLASS_EXCHANGE,
                     CLASS_TEST}))
    return;
  if (!register_operand_ok(reg)) return;
  Instruction ins = begin(op);
  if (EMIT.OPERANDS.ADDRESS_IMMEDIATE_FLAG) {
    // op register, address: the address as a 32-bit immediate.
    std::uint8_t code = register_code(reg);
    // An address fills 32 bits, so only rows of size code 2 are switched on their class; other
    // sizes switch on 0.
    switch (OPCODE_SIZE_CODE(op) == 2 ? cls : 0) {
      case CLASS_MOVE:
        ins.put(static_cast<std::uint8_t>(0xB8 + code));
        break;
      case CLASS_ARITHMETIC:
        ins.put(0x81);
        // The digit is already in the right bits of the opcode. With low byte 0x29 and register 2
        // the byte is 0xC0 | 0x28 | 1 = 0xE9.
        ins.put(static_cast<std::uint8_t>(0xC0 | (OPCODE_LOW_BYTE(op) & 0x38) | code));
        break;
      case CLASS_TEST:
        ins.put(0xF7);
        ins.put(static_cast<std::uint8_t>(0xC0 | code));
        break;
      case CLASS_MULTIPLY:
        ins.put(0x69);
        ins.put(static_cast<std::uint8_t>(0xC0 | code << 3 | code));
        break;
      default:
        REPORT_ERROR(ILLEGAL_MEMORY_REFERENCE);
        return;
    }
    ins.check_size(reg);
    ins.list(REGISTER_TEXT(reg) + ",");
    // The address must be the last part put, since its four bytes end the instruction; it also
    // adds its own text after the comma.
    if (!put_address_immediate(ins, symbol)) return;
    finish(ins);
    return;
  }
  RmOperand rm;
  if (!resolve_rm(ins, symbol, rm)) return;
  encode_load(ins, reg, rm);
  finish(ins);
}

namespace {

void data_word(std::int32_t op, SlotKind kind, std::int32_t value, std::int32_t size) {
  // The value travels in the slot's first register place, and the last argument makes the first
  // optimisation pass leave the operand fields alone.
  if (!encoding(kind, op, nullptr, value, 0, true)) return;
  Instruction ins(op);
  ins.data_word = true;
  ins.put_value(static_cast<std::uint32_t>(value), size);
  if (ins.listed) {
    std::string hex(static_cast<std::size_t>(2 * size), '0');
    auto bits = static_cast<std::uint32_t>(value);
    // Fills the digits from the right, so the listing shows the number high digit first while the
    // bytes go out low byte first. EMIT_DW(-2) lists FFFE and writes FE FF.
    for (std::size_t i = hex.size(); i-- > 0; bits >>= 4) hex[i] = "0123456789ABCDEF"[bits & 0xF];
    ins.list(hex);
  }
  finish(ins);
}

}  // namespace

void EMIT_DD(std::int32_t value) { data_word(DD, DD_SLOT, value, 4); }
void EMIT_DW(std::int32_t value) { data_word(DW, DW_SLOT, value, 2); }
void EMIT_DB(std::int32_t value) { data_word(DB, DB_SLOT, value, 1); }

void EMIT_CALL(SYMBOL_ENTRY* symbol) {
  // Runs before `encoding`, so calls that are queued or met in the first pass are checked as well.
  CHECK_CALL_IN_LOOP();
  if (!encoding(CALL_SLOT, CALL, symbol, 0, 0)) return;
  if (!symbol || is_label(symbol)) {
    REPORT_ERROR(ILLEGAL_MEMORY_REFERENCE);
    return;
  }
  Instruction ins(CALL);
  if (SYMBOL_USAGE(*symbol) == DUMMY_PROCEDURE_USAGE) {
    // Through the address that the caller passed in the argument's slot.
    EMIT.OPERANDS.ARGUMENT_SLOT_FLAG = 1;
    RmOperand rm;
    if (!resolve_rm(ins, symbol, rm)) return;
    ins.put(0xFF);
    put_rm(ins, 2, rm);
    ins.list(rm.text);
  } else {
    ins.put(0xE8);
    ins.put_field(0);
    ins.external_call = true;
    ins.symbol = symbol;
    if (ins.listed) ins.list(SYMBOL_TEXT(symbol));
  }
  finish(ins);
}

void EMIT_PUSH_ADDRESS(SYMBOL_ENTRY* symbol) {
  if (!encoding(PUSH_ADDRESS_SLOT, PUSH, symbol, 0, 0)) return;
  // Only names have an address to push here; labels are refused.
  if (!symbol || (symbol->KIND & KIND_MASK) != NAME_KIND) {
    REPORT_ERROR(ILLEGAL_MEMORY_REFERENCE);
    return;
  }
  Instruction ins(PUSH);
  std::int32_t displacement = EMIT.OPERANDS.DISPLACEMENT;
  ins.put(0x68);
  ins.put_field(0);
  ins.symbol = symbol;
  switch (SYMBOL_USAGE(*symbol)) {
    case LOCAL_USAGE:
      // A frame variable's address depends on EBP at run time and cannot be a link-time immediate,
      // so only static locals pass.
      if (!(symbol->H3 & H3_STATIC)) {
        REPORT_ERROR(ILLEGAL_MEMORY_REFERENCE);
        return;
      }
      if (ADDRESS_UNASSIGNED(symbol->ADDRESS)) ALLOCATE_STORAGE(*symbol);
      ins.relocation = DATA_RELOCATION;
      ins.value = static_cast<std::int32_t>(symbol->ADDRESS) + displacement;
      break;
    case COMMON_USAGE:
      ins.relocation = COMMON_RELOCATION;
      ins.value = static_cast<std::int32_t>(symbol->ADDRESS) + displacement;
      break;
    default:
      ins.relocation = EXTERNAL_RELOCATION;
      ins.value = 0;
      break;
  }
  if (ins.listed) ins.list("=" + SYMBOL_TEXT(symbol) + SIGNED_TEXT(displacement));
  finish(ins);
}

void EMIT_SET_ROUNDING(std::int32_t n) {
  // Queued as one slot of its own. When encoding, EMIT_OP_MEM below asks `encoding` again and gets
  // the same answer, as nothing in between changes the queue switch or the pass.
  if (!encoding(SET_ROUNDING_SLOT, 0, nullptr, n, 0)) return;
  // The run-time library's table of x87 control words, an external.
  SYMBOL_ENTRY* current = DRIVER.CURRENT_SYMBOL;
  std::int32_t was_new = DRIVER.SYMBOL_WAS_NEW;
  LOOKUP_NAME_STRING("__CONTROL_WORD");
  SYMBOL_ENTRY* control_words = DRIVER.CURRENT_SYMBOL;
  if (DRIVER.SYMBOL_WAS_NEW) control_words->H3 = EXTERNAL_USAGE | I4TYPE << TYPE_SHIFT;
  DRIVER.CURRENT_SYMBOL = current;
  DRIVER.SYMBOL_WAS_NEW = was_new;
  // A control word takes two bytes, so n is scaled by 2: setting 3 reads the word at offset 6.
  EMIT.OPERANDS.DISPLACEMENT = 2 * n;
  EMIT_OP_MEM(FLDCW, control_words);
}

void EMIT_INT(std::int32_t n) {
  if (!encoding(INT_SLOT, 0, nullptr, n & 0xFF, 0)) return;
  Instruction ins(INT);
  // INT 3 has its own one-byte opcode. Other numbers follow 0xCD in one byte.
  if (n == 3) {
    ins.put(0xCC);
  } else {
    ins.put(0xCD);
    ins.put(static_cast<std::uint8_t>(n));
  }
  if (ins.listed) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    ins.list({HEX[(n >> 4) & 0xF], HEX[n & 0xF]});
  }
  finish(ins);
}

void EMIT_X87_ST_ST(std::int32_t op, std::int32_t i, std::int32_t j) {
  // The queue holds x87 registers as numbers from 25 up, just past the 24 general ones: ST(0) is
  // 25 and ST(7) is 32. Whoever replays the slot must take 25 off again.
  if (!encoding(X87_SLOT, op, nullptr, i + 25, j + 25)) return;
  if (!valid_number(op) || !class_in(op, {CLASS_X87_MEMORY, CLASS_X87_REGISTER_PAIR})) return;
  Instruction ins(op);
  // An x87 register instruction always involves ST(0), so at least one of the two must be 0. That
  // is also why i + j below gives the number of the other register: i = 0, j = 3 gives 3.
  ins.bad_coprocessor_operand = (i != 0 && j != 0) || i < 0 || j < 0 || i > 7 || j > 7;
  std::uint8_t low = OPCODE_LOW_BYTE(op);
  std::uint8_t high = OPCODE_HIGH_BYTE(op);
  std::uint8_t first = 0;
  auto second = static_cast<std::uint8_t>(i + j);
  if (OPCODE_CLASS(op) == CLASS_X87_REGISTER_PAIR) {
    first = low;
    second = static_cast<std::uint8_t>(second + high);
    // Bit 2 of the first byte makes ST(i) the destination instead of ST(0). FFREE and FXCH have no
    // such variant and keep their opcode.
    bool destination_first = i != 0 && op != FFREE && op != FXCH;
    if (destination_first) {
      first ^= 0x04;
      if (op == FSUBP || op == FSUBRP || op == FDIVP || op == FDIVRP || op == FDIVR) second ^= 0x08;
    } else if (first & 0x02) {
      ins.bad_coprocessor_operand = true;  // a popping form needs ST(i) as destination
    }
  } else {
    // A memory row used on registers.
    first = static_cast<std::uint8_t>((low & 0xF9) + ((high & 0x80) ? 4 : 0));
    second = static_cast<std::uint8_t>(second + 0xC0 + (high & 0x3F));
    if (i != 0) {
      if (op == FLD) {
        first = 0xDD;  // a copy of ST(0) into ST(i)
        second = static_cast<std::uint8_t>(0xD0 + i);
      } else if (op == FST) {
        first = 0xD9;  // a push of ST(i)
        second = static_cast<std::uint8_t>(0xC0 + i);
      } else {
        // With ST(i) as destination the x87 encodings of subtract and divide trade places with
        // their reversed forms, so bit 3 of the second byte is flipped for them.
        first |= 0x04;
        if (op == FSUB || op == FSUBR || op == FDIV || op == DFSUB || op == DFSUBR || op == DFDIV)
          second ^= 0x08;
      }
    }
  }
  ins.put(first);
  ins.put(second);
  ins.list("ST(" + std::to_string(i) + ")" + (op == FFREE ? "" : ",ST(" + std::to_string(j) + ")"));
  finish(ins);
}

namespace {

// The Weitek coprocessor is driven by a move into its memory-mapped window
// through GS; the address encodes the operation and the Weitek registers.
void weitek(Instruction& ins, bool cpu_operand, std::int32_t reg, std::uint32_t register_bits) {
  std::int32_t op = ins.op;
  std::uint8_t high = OPCODE_HIGH_BYTE(op);
  // The segment prefix has to come before the opcode for the move to go through GS.
  ins.put(GS_PREFIX);
  if (!cpu_operand) {
    // Opcode 88 with ModR/M 05 moves AL to an absolute 32-bit address, so this form needs no
    // register choice.
    ins.put(0x88);
    ins.put(0x05);
  } else {
    // For these rows the data flows from the coprocessor to the CPU, so the move is a read (8B);
    // otherwise the CPU register is written (89) or an immediate is stored (C7).
    bool store = (high & 0x7C) == 0x0C || op == WFSTCTX;
    if (reg == IMMEDIATE_OPERAND)
      ins.put(0xC7);
    else
      ins.put(store ? 0x8B : 0x89);
    ins.put(static_cast<std::uint8_t>(0x05 | (reg == IMMEDIATE_OPERAND ? 0 : register_code(reg) << 3)));
  }
  // The row's high byte forms bits 8 and up of the address and the register numbers are added
  // below: 0x10 with register bits 129 gives 0x1081. The mask keeps the offset within 16 bits.
  ins.put_value((static_cast<std::uint32_t>(high) * 256 + register_bits) & 0xFFFF, 4);
  if (cpu_operand && reg == IMMEDIATE_OPERAND)
    ins.put_value(static_cast<std::uint32_t>(EMIT.OPERANDS.IMMEDIATE), 4);
  finish(ins);
}

std::uint32_t weitek_register_bits(std::int32_t w) {
  // Splits the number: the low two bits stay at the bottom and the rest starts at bit 7. Register
  // 5 gives 1 + 128 = 129. The gap at bits 2 to 6 is for the other register, which callers add as
  // 4 times its number.
  return static_cast<std::uint32_t>(w % 4 + 128 * (w / 4));
}

std::string cpu_operand_text(std::int32_t reg) {
  return reg == IMMEDIATE_OPERAND ? std::to_string(EMIT.OPERANDS.IMMEDIATE) : REGISTER_TEXT(reg);
}

// The instruction must be a Weitek row, and a CPU operand a register or
// the immediate.
bool weitek_operands_valid(std::int32_t op, std::int32_t cpu_operand = IMMEDIATE_OPERAND) {
  // The default argument is the immediate marker, which skips the register test; forms without a
  // CPU operand rely on that.
  if (!valid_number(op) || !class_in(op, {CLASS_WEITEK})) return false;
  return cpu_operand == IMMEDIATE_OPERAND || register_operand_ok(cpu_operand);
}

}  // namespace

void EMIT_WEITEK_REG_REG(std::int32_t op, std::int32_t w1, std::int32_t w2) {
  if (!encoding(WEITEK_REGISTER_REGISTER_SLOT, op, nullptr, w1, w2)) return;
  if (!weitek_operands_valid(op)) return;
  Instruction ins(op);
  ins.list(WEITEK_REGISTER_TEXT(w1) + "," + WEITEK_REGISTER_TEXT(w2));
  weitek(ins, false, 0, static_cast<std::uint32_t>(4 * w1) + weitek_register_bits(w2));
}

void EMIT_WEITEK_REG_CPU(std::int32_t op, std::int32_t w, std::int32_t reg) {
  if (!encoding(WEITEK_REGISTER_CPU_SLOT, op, nullptr, w, reg)) return;
  if (!weitek_operands_valid(op, reg)) return;
  Instruction ins(op);
  if (ins.listed) ins.list(WEITEK_REGISTER_TEXT(w) + "," + cpu_operand_text(reg));
  weitek(ins, true, reg, static_cast<std::uint32_t>(4 * w));
}

void EMIT_WEITEK_CPU(std::int32_t op, std::int32_t reg) {
  if (!encoding(WEITEK_CPU_SLOT, op, nullptr, reg, 0)) return;
  if (!weitek_operands_valid(op, reg)) return;
  Instruction ins(op);
  if (ins.listed) ins.list(cpu_operand_text(reg));
  weitek(ins, true, reg, 0);
}

void EMIT_WEITEK_REG(std::int32_t op, std::int32_t w) {
  if (!encoding(WEITEK_REGISTER_SLOT, op, nullptr, w, 0)) return;
  if (!weitek_operands_valid(op)) return;
  Instruction ins(op);
  ins.list(WEITEK_REGISTER_TEXT(w));
  weitek(ins, false, 0, weitek_register_bits(w));
}

void EMIT_OP(std::int32_t op) {
  if (!encoding(NO_OPERAND_SLOT, op, nullptr, 0, 0)) return;
  if (!valid_number(op) || !class_in(op, {CLASS_NO_OPERAND, CLASS_X87_NO_OPERAND, CLASS_PORT})) return;
  Instruction ins = begin(op);
  ins.put(OPCODE_LOW_BYTE(op));
  // x87 instructions without operands are two bytes long, and the row's high byte is the second.
  if (OPCODE_CLASS(op) == CLASS_X87_NO_OPERAND) ins.put(OPCODE_HIGH_BYTE(op));
  finish(ins);
}

void EMIT_DAC(SYMBOL_ENTRY* symbol) {
  if (!encoding(DAC_SLOT, 0, symbol, 0, 0)) return;
  if (!symbol) {
    REPORT_ERROR(ILLEGAL_MEMORY_REFERENCE);
    return;
  }
  Instruction ins(DD);
  // The row is DD's, since the output is a 32-bit word, but the listing shows it under its own
  // name.
  ins.mnemonic = "DAC";
  std::int32_t displacement = EMIT.OPERANDS.DISPLACEMENT;
  ins.put_field(0);
  ins.symbol = symbol;
  std::uint32_t usage = SYMBOL_USAGE(*symbol);
  if (is_label(symbol)) {
    ins.relocation = LABEL_RELOCATION;
  } else if (usage == EXTERNAL_FUNCTION_USAGE) {
    ins.relocation = EXTERNAL_RELOCATION;
    ins.value = displacement;
  } else if (usage == COMMON_USAGE) {
    ins.relocation = COMMON_RELOCATION;
    ins.value = static_cast<std::int32_t>(symbol->ADDRESS) + displacement;
  } else if (usage == LOCAL_USAGE && (symbol->H3 & H3_STATIC) && !ADDRESS_UNASSIGNED(symbol->ADDRESS)) {
    ins.relocation = DATA_RELOCATION;
    ins.value = static_cast<std::int32_t>(symbol->ADDRESS) + displacement;
  } else {
    REPORT_ERROR(ILLEGAL_MEMORY_REFERENCE);
    return;
  }
  if (ins.listed) ins.list(SYMBOL_TEXT(symbol) + SIGNED_TEXT(displacement));
  finish(ins);
}

void EMIT_JUMP_TO_LABEL(std::int32_t op, SYMBOL_ENTRY* label) {
  if (!encoding(JUMP_SLOT, op, label, 0, 0)) return;
  if (!valid_number(op) || !class_in(op, {CLASS_CONDITIONAL_JUMP, CLASS_JUMP, CLASS_CALL})) return;
  if (!label) {
    REPORT_ERROR(ILLEGAL_MEMORY_REFERENCE);
    return;
  }
  std::int32_t location = EMIT.CODE_BUFFER.LOCATION;
  std::int32_t displacement = EMIT.OPERANDS.DISPLACEMENT;
  bool loop_close = EMIT.OPERANDS.LOOP_CLOSE_FLAG != 0;
  if (is_here(label)) label->ADDRESS = static_cast<std::uint32_t>(location);
  bool placed = !ADDRESS_UNASSIGNED(label->ADDRESS);
  // An unplaced label's address is a marker, not a place: no distance is
  // computed from it (it would overflow).
  std::int32_t target = placed ? static_cast<std::int32_t>(label->ADDRESS) + displacement : 0;
  std::int32_t cls = OPCODE_CLASS(op);
  Instruction ins(op);
  std::int64_t distance = static_cast<std::int64_t>(location) - target;
  // The byte displacement counts from the end of the two-byte jump. From location 100 to target 50
  // the distance is 50 and the byte is 50 - 102 = -52; at the limits, distances 125 and -125 give
  // -127 and 123. A call has no short form.
  if (placed && cls != CLASS_CALL && distance > -126 && distance < 126) {
    ins.put(OPCODE_LOW_BYTE(op));
    ins.put(static_cast<std::uint8_t>(target - (location + 2)));
  } else {
    if (cls == CLASS_CONDITIONAL_JUMP) {
      ins.put(0x0F);
      // The near form of a conditional jump is 0F and the short opcode plus 0x10: 74 becomes 0F
      // 84.
      ins.put(static_cast<std::uint8_t>(OPCODE_LOW_BYTE(op) + 0x10));
    } else {
      ins.put(cls == CLASS_CALL ? 0xE8 : 0xE9);
    }
    if (placed) {
      // Counted from the end of the instruction: `length` covers the opcode bytes so far and 4 the
      // field itself. A jump at 1000 to target 0 holds 0 - (1000 + 1 + 4) = -1005.
      ins.put_field(static_cast<std::uint32_t>(target - (location + ins.length + 4)));
    } else {
      // The field joins the label's chain of waiting fields.
      ins.put_field(static_cast<std::uint32_t>(label->H5));
      ins.waiting_label = label;
    }
  }
  if (ins.listed) ins.list(SYMBOL_TEXT(label) + SIGNED_TEXT(displacement));
  finish(ins);
  // The loop head label has no further use.
  if (loop_close && is_label(label) && !(label->H3 & LABEL_KEPT_BY_OPTIMISER)) label->KIND = FREE_LABEL_KIND;
}

void EMIT_SHIFT(std::int32_t op, SYMBOL_ENTRY* symbol, std::int32_t count) {
  if (!encoding(SHIFT_SLOT, op, symbol, 0, count)) return;
  if (!valid_number(op) || !class_in(op, {CLASS_SHIFT})) return;
  Instruction ins = begin(op);
  RmOperand rm;
  if (!resolve_rm(ins, symbol, rm)) return;
  std::uint8_t w = OPCODE_SIZE_CODE(op) == 0 ? 0 : 1;
  // D2 shifts by CL, D0 by one and C0 by a count byte; adding 1 selects the 16-bit or 32-bit form.
  // A 32-bit shift by 3 is C1, the ModR/M byte and 03.
  ins.put(static_cast<std::uint8_t>((count == SHIFT_BY_CL ? 0xD2 : count == 1 ? 0xD0 : 0xC0) + w));
  put_rm(ins, OPCODE_LOW_BYTE(op), rm);
  if (count != SHIFT_BY_CL && count != 1) ins.put(static_cast<std::uint8_t>(count));
  if (rm.is_register) ins.check_size(rm.reg);
  ins.list(rm.text + "," + (count == SHIFT_BY_CL ? "CL%" : std::to_string(count)));
  finish(ins);
}

void EMIT_DOUBLE_SHIFT(std::int32_t op, SYMBOL_ENTRY* symbol, std::int32_t reg, std::int32_t count) {
  // A queued slot keeps the count as its immediate.
  if (EMIT.PEEPHOLE_QUEUE_ON) EMIT.OPERANDS.IMMEDIATE = count;
  if (!encoding(DOUBLE_SHIFT_SLOT, op, symbol, 0, reg)) return;
  if (!valid_number(op) || !class_in(op, {CLASS_DOUBLE_SHIFT}) || !register_operand_ok(reg)) return;
  Instruction ins = begin(op);
  RmOperand rm;
  if (!resolve_rm(ins, symbol, rm)) return;
  ins.put(0x0F);
  // The opcode with a count byte comes first in the table, and the CL form is the next one up.
  ins.put(static_cast<std::uint8_t>(OPCODE_HIGH_BYTE(op) + (count == SHIFT_BY_CL ? 1 : 0)));
  put_rm(ins, register_code(reg), rm);
  if (count != SHIFT_BY_CL) ins.put(static_cast<std::uint8_t>(count));
  ins.list(rm.text + "," + REGISTER_TEXT(reg) + "," + (count == SHIFT_BY_CL ? "CL%" : std::to_string(count)));
  finish(ins);
}

void EMIT_SOURCE_LINE_MARK(std::int32_t n) {
  if (EMIT.PEEPHOLE_QUEUE_ON) {
    QUEUE_LISTING_MARK(SOURCE_LINE_MARK, n);
    return;
  }
  // The mark produces text but no code, so it is skipped in the analysis pass and when no listing
  // is being made.
  if (CODEGEN.OPTIMISATION_PASS == 1 || !EMIT.CODE_LISTING_ON) return;
  LIST_PUT_TEXT("Source line ");
  LIST_PUT_INT4(n);
  LIST_WRITE_LINE();
}

void EMIT_LOCKING_MARK(std::int32_t reg) {
  if (EMIT.PEEPHOLE_QUEUE_ON) {
    QUEUE_LISTING_MARK(LOCKING_REGISTER_MARK, reg);
    return;
  }
  if (!CODE_LISTING_WANTED()) return;
  LIST_PUT_TEXT("            Locking register   ");
  LIST_PUT_TEXT(REGISTER_TEXT(reg));
  LIST_WRITE_LINE();
}

void QUEUE_LISTING_MARK(std::int32_t code, std::int32_t value) {
  // A mark has no instruction of its own: its code and value travel in the slot's two register
  // places, in line with the queued instructions so that the order is kept.
  QUEUE_INSTRUCTION(MARK_SLOT, 0, nullptr, code, value);
}

void QUEUE_LABEL_HERE() {
  // The caller must have made the label the current symbol.
  SYMBOL_ENTRY* label = DRIVER.CURRENT_SYMBOL;
  if (CODEGEN.OPTIMISATION_PASS == 2 && !(label->H3A & LABEL_JUMPS_ARRIVE)) {
    // The address 0 counts as assigned, and no slot is queued, so the label does not split the
    // instructions around it in the queue.
    label->ADDRESS = 0;  // no jump reaches it
    return;
  }
  QUEUE_INSTRUCTION(LABEL_SLOT, 0, label, 0, 0);
}

void EMIT_CLEAR_REGISTER(std::int32_t reg) {
  EMIT.OPERANDS.BASE = reg;
  // Subtracting a register from itself leaves 0 without an immediate, but it changes the flags, so
  // it must not come between a comparison and its jump. The register has to fit the size of the
  // SUB row.
  EMIT_OP_MEM_REG(SUB, nullptr, reg);
}

}  // namespace korvo
