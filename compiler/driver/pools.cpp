/*
 * Hands out storage by moving a pointer forward, with no call to release a single record. A pool
 * is a chain of equal blocks whose first word links to the next; rewinding goes back to the first
 * block and keeps the chain, so later requests reuse blocks that still hold old contents. The tree
 * heaps are single areas with a top, emptied by RESET_TREE_HEAPS. PREPARE_STORAGE must succeed
 * before records are taken. The constant pool is reserved by index, its two ends growing towards
 * each other until a fatal message stops them.
 */
#include "compiler/driver/pools.h"

#include "compiler/driver/reporter.h"
#include "compiler/driver/tokens.h"
#include "platform/storage.h"

namespace korvo {
namespace {

constexpr std::int32_t STORAGE_OVERFLOW = 374;  // "*FCompiler storage overflow - routine is too complex"
constexpr std::int32_t STACK_OVERFLOW = 10;     // "*FCompiler stack overflow - routine is too complex"

Word* new_block(std::size_t words) {
  auto* block = static_cast<Word*>(platform::GET_STORAGE(words * sizeof(Word)));
  if (block) block[0] = 0;
  return block;
}

// Free space starts at word 1 because word 0 holds the link, which must survive reuse of the
// block.
void start_block(Pool& pool, Word* block) {
  pool.CURRENT = block;
  pool.END = block + pool.BLOCK_WORDS;
  pool.NEXT_FREE = block + 1;
}

bool prepare_pool(Pool& pool, std::size_t block_words) {
  pool.BLOCK_WORDS = block_words;
  pool.FIRST = new_block(block_words);
  if (!pool.FIRST) return false;
  start_block(pool, pool.FIRST);
  return true;
}

Word* new_heap(std::size_t words) {
  return static_cast<Word*>(platform::GET_STORAGE(words * sizeof(Word)));
}

}  // namespace

std::int32_t PREPARE_STORAGE() {
  constexpr std::int32_t NO_MEMORY = 445;
  if (!prepare_pool(DRIVER.UNIT_POOL, UNIT_POOL_WORDS) ||
      !prepare_pool(DRIVER.STATEMENT_POOL, STATEMENT_POOL_WORDS) ||
      !prepare_pool(DRIVER.RUN_POOL, RUN_POOL_WORDS))
    return NO_MEMORY;
  DRIVER.TREE_HEAP = new_heap(TREE_HEAP_WORDS);
  DRIVER.IO_TREE_HEAP = new_heap(IO_TREE_HEAP_WORDS);
  if (!DRIVER.TREE_HEAP || !DRIVER.IO_TREE_HEAP) return NO_MEMORY;
  // Must follow the null tests, since the tops and the limit are computed from the heap addresses.
  RESET_TREE_HEAPS();
  return 0;
}

Word* POOL_GET(Pool& pool, std::size_t words) {
  // The strict comparison leaves a block's last word unused here: in a block of 1024 words with
  // NEXT_FREE at word 1, 1022 words fit, while 1023 go on to the next block.
  if (pool.NEXT_FREE + words < pool.END) {
    Word* result = pool.NEXT_FREE;
    pool.NEXT_FREE += words;
    return result;
  }
  if (words > pool.BLOCK_WORDS - 1) REPORT_FATAL(STORAGE_OVERFLOW);
  // A block chained before a rewind is taken again before new storage is asked for.
  Word* next = POINTER_OF<Word>(pool.CURRENT[0]);
  if (!next) {
    next = new_block(pool.BLOCK_WORDS);
    if (!next) REPORT_FATAL(STORAGE_OVERFLOW);
    pool.CURRENT[0] = WORD_OF(next);
  }
  start_block(pool, next);
  Word* result = pool.NEXT_FREE;
  pool.NEXT_FREE += words;
  return result;
}

Word* POOL_STATEMENT_GET(std::size_t words) { return POOL_GET(DRIVER.STATEMENT_POOL, words); }
Word* POOL_UNIT_GET(std::size_t words) { return POOL_GET(DRIVER.UNIT_POOL, words); }
Word* POOL_RUN_GET(std::size_t words) { return POOL_GET(DRIVER.RUN_POOL, words); }

void REWIND_POOL(Pool& pool) {
  if (pool.FIRST) start_block(pool, pool.FIRST);
}

PoolPosition POOL_POSITION(const Pool& pool) { return {pool.CURRENT, pool.END, pool.NEXT_FREE}; }

// Gives up all that was taken since the position was saved; blocks chained later stay linked for
// reuse. The position must come from this same pool.
void SET_POOL_POSITION(Pool& pool, const PoolPosition& position) {
  pool.CURRENT = position.CURRENT;
  pool.END = position.END;
  pool.NEXT_FREE = position.NEXT_FREE;
}

SYMBOL_ENTRY* NEW_SYMBOL_ENTRY() {
  auto* entry = NEW_RECORD<SYMBOL_ENTRY>(DRIVER.UNIT_POOL);
  // Cleared by hand because a reused block still holds the fields of earlier records.
  entry->H3 = 0;
  entry->H3A = 0;
  entry->H4 = 0;
  entry->H5 = 0;
  entry->ADDRESS = UNASSIGNED_ADDRESS;
  return entry;
}

char* NEW_NAME_TEXT(std::size_t bytes) {
  return reinterpret_cast<char*>(POOL_UNIT_GET((bytes + sizeof(Word) - 1) / sizeof(Word)));
}

Word* STATEMENT_ALLOC(std::size_t bytes) {
  return POOL_STATEMENT_GET((bytes + sizeof(Word) - 1) / sizeof(Word));
}

OPTION_NODE* NEW_OPTION_NODE() { return NEW_RECORD<OPTION_NODE>(DRIVER.RUN_POOL); }

// With n = 2 the record takes 6 words: record[3] holds 2 and the copies lie in record[4] and
// record[5]. The first three words are left unset.
Word* NEW_COUNTED_WORDS(std::size_t n, const Word* words) {
  Word* record = POOL_UNIT_GET(4 + n);
  record[3] = static_cast<Word>(n);
  for (std::size_t i = 0; i < n; ++i) record[4 + i] = words[i];
  return record;
}

void RESET_TREE_HEAPS() {
  DRIVER.TREE_HEAP_TOP = DRIVER.TREE_HEAP;
  DRIVER.TREE_HEAP_LIMIT = DRIVER.TREE_HEAP + TREE_HEAP_WORDS;
  DRIVER.IO_TREE_HEAP_TOP = DRIVER.IO_TREE_HEAP;
}

// With n = 2 the top moves 10 words and the record is addressed 2 words behind the old top.
Word* NEW_TREE_RECORD(std::size_t n) {
  Word* record = DRIVER.TREE_HEAP_TOP + 2;
  DRIVER.TREE_HEAP_TOP += 4 + 3 * n;
  if (DRIVER.TREE_HEAP_TOP >= DRIVER.TREE_HEAP_LIMIT) REPORT_FATAL(STACK_OVERFLOW);
  return record;
}

Word* NEW_IO_TREE_RECORD(std::size_t n) {
  Word* record = DRIVER.IO_TREE_HEAP_TOP + 2;
  DRIVER.IO_TREE_HEAP_TOP += 4 + 3 * n;
  if (DRIVER.IO_TREE_HEAP_TOP >= DRIVER.IO_TREE_HEAP + IO_TREE_HEAP_WORDS) REPORT_FATAL(STACK_OVERFLOW);
  return record;
}

// Valid only while the record being extended is the last one taken from TREE_HEAP, because the new
// words are simply added at the top.
Word* EXTEND_TREE_RECORD(std::size_t n) {
  Word* position = DRIVER.TREE_HEAP_TOP + 1;
  DRIVER.TREE_HEAP_TOP += 3 * n;
  if (DRIVER.TREE_HEAP_TOP >= DRIVER.TREE_HEAP_LIMIT) REPORT_FATAL(STACK_OVERFLOW);
  return position;
}

std::int32_t RESERVE_CONSTANT_WORDS(std::int32_t n) {
  std::int32_t first = DRIVER.STKPT;
  DRIVER.STKPT += n;
  if (DRIVER.STKPT >= DRIVER.CONSTANT_LIMIT) REPORT_FATAL(STACK_OVERFLOW);
  return first;
}

std::int32_t RESERVE_CONSTANT_WORDS_CG(std::int32_t n) { return RESERVE_CONSTANT_WORDS(n); }

// With CONSTANT_LIMIT 100 and n = 3 the limit drops to 97 and the answer is 98, so words 98 to 100
// are reserved.
std::int32_t RESERVE_CONSTANT_TOP(std::int32_t n) {
  DRIVER.CONSTANT_LIMIT -= n;
  if (DRIVER.STKPT >= DRIVER.CONSTANT_LIMIT) REPORT_FATAL(STACK_OVERFLOW);
  return DRIVER.CONSTANT_LIMIT + 1;
}

// Expects the cursor on the opening quote. With STKPT 10 and two characters, word 10 gets the
// length 2, words 11 and 12 the characters, and word 13 the back-link 10; the answer is 13. STKPT
// stays on the back-link, so the next bottom reservation begins at that word. A missing closing
// quote ends the text at the last token.
std::int32_t PUSH_QUOTED_CONSTANT() {
  std::int32_t length_word = RESERVE_CONSTANT_WORDS(1);
  std::int32_t& cursor = DRIVER.TOKEN_CURSOR;
  const std::int32_t last = DRIVER.TOKEN_COUNT;
  ++cursor;  // past the opening quote
  Word characters = 0;
  while (cursor <= last && TOKEN_BUFFER[cursor] != QUOTE_TOKEN) {
    CONSTANT_POOL[RESERVE_CONSTANT_WORDS(1)] = TOKEN_BUFFER[cursor++];
    ++characters;
  }
  if (cursor <= last) ++cursor;  // past the closing quote
  CONSTANT_POOL[length_word] = characters;
  CONSTANT_POOL[DRIVER.STKPT] = length_word;
  CHECK_STACK_ROOM();
  return DRIVER.STKPT;
}

void CHECK_STACK_ROOM() {
  if (EXPR.INTEGER_VALUE_LOWER >= EXPR.INTEGER_VALUE_UPPER || DRIVER.STKPT >= DRIVER.CONSTANT_LIMIT)
    REPORT_FATAL(STACK_OVERFLOW);
}

}  // namespace korvo
