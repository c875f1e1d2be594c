// The peephole queue: instructions recorded as slots and encoded later, in
// order, by the encoder entries that recorded them.
//
// A slot keeps what its entry was given: the entry's arguments, the operand
// fields and the pending listing comment. A temporary operand keeps a copy
// of its entry, since the entry may be given to another value before the
// slot is encoded. The code generator may turn a queued popping store into
// its non-popping form (PEEPHOLE_SLOT_INSTRUCTION); the x87 slots of the
// register model that name a queued instruction follow it when the queue
// moves and get its code location when it is encoded.
#include "compiler/emit/peephole_queue.h"

#include <algorithm>
#include <cstdint>

#include "compiler/codegen/code_generator.h"
#include "compiler/codegen/codegen_state.h"
#include "compiler/codegen/neighbours.h"
#include "compiler/codegen/register_model.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/listing.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/buffers.h"
#include "compiler/emit/object_output.h"
#include "compiler/emit/emit_state.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/emit/peephole_rules.h"
#include "compiler/driver/reporter.h"

namespace korvo {
namespace {

// Half of it is encoded when the queue reaches this length.
constexpr std::size_t QUEUE_LIMIT = 80;

std::vector<InstructionSlot>& queue() { return EMIT.PEEPHOLE_QUEUE; }

bool is_temporary(const SYMBOL_ENTRY* symbol) {
  if (!symbol) return false;
  const std::int32_t kind = symbol->KIND & KIND_MASK;
  return kind == VALUE_TEMPORARY_KIND || kind == FREE_VALUE_TEMPORARY_KIND || kind == LOOP_TEMPORARY_KIND ||
         kind == NUMBERED_TEMPORARY_KIND;
}

// The slots whose symbol is a variable's storage (or its address).
bool has_memory_operand(std::int32_t kind) {
  return kind == MEMORY_SLOT || kind == MEMORY_REGISTER_SLOT || kind == REGISTER_MEMORY_SLOT ||
         kind == SHIFT_SLOT || kind == DOUBLE_SHIFT_SLOT || kind == PUSH_ADDRESS_SLOT || kind == DAC_SLOT;
}

// The x87 slots that name a queued instruction: `adjust` gives the new
// value for a position (1 being the queue's first slot).
template <class Adjust>
void adjust_queued_positions(Adjust adjust) {
  for (std::int32_t s = FIRST_X87_SLOT; s < 16; ++s) {
    auto& word = CODEGEN.REGISTER_MODEL.GRAUXINF[static_cast<std::size_t>(s)];
    const auto value = static_cast<std::uint32_t>(word);
    if (value & QUEUED_POSITION) word = adjust(static_cast<std::int32_t>(value & ~QUEUED_POSITION));
  }
}

void list_mark(const InstructionSlot& slot) {
  switch (slot.REGISTER1) {
    case SOURCE_LINE_MARK:
      EMIT_SOURCE_LINE_MARK(slot.REGISTER2);
      break;
    case LOCKING_REGISTER_MARK:
      EMIT_LOCKING_MARK(slot.REGISTER2);
      break;
    default:
      break;
  }
}

// A compiler-made label that jumps reached before it was placed is done
// with once placed: its entry may serve a new label, unless a rewritten jump
// still goes to it.
void place_label(SYMBOL_ENTRY& label) {
  const bool forward_references = label.H5 != 0;
  PLACE_QUEUED_LABEL(label);
  if (static_cast<std::int32_t>(label.NAME) >= FIRST_GENERATED_LABEL && forward_references &&
      !(label.H3 & LABEL_KEPT_BY_OPTIMISER))
    label.KIND = FREE_LABEL_KIND;
}

// The register model's x87 slots that name queued instructions, by serial,
// so that the rewrites may move the instructions.
std::vector<std::uint32_t> pinned_serials() {
  std::vector<std::uint32_t> serials;
  adjust_queued_positions([&](std::int32_t position) {
    serials.push_back(queue().at(static_cast<std::size_t>(position - 1)).SERIAL);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(position) | QUEUED_POSITION);
  });
  return serials;
}

void renumber_pinned(const std::vector<std::uint32_t>& serials) {
  std::size_t next = 0;
  adjust_queued_positions([&](std::int32_t) {
    const std::uint32_t serial = serials[next++];
    const auto& slots = queue();
    const auto found = std::find_if(slots.begin(), slots.end(), [&](const InstructionSlot& s) { return s.SERIAL == serial; });
    const auto position = static_cast<std::int32_t>(found - slots.begin() + 1);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(position) | QUEUED_POSITION);
  });
}

