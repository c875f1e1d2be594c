// The code generator's region of the compiler state. CodegenBlock holds
// what is saved after option reading and restored before every later source
// file; CodegenRegion adds run-lived words and work storage.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "compiler/codegen/loop_optimiser.h"
#include "compiler/driver/symbol_entry.h"
#include "compiler/driver/word.h"

namespace korvo {

// What each register holds during code generation: slots 0-7 the general
// registers EAX to EDI, slots 8-15 the x87 stack (slot 8 is ST0).
struct RegisterModel {
  std::array<SYMBOL_ENTRY*, 16> GRINF{};   // the entry whose value the register holds
  std::array<SYMBOL_ENTRY*, 16> GRINF1{};  // another entry whose value it also holds
  // General slots: 1 when a 1- or 2-byte value has been sign-extended to 32
  // bits in place. x87 slots: 0 for a real value; otherwise the value is a
  // phantom and this is where its popping store was emitted (bit 31: the
  // index of its peephole slot; else its code location).
  std::array<std::int32_t, 16> GRAUXINF{};
  std::array<std::int32_t, 16> LOCK_COUNT{};
};

// What a statement compiler asks of GENERATE_TREE_CODE.
struct CodegenRequest {
  std::int32_t JUMP_MODE = 0;              // a conditional jump instead of a value
  SYMBOL_ENTRY* JUMP_LABEL = nullptr;      // its target; taken and cleared on entry
  std::int32_t JUMP_SENSE = 0;             // 1: jump when the condition is false
  SYMBOL_ENTRY* RETURNED_LABEL = nullptr;  // the label made when none was given
  std::int32_t ARITHMETIC_IF = 0;
  std::array<SYMBOL_ENTRY*, 3> ARITHMETIC_IF_LABELS{};  // negative, zero, positive
  std::int32_t VALUE = 0;                               // the value-request word: the root's value in EAX
  std::int32_t IO_CALL = 0;  // an input/output call: its LABEL operands are addresses, not alternate returns
};

// The state of one GENERATE_TREE_CODE call that its record handlers share.
struct GeneratorState {
  Word* CURRENT_RECORD = nullptr;
  std::int32_t CURRENT_KIND = 0;
  SYMBOL_ENTRY* RECORD_JUMP_LABEL = nullptr;   // the current record jumps here; none: a value
  SYMBOL_ENTRY* OPERAND_JUMP_LABEL = nullptr;  // for the next EVALUATE_OPERAND
  std::int32_t DEPTH = 0;
  std::int32_t WANTED_REGISTER = -1;   // -1 any; else the 32-bit register for the next FETCH_VALUE
  std::int32_t EXTEND_TO_32 = 0;       // the next fetch widens a 1- or 2-byte integer to 32 bits
  std::int32_t EXTEND_BYTE_TO_16 = 0;  // ... or a 1-byte integer to 16 bits
  std::int32_t LOCKED_SOURCE_ALLOWED = 1;
  std::int32_t CSTRING_LITERAL = 0;       // the next CHARACTER constant gets a NUL
  SYMBOL_ENTRY* LENGTH_SYMBOL = nullptr;  // the length of the CHARACTER operand evaluated last
  SYMBOL_ENTRY* STATEMENT_TARGET = nullptr;
  std::int32_t IN_MULTIPLE_RECORD = 0;
  Word* SOURCE_RECORD = nullptr;   // the assignment's right side, while it may store directly
  Word* TARGET_OPERAND = nullptr;  // the assignment's left side
  std::uint32_t ASSIGNMENT_TYPE = 0;
  Word* RESULT_OPERAND = nullptr;  // where a record that builds its value in memory puts it
  std::int32_t STORED_DIRECTLY = 0;
  std::int32_t X87_COPY = 0;  // take a copy of a value found below ST0 instead of exchanging
  std::int32_t CHECKING = 0;  // run-time checks are generated
  SYMBOL_ENTRY* PENDING_LABEL = nullptr;
  std::int32_t MARK_TEMPORARY = 0;        // the next record value temporary gets H4 = 1
  std::int32_t CONTAINS_CALL = 0;         // the tree calls a routine
  std::int32_t PRE_EVALUATION_LIST = 0;   // pool index of its 0 word; 0: none
  std::int32_t PRE_EVALUATION_COUNT = 0;  // records listed after it
  std::int32_t STOPPED = 0;               // the statement's code was abandoned after an error
  std::int32_t ENDED = 0;                 // a statement record has ended the statement
  SYMBOL_ENTRY* STACK_MARK = nullptr;     // ESP before the statement's run-time sized temporaries
};

struct CodegenBlock {
  std::int32_t OPTIMISATION_PASS = 0;  // 0 none, 1 analysis, 2 code of an optimised unit
  std::int32_t HOIST_SLOT_OFFSET = 12;  // of the last slot given out in the loop optimiser's arrays
  Word PASS_ONE_EXTRA = 0;              // the loop optimiser's word of the statement replayed last
  RegisterModel REGISTER_MODEL;
};

// A value temporary of the unit's list, and a frame slot for temporaries.
struct TemporaryNode {
  TemporaryNode* NEXT;
  SYMBOL_ENTRY* ENTRY;
};
struct TemporarySlotNode {
  TemporarySlotNode* NEXT;
  std::uint32_t OFFSET;  // bit 31: in use; bits 0-30 the frame offset
  std::int32_t SIZE;
};
inline constexpr std::uint32_t SLOT_IN_USE = 0x80000000u;

struct CodegenRegion : CodegenBlock {
  CodegenRequest CODEGEN_REQUEST;
  GeneratorState GEN;

  // The register holding the value last computed: a REGISTER_NUMBER, 0
  // none, -1 no value (a store), else minus the entry whose memory holds it.
  Word RESULT_REGISTER = 0;
  std::int32_t STORE_WITHOUT_POP = 0;

  // The operand instructions: what they address and how.
  Word* TREE_OPERAND_CURSOR = nullptr;  // descriptor and value of an evaluated operand
  std::int32_t CURRENT_OPCODE = 0;
  std::int32_t OPERAND_DISPLACEMENT = 0;
  std::int32_t FORCE_MEMORY_OPERAND = 0;
  std::int32_t CHECK_OPERAND_ADDRESS = 0;
  std::int32_t OPERAND_IMMEDIATE = 0;
  std::int32_t LAST_INSTRUCTION_POSITION = 0;

  // Literals of the unit in 256 chains (linked through LINK).
  std::array<SYMBOL_ENTRY*, 256> LITERAL_TABLE{};
  std::int32_t LITERAL_POOL_INDEX = 0;    // a CHARACTER constant for FIND_LITERAL
  std::int32_t LITERAL_SIZE_REQUEST = 0;  // 1 or 2: enter an INTEGER*4 value at that size
  TemporaryNode* TEMPORARIES = nullptr;
  TemporarySlotNode* TEMPORARY_SLOTS = nullptr;

  // The unit's failure stubs: each run-time error code with its label, in
  // the order of first use.
  std::vector<std::int32_t> FAILURE_CODES;
  std::vector<SYMBOL_ENTRY*> FAILURE_LABELS;

  // Elements counted by the last SYMBOL_CHAR_LENGTH (1 for a scalar).
  std::int32_t ELEMENT_COUNT = 1;

  // The DO-loop optimiser's state of the unit.
  LoopOptimiserState LOOP_OPTIMISER;
};

}  // namespace korvo
