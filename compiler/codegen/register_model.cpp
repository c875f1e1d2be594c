/*
 * Models what the eight general registers and the eight x87 stack registers hold, and emits the
 * stores, exchanges and frees that keep the machine in step with it. A slot has two possible
 * holders, GRINF and GRINF1, an auxiliary word and a lock count. Allocation takes the cheapest
 * unlocked slot and spills through FREE_REGISTER when it must. Code that pushes or pops the real
 * x87 stack has to call PUSH_80287_STACK or POP_80287_STACK to match, or later ST(i) numbers are
 * wrong. PHANTOM_REGISTER remembers a value just popped, and REALISE_PHANTOM_REGISTER brings it
 * back by patching the store.
 */
#include "compiler/codegen/register_model.h"

#include <array>
#include <string>

#include "compiler/codegen/conversions.h"
#include "compiler/codegen/instruction_numbers.h"
#include "compiler/codegen/neighbours.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/listing.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/symbol_listing.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/buffers.h"
#include "compiler/emit/code_listing.h"
#include "compiler/emit/instruction_encoder.h"

namespace korvo {
namespace {

constexpr std::int32_t CANNOT_FREE_REGISTER = 378;  // fatal
constexpr std::int32_t CANNOT_PREVENT_POP = 403;    // fatal

RegisterModel& model() { return CODEGEN.REGISTER_MODEL; }

bool optimising() { return CODEGEN.OPTIMISATION_PASS > 0; }

// Candidate orders; EBX is handed out only when optimising.
constexpr std::array<std::int32_t, 6> GENERAL_REGISTER_ORDER = {EBX, EAX, ECX, EDX, ESI, EDI};
// ESI and EDI are left out because they have no byte form: adding 16 to their numbers gives DH and
// BH.
constexpr std::array<std::int32_t, 4> BYTE_REGISTER_ORDER = {EBX, EAX, ECX, EDX};
constexpr std::array<std::int32_t, 6> REVERSE_REGISTER_ORDER = {EDI, ESI, EDX, ECX, EAX, EBX};

// Emits nothing and leaves the lock count alone, so a live temporary has to be stored before its
// slot is cleared.
void clear_slot(std::int32_t slot) {
  model().GRINF[slot] = nullptr;
  model().GRINF1[slot] = nullptr;
  model().GRAUXINF[slot] = 0;
}

bool needs_storing(const SYMBOL_ENTRY* holder) { return LIVE_UNSTORED_TEMPORARY(holder); }

// The three passes over the candidates.
template <std::size_t N>
std::int32_t allocate(const std::array<std::int32_t, N>& order, bool ebx_first) {
  std::size_t first = 0, end = N;
  if (!optimising()) {
    // Without optimisation EBX is left out: first of the forward orders,
    // last of the reverse one.
    if (ebx_first)
      first = 1;
    else
      end = N - 1;
  }
  auto slot_of = [&](std::size_t i) { return order[i] - 1; };
  for (std::size_t i = first; i < end; ++i) {
    std::int32_t s = slot_of(i);
    if (!model().GRINF[s] && !model().GRINF1[s] && model().LOCK_COUNT[s] == 0) {
      clear_slot(s);
      return order[i];
    }
  }
  // Second choice: a value that can be forgotten without code, such as a copy of a variable or a
  // temporary that is stored or has no uses left.
  for (std::size_t i = first; i < end; ++i) {
    std::int32_t s = slot_of(i);
    if (model().LOCK_COUNT[s] == 0 && !needs_storing(model().GRINF[s])) {
      clear_slot(s);
      return order[i];
    }
  }
  // Last choice: the first unlocked register is spilled. Falling out of this loop means that all
  // the candidates are locked.
  for (std::size_t i = first; i < end; ++i) {
    std::int32_t s = slot_of(i);
    if (model().LOCK_COUNT[s] == 0) {
      FREE_REGISTER(order[i]);
      clear_slot(s);
      return order[i];
    }
  }
  REPORT_FATAL(CANNOT_FREE_REGISTER);
}

std::int32_t store_instruction(std::uint32_t type, bool pop) {
  bool single = type == R4TYPE || type == C8TYPE;
  if (pop) return single ? op::FSTP : op::DFSTP;
  return single ? op::FST : op::DFST;
}

std::int32_t integer_store(std::uint32_t type) {
  switch (TYPE_BYTE_SIZE(type)) {
    case 1:
      return op::MOVB;
    case 2:
      return op::MOVH;
    default:
      return op::MOV;
  }
}

// Stores a live temporary held in `reg` into its own frame slot.
void store_temporary(SYMBOL_ENTRY& holder, std::int32_t reg, std::int32_t slot) {
  std::uint32_t type = SYMBOL_TYPE(holder);
  if (IS_FLOATING_TYPE(type)) {
    if (slot != FIRST_X87_SLOT) REPORT_FATAL(CANNOT_FREE_REGISTER);  // only ST0 can be stored
    // FST leaves the value on the real stack, so the slots stay put; FSTP removes it, and the
    // model has to follow.
    if (CODEGEN.STORE_WITHOUT_POP) {
      EMIT_OP_MEM(store_instruction(type, false), &holder);
    } else {
      EMIT_OP_MEM(store_instruction(type, true), &holder);
      POP_80287_STACK();
    }
    // WAIT holds the processor until the store is finished, so that an integer instruction may
    // read the slot next.
    EMIT_OP(op::WAIT);
    return;
  }
  if (slot >= FIRST_X87_SLOT) REPORT_FATAL(CANNOT_FREE_REGISTER);
  EMIT_OP_MEM_REG(integer_store(type), &holder, REGISTER_IN_TYPE(reg, type));
}

// FFREE only marks ST(i) empty and does not move the stack top, so no slots shift.
void ffree(std::int32_t i) { EMIT_X87_ST_ST(op::FFREE, i, 0); }

// FREE_REGISTER of ST0 that always pops: a live temporary is stored with
// FSTP, anything else is dropped.
void free_top_popping() {
  // With the flag off for this one call, a real ST0 leaves the stack whether it is stored or
  // dropped.
  std::int32_t keep = CODEGEN.STORE_WITHOUT_POP;
  CODEGEN.STORE_WITHOUT_POP = 0;
  FREE_REGISTER(ST0);
  CODEGEN.STORE_WITHOUT_POP = keep;
}

// The slots 8-15 as a list: moves a slot's three words.
void move_slot(std::int32_t to, std::int32_t from) {
  model().GRINF[to] = model().GRINF[from];
  model().GRINF1[to] = model().GRINF1[from];
  model().GRAUXINF[to] = model().GRAUXINF[from];
}

// Looks at the holders only. A phantom may have neither, so callers that care test the auxiliary
// word as well.
bool slot_empty(std::int32_t slot) { return !model().GRINF[slot] && !model().GRINF1[slot]; }

// The non-popping form of a popping store or compare at a code location:
// FSTP and DFSTP become FST and DFST, FCOMP and DFCOMP become FCOM and
// DFCOM (a comparison leaves its operand as a phantom too). False when the
// bytes there are none of them.
bool unpop_code(std::int32_t position) {
  ImageBuffer& code = EMIT.CODE_BUFFER;
  if (position < code.ORIGIN || position + 1 >= code.LOCATION) return false;
  std::uint8_t* bytes = IMAGE_POINTER(code, position);
  std::uint8_t opcode = bytes[0];
  std::uint8_t modrm = bytes[1];
  if ((modrm & 0xC0) == 0xC0) {
    // Register forms: FSTP ST(i) (DD D8+i) and FCOMP ST(i) (D8 D8+i).
    if ((opcode == 0xDD || opcode == 0xD8) && (modrm & 0xF8) == 0xD8) {
      // FSTP ST(1), DD D9, becomes FST ST(1), DD D1. The length is the same, so no later code
      // moves.
      bytes[1] = static_cast<std::uint8_t>(modrm - 8);
      return true;
    }
    return false;
  }
  // Memory forms: D9 /3, DD /3 (stores), D8 /3, DC /3 (compares) become /2.
  bool known = opcode == 0xD9 || opcode == 0xDD || opcode == 0xD8 || opcode == 0xDC;
  // The middle three bits of the second byte select the operation: 5D has 3 there (a popping
  // store) and becomes 55, which has 2.
  if (!known || (modrm & 0x38) != 0x18) return false;
  bytes[1] = static_cast<std::uint8_t>((modrm & ~0x38) | 0x10);
  return true;
}

bool unpop_queued(std::int32_t index) {
  std::int32_t& instruction = PEEPHOLE_SLOT_INSTRUCTION(index);
  switch (instruction) {
    case op::FSTP:
      instruction = op::FST;
      return true;
    case op::DFSTP:
      instruction = op::DFST;
      return true;
    case op::FCOMP:
      instruction = op::FCOM;
      return true;
    case op::DFCOMP:
      instruction = op::DFCOM;
      return true;
    default:
      return false;
  }
}

}  // namespace

// ---- Numbers and slots ---------------------------------------------------------

std::int32_t SLOT_OF_REGISTER(std::int32_t reg) {
  // The names of one register share a slot: EAX 1, AX 9 and AL 17 all give 0. A high byte does not
  // follow its register: AH, 21, gives 4.
  if (reg >= 25) return reg - 17;  // ST0-ST7: slots 8-15
  return (reg - 1) % 8;
}

bool IS_FLOATING_TYPE(std::uint32_t type) { return type >= R4TYPE && type <= C16TYPE; }
bool IS_X87_REGISTER(std::int32_t reg) { return reg >= 25 && reg <= 32; }

// Slot 3 as INTEGER*2 is 3 + 1 + 8 = 12, BX; slot 8 as a real is 8 + 1 + 16 = 25, ST0.
std::int32_t REGISTER_OF_SLOT(std::int32_t slot, std::uint32_t type) {
  std::int32_t reg = slot + 1;
  if (type == I2TYPE || type == L2TYPE)
    reg += 8;
  else if (type == I1TYPE || type == L1TYPE || IS_FLOATING_TYPE(type))
    reg += 16;
  return reg;
}

// For general registers only: ST0, 25, would come out as 1, EAX.
std::int32_t REGISTER_32(std::int32_t reg) { return (reg - 1) % 8 + 1; }

std::int32_t REGISTER_IN_TYPE(std::int32_t reg, std::uint32_t type) {
  std::int32_t offset = 0;
  switch (type) {
    case I1TYPE:
    case L1TYPE:
    case CHTYPE:
      offset = 16;
      break;
    case I2TYPE:
    case L2TYPE:
      offset = 8;
      break;
    default:
      if (IS_FLOATING_TYPE(type)) offset = 24;
      break;
  }
  return (reg - 1) % 8 + offset + 1;
}

// H5 counts the uses still to come. Once the entry has an address, memory holds the value and the
// register can be given up without a store.
bool LIVE_UNSTORED_TEMPORARY(const SYMBOL_ENTRY* entry) {
  return entry && (entry->KIND & KIND_MASK) == VALUE_TEMPORARY_KIND && entry->H5 > 0 &&
         ADDRESS_UNASSIGNED(entry->ADDRESS);
}

// The slot test matters: in slots 0-7 the same word marks a value already sign-extended to 32
// bits.
bool IS_PHANTOM(std::int32_t slot) { return slot >= FIRST_X87_SLOT && model().GRAUXINF[slot] != 0; }

// ---- Allocation and freeing ------------------------------------------------------

std::int32_t ALLOCATE_REGISTER() { return allocate(GENERAL_REGISTER_ORDER, true); }
std::int32_t ALLOCATE_BYTE_REGISTER() { return allocate(BYTE_REGISTER_ORDER, true); }
std::int32_t ALLOCATE_REGISTER_REVERSE() { return allocate(REVERSE_REGISTER_ORDER, false); }

void ALLOCATE_RESULT_REGISTER(std::uint32_t type) {
  if (IS_FLOATING_TYPE(type)) {
    MAKE_ROOM_ON_X87_STACK();
    CODEGEN.RESULT_REGISTER = ST0;
    return;
  }
  std::int32_t reg = TYPE_BYTE_SIZE(type) == 1 ? ALLOCATE_BYTE_REGISTER() : ALLOCATE_REGISTER();
  CODEGEN.RESULT_REGISTER = REGISTER_IN_TYPE(reg, type);
}

void FREE_REGISTER(std::int32_t reg) {
  std::int32_t s = SLOT_OF_REGISTER(reg);
  if (s < 0 || s > 15 || model().LOCK_COUNT[s] > 0) REPORT_FATAL(CANNOT_FREE_REGISTER);
  // Only the first holder can be spilled; the second is forgotten without a store.
  model().GRINF1[s] = nullptr;
  std::int32_t auxiliary = model().GRAUXINF[s];
  model().GRAUXINF[s] = 0;
  SYMBOL_ENTRY* holder = model().GRINF[s];
  if (!holder) return;
  // The slot is emptied before the store because a popping store shifts the x87 slots, and
  // clearing afterwards would hit the value that moved up.
  model().GRINF[s] = nullptr;
  if (LIVE_UNSTORED_TEMPORARY(holder)) {
    store_temporary(*holder, reg, s);
    return;
  }
  // A dead real value on top of the x87 stack is dropped.
  if (s == FIRST_X87_SLOT && !CODEGEN.STORE_WITHOUT_POP && auxiliary == 0) {
    // FFREE and FINCSTP together make a pop that writes no memory.
    ffree(0);
    EMIT_OP(op::FINCSTP);
    POP_80287_STACK();
  }
}

// Locks are counted, so nested users may each lock and unlock the same register. Zero and negative
// numbers mean no register.
void LOCK_REGISTER(std::int32_t reg) {
  if (reg <= 0) return;
  ++model().LOCK_COUNT[SLOT_OF_REGISTER(reg)];
}

void UNLOCK_REGISTER(std::int32_t reg) {
  if (reg <= 0) return;
  std::int32_t& count = model().LOCK_COUNT[SLOT_OF_REGISTER(reg)];
  if (count > 0) --count;
}

void FREE_AND_LOCK_REGISTER(std::int32_t reg) {
  FREE_REGISTER(reg);
  LOCK_REGISTER(reg);
}

void FREE_INTEGER_REGISTERS() {
  for (std::int32_t s = 0; s < FIRST_X87_SLOT; ++s)
    if (!slot_empty(s)) FREE_REGISTER(s + 1);
}

void FREE_ALL_REGISTERS() {
  FREE_INTEGER_REGISTERS();
  FLUSH_80287_STACK();
}

void SAVE_LIVE_TEMPORARIES() {
  for (std::int32_t s = 0; s < FIRST_X87_SLOT; ++s) {
    // Locked registers are passed over because FREE_REGISTER treats them as a fatal error.
    if (model().LOCK_COUNT[s] > 0 || !LIVE_UNSTORED_TEMPORARY(model().GRINF[s])) continue;
    SYMBOL_ENTRY* holder = model().GRINF[s];
    SYMBOL_ENTRY* second = model().GRINF1[s];
    std::int32_t auxiliary = model().GRAUXINF[s];
    FREE_REGISTER(s + 1);
    // FREE_REGISTER wiped the slot, but the register itself still holds the value after the MOV,
    // so its names are put back.
    model().GRINF[s] = holder;
    model().GRINF1[s] = second;
    model().GRAUXINF[s] = auxiliary;
  }
  FLUSH_80287_STACK();
}

void STORE_TEMPORARY_COPY(SYMBOL_ENTRY& entry) {
  if (!ADDRESS_UNASSIGNED(entry.ADDRESS)) return;
  bool floating = IS_FLOATING_TYPE(SYMBOL_TYPE(entry));
  for (std::int32_t s = 0; s < 16; ++s) {
    if (model().GRINF[s] != &entry) continue;
    FREE_REGISTER(s < FIRST_X87_SLOT ? s + 1 : s + 17);
    // An integer survives its store in the register; a real may have been popped by it, so its
    // slot is not named again.
    if (!floating) model().GRINF[s] = &entry;
  }
}

// ---- The x87 stack ----------------------------------------------------------------

void PUSH_80287_STACK() {
  // Runs from the bottom up so that no slot is overwritten before it has moved. What was in ST7
  // falls off the end, so room has to be made first.
  for (std::int32_t s = 15; s > FIRST_X87_SLOT; --s) move_slot(s, s - 1);
  clear_slot(FIRST_X87_SLOT);
}

void POP_80287_STACK() {
  for (std::int32_t s = FIRST_X87_SLOT; s < 15; ++s) move_slot(s, s + 1);
  clear_slot(15);
}

void MAKE_ROOM_ON_X87_STACK() {
  constexpr std::int32_t ST7_SLOT = 15;
  if (slot_empty(ST7_SLOT) && model().GRAUXINF[ST7_SLOT] == 0) return;
  if (IS_PHANTOM(ST7_SLOT)) return;  // not on the real stack; the push drops it
  SYMBOL_ENTRY* holder = model().GRINF[ST7_SLOT];
  if (holder && (holder->KIND & KIND_MASK) == VALUE_TEMPORARY_KIND) {
    // ST7 comes to the top and is stored (or dropped) from there.
    EMIT_OP(op::FDECSTP);
    // The old ST7 is now ST0, but the model push dropped its slot, so the saved holder is written
    // back at the top. The pop that follows returns the other values to their places.
    PUSH_80287_STACK();
    model().GRINF[FIRST_X87_SLOT] = holder;
    free_top_popping();
    return;
  }
  // Memory already has this value, so emptying ST7 is enough.
  ffree(7);
  model().GRINF[ST7_SLOT] = nullptr;
  model().GRINF1[ST7_SLOT] = nullptr;
}

// The coming operation overwrites ST0. A live temporary there is duplicated first, so that the
// copy is used up and the original stays one place lower.
void FREE_X87_TOP_FOR_RESULT() {
  if (LIVE_UNSTORED_TEMPORARY(model().GRINF[FIRST_X87_SLOT])) {
    MAKE_ROOM_ON_X87_STACK();
    EMIT_X87_ST_ST(op::FLD, 0, 0);
    PUSH_80287_STACK();
  }
  clear_slot(FIRST_X87_SLOT);
}

void KEEP_X87_TOP_FOR_LATER_USES() {
  SYMBOL_ENTRY* holder = model().GRINF[FIRST_X87_SLOT];
  if (IS_PHANTOM(FIRST_X87_SLOT) || !LIVE_UNSTORED_TEMPORARY(holder)) return;
  EMIT_OP_MEM(store_instruction(SYMBOL_TYPE(*holder), false), holder);
  EMIT_OP(op::WAIT);
}

void FLUSH_80287_STACK() { FLUSH_80287_STACK_FROM(ST0); }

void FLUSH_80287_STACK_FROM(std::int32_t reg) {
  const std::int32_t start = SLOT_OF_REGISTER(reg);
  for (std::int32_t i = start; i <= 15; ++i) {
    SYMBOL_ENTRY* holder = model().GRINF[i];
    if (IS_PHANTOM(i) || slot_empty(i)) {
      clear_slot(i);
      continue;
    }
    const std::int32_t st = i - FIRST_X87_SLOT;
    // Nothing here needs saving, and freeing in place moves no slot, so the scan can go on.
    if (!(holder && (holder->KIND & KIND_MASK) == VALUE_TEMPORARY_KIND && holder->H5 > 0)) {
      ffree(st);
      clear_slot(i);
      continue;
    }
    // A live temporary goes to memory from the top of the stack; the scan
    // then starts again, as the slots have moved.
    if (i == FIRST_X87_SLOT) {
      free_top_popping();
    } else if (slot_empty(15)) {
      // For ST2: FLD ST(2) puts a copy on top and the original moves to ST3. The names go to the
      // copy, its store pops it, and the original, at ST2 again, is freed.
      EMIT_X87_ST_ST(op::FLD, 0, st);  // a copy on top
      PUSH_80287_STACK();
      move_slot(FIRST_X87_SLOT, i + 1);
      clear_slot(i + 1);
      free_top_popping();
      ffree(st);
    } else {
      // With ST7 in use there is no room for a copy, so the value changes places with the top.
      EXCHANGE_X87_REGISTERS(0, st);
      free_top_popping();
      // When the flush starts at ST0 the former top is flushed in its turn; otherwise it lies
      // outside the range and has to be back in ST0.
      if (start > FIRST_X87_SLOT) {
        // The former top, now at ST(i-9), goes back to the top.
        EMIT_X87_ST_ST(op::FLD, 0, st - 1);
        PUSH_80287_STACK();
        move_slot(FIRST_X87_SLOT, i);
        clear_slot(i);
        ffree(st);
      }
    }
    i = start - 1;
  }
}

std::int32_t PHANTOM_REGISTER() {
  if (OPTIONS.aw) DUMP_REGISTER_STATE("PHANTOM_REGISTER");
  // A phantom above a real value would make that value's slot one more than its true ST(i), so the
  // model is popped instead.
  for (std::int32_t s = FIRST_X87_SLOT + 1; s <= 15; ++s) {
    if (!IS_PHANTOM(s) && !slot_empty(s)) {
      POP_80287_STACK();
      return 1;
    }
  }
  // The mark names the instruction to patch later: queue position 5 is kept as 80000005
  // hexadecimal, a code location as it is.
  std::int32_t position =
      EMIT.PEEPHOLE_QUEUE_ON
          ? static_cast<std::int32_t>(static_cast<std::uint32_t>(PEEPHOLE_SLOT_COUNT()) | QUEUED_POSITION)
          : CODEGEN.LAST_INSTRUCTION_POSITION;
  if (position == 0) {
    // A mark of 0 would read as a real value: no phantom then.
    POP_80287_STACK();
    return 1;
  }
  model().GRAUXINF[FIRST_X87_SLOT] = position;
  return 0;
}

std::int32_t REALISE_PHANTOM_REGISTER(std::int32_t reg) {
  std::int32_t s = SLOT_OF_REGISTER(reg);
  auto position = static_cast<std::uint32_t>(model().GRAUXINF[s]);
  if (position == 0) return reg;  // a real value already
  bool queued = (position & QUEUED_POSITION) != 0;
  bool unpopped = queued ? unpop_queued(static_cast<std::int32_t>(position & ~QUEUED_POSITION))
                         : unpop_code(static_cast<std::int32_t>(position));
  if (!unpopped) REPORT_FATAL(CANNOT_PREVENT_POP);
  if (!queued && CODE_LISTING_WANTED()) {
    LIST_PUT_TEXT("Un popping instruction at ");
    LIST_PUT_HEX8(position);
    LIST_WRITE_LINE();
  }
  // The phantoms above it were popped after it: they go, and the slots
  // from it downwards move up by their number.
  std::int32_t to = FIRST_X87_SLOT;
  std::int32_t dropped = 0;
  // With a real value in slot 8 and phantoms in 9 and 10, realising register 27 (slot 10) drops
  // slot 9, moves slot 10 up to 9 and answers 26.
  for (std::int32_t from = FIRST_X87_SLOT; from <= 15; ++from) {
    if (from < s && IS_PHANTOM(from)) {
      ++dropped;
      continue;
    }
    if (to != from) move_slot(to, from);
    ++to;
  }
  for (; to <= 15; ++to) clear_slot(to);
  s -= dropped;
  model().GRAUXINF[s] = 0;
  return reg - dropped;
}

void DROP_PHANTOM_REGISTERS() {
  for (std::int32_t s = FIRST_X87_SLOT; s <= 15; ++s)
    if (IS_PHANTOM(s)) clear_slot(s);
}

void RESET_REGISTER_MODEL() {
  // No code is emitted, so values not yet stored are lost. Lock counts stay;
  // RESET_CODEGEN_FOR_UNIT clears those.
  for (std::int32_t s = 0; s < 16; ++s) clear_slot(s);
  if (optimising() && OPTIONS.no_peep_hole) {
    for (TemporaryNode* node = CODEGEN.TEMPORARIES; node; node = node->NEXT) {
      if ((node->ENTRY->KIND & KIND_MASK) != NUMBERED_TEMPORARY_KIND) continue;
      node->ENTRY->KIND = FREE_VALUE_TEMPORARY_KIND;
      node->ENTRY->ADDRESS = UNASSIGNED_ADDRESS;
    }
  }
}

void RESET_REGS_AT_LABEL(Word*, std::int32_t keep_registers) {
  // Jumps may reach a label with other register contents, so what was known before it no longer
  // holds.
  if (!keep_registers) RESET_REGISTER_MODEL();
}

void RECALL_LOOP_REGISTER(const SYMBOL_ENTRY* value) {
  if (!value || (value->KIND & KIND_MASK) != NUMBERED_TEMPORARY_KIND || value->NAME >= 0) return;
  // A NAME of -7 stands for register 7, slot 6. The old holder is replaced without being stored.
  model().GRINF[static_cast<std::size_t>(SLOT_OF_REGISTER(-value->NAME))] = const_cast<SYMBOL_ENTRY*>(value);
}

// Phantoms count too, so a yes for a real variable does not mean that it is on the real stack.
bool HELD_IN_REGISTER(const SYMBOL_ENTRY& variable) {
  for (std::int32_t s = 0; s < 16; ++s)
    if (model().GRINF[s] == &variable || model().GRINF1[s] == &variable) return true;
  return false;
}

}  // namespace korvo