// One slot encoded by the entry that recorded it.
void encode(InstructionSlot& slot) {
  EMIT.OPERANDS = slot.OPERANDS;
  EMIT.LISTING_COMMENT = slot.COMMENT;
  SYMBOL_ENTRY* symbol = slot.TEMPORARY ? &slot.TEMPORARY_ENTRY : slot.SYMBOL;
  const std::int32_t op = slot.OPCODE;
  const std::int32_t r1 = slot.REGISTER1;
  const std::int32_t r2 = slot.REGISTER2;
  switch (slot.SLOT_KIND) {
    case MEMORY_SLOT: EMIT_OP_MEM(op, symbol); break;
    case REGISTER_SLOT: EMIT_OP_MEM(op, nullptr); break;
    case REGISTER_REGISTER_SLOT:
      if (slot.LOAD_FORM) {
        EMIT.OPERANDS.BASE = r2;
        EMIT_OP_REG_MEM(op, nullptr, r1);
      } else {
        EMIT_OP_REG_REG(op, r1, r2);
      }
      break;
    case MEMORY_REGISTER_SLOT: EMIT_OP_MEM_REG(op, symbol, r2); break;
    case REGISTER_MEMORY_SLOT: EMIT_OP_REG_MEM(op, symbol, r1); break;
    case DD_SLOT: EMIT_DD(r1); break;
    case DB_SLOT: EMIT_DB(r1); break;
    case DW_SLOT: EMIT_DW(r1); break;
    case CALL_SLOT: EMIT_CALL(symbol); break;
    case PUSH_ADDRESS_SLOT: EMIT_PUSH_ADDRESS(symbol); break;
    case SET_ROUNDING_SLOT: EMIT_SET_ROUNDING(r1); break;
    case INT_SLOT: EMIT_INT(r1); break;
    case X87_SLOT: EMIT_X87_ST_ST(op, r1 - 25, r2 - 25); break;
    case WEITEK_REGISTER_REGISTER_SLOT: EMIT_WEITEK_REG_REG(op, r1, r2); break;
    case WEITEK_REGISTER_CPU_SLOT: EMIT_WEITEK_REG_CPU(op, r1, r2); break;
    case WEITEK_CPU_SLOT: EMIT_WEITEK_CPU(op, r1); break;
    case WEITEK_REGISTER_SLOT: EMIT_WEITEK_REG(op, r1); break;
    case NO_OPERAND_SLOT: EMIT_OP(op); break;
    case DAC_SLOT: EMIT_DAC(symbol); break;
    case JUMP_SLOT:
      // The label entry must still be the label the jump was made for.
      if (slot.LABEL_NUMBER && static_cast<std::int32_t>(symbol->NAME) != slot.LABEL_NUMBER) {
        REPORT_ERROR(PASS_TWO_FAILURE);
        break;
      }
      EMIT_JUMP_TO_LABEL(op, symbol);
      break;
    case SHIFT_SLOT: EMIT_SHIFT(op, symbol, r2); break;
    case DOUBLE_SHIFT_SLOT: EMIT_DOUBLE_SHIFT(op, symbol, r2, slot.OPERANDS.IMMEDIATE); break;
    case MARK_SLOT: list_mark(slot); break;
    case LABEL_SLOT: place_label(*slot.SYMBOL); break;
    default: break;
  }
}

}  // namespace

