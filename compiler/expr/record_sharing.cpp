// Sharing of identical records within one parse, and record copies. The
// sharing table is a small open-addressed hash of 30 slots (31 is prime, so
// a probe sequence visits every slot); after 26 entries it stops taking new
// records, which bounds the cost for long expressions.
#include "compiler/expr/expression.h"
#include "compiler/expr/tree_building.h"

namespace korvo {
namespace {

constexpr std::int32_t USED_SLOTS = 30;
constexpr std::int32_t SHARING_LIMIT = 25;

bool same_record(const Word* a, const Word* b, std::int32_t words) {
  for (std::int32_t k = 0; k < words; ++k)
    if (a[k] != b[k]) return false;
  return true;
}

}  // namespace

void SHARE_RECORD() {
  if (EXPR.SHARED_RECORD_COUNT > SHARING_LIMIT) return;
  Word* record = EXPR.CURRENT_RECORD;
  const std::int32_t words = RECORD_WORDS(OPERAND_COUNT(record));
  Word hash = 0;
  for (std::int32_t k = 0; k < words; ++k) hash ^= record[k];
  std::int32_t start = static_cast<std::int32_t>(hash & 31) + 1;
  if (start > USED_SLOTS) start = 1;
  const std::int32_t step = start;
  for (std::int32_t slot = start, probes = 0; probes <= USED_SLOTS + 1; slot += step, ++probes) {
    if (slot > USED_SLOTS) slot -= USED_SLOTS + 1;
    if (slot == 0) continue;
    Word*& entry = EXPR.RECORD_SHARING_TABLE[static_cast<std::size_t>(slot)];
    if (!entry) {
      entry = record;
      ++EXPR.SHARED_RECORD_COUNT;
      return;
    }
    if (same_record(entry, record, words)) {
      EXPR.CURRENT_RECORD = entry;
      return;
    }
  }
}

void COPY_TREE_RECORD(Word* source, Word* destination, std::int32_t n) {
  for (std::int32_t k = -2; k < RECORD_WORDS(n); ++k) destination[k] = source[k];
}

void COPY_RECORD_BODY(Word* source, Word* destination, std::int32_t n) {
  for (std::int32_t k = 0; k < RECORD_WORDS(n); ++k) destination[k] = source[k];
}

Word* DUPLICATE_TREE_RECORD(Word* source, std::int32_t n) {
  Word* copy = BEGIN_TREE_RECORD();
  END_TREE_RECORD(copy, n);
  COPY_TREE_RECORD(source, copy, n);
  return copy;
}

}  // namespace korvo
