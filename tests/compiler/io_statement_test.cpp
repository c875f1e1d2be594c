// Input/output statements against the calls of the run-time protocol that
// they compile into: the initiation call with its pairs of code word and
// value, the transfer calls of the list and the completion call.
#include "io_fixture.h"

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/placeholders.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/stmt/control_records.h"
#include "compiler/stmt/statement_compilers.h"
#include "compiler/stmt/symbol_flags.h"

namespace compiler_test {
namespace {

using namespace korvo;
using Calls = std::vector<std::string>;

// Holds the names that the tests share and two ways to compare a statement with what it compiles
// into. Both compile the statement first, compare its messages, and then take the recorded calls,
// so that nothing recorded for one row is left for the next.
class IoStatementTest : public IoTest {
 protected:
  // The sizes come back in the expected calls: A counts 100 elements, M counts 3 x 2 = 6, and CA
  // counts 4 elements of 10 characters each.
  void SetUp() override {
    IoTest::SetUp();
    local("V", R4TYPE);
    local("N", I4TYPE);
    local("K", I4TYPE);
    local("L", L4TYPE);
    local("CH", CHTYPE, 20);
    array("A", R4TYPE, {{1, 100}});
    array("M", I4TYPE, {{1, 3}, {1, 2}});
    array("CA", CHTYPE, {{1, 4}}, 10);
  }
  // A row without a third member keeps the empty text and so demands that the statement gives no
  // message at all.
  struct Row {
    const char* statement;
    Calls calls;
    const char* messages = "";
  };
  void check(std::initializer_list<Row> rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.statement);
      // compile() has to come before calls(), which hands out what was recorded since it was last
      // asked. The messages are compared in full, so an extra message fails the row too.
      EXPECT_EQ(compile(row.statement), row.messages);
      EXPECT_EQ(calls(), row.calls);
    }
  }
  // The statement's messages alone; it makes no calls.
  void check_refused(std::initializer_list<std::pair<const char*, const char*>> rows) {
    for (const auto& [statement, messages] : rows) {
      SCOPED_TRACE(statement);
      EXPECT_EQ(compile(statement), messages);
      // Comparing with an empty list shows that the statement was refused before its initiation
      // call. Statements that fail later, in their item list, belong in check() with the calls
      // made so far.
      EXPECT_EQ(calls(), Calls{});
    }
  }
};

TEST_F(IoStatementTest, ShortFormsReadUnit1AndWriteUnit2) {
  // Without a unit, READ passes 8216:1 and PRINT passes 8216:2, so PRINT *, V and WRITE (2, *) V
  // must give identical calls. List-directed forms add no format pair, a labelled FORMAT adds 0008
  // with its label, and a format given as text is passed through a label as well.
  check({
      {"PRINT *, V", {"WSF1@@(8216:2)", "R4@WSF(V, 1)", "CALL WSF2@"}},
      {"WRITE (2, *) V", {"WSF1@@(8216:2)", "R4@WSF(V, 1)", "CALL WSF2@"}},
      {"READ *, V", {"RSF1@@(8216:1)", "R4@RSF(V, 1)", "CALL WSF2@"}},
      {"READ 100, V, N", {"RSF1@@(8216:1, 0008:L100)", "R4@RSF(V, 1)", "I4@RSF(N, 1)", "CALL WSF2@"}},
      {"PRINT '(I5)', N", {"WSF1@@(8216:2, 0008:L#)", "I4@WSF(N, 1)", "CALL WSF2@"}},
  });
}

// The initiation routine and the transfers by access and form.
TEST_F(IoStatementTest, ChoosesTheRoutinesByAccessAndForm) {
  // The second operand of a transfer counts elements: A goes out whole as 100, CA as 4.
  // Unformatted reads end without a completion call, while unformatted writes need WSU2@ or WDU2@.
  // A constant raises the code word by 8000: REC=3 gives 8211:3 where REC=K gives 0211:K.
  check({
      {"READ (5) N", {"RSU1@@(8216:5)", "XSUX@(N, 1, 4)"}},
      {"WRITE (6) N", {"WSU1@@(8216:6)", "XSUX@(N, 1, 4)", "CALL WSU2@"}},
      {"READ (5, REC=K) N", {"RDU1@@(8216:5, 0211:K)", "XSUX@(N, 1, 4)"}},
      {"WRITE (6, REC=3) N", {"WDU1@@(8216:6, 8211:3)", "XSUX@(N, 1, 4)", "CALL WDU2@"}},
      {"READ (5, 100, REC=K) V", {"RDF1@@(8216:5, 0008:L100, 0211:K)", "R4@RSF(V, 1)", "CALL WSF2@"}},
      {"WRITE (UNIT=6, FMT=100, REC=K) V", {"WDF1@@(8216:6, 0008:L100, 0211:K)", "R4@WSF(V, 1)", "CALL WSF2@"}},
      {"WRITE (6, 100) A", {"WSF1@@(8216:6, 0008:L100)", "R4@WSF(A, 100)", "CALL WSF2@"}},
      {"WRITE (6) CH, CA, L", {"WSU1@@(8216:6)", "XSUX@(CH, 1, 1)", "XSUX@(CA, 4, 1)", "XSUX@(L, 1, 4)", "CALL WSU2@"}},
  });
}

