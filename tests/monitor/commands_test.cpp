// The command language on a stopped program: each command's whole output
// and error text, the values that assignments leave in the program's
// memory, and the parsed forms that breakpoint listings show.
#include <gtest/gtest.h>

#include "monitor.h"
#include "sample_program.h"

namespace monitor_test {
namespace {

// One command line with the exact text expected on each stream. A row that leaves out the third
// field still checks the error stream: it must stay empty.
struct Case {
  const char* line;
  const char* output;
  const char* errors = "";
};

// Each row gets a new Stopped, so an assignment, a setting or a current line from one row can't
// change the next. The EXPECT checks let the later rows run after a mismatch, and the trace names
// the command that failed.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Stopped s;
    s.run(c.line);
    EXPECT_EQ(s.port.output, c.output);
    EXPECT_EQ(s.port.errors, c.errors);
  }
}

// The rows rest on N = 5, K = 2, X = 1, 2, 3 and NAME = 'ALPHA   '. Unary minus binds looser than
// the product, so -N*2+1 is -(5*2)+1 = -9. Integer division truncates (7 / 2 is 3), and MOD takes
// the sign of its first argument.
TEST(Commands, EvaluateExpressions) {
  // Some results to trace: (1, 2.5D0) * (0, 1) gives 0-2.5 and 1+0, 012 is read as octal 10, and
  // LOC(NAME) is 0x402000 in decimal. Comparisons need brackets before .AND. can join them: (N =
  // 5) .AND. (K > 1) works, while the form without brackets is a type error.
  run_cases({
      {"PRINT N", "5\n"},
      {"P N + 1, \"text\", NAME, -N*2+1", "6 text 'ALPHA   ' -9\n"},
      {"PRINT", "\n"},
      {"PRINT J", "<Unset>\n"},
      {"PRINT X(3) / 2, X(1) + N", "1.5 6\n"},
      {"PRINT NAME(2:3), NAME(:2) // NAME(4:)", "'LP' 'ALHA   '\n"},
      {"PRINT MOD(-7, 2), MOD(7.5, 2.0), 7 / 2", "-1 1.5 3\n"},
      {"PRINT INT(2.7), REAL(1), DBLE(1) / 3", "2 1 0.33333333333\n"},
      {"PRINT (1, 2.5), (1, 2.5D0) * (0, 1)", "(1,2.5) (-2.5,1)\n"},
      {"PRINT .NOT. (N .EQ. 5), (N = 5) .AND. (K > 1), N >= 6", ".FALSE. .TRUE. .FALSE.\n"},
      {"PRINT 'AB' // 'C' .EQ. 'ABC ', 'A' < 'B'", ".TRUE. .TRUE.\n"},
      {"PRINT 012, 0X1F, 1E2, 5., .5", "10 31 100 5 0.5\n"},
      {"PRINT LOC(NAME), CORE4(LOC(K)), CORE2(LOC(N))", "4202496 2 5\n"},
      {"PRINT $, \\N", "7 5\n"},
      {"PRINT X(0)", "", "\nError: Subscript 1 of array X should be in range 1 to 3\n"},
      {"PRINT X(1, 2)", "", "\nError: X has 1 dimensions\n"},
      {"PRINT X + 1", "", "\nError: X is a 1-dimensional array\n"},
      {"PRINT N(1)", "", "\nError: N is not an array\n"},
      {"PRINT N(1:2)", "", "\nError: substring bounds only allowed on variables of type CHARACTER\n"},
      {"PRINT (1, 'A')", "", "\nError: character expression where a numeric expression was expected\n\n"},
      {"PRINT .NOT. N", "", "\nError: numeric expression where a logical expression was expected\n\n"},
      {"PRINT N = 'A'", "", "\nError: arguments to be compared should be either numeric or character\n"},
      {"PRINT (1, 2) < (3, 4)", "", "\nError: can only compare complex quantities for equality/inequality\n"},
      {"PRINT N .EQ. 5 .EQ. 6", "", "\nError: syntax error\n"},
      {"PRINT N .EQ. 5 .AND. K .EQ. 2", "", "\nError: numeric expression where a logical expression was expected\n\n"},
      {"PRINT CORE2(1.0)", "", "\nError: argument to CORE2 must be of type INTEGER*4\n"},
      {"PRINT 08", "", "\nError: syntax error evaluating constant\n"},
      {"PRINT NOSUCH + 1", "", "\nError: NOSUCH: variable not found\n"},
      {"PRINT N N", "", "\nError: syntax error\n"},
      {"PRINT 1 / 0", "", "\nError: integer division by zero\n"},
      {"PRINT INT('A')", "", "\nError: Illegal type conversion\n"},
  });
}

