/*
 * Closes the files of a compilation with its timing report, and later links, runs and cleans up.
 * The steps share two lists in DRIVER: SOURCE_FILE_LIST supplies the objects to link, and
 * OBJECTS_PRODUCED records which of them this run wrote, so that the erasing loops leave other
 * objects alone. RUN_RESOURCE_COMPILER has to come before linkedit, because it appends its object
 * to the list that linkedit reads. An object must be passed to NOTE_OBJECT_PRODUCED under the same
 * spelling as its list entry, or it is not erased.
 */
#include "compiler/driver/end_of_run.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/listing.h"
#include "compiler/driver/reporter.h"
#include "compiler/emit/object_output.h"
#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

namespace korvo {
namespace {

#ifdef _WIN32
constexpr bool WINDOWS_HOST = true;
#else
constexpr bool WINDOWS_HOST = false;
#endif

// The clock's resolution: a shorter run is counted as this long.
constexpr double CLOCK_RESOLUTION = 0.001;

void write_report_line(float elapsed) {
  for (int i = 0; i < 3; ++i) LIST_WRITE_LINE();
  auto whole = static_cast<std::int32_t>(elapsed);
  // The tenths are rounded but capped at 9, so they stay one digit and never carry into the
  // seconds: 12.34 gives 12 and 3, while 2.97 gives 2 and 9, not 3.0.
  auto tenths = std::min(static_cast<std::int32_t>((elapsed - static_cast<float>(whole)) * 10.0f + 0.5f), 9);
  LIST_PUT_TEXT("End of compilation - Clocked ");
  LIST_PUT_INT4(whole);
  LIST_PUT_TEXT(".");
  LIST_PUT_INT4(tenths);
  LIST_PUT_TEXT(" seconds");
  if (DRIVER.RUN_ERROR_COUNT != 0) {
    LIST_PUT_TEXT("  - ");
    LIST_PUT_SHORT(static_cast<std::int16_t>(DRIVER.RUN_ERROR_COUNT));
    LIST_PUT_TEXT(" ERRORS");
  }
  LIST_WRITE_LINE();
}

void write_statistics(float elapsed) {
  platform::NEWLINE();
  platform::COU(" Statistics: ");
  platform::NEWLINE();
  // The factor 60.0 makes the product a double, and the lower bound on the time avoids a division
  // by zero: 500 lines in no measurable time count as 30,000,000 a minute. From 35,792 lines at
  // that bound the rate passes INT32_MAX, hence the cap before the cast.
  double per_minute = DRIVER.SOURCE_LINE_TOTAL * 60.0 / std::max<double>(elapsed, CLOCK_RESOLUTION);
  std::string line = std::to_string(DRIVER.SOURCE_LINE_TOTAL) + " Source Lines : " +
                     std::to_string(static_cast<std::int32_t>(std::min<double>(per_minute, INT32_MAX))) +
                     " Lines Per Minute";
  platform::COU(line);
}

// A failed file's object is erased, unless "persist".
void close_object_file() { CLOSE_OBJECT_FILE(!DRIVER.FILE_HAS_ERRORS || OPTIONS.persist); }

// Compares the text exactly; two spellings of one path count as different objects.
bool was_produced(const std::string& name) {
  const std::vector<std::string>& produced = DRIVER.OBJECTS_PRODUCED;
  return std::find(produced.begin(), produced.end(), name) != produced.end();
}

const SourceFileEntry* first_entry() {
  return DRIVER.SOURCE_FILE_LIST.empty() ? nullptr : &DRIVER.SOURCE_FILE_LIST.front();
}

// The debugger puts the text after "-params" into the program's command
// line as it stands: the words are quoted there so that the program gets
// them as /lgo gives them, blanks and quotes included.
std::string lgo_parameter_text() { return platform::QUOTE_COMMAND_LINE(DRIVER.LGO_PARAMETERS); }

// The linked program finds brenlibc.dll in the library directories and
// beside the compiler: WINEPATH under wine, PATH on Windows.
platform::SpawnSettings program_environment() {
  // The search order is KORVOLIBDIR, the compiler's directory, then the old value of the variable.
  // With "C:\lib", "C:\korvo" and an old value "C:\win" the program gets "C:\lib;C:\korvo;C:\win".
  std::string directories = platform::GETENV("KORVOLIBDIR").value_or("");
  std::string own = DRIVER.COMPILER_DIRECTORY;
  // A KORVOLIBDIR that already ends in a semicolon gets no second one, which would make an empty
  // element.
  if (!directories.empty() && directories.back() != ';') directories += ';';
  directories += own;
  const char* variable = WINDOWS_HOST ? "PATH" : "WINEPATH";
  if (std::optional<std::string> old = platform::GETENV(variable); old && !old->empty())
    directories += ";" + *old;
  return platform::SpawnSettings{{{variable, directories}}};
}

void show_link_command(const std::vector<std::string>& arguments) {
  platform::COU("Linker command line:");
  platform::COUA("  klink");
  // The program name goes in front of the arguments so that one loop prints the whole command, a
  // word to a line.
  std::vector<std::string> words{"klink"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  for (const std::string& word : words) {
    platform::COUA("   ");
    platform::COU(platform::TRIM_TRAILING(word));
    platform::NEWLINE();
  }
}

// Runs the linked program (or the debugger on it); answers its exit
// status, or 1 when it could not be started.
int run_program(const std::string& executable) {
  std::string program;
  std::vector<std::string> arguments;
  std::string full_executable;
  // When the full path can't be found, the name is used as it was given.
  if (platform::RESOLVE_PATH_NAME(executable, full_executable) != 0) full_executable = executable;
  if (OPTIONS.break_ || OPTIONS.dbreak) {
    program = "bdbg.exe";
    arguments.push_back(full_executable);
    // The debugger takes the parameters as one quoted text after "-params"; a program started
    // directly takes them as separate words.
    if (OPTIONS.params) {
      arguments.push_back("-params");
      arguments.push_back(lgo_parameter_text());
    }
  } else {
    program = full_executable;
    if (OPTIONS.params) arguments = DRIVER.LGO_PARAMETERS;
  }
  const int status = platform::spawn_and_wait(program, arguments, program_environment());
  // -1 stands for a process that was not started; other values pass through as the program's own
  // status.
  if (status == -1) {
    platform::PRERR(ENOENT, program);
    return 1;
  }
  return status;
}

// A file that is missing or can't be examined gives no time instead of an exception, since the
// error-code form of the call is used.
std::optional<std::filesystem::file_time_type> written_at(const std::string& name) {
  std::error_code error;
  auto time = std::filesystem::last_write_time(name, error);
  if (error) return std::nullopt;
  return time;
}

void erase_checked(const std::string& name) {
  // A failure is reported but doesn't stop the run or change its exit status.
  if (int status = platform::ERASE(name)) platform::PRERR(status, "linkedit: erase@");
}

}  // namespace

float CLOCK_SECONDS() { return static_cast<float>(platform::clock_ms()) / 1000.0f; }

void NOTE_OBJECT_PRODUCED(const std::string& name) {
  // A name noted twice is kept once.
  if (!was_produced(name)) DRIVER.OBJECTS_PRODUCED.push_back(name);
}

void clock2() {
  // Set again from LISTING_OFF, so the value that the option had on entry doesn't decide whether
  // the report line is written.
  OPTIONS.listing = !DRIVER.LISTING_OFF;
  // While options are being read there is no report, but the source and object files are still
  // closed and the clock restarted below.
  if (!DRIVER.OPTIONS_BEING_READ) {
    float elapsed = CLOCK_SECONDS() - DRIVER.REPORT_CLOCK;
    if (OPTIONS.listing && DRIVER.LISTING_UNIT != platform::CLOSED_UNIT) {
      write_report_line(elapsed);
      CLOSE_LISTING();
    }
    OPTIONS.listing = 0;
    DRIVER.LISTING_UNIT = platform::CLOSED_UNIT;
    if (OPTIONS.statistics) write_statistics(elapsed);
  }
  if (DRIVER.SOURCE_UNIT >= 0) platform::CLOSEF(DRIVER.SOURCE_UNIT);
  DRIVER.SOURCE_UNIT = platform::CLOSED_UNIT;
  // Must come before FILE_HAS_ERRORS is cleared, because that flag decides whether the object is
  // kept.
  close_object_file();
  DRIVER.FILE_HAS_ERRORS = 0;
  // The next report measures its time from here.
  DRIVER.REPORT_CLOCK = CLOCK_SECONDS();
}

void ERASE_PRODUCED_OBJECTS() {
  // Link-only entries are passed over even if their name is among the objects produced. The result
  // of ERASE is ignored, so a file that is already gone gives no message here.
  for (const SourceFileEntry& entry : DRIVER.SOURCE_FILE_LIST)
    if (entry.KIND != LINK_ONLY_ENTRY && was_produced(entry.OBJECT)) platform::ERASE(entry.OBJECT);
}

bool RUN_RESOURCE_COMPILER() {
  std::string script(platform::TRIM_TRAILING(DRIVER.WINAPP_RESOURCE_SCRIPT));
  std::string object = platform::SET_SUFFIX(script, "obj");
  CHECK_NAME_FIELD(object, OBJECT_NAME_FIELD, "Resource object");
  // An object left by an earlier run is removed first, so that it can't pass for the result of
  // this one.
  platform::ERASE(object);
  int status = platform::spawn_and_wait("zrc", {script});
  if (status == -1) {
    platform::PRERR(ENOENT, "Resource compiler");
    return false;
  }
  if (status != 0) {
    platform::ERRCOUA("Resource compiler: zrc failed with status " + std::to_string(status));
    platform::ERRNEWLINE();
    return false;
  }
  // Appended at the end, so a first entry that is already there goes on naming the executable and
  // the map.
  DRIVER.SOURCE_FILE_LIST.push_back(SourceFileEntry{RESOURCE_OBJECT_ENTRY, script, object, {}});
  // Noting the object lets ERASE_PRODUCED_OBJECTS remove it; linkedit leaves it, as it erases
  // compile entries only.
  NOTE_OBJECT_PRODUCED(object);
  return true;
}

std::int32_t linkedit() {
  // The first entry names the executable and the map file, so an empty list has nothing to link
  // and answers 1.
  const SourceFileEntry* first = first_entry();
  if (!first) return 1;
  // Load and go without a wanted link still needs an executable; it gets a temporary name and is
  // erased at the end.
  bool temporary_program = OPTIONS.nolink && OPTIONS.lgo;
  std::string executable;
  if (temporary_program) {
    std::string base;
    if (int status = platform::TEMP_PATH(base)) {
      platform::PRERR(status, "linkedit: temporary program");
      return 1;
    }
    executable = base + ".exe";
  } else {
    executable = platform::SET_SUFFIX(first->OBJECT, "exe");
  }
  CHECK_NAME_FIELD(executable, LINK_OUTPUT_FIELD, "Executable file");

  std::vector<std::string> arguments;
  // Objects come first, in list order, then the libraries; entries without an object are left out.
  for (const SourceFileEntry& entry : DRIVER.SOURCE_FILE_LIST)
    if (!entry.OBJECT.empty()) arguments.push_back(entry.OBJECT);
  arguments.insert(arguments.end(), DRIVER.LINK_LIBRARY_LIST.begin(), DRIVER.LINK_LIBRARY_LIST.end());
  // Done before the switches are added, so that just file names are checked against the field
  // length.
  for (const std::string& name : arguments) CHECK_NAME_FIELD(name, LINK_NAME_FIELD, "Link input file");
  arguments.push_back("-out:" + executable);
  if (OPTIONS.stack && DRIVER.STACK_SIZE != 0) {
    // The linker reads the size as hexadecimal digits after "0X".
    char digits[16];
    // 65536 becomes "-STACK:0X10000". A 32-bit size takes at most 8 digits, so the buffer has room
    // to spare.
    std::snprintf(digits, sizeof digits, "%X", static_cast<unsigned>(DRIVER.STACK_SIZE));
    arguments.push_back(std::string("-STACK:0X") + digits);
  }
  if (DRIVER.DEBUG_INFO_FLAG) arguments.push_back("-debug:full -debugtype:coff");
  if (OPTIONS.map) arguments.push_back("-map:" + platform::SET_SUFFIX(first->OBJECT, "map"));
  if (OPTIONS.aw) show_link_command(arguments);

  // Taken before the link, to tell a new executable from an old one of the same name. If there was
  // none, the empty value differs from whatever time is found afterwards.
  std::optional<std::filesystem::file_time_type> earlier = written_at(executable);
  int status = platform::spawn_and_wait("klink", arguments);
  if (status == -1) {
    platform::PRERR(ENOENT, "klink");
    return 1;
  }
  if (status != 0) {
    // The objects stay, so that the program can be linked again by hand.
    platform::ERRCOUA("klink failed with status " + std::to_string(status) + ": no program was made");
    platform::ERRNEWLINE();
    // The status is ignored, since a failed link may have left no file to erase.
    if (temporary_program) platform::ERASE(executable);
    return 1;
  }
  // The run's status is the program's: a program that failed is not a
  // successful load and go.
  int run_status = 0;
  if (OPTIONS.lgo || OPTIONS.break_ || OPTIONS.dbreak) {
    // Only a program that this link has just written is run.
    std::optional<std::filesystem::file_time_type> now = written_at(executable);
    if (!now || now == earlier) {
      platform::ERRCOUA("klink made no program " + executable + ": nothing is run");
      platform::ERRNEWLINE();
      run_status = 1;
    } else {
      run_status = run_program(executable);
    }
  }
  // Reached after a successful link whatever the program's status was. Objects named for linking,
  // and those this run didn't write, are kept.
  for (const SourceFileEntry& entry : DRIVER.SOURCE_FILE_LIST)
    if (entry.KIND == COMPILE_ENTRY && was_produced(entry.OBJECT)) erase_checked(entry.OBJECT);
  // The program has ended by now, because run_program waits for it.
  if (temporary_program) erase_checked(executable);
  return run_status;
}

}  // namespace korvo
