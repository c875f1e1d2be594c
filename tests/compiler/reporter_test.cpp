// The message reporter: layout on the console and in the listing, severity
// and filters, inserts, counting and the fatal end.
#include <functional>

#include "compiler/driver/listing.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/reporter.h"
#include "compiler_fixture.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

using namespace korvo;
using compiler_test::CompilerTest;

class Reporter : public CompilerTest {
 public:
  // Names are passed with their closing blank, as in "ALPHA ". The entry is linked to no other,
  // and each test makes it the current symbol itself.
  SYMBOL_ENTRY* name_entry(const char* name_with_blank) {
    SYMBOL_ENTRY* entry = NEW_SYMBOL_ENTRY();
    entry->KIND = NAME_KIND;
    entry->NAME = WORD_OF(name_with_blank);
    entry->LINK = nullptr;
    return entry;
  }
};

TEST_F(Reporter, HeadersNumbersAndSuffixes) {
  struct Row {
    const char* what;
    std::function<void()> setup;
    std::int32_t number;
    const char* console;
  };
  const Row rows[] = {
      {"error", [] {}, 19, "*** Unidentified statement\n"},
      {"warning", [] {}, 159, "WARNING - This statement will never be executed\n"},
      {"comment split at a blank", [] {}, 307,
       "COMMENT - ENCODE-DECODE could be replaced by WRITE-READ using an internal\nfile\n"},
      {"number shown", [] { OPTIONS.error_numbers = 1; }, 19, "*** (19) Unidentified statement\n"},
      {"related line", [] { DRIVER.RELATED_LINE = 12, DRIVER.STATEMENT_LINE = 3; }, 19,
       "*** Unidentified statement (See line 12)\n"},
      {"related line of the statement itself", [] { DRIVER.RELATED_LINE = 3, DRIVER.STATEMENT_LINE = 3; }, 19,
       "*** Unidentified statement\n"},
      {"undefined number", [] {}, 600, "*** UNDEFINED ERROR NUMBER 600\n"},
      {"undefined number shown", [] { OPTIONS.error_numbers = 1; }, -3, "*** (-3) UNDEFINED ERROR NUMBER -3\n"},
      {"trailing blanks kept, fatal", [] { SET_MESSAGE_NAME_TEXT("x"); }, 317,
       "*** The \"x\" option requires an argument       \n"},
  };
  for (const Row& row : rows) {
    // Each row needs a fresh state: the row that turns error numbers on is followed by rows that
    // expect none.
    SetUp();
    row.setup();
    // Message 317 ends the run, so every row is reported inside ends_fatally. Its answer is
    // ignored because the other rows return normally.
    ends_fatally([&] { REPORT_ERROR(row.number); });
    EXPECT_EQ(console(), row.console) << row.what;
    // The related line belongs to one message only. Left set, it would be attached to the next one
    // as well.
    EXPECT_EQ(DRIVER.RELATED_LINE, 0) << row.what;
  }
}

TEST_F(Reporter, ConsolePiecesBreakAtBlanksAndKeepEveryCharacter) {
  // A piece may be longer than 60 characters when a blank follows it: the 70 A's stay whole, while
  // the 100 X's hold no blank and are cut into 60 and 40.
  std::string a(70, 'A'), b(70, 'B'), c(38, 'C'), x(100, 'X');
  ECHO_MESSAGE_LINE(a + " " + b + " " + c);
  EXPECT_EQ(console(), a + "\n" + b + "\n" + c + "\n");
  ECHO_MESSAGE_LINE(x);
  EXPECT_EQ(console(), std::string(60, 'X') + "\n" + std::string(40, 'X') + "\n");
  // In the brief form a message keeps to one line, so these 141 characters are not broken.
  OPTIONS.brief = 1;
  ECHO_MESSAGE_LINE(a + " " + b);
  EXPECT_EQ(console(), a + " " + b + "\n");
}

