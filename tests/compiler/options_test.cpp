// The option table and the option sources: word lookup, conflicts, derived
// settings, the option file, the command line and OPTIONS statements.
#include <filesystem>
#include <functional>
#include <vector>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/listing.h"
#include "compiler/driver/option_sources.h"
#include "compiler/driver/option_table.h"
#include "compiler_fixture.h"
#include "platform/command_line.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;
using namespace korvo;
using compiler_test::CompilerTest;

// Entry numbers index the table directly and start at 1. Zero is the lookup's answer for no match,
// so it becomes an empty string here and table row 0 is not touched.
std::string word_of(std::int32_t number) {
  return number == 0 ? "" : std::string(OPTION_TABLE()[static_cast<std::size_t>(number)].word);
}

// Table order decides between words with the same beginning: "d" gives "do1" while "de" gives
// "debug", and "o" stops at the one-letter word although "opt" reaches "optimise". Moving or
// inserting an entry can therefore change what an abbreviation means. Trailing blanks do not
// count, and an empty word matches nothing instead of the first entry.
TEST(OptionTable, AWordSelectsTheFirstEntryItBegins) {
  struct Row { const char* given; const char* found; };
  for (const Row& row : {Row{"chec", "check"}, {"d", "do1"}, {"de", "debug"}, {"li", "listing"},
                         {"opt", "optimise"}, {"o", "o"}, {"no", "no"}, {"nob", "nobuff"},
                         {"m", "m"}, {"check  ", "check"}, {"zzz", ""}, {"", ""}})
    EXPECT_EQ(word_of(FIND_OPTION_WORD(row.given)), row.found) << row.given;
  // The last word's number equals OPTION_COUNT itself, so loops over the table run from 1 up to
  // and including the count.
  EXPECT_EQ(FIND_OPTION_WORD("fixed"), OPTION_COUNT);
  EXPECT_EQ(OPTION_TABLE()[2].action, OptionAction::Reject);
}

// "korvo -help" shows each word's meaning: no word may be without one.
TEST(OptionTable, EveryWordHasAOneLineMeaning) {
  for (std::int32_t number = 1; number <= OPTION_COUNT; ++number) {
    const OptionRow& row = OPTION_TABLE()[static_cast<std::size_t>(number)];
    EXPECT_FALSE(row.meaning.empty()) << row.word;
    EXPECT_EQ(row.meaning.find('\n'), std::string_view::npos) << row.word;
    EXPECT_LE(row.meaning.size(), 90u) << row.word;
  }
}

// The two spellings of one option are separate entries with conflicts of their own: "optimise"
// conflicts with "check", "optimize" does not, and the two conflict with each other. A word never
// conflicts with itself in these rows, so repeating it is allowed.
TEST(OptionTable, ConflictsAreSymmetricAndGoByTheWordAsSpelled) {
  auto conflict = [](const char* a, const char* b) {
    return OPTIONS_CONFLICT(FIND_OPTION_WORD(a), FIND_OPTION_WORD(b));
  };
  struct Row { const char* a; const char* b; bool conflict; };
  for (const Row& row : {Row{"optimise", "optimize", true}, {"check", "check", false}, {"check", "range", true},
                         {"lgo", "c", true}, {"nolink", "no_link", false}, {"link", "no_link", true},
                         {"fulldclvar", "dclvar", false}, {"fulldclvar", "no_dclvar", true},
                         {"optimise", "check", true}, {"optimize", "check", false}, {"break", "dbreak", true},
                         {"no_binary", "dbreak", true}, {"undef", "zeroise", true}, {"zeroise", "undef", true}}) {
    EXPECT_EQ(conflict(row.a, row.b), row.conflict) << row.a << " " << row.b;
  }
  // Starting b at a + 1 counts each unordered pair once and leaves out a word paired with itself.
  // The total catches a conflict added or lost among pairs that the rows above do not name.
  int pairs = 0;
  for (std::int32_t a = 1; a <= OPTION_COUNT; ++a)
    for (std::int32_t b = a + 1; b <= OPTION_COUNT; ++b) pairs += OPTIONS_CONFLICT(a, b);
  EXPECT_EQ(pairs, 94);
}

