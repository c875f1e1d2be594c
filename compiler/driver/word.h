// The compiler's word: a record field that may hold either a pointer or an
// integer (link words, pool words, token words that carry a symbol entry).
// Pure numbers (flags, offsets, lengths, values written to objects) use the
// exact 32-bit types instead.
#pragma once

#include <cstdint>

namespace korvo {

using Word = std::intptr_t;

template <class Record>
Word WORD_OF(Record* pointer) {
  return reinterpret_cast<Word>(pointer);
}

template <class Record>
Record* POINTER_OF(Word word) {
  return reinterpret_cast<Record*>(word);
}

}  // namespace korvo
