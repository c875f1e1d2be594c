// The expression parser's two stacks. They live at the end of the tree
// heap and grow down in frames of three words: frame k holds operator
// entry k in its last word and operand entry k (descriptor, value) in its
// first two. TREE_HEAP_LIMIT follows the lowest frame in use, so that a
// record reaching the stacks is the fatal message 10.
#pragma once

#include <cstdint>

#include "compiler/driver/compiler_state.h"
#include "compiler/expr/tree_building.h"

namespace korvo {

// Operator entries: the operator code in bits 0-14; on a bracket, bit 15
// when it was opened inside an argument list.
inline constexpr Word OPERATOR_CODE_BITS = 0x7FFF;
inline constexpr Word OPENED_IN_ARGUMENT_LIST = 0x8000;

inline Word* STACK_BASE() { return DRIVER.TREE_HEAP + TREE_HEAP_WORDS; }
inline Word& OPERATOR_SLOT(std::int32_t k) { return STACK_BASE()[-1 - 3 * k]; }
inline Word* OPERAND_ENTRY(std::int32_t k) { return STACK_BASE() - 3 - 3 * k; }

// Keeps TREE_HEAP_LIMIT below the frames in use and the next free ones.
void UPDATE_STACK_LIMIT();

inline Word* TOP_OPERAND() { return OPERAND_ENTRY(EXPR.OPERAND_TOP - 1); }
// The entry just popped, still readable below the top.
inline Word* POPPED_OPERAND() { return OPERAND_ENTRY(EXPR.OPERAND_TOP); }
void PUSH_OPERAND(Word descriptor, Word value);
inline void POP_OPERAND() { --EXPR.OPERAND_TOP; }

inline std::int32_t TOP_OPERATOR() {
  return static_cast<std::int32_t>(OPERATOR_SLOT(EXPR.OPERATOR_TOP - 1) & OPERATOR_CODE_BITS);
}
void PUSH_OPERATOR(Word entry);
inline void POP_OPERATOR() { --EXPR.OPERATOR_TOP; }

// Gives back the two link words that the parser reserved for a record that
// was not needed.
inline void RELEASE_RESERVED_RECORD() { DRIVER.TREE_HEAP_TOP = EXPR.CURRENT_RECORD - 2; }

}  // namespace korvo
