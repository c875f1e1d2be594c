// The peephole optimiser's rewrites.
//
// The queue holds the instructions of the last few statements as slots.
// An innermost loop is a placed label followed, with no other label, call or
// data in between, by a jump back to it. Its invariant loads move in front
// of it behind a new head label (the closing jump is retargeted, so jumps to
// the old label still run them); its variable may live in a register, with
// one store after the loop; a counted loop's unit step on a variable becomes
// one addition of the count; a dot product keeps its sum on the coprocessor.
// Then the local rewrites run over the whole queue.
//
// Every rewrite keeps what the program computes, bit for bit, including the
// flags that later instructions read and the registers the code generator
// may still count on after a loop; where that cannot be shown from the
// queue, the rewrite is not made. Slots that a jump measured in bytes
// ("*" + n) passes over are never changed, deleted or moved.
#include "compiler/emit/peephole_rules.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "compiler/codegen/instruction_numbers.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/codegen/operand_instructions.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/emit/opcode_table.h"

namespace korvo {
namespace {

using Slots = std::vector<InstructionSlot>;
using Index = std::ptrdiff_t;

// Instruction numbers the rewrites name beyond the code generator's.
enum : std::int32_t {
  ADC_FIRST = 1, ADC_LAST = 3, CLC = 27, CMC = 30, INTO = 156, LAHF = 189, NOT = 227, POPF = 241,
  PUSHA = 244, PUSHF = 245, RCL_FIRST = 251, RCR_LAST = 256, RET = 259, RETF = 260, SBB_LAST = 276,
  IRET = 157, OUT_FIRST = 233, OUTS_LAST = 238, SCAS_FIRST = 277, SCAS_LAST = 279, IN = 146, INB = 147,
  INH = 151, INS_FIRST = 152, INS_LAST = 154, DIV_FIRST = 53, DIV_LAST = 55, IDIV_FIRST = 139, IDIV_LAST = 141, IMULQ = 145,
  MUL_FIRST = 220, MUL_LAST = 222, JZ = 188, CMPS_FIRST = 34, CMPS_LAST = 36, LODS_FIRST = 202, LODS_LAST = 204,
};

constexpr const char* LOADED_AHEAD = "Loop variable loaded ahead of time|";
constexpr const char* UPDATED_IN_REGISTER = "Loop variable updated in register here|";
constexpr const char* FINAL_VALUE_STORED = "Store final value of loop variable|";
constexpr const char* INCREMENT_MOVED_OUT = "Variable increment moved out of loop|";
constexpr const char* DOT_PRODUCT_SAVED = "Dot product result saved away here|";
constexpr const char* DOT_PRODUCT_LOADED = "Load dot product accumulator|";
constexpr const char* DOT_PRODUCT_ACCUMULATED = "Dot product accumulated here|";

bool in(std::int32_t op, std::int32_t first, std::int32_t last) { return op >= first && op <= last; }
std::int32_t kind_of(const SYMBOL_ENTRY* symbol) { return symbol ? symbol->KIND & KIND_MASK : -1; }

// ---- Registers -------------------------------------------------------------------

// One bit per 32-bit register; a 16- or 8-bit register counts as its whole register.
std::uint32_t register_bit(std::int32_t reg) {
  if (reg < EAX || reg > BH) return 0;
  const std::int32_t family = reg <= EDI ? reg : reg <= DI ? reg - 8 : reg <= BL ? reg - 16 : reg - 20;
  return 1u << family;
}
constexpr std::uint32_t EVERY_REGISTER = 0x1FE;

std::uint32_t implicit_registers(std::uint16_t effects) {
  if (effects == 0xFE) return EVERY_REGISTER;
  std::uint32_t bits = 0;
  if (effects & CHANGES_EAX) bits |= register_bit(EAX);
  if (effects & CHANGES_ECX) bits |= register_bit(ECX);
  if (effects & CHANGES_EDX) bits |= register_bit(EDX);
  if (effects & CHANGES_ESI) bits |= register_bit(ESI);
  if (effects & CHANGES_EDI) bits |= register_bit(EDI);
  return bits;
}

// The register a slot's instruction writes as its destination, or 0.
std::int32_t destination_register(const InstructionSlot& slot) {
  switch (slot.SLOT_KIND) {
    case REGISTER_SLOT:
    case REGISTER_REGISTER_SLOT:
    case REGISTER_MEMORY_SLOT:
      return slot.REGISTER1;
    case SHIFT_SLOT:
    case DOUBLE_SHIFT_SLOT:
      return slot.SYMBOL ? 0 : slot.OPERANDS.BASE;
    default:
      return 0;
  }
}

// The registers the slot may change.
std::uint32_t changed_registers(const InstructionSlot& slot) {
  if (slot.SLOT_KIND == CALL_SLOT || slot.SLOT_KIND == INT_SLOT) return EVERY_REGISTER;
  if (!VALID_INSTRUCTION(slot.OPCODE) || slot.SLOT_KIND == MARK_SLOT || slot.SLOT_KIND == LABEL_SLOT) return 0;
  const std::uint16_t effects = OPCODE_TABLE[static_cast<std::size_t>(slot.OPCODE)].EFFECTS;
  std::uint32_t bits = implicit_registers(effects);
  if (effects & WRITES_DESTINATION) bits |= register_bit(destination_register(slot));
  return bits;
}

// The registers the slot reads or writes in any way.
std::uint32_t mentioned_registers(const InstructionSlot& slot) {
  std::uint32_t bits = changed_registers(slot);
  // Only a slot with a memory operand has address registers (the operand
  // fields of marks and labels are whatever was left in them).
  if (slot.SYMBOL && slot.SLOT_KIND != LABEL_SLOT && slot.SLOT_KIND != JUMP_SLOT && slot.SLOT_KIND != CALL_SLOT)
    bits |= register_bit(slot.OPERANDS.BASE) | register_bit(slot.OPERANDS.INDEX);
  switch (slot.SLOT_KIND) {
    case REGISTER_SLOT:
    case REGISTER_MEMORY_SLOT:
    case WEITEK_CPU_SLOT:
      bits |= register_bit(slot.REGISTER1);
      break;
    case REGISTER_REGISTER_SLOT:
      bits |= register_bit(slot.REGISTER1) | register_bit(slot.REGISTER2);
      break;
    case MEMORY_REGISTER_SLOT:
    case WEITEK_REGISTER_CPU_SLOT:
      bits |= register_bit(slot.REGISTER2);
      break;
    case SHIFT_SLOT:
      if (slot.REGISTER2 == SHIFT_BY_CL) bits |= register_bit(ECX);
      break;
    case DOUBLE_SHIFT_SLOT:
      bits |= register_bit(slot.REGISTER2);
      if (slot.OPERANDS.IMMEDIATE == SHIFT_BY_CL) bits |= register_bit(ECX);
      break;
    default:
      break;
  }
  const std::int32_t op = slot.OPCODE;
  if (op == op::CBW || op == op::CWD || op == op::CDQ || op == op::SAHF || in(op, SCAS_FIRST, SCAS_LAST) ||
      in(op, op::STOS, op::STOSH) || in(op, DIV_FIRST, DIV_LAST) || in(op, IDIV_FIRST, IDIV_LAST) ||
      in(op, MUL_FIRST, MUL_LAST) || op == IMULQ)
    bits |= register_bit(EAX) | register_bit(EDX);
  if (in(op, CMPS_FIRST, CMPS_LAST) || in(op, LODS_FIRST, LODS_LAST) || in(op, op::MOVS, op::MOVSH))
    bits |= register_bit(ESI) | register_bit(EDI);
  if (op == IN || op == INB || op == INH || in(op, INS_FIRST, INS_LAST) || in(op, OUT_FIRST, OUTS_LAST) || op == PUSHA) bits |= EVERY_REGISTER;
  return bits;
}

// ---- Flags ---------------------------------------------------------------------

enum : std::uint32_t { CF = 1, PF = 2, AF = 4, ZF = 8, SF = 16, OF = 32, ALL_FLAGS = 63 };

// The flags a condition code (the low nibble of Jcc and SETcc) tests.
std::uint32_t condition_flags(std::uint8_t code) {
  static constexpr std::array<std::uint32_t, 8> FLAGS = {OF, CF, ZF, CF | ZF, SF, PF, SF | OF, ZF | SF | OF};
  return FLAGS[(code & 0xF) >> 1];
}

std::uint32_t flags_read(const InstructionSlot& slot) {
  const std::int32_t op = slot.OPCODE;
  if (!VALID_INSTRUCTION(op)) return 0;
  const std::int32_t cls = OPCODE_CLASS(op);
  if (cls == CLASS_CONDITIONAL_JUMP || cls == CLASS_SET) return condition_flags(OPCODE_LOW_BYTE(op));
  if (in(op, ADC_FIRST, ADC_LAST) || in(op, op::SBB, SBB_LAST) || in(op, RCL_FIRST, RCR_LAST) || op == CMC) return CF;
  if (op == LAHF) return CF | PF | AF | ZF | SF;
  if (op == INTO) return OF;
  return (OPCODE_TABLE[static_cast<std::size_t>(op)].EFFECTS & READS_FLAGS) ? ALL_FLAGS : 0u;
}

std::uint32_t flags_written(const InstructionSlot& slot) {
  const std::int32_t op = slot.OPCODE;
  if (in(op, ADC_FIRST, op::ANDH) || in(op, op::CMP, op::CMPH) || in(op, op::NEG, op::NEGH) ||
      in(op, op::OR, op::ORH) || in(op, op::SBB, SBB_LAST) || in(op, op::SUB, op::SUBH) ||
      in(op, op::TEST, op::TESTH) || in(op, op::XOR, op::XORH) || op == POPF)
    return ALL_FLAGS;
  if (in(op, op::INC, op::INCH) || in(op, op::DEC, op::DECH)) return ALL_FLAGS & ~CF;
  if (op == op::SAHF) return ALL_FLAGS & ~OF;
  if (op == CLC || op == op::STC || op == CMC) return CF;
  return 0;
}

bool is_marker(const InstructionSlot& slot) { return slot.SLOT_KIND == MARK_SLOT; }
bool is_label_slot(const InstructionSlot& slot) { return slot.SLOT_KIND == LABEL_SLOT; }
bool is_call(const InstructionSlot& slot) { return slot.SLOT_KIND == CALL_SLOT || slot.OPCODE == op::CALL; }
// A jump (not a call) to a label entry.
bool is_label_jump(const InstructionSlot& slot) {
  return slot.SLOT_KIND == JUMP_SLOT && slot.OPCODE != op::CALL && kind_of(slot.SYMBOL) == LABEL_KIND;
}

// The unit's return labels: the exit sequence after them reads no flags.
bool is_return_label(const SYMBOL_ENTRY* label) {
  const auto number = static_cast<std::int32_t>(label->NAME);
  return number == RETURN_LABEL || number == ALTERNATE_RETURN_LABEL;
}

// The slot that places the label, or -1 when the queue does not hold it.
Index placement_of(const Slots& q, const SYMBOL_ENTRY* label) {
  for (std::size_t p = 0; p < q.size(); ++p)
    if (q[p].SLOT_KIND == LABEL_SLOT && q[p].SYMBOL == label) return static_cast<Index>(p);
  return -1;
}

// Whether none of `flags` as the slot at `from` leaves them is read later:
// every path from it sets them again, leaves the unit or calls a routine
// before any reads them. A jump back to a label between `from` and itself
// leads along a path already followed; any other jump, and the end of the
// queue, may lead to a reader.
bool flags_dead_after(const Slots& q, Index from, std::uint32_t flags) {
  const auto count = static_cast<Index>(q.size());
  for (Index j = from + 1; j < count && flags; ++j) {
    const InstructionSlot& slot = q[static_cast<std::size_t>(j)];
    if (is_marker(slot)) continue;
    if (is_label_slot(slot)) {
      if (is_return_label(slot.SYMBOL)) return true;
      continue;
    }
    if (is_call(slot) || slot.OPCODE == RET) return true;  // a routine reads no flags of its caller
    if (flags_read(slot) & flags) return false;
    if (slot.SLOT_KIND == JUMP_SLOT) {
      if (!is_label_jump(slot)) return false;
      const Index target = placement_of(q, slot.SYMBOL);
      const bool followed = target >= from && target < j;
      if (!followed && !is_return_label(slot.SYMBOL)) return false;
      if (slot.OPCODE == op::JMP) return true;
      continue;
    }
    if (!VALID_INSTRUCTION(slot.OPCODE)) return false;
    if (OPCODE_CLASS(slot.OPCODE) == CLASS_JUMP || slot.OPCODE == RETF || slot.OPCODE == IRET) return false;
    flags &= ~flags_written(slot);
  }
  return flags == 0;
}

// ---- Slots ---------------------------------------------------------------------

bool same_storage(const InstructionSlot& a, const InstructionSlot& b) {
  if (a.TEMPORARY || b.TEMPORARY)
    return a.TEMPORARY && b.TEMPORARY && a.TEMPORARY_ENTRY.ADDRESS == b.TEMPORARY_ENTRY.ADDRESS;
  return a.SYMBOL == b.SYMBOL;
}

// The same memory operand: storage, displacement, registers and scale.
bool same_operand(const InstructionSlot& a, const InstructionSlot& b) {
  return same_storage(a, b) && a.OPERANDS.DISPLACEMENT == b.OPERANDS.DISPLACEMENT &&
         a.OPERANDS.BASE == b.OPERANDS.BASE && a.OPERANDS.INDEX == b.OPERANDS.INDEX &&
         a.OPERANDS.SCALE == b.OPERANDS.SCALE && a.OPERANDS.ARGUMENT_SLOT_FLAG == b.OPERANDS.ARGUMENT_SLOT_FLAG &&
         a.OPERANDS.ADDRESS_IMMEDIATE_FLAG == b.OPERANDS.ADDRESS_IMMEDIATE_FLAG;
}

bool names_symbol(const InstructionSlot& slot, const SYMBOL_ENTRY* symbol) {
  return slot.SYMBOL == symbol && slot.SLOT_KIND != LABEL_SLOT && slot.SLOT_KIND != JUMP_SLOT;
}

// A variable of the unit that no other name reaches: not a temporary, not in
// COMMON, not EQUIVALENCEd, not a dummy argument.
bool private_variable(const SYMBOL_ENTRY* symbol) {
  return symbol && kind_of(symbol) == NAME_KIND && !(symbol->H3 & STORAGE_SHARED);
}

// The constant step of an INC, DEC, or ADD/SUB of an immediate, with its
// operand size (1, 2 or 4); false for any other slot.
bool constant_step(const InstructionSlot& slot, std::int32_t& step, std::int32_t& size) {
  const std::int32_t op = slot.OPCODE;
  const bool immediate = slot.REGISTER2 == IMMEDIATE_OPERAND && !slot.OPERANDS.KEEP_IMM32_FLAG;
  struct Row {
    std::int32_t first;
    std::int32_t sign;  // 0: the step is 1 or -1 by itself
    std::int32_t unit;
  };
  static constexpr Row ROWS[] = {{op::INC, 0, 1}, {op::DEC, 0, -1}, {op::ADD, 1, 0}, {op::SUB, -1, 0}};
  for (const Row& row : ROWS) {
    // Each family is the 32-bit, byte and 16-bit forms in table order.
    if (!in(op, row.first, row.first + 2)) continue;
    if (row.sign != 0 && !immediate) return false;
    step = row.sign == 0 ? row.unit : row.sign * slot.OPERANDS.IMMEDIATE;
    size = op == row.first ? 4 : op == row.first + 1 ? 1 : 2;
    return true;
  }
  return false;
}

// LEA reg,[base + index*2^scale + displacement] (flags unchanged).
InstructionSlot address_slot(std::int32_t reg, std::int32_t base, std::int32_t index, std::int32_t scale,
                             std::int32_t displacement) {
  InstructionSlot lea;
  lea.SLOT_KIND = REGISTER_MEMORY_SLOT;
  lea.OPCODE = op::LEA;
  lea.SYMBOL = EMIT.REGISTER_INDIRECT_ENTRY;
  lea.REGISTER1 = reg;
  lea.OPERANDS.BASE = base;
  lea.OPERANDS.INDEX = index;
  lea.OPERANDS.SCALE = scale;
  lea.OPERANDS.DISPLACEMENT = displacement;
  return lea;
}

class Rewriter {
 public:
  Rewriter(Slots& slots, const std::vector<std::uint32_t>& pinned) : q(slots), pinned_(pinned) {}
  void run();