TEST_F(IoStatementTest, PassesEverySpecifierAsACodeWordAndAValue) {
  // The pairs follow the order in which these statements write their specifiers. The same
  // specifier has two code words, depending on its value: FILE='DATA.TXT' gives 8907 and FILE=CH
  // gives 0907.
  check({
      {"OPEN (UNIT=7, FILE='DATA.TXT', STATUS='OLD', ACCESS='DIRECT', RECL=80, ERR=10, IOSTAT=N)",
       {"OPEN@@(8216:7, 8907:'DATA.TXT', 8914:'OLD', 8901:'DIRECT', 8212:80, 0005:L10, 020b:N)"}},
      {"CLOSE (7, STATUS='DELETE')", {"CLOS@@(8216:7, 8914:'DELETE')"}},
      {"INQUIRE (FILE=CH, EXIST=L, NUMBER=K, NAME=CH)", {"INQR@@(0907:CH, 0806:L, 020f:K, 090c:CH)"}},
      {"BACKSPACE 7", {"BACK@@(8216:7)"}},
      {"ENDFILE (UNIT=N)", {"ENDF@@(0216:N)"}},
      {"REWIND 7", {"RWIN@@(8216:7)"}},
      {"READ (5, *, END=20, ERR=30) V", {"RSF1@@(8216:5, 0004:L20, 0005:L30)", "R4@RSF(V, 1)", "CALL WSF2@"}},
  });
  // Only the INQUIRE row names L, so the mark shows that a variable receiving an answer counts as
  // assigned.
  EXPECT_TRUE(symbol("L").H3A & H3A_SET);
}

// IOSTAT= without ERR= passes a label placed behind the whole statement.
TEST_F(IoStatementTest, IostatWithoutErrContinuesBehindTheStatement) {
  // The two rows differ in ERR= alone: with it the 0005 pair names label 10, and the 001c pair
  // with the additional label must be gone.
  check({
      {"READ (5, *, IOSTAT=N) V", {"RSF1@@(8216:5, 020b:N, 001c:L#)", "R4@RSF(V, 1)", "CALL WSF2@"}},
      {"READ (5, *, IOSTAT=N, ERR=10) V", {"RSF1@@(8216:5, 020b:N, 0005:L10)", "R4@RSF(V, 1)", "CALL WSF2@"}},
  });
}

TEST_F(IoStatementTest, NamelistStatementsPassTheGroupsDescriptor) {
  // The group has to be declared before the rows below, because WRITE (6, G) has no keyword to
  // tell a group from a format. Only what G is decides that the statement becomes a WNML@@ call.
  EXPECT_EQ(compile("NAMELIST /G/ V, N"), "");
  ends_fatally([] { EMIT_NAMELIST_SETUP(); });
  check({
      {"WRITE (6, NML=G)", {"WNML@@(8216:6, 0029:&G)"}},
      {"WRITE (6, G)", {"WNML@@(8216:6, 0029:&G)"}},
      {"READ (5, G)", {"RNML@@(8216:5, 0029:&G)"}},
  });
  // No statement here has N as a list item. It is marked as set because READ (5, G) can store into
  // each member of the group.
  EXPECT_TRUE(symbol("N").H3A & H3A_SET);
  // The initiation call is already made when the list is found, so this row expects one call
  // beside its message, and no transfer of V.
  check({{"WRITE (6, G) V", {"WNML@@(8216:6, 0029:&G)"},
          "(437) No input/output list should appear for a namelist-directed I/O statement"}});
  check_refused({
      {"WRITE (6, NML=G, FMT=10)", "(436) NML= used is conjunction with FMT= and/or REC="},
      {"WRITE (6, NML=V)", "(60) V is already in use as a local name"},
  });
}