// Runs the option readers on real files in a temporary directory, which serves both as the
// compiler's directory and as the working directory. Relative source names and the site's
// "korvo.opt" are thus found in the same place.
class OptionSources : public CompilerTest {
 protected:
  // Tests also call this in mid-test to begin another case with fresh compiler state. Files made
  // earlier stay: NamesAfterOptionWords reads "a.for" again without making it anew. The compiler
  // directory has to be set after the base class has done its own set-up.
  void SetUp() override {
    CompilerTest::SetUp();
    DRIVER.COMPILER_DIRECTORY = directory.path().string() + "/";
  }

  // Parent directories are made first, so that a name such as "sub/part.for" works. The text may
  // stay empty where a test needs just the file's existence.
  void file(const std::string& name, const std::string& text = "") {
    fs::create_directories((directory.path() / name).parent_path());
    test_support::write_file(directory.path() / name, text);
  }
  // READ_OPTIONS on a command line; -1 when a fatal message ended it.
  int read(std::vector<std::string> words) {
    // The program name takes the place of argv[0]. It must go in before the pointers below are
    // collected, because inserting at the front moves the strings and would leave earlier pointers
    // wrong.
    words.insert(words.begin(), "korvo");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    platform::SET_COMMAND_LINE(static_cast<int>(argv.size()), argv.data());
    DRIVER.OPTIONS_BEING_READ = 1;
    // The value stays -1 if a fatal message ends the lambda before the assignment. Otherwise the
    // reader's own result comes through: 0 in the ordinary case, 1 for a missing file or after
    // "/help".
    int result = -1;
    if (ends_fatally([&] { result = READ_OPTIONS(); })) return -1;
    return result;
  }
  // A missing entry makes at() throw, so a wrong list length fails the test instead of reading
  // past the end.
  const SourceFileEntry& entry(std::size_t index) { return DRIVER.SOURCE_FILE_LIST.at(index); }

  // Being a member of the derived class, this is constructed after the base class's temporary
  // directory and destroyed before it.
  compiler_test::InDirectory working_directory{directory.path()};
};

// A name without an extension gets ".for", and "y.LIB" is recognised in capitals. A missing file
// is not fatal: it gives result 1 and a message, and its entry keeps its place in the list but is
// not counted among the sources to compile.
TEST_F(OptionSources, SourceObjectAndLibraryFiles) {
  file("prog.for");
  file("sub/part.for");
  file("x.obj");
  file("y.LIB");
  EXPECT_EQ(read({"prog", "sub/part.for", "x.obj", "y.LIB", "gone"}), 1);
  ASSERT_EQ(DRIVER.SOURCE_FILE_LIST.size(), 5u);
  EXPECT_EQ(entry(0).SOURCE, "prog.for");
  EXPECT_EQ(entry(0).OBJECT, "prog.obj");
  EXPECT_EQ(entry(0).LISTING, "prog.lis");
  EXPECT_EQ(entry(1).OBJECT, "part.obj");  // in the current directory
  EXPECT_EQ(entry(1).LISTING, "part.lis");
  EXPECT_EQ(entry(2).KIND, LINK_ONLY_ENTRY);
  EXPECT_EQ(entry(2).OBJECT, "x.obj");
  EXPECT_EQ(entry(3).KIND, LINK_ONLY_ENTRY);
  EXPECT_EQ(entry(4).KIND, MISSING_FILE_ENTRY);
  EXPECT_EQ(DRIVER.SOURCES_TO_COMPILE, 2);
  EXPECT_EQ(console(), "*** File \"gone\" does not exist\n");
}

// Such a path begins with "/", as option words do, so the reader must tell the two apart. The
// object name again comes from the base name alone.
TEST_F(OptionSources, AnAbsolutePathIsAFileWordNotAnOption) {
  file("prog.for");
  EXPECT_EQ(read({(directory.path() / "prog.for").string()}), 0);
  EXPECT_EQ(entry(0).KIND, COMPILE_ENTRY);
  EXPECT_EQ(entry(0).OBJECT, "prog.obj");
}

