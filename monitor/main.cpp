// The monitor program: its two modes, chosen by its own file name, the
// command line, the environment that the debuggee inherits, the start of
// the debuggee, the traceback-run report, and the reporting primitives
// that every part of the monitor uses.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "monitor.h"
#include "platform/command_line.h"
#include "platform/process.h"
#include "platform/text.h"

namespace kordbg {

// The text is formatted twice: the first pass only measures, the second fills a string of exactly
// that length. Each pass uses up its argument list, hence the copy. The second pass may write
// size() + 1 bytes because a string keeps room for the terminator behind its last character. A
// formatting error, or an empty result, gives an empty string.
std::string format(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::va_list copy;
  va_copy(copy, arguments);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  va_end(arguments);
  return text;
}

// Changes the caller's string in place and returns the same string. Only the letters a to z are
// touched, whatever the locale.
std::string& ucase(std::string& text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string& lcase(std::string& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  // The casts to unsigned char are needed because toupper is undefined for negative values, which
  // plain char can hold for bytes above 127.
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) !=
        std::toupper(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

bool equals_nocase(std::string_view a, std::string_view b) {
  // With equal lengths the prefix test covers the whole of both texts.
  return a.size() == b.size() && starts_with_nocase(a, b);
}

Monitor::Monitor(DebugPort& port) : port(port) {}

Monitor::~Monitor() {
  // A handle of 0 means that no program file is open.
  if (program_file) port.close_file(program_file);
}

// ---- reporting ----

void Monitor::vwrite(Stream stream, const char* format, std::va_list arguments) {
  // Texts of up to 511 characters are written straight from the stack buffer. Longer ones are
  // formatted again into a string of the measured length, for which the original argument list
  // must still be unused; that is why the first pass works on a copy.
  char small[512];
  std::va_list copy;
  va_copy(copy, arguments);
  int length = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (length < 0) return;
  if (static_cast<std::size_t>(length) < sizeof small) {
    port.write(stream, std::string_view(small, static_cast<std::size_t>(length)));
    return;
  }
  std::string text(static_cast<std::size_t>(length), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  port.write(stream, text);
}

void Monitor::dprintf(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  vwrite(Stream::output, format, arguments);
  va_end(arguments);
}

void Monitor::dputs(std::string_view text) { port.write(Stream::output, text); }

void Monitor::errPrintf(const char* format, const char* argument) {
  // The namespace is spelled out because the parameter `format` hides the function of that name.
  port.write(errorToOutput ? Stream::output : Stream::error, kordbg::format(format, argument));
}

void Monitor::error(std::string_view text) { errPrintf("\nError: %s\n", std::string(text).c_str()); }

void Monitor::errbox(std::string text) {
  // In message texts '|' marks a line break. The text is taken by value, so the caller's own
  // string keeps its bars.
  for (char& c : text)
    if (c == '|') c = '\n';
  // When no box can be shown the message goes out as text instead, and a pause of two seconds
  // leaves time to read it.
  if (!port.message_box("Error", text, BoxIcon::exclamation)) {
    errPrintf("***Error: %s\n", text.c_str());
    port.sleep(2000);
  }
}

void Monitor::syserrbox(std::string_view text) {
  // The error code is fetched first, before errbox makes further calls on the port that could
  // replace it.
  std::string reason = system_error(port.last_error());
  errbox(format("%s:\n\n   %s", std::string(text).c_str(), reason.c_str()));
}

void Monitor::errex(std::string_view text) {
  errbox(std::string(text));
  quit(1);
}

void Monitor::syserrex(std::string_view text) {
  syserrbox(text);
  quit(1);
}

// Nothing is cleaned up here: the exception unwinds to `run`, which returns the status. Code
// between must not swallow MonitorExit, or the monitor would carry on after a fatal error.
void Monitor::quit(int status) { throw MonitorExit{status}; }

// ---- start-up ----

void Monitor::initialiseVariables() {
  // Must run before argparse, which sets several of these again from the command line, among them
  // `debugging`, `diag`, `errorToOutput` and the script name. Options not reset here, such as
  // `n_source` and `mask_underflow`, start from their initialisers in the class.
  step_breaks.clear();
  steproutine = 0;
  procstepset = false;
  execaddr = 0;
  execline = 0;
  execfile.clear();
  profilefile.clear();
  commandInputFileName.clear();
  debugger_window = 0;
  debuggee_window = 0;
  debugging = false;
  diag = false;
  errorToOutput = false;
  passExceptions = false;
}

namespace {

// The part of a path after its last separator.
std::string base_name(std::string_view path) {
  std::size_t slash = path.find_last_of("\\/");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// A whole number with automatic base (0x hexadecimal, leading 0 octal).
bool whole_number(const std::string* word, long& value) {
  // The empty word needs its own test: strtol would stop at once on the terminator, and the last
  // line would then accept it as 0.
  if (!word || word->empty()) return false;
  char* end = nullptr;
  // "0x1F" gives 31 and "010" gives 8, while "12a" is refused because the scan stops before the
  // end. A number too large for long comes back as the largest long, so callers must check the
  // range, as the unit and -source options do.
  value = std::strtol(word->c_str(), &end, 0);
  return *end == '\0';
}

// The options that only set or clear a flag.
struct FlagOption {
  const char* name;
  bool Monitor::*flag;
  bool value;
};
// Names are in lower case because argparse lowers the option word before the lookup, which
// compares exactly. An option that takes an argument or sets more than one member has its own
// branch in argparse instead.
constexpr FlagOption flag_options[] = {
    {"window", &Monitor::krun_windowed, true}, {"w", &Monitor::krun_windowed, true},
    {"skinp", &Monitor::skinp, true},          {"no_skinp", &Monitor::skinp, false},
    {"nskinp", &Monitor::skinp, false},        {"fulltrace", &Monitor::fulltrace, true},
    {"tables", &Monitor::tables, true},        {"diag", &Monitor::diag, true},
    {"diagnose", &Monitor::diag, true},        {"errorout", &Monitor::errorToOutput, true},
};

const FlagOption* find_flag_option(std::string_view name) {
  for (const FlagOption& option : flag_options)
    if (name == option.name) return &option;
  return nullptr;
}

// The monitor gives up its console and makes one of its own.
void own_console(Monitor& m, std::string_view title) {
  // The failure cases need no break, since syserrex does not return.
  switch (m.port.make_console(title)) {
    case ConsoleFailure::none:
      break;
    case ConsoleFailure::allocate:
      m.syserrex("Can't allocate new console");
    case ConsoleFailure::open_input:
      m.syserrex("Can't open console input handle");
    case ConsoleFailure::set_mode:
      m.syserrex("Can't set console mode");
    case ConsoleFailure::open_output:
      m.syserrex("Can't open console output handle");
  }
}

// An option word in its '-' form: '/' stands for '-', except that a word
// holding a further '/' is a path.
std::string option_form(const std::string& word) {
  // "/diag" becomes "-diag", while "/usr/prog" is left alone. A path with its only '/' in front,
  // such as "/prog", therefore counts as an option.
  if (!word.empty() && word[0] == '/' && word.find('/', 1) == std::string::npos) return "-" + word.substr(1);
  return word;
}

// The program's name as messages show it: without ".exe".
std::string shown_name(std::string name) {
  if (name.size() > 4 && equals_nocase(name.substr(name.size() - 4), ".exe")) name.resize(name.size() - 4);
  return name;
}

// What "-help" shows, after the usage line.
constexpr platform::HelpRow option_help[] = {
    {"-p, -params words...", "the words that follow are the program's parameters"},
    {"-window, -w", "the run mode reports in a console window of its own"},
    {"-source n, -nosource", "source lines shown around each traceback line (3); none"},
    {"-sourcepath dirs, -sp dirs", "the source path: directories separated by ;"},
    {"-fulltrace", "library routines appear in tracebacks"},
    {"-tables", "the symbol tables are written to tables.out"},
    {"-read, -write unit file", "connect a Fortran unit (1 to 99) to a file, formatted"},
    {"-readu, -writeu unit file", "the same, unformatted"},
    {"-underflow", "x87 underflows stop the program"},
    {"-mask_underflow", "x87 underflows are let through (the default)"},
    {"-cmdinput file", "the debugger runs this command script first"},
    {"-errorout", "error texts go to standard output"},
    {"-diag, -diagnose", "diagnostic lines about the monitor's work"},
    {"-version", "a version line"},
    {"-profile [file]", "accepted; changes nothing"},
    {"-skinp, -no_skinp, -nskinp", "accepted; change nothing"},
};

std::string help_text(const std::string& program_name) {
  std::string text = shown_name(program_name) + " [options] program [options] [-p parameters ...]\n\n";
  text += platform::HELP_ROWS(option_help, 28);
  text += "\nOptions may also begin with /; letter case does not matter.\n";
  return text;
}

// "-help", "/help" or "-?" among the monitor's own words, those before the
// program's parameters.
bool asks_for_help(const std::vector<std::string>& words) {
  // Word 0 is the monitor's own name. The scan ends at -p so that a "-help" meant for the program
  // is passed on to it and not answered here.
  for (std::size_t i = 1; i < words.size(); ++i) {
    std::string word = option_form(words[i]);
    lcase(word);
    if (word == "-p" || word == "-params") return false;
    if (platform::ASKS_FOR_HELP(word)) return true;
  }
  return false;
}

}  // namespace

void Monitor::argparse(const std::vector<std::string>& words) {
  program_name = base_name(words.empty() ? std::string_view("kordbg") : std::string_view(words[0]));
  // Only the beginning of the name counts, in either letter case: "KORDBG.EXE" and "kordbg2" both
  // give the debugger, and any other beginning gives the run mode.
  debugging = starts_with_nocase(program_name, "kordbg");
  // Help is answered on the monitor's own console, before the debugger
  // makes a console of its own.
  if (asks_for_help(words)) {
    port.write(Stream::output, help_text(program_name));
    throw MonitorExit{0};
  }
  if (debugging) {
    own_console(*this, "KORDBG: command window");
    // Taken after own_console, so that the new console can be the window in front.
    debugger_window = port.foreground_window();
  }
  paramstr.clear();
  precon = "KORVOPRECON=";
  // The environment is read before the options, so -skinp on the command line overrides SKINP=NO,
  // and -sourcepath replaces the path from SOURCEPATH and does not add to it.
  if (auto value = port.get_environment("SKINP"); value && *value == "NO") skinp = false;
  std::string source_path = port.get_environment("SOURCEPATH").value_or("");

  // Moves the caller's index on to the word it returns, so the main loop does not see an option's
  // argument again. At the end of the line it gives null and leaves the index alone.
  auto next_word = [&](std::size_t& i) -> const std::string* {
    return i + 1 < words.size() ? &words[++i] : nullptr;
  };
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& typed = words[i];
    std::string word = option_form(typed);
    if (word.empty() || word[0] != '-') {
      if (!runfile.empty()) errex("More than one program file specified");
      runfile = word;
      continue;
    }
    std::string name = word.substr(1);
    lcase(name);
    if (const FlagOption* flag = find_flag_option(name)) {
      // The member pointer is read from the table first and then applied to this monitor, since ->
      // binds tighter than ->*.
      this->*flag->flag = flag->value;
    } else if (name == "params" || name == "p") {
      // Takes all the remaining words, even those that look like options, and joins them with
      // single blanks. The monitor's own options must therefore stand before -p.
      while (const std::string* parameter = next_word(i)) {
        if (!paramstr.empty()) paramstr += ' ';
        paramstr += *parameter;
      }
      break;
    } else if (name == "version") {
      dprintf("%s version %s\n", shown_name(program_name).c_str(), VERSION);
    } else if (name == "read" || name == "write" || name == "readu" || name == "writeu") {
      static const char* const codes[] = {"rf", "wf", "ru", "wu"};
      // The index follows the order of `codes`. For example, "-write 6 out.txt" adds wf6'out.txt'
      // to the text; several such options are strung together in the order given.
      const char* code = codes[name == "read" ? 0 : name == "write" ? 1 : name == "readu" ? 2 : 3];
      const std::string* unit = next_word(i);
      if (!unit) {
        errPrintf("Error: incorrect format for option %s\n", typed.c_str());
        quit(1);
      }
      long number;
      if (!whole_number(unit, number) || number < 1 || number > 99) {
        errPrintf("Error: unit number out of range in %s option\n", typed.c_str());
        quit(1);
      }
      const std::string* file = next_word(i);
      if (!file) {
        errPrintf("Error: incorrect format for option %s\n", typed.c_str());
        quit(1);
      }
      precon += code + *unit + "'" + *file + "'";
    } else if (name == "profile") {
      profile = true;
      profilefile.clear();
      // A following word is taken as the file unless it has the form of an option. In "-profile
      // prog" the word prog is thus the profile file and not the program to run.
      if (i + 1 < words.size() && option_form(words[i + 1]).rfind('-', 0) != 0) profilefile = words[++i];
    } else if (name == "underflow") {
      underflow = true;
      // The two flags are kept opposite, and the last of the two options given decides. Only
      // `mask_underflow` is consulted below, when the environment is set.
      mask_underflow = false;
    } else if (name == "mask_underflow") {
      underflow = false;
      mask_underflow = true;
    } else if (name == "sourcepath" || name == "sp") {
      const std::string* path = next_word(i);
      if (!path) errex("/SOURCEPATH option requires an argument");
      source_path = *path;
    } else if (name == "cmdinput") {
      const std::string* file = next_word(i);
      if (!file) errex("/CMDINPUT option requires an argument");
      commandInputFileName = "<" + *file;
    } else if (name == "source") {
      const std::string* value = next_word(i);
      long number;
      // A missing argument fails in whole_number before `number` is looked at, and the message
      // then shows an empty text.
      if (!whole_number(value, number) || number < 0 || number > 0x7FFF) {
        errPrintf("Error: unrecognised argument to -source option: %s\n", value ? value->c_str() : "");
        quit(1);
      }
      n_source = static_cast<int>(number);
    } else if (name == "nosource") {
      // -1 differs from the smallest value that -source accepts, 0. It is also what the debugger
      // passes to traceback when it starts.
      n_source = -1;
    } else if (!port.message_box("Error", "Unrecognised option : " + typed, BoxIcon::exclamation)) {
      errPrintf("Error: unrecognised option: %s\n", typed.c_str());
      quit(1);
    }
  }

  if (runfile.empty()) errex("No run file specified");
  mksrcpath(source_path);
  // KORVOPRECON is set only when a unit was connected, that is when the text is longer than its
  // bare prefix; the prefix is cut off because the port takes name and value apart. KORVOMSKUND is
  // set only after -underflow. The debuggee inherits these, so they must be in place before
  // `setup` starts it.
  bool environment_set = (precon.size() == std::strlen("KORVOPRECON=") ||
                          port.set_environment("KORVOPRECON", precon.substr(std::strlen("KORVOPRECON=")))) &&
                         port.set_environment("KORVOKRUN", "YES") &&
                         (mask_underflow || port.set_environment("KORVOMSKUND", "NO"));
  if (!environment_set) errex("Can't expand environment");
}

int Monitor::setup() {
  // The program path is quoted so that a path with blanks names the
  // program and not its first word.
  ProcessStart start;
  start.command_line = platform::QUOTE_COMMAND_LINE({runfile}) + " " + paramstr;
  // The debugger gives the program a console of its own, so that its output does not mix with the
  // command window. In run mode the program shares the monitor's console and handles, so
  // redirected output still works.
  start.new_console = debugging;
  start.inherit_handles = !debugging;
  start.title = debugging ? "KORDBG: output window" : "KRUN: output window";
  // The two failure cases do not fall through, because errex and syserrex do not return.
  switch (port.start_process(start)) {
    case StartOutcome::started:
      break;
    case StartOutcome::file_not_found:
      errex(format("Can't find file %s\n", runfile.c_str()));
    case StartOutcome::failed:
      syserrex("Starting sub-process");
  }
  processID = port.process_id();
  threadID = port.thread_id();
  if (diag) {
    dprintf("Created process ID %08x, thread ID %08x\n", processID, threadID);
    dputs("About to resume child process execution\n");
  }
  iostatus_valid = false;
  // This first resume is made in both modes. The run mode returns its result at once, and `run`
  // resumes again; the debugger goes on to the first procedure only if the resume succeeded.
  int resumed = resume_exec(false, true);
  if (!debugging || !resumed) return resumed;
  if (diag) dputs("About to execute to first procedure\n");
  gettoproc();
  debuggee_window = port.foreground_window();
  if (diag) dprintf("debuggee_window handle = 0x%x\n", static_cast<unsigned>(debuggee_window));
  return 1;
}

// The debugger mode after start-up: the first routine with source is
// reached; bring the execution point to a line start, show where it is and
// hand over to the command loop.
static void start_debugging(Monitor& m) {
  // Needed when the stop is not at the exact start of a line.
  if (!m.execexact) m.sglstep(1, false, false);
  if (m.reason == stop::exception || m.reason == stop::break_instruction) {
    if (m.reason == stop::break_instruction)
      m.reason = stop::breakpoint;  // the step break at the first routine
    else
      m.printreason(1, 78, 3);
    try {
      m.traceback(-1, false);
      m.print_currline();
    } catch (const CommandAbandoned&) {
    }
    // This call does not return, so the lines after the block are reached only when the program
    // stopped for another reason, such as having ended, before a routine with source was found.
    m.command();
  }
  m.printreason(1, 78, 3);
  if (m.diag) m.printregs();
  m.errex("No debugged procedure executed");
}

int Monitor::run(const std::vector<std::string>& words) {
  try {
    runfile.clear();
    initialiseVariables();
    argparse(words);
    if (debugging) dprintf("KORDBG Fortran debugger, version %s\n", VERSION);
    // Set after argparse and before `setup`, since initialiseVariables clears it and `setup`
    // already resumes the program.
    passExceptions = true;
    if (!setup()) return 1;
    // Does not come back: it ends in the command loop or in errex. What follows is therefore the
    // run mode alone, where the program runs on from the first stop that `setup` reached.
    if (debugging) start_debugging(*this);
    if (!resume_exec(false, false)) return 1;
    // A normal end passes the program's own status on; a failure that was
    // reported is a failure of the run.
    if (reason == stop::ended) return static_cast<int>(exitcode);
    krun_report();
    return 1;
  } catch (const MonitorExit& exit) {
    return exit.status;
  }
}

void Monitor::krun_report() {
  static const char opening[] = "\n****** KRUN: run-time error encountered  ******\n\n";
  if (!krun_windowed) {
    dputs(opening);
  } else {
    own_console(*this, "KRUN: traceback window");
    // A failure here is reported but does not stop the report, which then has to do with the
    // buffer the console has.
    if (!port.set_screen_buffer(80, 1024)) syserrbox("Setting traceback window output buffer size");
    highlight_on();
    dputs(opening);
    highlight_off();
  }
  printreason(1, 78, 3);
  traceback(n_source, true);
  if (!krun_windowed) {
    dputs("\n****** End of KRUN traceback ******\n");
    return;
  }
  highlight_on();
  dputs("\n\n****** End of KRUN traceback ******\n");
  highlight_off();
  std::string text;
  // The reason is fetched a second time, as text for the message box, because printreason has only
  // written it to the console. Its '|' marks become line breaks.
  sprintreason(text, 140);
  for (char& c : text)
    if (c == '|') c = '\n';
  if (!port.message_box("Run-time error", text, BoxIcon::stop)) {
    port.write(Stream::error, format("***Run-time error: %s\n", text.c_str()));
    port.sleep(2000);
  }
  // Waits for a line from the user, so that the traceback can be read before the monitor ends and
  // its console closes. Line mode is needed for this read, and key mode is put back afterwards.
  port.set_input_mode(LINE_INPUT_MODE);
  port.read_line(140);
  port.set_input_mode(KEY_INPUT_MODE);
}

}  // namespace kordbg
