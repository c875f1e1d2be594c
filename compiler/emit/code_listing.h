// The code listing: after each source statement, the machine instructions
// generated for it, one a line, in an assembler-like notation with the
// compiler's register spelling ("%" after every register name), symbol
// names in place of addresses and the comments that callers attach.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/driver/symbol_entry.h"

namespace korvo {

// Instruction lines are assembled only while the code listing is on and a
// listing file is open.
bool CODE_LISTING_WANTED();

// "EAX%" ... "BH% " for register numbers 1 to 24 (the 16- and 8-bit names
// with a trailing blank), "ST(i)" for 25 to 32.
std::string REGISTER_TEXT(std::int32_t register_number);
// "W", the number and "%".
std::string WEITEK_REGISTER_TEXT(std::int32_t weitek_register);
void LIST_WEITEK_REGISTER(std::int32_t weitek_register);
// How the listing names an entry ("Label 10", "T#0010", a name ...).
std::string SYMBOL_TEXT(SYMBOL_ENTRY* entry);
// A displacement after a register or name: "+8", "-8", nothing for 0.
std::string SIGNED_TEXT(std::int32_t value);

// A memory operand with a symbol: "=" for an argument slot, the symbol,
// then "[index*scale+displacement]" when either is not 0.
std::string SYMBOL_OPERAND_TEXT(SYMBOL_ENTRY* symbol, bool argument_slot, std::int32_t index,
                                std::int32_t scale, std::int32_t displacement);
// A memory operand of registers and displacement only: "[EBP%-8]".
std::string REGISTER_INDIRECT_TEXT(std::int32_t base, std::int32_t index, std::int32_t scale,
                                   std::int32_t displacement);

// Writes an instruction line: the mnemonic in columns 23 to 34, the
// operands, the pending comment; its code-address column shows the
// instruction's first byte. The pending comment is consumed.
void LIST_INSTRUCTION(std::string_view mnemonic, std::string_view operands, std::int32_t first_byte);

}  // namespace korvo
