// kordbg, the run-time monitor: one record of state that the parts of the
// monitor share, and their routines, grouped by the source file that
// holds them. The monitor has one thread; the debuggee runs only between a
// resume and the next debug event at which the monitor stops.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "coff.h"
#include "port.h"

namespace kordbg {

inline constexpr const char* VERSION = "1.23";

// Why the debuggee stopped (`reason`).
namespace stop {
inline constexpr int no_process = 0;
inline constexpr int exception = 1;
inline constexpr int ended = 3;
inline constexpr int failure = 5;     // the run-time said KORVOFAIL@
inline constexpr int breakpoint = 6;  // a user breakpoint
inline constexpr int data_breakpoint = 7;
inline constexpr int break_instruction = 8;  // a step break, or the system's own at start
inline constexpr int debug_string = 11;      // a string the protocol does not know
inline constexpr int interrupt = 12;         // Ctrl-C or Ctrl-Break
inline constexpr int cpp_failure = 15;       // the C++ run-time said CPPFAIL@
inline constexpr int other = -1;
}  // namespace stop

// The monitor ends with this status; thrown so that every exit path,
// deep inside a command or the event loop, unwinds to `Monitor::run`.
struct MonitorExit {
  int status;
};
// A command given up by the user at "---More---": back to the prompt.
struct CommandAbandoned {};
// CONTINUE (or GETTO, POP, GOTO) from an action list while a continuation
// runs: the running one starts again with this count.
struct ContinuationRestart {
  int count;
};

inline constexpr std::uint32_t UNDEFINED_WORD = 0x80808080;  // the fill of undefined data
inline constexpr std::uint32_t UNKNOWN_ADDRESS = 0xFFFFFFFF;

// A region of virtual COMMON, whose faults belong to the debuggee.
struct VcomRegion {
  std::uint32_t low, high;
};

// The current routine view: a routine of the procedure table and, when it
// is active, one of its frames.
struct LookatRecord {
  std::string file;  // source file, empty when none
  std::int32_t file_index = -1;
  std::uint16_t start_line = 0;
  std::uint16_t bf_line = 0;
  std::uint16_t current_line = 0;
  std::string name;  // the routine name as the caller gave it
  std::int32_t owner_row = -1;
  std::int32_t owner_symndx = -1;
  std::uint32_t frame = UNKNOWN_ADDRESS;
  std::int32_t bf_index = -1;
  std::int32_t ef_index = -1;
  bool special_frame = false;  // assumed-size bounds lie in the frame
};

inline constexpr int MAX_DIMENSIONS = 7;
// The longest CHARACTER item that the monitor reads or writes; a length
// taken from a frame may be anything.
inline constexpr std::uint32_t CHARACTER_LIMIT = 32767;

// The description of one variable.
struct SymInfo {
  std::string name;  // upper case
  std::uint32_t address = UNKNOWN_ADDRESS;
  std::int32_t charlen = 0;
  std::int32_t ndims = 0;
  std::int32_t lower[MAX_DIMENSIONS] = {};
  std::int32_t upper[MAX_DIMENSIONS] = {};
  std::uint16_t base_type = 0;
  std::uint8_t storage_class = 0;
  bool is_argument = false;
  bool is_parameter = false;
  std::int32_t common_row = -1;
};

// Debugger type codes, the base type of every variable and value.
namespace type {
inline constexpr std::uint16_t character = 2;
inline constexpr std::uint16_t integer2 = 3;
inline constexpr std::uint16_t integer4 = 4;
inline constexpr std::uint16_t integer4b = 5;
inline constexpr std::uint16_t real4 = 6;
inline constexpr std::uint16_t real8 = 7;
inline constexpr std::uint16_t common_block = 8;
inline constexpr std::uint16_t integer1 = 10;
inline constexpr std::uint16_t logical1 = 11;
inline constexpr std::uint16_t logical2 = 12;
inline constexpr std::uint16_t logical4 = 13;
inline constexpr std::uint16_t complex8 = 14;
inline constexpr std::uint16_t complex16 = 15;
}  // namespace type
// Size in bytes by type code; 0 for codes without a size.
int bytes(std::uint16_t type_code);

// A value cell: its type and up to 16 bytes of value, or a text.
struct DebugValue {
  std::uint16_t type = 0;
  std::uint32_t words[4] = {};
  std::string text;  // CHARACTER
};

// The subscripts of an element reference and its substring positions
// (-1 when not given).
struct Subscripts {
  int count = 0;
  std::int32_t index[MAX_DIMENSIONS] = {};
  std::int32_t first = -1, last = -1;
};

// The ranges of an array section print; count 0 is the whole array.
inline constexpr std::int32_t SECTION_FROM_FIRST = -2147483647;
inline constexpr std::int32_t SECTION_TO_LAST = 2147483647;
struct ArraySection {
  int count = 0;
  std::int32_t low[MAX_DIMENSIONS] = {};
  std::int32_t high[MAX_DIMENSIONS] = {};
  std::int32_t first = -1, last = -1;
};

// Operation codes of the expression arithmetic.
namespace op {
inline constexpr int add = 1, subtract = 2, multiply = 3, divide = 4, negate = 5, mod = 6;
inline constexpr int eq = 6, ne = 7, lt = 8, le = 9, gt = 10, ge = 11;
inline constexpr int and_ = 12, or_ = 13, eqv = 14, neqv = 15, not_ = 16;
}  // namespace op

// A code breakpoint, or the data breakpoint (id -1).
struct Breakpoint {
  int id = 0;
  std::uint32_t address = 0;
  std::uint8_t saved = 0;
  int arrivals = 0;
  std::string condition;  // empty when none
  int after = 0;
  int every = 1;
  std::string actions;  // empty when none
  bool temporary = false;
};

// What a breakpoint command asks beside its place.
struct BreakAttributes {
  std::string condition;
  int after = 0;
  int every = 1;
  std::string actions;
};

// A source file kept open with a few remembered line positions.
struct SourceCacheEntry {
  struct Position {
    std::uint16_t line;
    long offset;
  };
  std::string name;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream{nullptr, std::fclose};
  std::vector<Position> positions;  // at most 10, ascending lines
};

// A step break: a breakpoint byte that single-stepping writes and takes out.
struct StepBreak {
  std::uint32_t address;
  std::uint8_t saved;
};

// A command script being read, with its read-ahead.
struct Script {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, std::fclose};
  char block[256] = {};
  std::size_t count = 0, position = 0;
  bool after_carriage_return = false;  // a line feed next belongs to that line end
};

