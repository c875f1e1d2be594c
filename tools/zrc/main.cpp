// zrc: the resource compiler that korvo runs for the resource script of a
// WINAPP directive. windres (of the mingw-w64 tool chain) compiles the
// script into a COFF object with a .rsrc section, which klink links:
//
//   zrc script-file
//
// The object is the script's name with the suffix .obj, in the script's
// directory. windres writes it under a temporary name beside it, which
// becomes the object's name only when windres succeeded: a failed run leaves
// no half-written object that a later link would take, and an object of an
// earlier run stays as it was.
#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/tool_files.h"
#include "platform/platform.h"

namespace {

// windres under its cross name on Linux; a Windows installation of the
// tool chain has it under its own.
#ifdef _WIN32
constexpr std::string_view WINDRES = "windres";
#else
constexpr std::string_view WINDRES = "i686-w64-mingw32-windres";
#endif

constexpr std::string_view USAGE_LINE = "Usage: zrc script-file";

// The answer to "zrc -help", on standard output.
[[noreturn]] void show_help() {
  platform::COU(USAGE_LINE);
  platform::COU("");
  platform::COU(
      platform::HELP_ROW("script-file", "a resource script (STRINGTABLE, VERSIONINFO, ICON, ...)", 14));
  platform::COU("");
  platform::COU("Writes the COFF object of the script's resources as script-file with the suffix .obj,");
  platform::COU(platform::CONCAT(
      {"beside the script, for the link. The work is done by ", WINDRES, ", found on PATH."}));
  platform::EXIT(0);
}

[[noreturn]] void fail(std::string_view text) { platform::ERROR(platform::CONCAT({"zrc: ", text})); }

// The script as windres's input word: a name that begins with "-" would be
// read as an option.
std::string input_word(const std::string& script) { return script.starts_with('-') ? "./" + script : script; }

// The script must be a readable file, and the object must not be the script
// itself (a script named "x.obj").
void check_script(const std::string& script, const std::string& object) {
  platform::Unit unit = platform::CLOSED_UNIT;
  if (int status = tools::open_existing(script, unit))
    fail(platform::CONCAT({"resource script ", script, ": ", platform::UNIXERR(status)}));
  platform::CLOSEF(unit);
  if (object == script || tools::same_file(object, script))
    fail(platform::CONCAT({"the object would replace the resource script ", script}));
}

// windres writes the object under `temporary`; answers only when it succeeded.
void run_windres(const std::string& script, const std::string& temporary) {
  std::optional<std::string> windres = platform::FIND_ON_PATH(WINDRES);
  if (!windres) fail(platform::CONCAT({WINDRES, " was not found on PATH: no object was written"}));
  int status = platform::spawn_and_wait(*windres, {input_word(script), "-O", "coff", "-o", temporary});
  if (status == -1) fail(platform::CONCAT({"cannot start ", *windres, ": ", platform::UNIXERR(errno)}));
  if (status != 0)
    fail(platform::CONCAT({WINDRES, " failed with status ", std::to_string(status), " on ", script,
                           ": no object was written"}));
}

}  // namespace

int main(int argc, char** argv) {
  platform::SET_COMMAND_LINE(argc, argv);
  if (std::any_of(argv + 1, argv + argc, platform::ASKS_FOR_HELP)) show_help();
  // An interrupt, like every other end, removes the temporary object.
  platform::F77INIT("zrc abandoned");
  if (argc != 2 || platform::TRIM(argv[1]).empty()) {
    platform::ERRCOUA(USAGE_LINE);
    platform::ERRNEWLINE();
    platform::EXIT(1);
  }
  const std::string script = argv[1];
  const std::string object = platform::SET_SUFFIX(script, "obj");
  check_script(script, object);

  std::string temporary;
  if (int status = platform::TEMP_PATH_BESIDE(object, temporary))
    fail(platform::CONCAT({"cannot make a temporary file beside ", object, ": ", platform::UNIXERR(status)}));
  run_windres(script, temporary);
  platform::GIVE_CREATED_FILE_MODE(temporary);
  std::error_code error;
  std::filesystem::rename(temporary, object, error);
  if (error) fail(platform::CONCAT({"cannot write the object ", object, ": ", error.message()}));
  platform::EXIT(0);
}