// Some options may take the next word as a name. "/listing" leaves "/mklib" alone and falls back
// on the source's name, "arch" gains ".lib", and "/binary" replaces the default object name.
TEST_F(OptionSources, NamesAfterOptionWords) {
  file("a.for");
  file("b.for");
  EXPECT_EQ(read({"a.for", "/listing", "/mklib", "arch", "/binary", "out.obj"}), 0);
  EXPECT_EQ(entry(0).LISTING, "a.lis");   // "/mklib" is no file name
  EXPECT_EQ(DRIVER.MKLIB_ARCHIVE_NAME, "arch.lib");
  EXPECT_EQ(entry(0).OBJECT, "out.obj");
  EXPECT_EQ(DRIVER.COMPILE_ONLY, 1);

  SetUp();
  EXPECT_EQ(read({"/listing", "a.for", "/listing", "a.lst"}), 0);  // a ".for" word is a source
  EXPECT_EQ(entry(0).LISTING, "a.lst");
  EXPECT_EQ(OPTIONS.listing, 1);

  SetUp();
  EXPECT_EQ(read({"a.for", "/binary", "x.obj", "b.for", "/binary", "y.obj"}), -1);
  EXPECT_EQ(console(), "*** \"y.obj\" More than one binary file is specified with the -binary option\n");
}

// A bare "*" is completed with ".for", which is why "three.txt" is not picked up. One "/binary"
// name cannot serve a pattern, so that combination is fatal, as is a pattern without matches.
TEST_F(OptionSources, WildCards) {
  file("one.for");
  file("two.for");
  file("three.txt");
  EXPECT_EQ(read({"*"}), 0);
  ASSERT_EQ(DRIVER.SOURCE_FILE_LIST.size(), 2u);
  EXPECT_EQ(entry(0).SOURCE, "one.for");
  EXPECT_EQ(entry(1).SOURCE, "two.for");
  EXPECT_EQ(DRIVER.COMPILE_ONLY, 1);
  SetUp();
  EXPECT_EQ(read({"*", "/binary", "x.obj"}), -1);
  SetUp();
  EXPECT_EQ(read({"none*"}), -1);
  EXPECT_EQ(console(), "*** No file names matching pattern \"none*.for\" \n");
}

TEST_F(OptionSources, WordActionsAndDerivedSettings) {
  file("a.for");
  struct Row {
    std::vector<std::string> words;
    std::function<bool()> holds;
  };
  // In the "/db" rows the number is multiplied by 1024: 10240 gives 10485760 and 10241 gives
  // 10486784. The large "/cb" numbers are taken as they stand. "/dclvar" followed by 1 sets
  // implicit_none but leaves dclvar off, and "/params" has an effect only together with "/lgo" and
  // at least one parameter.
  const Row rows[] = {
      {{"/undef"}, [] { return OPTIONS.check == 1 && DRIVER.CHECK_LEVEL == 1; }},
      {{"/only_undef"}, [] { return OPTIONS.undef == 1 && DRIVER.CHECK_LEVEL == 0; }},
      {{"/fullcheck"}, [] { return DRIVER.CHECK_LEVEL == 2 && DRIVER.DEBUG_INFO_FLAG == 1; }},
      {{"/g"}, [] { return DRIVER.CHECK_LEVEL == 0 && DRIVER.DEBUG_INFO_FLAG == 1; }},
      {{"/dclvar"}, [] { return OPTIONS.implicit_none == 1 && OPTIONS.dclvar == 1; }},
      {{"/dclvar", "1"}, [] { return OPTIONS.implicit_none == 1 && OPTIONS.dclvar == 0; }},
      {{"/noweitek"}, [] { return OPTIONS.no_floating_tracking == 1; }},
      {{"/ints", "/logs"}, [] { return DRIVER.DEFAULT_INTEGER_SIZE == 2 && DRIVER.DEFAULT_LOGICAL_SIZE == 2; }},
      {{"/db", "10240"}, [] { return DRIVER.DATA_REGION_SIZE == 10485760; }},
      {{"/db", "10241"}, [] { return DRIVER.DATA_REGION_SIZE == 10486784; }},
      {{"/cb", "10485760"}, [] { return DRIVER.CODE_REGION_SIZE == 10485760; }},
      {{"/cb", "20000000"}, [] { return DRIVER.CODE_REGION_SIZE == 20000000; }},
      {{"/stack", "4096"}, [] { return OPTIONS.stack == 1 && DRIVER.STACK_SIZE == 4096; }},
      {{"/nolink"}, [] { return DRIVER.COMPILE_ONLY == 1; }},
      {{"/map"}, [] { return OPTIONS.listing == 1 && DRIVER.LISTING_OFF == 0; }},
      {{"/listing", "/nolist"}, [] { return OPTIONS.listing == 0 && DRIVER.LISTING_OFF == 1; }},
      {{"-lmine", "/library", "other.lib"},
       [] { return DRIVER.LINK_LIBRARY_LIST == std::vector<std::string>{"mine", "other.lib"}; }},
      {{"/ignore", "900"}, [] { return DRIVER.SUPPRESSED_MESSAGE_LIST && DRIVER.SUPPRESSED_MESSAGE_LIST->NUMBER == 900; }},
      {{"/read", "5", "data.txt"}, [] { return true; }},
      {{"/lgo", "/params", "x", "Yz"},
       [] { return OPTIONS.params == 1 && DRIVER.LGO_PARAMETERS == std::vector<std::string>{"x", "Yz"}; }},
      {{"/params", "x"}, [] { return OPTIONS.params == 0 && DRIVER.LGO_PARAMETERS.empty(); }},
      {{"/lgo", "/params"}, [] { return OPTIONS.params == 0; }},
  };
  for (const Row& row : rows) {
    // Each row needs fresh state, or settings and library lists from the row before would satisfy
    // or spoil its check.
    SetUp();
    std::vector<std::string> words{"a.for"};
    words.insert(words.end(), row.words.begin(), row.words.end());
    int result = read(words);
    // The result counts as well as the predicate. For "/read", whose predicate is constant, it is
    // the whole check: both arguments must be accepted.
    EXPECT_TRUE(result == 0 && row.holds()) << row.words.front() << " gives " << result;
  }
}