TEST_F(IoStatementTest, InternalFilesAndEncodeWriteIntoCharacterStorage) {
  // An internal file that is a whole array also passes its element count, 8322:4 for CA, which the
  // scalar CH does not. DECODE from the integer array M uses 0221 instead of the character code
  // 091b. ENCODE into the scalar CH gives a message but still compiles.
  check({
      {"WRITE (CH, '(I5)') N", {"WSF1@@(091b:CH, 0008:L#)", "I4@WSF(N, 1)", "CALL WSF2@"}},
      {"READ (CA, 100) N", {"RSF1@@(091b:CA, 8322:4, 0008:L100)", "I4@RSF(N, 1)", "CALL WSF2@"}},
      {"READ (CH(2:5), *) N", {"RSF1@@(091b:CH(:))", "I4@RSF(N, 1)", "CALL WSF2@"},
       "(308) The use of list-directed formatting with an internal file is a Fortran 77 extension"},
      {"ENCODE (20, 100, CA) N", {"WSF1@@(091b:CA, 0008:L100, 821e:20)", "I4@WSF(N, 1)", "CALL WSF2@"}},
      {"ENCODE (20, 100, CH) N", {"WSF1@@(091b:CH, 0008:L100, 821e:20)", "I4@WSF(N, 1)", "CALL WSF2@"},
       "(306) The third parameter of ENCODE or DECODE must be an array name"},
      {"DECODE (N, 100, M, ERR=10) V", {"RSF1@@(0221:M, 0008:L100, 021e:N, 0005:L10)", "R4@RSF(V, 1)", "CALL WSF2@"}},
  });
  // CA is in no input list here. ENCODE writes into it, and that must mark it as set.
  EXPECT_TRUE(symbol("CA").H3A & H3A_SET);
  // CA holds 4 x 10 = 40 characters, so ENCODE with a count of 41 is refused where 20 was accepted
  // above.
  check_refused({
      {"WRITE (CH, 100, REC=1) N", "(79) An internal file may be used for formatted, sequential access only"},
      {"REWIND CH", "(209) An internal file specifier must not be used with an auxiliary input/output statement"},
      {"ENCODE (20, *, CA) N", "(179) List-directed formatting must not be used with ENCODE"},
      {"ENCODE (V, 100, CA) N", "(305) The first parameter of ENCODE or DECODE must be of type integer"},
      {"ENCODE (41, 100, CA) N", "(211) ENCODE is followed by an invalid name or expression"},
      {"ENCODE (20, 100, CA, ERR=10) N", "(203) ERR is not allowed with this statement"},
  });
}

TEST_F(IoStatementTest, FormatsOfEveryKind) {
  // Both variables serve as formats by their bare names. The four-byte IF is passed directly as
  // 0324, while the two-byte IS goes through an operator node and gets 0224.
  local("IF", I4TYPE);
  SYMBOL_ENTRY& short_variable = local("IS", I2TYPE);
  (void)short_variable;
  // A format held in an array adds a pair with its element count: 4 for CA and 3 x 2 = 6 for M.
  // The scalar CH needs none.
  check({
      {"WRITE (6, CH) N", {"WSF1@@(8216:6, 091f:CH)", "I4@WSF(N, 1)", "CALL WSF2@"}},
      {"WRITE (6, FMT=CA) N", {"WSF1@@(8216:6, 091f:CA, 8323:4)", "I4@WSF(N, 1)", "CALL WSF2@"}},
      {"WRITE (6, M) N", {"WSF1@@(8216:6, 0220:M, 8323:6)", "I4@WSF(N, 1)", "CALL WSF2@"}},
      {"WRITE (6, IF) N", {"WSF1@@(8216:6, 0324:IF)", "I4@WSF(N, 1)", "CALL WSF2@"}},
      {"WRITE (6, IS) N", {"WSF1@@(8216:6, 0224:#64(IS))", "I4@WSF(N, 1)", "CALL WSF2@"}},
  });
  // RTF@ does not show in the recorded calls, so its entry is looked up instead. The lookup leaves
  // its result in DRIVER.CURRENT_SYMBOL, which has to be read before another lookup replaces it.
  LOOKUP_NAME_STRING("RTF@");
  EXPECT_EQ(SYMBOL_USAGE(*DRIVER.CURRENT_SYMBOL), EXTERNAL_USAGE);
  // In the last row 9H claims nine characters where only the three of AB) are left.
  check_refused({
      {"WRITE (6, V) N", "(212) Invalid format identifier"},
      {"WRITE (6, '(I5') N", "(210) Invalid FORMAT"},
      // A Hollerith count that runs past the end of the text.
      {"WRITE (6, '(1X, 9HAB)') N", "(6) Incomplete Hollerith"},
  });
}

