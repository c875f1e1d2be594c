// Routines of the driver that later work builds, and the way tests watch
// the stand-ins of routines that are not built yet.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "compiler/driver/word.h"

namespace korvo {

// A stand-in of a routine that is not built yet tells the watcher that it
// was called ("NAME" or "NAME(arguments)") and goes on with what the watcher
// answers. Without a watcher, which is how the korvo program runs, a
// stand-in that produces something ends the run as not yet built, and one
// that answers a question about state that does not exist yet answers 0, as
// that state would when empty. Only tests set a watcher.
using StandInWatcher = std::function<Word(std::string_view call)>;
inline StandInWatcher STAND_IN_WATCHER;

Word STAND_IN(std::string_view routine, std::string_view arguments = {});
Word STAND_IN_QUERY(std::string_view routine);

}  // namespace korvo
