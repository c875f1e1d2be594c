// Array descriptors: the dimension information of every array of the unit,
// built from its declarator and read by array element references, storage
// allocation, the debug symbols and the entry sequence.
//
// A descriptor is a block of CONSTANT_POOL words in the pool's top part,
// addressed from its count word D (the array's H4); n is the number of
// dimensions, dimension 1 the leftmost:
//
//   D + 2(n - k + 1)   lower bound of dimension k
//   D + 2(n - k + 1) - 1  upper bound of dimension k
//   D                  n
//   D - 1              0 when the array has no synthesised statements, else
//                      D less the position of its first statement slot
//   D - 1 - k          extent of dimension k (k = 1 .. n; none for "*")
//   D - 2 - n          the offset of the element whose subscripts are all
//                      zero, in elements, negated
//   D - 3 - n          the mark of the entry point that last took the
//                      descriptor's statements
//   D - 4 - n          the number of elements, or 0 when it is not constant
//   D - 5 - n          0 when that number is constant, else the hidden
//                      variable that holds it
//   D - 6 - n          under "check": the hidden variable that holds the
//                      number less 1 when it is not constant, else 0
//   D - 7 - n ...      with debug information, for an adjustable array or
//                      a length (*): one word per dimension, the byte
//                      stride of the dimension when it is not constant
//   then the statement slots, each the pool position of a synthesised
//   statement, down to a 0 word, and three header words: the link to the
//   next descriptor of its bucket, D, and the block's length in words.
//
// A bound, extent or offset word is either an INTEGER_VALUE_TABLE index
// (a constant), ASSUMED_BOUND (the "*" of an assumed-size array), or
// ASSUMED_BOUND + j for a value held in a hidden variable: the word at D - j
// is the pool position s of the synthesised statement that assigns it, and
// CONSTANT_POOL[s + 1] is the hidden variable.
//
// A synthesised statement: at s - 3 the link to the previous assignment of
// the unit, at s - 2 the mark of the entry point that last compiled it (-1
// for a record that only names a variable), at s - 1 the position of its
// chain word; from s the tokens "hidden variable = expression" (or a call,
// SYNTHESISED_CALL_TOKEN, the routine, "(", its arguments and ")"), then
// CHAIN_END_TOKEN and the chain word.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/driver/symbol_entry.h"
#include "compiler/driver/word.h"

namespace korvo {

inline constexpr std::int32_t ASSUMED_BOUND = INT32_MIN;

// A bound of a declarator as written.
struct DeclaredBound {
  enum Kind { CONSTANT, ASSUMED, ADJUSTABLE } kind = CONSTANT;
  std::int32_t value = 1;             // a constant bound
  std::int32_t first_token = 0;       // an adjustable bound's expression
  std::int32_t last_token = 0;
};

struct DeclaredDimension {
  DeclaredBound lower;
  DeclaredBound upper;
};

// Builds the descriptor of `array` (or shares an identical one), sets its
// H4 and the array flag. The adjustable bounds' tokens must still be in the
// token buffer.
void BUILD_ARRAY_DESCRIPTOR(SYMBOL_ENTRY& array, const std::vector<DeclaredDimension>& dimensions);

// Reading a descriptor.
std::int32_t DESCRIPTOR_DIMENSIONS(std::int32_t d);
// The value of a constant bound word; false for an assumed or adjustable one.
bool CONSTANT_BOUND_VALUE(std::int32_t word, std::int32_t& value);
std::int32_t LOWER_BOUND_WORD(std::int32_t d, std::int32_t k);
std::int32_t UPPER_BOUND_WORD(std::int32_t d, std::int32_t k);
std::int32_t EXTENT_WORD(std::int32_t d, std::int32_t k);
// The number of elements of an array, 0 when it is not constant; 1 for a
// scalar.
std::int32_t ELEMENT_COUNT(const SYMBOL_ENTRY& entry);

// The entry sequence compiles the synthesised statements of the arrays
// among its arguments once per entry point: appends those of the array's
// descriptor that `mark` has not taken yet to the chain that ends at
// `last` (the pool position of the last statement taken, 0 when none) and
// answers the new last; `first` receives the first one taken.
std::int32_t CHAIN_DESCRIPTOR_STATEMENTS(const SYMBOL_ENTRY& array, std::int32_t mark, std::int32_t& first,
                                         std::int32_t last);

}  // namespace korvo
