// The korvo program as a user runs it: exit statuses and console output,
// the option file beside the compiler, and the link step with a stand-in
// linker and wine that record what they are given.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "build_paths.h"
#include "korvo_runner.h"
#include "run_command.h"

namespace {

namespace fs = std::filesystem;
using compiler_test::KorvoRun;

// Console output starts with this line in each of these runs, so the exact comparisons put it
// before the text they expect.
const std::string BANNER = "[Brenmor KORVO/Win32 v4.03      ]\n";

TEST(Korvo, ExitStatusesOfTheRun) {
  struct Row {
    std::vector<std::string> words;
    int status;
    std::string output;
  };
  const std::vector<Row> rows = {
      {{}, 1, "*** No source or object files specified\n"},
      {{"gone.for"}, 1, "*** File \"gone.for\" does not exist\n*** Compilation failed\n"},
      {{"gone.for", "/persist"}, 0, "*** File \"gone.for\" does not exist\n"},
      {{"/brief", "gone.for"}, 1,
       "ERROR   0: File \"gone.for\" does not exist\nERROR   0: Compilation failed\n"},
      {{"x.obj", "/c"}, 0, ""},
      {{"x.obj", "/nosuch"}, 1,
       "*** \"nosuch\" is an unrecognised command line option - if in doubt type\n\"korvo -help\"\n"},
      // A directory, and a file that is not text (an object of another
      // tool chain), are refused by name, once.
      {{"sub", "/c"}, 1, "*** File \"sub\" is a directory, not a source file\n*** Compilation failed\n"},
      {{"twice.bin", "/c"}, 1,
       "*** File \"twice.bin\" is not a Fortran source file: it holds binary data\n*** Compilation failed\n"},
  };
  for (const Row& row : rows) {
    // Each row gets a directory of its own, so no file written for one row can affect another.
    KorvoRun run;
    run.file("x.obj", "object");
    // The length is given because the text holds zero bytes: 4 + 3 + 3 + 4 = 14. The literal is
    // split behind \x7f because the E that follows is a hexadecimal digit and would be read as
    // part of the escape.
    run.file("twice.bin", std::string("\x7f" "ELF\x01\x01\x01\0\0\0junk", 14));
    std::filesystem::create_directory(run.path("sub"));
    test_support::CommandResult result = run.korvo(row.words);
    // The first row has no words, so words[0] may be used as its name only after the check for an
    // empty list.
    EXPECT_EQ(result.status, row.status) << (row.words.empty() ? "" : row.words[0]);
    EXPECT_EQ(result.output, BANNER + row.output) << (row.words.empty() ? "" : row.words[0]);
  }
}

// Help lists every option word with its meaning, aligned in one column, and
// ends the run with status 0 before any file is looked at.
TEST(Korvo, HelpListsTheOptions) {
  // Help is accepted with either lead character, in capitals, as a question mark and cut to /he.
  // The last request shows that it wins over an unknown option and a missing file, each of which
  // would otherwise end with status 1.
  const std::vector<std::vector<std::string>> requests = {
      {"/help"}, {"-help"}, {"-?"}, {"/HELP"}, {"/he"}, {"-help", "/nosuch", "gone.for"}};
  // The blanks are part of the check. The longest word here takes 23 characters with its indent
  // and slash, and two blanks follow, so each meaning starts after 25 characters.
  const std::vector<std::string> option_lines = {
      "  /c                     compile only: no link step\n",
      "  /lgo                   link and run the program\n",
      "  /ignore                ignore n: suppress message number n\n",
      "  /optimize              same as optimise\n",
      "  /weitek                not available: Weitek coprocessor code\n",
      "  /no_floating_tracking  keep no floating-point values in registers between statements\n",
      "  /fixed                 accepted; no effect (sources are fixed form)\n",
  };
  for (const std::vector<std::string>& words : requests) {
    KorvoRun run;
    test_support::CommandResult result = run.korvo(words);
    EXPECT_EQ(result.status, 0) << words[0];
    EXPECT_EQ(result.error, "") << words[0];
    EXPECT_TRUE(result.output.starts_with(BANNER + "korvo [options] files...\n")) << result.output;
    for (const std::string& line : option_lines) EXPECT_NE(result.output.find(line), std::string::npos) << line;
    // One line per word: a refused word that stands twice in the table is listed once.
    std::regex option_line("^  /([a-z0-9_]+) +\\S", std::regex::multiline);
    // Gathers the word of each option line. Searching the output for a word could not show that it
    // is listed twice, but counting the words can.
    std::vector<std::string> listed;
    for (auto match = std::sregex_iterator(result.output.begin(), result.output.end(), option_line);
         match != std::sregex_iterator(); ++match)
      listed.push_back((*match)[1]);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "m"), 1);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "help"), 1);
    EXPECT_GT(listed.size(), 140u);
  }
}