TEST_F(Reporter, BriefLineNamesTheSourceFileAndLine) {
  test_support::write_file(directory.path() / "prog.for", "");
  std::string name = (directory.path() / "prog.for").string();
  DRIVER.SOURCE_FILE_LIST.push_back({COMPILE_ENTRY, name, "prog.obj", "prog.lis"});
  DRIVER.FILE_INDEX = 1;
  DRIVER.COMPILING_FILE = 1;
  DRIVER.STATEMENT_LINE = 7;
  OPTIONS.brief = 1;
  OPTIONS.error_numbers = 1;
  REPORT_ERROR(19);
  std::string path = platform::SHOWN_PATH(name);  // as given: names keep their case here
  EXPECT_EQ(console(), "ERROR  " + path + " 7: (19) Unidentified statement\n");
  // "Compilation failed" repeats the line of the last message, also after the file.
  DRIVER.COMPILING_FILE = 0;
  // The statement line is now 0, so the 7 in message 294 can only come from the message before it.
  // Message 159 then shows the current 0, so the remembered line is not used for other messages.
  DRIVER.STATEMENT_LINE = 0;
  OPTIONS.error_numbers = 0;
  REPORT_ERROR(294);
  EXPECT_EQ(console(), "ERROR  " + path + " 7: Compilation failed\n");
  REPORT_ERROR(159);
  EXPECT_EQ(console(), "WARNING  " + path + " 0: This statement will never be executed\n");
}

TEST_F(Reporter, SeverityFiltersAndCounts) {
  struct Row {
    const char* what;
    std::function<void()> setup;
    std::int32_t number;
    bool shown;
    int errors, warnings, comments;
  };
  // The counts follow the severity after the options and overrides are applied: 430 is a warning
  // by default and an error once noansi is off, and with both overrides set, the error wins. A
  // dropped message is counted nowhere.
  const Row rows[] = {
      {"extension", [] {}, 430, true, 0, 1, 0},
      {"extension under ansi", [] { OPTIONS.noansi = 0; }, 430, true, 1, 0, 0},
      {"silent drops a warning", [] { OPTIONS.silent = 1; }, 159, false, 0, 0, 0},
      {"silent keeps an error", [] { OPTIONS.silent = 1; }, 19, true, 1, 0, 0},
      {"second pass drops a warning", [] { CODEGEN.OPTIMISATION_PASS = 2; }, 159, false, 0, 0, 0},
      {"no_comments", [] { OPTIONS.no_comments = 1; }, 307, false, 0, 0, 0},
      {"no_warnings", [] { OPTIONS.no_warnings = 1; }, 159, false, 0, 0, 0},
      {"error as a warning", [] { DRIVER.MESSAGE_AS_WARNING = 1; }, 19, true, 0, 1, 0},
      {"both overrides: error", [] { DRIVER.MESSAGE_AS_WARNING = DRIVER.MESSAGE_AS_ERROR = 1; }, 159, true, 1, 0,
       0},
      {"suppressed", [] {
         OPTION_NODE* node = NEW_OPTION_NODE();
         // The list matches by message number, so even an error such as 19 can be suppressed.
         node->NUMBER = 19;
         node->NEXT = nullptr;
         DRIVER.SUPPRESSED_MESSAGE_LIST = node;
       },
       19, false, 0, 0, 0},
  };
  for (const Row& row : rows) {
    SetUp();
    row.setup();
    REPORT_ERROR(row.number);
    // Reading the console also empties it, so the next row starts with no text left over.
    EXPECT_EQ(!console().empty(), row.shown) << row.what;
    EXPECT_EQ(DRIVER.UNIT_ERROR_COUNT, row.errors) << row.what;
    EXPECT_EQ(DRIVER.RUN_ERROR_COUNT, row.errors) << row.what;
    EXPECT_EQ(DRIVER.ERROR_REPORTED, row.errors ? 1 : 0) << row.what;
    EXPECT_EQ(DRIVER.FILE_HAS_ERRORS, row.errors ? 1 : 0) << row.what;
    EXPECT_EQ(DRIVER.UNIT_WARNING_COUNT, row.warnings) << row.what;
    EXPECT_EQ(DRIVER.UNIT_COMMENT_COUNT, row.comments) << row.what;
    // The overrides hold for one message. The row that sets both checks that the one that lost is
    // cleared too.
    EXPECT_EQ(DRIVER.MESSAGE_AS_WARNING + DRIVER.MESSAGE_AS_ERROR, 0) << row.what;
  }
}

TEST_F(Reporter, UncheckedWindowingCallsAreNotReported) {
  // Whether 261 is reported depends on the name of the current symbol, and for these two names it
  // is neither shown nor counted.
  DRIVER.CURRENT_SYMBOL = name_entry("VERUR@ ");
  REPORT_ERROR(261);
  DRIVER.CURRENT_SYMBOL = name_entry("WINDOW_UPDATE@ ");
  REPORT_ERROR(261);
  EXPECT_EQ(console(), "");
  EXPECT_EQ(DRIVER.UNIT_ERROR_COUNT, 0);
}