class Monitor {
 public:
  explicit Monitor(DebugPort& port);
  ~Monitor();
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  DebugPort& port;

  // ---- main.cpp: the program, its modes, options and reporting ----
  // The whole run; the exit status of the monitor. `words` are the
  // command-line words, the program's own name first.
  int run(const std::vector<std::string>& words);
  void initialiseVariables();
  void argparse(const std::vector<std::string>& words);
  int setup();
  void krun_report();

  void dprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void dputs(std::string_view text);
  void errPrintf(const char* format, const char* argument);
  void error(std::string_view text);
  void errbox(std::string text);
  void syserrbox(std::string_view text);
  [[noreturn]] void errex(std::string_view text);
  [[noreturn]] void syserrex(std::string_view text);
  [[noreturn]] void quit(int status);

  bool debugging = false;
  bool krun_windowed = false;
  bool fulltrace = false;
  bool tables = false;
  bool profile = false;
  std::string profilefile;
  bool diag = false;
  bool errorToOutput = false;
  bool underflow = false;
  bool mask_underflow = true;
  int n_source = 3;
  bool skinp = true;
  std::string commandInputFileName;
  std::string runfile;
  std::string paramstr;
  bool passExceptions = false;
  WindowHandle debugger_window = 0;
  WindowHandle debuggee_window = 0;
  std::uint32_t exitcode = 0;
  std::string program_name;  // base name of the monitor's own program file
  std::string precon;        // the preconnection text, "KORVOPRECON=..."

  // ---- debug.cpp: the debug-event loop and the run-time interface ----
  int resume_exec(bool keep_steps, bool first);
  int resume(bool first);
  int decodestatus();
  bool exceptionPass(std::uint32_t address);
  void show_debug_event(const DebugEvent& event);
  std::uint32_t childcore4(std::uint32_t address);
  void setchildcore4(std::uint32_t address, std::uint32_t value);
  bool getstr(std::uint32_t address, std::string& text, std::size_t limit);
  void getregs();
  void setregs();
  void decodefault();
  void printregs();

  DebugEvent debug_event;
  std::uint32_t event_code = 0;
  std::uint32_t excode = 0;
  std::uint32_t processID = 0, threadID = 0;
  std::uint32_t creation[10] = {};  // the process-creation words as delivered
  ThreadContext context;            // the main thread's context of the last stop
  std::uint32_t (&reg)[16] = context.reg;
  std::uint32_t coprocessor_status = 0, coprocessor_control = 0;
  std::uint32_t execaddr = 0;
  int reason = stop::no_process;
  std::string debugstring;
  bool korvo_failat = false;
  std::uint32_t libcomataddr = 0, libataddr = 0, iof77ataddr = 0, debugexitataddr = 0, abortAddr = 0;
  std::vector<VcomRegion> virtual_common_regions;  // newest first
  bool iostatus_valid = false;
  FileHandle program_file = 0;

