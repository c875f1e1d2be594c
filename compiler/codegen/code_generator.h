// What the driver calls of the code generator.
#pragma once

namespace korvo {

// Forgets what every register and x87 stack slot holds.
void RESET_REGISTER_MODEL();
// Forgets the x87 values that are held only in the register model.
void DROP_PHANTOM_REGISTERS();
// At every statement: marks the temporaries free, except those of an
// optimised loop.
void RELEASE_TEMPORARIES();

}  // namespace korvo