TEST_F(Reporter, FatalMessagesEndTheRunEvenWhenSuppressed) {
  OPTION_NODE* node = NEW_OPTION_NODE();
  // Message 10 is put in the suppression list, yet it must still be printed and end the run.
  node->NUMBER = 10;
  node->NEXT = nullptr;
  DRIVER.SUPPRESSED_MESSAGE_LIST = node;
  // This stays false only if REPORT_ERROR does not return to its caller after a fatal message.
  bool reached_after = false;
  EXPECT_TRUE(ends_fatally([&] {
    REPORT_ERROR(10);
    reached_after = true;
  }));
  EXPECT_FALSE(reached_after);
  EXPECT_EQ(console(), "*** Compiler stack overflow - routine is too complex\n");
  EXPECT_EQ(DRIVER.ERROR_REPORTED, 1);
}

TEST_F(Reporter, ErrfailStopsAfterTheFirstMessage) {
  // With this option even a warning ends the run, after its text has been printed.
  OPTIONS.errfail = 1;
  EXPECT_TRUE(ends_fatally([] { REPORT_ERROR(159); }));
  EXPECT_EQ(console(), "WARNING - This statement will never be executed\n");
}

TEST_F(Reporter, AnErrorInTheFirstPassEndsOptimisation) {
  OPTIONS.optimise = 1;
  CODEGEN.OPTIMISATION_PASS = 1;
  // A warning leaves the analysis pass running. The error that follows sets both the pass and the
  // option to 0, so the unit goes on without optimisation.
  REPORT_ERROR(159);
  EXPECT_EQ(CODEGEN.OPTIMISATION_PASS, 1);
  REPORT_ERROR(19);
  EXPECT_EQ(CODEGEN.OPTIMISATION_PASS, 0);
  EXPECT_EQ(OPTIONS.optimise, 0);
}

TEST_F(Reporter, Inserts) {
  struct Row {
    const char* what;
    std::function<void(Reporter&)> setup;
    const char* text;
    std::string console;
  };
  // The letter after the asterisk picks the header, here W for a warning. An insert brings its own
  // blank behind it, which is why the texts run on: "%1is %9name" becomes "ALPHA is a parameter
  // name". The word 0xFFFFFFFE is shown as signed, so %7 gives -2.
  const Row rows[] = {
      {"%3 empty", [](Reporter&) {}, "*W[%3]", "WARNING - [\"\" ]\n"},
      {"%3 cut to 32", [](Reporter&) { SET_MESSAGE_NAME_TEXT(std::string(40, 'n')); }, "*W%3",
       "WARNING - \"" + std::string(32, 'n') + "\" \n"},
      {"%4", [](Reporter&) { EXPR.CURRENT_OPERATOR = 22; }, "*W%4x", "WARNING - \".NEQV.\" x\n"},
      {"%4 unknown operator", [](Reporter&) { EXPR.CURRENT_OPERATOR = 29; }, "*W%4x", "WARNING - \" ? x\n"},
      {"%5", [](Reporter&) { DRIVER.CURRENT_KEYWORD_TEXT = "RETURN"; }, "*WA %5x", "WARNING - A RETURN x\n"},
      {"%7 negative", [](Reporter&) { EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = 0xFFFFFFFE; }, "*W(%7)",
       "WARNING - (-2)\n"},
      {"%1 and %9", [](Reporter& t) { DRIVER.CURRENT_SYMBOL = t.name_entry("ALPHA "); DRIVER.CURRENT_SYMBOL->H3 = 7; },
       "*W%1is %9name", "WARNING - ALPHA is a parameter name\n"},
      {"%9 of a typed usage 12",
       [](Reporter& t) {
         DRIVER.CURRENT_SYMBOL = t.name_entry("F ");
         // The type shares H3 with the usage, so the usage has to be separated from it before the
         // wording for 12 is chosen.
         DRIVER.CURRENT_SYMBOL->H3 = 12 | (R4TYPE << TYPE_SHIFT);
       },
       "*W%9x", "WARNING - an external function x\n"},
      {"%: as EXTERNAL", [](Reporter&) { DRIVER.TYPE_INSERT_EXTERNAL = 1; }, "*W%:x", "WARNING - EXTERNAL x\n"},
      {"%2", [](Reporter& t) { DRIVER.CURRENT_SYMBOL = t.name_entry("L "); DRIVER.CURRENT_SYMBOL->KIND = LABEL_KIND;
                              // For a label entry NAME holds the number itself and not a text, so
                              // it is set after KIND has been changed.
                              DRIVER.CURRENT_SYMBOL->NAME = 120; },
       "*W%2x", "WARNING - Label 120 x\n"},
      {"unknown insert dropped", [](Reporter&) {}, "*Wa%Zb%", "WARNING - ab\n"},
      {"hidden %1 is a syntax error",
       [](Reporter& t) {
         DRIVER.CURRENT_SYMBOL = t.name_entry("X@ ");
         // A hidden name must not reach the user, so the whole text gives way to "Syntax error"
         // and not just the insert.
         DRIVER.CURRENT_SYMBOL->H3A = H3A_HIDDEN;
       },
       "*W%1is wrong", "WARNING - Syntax error\n"},
  };
  for (const Row& row : rows) {
    SetUp();
    // The setup gets the test object so that it can make name entries. They are made after SetUp,
    // in the state that the message is then reported from.
    row.setup(*this);
    REPORT_TEXT_MESSAGE(row.text);
    EXPECT_EQ(console(), row.console) << row.what;
  }
}