 private:
  struct Loop {
    Index head;  // the last label slot of the run the closing jump returns to
    Index end;   // the closing jump
    bool inner_jump;
  };

  Slots& q;
  const std::vector<std::uint32_t>& pinned_;
  std::vector<const SYMBOL_ENTRY*> fresh_labels_;  // head labels made by this run

  InstructionSlot& at(Index i) { return q[static_cast<std::size_t>(i)]; }
  Index size() const { return static_cast<Index>(q.size()); }
  void erase(Index i) { q.erase(q.begin() + i); }
  void insert(Index i, const InstructionSlot& slot) { q.insert(q.begin() + i, slot); }

  bool pinned(Index i) {
    return at(i).SERIAL && std::find(pinned_.begin(), pinned_.end(), at(i).SERIAL) != pinned_.end();
  }
  bool passed_over_by_byte_jump(Index i);
  bool changeable(Index i) { return !pinned(i) && !passed_over_by_byte_jump(i); }

  std::vector<Loop> find_loops();
  bool changed_in(Index from, Index to, std::int32_t reg, Index except = -1);
  bool mentioned_in(Index from, Index to, std::int32_t reg);
  Index first_use(const SYMBOL_ENTRY* symbol, Index from, Index to);
  bool head_entered_only_by_its_jump(const Loop& loop);
  SYMBOL_ENTRY* new_label();
  void hoist(Loop& loop, Index i);
  void hoist_new(Loop& loop, const InstructionSlot& slot);

