// Storage by lifetime: records are carved from three pools (one statement,
// one program unit, one source file) and two tree heaps, and the pools are
// rewound at their scope instead of freeing records one by one. The
// constant pool is a word array used as two stacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "compiler/driver/compiler_state.h"

namespace korvo {

// Block sizes in words, a link word included.
inline constexpr std::size_t STATEMENT_POOL_WORDS = 1024;
inline constexpr std::size_t UNIT_POOL_WORDS = 2048;
inline constexpr std::size_t RUN_POOL_WORDS = 1024;

// The first blocks of the pools and the tree heaps (start-up). Answers 0,
// or the message number of the failure.
std::int32_t PREPARE_STORAGE();

// n free words of a pool; the largest request is a block less its link
// word (message 374 beyond it or when no storage is left, fatal).
Word* POOL_GET(Pool& pool, std::size_t words);
Word* POOL_STATEMENT_GET(std::size_t words);
Word* POOL_UNIT_GET(std::size_t words);
Word* POOL_RUN_GET(std::size_t words);

void REWIND_POOL(Pool& pool);
PoolPosition POOL_POSITION(const Pool& pool);
void SET_POOL_POSITION(Pool& pool, const PoolPosition& position);

// A record of a trivially destructible type, its fields left as the pool
// block held them except for their default member initialisers.
template <class Record>
Record* NEW_RECORD(Pool& pool) {
  static_assert(std::is_trivially_destructible_v<Record>, "pool records are never destroyed");
  constexpr std::size_t words = (sizeof(Record) + sizeof(Word) - 1) / sizeof(Word);
  return ::new (static_cast<void*>(POOL_GET(pool, words))) Record;
}

// The typed constructors that the driver's own records use.
SYMBOL_ENTRY* NEW_SYMBOL_ENTRY();                  // unit pool; H3-H5 cleared, ADDRESS unassigned
char* NEW_NAME_TEXT(std::size_t bytes);            // unit pool
Word* STATEMENT_ALLOC(std::size_t bytes);          // statement pool
OPTION_NODE* NEW_OPTION_NODE();                    // run pool
// Unit pool, 4 + n words: words 1 to 3 for the caller, word 4 the count,
// then the n given words (1-based, as the records that use it count).
Word* NEW_COUNTED_WORDS(std::size_t n, const Word* words);

// Tree records: 4 + 3n words at the top of a heap; the record is addressed
// behind its two link words. Message 10 when the heap is full (fatal).
Word* NEW_TREE_RECORD(std::size_t n);
Word* NEW_IO_TREE_RECORD(std::size_t n);
// n more triples for the record being built at the top of TREE_HEAP.
Word* EXTEND_TREE_RECORD(std::size_t n);
void RESET_TREE_HEAPS();

// The constant pool: the bottom part grows up from STKPT, the top part down
// from CONSTANT_LIMIT. Each answers the index of the first reserved word.
std::int32_t RESERVE_CONSTANT_WORDS(std::int32_t n);
std::int32_t RESERVE_CONSTANT_WORDS_CG(std::int32_t n);
std::int32_t RESERVE_CONSTANT_TOP(std::int32_t n);
// Copies the quoted text at the token cursor into the pool: a length word,
// one word per character, and a back-link to the length word at the new
// STKPT, whose index it answers.
std::int32_t PUSH_QUOTED_CONSTANT();
// Message 10 when the constant pool or the integer value table is full.
void CHECK_STACK_ROOM();

}  // namespace korvo