// In a section, > stands between the first and last subscript, so X(2>3) lists elements 2 and 3,
// and * takes the whole dimension. The empty range X(3>2) writes to both streams: a newline to the
// output, then the error. A whole array can't share a PRINT list with another item.
TEST(Commands, PrintArraySections) {
  run_cases({
      {"PRINT X", "\nX(1) = 1\nX(2) = 2\nX(3) = 3\n\n"},
      {"PRINT X(2>3)", "\nX(2) = 2\nX(3) = 3\n\n"},
      {"PRINT X(.GT.2)", "", "\nError: syntax error\n"},
      {"PRINT X(*)", "\nX(1) = 1\nX(2) = 2\nX(3) = 3\n\n"},
      {"PRINT X(2 .GT.)", "", "\nError: syntax error\n"},
      {"PRINT X(2 .GT., *)", "", "Incorrect number of array bounds\n"},
      {"PRINT X(>2)", "", "\nError: syntax error\n"},
      {"PRINT X, N", "", "\nError: syntax error\n"},
      {"PRINT X(3>2)", "\n", "\nError: no values in range in dimension 1\n\n"},
  });
}

// The stored bytes are read straight from the fake memory, so an error in address, width or byte
// order can't be hidden by a matching error in PRINT.
TEST(Commands, StoreValues) {
  struct Store {
    const char* line;
    std::uint32_t address;
    // A std::string built with an explicit length, because the numeric values contain zero bytes
    // that would end a C string early. N * 2 = 10 is stored as 0A 00 00 00, and the REAL value 3
    // as 00 00 40 40.
    std::string bytes;
  } cases[] = {
      {"LET N = N * 2", MAIN_FRAME - 16, std::string("\x0A\0\0\0", 4)},
      {"LET NAME = 'AB'", 0x402000, "AB      "},
      {"LET NAME(2:3) = 'XYZ'", 0x402000, "AXYHA   "},
      {"LET Y = 3", 0x402014, std::string("\0\0\x40\x40", 4)},
      {"LET X(2) .EQ. -1", MAIN_FRAME - 24, std::string("\0\0\x80\xBF", 4)},
  };
  // The character rows show both ways of fitting a value: 'AB' is padded with blanks to the eight
  // bytes of NAME, and 'XYZ' loses its Z in the two-byte substring while the bytes around it stay
  // as they were.
  for (const Store& c : cases) {
    SCOPED_TRACE(c.line);
    Stopped s;
    s.run(c.line);
    EXPECT_EQ(s.port.errors, "");
    std::string stored;
    // Indexing the memory map creates a missing byte as zero, so an address that isn't mapped
    // shows up as a wrong value here and not as a failed read.
    for (std::size_t i = 0; i < c.bytes.size(); ++i) stored += static_cast<char>(s.port.memory[c.address + i]);
    EXPECT_EQ(stored, c.bytes);
  }
  // A logical value can't go into an INTEGER, nor a number into a CHARACTER variable. These rows
  // check the messages only, not that the memory is unchanged.
  run_cases({
      {"LET NAME = 1", "", "\nError: Illegal type conversion\n"},
      {"LET N = .TRUE.", "", "\nError: Illegal type conversion\n"},
      {"LET N 5", "", "\nError: syntax error\n"},
  });
}

// Fills the unused columns of the expected dump rows. A byte takes three columns in the hex part
// and one in the text part. The count must not be negative, since it is cast to an unsigned size.
std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

