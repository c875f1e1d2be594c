// The statement dispatch: what a statement is (a statement code from its
// keyword, or an assignment), whether it may stand where it stands in the
// program unit, and who compiles it; conditional compilation and the
// directives are handled here, FORMAT and ENTRY statements of the open
// declaration part are held for its end, and the checks that follow a
// statement are made here.
#pragma once

#include <cstdint>

namespace korvo {

// Statement codes: class * 64 + sub-code.
inline constexpr std::int32_t STATEMENT_CLASS_SIZE = 64;
inline constexpr std::int32_t SPECIAL_CODE = 32;
inline constexpr std::int32_t TYPED_FUNCTION_CODE = 130;
inline constexpr std::int32_t PARAMETER_CODE = 194;
inline constexpr std::int32_t DATA_CODE = 333;
inline constexpr std::int32_t THEN_CODE = 346;
inline constexpr std::int32_t ASSIGNMENT_CODE = 350;
inline constexpr std::int32_t FORMAT_CODE = 385;
inline constexpr std::int32_t ENTRY_CODE = 386;
inline constexpr std::int32_t END_CODE = 387;

// Classifies, checks and compiles the statement in the TOKEN_BUFFER (the
// statement loop's last step), with the checks after it.
void STATEMENT_DISPATCH();

// Holds the tokens `first` to `last` of the TOKEN_BUFFER as a statement of
// the given code, with the statement's label, line and SPECIAL mode.
void SAVE_STATEMENT_COPY(std::int32_t first, std::int32_t last, std::int32_t code);

}  // namespace korvo
