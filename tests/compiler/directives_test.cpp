// INCLUDE, LIBRARY and WINAPP, and the template macro expander, on trees of
// small files.
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "compiler/driver/directives.h"
#include "compiler/driver/keywords.h"
#include "compiler/driver/macro_expander.h"
#include "compiler/driver/reporter.h"
#include "compiler/driver/source_reader.h"
#include "compiler/driver/tokens.h"
#include "compiler_fixture.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;
using namespace korvo;
using compiler_test::CompilerTest;

// Runs small source trees through the statement reader, the INCLUDE, LIBRARY and WINAPP handlers
// and the macro expander, and compares the statements, console text and listing that come out. The
// reading tests go through read_all, which writes and opens a main file and then acts as the
// statement loop, opening and closing levels as the reader asks. The handler tests load one
// statement and call the handler directly. All of them share the driver and option state, so a
// test with several cases calls SetUp again between them; files already written stay in the
// directory.
constexpr std::int32_t INCLUDE_CODE = 31;

class Directives : public CompilerTest {
 protected:
  // The base class resets first, so the settings made here are the ones that hold. KORVOLIBDIR
  // belongs to the process, not to the fixture: without the unsetenv a value set by one case would
  // still steer the search in the next.
  void SetUp() override {
    CompilerTest::SetUp();
    DRIVER.LISTING_OFF = 0;  // messages without the echo of their source lines
    DRIVER.COMPILER_DIRECTORY = (directory.path() / "bin").string() + "/";
    unsetenv("KORVOLIBDIR");
  }
  // Creates the parent directories, so a name such as "lib/defs.ins" needs no preparation. A
  // second call with the same name replaces the text.
  void file(const std::string& name, const std::string& text) {
    fs::create_directories((directory.path() / name).parent_path());
    test_support::write_file(directory.path() / name, text);
  }
  // The statement loop's part in reading: INCLUDE files are opened and
  // closed and, under "macros", statements without a keyword expanded. Each
  // statement as its INCLUDE level and its tokens, a rejected one as its
  // message number.
  std::vector<std::string> read_all(const std::string& main) {
    file("main.for", main);
    // The relative name is found only because working_directory has made the test's directory the
    // current one.
    EXPECT_EQ(platform::OPENR("main.for", DRIVER.SOURCE_UNIT), 0);
    std::vector<std::string> statements;
    for (;;) {
      READ_STATEMENT();
      // The end of an included file closes one level and reading goes on in the file that included
      // it. Only the end of the main file, at level 0, ends the loop.
      if (DRIVER.SOURCE_EOF) {
        if (DRIVER.INCLUDE_LEVEL == 0) break;
        CLOSE_INCLUDE_LEVEL();
        continue;
      }
      // Only a positive number is reported here, but any non-zero one is recorded. Either way the
      // statement goes no further, so a rejected INCLUDE line opens nothing.
      if (DRIVER.PENDING_MESSAGE != 0) {
        if (DRIVER.PENDING_MESSAGE > 0) REPORT_ERROR(DRIVER.PENDING_MESSAGE);
        statements.push_back("message " + std::to_string(DRIVER.PENDING_MESSAGE));
        continue;
      }
      statements.push_back(std::to_string(DRIVER.INCLUDE_LEVEL) + " " + token_dump());
      // An equals sign outside brackets makes an assignment, unless a comma outside brackets or a
      // letter behind a closing bracket speaks against it. DO 10 I = 1, 10 has the comma and IF
      // (L) Y = 1 has the letter, so both go on to the keyword search, while X(I,J) = 1 has its
      // comma inside the brackets and stays an assignment.
      bool assignment = DRIVER.DEPTH0_EQUALS_SEEN && !DRIVER.DEPTH0_COMMA_SEEN && !DRIVER.LETTER_AFTER_BRACKET;
      // Code 0 stands both for an assignment and for a statement without a keyword. The macro
      // branch therefore tests assignment again, or X = 1 would be sent to the expander.
      std::int32_t code = assignment ? 0 : RECOGNISE_KEYWORD();
      if (code == INCLUDE_CODE) OPEN_INCLUDE_FILE();
      else if (code == 0 && !assignment && OPTIONS.macros) EXPAND_MACRO_STATEMENT();
    }
    return statements;
  }
  // A member of the derived class is destroyed before those of its base, so this object goes while
  // the directory it entered still exists.
  compiler_test::InDirectory working_directory{directory.path()};
};