TEST_F(IoStatementTest, ImpliedLoopsBecomeDoLoopsAroundTheirItems) {
  local("J", I4TYPE);
  local("JJ", I4TYPE);
  // The loop control is written behind its items, yet DO has to be recorded before them, and in
  // the nested case J opens before JJ. Inside a loop an array element is transferred with count 1.
  // A bracketed V without a control is no loop but an expression, recorded as #9(V).
  check({
      {"READ (5) N, (A(J), J = 1, N)", {"RSU1@@(8216:5)", "XSUX@(N, 1, 4)", "DO(J=1,N)", "XSUX@(A(), 1, 4)", "END DO"}},
      {"WRITE (6, *) (A(J), J=1,N), V",
       {"WSF1@@(8216:6)", "DO(J=1,N)", "R4@WSF(A(), 1)", "END DO", "R4@WSF(V, 1)", "CALL WSF2@"}},
      {"WRITE (6, *) ((M(J,JJ), JJ=1,2), J=1,3,2)",
       {"WSF1@@(8216:6)", "DO(J=1,3,2)", "DO(JJ=1,2)", "I4@WSF(M(), 1)", "END DO", "END DO", "CALL WSF2@"}},
      {"WRITE (6, *) (V), ((V)), (A(J), V, J=1,2)",
       {"WSF1@@(8216:6)", "R4@WSF(#9(V), 1)", "R4@WSF(#9(V), 1)", "DO(J=1,2)", "R4@WSF(A(), 1)",
        "R4@WSF(V, 1)", "END DO", "CALL WSF2@"}},
  });
}

TEST_F(IoStatementTest, RefusesListsThatCannotBeTransferred) {
  local("J", I4TYPE);
  // H3 is overwritten to turn the local into an external function of the same type. Otherwise F(V)
  // would not be a function reference.
  local("F", R4TYPE).H3 = EXTERNAL_FUNCTION_USAGE | R4TYPE << TYPE_SHIFT;
  // These errors are found while the list is being compiled, so the initiation call and the items
  // before the error stay recorded. A failed list gets no completion call. The row with ((V+1),
  // J=1,2) is the valid counterpart: an expression in brackets may be written inside a loop.
  check({
      {"READ (5, *) F(V)", {"RSF1@@(8216:5)"},
       "(342) F is a function name - a function reference is not allowed in a READ statement list"},
      {"READ (5, *) V+1", {"RSF1@@(8216:5)"}, "(205) Invalid input/output list"},
      {"WRITE (6, *) V,", {"WSF1@@(8216:6)", "R4@WSF(V, 1)"}, "(184) Input/output list is incomplete"},
      {"WRITE (6, *) (A(J), J=1,2) V", {"WSF1@@(8216:6)", "DO(J=1,2)", "R4@WSF(A(), 1)", "END DO"},
       "(205) Invalid input/output list"},
      {"WRITE (6, *) ((V+1), J=1,2)", {"WSF1@@(8216:6)", "DO(J=1,2)", "R4@WSF(#9(V), 1)", "END DO", "CALL WSF2@"}},
      {"WRITE (6, *) (A(J=1), V)", {"WSF1@@(8216:6)"}, "(240) Redundant brackets are not allowed in an input/output list"},
      {"WRITE (6, *) (A(J), J)", {"WSF1@@(8216:6)"}, "(240) Redundant brackets are not allowed in an input/output list"},
      {"WRITE (6, *) (A(J), 1=1,2)", {"WSF1@@(8216:6)"}, "(88) Invalid implied DO-loop"},
  });
}

// An input item may not be the variable of an open DO loop.
TEST_F(IoStatementTest, InputIntoAnActiveDoVariableIsRefused) {
  // A hand-made record stands for an open DO loop over N, with its other fields zero.
  DO_LOOP_RECORD loop{};
  loop.VARIABLE = &symbol("N");
  loop.ACTIVE = 1;
  STMT.DO_STACK = &loop;
  // N as a list item is refused after the initiation call, but as IOSTAT= it is refused in the
  // control list, before any call.
  check({{"READ (5, *) N", {"RSF1@@(8216:5)"}, "(152) N is currently in use as a DO or implied DO variable"}});
  check_refused({{"READ (5, *, IOSTAT=N) V", "(152) N is currently in use as a DO or implied DO variable"}});
  // The record lives in this function only, so the stack must let go of it before the test
  // returns.
  STMT.DO_STACK = nullptr;
}

