/*
 * Puts one time into both stamps of a file through the host's utime call.
 */
#include "file_times.h"

#include <cerrno>
#include <string>

#ifdef _WIN32
#include <sys/utime.h>
#else
#include <utime.h>
#endif

namespace platform {

int SET_FILE_TIME(std::string_view name, std::time_t when) {
  std::string path(name);
#ifdef _WIN32
  struct _utimbuf times{when, when};
  if (_utime(path.c_str(), &times) == 0) return 0;
#else
  struct utimbuf times{when, when};
  if (utime(path.c_str(), &times) == 0) return 0;
#endif
  // EIO keeps a failure that left errno at zero from answering success.
  return errno ? errno : EIO;
}

}  // namespace platform