// The dump separates tokens by blanks and puts characters from a quoted string in square brackets,
// which keeps them apart from the letters of the keyword.
const std::string INCLUDE_ONE = "I N C L U D E ' [o] [n] [e] . [i] [n] [s] '";

TEST_F(Directives, IncludeFilesNestAndTheReaderComesBack) {
  file("one.ins", "      C = 3\n      INCLUDE 'two.ins'\n      D = 4\n");
  file("two.ins", "C two\n      E = 5\n");
  std::vector<std::string> statements =
      read_all("      A = 1\n      INCLUDE 'one.ins'\n      B = 2\n");
  EXPECT_EQ(statements, (std::vector<std::string>{"0 A = 1", "0 " + INCLUDE_ONE, "1 C = 3",
                                                  "1 I N C L U D E ' [t] [w] [o] . [i] [n] [s] '", "2 E = 5",
                                                  "1 D = 4", "0 B = 2"}));
  EXPECT_EQ(DRIVER.STATEMENT_LINE, 3);  // the line numbers of each level come back
  // The total covers every file: three lines of the main file, three of one.ins and two of
  // two.ins. The comment line in two.ins counts although it gives no statement.
  EXPECT_EQ(DRIVER.SOURCE_LINE_TOTAL, 8);
}

// C = 3 must be missing from the listing, while the unpaired bracket in the next line still brings
// its message, with the file's name. The main file's numbering goes on at 0002, untouched by the
// two included lines.
TEST_F(Directives, AnIncludeListedWithNolistStillListsItsMessages) {
  file("one.ins", "      C = 3\n      X = (1\n");
  std::string listing = (directory.path() / "main.lis").string();
  ASSERT_EQ(platform::OPENW(listing, DRIVER.LISTING_UNIT), 0);
  OPTIONS.listing = 1;
  OPTIONS.offset = 0;
  read_all("      INCLUDE 'one.ins', NOLIST\n      B = 2\n");
  platform::CLOSEF(DRIVER.LISTING_UNIT);
  EXPECT_EQ(test_support::read_file(listing),
            "   0001           INCLUDE 'one.ins', NOLIST\n"
            "*** Unpaired left bracket(s) - IN INSERT FILE " + (directory.path() / "one.ins").string() + "\n"
            "   0002           B = 2\n");
}

TEST_F(Directives, AngleBracketsSearchTheLibraryDirectoriesFirst) {
  file("lib/defs.ins", "      LIB = 1\n");
  file("bin/defs.ins", "      BIN = 1\n");
  // The list is split at semicolons. Its first directory does not exist and must be passed over;
  // the second holds a defs.ins that has to win over the one in bin.
  setenv("KORVOLIBDIR", (directory.path() / "none").string().append(";").append((directory.path() / "lib/").string()).c_str(), 1);
  // Element 0 is the INCLUDE statement itself, so element 1 is the first statement of the file
  // that was found.
  EXPECT_EQ(read_all("      INCLUDE <defs.ins>\n").at(1), "1 L I B = 1");
  // Clears KORVOLIBDIR again, which leaves the compiler's own directory as the place where the
  // file is found.
  SetUp();
  EXPECT_EQ(read_all("      INCLUDE <defs.ins>\n").at(1), "1 B I N = 1");
}

TEST_F(Directives, TenLevelsDeepAndNoDeeper) {
  for (int level = 1; level <= 10; ++level)
    file("l" + std::to_string(level) + ".ins", "      INCLUDE 'l" + std::to_string(level + 1) + ".ins'\n");
  file("l11.ins", "      X = 1\n");
  // Replaces the l10.ins that the loop has just written, so the chain ends at level 10, the
  // deepest one allowed.
  file("l10.ins", "      Y = 1\n");
  EXPECT_EQ(read_all("      INCLUDE 'l1.ins'\n").back(), "10 Y = 1");
  SetUp();
  // Now level 10 asks for an eleventh. l11.ins exists, so the run can only end because of the
  // depth and not because of a file that cannot be opened.
  file("l10.ins", "      INCLUDE 'l11.ins'\n");
  EXPECT_TRUE(ends_fatally([&] { read_all("      INCLUDE 'l1.ins'\n"); }));
  std::string shown = console();
  EXPECT_EQ(shown.find("*** INCLUDE directives nested too deep (>10) - IN INSERT FILE"), 0u) << shown;
}

