// Relocations: every 32-bit field of the code or data image that holds an
// address is recorded, in the list of its section, as a COFF relocation,
// and the field receives the value it must hold in the object. References
// to externals carry a provisional symbol index until the object is written.
#pragma once

#include <cstdint>

#include "compiler/driver/symbol_entry.h"
#include "compiler/stmt/stmt_state.h"

namespace korvo {

// How the encoder relocates an operand's address field.
enum RelocationKind : std::int32_t {
  NO_RELOCATION = 0,
  LABEL_RELOCATION = 1,      // a statement label's address
  EXTERNAL_RELOCATION = 2,   // an external's address plus the displacement
  COMMON_RELOCATION = 3,     // a COMMON block plus the member's offset
  DATA_RELOCATION = 4,       // static data
  CODE_RELOCATION = 5,       // an item kept in the code section
  DATA_WORD_RELOCATION = 6,  // plain data words: none
  ENTRY_RELOCATION = 7,      // a statement function's entry
};

// Each entry takes the memory of the 4-byte field, which must lie in the
// used in-memory part of the code or data image (message 401 otherwise).
void RELOC_CODE_ADDRESS(std::uint8_t* field, std::int32_t value);
void RELOC_DATA_ADDRESS(std::uint8_t* field, std::int32_t value);
// A label not yet placed: the field joins the label's chain of waiting
// fields as an absolute reference, and placing the label fills it.
void RELOC_LABEL_ADDRESS(std::uint8_t* field, SYMBOL_ENTRY& label);
void RELOC_COMMON_ADDRESS(std::uint8_t* field, std::int32_t value, const COMMON_BLOCK_RECORD& block);
void RELOC_EXTERNAL_ENTRY(std::uint8_t* field, const SYMBOL_ENTRY& entry);
void RELOC_EXTERNAL_CALL(std::uint8_t* field, std::int32_t value, const SYMBOL_ENTRY& entry);
void RELOC_EXTERNAL_ADDRESS(std::uint8_t* field, std::int32_t value, const SYMBOL_ENTRY& entry);

// Empties both lists for a new object.
void RESET_RELOCATIONS();

}  // namespace korvo