TEST(Commands, DescribeAndDumpVariables) {
  // NAME fills the first eight bytes of the row, so the other eight leave 8*3 = 24 blanks in the
  // hex part. The 11 blanks after ALPHA are the three that pad NAME and the eight unused text
  // columns.
  const std::string dump_name = "00402000)  41 4c 50 48 41 20 20 20  " + blanks(24) + "   ALPHA" + blanks(11) + "\n";
  // A dump row starts at a multiple of 16, so 0x402005 lies in the row of 0x402000 with five bytes
  // (15 columns) left blank before it. Eight bytes follow, then three unused ones (9 columns).
  // Zero bytes appear as dots in the text part.
  const std::string dump_middle = "00402000)  " + blanks(15) + "20 20 20  00 00 00 00 00 " + blanks(9) + "   " +
                                  blanks(8) + "....." + blanks(3) + "\n";
  // X starts at 0x63fe64, four bytes into its row. The 16 bytes asked for cover the three REAL
  // elements and then N, which lies right behind them at 0x63fe70 and fills the second row's first
  // four bytes.
  const std::string dump_array = "0063fe60)  " + blanks(12) + "00 00 80 3f  00 00 00 40 00 00 40 40    " +
                                 blanks(4) + "...?...@..@@\n" + "0063fe70)  05 00 00 00 " + blanks(13) +
                                 blanks(24) + "   ...." + blanks(12) + "\n";
  // The rows hold plain pointers into the strings above, so those strings must outlive this call.
  run_cases({
      {"TYPE NAME; TYPE X; TYPE K; TYPE N",
       "CHARACTER*8 static\nREAL*4 dynamic array(3)\nINTEGER*4 common /BLK/\nINTEGER*4 dynamic\n"},
      {"DUMP NAME", dump_name.c_str()},
      {"PM 0x402005", dump_middle.c_str()},
      {"DUMP X 16", dump_array.c_str()},
      {"DUMP X(4)", "", "\nError: Subscript 1 of array X should be in range 1 to 3\n"},
  });
}

// A failed command doesn't end the line: after SET NOSUCH reports its error, the SET behind the
// semicolon still prints the settings.
TEST(Commands, ChangeAndShowSettings) {
  // With HEX set, an integer is printed in both forms, 5 and 0x00000005. HELP matches the start of
  // a name in either case, so qu finds QUIT, and an empty part of a source path is shown as a dot.
  // A failed HELP search is ordinary output, not an error.
  run_cases({
      {"SET", "\nUNDERFLOW: reset\nFULLTRACE: reset\nPROFILE:   reset\nHEX: reset\n\nLINES = 22\n\n"},
      {"SET HEX; PRINT N; RESET HEX; PRINT N", "5  0x00000005\n5\n"},
      {"SET LINES 0", "", "\nError: LINES parameter must be > 0\n"},
      {"SET LINES", "", "\nError: Must supply an integer value for this parameter\n"},
      {"SET HEX 3", "", "\nError: Can't give an integer value for debugger flag parameter\n"},
      {"RESET LINES", "", "\nError: cannot use this parameter with the RESET command\n"},
      {"SET NOSUCH; SET", "\nUNDERFLOW: reset\nFULLTRACE: reset\nPROFILE:   reset\nHEX: reset\n\nLINES = 22\n\n",
       "\nError: unrecognised parameter name - nosuch\n"},
      {"SET UNDERFLOW; SET FULLTRACE; SET", "\nUNDERFLOW: set\nFULLTRACE: set\nPROFILE:   reset\nHEX: reset\n\nLINES = 22\n\n"},
      {"HELP XYZ", "No command could be matched\n"},
      {"HELP qu", "QUIT\nExit the debugger.\n\nQ[UIT]\nTerminate the debugging session.\n\n"},
      {"SOURCEPATH 'a;;b'; SP", "Source path: \n a;.;b\n"},
      {"RESTART", "RESTART command not supported!\a\n"},
      {"FROB", "", "\nError: unrecognised command\n"},
      {"N", "", "\nError: syntax error\n"},
  });
}

TEST(Commands, ShowSource) {
  run_cases({
      {"LIST 1 2", "    1:       PROGRAM PROG\n    2:       INTEGER N\n"},
      {"12; + 2", "$  12:       INTEGER M\n   12:       INTEGER M\n   13:       REAL A(3)\n"},
      {"WINDOW 3 9",
       "    1:       PROGRAM PROG\n    2:       INTEGER N\n$   3:       REAL X(3)\n    4:       CHARACTER*8 NAME\n"
       "    5:       COMMON /BLK/ K, Y\n    6:       N = 5\n *  7:       NAME = 'ALPHA'\n"},
      {"/call; ?program", "$   8:       CALL SETX(N, X)\n$   1:       PROGRAM PROG\n"},
      {"/NOWHERE", "String not found\n"},
      {"/", "", "\nError: no previous locate\n"},
      {"LIST 20", "Beyond end of file\n"},
      {"0", "", "\nError: invalid line number\n"},
      {"FIND setx", "Source file PROG.FOR at line 11\n$  11:       SUBROUTINE SETX(M, A)\n"},
      {"FIND nosuch", "", "\nError: routine not found\n"},
      {"FILE 'prog.for'", "Source file PROG.FOR\n$   1:       PROGRAM PROG\n"},
      {"FILE other.for", "", "\nError: file 'OTHER.FOR' not found\n"},
  });
}

