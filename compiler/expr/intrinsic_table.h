// The intrinsic function table: 159 names in ascending order, numbered from
// 1, each with its four descriptor words.
//
// Form word: bits 13-15 the argument-count rule (0 at most two, 1-3 exactly
// that many, 6 at least two, 7 two or three), bits 7-12 the class, bit 5
// the compiler's own "@" names, bit 4 bit-pattern arguments (a character
// constant argument is packed into an integer), bits 0-3 the result code
// when the name is passed as an actual argument (0: it may not be).
// Result words: a 5-bit result code for each argument type 1 to 11 (types
// 1-6 in the first word, 7-11 in the second); 0 forbids the type, 1-11 is
// a type, 12-17 a code of INTRINSIC_RESULT_TYPE.
// Attribute word: 0x80 not a standard name, 0x40 the operands of the
// in-line record carry the class's operator code, 0x20 the arguments are
// converted to the widest argument type, 0x10 memory access; bits 8-15 the
// number of the generic name that a specific name belongs to.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace korvo {

inline constexpr std::int32_t INTRINSIC_COUNT = 159;

struct IntrinsicDescriptor {
  std::uint16_t form;
  std::uint32_t results_low;   // types 1 to 6
  std::uint32_t results_high;  // types 7 to 11
  std::uint16_t attributes;
};

// Form word fields.
inline constexpr std::uint16_t INTERNAL_NAME = 0x20;
inline constexpr std::uint16_t BIT_PATTERN_ARGUMENTS = 0x10;
inline constexpr std::int32_t COUNT_RULE(std::uint16_t form) { return form >> 13; }
inline constexpr std::int32_t INTRINSIC_CLASS(std::uint16_t form) { return (form >> 7) & 0x3F; }
inline constexpr std::int32_t ARGUMENT_RESULT_CODE(std::uint16_t form) { return form & 0xF; }

// Attribute word fields.
inline constexpr std::uint16_t NOT_STANDARD = 0x80;
inline constexpr std::uint16_t OPERATOR_CODES = 0x40;
inline constexpr std::uint16_t WIDEST_ARGUMENTS = 0x20;
inline constexpr std::uint16_t MEMORY_ACCESS = 0x10;
inline constexpr std::int32_t GENERIC_NUMBER(std::uint16_t attributes) { return attributes >> 8; }

// The result code for an argument of a type (1 to 11).
inline constexpr std::int32_t RESULT_CODE(const IntrinsicDescriptor& descriptor, std::uint32_t type) {
  if (type < 1 || type > 11) return 0;
  return type <= 6 ? static_cast<std::int32_t>((descriptor.results_low >> (5 * (type - 1))) & 31)
                   : static_cast<std::int32_t>((descriptor.results_high >> (5 * (type - 7))) & 31);
}

// By intrinsic number, from 1 (entry 0 unused).
extern const std::array<std::string_view, INTRINSIC_COUNT + 1> INTRINSIC_NAME_TABLE;
extern const std::array<IntrinsicDescriptor, INTRINSIC_COUNT + 1> INTRINSIC_DESCRIPTORS;

}  // namespace korvo