TEST(Korvo, TheOptionFileBesideTheCompiler) {
  KorvoRun run;
  // The file goes into the directory that holds the copied compiler. Its first line must be
  // skipped as a remark, and both options of the second must act: /brief gives the ERROR form and
  // /error_numbers adds (426) and (294).
  run.file("korvo.opt", "# site defaults\n/brief /error_numbers\n");
  test_support::CommandResult result = run.korvo({"gone.for"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, BANNER + "ERROR   0: (426) File \"gone.for\" does not exist\n"
                                    "ERROR   0: (294) Compilation failed\n");
  // This replaces the earlier file, so /brief is gone and the refusal comes in the long form. The
  // same /lgo is valid on the command line.
  run.file("korvo.opt", "/lgo\n");
  result = run.korvo({"x.obj"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, BANNER + "*** option \"/lgo\" cannot appear in the defaults file\n");
}

TEST(Korvo, TheLinkerIsGivenTheObjectsLibrariesAndSettings) {
  KorvoRun run;
  run.file("x.obj", "object");
  run.file("y.lib", "library");
  run.file("z.lib", "library");
  // Objects and archives of the C tool chain go to the link step as ours do.
  run.file("c.o", std::string("\x4c\x01\0\0", 4));
  run.file("m.a", "!<arch>\n");
  test_support::CommandResult result =
      run.korvo({"x.obj", "y.lib", "c.o", "m.a", "/library", "z.lib", "/stack", "1000", "/map", "/g"});
  EXPECT_EQ(result.status, 0) << result.error;
  // The files keep their order from the command line, with the one named by /library in its place
  // among them. The program and the map take their names from x.obj, and the decimal stack size is
  // passed in hexadecimal: 1000 = 3 x 256 + 14 x 16 + 8, that is 3E8.
  EXPECT_EQ(run.linker_arguments(),
            (std::vector<std::string>{"x.obj", "y.lib", "c.o", "m.a", "z.lib", "-out:x.exe", "-STACK:0X3E8",
                                      "-debug:full -debugtype:coff", "-map:x.map"}));
  EXPECT_TRUE(fs::exists(run.path("x.obj")));  // named on the command line: never erased
}

TEST(Korvo, AFailedLinkFailsTheRunAndNothingIsRun) {
  KorvoRun run;
  run.file("x.obj", "object");
  run.linker_status = 3;
  test_support::CommandResult result = run.korvo({"x.obj", "/lgo"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.error.find("klink failed with status 3"), std::string::npos) << result.error;
  EXPECT_FALSE(fs::exists(run.wine_record()));

  // No klink is put on PATH for this run. The failure to start it must end the run with status 1
  // and name the program.
  run.linker_installed = false;
  result = run.korvo({"x.obj"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.error.find("klink"), std::string::npos) << result.error;

  // A program left by an earlier link is not run when this link wrote none.
  run.linker_installed = true;
  run.linker_status = 0;
  run.linker_writes_program = false;
  // The link now reports success, so its status cannot reveal the failure. The run has to tell
  // this old file from one that the link has just written.
  run.file("x.exe", "an old program");
  result = run.korvo({"x.obj", "/lgo"});
  EXPECT_EQ(result.status, 1);
  EXPECT_FALSE(fs::exists(run.wine_record()));
}

TEST(Korvo, ANameLongerThanItsFieldIsRefusedNotCut) {
  KorvoRun run;
  // With .exe the name has 72 + 4 = 76 characters, one more than the 75 allowed, which tests the
  // limit at its edge.
  std::string object = std::string(72, 'p') + ".obj";  // the program's name would be 76 characters
  run.file(object, "object");
  test_support::CommandResult result = run.korvo({object});
  EXPECT_EQ(result.status, 1);
  // The message quotes only the first 32 characters of the name. The name is refused before the
  // link, so the linker's record stays empty.
  EXPECT_EQ(result.output, BANNER + "*** Executable file name \"" + std::string(32, 'p') +
                               "\" is longer than\n75 characters\n");
  EXPECT_TRUE(run.linker_arguments().empty());
}

TEST(Korvo, LoadAndGoRunsTheProgramItLinked) {
  KorvoRun run;
  run.file("x.obj", "object");
  // The words behind /params go to the program unchanged, and "B c" has to arrive as one argument
  // in spite of its blank. The library directory is set for this run only.
  test_support::CommandResult result =
      run.korvo({"x.obj", "/lgo", "/params", "a", "B c"}, {{"KORVOLIBDIR", "/opt/korvo/lib"}});
  EXPECT_EQ(result.status, 0) << result.error;
  std::vector<std::string> wine = run.wine_arguments();
  // The record holds the program, its two arguments and the WINEPATH line. A fatal assertion is
  // needed here because the lines below index into it.
  ASSERT_EQ(wine.size(), 4u);
  EXPECT_EQ(wine[0], run.path("x.exe").string());
  EXPECT_EQ(wine[1], "a");
  EXPECT_EQ(wine[2], "B c");
  // The library directory comes first and the program's own directory second, divided by a
  // semicolon. path("") ends with a slash, as the recorded value does.
  EXPECT_EQ(wine[3], "WINEPATH=/opt/korvo/lib;" + run.path("").string());
  // Running the program must not erase it. That happens only to the temporary program of a run
  // without a link step, as the next test shows.
  EXPECT_TRUE(fs::exists(run.path("x.exe")));
  // A program that fails makes the run fail with its status.
  run.program_status = 3;
  // The program's 3 is passed on as it is, whereas a linker that ended with 3 gives 1.
  EXPECT_EQ(run.korvo({"x.obj", "/lgo"}).status, 3);
}

TEST(Korvo, LoadAndGoWithoutLinkUsesAUniqueTemporaryProgram) {
  KorvoRun run;
  run.file("x.obj", "object");
  run.file("korvo.opt", "/nolink\n");  // on one command line "nolink" and "lgo" conflict
  test_support::CommandResult result = run.korvo({"x.obj", "/lgo"});
  EXPECT_EQ(result.status, 0) << result.error;
  std::vector<std::string> linker = run.linker_arguments();
  // Expects just the object and the -out: word. The check is fatal because the program's name is
  // taken from the second argument.
  ASSERT_EQ(linker.size(), 2u);
  ASSERT_TRUE(linker[1].starts_with("-out:"));
  // The prefix -out: has 5 characters; the rest is the program's path.
  std::string program = linker[1].substr(5);
  EXPECT_TRUE(program.ends_with(".exe"));
  // path("") ends with a slash, so its parent is the run's directory itself. The temporary program
  // must lie somewhere else.
  EXPECT_NE(fs::path(program).parent_path(), run.path("").parent_path());
  // at() fails the test with an exception if wine was never started and the record is empty.
  EXPECT_EQ(run.wine_arguments().at(0), program);
  EXPECT_FALSE(fs::exists(program));  // erased after the run
}

const std::string BAD_SOURCE = "C three faulty statements\n      X = 'AB\n      = 5\n      Y = (1\n";

TEST(Korvo, MessagesShowTheirSourceLines) {
  KorvoRun run;
  run.file("bad.for", BAD_SOURCE);
  test_support::CommandResult result = run.korvo({"bad.for", "/nobinary"});
  EXPECT_EQ(result.status, 1);
  // Each faulty line is echoed once, with a four-digit number, before its message. The comment
  // line has no fault and is not echoed. Compilation goes on after an error, so all three appear
  // in one run.
  EXPECT_EQ(result.output, BANNER +
                               "0002)       X = 'AB\n*** Unterminated or empty character constant\n"
                               "0003)       = 5\n*** A statement must start with a Fortran name or keyword\n"
                               "0004)       Y = (1\n*** Unpaired left bracket(s)\n"
                               "*** Compilation failed\n");
}

TEST(Korvo, LoopsAndBlocksLeftOpenAreReportedAtTheEnd) {
  KorvoRun run;
  // No statement carries label 10, so the open DO loop causes two of the three errors: the
  // unterminated loop and the undefined label.
  run.file("open.for",
           "      PROGRAM P\n      DO 10 I=1,3\n      IF (I .GT. 1) THEN\n      X = 1\n      END\n");
  test_support::CommandResult result = run.korvo({"open.for", "/nobinary"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, BANNER +
                               "0005)       END\n*** Unterminated DO statement (See line 2)\n"
                               "*** Unterminated block-IF statement (See line 3)\n"
                               "*** Label 10 has not been defined\n"
                               "     3 ERRORS  [<P>KORVO Ver 4.03      ] \n*** Compilation failed\n");
}

// An array whose bounds come from dummies is itself a dummy argument: one
// that no dummy list of the unit names is refused at the END, whatever the
// unit did with it and whatever the options, with no object made. Dummy
// arrays of the header's or an ENTRY statement's list compile.
TEST(Korvo, AnArraySizedByDummiesMustStandInADummyList) {
  // Builds a program unit from its statements. The six blanks put each of them in column 7, where
  // fixed-form statements begin, and the END is added last.
  auto unit = [](const std::string& header, const std::vector<std::string>& body) {
    std::string text = "      " + header + "\n";
    for (const std::string& line : body) text += "      " + line + "\n";
    return text + "      END\n";
  };
  const std::string declaration = "DOUBLE PRECISION X(N), W(N), V";
  // In each unit W has the bound N but stands in no dummy list. The units differ in what they do
  // with it: pass it on, leave it unused, write it, assign to it, equivalence it, give it DATA or
  // declare it by DIMENSION. None of this may change the result.
  const std::vector<std::string> refused = {
      unit("SUBROUTINE S(X, N)", {declaration, "CALL T(X, W, N)"}),
      unit("SUBROUTINE S(X, N)", {declaration, "X(1) = 1"}),
      unit("SUBROUTINE S(X, N)", {declaration, "WRITE (6, *) W"}),
      unit("SUBROUTINE S(X, N)", {declaration, "W(1) = X(1)"}),
      unit("SUBROUTINE S(X, N)", {declaration, "EQUIVALENCE (W(1), V)", "X(1) = V"}),
      unit("SUBROUTINE S(X, N)", {declaration, "DATA W(1) /1D0/", "X(1) = 1"}),
      unit("FUNCTION F(N)", {"DIMENSION W(N)", "CALL T(W)", "F = 1"}),
  };
  // The first two units name W only in the list of an ENTRY that follows its declaration, so the
  // refusal cannot be decided before the whole unit has been read. The third has it in the header.
  const std::vector<std::string> accepted = {
      unit("SUBROUTINE S(X, N, M)", {"DOUBLE PRECISION X(N, *), W(M)", "CALL T(X, N)", "RETURN", "ENTRY E(M, W)",
                                     "CALL T(W, M)"}),
      unit("FUNCTION F(X, N)", {"DOUBLE PRECISION X(N), W(N), F", "F = X(1)", "ENTRY G(W, N)", "G = W(N)"}),
      unit("SUBROUTINE S(W, N)", {"DIMENSION W(N)", "CALL T(W)"}),
  };
  // /c is given in each run anyway, so the first round is the plain case and the others add one
  // option to it.
  for (const std::string options : {"/c", "/optimise", "/ansi"}) {
    for (const std::string& source : refused) {
      KorvoRun run;
      run.file("s.for", source);
      test_support::CommandResult result = run.korvo({"s.for", "/c", options, "/brief", "/error_numbers"});
      EXPECT_EQ(result.status, 1) << options << "\n" << source;
      // Starting the search at the colon leaves out the path and line, which differ between runs
      // and units. The number in brackets appears because of /error_numbers.
      EXPECT_NE(result.output.find(": (251) W must be an argument"), std::string::npos) << options << "\n" << source;
      // A message is not enough: no object may be left behind that a later link could pick up.
      EXPECT_FALSE(fs::exists(run.path("s.obj"))) << options << "\n" << source;
    }
    for (const std::string& source : accepted) {
      KorvoRun run;
      run.file("s.for", source);
      test_support::CommandResult result = run.korvo({"s.for", "/c", options});
      // The output is added to the failure text because an accepted unit that fails has to say
      // which message it gave.
      EXPECT_EQ(result.status, 0) << options << "\n" << source << result.output;
    }
  }
}

TEST(Korvo, BriefMessagesNameThePathAndLine) {
  KorvoRun run;
  run.file("bad.for", BAD_SOURCE);
  test_support::CommandResult result = run.korvo({"bad.for", "/nobinary", "/brief", "/error_numbers"});
  const std::string path = run.path("bad.for").string();  // its case kept: names here are case-sensitive
  EXPECT_EQ(result.status, 1);
  // The brief form echoes no source lines, so each message gives its own path and line. The
  // closing message has no line of its own and carries 4, the last line of the source.
  EXPECT_EQ(result.output, BANNER + "ERROR  " + path + " 2: (5) Unterminated or empty character constant\n" +
                               "ERROR  " + path + " 3: (340) A statement must start with a Fortran name or keyword\n" +
                               "ERROR  " + path + " 4: (3) Unpaired left bracket(s)\n" +
                               "ERROR  " + path + " 4: (294) Compilation failed\n");
}

TEST(Korvo, TheListingHoldsTheSourceTheMessagesAndTheReport) {
  KorvoRun run;
  run.file("bad.for", BAD_SOURCE);
  test_support::CommandResult result = run.korvo({"bad.for", "/nobinary", "/listing"});
  EXPECT_EQ(result.status, 1);
  // The source lines are in the listing, not echoed on the console.
  EXPECT_EQ(result.output, BANNER + "*** Unterminated or empty character constant\n"
                                    "*** A statement must start with a Fortran name or keyword\n"
                                    "*** Unpaired left bracket(s)\n*** Compilation failed\n");
  // The listing stands beside the source and takes its name, with .lis in place of .for.
  std::string listing = test_support::read_file(run.path("bad.lis"));
  // The time and date change with each run and are matched by shape only. The option words are
  // fixed, among them listing and nobinary from this command line. The list is continued on a
  // second line behind 19 blanks.
  std::regex header("KORVO Ver\\. 4\\.03    " + run.path("bad.for").string() +
                    "    [0-9]{2}:[0-9]{2}:[0-9]{2}    [A-Za-z]+day, [0-9]+ [A-Za-z]+ [0-9]{4}\n\n"
                    "COMPILER OPTIONS:  listing intl no_persist nodclvar nomap nocheck logl dynm offset noansi "
                    "nobinary no_binary \n {19}nopagethrow nosilent no_optimise warn73 link \n\n");
  std::smatch found;
  // match_continuous ties the header to the first character of the listing, so nothing may stand
  // before it, and its length can be used below to cut it off.
  ASSERT_TRUE(std::regex_search(listing, found, header, std::regex_constants::match_continuous)) << listing;
  std::string body = listing.substr(static_cast<std::size_t>(found.length()));
  // regex_match has to cover all that is left, so a stray line fails the test. Here each source
  // line is listed, the comment line too, with a message directly under the line it belongs to.
  // Only the time taken may vary.
  EXPECT_TRUE(std::regex_match(body, std::regex("   0001     C three faulty statements\n"
                                                "   0002           X = 'AB\n"
                                                "\\*\\*\\* Unterminated or empty character constant\n"
                                                "   0003           = 5\n"
                                                "\\*\\*\\* A statement must start with a Fortran name or keyword\n"
                                                "   0004           Y = \\(1\n"
                                                "\\*\\*\\* Unpaired left bracket\\(s\\)\n"
                                                "\n\n\n"
                                                "End of compilation - Clocked [0-9]+\\.[0-9] seconds  - 3 ERRORS\n")))
      << body;
}

TEST(Korvo, ASourceWithoutStatementsAndTheStatistics) {
  KorvoRun run;
  // Both lines are comments, so the source can be read but holds nothing to compile, which counts
  // as a failure.
  run.file("empty.for", "C nothing\nC at all\n");
  test_support::CommandResult result = run.korvo({"empty.for", "/statistics"});
  EXPECT_EQ(result.status, 1);
  std::string expected_start = BANNER + "*** No program to compile\n\n Statistics: \n\n";
  // The fixed start is compared literally and then cut off. The rest counts both comment lines as
  // source lines and leaves the speed open, since it depends on the machine.
  ASSERT_TRUE(result.output.starts_with(expected_start)) << result.output;
  EXPECT_TRUE(std::regex_match(result.output.substr(expected_start.size()),
                               std::regex("2 Source Lines : [0-9]+ Lines Per Minute\n")))
      << result.output;
  EXPECT_FALSE(fs::exists(run.path("empty.obj")));  // the failed file's object is erased
}

TEST(Korvo, EachOfSeveralSourcesIsAnnouncedAndNamedInTheEcho) {
  KorvoRun run;
  run.file("one.for", "      = 1\n");
  run.file("two.for", "      = 2\n");
  test_support::CommandResult result = run.korvo({"one.for", "two.for", "/nobinary"});
  EXPECT_EQ(result.status, 1);
  // With more than one source, each is announced and its name comes before its echoed line. A
  // single source, as in the tests above, gets neither. The second file is compiled although the
  // first failed, and the closing message comes once, after both.
  EXPECT_EQ(result.output, BANNER +
                               "\nCompiling one.for\none.for:\n0001)       = 1\n"
                               "*** A statement must start with a Fortran name or keyword\n"
                               "\nCompiling two.for\ntwo.for:\n0001)       = 2\n"
                               "*** A statement must start with a Fortran name or keyword\n"
                               "*** Compilation failed\n");
}

TEST(Korvo, ObjectsThatTheRunDidNotWriteAreNeverErased) {
  KorvoRun run;
  run.file("prog.for", "      = 1\n");
  run.file("prog.obj", "an object of an earlier run");
  // The options pull against each other: /nobinary means that this run writes no object, while
  // /delobj_on_error asks for the object to be erased after an error. The existing file must
  // survive.
  test_support::CommandResult result = run.korvo({"prog.for", "/nobinary", "/delobj_on_error"});
  EXPECT_EQ(result.status, 1);
  // Comparing the contents also catches an object that was erased and written anew, which a check
  // for existence would miss.
  EXPECT_EQ(test_support::read_file(run.path("prog.obj")), "an object of an earlier run");
}

// Outputs named by devices: written through, never replaced or erased,
// and a device that cannot take them (a full disk) gives one message with
// the system's reason. Device nodes are made in the test's own directory.
TEST(Korvo, AnOutputThatIsADeviceIsWrittenThroughAndKept) {
  if (geteuid() != 0) GTEST_SKIP() << "making device nodes needs root";
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string message;
  };
  // The object and the listing are each sent to a device that accepts them and to one that does
  // not, because both kinds of output have to keep the rule.
  const Case cases[] = {
      {{"/binary", "./null"}, 0, ""},
      {{"/c", "/listing", "./null"}, 0, ""},
      {{"/binary", "./full"}, 1, "*** Object file \"./full\" cannot be written\n"},
      {{"/c", "/listing", "./full"}, 1, "*** Listing file \"./full\" cannot be written\n"},
  };
  for (const Case& c : cases) {
    KorvoRun run;
    run.file("prog.for", "      PRINT *, 1\n      END\n");
    // On Linux these are the numbers of /dev/null, which swallows what is written, and /dev/full,
    // on which each write fails for lack of space.
    ASSERT_EQ(mknod(run.path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ASSERT_EQ(mknod(run.path("full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    std::vector<std::string> words{"prog.for"};
    // The source comes first, so c.words[1] below is the listing option in the /c cases and the
    // device's name in the others.
    words.insert(words.end(), c.words.begin(), c.words.end());
    test_support::CommandResult result = run.korvo(words);
    EXPECT_EQ(result.status, c.status) << c.words[1];
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    // The compiler's own message is on its output, while the system's reason has to appear on its
    // error stream.
    if (c.status != 0) EXPECT_NE(result.error.find("No space left on device"), std::string::npos) << result.error;
    // Both nodes are examined after each case. A compiler that erased its output after an error,
    // or put a fresh file in its place, would leave no character device here.
    for (const char* device : {"null", "full"})
      EXPECT_TRUE(fs::is_character_file(run.path(device))) << device << " after " << c.words.back();
  }
}

}  // namespace
