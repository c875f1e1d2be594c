/*
 * Both entry points test STAND_IN_WATCHER before tell_watcher calls it, since calling an empty
 * std::function throws; NOT_YET_BUILT does not return, so STAND_IN never goes on to that call.
 */
#include "compiler/driver/placeholders.h"

#include "compiler/driver/reporter.h"

namespace korvo {
namespace {

Word tell_watcher(std::string_view routine, std::string_view arguments) {
  std::string call(routine);
  if (!arguments.empty()) call += "(" + std::string(arguments) + ")";
  return STAND_IN_WATCHER(call);
}

}  // namespace

Word STAND_IN(std::string_view routine, std::string_view arguments) {
  if (!STAND_IN_WATCHER) NOT_YET_BUILT(routine);
  return tell_watcher(routine, arguments);
}

Word STAND_IN_QUERY(std::string_view routine) { return STAND_IN_WATCHER ? tell_watcher(routine, {}) : 0; }

}  // namespace korvo
