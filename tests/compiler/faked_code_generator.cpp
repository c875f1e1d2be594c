// The statement dispatch's tests watch the calls of the code generator
// instead of running it. The test program is linked with "--wrap" for
// GENERATE_TREE_CODE (tests/compiler/CMakeLists.txt): while a test watches
// the stand-ins, a call is told to the watcher as the placeholder did;
// otherwise the real code generator runs.
#include "compiler/driver/placeholders.h"

extern "C" void __real__ZN5korvo18GENERATE_TREE_CODEEv();
extern "C" void __wrap__ZN5korvo18GENERATE_TREE_CODEEv() {
  if (korvo::STAND_IN_WATCHER)
    korvo::STAND_IN("GENERATE_TREE_CODE");
  else
    __real__ZN5korvo18GENERATE_TREE_CODEEv();
}
