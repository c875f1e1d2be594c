// The numeric constant scanner: the unsigned constant at the token cursor
// becomes a value and a type in the CONSTANT_ACCUMULATOR. Integers, reals
// with a point or an E or D exponent and, while extensions are accepted,
// octal, hexadecimal and binary constants, size suffixes and segment/offset
// constants. On an error the cursor stays where the scan began and
// PENDING_MESSAGE holds the message.
#pragma once

namespace korvo {

void SCAN_NUMERIC_CONSTANT();

// The digits at the cursor as an INTEGER*4 (labels, STOP and PAUSE codes);
// message 299 when they do not fit.
void SCAN_DIGITS();

}  // namespace korvo