TEST_F(Directives, IncludeFaults) {
  file("a.ins", "      A = 1\n");
  // The line after an INCLUDE line is read after the file: a continuation mark there is an error.
  EXPECT_EQ(read_all("      INCLUDE 'a.ins'\n     +X = 1\n"),
            (std::vector<std::string>{"0 I N C L U D E ' [a] . [i] [n] [s] '", "1 A = 1", "message 2"}));
  SetUp();
  // Two faulty forms: a name without quotes, and a word other than NOLIST behind the name. Neither
  // ends the run, so both messages appear.
  read_all("      INCLUDE a.ins\n      INCLUDE 'a.ins', LIST\n");
  EXPECT_EQ(console(), "*** Invalid INCLUDE directive\n*** Invalid INCLUDE directive\n");
  SetUp();
  EXPECT_TRUE(ends_fatally([&] { read_all("      INCLUDE 'nope.ins'\n"); }));
  EXPECT_EQ(console(), "*** File \"nope.ins\" cannot be opened\n");
  SetUp();
  OPTIONS.wide_source = 1;  // an INCLUDE line takes no continuation line
  // The name is one character over the limit of 128, and the whole line is 145 characters long.
  // The message quotes only the first 32 characters of the name.
  std::string long_name = "      INCLUDE '" + std::string(129, 'n') + "'\n";
  EXPECT_TRUE(ends_fatally([&] { read_all(long_name); }));
  EXPECT_EQ(console(), "*** INCLUDE file name \"" + std::string(32, 'n') + "\" is longer than 128\ncharacters\n");
}

TEST_F(Directives, LibraryFiles) {
  file("x.lib", "archive");
  load_statement("LIBRARY'x.lib'");
  // The cursor stands just behind the keyword, at 8 for the seven letters of LIBRARY. It is set
  // again before each call, since the directive reads from there.
  DRIVER.TOKEN_CURSOR = 8;
  // With COMPILE_ONLY set, the directive leaves the list of link libraries empty even though the
  // file exists.
  DRIVER.COMPILE_ONLY = 1;
  LIBRARY_DIRECTIVE();
  EXPECT_TRUE(DRIVER.LINK_LIBRARY_LIST.empty());
  DRIVER.COMPILE_ONLY = 0;
  DRIVER.TOKEN_CURSOR = 8;
  LIBRARY_DIRECTIVE();
  EXPECT_EQ(DRIVER.LINK_LIBRARY_LIST, std::vector<std::string>{"x.lib"});
  load_statement("LIBRARYx.lib");
  DRIVER.TOKEN_CURSOR = 8;
  LIBRARY_DIRECTIVE();
  EXPECT_EQ(console(), "*** Invalid INCLUDE directive\n");
  load_statement("LIBRARY'y.lib'");
  DRIVER.TOKEN_CURSOR = 8;
  EXPECT_TRUE(ends_fatally([] { LIBRARY_DIRECTIVE(); }));
  EXPECT_EQ(console(), "*** File \"y.lib\" cannot be opened\n");
}

