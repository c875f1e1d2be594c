// The instruction emission and object output region of the compiler state.
// EmitBlock holds what is saved after option reading and restored before
// every later source file; EmitRegion adds run-lived words and work storage.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "compiler/driver/symbol_entry.h"
#include "compiler/emit/chunked_list.h"
#include "compiler/emit/coff_records.h"
#include "platform/files.h"

namespace korvo {

// An expanding image (code or data) of the object being built. The byte at
// section offset L lies at IMAGE + (L - ORIGIN) when L >= ORIGIN, and at byte
// L of the overflow file when L < ORIGIN; the overflow file always holds
// exactly the bytes 0 to ORIGIN - 1.
struct ImageBuffer {
  std::uint8_t* IMAGE = nullptr;  // base of the region
  std::int32_t SIZE = 0;          // bytes of the region
  std::int32_t LOCATION = 0;      // the location counter (code) or data counter
  std::int32_t ORIGIN = 0;        // section offset of IMAGE[0]
  std::int32_t LIMIT = 0;         // ORIGIN + SIZE - 1
  platform::Unit OVERFLOW_UNIT = platform::CLOSED_UNIT;
  std::string OVERFLOW_NAME;
};

// Storage areas of the location counters.
enum StorageArea : std::int32_t {
  CODE_AREA = 1,
  FRAME_AREA = 2,
  STATIC_AREA = 3,
};

// What a caller sets before asking the encoder for an instruction. After
// each instruction every field but the immediate is cleared again, except
// after the data words.
struct OperandFields {
  std::int32_t IMMEDIATE = 0;
  std::int32_t DISPLACEMENT = 0;
  std::int32_t SCALE = 0;  // 0-3: index factor 1, 2, 4 or 8
  std::int32_t BASE = 0;   // register number or 0
  std::int32_t INDEX = 0;  // register number or 0
  // The memory operand is a dummy argument's or dummy procedure's own frame
  // slot, not what it points to.
  std::int32_t ARGUMENT_SLOT_FLAG = 0;
  // Forces a 32-bit displacement; the encoder sets it for every relocated operand.
  std::int32_t RELOCATED_FLAG = 0;
  // An arithmetic immediate keeps its full size (it is patched later).
  std::int32_t KEEP_IMM32_FLAG = 0;
  // The jump closes a loop: its target label is released afterwards.
  std::int32_t LOOP_CLOSE_FLAG = 0;
  // The memory operand's address is the instruction's 32-bit immediate.
  std::int32_t ADDRESS_IMMEDIATE_FLAG = 0;
};

// One instruction of the peephole queue: the encoder entry's arguments, the
// operand fields and pending comment it had, and for a temporary operand a
// copy of its entry as it stood (the entry may be reused before the slot
// is encoded).
struct InstructionSlot {
  std::int32_t SLOT_KIND = 0;
  std::int32_t OPCODE = 0;
  SYMBOL_ENTRY* SYMBOL = nullptr;
  std::int32_t REGISTER1 = 0;
  std::int32_t REGISTER2 = 0;
  OperandFields OPERANDS;
  const char* COMMENT = nullptr;
  bool LOAD_FORM = false;  // a register pair of EMIT_OP_REG_MEM
  bool TEMPORARY = false;
  SYMBOL_ENTRY TEMPORARY_ENTRY{};
  // Which queued instruction this is (0 for one the optimiser made): the
  // register model names queued stores, which the rewrites may move.
  std::uint32_t SERIAL = 0;
  // A jump's target label number when it was queued: an entry given to
  // another label before the jump is encoded is a compiler failure.
  std::int32_t LABEL_NUMBER = 0;
};

struct EmitBlock {
  ImageBuffer CODE_BUFFER;
  ImageBuffer DATA_BUFFER;
  std::uint8_t UNDEFINED_FILL_BYTE = 0x80;  // 0 under "zeroise"
  std::int32_t UNIT_CODE_START = 0;         // code location at the start of the unit
  std::int32_t CODE_LISTING_ON = 0;         // instructions are listed
  std::int32_t FRAME_SIZE = 12;             // frame bytes below EBP handed out in this unit

  OperandFields OPERANDS;
  const char* LISTING_COMMENT = nullptr;  // "|"-terminated text for the next instruction
  std::int32_t PEEPHOLE_QUEUE_ON = 0;     // instructions are queued instead of encoded
  std::vector<InstructionSlot> PEEPHOLE_QUEUE;
  std::int32_t PEEPHOLE_REEMITTING = 0;   // the queue's slots are being encoded
  std::int32_t QUEUED_LOAD_FORM = 0;      // the register pair being queued is op reg,base
  std::uint32_t NEXT_SLOT_SERIAL = 1;
  std::int32_t PEEPHOLE_REWRITES_ON = 1;  // the queue is rewritten before it is encoded
  std::int32_t ARITHMETIC_IF_SEEN = 0;    // the unit's code pass has compiled an arithmetic IF
  // The unit's entries "ABS#" (a memory operand of registers and
  // displacement only) and "*" (the current location), made at the end of
  // its declaration part.
  SYMBOL_ENTRY* REGISTER_INDIRECT_ENTRY = nullptr;
  SYMBOL_ENTRY* HERE_SYMBOL = nullptr;
};

// Symbols and string-table bytes of the object grow in chunks of about
// 20,000 bytes; a pointer to a symbol stays valid until the next object starts.
inline constexpr std::size_t SYMBOL_CHUNK_RECORDS = 1111;
inline constexpr std::size_t STRING_CHUNK_BYTES = 20000;
using CoffSymbolList = ChunkedList<COFF_SYMBOL, SYMBOL_CHUNK_RECORDS>;

// A name of the string table: its offset (the table's size word counted)
// and its characters there.
struct StoredName {
  std::uint32_t OFFSET = 0;
  const char* TEXT = nullptr;
};

struct EmitRegion : EmitBlock {
  // The relocations of the object being built, in the order they were made.
  std::vector<COFF_RELOCATION> TEXT_RELOCATIONS;
  std::vector<COFF_RELOCATION> DATA_RELOCATIONS;
  // One record per executable statement under the debugging options; a
  // statement compiler may move the last one.
  std::vector<COFF_LINE_NUMBER> LINE_NUMBERS;
  // Symbols whose index is known when they are made (the fixed first
  // entries, routine and debug symbols), and the external symbols, whose
  // final index the object writer gives them.
  CoffSymbolList DEFINED_SYMBOLS;
  CoffSymbolList EXTERNAL_SYMBOLS;
  // Names of more than 8 characters, each with its NUL, and where each
  // name already stored lies (its offset counts the table's size word).
  ChunkedList<char, STRING_CHUNK_BYTES> STRING_TABLE;
  std::unordered_map<std::string, StoredName> STORED_NAMES;

  // The object file of the current source file, written under a temporary
  // name and given its own name only when it is complete.
  std::string OBJECT_NAME;
  std::string OBJECT_TEMPORARY_NAME;
  std::int32_t OBJECT_WRITE_FAILED = 0;
};

}  // namespace korvo