TEST_F(OptionSources, RefusedWords) {
  file("a.for");
  struct Row {
    std::vector<std::string> words;
    int result;
    std::string console;
  };
  // Fatal refusals give -1, while warnings and a repeated identical word give 0. "/optimize" with
  // "/check" passes the pairwise table but is stopped by a further check with its own message.
  // Message numbers 0 and 901 lie just outside the accepted range, whose upper end is 900. The
  // long name has 125 + 4 = 129 characters, one over the limit, and the message quotes its first
  // 32.
  const std::vector<Row> rows = {
      {{}, -1, "*** No source or object files specified\n"},
      {{"a.for", "/optimise", "/optimize"}, -1,
       "*** \"optimize\" is incompatible with previous options on the command line\n"},
      {{"a.for", "/check", "/check"}, 0, ""},
      {{"a.for", "/optimize", "/check"}, -1,
       "*** -optimise cannot be used with -trace, -check, -docheck, -profile,\n-xref, -fullxref, -do1, or -debug\n"},
      {{"a.for", "-"}, -1, "*** \"\" is an unrecognised command line option - if in doubt type \"korvo\n-help\"\n"},
      {{"a.for", "/NOSUCH"}, -1,
       "*** \"nosuch\" is an unrecognised command line option - if in doubt type\n\"korvo -help\"\n"},
      {{"a.for", "/ignore", "901"}, -1,
       "*** \"901\" is an unrecognised command line option - if in doubt type \"korvo\n-help\"\n"},
      {{"a.for", "/ignore", "0"}, -1,
       "*** \"0\" is an unrecognised command line option - if in doubt type \"korvo\n-help\"\n"},
      {{"a.for", "/ignore"}, -1, "*** The \"/ignore\" option requires an argument       \n"},
      {{"a.for", "/stack"}, -1, "*** /STACK requires a value\n"},
      {{"a.for", "/db", "lots"}, -1, "***  Invalid data buffer size\n"},
      {{"a.for", "/weitek"}, -1, "*** The WEITEK option is not available with this compiler\n"},
      {{"a.for", "/params", "x"}, 0, "WARNING - PARAMS option is only used with -LGO, option ignored\n"},
      {{"a.for", "/library"}, 0, "WARNING - No library file specified, -LIBRARY option is ignored\n"},
      {{"a.for", "/library", "x.lib", "/nolink"}, 0,
       "WARNING - Linker or -LGO option should follow -LIBRARY, option ignored\n"},
      {{"a.for", "/options", "none.opt"}, -1, "*** Options file cannot be opened\n"},
      {{std::string(125, 'n') + ".for"}, -1,
       "*** Source file name \"" + std::string(32, 'n') + "\" is longer than 128\ncharacters\n"},
  };
  for (const Row& row : rows) {
    SetUp();
    file("a.for");
    // The first row has no words, and back() on an empty vector is undefined, hence the test for
    // empty.
    EXPECT_EQ(read(row.words), row.result) << (row.words.empty() ? "" : row.words.back());
    EXPECT_EQ(console(), row.console);
  }
}