TEST_F(Directives, Winapp) {
  // One statement, the resource script expected after it and the expected console text. No
  // argument leaves the script alone, 0,0 clears it, a quoted third argument replaces it, and a
  // rejected statement changes nothing.
  struct Row {
    const char* statement;
    const char* script;
    const char* console;
  };
  for (const Row& row : {Row{"WINAPP", "old.rc", ""}, {"WINAPP0,0", "", ""}, {"WINAPP1,2,'app.rc'", "app.rc", ""},
                         {"WINAPP1,2,app", "old.rc", "*** Invalid WINAPP directive\n"},
                         {"WINAPP1.5,2", "old.rc", "*** Invalid WINAPP directive\n"},
                         {"WINAPP1", "old.rc", "*** Invalid WINAPP directive\n"},
                         {"WINAPPX,2", "old.rc", "*** Invalid number\n"}}) {
    SetUp();
    // A starting value that is not empty tells a script left alone from one that was cleared.
    DRIVER.WINAPP_RESOURCE_SCRIPT = "old.rc";
    load_statement(row.statement);
    DRIVER.TOKEN_CURSOR = 7;
    WINAPP_DIRECTIVE();
    EXPECT_EQ(DRIVER.WINAPP_RESOURCE_SCRIPT, row.script) << row.statement;
    EXPECT_EQ(console(), row.console) << row.statement;
  }
  // There is no SetUp between the last row and this statement, so WINAPPX,2 counts as the first
  // directive although it was rejected.
  load_statement("WINAPP0,0,'b.rc'");
  DRIVER.TOKEN_CURSOR = 7;
  WINAPP_DIRECTIVE();  // a second one in the file is an error, and applies
  EXPECT_EQ(DRIVER.WINAPP_RESOURCE_SCRIPT, "b.rc");
  EXPECT_EQ(console(), "*** A WINAPP directive has already appeared in this source file\n");
}

class Templates : public Directives {
 protected:
  void SetUp() override {
    Directives::SetUp();
    // Written anew by every SetUp, so a test that wants another template file must write it after
    // that call. The indented WIDE shows that leading blanks are accepted, and its sixty letters
    // force a continuation line.
    file("template.ins",
         "MACRO ZERO 1\n"
         "%1 = 0\n"
         "ENDM\n"
         "SETVAL P\n"
         "CALL SETV(%1, %2)\n"
         "  MACRO WIDE 1\n"
         "  CALL A(%1, " + std::string(60, 'B') + ")\n"
         "  ENDM\n");
  }
};

TEST_F(Templates, ExpansionsAndTheirErrors) {
  struct Row {
    const char* statement;
    std::string expansion;
    const char* error;
  };
  // In SETVAL(P,A,B) the P selects the property, so %1 is A and %2 is B. WIDE(Q) has 16 characters
  // before the first B, so 56 of them fill the line to column 72 and the other four go behind a
  // continuation mark. The comma in F(1,2) is inside brackets and does not split the argument.
  const Row rows[] = {
      {"ZERO(X)", "      X = 0\r", ""},
      {"SETVAL(P,A,B)", "      CALL SETV(A, B)\r", ""},
      {"WIDE(Q)", "      CALL A(Q, " + std::string(56, 'B') + "\r     +" + std::string(4, 'B') + ")\r", ""},
      {"ZERO(F(1,2))", "      F(1,2) = 0\r", ""},
      {"SETVAL(P,A)", "", "Incorrect number of arguments to macro"},
      {"NOPE(X)", "", "Unrecognised statement"},
      {"ZERO", "", "Unrecognised statement"},
      {"SETVAL(Q,A,B)", "", "No such property"},
      {"ZERO(X", "", "Syntax error"},
      {"ZERO(X,(1)Y", "", "Syntax error"},
  };
  for (const Row& row : rows) {
    // A closed unit is passed because these cases record no usage facts.
    MacroExpansion result = MACRO_EXPANDER(row.statement, platform::CLOSED_UNIT, "MAIN");
    EXPECT_EQ(result.expansion, row.expansion) << row.statement;
    EXPECT_EQ(result.error, row.error) << row.statement;
  }
}

TEST_F(Templates, TheReaderReadsTheExpansionThenTheLineItHadReadAhead) {
  OPTIONS.macros = 1;
  // Y = 1 has been read before ZERO(X) is expanded, so it must be kept and given out after the
  // expansion, back at level 0 and with its own line number.
  EXPECT_EQ(read_all("      ZERO(X)\n      Y = 1\n"),
            (std::vector<std::string>{"0 Z E R O ( X )", "1 X = 0", "0 Y = 1"}));
  EXPECT_EQ(DRIVER.STATEMENT_LINE, 2);
  SetUp();
  OPTIONS.macros = 1;
  read_all("      NOPE(1)\n");
  EXPECT_EQ(console(), "*** Unrecognised statement\n");
}