TEST_F(IoStatementTest, RefusesMalformedControlLists) {
  // The control list is checked before the initiation call is made, so none of these rows may
  // record one. Several sit at an edge: unit 0 is just below the range 1 to 100, REC=0 is no
  // record number, and a STATUS of blanks alone is no value.
  check_refused({
      {"READ", "(47) This statement is incomplete"},
      {"WRITE 6", "(269) WRITE must be followed by a ("},
      {"PRINT (6) V", "(270) PRINT must not be followed by a ("},
      {"PRINT , V", "(268) Missing format identifier"},
      {"OPEN (UNIT=0)", "(246) Unit specifier must be in the range 1 to 100"},
      {"CLOSE (*)", "(198) Unit identifier in an auxiliary input/output statement must not be an asterisk"},
      {"READ (5, FMT=100, FMT=200) V", "(202) FMT appears more than once"},
      {"READ (5, 100, 7) V", "(200) Missing or invalid keyword"},
      {"READ (5, 100, UNITS=7) V", "(200) Missing or invalid keyword"},
      {"WRITE (6, 100, END=10) V", "(203) END is not allowed with this statement"},
      {"READ (5, 100, END=V) V", "(206) END must be followed by a label"},
      {"READ (5, END=10V) V", "(204) Comma missing"},
      {"READ (A, 100) V", "(208) Missing or invalid unit specifier"},
      {"READ (V, 100) V", "(208) Missing or invalid unit specifier"},
      {"READ (FMT=100) V", "(208) Missing or invalid unit specifier"},
      {"READ (5, 100, REC=0) V", "(211) REC is followed by an invalid name or expression"},
      {"OPEN (7, STATUS='   ')", "(211) STATUS is followed by an invalid name or expression"},
      {"OPEN (7, RECL=V)", "(211) RECL is followed by an invalid name or expression"},
      {"READ (5, 100, IOSTAT=A) V", "(211) IOSTAT is followed by an invalid name or expression"},
      {"INQUIRE (UNIT=5, FILE='V', EXIST=L)", "(98) INQUIRE must be by file (FILE=) OR unit (UNIT=)"},
      {"INQUIRE (EXIST=L)", "(98) INQUIRE must be by file (FILE=) OR unit (UNIT=)"},
      {"READ (5, 100, REC=K, END=10) V", "(336) END= is not allowed with this form of READ statement"},
      {"OPEN (7, DRIVER=DRV, FILE='A')", "(359) DRIVER= and FILE= must not appear in the same OPEN statement"},
      {"REWIND 7, V", "(200) Missing or invalid keyword"},
  });
  // Later items are still checked after a failed one.
  check_refused({{"READ (0, FMT=100, FMT=200) V",
                  "(246) Unit specifier must be in the range 1 to 100\n(202) FMT appears more than once"}});
  // Switched after the rows above because they expect the messages of the default mode.
  OPTIONS.noansi = 0;
  check_refused({{"OPEN (7, SHARE='DENYNONE')", "(174) ANSI - SHARE is not allowed"}});
}

TEST_F(IoStatementTest, AuxiliaryStatementsEndWithTheirList) {
  // Unit 1 is the one READ * uses, so opening it gives a message but still compiles. With the unit
  // in brackets the list is complete at the bracket and REWIND makes its call before the stray V
  // is noticed. REWIND 7, V is refused without one.
  check({
      {"OPEN (UNIT=1, FILE='A')", {"OPEN@@(8216:1, 8907:'A')"},
       "(100) PRINT * and READ * will be affected by this OPEN statement"},
      {"REWIND (7) V", {"RWIN@@(8216:7)"}, "(25) Invalid character(s) at end of statement"},
  });
}

// Under "ansi" the call tells the library so first.
TEST_F(IoStatementTest, AnsiModeIsPassedFirst) {
  OPTIONS.noansi = 0;
  check({{"REWIND 7", {"RWIN@@(821a:1, 8216:7)"}}});
}

// Every item's records and constants are given back once its call is made,
// so that the longest statement's list fits.
TEST_F(IoStatementTest, LongListsFit) {
  std::string statement = "WRITE (6, *) V";
  for (int k = 0; k < 600; ++k) statement += ",V";
  EXPECT_EQ(compile(statement), "");
  // One V and 600 more give 601 transfers; the initiation and completion calls make 603.
  EXPECT_EQ(calls().size(), 603u);
}

}  // namespace
}  // namespace compiler_test