  bool hoist_address_load(Loop loop);
  bool keep_variable_in_register(Loop loop);
  bool move_increment_out(Loop loop);
  bool keep_dot_product(Loop loop);
  template <class Rule>
  void for_each_loop(Rule rule);

  void remove_jumps_to_next_label();
  void rewrite_literal_arithmetic();
  void remove_register_self_moves();
  void increment_and_negate();
  void shift_and_add();
  void arithmetic_if_jumps();
  void thread_jumps();
};

// A slot that a jump measured in bytes from "*" passes over: its length may
// not change. Such jumps pass over a few instructions next to them.
bool Rewriter::passed_over_by_byte_jump(Index i) {
  constexpr Index REACH = 6;
  for (Index j = std::max<Index>(0, i - REACH); j < std::min(size(), i + REACH + 1); ++j) {
    const InstructionSlot& slot = at(j);
    if (j == i || slot.SYMBOL == nullptr || slot.SYMBOL != EMIT.HERE_SYMBOL) continue;
    const bool forward = slot.OPERANDS.DISPLACEMENT > 0;
    if (forward ? j < i : j > i) return true;
  }
  return false;
}

// The innermost loops, the last found first.
std::vector<Rewriter::Loop> Rewriter::find_loops() {
  constexpr std::size_t RUN_LIMIT = 20;
  std::vector<Loop> loops;
  std::vector<Index> run;  // label slots with only marks between them
  bool run_open = false;
  for (Index i = 0; i < size(); ++i) {
    const InstructionSlot& slot = at(i);
    if (is_marker(slot)) continue;
    if (is_label_slot(slot)) {
      if (!run_open) run.clear();
      if (run.size() == RUN_LIMIT) run.pop_back();
      run.push_back(i);
      run_open = true;
      continue;
    }
    run_open = false;
    // A call, and code that is data or traps, end every loop around them.
    const std::int32_t kind = slot.SLOT_KIND;
    if (is_call(slot) || kind == INT_SLOT || kind == DD_SLOT || kind == DB_SLOT || kind == DW_SLOT ||
        kind == DAC_SLOT || kind == SET_ROUNDING_SLOT || (kind >= WEITEK_REGISTER_REGISTER_SLOT && kind <= WEITEK_REGISTER_SLOT)) {
      run.clear();
      continue;
    }
    if (!is_label_jump(slot)) continue;
    for (Index label : run) {
      if (at(label).SYMBOL != slot.SYMBOL) continue;
      Loop loop{run.back(), i, false};
      for (Index j = loop.head + 1; j < i; ++j) {
        const InstructionSlot& inner = at(j);
        const bool jumps = inner.SLOT_KIND == JUMP_SLOT || inner.OPCODE == RET || inner.OPCODE == RETF ||
                           (VALID_INSTRUCTION(inner.OPCODE) && OPCODE_CLASS(inner.OPCODE) == CLASS_JUMP);
        if (jumps) loop.inner_jump = true;
      }
      loops.insert(loops.begin(), loop);
      break;
    }
  }
  return loops;
}

bool Rewriter::changed_in(Index from, Index to, std::int32_t reg, Index except) {
  for (Index j = from; j <= to; ++j)
    if (j != except && (changed_registers(at(j)) & register_bit(reg))) return true;
  return false;
}

bool Rewriter::mentioned_in(Index from, Index to, std::int32_t reg) {
  for (Index j = from; j <= to; ++j)
    if (mentioned_registers(at(j)) & register_bit(reg)) return true;
  return false;
}

// The first slot of the range whose memory operand is the symbol, or -1.
Index Rewriter::first_use(const SYMBOL_ENTRY* symbol, Index from, Index to) {
  for (Index j = from; j <= to; ++j)
    if (names_symbol(at(j), symbol)) return j;
  return -1;
}

// The loop's head label is reached only by falling into it and by the
// closing jump, after which it is given up: a compiler-made label, alone in
// its run, that no other queued or encoded jump names.
bool Rewriter::head_entered_only_by_its_jump(const Loop& loop) {
  const SYMBOL_ENTRY* label = at(loop.head).SYMBOL;
  Index before = loop.head - 1;
  while (before >= 0 && is_marker(at(before))) --before;
  if (before >= 0 && is_label_slot(at(before))) return false;
  if (static_cast<std::int32_t>(label->NAME) <= LAST_USER_LABEL || label->H5 != 0) return false;
  if (!at(loop.end).OPERANDS.LOOP_CLOSE_FLAG) return false;
  for (Index j = 0; j < size(); ++j)
    if (j != loop.end && j != loop.head && at(j).SYMBOL == label) return false;
  return true;
}

SYMBOL_ENTRY* Rewriter::new_label() {
  NEW_FORWARD_LABEL();
  SYMBOL_ENTRY* label = DRIVER.CURRENT_SYMBOL;
  fresh_labels_.push_back(label);
  return label;
}

// Puts the slot in front of the loop: behind its head label, with a new head
// label after it that the closing jump now returns to (so that jumps to the
// old label still pass through it). A head that this run made already takes
// the slot in front of it.
void Rewriter::hoist_new(Loop& loop, const InstructionSlot& slot) {
  const SYMBOL_ENTRY* head_label = at(loop.head).SYMBOL;
  if (std::find(fresh_labels_.begin(), fresh_labels_.end(), head_label) != fresh_labels_.end()) {
    insert(loop.head, slot);
    ++loop.head;
    ++loop.end;
    return;
  }
  insert(loop.head + 1, slot);
  SYMBOL_ENTRY* label = new_label();
  InstructionSlot placement;
  placement.SLOT_KIND = LABEL_SLOT;
  placement.SYMBOL = label;
  insert(loop.head + 2, placement);
  loop.head += 2;
  loop.end += 2;
  InstructionSlot& jump = at(loop.end);
  jump.SYMBOL = label;
  jump.LABEL_NUMBER = static_cast<std::int32_t>(label->NAME);
  jump.OPERANDS.LOOP_CLOSE_FLAG = 1;
}

// Moves slot i of the loop in front of it.
void Rewriter::hoist(Loop& loop, Index i) {
  const InstructionSlot slot = at(i);
  erase(i);
  --loop.end;
  hoist_new(loop, slot);
}

template <class Rule>
void Rewriter::for_each_loop(Rule rule) {
  // Every rewrite takes work out of a loop, so the search ends; the bound
  // is a safeguard.
  for (int round = 0; round < 1000; ++round) {
    bool changed = false;
    for (const Loop& loop : find_loops()) {
      if ((this->*rule)(loop)) {
        changed = true;
        break;
      }
    }
    if (!changed) return;
  }
}

// The load of an address cell (a dummy argument's address) into a
// register that nothing else in the loop changes.
bool Rewriter::hoist_address_load(Loop loop) {
  for (Index i = loop.head + 1; i < loop.end; ++i) {
    const InstructionSlot& slot = at(i);
    if (slot.SLOT_KIND != REGISTER_MEMORY_SLOT || slot.OPCODE != op::MOV || kind_of(slot.SYMBOL) != ADDRESS_KIND)
      continue;
    if (slot.OPERANDS.BASE || slot.OPERANDS.INDEX || slot.OPERANDS.ARGUMENT_SLOT_FLAG) continue;
    const std::int32_t reg = slot.REGISTER1;
    if (reg < EAX || reg > EDI || changed_in(loop.head + 1, loop.end, reg, i) ||
        mentioned_in(loop.head + 1, i - 1, reg) || !changeable(i))
      continue;
    hoist(loop, i);
    return true;
  }
  return false;
}

// A variable that the loop loads into a register which nothing else
// changes, and at most steps by a constant after its last use, lives in that
// register: loaded before the loop, stepped there, stored after it.
bool Rewriter::keep_variable_in_register(Loop loop) {
  for (Index i = loop.head + 1; i < loop.end; ++i) {
    const InstructionSlot load = at(i);
    if (load.SLOT_KIND != REGISTER_MEMORY_SLOT || load.TEMPORARY) continue;
    const std::int32_t size = load.OPCODE == op::MOV ? 4 : load.OPCODE == op::MOVSX ? 2 : load.OPCODE == op::MOVSXB ? 1 : 0;
    const std::int32_t reg = load.REGISTER1;
    // A byte store needs a register with a byte form.
    if (!size || reg < EAX || reg > (size == 1 ? EBX : EDI)) continue;
    if (!private_variable(load.SYMBOL) || load.OPERANDS.BASE || load.OPERANDS.INDEX ||
        load.OPERANDS.ARGUMENT_SLOT_FLAG || load.OPERANDS.ADDRESS_IMMEDIATE_FLAG)
      continue;
    if (changed_in(loop.head + 1, loop.end, reg, i) || mentioned_in(loop.head + 1, i - 1, reg) ||
        first_use(load.SYMBOL, loop.head + 1, i - 1) >= 0 || !changeable(i))
      continue;
    const Index u = first_use(load.SYMBOL, i + 1, loop.end);
    std::int32_t step = 0;
    if (u >= 0) {
      InstructionSlot& update = at(u);
      std::int32_t step_size = 0;
      if (loop.inner_jump || !constant_step(update, step, step_size) || step_size != size) continue;
      if ((update.SLOT_KIND != MEMORY_SLOT && update.SLOT_KIND != MEMORY_REGISTER_SLOT) ||
          update.OPERANDS.DISPLACEMENT != load.OPERANDS.DISPLACEMENT || update.OPERANDS.BASE ||
          update.OPERANDS.INDEX || update.OPERANDS.ARGUMENT_SLOT_FLAG)
        continue;
      // After the step the loop may neither use the variable nor count on
      // the register still holding its old value.
      if (first_use(load.SYMBOL, u + 1, loop.end) >= 0 || mentioned_in(u + 1, loop.end, reg)) continue;
      // A narrower variable's flags come out differently from the register's.
      if (size != 4 && !flags_dead_after(q, u, flags_written(update))) continue;
      if (!changeable(u)) continue;
    }
    if (u >= 0 && step != 0) {
      InstructionSlot& update = at(u);
      const std::int32_t family = update.OPCODE - (size == 4 ? 0 : size == 1 ? 1 : 2);
      const std::int32_t immediate = update.OPERANDS.IMMEDIATE;
      const char* comment = UPDATED_IN_REGISTER;
      update = InstructionSlot{};
      update.OPCODE = family;
      update.REGISTER1 = reg;
      update.COMMENT = comment;
      if (family == op::INC || family == op::DEC) {
        update.SLOT_KIND = REGISTER_SLOT;
        update.OPERANDS.BASE = reg;
      } else {
        update.SLOT_KIND = REGISTER_REGISTER_SLOT;
        update.REGISTER2 = IMMEDIATE_OPERAND;
        update.OPERANDS.IMMEDIATE = immediate;
      }
      // After the loop the variable gets the register's value; the register
      // then goes back to what the last trip loaded, which is what it held
      // before, unless a label follows (the code after it assumes nothing).
      InstructionSlot store;
      store.SLOT_KIND = MEMORY_REGISTER_SLOT;
      store.OPCODE = size == 4 ? op::MOV : size == 2 ? op::MOVH : op::MOVB;
      store.SYMBOL = load.SYMBOL;
      store.OPERANDS = load.OPERANDS;
      store.OPERANDS.IMMEDIATE = 0;
      store.REGISTER2 = size == 4 ? reg : size == 2 ? reg + 8 : reg + 16;
      store.COMMENT = FINAL_VALUE_STORED;
      Index after = loop.end + 1;
      while (after < this->size() && is_marker(at(after))) ++after;
      const bool label_follows = after < this->size() && is_label_slot(at(after));
      insert(loop.end + 1, store);
      if (!label_follows) {
        insert(loop.end + 2, address_slot(reg, reg, 0, 0, -step));
      }
    }
    at(i).COMMENT = LOADED_AHEAD;
    hoist(loop, i);
    return true;
  }
  return false;
}

// A counted loop (DEC ECX, JNE) that steps a variable by 1 or -1 and
// does not otherwise use it adds or subtracts the count once, in front of it.
bool Rewriter::move_increment_out(Loop loop) {
  if (loop.inner_jump || loop.end < 2) return false;
  const InstructionSlot& close = at(loop.end);
  const InstructionSlot& count = at(loop.end - 1);
  if (close.OPCODE != op::JNE && close.OPCODE != op::JNZ) return false;
  if (count.SLOT_KIND != REGISTER_SLOT || count.OPCODE != op::DEC || count.REGISTER1 != ECX) return false;
  if (changed_in(loop.head + 1, loop.end - 2, ECX) || !head_entered_only_by_its_jump(loop)) return false;
  // The first trip must not read flags that the moved step would have set.
  if (!flags_dead_after(q, loop.head, ALL_FLAGS)) return false;
  for (Index i = loop.head + 1; i < loop.end - 1; ++i) {
    const InstructionSlot& slot = at(i);
    std::int32_t step = 0;
    std::int32_t width = 0;
    if (slot.SLOT_KIND != MEMORY_SLOT || !constant_step(slot, step, width) || (step != 1 && step != -1)) continue;
    if (slot.OPERANDS.INDEX || slot.OPERANDS.ARGUMENT_SLOT_FLAG || slot.TEMPORARY) continue;
    if (slot.SYMBOL == EMIT.REGISTER_INDIRECT_ENTRY) {
      // A variable reached through a register: no other operand of the loop
      // may be reached that way, since it might be the same storage.
      if (!slot.OPERANDS.BASE || changed_in(loop.head + 1, loop.end, slot.OPERANDS.BASE)) continue;
      bool other = false;
      for (Index j = loop.head + 1; j < loop.end; ++j)
        if (j != i && names_symbol(at(j), EMIT.REGISTER_INDIRECT_ENTRY)) other = true;
      if (other) continue;
    } else {
      const std::uint32_t type = SYMBOL_TYPE(*slot.SYMBOL);
      if (!private_variable(slot.SYMBOL) || slot.OPERANDS.BASE || type < I1TYPE || type > I4TYPE) continue;
      if (first_use(slot.SYMBOL, loop.head + 1, i - 1) >= 0 || first_use(slot.SYMBOL, i + 1, loop.end) >= 0)
        continue;
    }
    if (!flags_dead_after(q, i, flags_written(slot)) || !changeable(i)) continue;
    InstructionSlot total;
    total.SLOT_KIND = MEMORY_REGISTER_SLOT;
    total.SYMBOL = slot.SYMBOL;
    total.OPERANDS = slot.OPERANDS;
    total.OPERANDS.IMMEDIATE = 0;
    const bool add = step == 1;
    total.OPCODE = width == 4 ? (add ? op::ADD : op::SUB) : width == 2 ? (add ? op::ADDH : op::SUBH) : (add ? op::ADDB : op::SUBB);
    total.REGISTER2 = width == 4 ? ECX : width == 2 ? CX : CL;
    total.COMMENT = INCREMENT_MOVED_OUT;
    erase(i);
    insert(loop.head, total);
    return true;
  }
  return false;
}

// A dot product (only under /unsafe, since the sum is then kept to the
// coprocessor's precision rather than rounded to its variable's at every
// trip): FLD x, FMUL y, FADD s, FSTP s, WAIT becomes FLD s before the loop,
// FLD x, FMUL y, FADDP in it and FSTP s after it.
bool Rewriter::keep_dot_product(Loop loop) {
  if (!OPTIONS.unsafe || loop.inner_jump) return false;
  std::vector<Index> work;
  for (Index i = loop.head + 1; i < loop.end; ++i) {
    const InstructionSlot& slot = at(i);
    if (is_marker(slot)) continue;
    const bool register_step = (slot.SLOT_KIND == REGISTER_SLOT || slot.SLOT_KIND == REGISTER_REGISTER_SLOT ||
                                slot.SLOT_KIND == REGISTER_MEMORY_SLOT) &&
                               (slot.OPCODE == op::INC || slot.OPCODE == op::DEC || slot.OPCODE == op::ADD ||
                                slot.OPCODE == op::SUB);
    if (register_step) continue;
    work.push_back(i);
  }
  if (work.size() != 5) return false;
  InstructionSlot& element = at(work[0]);
  InstructionSlot& product = at(work[1]);
  InstructionSlot& sum = at(work[2]);
  const InstructionSlot& store = at(work[3]);
  const bool single = element.OPCODE == op::FLD;
  if (element.SLOT_KIND != MEMORY_SLOT || product.SLOT_KIND != MEMORY_SLOT || sum.SLOT_KIND != MEMORY_SLOT ||
      store.SLOT_KIND != MEMORY_SLOT)
    return false;
  if (element.OPCODE != (single ? op::FLD : op::DFLD) || product.OPCODE != (single ? op::FMUL : op::DFMUL) ||
      sum.OPCODE != (single ? op::FADD : op::DFADD) || store.OPCODE != (single ? op::FSTP : op::DFSTP))
    return false;
  if (work[4] != work[3] + 1 || at(work[4]).OPCODE != op::WAIT || at(work[4]).SLOT_KIND != NO_OPERAND_SLOT) return false;
  // The elements are other storage than the sum (through registers, other
  // operands: /unsafe takes dummy arguments not to overlap).
  if (!same_operand(sum, store) || same_operand(element, sum) || same_operand(product, sum)) return false;
  if (sum.SYMBOL != EMIT.REGISTER_INDIRECT_ENTRY && (same_storage(element, sum) || same_storage(product, sum)))
    return false;
  if (changed_in(loop.head + 1, loop.end, store.OPERANDS.BASE) || changed_in(loop.head + 1, loop.end, store.OPERANDS.INDEX))
    return false;
  // The register steps between them must not read the sum either.
  for (Index i = loop.head + 1; i < loop.end; ++i)
    if (std::find(work.begin(), work.end(), i) == work.end() && at(i).SYMBOL && same_operand(at(i), store)) return false;
  for (Index i : work)
    if (!changeable(i)) return false;
  InstructionSlot accumulator = store;
  accumulator.SERIAL = 0;
  accumulator.OPCODE = single ? op::FLD : op::DFLD;
  accumulator.COMMENT = DOT_PRODUCT_LOADED;
  InstructionSlot saved = store;
  saved.COMMENT = DOT_PRODUCT_SAVED;
  const InstructionSlot wait = at(work[4]);
  InstructionSlot& add = sum;
  add = InstructionSlot{};
  add.SLOT_KIND = X87_SLOT;
  add.OPCODE = op::FADDP;
  add.REGISTER1 = 1 + 25;
  add.REGISTER2 = 0 + 25;
  add.COMMENT = DOT_PRODUCT_ACCUMULATED;
  // The store and its WAIT go behind the closing jump.
  erase(work[4]);
  erase(work[3]);
  loop.end -= 2;
  insert(loop.end + 1, saved);
  insert(loop.end + 2, wait);
  hoist_new(loop, accumulator);
  return true;
}

// ---- Local rewrites --------------------------------------------------------------

// A jump to a label that follows it with only marks and other labels between.
void Rewriter::remove_jumps_to_next_label() {
  for (Index i = 0; i < size(); ++i) {
    if (!is_label_jump(at(i)) || !changeable(i)) continue;
    for (Index j = i + 1; j < size(); ++j) {
      const InstructionSlot& slot = at(j);
      if (is_label_slot(slot) && slot.SYMBOL == at(i).SYMBOL) {
        erase(i--);
        break;
      }
      if (!is_marker(slot) && !is_label_slot(slot)) break;
    }
  }
}

// Floating arithmetic with a literal that leaves the value as it is
// (times or divided by 1.0, minus +0.0, plus -0.0) is dropped; times or
// divided by -1.0 is a change of sign. x + (+0.0) is not dropped: it turns
// -0.0 into +0.0.
void Rewriter::rewrite_literal_arithmetic() {
  for (Index i = 0; i < size(); ++i) {
    InstructionSlot& slot = at(i);
    if (slot.SLOT_KIND != MEMORY_SLOT || kind_of(slot.SYMBOL) != LITERAL_KIND || slot.TEMPORARY) continue;
    const std::int32_t op = slot.OPCODE;
    const bool single = op == op::FMUL || op == op::FDIV || op == op::FADD || op == op::FSUB;
    const bool twice = op == op::DFMUL || op == op::DFDIV || op == op::DFADD || op == op::DFSUB;
    if (!single && !twice) continue;
    const std::uint32_t type = SYMBOL_TYPE(*slot.SYMBOL);
    if (type != (single ? R4TYPE : R8TYPE) || slot.OPERANDS.DISPLACEMENT || slot.OPERANDS.BASE || slot.OPERANDS.INDEX)
      continue;
    const double value = LITERAL_VALUE_AS_DOUBLE(*slot.SYMBOL);
    const bool negative = std::signbit(value);
    const bool scales = op == op::FMUL || op == op::DFMUL || op == op::FDIV || op == op::DFDIV;
    const bool adds = op == op::FADD || op == op::DFADD;
    if (!changeable(i)) continue;
    if ((scales && value == 1.0) || (!scales && value == 0.0 && negative == adds)) {
      erase(i--);
    } else if (scales && value == -1.0) {
      const char* comment = slot.COMMENT;
      const std::uint32_t serial = slot.SERIAL;
      slot = InstructionSlot{};
      slot.SLOT_KIND = NO_OPERAND_SLOT;
      slot.OPCODE = op::FCHS;
      slot.COMMENT = comment;
      slot.SERIAL = serial;
    }
  }
}

// MOV r,r.
void Rewriter::remove_register_self_moves() {
  for (Index i = 0; i < size(); ++i) {
    const InstructionSlot& slot = at(i);
    if (slot.SLOT_KIND == REGISTER_REGISTER_SLOT && slot.OPCODE == op::MOV && slot.REGISTER1 == slot.REGISTER2 &&
        changeable(i))
      erase(i--);
  }
}

// INC r, NEG r is NOT r, when no one reads the flags NEG set.
void Rewriter::increment_and_negate() {
  for (Index i = 0; i + 1 < size(); ++i) {
    InstructionSlot& first = at(i);
    InstructionSlot& second = at(i + 1);
    if (first.SLOT_KIND != REGISTER_SLOT || second.SLOT_KIND != REGISTER_SLOT || first.OPCODE != op::INC ||
        second.OPCODE != op::NEG || first.REGISTER1 != second.REGISTER1)
      continue;
    if (!changeable(i) || !changeable(i + 1) || !flags_dead_after(q, i + 1, ALL_FLAGS)) continue;
    second.OPCODE = NOT;
    erase(i);
  }
}

// SHL r,k (k 1-3) then ADD r,x is LEA r,[x + r*2^k], when no one
// reads the flags ADD set. ADD r,r is left alone (it would double r once more).
void Rewriter::shift_and_add() {
  for (Index i = 0; i + 1 < size(); ++i) {
    const InstructionSlot& shift = at(i);
    const InstructionSlot& add = at(i + 1);
    if (shift.SLOT_KIND != SHIFT_SLOT || shift.OPCODE != op::SHL || shift.SYMBOL) continue;
    const std::int32_t reg = shift.OPERANDS.BASE;
    const std::int32_t count = shift.REGISTER2;
    if (reg < EAX || reg > EDI || reg == ESP || count < 1 || count > 3) continue;
    if (add.SLOT_KIND != REGISTER_REGISTER_SLOT || add.OPCODE != op::ADD || add.REGISTER1 != reg) continue;
    const bool immediate = add.REGISTER2 == IMMEDIATE_OPERAND;
    if (immediate ? (add.OPERANDS.KEEP_IMM32_FLAG || add.OPERANDS.RELOCATED_FLAG)
                  : (add.REGISTER2 < EAX || add.REGISTER2 > EDI || add.REGISTER2 == reg))
      continue;
    if (!changeable(i) || !changeable(i + 1) || !flags_dead_after(q, i + 1, ALL_FLAGS)) continue;
    InstructionSlot lea = immediate ? address_slot(reg, 0, reg, count, add.OPERANDS.IMMEDIATE)
                                    : address_slot(reg, add.REGISTER2, reg, count, 0);
    lea.COMMENT = add.COMMENT ? add.COMMENT : shift.COMMENT;
    at(i + 1) = lea;
    erase(i);
  }
}

// The two or three jumps of an arithmetic IF to user labels, when
// the code behind them places one of their labels: the jumps to it are
// dropped where every outcome of the comparison still goes where it went.
// And the OR r,r in front of them goes when an ADD or SUB of r set the same
// flags that the remaining jumps read.
void Rewriter::arithmetic_if_jumps() {
  if (!EMIT.ARITHMETIC_IF_SEEN) return;
  auto user_jump = [&](Index i) {
    return i < size() && is_label_jump(at(i)) && static_cast<std::int32_t>(at(i).SYMBOL->NAME) <= LAST_USER_LABEL;
  };
  // The comparison outcomes (less, equal, greater) a jump takes.
  auto outcomes = [](std::int32_t op) -> unsigned {
    switch (op) {
      case op::JL: return 1;
      case op::JLE: return 3;
      case op::JE: case JZ: return 2;
      case op::JGE: return 6;
      case op::JG: return 4;
      case op::JNE: return 5;
      case op::JMP: return 7;
      default: return 0;
    }
  };
  // Where a group sends every combination of the six flags: the index of the
  // first jump taken, or the group's end.
  auto destinations = [&](const std::vector<Index>& group, const SYMBOL_ENTRY* fall) {
    std::array<const SYMBOL_ENTRY*, 64> where{};
    for (std::uint32_t flags = 0; flags < 64; ++flags) {
      where[flags] = fall;
      for (Index j : group) {
        const InstructionSlot& jump = at(j);
        bool taken = jump.OPCODE == op::JMP;
        if (!taken) {
          const std::uint8_t code = OPCODE_LOW_BYTE(jump.OPCODE);
          const bool cf = flags & CF, pf = flags & PF, zf = flags & ZF, sf = flags & SF, of = flags & OF;
          const bool conditions[8] = {of, cf, zf, cf || zf, sf, pf, sf != of, zf || sf != of};
          taken = conditions[(code & 0xF) >> 1] != bool(code & 1);
        }
        if (taken) {
          where[flags] = jump.SYMBOL;
          break;
        }
      }
    }
    return where;
  };
  for (Index i = 0; i < size(); ++i) {
    if (!user_jump(i) || !user_jump(i + 1)) continue;
    std::vector<Index> group = {i, i + 1};
    if (user_jump(i + 2)) group.push_back(i + 2);
    unsigned covered = 0;
    for (Index j : group) covered |= outcomes(at(j).OPCODE);
    const Index after = group.back() + 1;
    if (covered != 7) {
      i = after - 1;
      continue;
    }
    Index next = after;
    while (next < size() && is_marker(at(next))) ++next;
    if (next < size() && is_label_slot(at(next))) {
      const SYMBOL_ENTRY* fall = at(next).SYMBOL;
      std::vector<Index> kept;
      for (Index j : group)
        if (at(j).SYMBOL != fall || !changeable(j)) kept.push_back(j);
      if (kept.size() < group.size() && destinations(group, fall) == destinations(kept, fall)) {
        for (Index k = static_cast<Index>(group.size()); k-- > 0;)
          if (std::find(kept.begin(), kept.end(), group[static_cast<std::size_t>(k)]) == kept.end())
            erase(group[static_cast<std::size_t>(k)]);
        group.clear();
        for (Index j = i; j < i + static_cast<Index>(kept.size()); ++j) group.push_back(j);
      }
    }
    std::uint32_t read = 0;
    for (Index j : group) read |= flags_read(at(j));
    if (i >= 2 && !group.empty() && !(read & (CF | OF | AF))) {
      const InstructionSlot& test = at(i - 1);
      const InstructionSlot& arithmetic = at(i - 2);
      const bool or_self = test.SLOT_KIND == REGISTER_REGISTER_SLOT && (test.OPCODE == op::OR || test.OPCODE == op::ORH) &&
                           test.REGISTER1 == test.REGISTER2;
      const bool sets = (arithmetic.SLOT_KIND == REGISTER_REGISTER_SLOT || arithmetic.SLOT_KIND == REGISTER_MEMORY_SLOT) &&
                        (arithmetic.OPCODE == (test.OPCODE == op::OR ? op::ADD : op::ADDH) ||
                         arithmetic.OPCODE == (test.OPCODE == op::OR ? op::SUB : op::SUBH)) &&
                        arithmetic.REGISTER1 == test.REGISTER1;
      if (or_self && sets && changeable(i - 1)) {
        erase(i - 1);
        --i;
      }
    }
    i += static_cast<Index>(group.size()) - 1;
  }
}

// A jump to a label whose code is a JMP goes straight to that
// JMP's target. The label reached keeps its entry to the end of the unit.
void Rewriter::thread_jumps() {
  constexpr int LIMIT = 1000;
  for (Index i = 0; i < size(); ++i) {
    if (!is_label_jump(at(i))) continue;
    for (int round = 0; round < LIMIT; ++round) {
      const SYMBOL_ENTRY* target = at(i).SYMBOL;
      const Index placed = placement_of(q, target);
      if (placed < 0) break;
      Index next = placed + 1;
      while (next < size() && is_marker(at(next))) ++next;
      if (next >= size() || next == i || !is_label_jump(at(next)) || at(next).OPCODE != op::JMP) break;
      SYMBOL_ENTRY* final_label = at(next).SYMBOL;
      if (final_label == target) break;
      at(i).SYMBOL = final_label;
      at(i).LABEL_NUMBER = static_cast<std::int32_t>(final_label->NAME);
      at(i).OPERANDS.LOOP_CLOSE_FLAG = 0;
      final_label->H3 |= LABEL_KEPT_BY_OPTIMISER;
    }
  }
}

void Rewriter::run() {
  for_each_loop(&Rewriter::hoist_address_load);
  for_each_loop(&Rewriter::keep_variable_in_register);
  for_each_loop(&Rewriter::move_increment_out);
  for_each_loop(&Rewriter::keep_dot_product);
  remove_jumps_to_next_label();
  rewrite_literal_arithmetic();
  remove_register_self_moves();
  increment_and_negate();
  shift_and_add();
  arithmetic_if_jumps();
  thread_jumps();
}

}  // namespace

void REWRITE_QUEUED_CODE(std::vector<InstructionSlot>& slots, const std::vector<std::uint32_t>& pinned) {
  if (EMIT.PEEPHOLE_REWRITES_ON) Rewriter(slots, pinned).run();
}

}  // namespace korvo
