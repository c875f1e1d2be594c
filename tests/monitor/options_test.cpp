// The monitor program: its mode by its own name, its command line, the
// environment that the debuggee inherits, and the start of the debuggee.
#include <gtest/gtest.h>

#include "monitor.h"
#include "run_command.h"
#include "sample_program.h"

namespace monitor_test {
namespace {

// Runs argparse alone, without starting a program, and keeps what it left in the monitor's fields
// and in the port. A thrown MonitorExit becomes the status. The port is declared first because the
// monitor is built from it.
struct Parsed {
  FakePort port;
  kordbg::Monitor monitor{port};
  int status = -1;  // -1: the monitor went on

  explicit Parsed(std::vector<std::string> words, bool boxes_fail = false) {
    // Set before argparse runs, since the box for an unknown option is shown while parsing.
    port.boxes_fail = boxes_fail;
    try {
      monitor.argparse(words);
    } catch (const kordbg::MonitorExit& exit) {
      status = exit.status;
    }
  }
  // The text (unset) tells a variable that is absent apart from one that is set to an empty text.
  std::string env(const std::string& name) {
    auto found = port.environment.find(name);
    return found == port.environment.end() ? "(unset)" : found->second;
  }
};

TEST(MonitorProgram, TakesItsModeFromItsOwnName) {
  // The last part of the path decides, in upper or lower case and behind either kind of slash. It
  // has to begin with kordbg: KorDbg2.EXE counts, but a folder of that name or mykordbg.exe does
  // not.
  struct Case {
    const char* name;
    bool debugging;
  } cases[] = {
      {"kordbg.exe", true}, {"C:\\tools\\KorDbg2.EXE", true}, {"/opt/korvo/kordbg", true},
      {"krun.exe", false},  {"C:\\kordbg\\run.exe", false},   {"mykordbg.exe", false},
  };
  for (const Case& c : cases) {
    Parsed p({c.name, "prog.exe"});
    EXPECT_EQ(p.monitor.debugging, c.debugging) << c.name;
    EXPECT_EQ(p.env("KORVOKRUN"), "YES") << c.name;  // in both modes
  }
}

// Help shows the usage on the monitor's own console and ends the run with
// status 0; after -p the words are the program's.
TEST(MonitorProgram, AnswersHelpWithItsUsage) {
  for (const char* request : {"-help", "/HELP", "-?"}) {
    Parsed p({"kordbg.exe", request});
    EXPECT_EQ(p.status, 0) << request;
    EXPECT_TRUE(p.port.output.starts_with("kordbg [options] program [options] [-p parameters ...]\n"))
        << p.port.output;
    EXPECT_NE(p.port.output.find("\n  -sourcepath dirs, -sp dirs"), std::string::npos) << p.port.output;
  }
  // -p ends the reading of options: the -help behind it is kept for the program, so no usage
  // appears and parsing returns normally.
  Parsed p({"krun", "prog", "-p", "-help"});
  EXPECT_EQ(p.status, -1);
  EXPECT_EQ(p.monitor.paramstr, "-help");
  EXPECT_EQ(p.port.output, "");
}

TEST(MonitorProgram, ReadsItsOptions) {
  struct Case {
    std::vector<std::string> words;
    std::function<void(Parsed&)> check;
  };
  // KORVOPRECON collects the file options in command-line order, before and after the program name
  // alike. Each entry is r or w, then f or u, the unit as typed and the quoted file name: -read 5
  // in.dat gives rf5'in.dat', and 0x10 stays 0x10.
  const Case cases[] = {
      {{"krun", "prog", "/PARAMS", "a", "-b", "c"},
       [](Parsed& p) { EXPECT_EQ(p.monitor.paramstr, "a -b c"); }},
      {{"krun", "-p", "a", "b", "c"},
       [](Parsed& p) { EXPECT_EQ(p.status, 1); }},  // the program went into the parameters
      {{"krun", "prog", "-Params"},
       [](Parsed& p) {
         EXPECT_EQ(p.monitor.paramstr, "");
         EXPECT_EQ(p.env("KORVOKRUN"), "YES");
       }},
      {{"krun", "-read", "5", "in.dat", "prog", "-writeu", "7", "out.bin"},
       [](Parsed& p) { EXPECT_EQ(p.env("KORVOPRECON"), "rf5'in.dat'wu7'out.bin'"); }},
      {{"krun", "-READU", "0x10", "a b.dat", "prog"},
       [](Parsed& p) { EXPECT_EQ(p.env("KORVOPRECON"), "ru0x10'a b.dat'"); }},
      {{"krun", "prog"},
       [](Parsed& p) {
         // The defaults: without file or underflow options neither variable is set for the
         // program, and n_source is 3.
         EXPECT_EQ(p.env("KORVOPRECON"), "(unset)");
         EXPECT_EQ(p.env("KORVOMSKUND"), "(unset)");
         EXPECT_EQ(p.monitor.n_source, 3);
       }},
      {{"krun", "-underflow", "prog"}, [](Parsed& p) { EXPECT_EQ(p.env("KORVOMSKUND"), "NO"); }},
      {{"krun", "-underflow", "-mask_underflow", "prog"},
       [](Parsed& p) {
         // The later option wins, and the variable is then absent, not set to another value.
         EXPECT_EQ(p.env("KORVOMSKUND"), "(unset)");
         EXPECT_FALSE(p.monitor.underflow);
       }},
      {{"krun", "-profile", "-diag", "prog"},
       [](Parsed& p) {
         EXPECT_TRUE(p.monitor.profile);
         // The word after -profile is an option here, so it is not taken as the file name; in the
         // next case run.pro is.
         EXPECT_EQ(p.monitor.profilefile, "");
         EXPECT_TRUE(p.monitor.diag);
       }},
      {{"krun", "-profile", "run.pro", "prog"},
       [](Parsed& p) { EXPECT_EQ(p.monitor.profilefile, "run.pro"); }},
      {{"krun", "-source", "0x5", "prog"}, [](Parsed& p) { EXPECT_EQ(p.monitor.n_source, 5); }},
      {{"krun", "-nosource", "prog"}, [](Parsed& p) { EXPECT_EQ(p.monitor.n_source, -1); }},
      {{"krun", "-fulltrace", "-tables", "-errorout", "-w", "prog"},
       [](Parsed& p) {
         EXPECT_TRUE(p.monitor.fulltrace && p.monitor.tables && p.monitor.errorToOutput &&
                     p.monitor.krun_windowed);
       }},
      {{"krun", "-cmdinput", "steps.txt", "-sp", "src;lib", "prog"},
       [](Parsed& p) {
         // Kept with the < in front, the same form in which a script line names another script.
         EXPECT_EQ(p.monitor.commandInputFileName, "<steps.txt");
         EXPECT_EQ(p.monitor.sdptr, (std::vector<std::string>{"src", "lib"}));
       }},
      {{"krun", "/work/build/prog.exe"},
       [](Parsed& p) { EXPECT_EQ(p.monitor.runfile, "/work/build/prog.exe"); }},
      {{"krun", "-nskinp", "prog"}, [](Parsed& p) { EXPECT_FALSE(p.monitor.skinp); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[1]);
    Parsed p(c.words);
    c.check(p);
  }
}

TEST(MonitorProgram, RefusesABadCommandLine) {
  // 0 and 100 lie outside the range of units, and 5x is not a number as a whole. The message
  // repeats the option as typed, /readu included. With the file name missing, the unit options
  // report a wrong format instead.
  struct Case {
    std::vector<std::string> words;
    const char* box;    // nullptr: none
    const char* error;  // on the error stream
  } cases[] = {
      {{"krun"}, "Error: No run file specified", ""},
      {{"krun", "a.exe", "b.exe"}, "Error: More than one program file specified", ""},
      {{"krun", "prog", "-read", "0", "f"}, nullptr, "Error: unit number out of range in -read option\n"},
      {{"krun", "prog", "-write", "100", "f"}, nullptr, "Error: unit number out of range in -write option\n"},
      {{"krun", "prog", "/readu", "5x", "f"}, nullptr, "Error: unit number out of range in /readu option\n"},
      {{"krun", "prog", "-read", "5"}, nullptr, "Error: incorrect format for option -read\n"},
      {{"krun", "prog", "-writeu"}, nullptr, "Error: incorrect format for option -writeu\n"},
      {{"krun", "prog", "-source", "2x"}, nullptr, "Error: unrecognised argument to -source option: 2x\n"},
      {{"krun", "prog", "-source", "-1"}, nullptr, "Error: unrecognised argument to -source option: -1\n"},
      {{"krun", "prog", "-source"}, nullptr, "Error: unrecognised argument to -source option: \n"},
      {{"krun", "prog", "-sourcepath"}, "Error: /SOURCEPATH option requires an argument", ""},
      {{"krun", "prog", "-cmdinput"}, "Error: /CMDINPUT option requires an argument", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.back());
    Parsed p(c.words);
    EXPECT_EQ(p.status, 1);
    // A case without a box demands an empty list, so a message shown in both places would fail.
    EXPECT_EQ(p.port.boxes, c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
    EXPECT_EQ(p.port.errors, c.error);
  }
}

TEST(MonitorProgram, ShowsAnUnknownOptionAndGoesOn) {
  Parsed shown({"krun", "-frobnicate", "prog"});
  // Parsing goes on with the word after the unknown option, which is still taken as the program.
  EXPECT_EQ(shown.status, -1);
  EXPECT_EQ(shown.port.boxes, std::vector<std::string>{"Error: Unrecognised option : -frobnicate"});
  EXPECT_EQ(shown.monitor.runfile, "prog");
  // Where no box can be shown the monitor stops.
  Parsed unshown({"krun", "-frobnicate", "prog"}, true);
  EXPECT_EQ(unshown.status, 1);
  EXPECT_EQ(unshown.port.errors, "Error: unrecognised option: -frobnicate\n");
}

TEST(MonitorProgram, TellsItsVersion) {
  Parsed p({"C:\\bin\\krun.exe", "-version", "prog"});
  // The directory and .exe are cut from the name before it is shown.
  EXPECT_EQ(p.port.output, "krun version 1.23\n");
}

TEST(MonitorProgram, StartsTheProgramByItsQuotedPath) {
  FakePort port;
  port.executable = coff_test::write_executable(sample_image());
  start_up(port);
  port.then(exit_process(0));
  kordbg::Monitor monitor(port);
  EXPECT_EQ(monitor.run({"krun.exe", "C:\\My Programs\\prog.exe", "-p", "one", "two"}), 0);
  ASSERT_TRUE(port.started);
  // The quotes keep the blank in the path from splitting it into two words when Windows reads the
  // command line; the parameters follow unquoted, joined by blanks.
  EXPECT_EQ(port.started->command_line, "\"C:\\My Programs\\prog.exe\" one two");
  EXPECT_TRUE(port.started->inherit_handles);
  // No new console is asked for here in run mode, while the debugger's start does ask for one.
  EXPECT_FALSE(port.started->new_console);
  EXPECT_EQ(port.started->title, "KRUN: output window");
}

TEST(MonitorProgram, ReportsAProgramThatCannotStart) {
  struct Case {
    kordbg::StartOutcome outcome;
    const char* box;
  } cases[] = {
      {kordbg::StartOutcome::file_not_found, "Error: Can't find file nothing.exe\n"},
      {kordbg::StartOutcome::failed,
       "Error: Starting sub-process:\n\n   The system cannot find the file specified. (code 2)"},
  };
  for (const Case& c : cases) {
    FakePort port;
    port.start_outcome = c.outcome;
    // Shows in the second case alone: a missing file is reported by its name, while another
    // failure shows the system's text for this code.
    port.error_code = 2;
    kordbg::Monitor monitor(port);
    EXPECT_EQ(monitor.run({"krun.exe", "nothing.exe"}), 1);
    EXPECT_EQ(port.boxes, std::vector<std::string>{c.box});
  }
}

TEST(MonitorProgram, ReportsInAWindowOfItsOwnUnderWindow) {
  test_support::TemporaryDirectory dir;
  FakePort port;
  load_sample(port, dir.path());
  kordbg::Monitor monitor(port);
  EXPECT_EQ(monitor.run({"krun.exe", "-window", "-nosource", "prog.exe"}), 1);
  // A backward search from position 0 can match nowhere else, so the result 0 means that the
  // output begins with this text.
  EXPECT_EQ(port.output.rfind(
                "\n****** KRUN: run-time error encountered  ******\n\nArray subscript out of bounds\n", 0),
            0u);
  EXPECT_NE(port.output.find("\n\n\n****** End of KRUN traceback ******\n"), std::string::npos);
  EXPECT_EQ(port.boxes, std::vector<std::string>{"Run-time error: Array subscript out of bounds"});
  // The banners are highlighted.
  EXPECT_EQ(port.text_attributes, (std::vector<std::uint16_t>{0x70, 7, 0x70, 7}));
}

}  // namespace
}  // namespace monitor_test
