// Whether the compilers of the control statements run for real while a
// test watches the stand-ins (faked_control_compilers.cpp): their own tests
// set it.
#pragma once

namespace compiler_test {

extern bool REAL_CONTROL_COMPILERS;

}  // namespace compiler_test