TEST_F(Reporter, TypeInsertTypesAnUntypedNameImplicitly) {
  // INDEX has no type yet and begins with I, so it becomes an integer of the default size.
  // Reporting has a lasting effect here: the entry itself receives the type and usage 1.
  for (std::int32_t integer_size : {4, 2}) {
    SetUp();
    DRIVER.DEFAULT_INTEGER_SIZE = integer_size;
    SYMBOL_ENTRY* entry = name_entry("INDEX ");
    DRIVER.CURRENT_SYMBOL = entry;
    REPORT_TEXT_MESSAGE("*WOf type %:here");
    std::string type = integer_size == 4 ? "INTEGER*4" : "INTEGER*2";
    EXPECT_EQ(console(), "WARNING - Of type " + type + " here\n");
    EXPECT_EQ(SYMBOL_TYPE(*entry), integer_size == 4 ? I4TYPE : I2TYPE);
    EXPECT_EQ(SYMBOL_USAGE(*entry), 1u);
  }
}

TEST_F(Reporter, MessagesInsideAnIncludeFileNameIt) {
  test_support::write_file(directory.path() / "defs.ins", "");
  // The message takes the file's name from the open source unit: the test passes the name nowhere
  // else, and only the include level tells the reporter to add it.
  ASSERT_EQ(platform::OPENR((directory.path() / "defs.ins").string(), DRIVER.SOURCE_UNIT), 0);
  DRIVER.INCLUDE_LEVEL = 1;
  REPORT_ERROR(19);
  EXPECT_EQ(console(), "*** Unidentified statement - IN INSERT FILE " + (directory.path() / "defs.ins").string() + "\n");
  platform::CLOSEF(DRIVER.SOURCE_UNIT);
}

TEST_F(Reporter, WithAListingTheMessageGoesThereTooAndTheSourceIsNotEchoed) {
  // Without a listing the user has not seen the source, so the kept lines go to the console ahead
  // of the first message that follows them.
  DRIVER.KEPT_SOURCE_LINES = {"0003)       X = 'AB"};
  REPORT_ERROR(5);
  EXPECT_EQ(console(), "0003)       X = 'AB\n*** Unterminated or empty character constant\n");
  REPORT_ERROR(19);
  EXPECT_EQ(console(), "*** Unidentified statement\n");  // the lines are echoed once

  std::string listing = (directory.path() / "prog.lis").string();
  ASSERT_EQ(platform::OPENW(listing, DRIVER.LISTING_UNIT), 0);
  DRIVER.LISTING_OFF = 0;
  // The option is off but the listing unit is open, and that is enough for the message to be
  // written there. The kept line is echoed to neither place.
  OPTIONS.listing = 0;  // a NOLIST include file is being read
  DRIVER.KEPT_SOURCE_LINES = {"0004)       Y = 1"};
  REPORT_ERROR(19);
  platform::CLOSEF(DRIVER.LISTING_UNIT);
  EXPECT_EQ(console(), "*** Unidentified statement\n");
  EXPECT_EQ(test_support::read_file(listing), "*** Unidentified statement\n");
  // The option must come out as it went in, or the rest of the NOLIST file would be listed.
  EXPECT_EQ(OPTIONS.listing, 0);
}

}  // namespace
