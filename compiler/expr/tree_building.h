// Helpers that the parts of the expression trees share: the tree heap top,
// values in the constant pool and the constant accumulator, and the small
// record shapes that several parts build.
#pragma once

#include <cstdint>
#include <cstring>

#include "compiler/driver/compiler_state.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/tree_records.h"

namespace korvo {

inline constexpr std::int32_t STACK_OVERFLOW_MESSAGE = 10;  // fatal: heap, stacks or pool full

// The heap top moves to `end`; reaching the parser's stacks is fatal.
void SET_TREE_HEAP_TOP(Word* end);
// Reserves and clears the two link words of a record at the heap top and
// answers the address of its header word (not yet reserved).
Word* BEGIN_TREE_RECORD();
// The heap top moves to the end of `record` with n triples.
void END_TREE_RECORD(Word* record, std::int32_t n);
// A new record of n triples with its header and count word set and the
// triples cleared.
Word* MAKE_TREE_RECORD(std::uint32_t type, std::int32_t kind, std::int32_t n);

inline void SET_OPERAND_COUNT(Word* record, std::int32_t n) { record[1] = COUNT_WORD(n); }
// Removes triple i; the later triples move down.
void REMOVE_TRIPLE(Word* record, std::int32_t i);

// Pool words hold 32 bits each, whatever the width of a Word.
inline std::uint32_t POOL_BITS(std::int32_t index) { return static_cast<std::uint32_t>(CONSTANT_POOL[index]); }
inline void SET_POOL_BITS(std::int32_t index, std::uint32_t bits) {
  CONSTANT_POOL[index] = static_cast<std::int32_t>(bits);
}
// Copies `count` bytes of the pool from word `index` on into `bytes`.
void LOAD_POOL_BYTES(std::int32_t index, void* bytes, std::int32_t count);

// A value of a given C++ type read from or written to raw bytes.
template <class Value>
Value GET_BYTES(const unsigned char* bytes, int offset = 0) {
  Value value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}
template <class Value>
void PUT_BYTES(unsigned char* bytes, Value value, int offset = 0) {
  std::memcpy(bytes + offset, &value, sizeof value);
}

// The halves of the accumulator as bytes.
inline unsigned char* LEFT_HALF() { return reinterpret_cast<unsigned char*>(EXPR.CONSTANT_ACCUMULATOR.WORDS.data()); }
inline unsigned char* RIGHT_HALF() { return LEFT_HALF() + 16; }

// An integer constant's value: INTEGER*1 and INTEGER*2 with their sign,
// other types as the 32 bits of their first word.
std::int32_t CONSTANT_INTEGER(std::uint32_t type, std::int32_t index);
// The value of an integer constant operand, read by its type.
std::int32_t CONSTANT_WORD_VALUE(const Word* operand);
// Enters an integer value as a constant of `type` and answers its index.
std::int32_t ENTER_INTEGER_CONSTANT(std::uint32_t type, std::int64_t value);
// Whether the constant's value is zero or one over the size of its type.
bool CONSTANT_IS_ZERO(std::uint32_t type, std::int32_t index);
bool CONSTANT_IS_ONE(std::uint32_t type, std::int32_t index);
// The identity values by type code.
std::int32_t ENTER_ZERO(std::uint32_t type);
std::int32_t ENTER_ONE(std::uint32_t type);

// The characters of a character constant: its length word and the words
// after it, one character each in the low byte.
inline std::int32_t CHARACTER_LENGTH_AT(std::int32_t index) { return static_cast<std::int32_t>(POOL_BITS(index)); }
inline unsigned char CHARACTER_AT(std::int32_t index, std::int32_t k) {
  return static_cast<unsigned char>(POOL_BITS(index + k) & 0xFF);
}

// The diagnostic traces of the tree printer, under the options "dv" and "aw".
inline void TRACE_DV(Word* record, std::string_view caption) {
  if (OPTIONS.dv) PRINT_PARTIAL_TREE(record, caption);
}
inline void TRACE_AW(Word* record, std::string_view caption) {
  if (OPTIONS.aw) PRINT_PARTIAL_TREE(record, caption);
}

// A message that stops the statement: left for the caller to report.
inline void SET_PENDING(std::int32_t number) {
  if (DRIVER.PENDING_MESSAGE == 0) DRIVER.PENDING_MESSAGE = number;
}

}  // namespace korvo