// The unknown word after "/help" would be fatal if it were reached, so a result of 1 shows that
// reading stopped before it.
TEST_F(OptionSources, HelpStopsTheOptionReading) {
  EXPECT_EQ(read({"/help", "/nosuch"}), 1);
  EXPECT_EQ(DRIVER.COMPILE_ONLY, 1);
}

TEST_F(OptionSources, TheOptionFileBesideTheCompiler) {
  file("a.for");
  file("korvo.opt", "# defaults of the site\n  /check /brief\n\n/ignore 17\n");
  // In one scope "/check" and "/nocheck" would conflict. Across scopes the command line overrides
  // the file's "/check", while "/brief" and the suppressed message stay in force.
  EXPECT_EQ(read({"a.for", "/nocheck"}), 0);  // the file is a scope of its own
  EXPECT_EQ(OPTIONS.check, 0);
  EXPECT_EQ(OPTIONS.brief, 1);
  ASSERT_NE(DRIVER.SUPPRESSED_MESSAGE_LIST, nullptr);
  EXPECT_EQ(DRIVER.SUPPRESSED_MESSAGE_LIST->NUMBER, 17);

  struct Row {
    std::string text;
    std::string console;
  };
  const Row rows[] = {
      {"/check /stack\n", "*** option \"/stack\" cannot appear in the defaults file\n"},
      {"/options more.opt\n", "*** option \"/options\" cannot appear in the defaults file\n"},
      {"/check /nocheck\n", "*** \"nocheck\" is incompatible with previous options on the command line\n"},
      // Column 160 is lost: the word there is "ab.fo".
      {std::string(154, ' ') + "ab.for\n", "*** File \"ab.fo\" does not exist\n"},
  };
  for (const Row& row : rows) {
    SetUp();
    file("a.for");
    // This file exists so that the last row complains only if the name was cut: 154 blanks and six
    // characters fill 160 columns, and the final "r" is dropped.
    file("ab.for");
    file("korvo.opt", row.text);
    read({"a.for"});
    EXPECT_EQ(console(), row.console) << row.text;
  }
}

TEST_F(OptionSources, AnOptionFileThatCannotBeReadIsRefused) {
  file("a.for");
  // A directory of that name exists but cannot be read as a file. An absent "korvo.opt" is no
  // error, as the other tests here show by running without one.
  fs::create_directory(directory.path() / "korvo.opt");
  EXPECT_EQ(read({"a.for"}), -1);
  EXPECT_EQ(console(), "*** Options file cannot be opened\n");
}

TEST_F(OptionSources, NamedOptionFilesComeBeforeTheRestAndDoNotNest) {
  file("a.for");
  file("more.opt", "/map\n/dclvar\n");
  EXPECT_EQ(read({"/options", "more.opt", "a.for"}), 0);
  EXPECT_EQ(OPTIONS.map, 1);
  EXPECT_EQ(OPTIONS.dclvar, 1);
  EXPECT_EQ(entry(0).SOURCE, "a.for");
  SetUp();
  file("a.for");
  // "other.opt" is never made, yet the message is about nesting, so the refusal comes before any
  // attempt to open it.
  file("more.opt", "/options other.opt\n");
  EXPECT_EQ(read({"/options", "more.opt", "a.for"}), -1);
  EXPECT_EQ(console(), "*** Options files cannot be nested\n");
}

