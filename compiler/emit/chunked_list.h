// A list of records of the object being built that grows in chunks. Records
// never move once handed out, and the records of one request lie next to
// each other, so that a caller may keep a pointer to a symbol and reach its
// auxiliary entries behind it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace korvo {

template <class Record, std::size_t ChunkRecords>
class ChunkedList {
 public:
  // n records, value-initialised, one after the other.
  Record* append(std::size_t n) {
    reserve(n);
    std::vector<Record>& chunk = chunks_.back();
    std::size_t first = chunk.size();
    chunk.resize(first + n);  // within the capacity: nothing moves
    count_ += n;
    return chunk.data() + first;
  }

  // Makes sure that the next n records will follow each other in one chunk.
  void reserve(std::size_t n) {
    if (!chunks_.empty() && chunks_.back().capacity() - chunks_.back().size() >= n) return;
    chunks_.emplace_back().reserve(std::max(n, ChunkRecords));
  }

  std::size_t size() const { return count_; }

  void clear() {
    chunks_.clear();
    count_ = 0;
  }

  // The record at a position counted over the whole list.
  Record& operator[](std::size_t index) {
    for (std::vector<Record>& chunk : chunks_) {
      if (index < chunk.size()) return chunk[index];
      index -= chunk.size();
    }
    return chunks_.back().back();  // not reached for an index below size()
  }

  // Calls visit(records, count) for each chunk in order.
  template <class Visit>
  void for_each_chunk(Visit visit) const {
    for (const std::vector<Record>& chunk : chunks_)
      if (!chunk.empty()) visit(chunk.data(), chunk.size());
  }

 private:
  std::vector<std::vector<Record>> chunks_;
  std::size_t count_ = 0;
};

}  // namespace korvo
