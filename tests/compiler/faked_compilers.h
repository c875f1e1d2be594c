// Whether the statement compilers that the dispatch calls are replaced by
// fakes (faked_compilers.cpp): the dispatch's
// own tests set it while they run.
#pragma once

namespace compiler_test {

extern bool FAKED_COMPILERS;

}  // namespace compiler_test