TEST_F(OptionSources, OptionsStatements) {
  struct Row {
    const char* statement;
    std::function<bool()> holds;
    std::string console;
  };
  // Words in brackets are folded to lower case, while quoted ones are taken as spelled, so 'CHECK'
  // is unknown. Options take effect as they are read: "(CHECK" has set check by the time the
  // missing bracket is reported. With ";" the text stays one unknown word.
  const Row rows[] = {
      {"(CHECK,XREF)", [] { return OPTIONS.check && OPTIONS.xref && DRIVER.CHECK_LEVEL == 1; }, ""},
      {"(NOLINK)", [] { return OPTIONS.nolink == 1; }, ""},
      {"(LGO)", [] { return OPTIONS.lgo == 0; }, "*** This option may only be set on the command line\n"},
      {"'check, xref'", [] { return OPTIONS.check && OPTIONS.xref; }, ""},
      {"'CHECK'", [] { return OPTIONS.check == 0; }, "*** \"CHECK\" is an unknown option\n"},
      {"(LMINE)", [] { return DRIVER.LINK_LIBRARY_LIST == std::vector<std::string>{"mine"}; }, ""},
      {"(CHECK;XREF)", [] { return OPTIONS.check == 0; }, "*** \"check;xref\" is an unknown option\n"},
      {"(CHECK", [] { return OPTIONS.check == 1; }, "*** Bracket or comma expected\n"},
      {"CHECK", [] { return OPTIONS.check == 0; }, "*** Invalid OPTIONS directive\n"},
  };
  for (const Row& row : rows) {
    SetUp();
    load_statement(row.statement);
    OPTIONS_STATEMENT();
    EXPECT_TRUE(row.holds()) << row.statement;
    EXPECT_EQ(console(), row.console) << row.statement;
  }
  SetUp();
  load_statement("(CHECK,NOCHECK)");
  // A conflict within one statement is fatal, unlike the errors in the rows above, which return to
  // the caller. It therefore needs the wrapper and stands outside the loop.
  EXPECT_TRUE(ends_fatally([] { OPTIONS_STATEMENT(); }));
  EXPECT_EQ(console(), "*** \"nocheck\" is incompatible with previous options in this statement\n");
}

TEST_F(OptionSources, TheListingShowsTheOptionsInForce) {
  std::string listing = (directory.path() / "a.lis").string();
  ASSERT_EQ(platform::OPENW(listing, DRIVER.LISTING_UNIT), 0);
  OPTIONS.listing = 1;
  LIST_OPTIONS_IN_FORCE();
  // The unit is closed before the file is read back, so that the listing is complete on disk.
  platform::CLOSEF(DRIVER.LISTING_UNIT);
  // The 19 blanks match the length of "COMPILER OPTIONS:  ", which lines the continuation up under
  // the first option.
  EXPECT_EQ(test_support::read_file(listing),
            "COMPILER OPTIONS:  listing intl no_persist nodclvar nomap nocheck logl dynm offset noansi "
            "nopagethrow \n" +
                std::string(19, ' ') + "nosilent no_optimise warn73 link \n\n");
}

TEST_F(OptionSources, EverySourceFileStartsWithTheSavedBlock) {
  OPTIONS.check = 0;
  DRIVER.CHECK_LEVEL = 0;
  // What is set from here on stands for changes made while compiling one source file. The block
  // must be saved before them, or the restore would bring them back for the next file.
  SAVE_STATE_BLOCK();
  OPTIONS.check = 1;  // an OPTIONS statement in the first file
  DRIVER.CHECK_LEVEL = 1;
  DRIVER.WINAPP_RESOURCE_SCRIPT = "app.rc";
  DRIVER.ERROR_REPORTED = 1;  // the run's failure is kept
  DRIVER.UNIT_CHECK_LEVEL = 1;
  RESTORE_STATE_BLOCK();
  EXPECT_EQ(OPTIONS.check, 0);
  EXPECT_EQ(DRIVER.CHECK_LEVEL, 0);
  EXPECT_EQ(DRIVER.WINAPP_RESOURCE_SCRIPT, "");
  // These last two fields lie outside the saved block. If the error flag were restored with the
  // rest, a failure in one file would be forgotten once the next file began.
  EXPECT_EQ(DRIVER.ERROR_REPORTED, 1);
  EXPECT_EQ(DRIVER.UNIT_CHECK_LEVEL, 1);
}

}  // namespace