// The condition is kept as text made again from its parsed form, so N > 0 and N .GT. 0 both read
// N.GT.0. Brackets and doubled quotes survive. NOSUCH is accepted, which shows that names aren't
// looked up when the breakpoint is set.
TEST(Commands, ReadConditionsAsText) {
  struct Condition {
    const char* condition;
    const char* text;
  } cases[] = {
      {"N .GT. 0", "N.GT.0"},
      {"N > 0", "N.GT.0"},
      {"(NAME(2:3) = 'L''P') .AND. .NOT. (X(N-1) >= -1.5)", "(NAME(2:3).EQ.'L''P').AND..NOT.(X(N-1).GE.-1.5)"},
      {"NOSUCH // 'A' <> $", "NOSUCH//'A'.NE.$"},
  };
  for (const Condition& c : cases) {
    SCOPED_TRACE(c.condition);
    Stopped s;
    // The clauses behind the condition show where it ends: AFTER must not be taken into the
    // expression, and the semicolon inside the quoted action list must not split the command line.
    s.run(std::string("BREAK 8 IF ") + c.condition + " AFTER 2 EVERY 3 ACTIONLIST 'PRINT N; PRINT J'");
    // Must be an ASSERT, because the next checks index the first breakpoint.
    ASSERT_EQ(s.monitor.brkptr.size(), 1u);
    EXPECT_EQ(s.monitor.brkptr[0].condition, c.text);
    EXPECT_EQ(s.monitor.brkptr[0].actions, "PRINT N; PRINT J");
    EXPECT_EQ(s.port.errors, "");
  }
  // MOD works in PRINT but is a syntax error in a breakpoint condition. An action list must be a
  // quoted string, and an EVERY count of 0 is refused.
  run_cases({
      {"BREAK 8 IF MOD(N, 2) = 0", "", "\nError: syntax error\n"},
      {"BREAK 8 IF N > 0 ACTIONLIST 5", "", "\nError: syntax error\n"},
      {"BREAK 8 EVERY 0", "", "\nError: invalid count argument\n"},
      {"BREAK 8, 9", "", "\nError: syntax error\n"},
  });
}

}  // namespace
}  // namespace monitor_test

namespace monitor_test {
namespace {

// Passing false moves to the caller and true moves back. At either end the call answers false,
// prints a message and leaves the view where it was, so the single step back from main still
// arrives at SETX.
TEST(Commands, WalkTheCallStack) {
  Stopped s;
  s.stop_in_setx();
  EXPECT_TRUE(s.monitor.walkstack(false));
  EXPECT_EQ(s.monitor.current_lookat.name, "main");
  EXPECT_EQ(s.monitor.current_lookat.frame, MAIN_FRAME);
  s.run("PRINT N");  // the caller's variables
  EXPECT_FALSE(s.monitor.walkstack(false));
  EXPECT_TRUE(s.monitor.walkstack(true));
  EXPECT_FALSE(s.monitor.walkstack(true));
  EXPECT_EQ(s.port.output,
            "\nIn Main Program at line 8 [file PROG.FOR]\n$   8:       CALL SETX(N, X)\n5\n"
            "\nAt bottom of call stack\n"
            "\nIn SETX at line 15 [file PROG.FOR]\n$* 15:       A(I) = 1.0\n"
            "\nAt top of call stack\n");
}

// The newline answers the first prompt and lets the listing go on, and q at the second one throws.
// The exception leaves the whole command line, so PRINT N never adds its 5 to the output.
TEST(Commands, GiveUpALongListingAtTheMorePrompt) {
  Stopped s;
  s.port.console_input = "\nq\n";
  s.run("SET LINES 2");
  EXPECT_THROW(s.run("PRINT X; PRINT N"), kordbg::CommandAbandoned);
  EXPECT_EQ(s.port.output, "\nX(1) = 1\nX(2) = 2\n---More---X(3) = 3\n\n---More---");
}

TEST(Commands, ShowTheSessionAndTheHelp) {
  Stopped s;
  s.run("/NAME");
  s.run("STATUS");
  // A reference, so after the clear below it shows the HELP text without being taken again.
  const std::string& out = s.port.output;
  EXPECT_NE(out.find("Current line is 7 in routine main [file PROG.FOR]\n\n   $*  7:       NAME = 'ALPHA'\n"),
            std::string::npos);
  EXPECT_NE(out.find("Execution at line 7 in routine main [file PROG.FOR]:\n\n   At breakpoint\n\n   $*  7:"),
            std::string::npos);
  EXPECT_NE(out.find("Last locate: 'NAME'\n\n" + std::string(73, '-') + "\n"), std::string::npos);
  s.port.output.clear();
  s.run("HELP");
  std::size_t rows = 0;
  // Each help entry ends with an empty line, so counting the double newlines counts the entries.
  // Stepping by two keeps a newline from being used in two matches.
  for (std::size_t at = 0; (at = out.find("\n\n", at)) != std::string::npos; at += 2) ++rows;
  EXPECT_EQ(rows, 71u);
  EXPECT_EQ(out.substr(0, 51), "PRINT\nDisplay value of variables and expressions.\n\n");
}

}  // namespace
}  // namespace monitor_test