void QUEUE_INSTRUCTION(std::int32_t slot_kind, std::int32_t op, SYMBOL_ENTRY* symbol, std::int32_t register1,
                       std::int32_t register2) {
  InstructionSlot slot;
  slot.SLOT_KIND = slot_kind;
  slot.OPCODE = op;
  slot.SYMBOL = symbol;
  slot.REGISTER1 = register1;
  slot.REGISTER2 = register2;
  slot.OPERANDS = EMIT.OPERANDS;
  slot.COMMENT = EMIT.LISTING_COMMENT;
  slot.LOAD_FORM = EMIT.QUEUED_LOAD_FORM != 0;
  slot.SERIAL = EMIT.NEXT_SLOT_SERIAL++;
  if (slot_kind == JUMP_SLOT && symbol && (symbol->KIND & KIND_MASK) == LABEL_KIND)
    slot.LABEL_NUMBER = static_cast<std::int32_t>(symbol->NAME);
  if (symbol && has_memory_operand(slot_kind)) {
    // Storage is given now, as encoding it would; a temporary is kept as
    // it stands.
    if (ADDRESS_UNASSIGNED(symbol->ADDRESS) && SYMBOL_USAGE(*symbol) != EXTERNAL_USAGE &&
        SYMBOL_USAGE(*symbol) != EXTERNAL_FUNCTION_USAGE && (symbol->KIND & KIND_MASK) != LABEL_KIND)
      ALLOCATE_STORAGE(*symbol);
    if (is_temporary(symbol)) {
      slot.TEMPORARY = true;
      slot.TEMPORARY_ENTRY = *symbol;
    }
  }
  queue().push_back(slot);
  if (queue().size() >= QUEUE_LIMIT) PEEPHOLE_OPTIMISER(static_cast<std::int32_t>(QUEUE_LIMIT / 2), 0);
}

void PEEPHOLE_OPTIMISER(std::int32_t count, std::int32_t flush) {
  std::vector<InstructionSlot>& slots = queue();
  if (slots.empty()) return;
  // Every slot on a flush; the rewrites may add slots after the first n.
  const std::size_t wanted = flush || count <= 0 ? SIZE_MAX : static_cast<std::size_t>(count);
  // The encoder entries run with the queue off; the statement being
  // compiled keeps its label and current symbol.
  const std::int32_t queue_on = EMIT.PEEPHOLE_QUEUE_ON;
  SYMBOL_ENTRY* const current = DRIVER.CURRENT_SYMBOL;
  const std::int32_t was_new = DRIVER.SYMBOL_WAS_NEW;
  SYMBOL_ENTRY* const statement_label = DRIVER.CURRENT_STATEMENT_LABEL;
  const OperandFields operands = EMIT.OPERANDS;
  const char* const comment = EMIT.LISTING_COMMENT;
  EMIT.PEEPHOLE_QUEUE_ON = 0;
  EMIT.PEEPHOLE_REEMITTING = 1;
  if (EMIT.CODE_LISTING_ON) {
    LIST_PUT_TEXT("              Peep hole optimiser entered");
    LIST_WRITE_LINE();
  }
  const std::vector<std::uint32_t> pinned = pinned_serials();
  REWRITE_QUEUED_CODE(slots, pinned);
  renumber_pinned(pinned);
  const std::size_t n = std::min(wanted, slots.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t location = EMIT.CODE_BUFFER.LOCATION;
    encode(slots[i]);
    // An x87 slot that names this instruction now names its code.
    const auto position = static_cast<std::int32_t>(i + 1);
    adjust_queued_positions([&](std::int32_t queued) {
      return queued == position ? location : static_cast<std::int32_t>(static_cast<std::uint32_t>(queued) | QUEUED_POSITION);
    });
  }
  if (EMIT.CODE_LISTING_ON) {
    LIST_PUT_TEXT("              Peep hole optimiser exited");
    LIST_WRITE_LINE();
  }
  slots.erase(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(n));
  const auto moved = static_cast<std::int32_t>(n);
  adjust_queued_positions([moved](std::int32_t queued) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(queued - moved) | QUEUED_POSITION);
  });
  EMIT.PEEPHOLE_REEMITTING = 0;
  EMIT.PEEPHOLE_QUEUE_ON = queue_on;
  EMIT.OPERANDS = operands;
  EMIT.LISTING_COMMENT = comment;
  DRIVER.CURRENT_SYMBOL = current;
  DRIVER.SYMBOL_WAS_NEW = was_new;
  DRIVER.CURRENT_STATEMENT_LABEL = statement_label;
}

std::int32_t PEEPHOLE_SLOT_COUNT() { return static_cast<std::int32_t>(queue().size()); }

std::int32_t& PEEPHOLE_SLOT_INSTRUCTION(std::int32_t index) {
  return queue().at(static_cast<std::size_t>(index - 1)).OPCODE;
}

}  // namespace korvo