  // ---- pm.cpp: stop reasons, run-time error texts and traceback ----
  int sprintreason(std::string& text, std::size_t size);
  void printreason(int first, int last, int indent);
  void srunerror(int number, std::string& text);
  void skorvorunerr(std::string& text, std::size_t size);
  void bcpprunerr(std::string& text);
  std::string exception_text(std::uint32_t code);
  std::string system_error(std::uint32_t code);
  void neatoutput(std::string_view text, int first, int last, int indent);
  void blanks(int n);
  void traceback(int source_lines, bool with_variables);
  void setproc();

  std::string execname, execfile;
  std::uint16_t execline = 0;
  bool execexact = false;
  std::int32_t execndx = -1, execprocndx = -1;

  // ---- coff.cpp: the executable's symbols and line numbers ----
  std::optional<LdHandle> ldopen(FileHandle file);
  bool ldtbread(std::int32_t index, CoffSymbol& symbol);
  std::optional<std::string> ldgetname(const CoffSymbol& symbol);
  void coffopen(FileHandle file);
  int getproc(std::uint32_t address, FoundRoutine& found);
  std::uint16_t findline(std::int32_t symndx, std::uint32_t address, bool* exact);
  bool findaddrforline(std::int32_t row, std::uint16_t line, LineEntry& entry);
  std::int32_t get_proctab_index(std::int32_t symndx);
  void get_line_numbers(ProcRow& row);
  std::int32_t search_line_numbers(std::uint32_t target, bool after, LineEntry& entry);
  bool get_linent(std::int32_t index, LineEntry& entry);
  std::string tables_text();
  void printtables();

  std::optional<LdHandle> ldptr;
  bool symbols_read = false;
  std::vector<ProcRow> proctab;
  std::vector<ComRow> comtab;
  std::uint32_t maxtextaddr = 0;
  struct {
    std::uint32_t start = 0, end = 0;
    std::int32_t row = -1;
  } last_found;

  // ---- coff_fun.cpp: the current routine view and variable descriptions ----
  int lookat(std::string name, int activation, bool quiet);
  bool lookat_file(std::string& file);
  void view_routine(const ProcRow& row, std::string_view name);
  bool getframe(std::uint32_t start, std::uint32_t end, int activation, std::uint32_t& frame);
  void set_view_frame(std::uint32_t frame);
  bool get_syminfo(const CoffSymbol& symbol, std::int32_t index, SymInfo& info);
  struct NamedSymbol {
    std::string name;
    std::int32_t index;
  };
  std::vector<NamedSymbol> getallsyms();

  LookatRecord current_lookat, saved_lookat;
  struct {
    std::int32_t owner = -1;
    SymInfo slots[5];
    int count = 0, next = 0;
  } syminfo_cache;
  bool ndbgissued = false;

  // ---- base1.cpp: variable values and the variable list ----
  bool get_offset(const SymInfo& info, const Subscripts* subscripts, std::int32_t& offset);
  bool get_offset(const SymInfo& info, std::int32_t& offset) { return get_offset(info, nullptr, offset); }
  bool get_value(const SymInfo& info, const Subscripts* subscripts, int max_chars, DebugValue& value);
  bool get_value(const SymInfo& info, int max_chars, DebugValue& value) {
    return get_value(info, nullptr, max_chars, value);
  }
  void print_value(const DebugValue& value);
  void print_array_section(const SymInfo& info, const ArraySection& section);

  // ---- values.cpp: storing values and expression arithmetic ----
  bool set_value(const SymInfo& info, const Subscripts* subscripts, DebugValue value);
  bool convtype(std::uint16_t type_code, DebugValue& value);
  bool debug_arith(int operation, DebugValue& left, DebugValue* right, DebugValue& result);
  bool debug_logop(int operation, DebugValue& left, DebugValue* right, DebugValue& result);
  bool debug_relop(int operation, DebugValue& left, DebugValue& right, DebugValue& result);

  bool hex = false;
  void sprint_value(const DebugValue& value, std::string& text);
  void sprintbounds(const SymInfo& info, std::string& text);
  bool soutput_variable(const SymInfo& info, std::string& text);
  std::vector<std::string> sprintall();
  void printall();

  // ---- break.cpp: step breaks, stepping and running on ----
  bool setstep(std::uint32_t address);
  void clrsteps(bool restore);
  void clrexecstep();
  bool setallsteps(std::int32_t symndx);
  void setprocsteps();
  bool setpopbreak(bool any_routine, bool as_step);
  bool sglstep(int count, bool into, bool verbose);
  void gettoproc();
  void resetbreaks(bool clear_arrivals);
  void write_code_byte(std::uint32_t address, std::uint8_t byte);
  std::uint8_t read_code_byte(std::uint32_t address);

