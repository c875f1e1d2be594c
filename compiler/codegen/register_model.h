// The register and x87-stack model: what each general register and x87
// stack slot holds while code is generated, and every operation that
// allocates, frees, spills, locks, resets or dumps registers.
//
// Registers are REGISTER_NUMBERs: 1-8 EAX ... EDI, 9-16 AX ... DI, 17-24
// AL CL DL BL AH CH DH BH (model slots 0-7), 25-32 ST0-ST7 (slots 8-15).
// A phantom is an x87 value whose popping store has been emitted: it is no
// longer on the real stack, but its slot stays until the store is made
// non-popping again (REALISE_PHANTOM_REGISTER) or the slot is cleared.
// Phantoms only ever lie below every real value, so a real value's slot
// gives its true ST(i).
#pragma once

#include <cstdint>

#include "compiler/driver/symbol_entry.h"

namespace korvo {

inline constexpr std::int32_t ST0 = 25;
inline constexpr std::int32_t FIRST_X87_SLOT = 8;
// An x87 slot's auxiliary word with this bit holds the peephole queue's
// position of the popping store that ended its phantom value; without it,
// the store's code location.
inline constexpr std::uint32_t QUEUED_POSITION = 0x80000000u;

// Register numbers and model slots.
std::int32_t SLOT_OF_REGISTER(std::int32_t reg);
// The register of a slot in the form of a type: slot + 1, plus 8 for
// INTEGER*2 and LOGICAL*2, plus 16 for 1-byte and floating types.
std::int32_t REGISTER_OF_SLOT(std::int32_t slot, std::uint32_t type);
// The form of a general register (any of its numbers) for a type.
std::int32_t REGISTER_IN_TYPE(std::int32_t reg, std::uint32_t type);
std::int32_t REGISTER_32(std::int32_t reg);
bool IS_FLOATING_TYPE(std::uint32_t type);
// REAL*4 and COMPLEX*8 (single precision, parts of 4 bytes) against REAL*8
// and COMPLEX*16.
inline bool SINGLE_PRECISION(std::uint32_t type) { return type == R4TYPE || type == C8TYPE; }
inline std::int32_t PART_SIZE(std::uint32_t type) { return SINGLE_PRECISION(type) ? 4 : 8; }
bool IS_X87_REGISTER(std::int32_t reg);

// A value temporary whose value is only in a register: its use count is
// above 0 and it has no frame slot yet.
bool LIVE_UNSTORED_TEMPORARY(const SYMBOL_ENTRY* entry);
bool IS_PHANTOM(std::int32_t slot);

// Allocation: a general register by the candidate order, the result
// register of a type (RESULT_REGISTER; ST0 for floating types, the caller
// loads it and pushes the model), byte registers, and the reverse order.
std::int32_t ALLOCATE_REGISTER();
std::int32_t ALLOCATE_BYTE_REGISTER();
std::int32_t ALLOCATE_REGISTER_REVERSE();
void ALLOCATE_RESULT_REGISTER(std::uint32_t type);

// Empties a register's slot, storing a live unstored value temporary first.
void FREE_REGISTER(std::int32_t reg);
void LOCK_REGISTER(std::int32_t reg);
void UNLOCK_REGISTER(std::int32_t reg);
void FREE_AND_LOCK_REGISTER(std::int32_t reg);
void FREE_ALL_REGISTERS();
void FREE_INTEGER_REGISTERS();
// Stores every live temporary in an unlocked register and keeps it there
// as well; then flushes the x87 stack.
void SAVE_LIVE_TEMPORARIES();
void STORE_TEMPORARY_COPY(SYMBOL_ENTRY& entry);

// The x87 stack.
void PUSH_80287_STACK();
void POP_80287_STACK();
void MAKE_ROOM_ON_X87_STACK();
void FREE_X87_TOP_FOR_RESULT();
// ST0 is about to leave the x87 stack, taken by a routine or by a popping
// store: a value temporary there that later uses of a shared record still
// need is stored into its frame slot first (FST), so that those uses read
// it from memory. The model is left as it is.
void KEEP_X87_TOP_FOR_LATER_USES();
void FLUSH_80287_STACK();
void FLUSH_80287_STACK_FROM(std::int32_t reg);
// Right after a popping store of ST0: keeps the value as a phantom (0) or
// pops the model (1).
std::int32_t PHANTOM_REGISTER();
// Turns the phantom in `reg` back into a real value; answers its register.
std::int32_t REALISE_PHANTOM_REGISTER(std::int32_t reg);
void DROP_PHANTOM_REGISTERS();

void RESET_REGISTER_MODEL();
void RESET_REGS_AT_LABEL(Word* snapshot, std::int32_t keep_registers);
// Whether a register is known to hold the variable's value.
bool HELD_IN_REGISTER(const SYMBOL_ENTRY& variable);
// A value that a loop keeps in a register (a loop temporary of a negative
// number) is always in that register: the model names it its holder again,
// whatever a label or a handler made the model forget.
void RECALL_LOOP_REGISTER(const SYMBOL_ENTRY* value);

}  // namespace korvo