TEST_F(Templates, ExpansionsCountAsIncludeLevels) {
  OPTIONS.macros = 1;
  load_statement("ZERO(X)");
  DRIVER.INCLUDE_LEVEL = 10;
  EXPAND_MACRO_STATEMENT();
  // No file is open at that level to name in the message.
  EXPECT_EQ(console(), "*** Macro expansions and/or INCLUDES nested too deep - IN INSERT FILE \n");
  // A refused expansion must not leave the level raised, or the reader would later close a level
  // that was never opened.
  EXPECT_EQ(DRIVER.INCLUDE_LEVEL, 10);
}

TEST_F(Templates, UsageFactsOncePerUnit) {
  std::string facts = (directory.path() / "facts.pl").string();
  platform::Unit unit = platform::CLOSED_UNIT;
  ASSERT_EQ(platform::OPENW(facts, unit), 0);
  MACRO_EXPANDER("ZERO(X)", unit, "MAIN");
  MACRO_EXPANDER("ZERO(Y)", unit, "MAIN");
  MACRO_EXPANDER("SETVAL(P,A)", unit, "MAIN");  // rejected, and still a use
  MACRO_EXPANDER("ZERO(Z)", unit, "SUB@1");
  platform::CLOSEF(unit);
  // A record is filled with blanks to 80 characters: the 22 of uses_macro(main,zero). get 58 more.
  // A fact longer than 80 would make the unsigned subtraction wrap around.
  auto record = [](const std::string& fact) { return fact + std::string(80 - fact.size(), ' ') + "\n"; };
  // ZERO(Y) adds nothing, because MAIN has already used ZERO, but the same macro in another unit
  // is recorded again. Names come out in lower case, and the one with an @ is quoted.
  EXPECT_EQ(test_support::read_file(facts), record("uses_macro(main,zero).") + record("uses_property(main,p).") +
                                                record("uses_macro('sub@1',zero)."));
}

TEST_F(Templates, ExpandedLinesAreListedOnlyUnderListMacros) {
  std::string listing = (directory.path() / "main.lis").string();
  for (int list_macros : {0, 1}) {
    SetUp();
    ASSERT_EQ(platform::OPENW(listing, DRIVER.LISTING_UNIT), 0);
    OPTIONS.listing = 1;
    OPTIONS.offset = 0;
    OPTIONS.macros = 1;
    OPTIONS.list_macros = list_macros;
    read_all("      ZERO(X)\n");
    platform::CLOSEF(DRIVER.LISTING_UNIT);
    // The expanded line is marked M and carries the number of the macro statement that it came
    // from.
    EXPECT_EQ(test_support::read_file(listing),
              std::string("   0001           ZERO(X)\n") + (list_macros ? " M 0001           X = 0\n" : ""));
  }
}

TEST_F(Templates, AMissingOrMalformedTemplateFileEndsTheRun) {
  fs::remove(directory.path() / "template.ins");
  EXPECT_TRUE(ends_fatally([] { MACRO_EXPANDER("ZERO(X)", platform::CLOSED_UNIT, "MAIN"); }));
  EXPECT_EQ(console(), "*** File \"template.ins\" cannot be opened\n");
  struct Row {
    std::string text;
    std::string console;
  };
  // An entry that cannot be understood is echoed before its message. A file that stops inside an
  // entry, such as a macro without ENDM, gives the message alone.
  for (const Row& row : {Row{"BOGUS P\n", "BOGUS P\n*** Readinfo: error in TEMPLATE.INS file\n"},
                         Row{"MACRO ZERO\n", "MACRO ZERO\n*** readinfo: Error in TEMPLATE.INS file\n"},
                         Row{"MACRO ZERO 1\n%1 = 0\n", "*** readinfo: Unexpected end-of-file in TEMPLATES.INS file\n"},
                         Row{"SETPROP P\n", "*** readinfo: Unexpected end-of-file in TEMPLATES.INS file\n"}}) {
    SetUp();
    // Must follow SetUp, which writes the good template file.
    file("template.ins", row.text);
    EXPECT_TRUE(ends_fatally([] { MACRO_EXPANDER("ZERO(X)", platform::CLOSED_UNIT, "MAIN"); })) << row.text;
    EXPECT_EQ(console(), row.console) << row.text;
  }
}

}  // namespace
