// Operand instructions, literals and value temporaries. A record handler
// sets CURRENT_OPCODE and TREE_OPERAND_CURSOR (an evaluated operand) and
// calls one of the four operand-instruction entries, which address the
// operand as a register that holds its value, an immediate, or memory
// (local, static, COMMON, a dummy argument through its address, a literal,
// a value temporary, an array element). The one-shot words
// OPERAND_DISPLACEMENT, FORCE_MEMORY_OPERAND and CHECK_OPERAND_ADDRESS are
// cleared after every operand instruction.
#pragma once

#include <cstdint>

#include "compiler/driver/symbol_entry.h"
#include "compiler/driver/word.h"

namespace korvo {

// Kinds of SYMBOL_ENTRY that only the code generator makes.
inline constexpr std::int32_t ELEMENT_ENTRY_KIND = 9;   // an array element, substring or computed address
// The forms of an element entry (its whole KIND word): at a constant offset
// from its array (H4), indexed by a register, or based on a computed address.
inline constexpr std::int32_t CONSTANT_OFFSET_ELEMENT = 0x29;
inline constexpr std::int32_t INDEXED_ELEMENT = 0x49;
inline constexpr std::int32_t BASED_ELEMENT = 0x69;
inline constexpr std::uint32_t COMPILER_MADE = 0x400;   // H3 of literals and value temporaries
inline constexpr std::uint32_t STORAGE_SHARED = 0x100;  // H3: EQUIVALENCE, COMMON, dummy arguments
// The descriptor of an operand that stands for its symbol's address.
inline constexpr Word ADDRESS_OPERAND = 0x8008;

// op operand; op operand,RESULT_REGISTER; op RESULT_REGISTER,operand;
// op operand,OPERAND_IMMEDIATE.
void EMIT_OPERAND_ONLY();
void EMIT_OPERAND_FROM_REG();
void EMIT_REG_FROM_OPERAND();
void EMIT_OPERAND_WITH_IMMEDIATE();

// The literal of the CONSTANT_ACCUMULATOR's value (a CHARACTER constant:
// LITERAL_POOL_INDEX) into CURRENT_SYMBOL; the second form appends a NUL.
void FIND_LITERAL();
void FIND_LITERAL_NUL();
// The INTEGER*4 literal of a value, into CURRENT_SYMBOL and answered.
SYMBOL_ENTRY* INTEGER_LITERAL(std::int32_t value);
// The value of a CNSTNT operand into the accumulator's first word: a
// CHARACTER its first character, a 1-byte value zero-extended, 2 bytes
// sign-extended, else the 32-bit word. Answers that word.
std::int32_t CONSTANT_OPERAND_VALUE(const Word* operand);
// A literal's value: 1- and 2-byte values sign-extended.
std::int32_t LITERAL_INTEGER_VALUE(const SYMBOL_ENTRY& literal);
// CHLEN bytes of a literal from a byte offset, into the accumulator.
void LITERAL_BYTES_AT(const SYMBOL_ENTRY& literal, std::int32_t offset);
// A REAL literal's value as a double.
double LITERAL_VALUE_AS_DOUBLE(const SYMBOL_ENTRY& literal);

// Value temporaries and their frame slots.
SYMBOL_ENTRY* NEW_VALUE_TEMPORARY(std::uint32_t type);
void ASSIGN_TEMPORARY_SLOT(SYMBOL_ENTRY& entry);
void RELEASE_TEMPORARIES();
bool IS_VALUE_TEMPORARY(const SYMBOL_ENTRY* entry);

// A fresh operand naming `symbol` as a 32-bit address-sized operand becomes
// TREE_OPERAND_CURSOR (its operator word, before it, is 0).
void MAKE_NAME_OPERAND(SYMBOL_ENTRY* symbol);
// A fresh operand naming `symbol` with the given descriptor.
Word* NEW_OPERAND(Word descriptor, SYMBOL_ENTRY* symbol);
// PUSH of a symbol's value.
void PUSH_OPERAND(SYMBOL_ENTRY& symbol);
// log2(n) for a power of two above 0, else -1.
std::int32_t EXACT_LOG2(std::int32_t n);
// Loads a symbol's value, sign-extended to 32 bits, into a register.
void LOAD_SYMBOL_TO_REGISTER(SYMBOL_ENTRY& symbol, std::int32_t reg);
// A register holding the address passed for a dummy argument (kind 10) or
// its checking-mode shadow word (kind 12).
std::int32_t LOAD_NAMED_POINTER(SYMBOL_ENTRY& symbol, std::int32_t kind);

// The byte size of an item (an array: all of its elements); ELEMENT_COUNT
// gets the element count.
std::int32_t SYMBOL_CHAR_LENGTH(SYMBOL_ENTRY& entry);

// A run-time routine by name; a new entry gets the given usage, no type and
// the hidden flag.
SYMBOL_ENTRY* RUNTIME_ROUTINE(const char* name, std::uint32_t usage);

}  // namespace korvo
