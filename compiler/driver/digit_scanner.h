// The digits at the token cursor as an INTEGER*4 (label numbers): word 0 of
// the CONSTANT_ACCUMULATOR, the cursor past them; PENDING_MESSAGE 299 when
// they do not fit.
#pragma once

namespace korvo {

void SCAN_DIGITS();

}  // namespace korvo