namespace monitor_test {
namespace {

TEST(Commands, DescribeTheProgramsFortranUnits) {
  constexpr std::uint32_t UNIT_TABLE = 0x403000, NAMES = 0x403800;
  // Builds the run-time's tables by hand. A unit's word lies at UNIT_TABLE + 4 * unit and carries
  // flag bits above a name number, and the pointer to name n lies at NAMES + 4 * n. Unit 7 lacks
  // bit 29 and so reads as UNFORMATTED.
  auto with_units = [](Stopped& s) {
    s.monitor.iof77ataddr = UNIT_TABLE;
    s.monitor.libataddr = NAMES;
    s.port.memory[UNIT_TABLE + 2416] = 1;
    // Zero marks a unit as closed. The words have to be written, because the fake port fails a
    // read of any byte that isn't in its map.
    for (std::uint32_t unit = 0; unit < 151; ++unit) s.port.store32(UNIT_TABLE + 4 * unit, 0);
    s.port.store32(UNIT_TABLE + 4 * 5, 1u << 29 | 1);            // formatted, sequential, name 1
    s.port.store32(UNIT_TABLE + 4 * 7, 1u << 28 | 1u << 25 | 2);  // direct, scratch, name 2
    s.port.store32(NAMES + 4, 0x403900);
    s.port.store32(NAMES + 8, 0x403A00);
    // A name is a two-byte length followed by its characters, so "stdin" needs 2+5 = 7 bytes. The
    // explicit size keeps the zero byte inside the string. This name is reported as standard
    // input, not by its text.
    s.port.store(0x403900, std::string("\x05\0stdin", 7));
    s.port.store(0x403A00, std::string("\x08\0work.dat", 10));
  };
  struct Case {
    const char* line;
    const char* output;
  } cases[] = {
      {"STREAMS", "The following file units are open:   5, 7\n"},
      {"STR 5",
       "\n  FORTRAN logical unit 5:\n    ACCESS = 'SEQUENTIAL'\n    FORM = 'FORMATTED'\n"
       "    Connected to standard input\n\n"},
      {"STR 7",
       "\n  FORTRAN logical unit 7:\n    ACCESS = 'DIRECT'\n    FORM = 'UNFORMATTED'\n"
       "    Connected to scratch file work.dat\n\n"},
      {"STREAMS 9; STREAMS 152; STREAMS 151", "stream not open\nstream number should be in range 1 to 151\nstream not open\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Stopped s;
    with_units(s);
    s.run(c.line);
    EXPECT_EQ(s.port.output, c.output);
    EXPECT_EQ(s.port.errors, "");
  }
  // Without the tables' addresses the command reports an error instead of an empty list.
  Stopped s;
  s.run("STREAMS");
  EXPECT_EQ(s.port.errors, "\nError: can't get I/O information\n");
}

}  // namespace
}  // namespace monitor_test