  std::vector<StepBreak> step_breaks;
  std::int32_t steproutine = 0;
  bool procstepset = false;
  std::int32_t line_cache_routine = 0;
  std::vector<std::uint32_t> line_cache;

  // ---- breakpoints.cpp: code and data breakpoints, running on to them ----
  bool setbreak(std::uint32_t address, const BreakAttributes& attributes, bool temporary);
  bool setbreakline(std::int32_t row, bool search_file, std::uint16_t line, const BreakAttributes& attributes,
                    bool temporary);
  void listbreak();
  void deletebrk();
  void clrbrk(int id);
  void clrall();
  void printbreak(const Breakpoint& node);
  void printbrkattr(const Breakpoint& node);
  bool cont_exec(int n);
  bool run_on(int n);
  bool gotocommand(std::uint16_t line);
  bool setdatabrkvar(const SymInfo& info, const Subscripts* subscripts, bool write,
                     const BreakAttributes& attributes);
  bool setdatabrkaddr(std::uint32_t address, int nbytes, bool write, const BreakAttributes& attributes);
  void setdatabrk(std::uint32_t address, int nbytes, bool write, const BreakAttributes& attributes);
  void clrdatabrk();
  std::int32_t current_row();

  std::vector<Breakpoint> brkptr;  // in the order of creation
  std::optional<Breakpoint> databrk;
  std::uint32_t databrkaddr = 0;
  int databrknbytes = 0;
  bool databrkwrite = false;
  std::string databrkstr;
  int thisbrk = 0;  // id of the breakpoint of the last stop; -1 the data breakpoint, 0 none
  Breakpoint* stopped_breakpoint();

  // ---- source.cpp: source files and their display ----
  void mksrcpath(std::string_view text);
  bool findsourcepos(const std::string& file, std::uint16_t line, bool report_end, int& row,
                     std::uint16_t* last, std::FILE*& stream);
  void source_cache(int row, std::FILE* stream, std::uint16_t line);
  int printsource(const std::string& file, std::uint16_t first, int count, std::uint16_t marked,
                  std::uint16_t* next);
  void print_currline();
  bool find_source_file(const ProcRow& row);
  void clrsrccache();
  void listsrcpath();
  bool locate(const std::string& text, bool forward);

  std::string lastloc;

  std::vector<std::string> sdptr;  // the source path, in order
  std::vector<SourceCacheEntry> cached_sources;
  int nextdrop = 0;

  // ---- display.cpp: the display and settings commands ----
  void pmcommand(std::uint32_t address, int nbytes);
  bool dumpcommand(const SymInfo& info, const Subscripts* subscripts, int nbytes);
  bool get_iostatus();
  void streams();
  void streaminfo(int unit);
  void typecommand(const SymInfo& info);
  void listcommand(int first, int count);
  void windowcommand(int centre, int count);
  void statuscommand();
  bool rstcommand();
  void debugset(std::string name, std::optional<int> value);
  void debugreset(std::string name);
  void printparams();
  bool walkstack(bool toward_execution);
  void helpcommand(const std::string* prefix);

  std::uint32_t iostatus[151] = {};

  // ---- console.cpp: window activation, highlighting, paging ----
  void windowActivation(WindowHandle window, int mode);
  void highlight_on();
  void highlight_off();
  void newpage();
  void pageoff();
  void page();

  int nlines = 22;
  int linecount = -1;

  // ---- interpre.cpp: the command loop and scripts ----
  [[noreturn]] void command();
  [[noreturn]] void command_loop();
  bool execute_command(std::string_view line);
  bool obey_commands(std::size_t first);  // running_commands from `first` on
  // The line being obeyed and the texts of the commands that run (nested
  // by breakpoint actions): held here rather than in the frames that use
  // them, because after a fault of its own the monitor comes back to its
  // command loop by a jump that runs no destructors; the loop frees them.
  std::string command_line;
  std::deque<std::string> running_commands;
  void open_script(const std::string& filename);
  void close_script();
  int get_line(std::string& line, std::size_t max);
  bool win_fgets(std::string& line, std::size_t max);

  bool interactive = true;
  std::vector<Script> inhandle_stk;  // open scripts, the current one last

  // ---- command.cpp: the commands ----
  int yyparse(std::string_view command_text);
  void yyerror(std::string_view text);
  bool debug_getvar(const std::string& name, SymInfo& info);
  void shell_escape(const std::string& command_line);

  DebugValue retval;  // the value of the last breakpoint condition

  bool continuation_running = false;

 private:
  void vwrite(Stream stream, const char* format, std::va_list arguments);
};

// Text helpers shared by the parts.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string& ucase(std::string& text);
std::string& lcase(std::string& text);
bool starts_with_nocase(std::string_view text, std::string_view prefix);
bool equals_nocase(std::string_view a, std::string_view b);

}  // namespace kordbg
