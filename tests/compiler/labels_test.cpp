// Statement labels: references and their checks, placement and the fields
// that wait for it, generated labels, and the second pass.
#include "compiler/driver/labels.h"

#include <gtest/gtest.h>

#include <string>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/cross_references.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/buffers.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/emit/object_output.h"
#include "emit_fixture.h"
#include "platform/files.h"

namespace {

using namespace korvo;
using compiler_test::EmitTest;

// Operation codes passed to EMIT_JUMP_TO_LABEL. In the bytes checked below, 168 comes out as e9
// and 174 as 0f 85, each followed by a four-byte displacement, so the jumps take five and six
// bytes.
constexpr std::int32_t JMP = 168, JNE = 174;

// Plays the part of the statement compilers: each label helper prepares the shared DRIVER or EXPR
// state, runs the label routine and returns the entry found in DRIVER.CURRENT_SYMBOL. State
// carries over from call to call. In particular, statement_label leaves its label in
// CURRENT_STATEMENT_LABEL, so a test clears that field before a jump that is meant to come from a
// different statement.
class Labels : public EmitTest {
 public:
  // GO TO n as a statement compiler reads it: the label's number at the
  // token cursor, then the jump.
  SYMBOL_ENTRY* go_to(const std::string& number) {
    load_statement(number);
    READ_LABEL_REFERENCE();
    // Taken before the jump is emitted, so the result does not depend on what the emitter does to
    // CURRENT_SYMBOL.
    SYMBOL_ENTRY* target = DRIVER.CURRENT_SYMBOL;
    EMIT_JUMP_TO_LABEL(JMP, target);
    return target;
  }
  void statement(const std::string& text) { load_statement(text); }
  // A format label as the input/output statements read it.
  SYMBOL_ENTRY* format_label(const std::string& number) {
    // The flag turns the next label reference into a format reference. It is lowered again after
    // the read, or a later go_to on the same fixture would be checked as a format too.
    DRIVER.FORMAT_LABEL_EXPECTED = 1;
    load_statement(number);
    READ_LABEL_REFERENCE();
    DRIVER.FORMAT_LABEL_EXPECTED = 0;
    return DRIVER.CURRENT_SYMBOL;
  }
  // The statement reader's label field.
  SYMBOL_ENTRY* statement_label(std::int32_t number) {
    // A definition takes its number from the constant accumulator, not from the token cursor, so
    // no statement is loaded here.
    EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(number);
    DEFINE_STATEMENT_LABEL();
    return DRIVER.CURRENT_SYMBOL;
  }
};

TEST_F(Labels, ForwardJumpsAreFilledWhenTheLabelIsPlaced) {
  SYMBOL_ENTRY* ten = go_to("10");
  EMIT_OP(226);
  go_to("10");
  // Until the label is placed, the displacement fields form a chain. The first jump's field, at
  // offset 1, holds 0 and ends the chain; the second jump's field holds 1, the offset of the
  // first.
  EXPECT_EQ(code_bytes(), "e9 00 00 00 00 90 e9 01 00 00 00");
  EMIT_OP(226);
  EXPECT_EQ(statement_label(10), ten);
  EXPECT_EQ(DRIVER.CURRENT_STATEMENT_LABEL, ten);
  // Displacements count from the end of each jump: 12 - 5 = 7 for the first and 12 - 11 = 1 for
  // the second. The second field reads 1 both before and after, so it is the 07 that shows the
  // patching.
  EXPECT_EQ(code_bytes(), "e9 07 00 00 00 90 e9 01 00 00 00 90");
  EXPECT_EQ(ten->ADDRESS, 12u);
  EXPECT_EQ(ten->H4, 0);  // the first reference
  EXPECT_EQ(DRIVER.BLOCK_LABEL_LIST, ten);
  EXPECT_EQ(DRIVER.LABEL_PLACED, 1);
  EXPECT_EQ(console(), "");
}

TEST_F(Labels, AJumpFieldAlreadySpilledIsPatchedInTheOverflowFile) {
  ImageBuffer& code = EMIT.CODE_BUFFER;
  // A very small buffer makes the unit end write the code out while the jump still waits for its
  // label.
  code.SIZE = 16;
  code.LIMIT = 15;
  go_to("20");
  for (int i = 0; i < 4; ++i) EMIT_OP(226);
  program_unit_end();  // nine bytes: spilled
  // Five bytes of jump and four single-byte operations have left memory, so the field at offset 1
  // can now be reached only in the overflow file.
  ASSERT_EQ(code.ORIGIN, 9);
  EMIT_OP(226);
  statement_label(20);
  platform::FPOS_EOF(code.OVERFLOW_UNIT);
  // The label lands at 10, one operation after the spill, giving 10 - 5 = 5. The length is passed
  // to the string constructor because the expected bytes contain zeros.
  EXPECT_EQ(test_support::read_file(code.OVERFLOW_NAME).substr(0, 5), std::string("\xe9\x05\0\0\0", 5));
}

TEST_F(Labels, MessagesOfReferencesAndDefinitions) {
  struct Case {
    const char* what;
    // Takes the fixture as an argument, so that lambdas without captures can use its helpers.
    std::function<void(Labels&)> steps;
    const char* console;
  };
  // The cases run one after another on one fixture, so each uses label numbers of its own; a
  // repeated number would meet the marks left by an earlier case.
  const Case cases[] = {
      {"a statement that jumps to its own label",
       [](Labels& t) {
         // Leaves label 30 as the current statement's label, which is what makes the following
         // jump a reference to itself.
         t.statement_label(30);
         t.go_to("30");
       },
       "WARNING - This statement references its own label\n"},
      {"two statements labelled 40",
       [](Labels& t) {
         std::uint32_t first = t.statement_label(40)->ADDRESS;
         EMIT_OP(226);
         // The code has moved on by one byte, yet the address must stay that of the first
         // definition: a duplicate is reported and does not move the label.
         EXPECT_EQ(t.statement_label(40)->ADDRESS, first);
       },
       "*** Label 40 has already been defined\n"},
      {"a FORMAT label in a GO TO",
       [](Labels& t) {
         t.statement_label(50)->H3 |= LABEL_OF_FORMAT;
         // Without this the jump would count as coming from statement 50 itself, the situation of
         // the first case.
         DRIVER.CURRENT_STATEMENT_LABEL = nullptr;
         t.go_to("50");
       },
       "*** Label 50 is the label of a non-executable statement which must not be\nreferenced\n"},
      {"an executable statement's label as a format",
       [](Labels& t) {
         t.statement_label(60);
         DRIVER.CURRENT_STATEMENT_LABEL = nullptr;
         t.format_label("60");
       },
       "*** Label 60 is not a FORMAT statement label\n"},
      {"a jump target not yet placed as a format",
       [](Labels& t) {
         // The jump alone settles that 70 belongs to an executable statement, so the format
         // reference is refused even though no definition has been seen.
         t.go_to("70");
         t.format_label("70");
       },
       "*** Label 70 has already been used as the label of an executable statement\n"},
      {"labels 0 and 100000",
       [](Labels& t) {
         SYMBOL_ENTRY* before = DRIVER.CURRENT_SYMBOL;
         // These lie just outside the accepted range of 1 to 99999. Both are refused before any
         // symbol is looked up, so CURRENT_SYMBOL must not change.
         for (const char* number : {"0", "100000"}) {
           t.statement(number);
           READ_LABEL_REFERENCE();
         }
         EXPECT_EQ(DRIVER.CURRENT_SYMBOL, before);
       },
       "*** Invalid label\n*** Invalid label\n"},
      {"a label on a statement that conditional compilation skips",
       [](Labels& t) {
         t.go_to("80");
         DRIVER.CIF_SKIP_LEVEL = 1;
         // Defining the label while skipping draws the first message, because a jump already waits
         // for it. It also leaves the label marked non-executable, which the second go_to then
         // reports.
         t.statement_label(80);
         DRIVER.CIF_SKIP_LEVEL = 0;
         DRIVER.CURRENT_STATEMENT_LABEL = nullptr;
         t.go_to("80");
       },
       "*** Label 80 has been referenced by a previous statement\n"
       "*** Label 80 is the label of a non-executable statement which must not be\nreferenced\n"},
  };
  for (const Case& c : cases) {
    DRIVER.CURRENT_STATEMENT_LABEL = nullptr;
    c.steps(*this);
    // The expected text is that of one case only, so console() has to hand over just what was
    // written since the previous call.
    EXPECT_EQ(console(), c.console) << c.what;
  }
}

TEST_F(Labels, JumpsIntoClosedBlocks) {
  // The marks that the block compilers leave on a label decide what a later
  // jump to it draws.
  struct Case {
    std::uint32_t marks;
    const char* console;
  };
  // Each row that draws a message includes LABEL_REFERENCES_CHECKED; the last row lacks it and
  // stays silent. LABEL_JUMPS_IN_WARN lowers the closed-block error to a warning.
  const Case cases[] = {
      {LABEL_IN_CLOSED_BLOCK | LABEL_REFERENCES_CHECKED,
       "*** Label 10 has been referenced from outside the DO-loop, IF, ELSEIF  or\nELSE block in which it "
       "appears\n"},
      {LABEL_IN_CLOSED_BLOCK | LABEL_JUMPS_IN_WARN | LABEL_REFERENCES_CHECKED,
       "WARNING - Label 10 has been referenced from outside the DO-loop, IF, ELSEIF\n or ELSE block in which "
       "it appears\n"},
      {LABEL_OF_ELSE | LABEL_REFERENCES_CHECKED, "*** Label 10 (of ELSE or ELSEIF) must not be referenced\n"},
      {LABEL_OF_END_WHILE | LABEL_REFERENCES_CHECKED,
       "*** Label 10 (of ENDWHILE) must not be referenced from outside the\nWHILE-block in which it "
       "appears\n"},
      {LABEL_REFERENCES_CHECKED,  // the label of a declaration statement
       "*** Label 10 is the label of a non-executable statement which must not be\nreferenced\n"},
      {LABEL_IN_CLOSED_BLOCK, ""},
  };
  for (const Case& c : cases) {
    SYMBOL_ENTRY* ten = statement_label(10);
    DRIVER.CURRENT_STATEMENT_LABEL = nullptr;
    // Added after the label is placed, as closing a block would do, so the jump that follows is a
    // late reference.
    ten->H3 |= c.marks;
    go_to("10");
    EXPECT_EQ(console(), c.console) << c.marks;
    // Freeing the entry also keeps the next statement_label(10) from being a duplicate definition
    // and keeps marks from piling up between rows.
    ten->KIND = FREE_LABEL_KIND;  // the next case starts with a new label 10
  }
}

TEST_F(Labels, ReferencesThatAreNotChecked) {
  statement_label(90)->H3 |= LABEL_OF_FORMAT;
  DRIVER.CURRENT_STATEMENT_LABEL = nullptr;
  // This switch serves for one reference, which clears it again, whereas LABEL_CHECKS_OFF below
  // holds until it is reset. Label 90 carries the format mark, so either jump would draw a message
  // if it were checked.
  DRIVER.NO_LABEL_CHECK = 1;
  go_to("90");
  EXPECT_EQ(DRIVER.NO_LABEL_CHECK, 0);
  DRIVER.LABEL_CHECKS_OFF = 1;
  go_to("90");
  EXPECT_EQ(console(), "");
  DRIVER.LABEL_CHECKS_OFF = 0;
  // The reference is still entered, but the label is not marked as one that jumps arrive at.
  DRIVER.NO_JUMP_MARK = 1;
  go_to("91");
  EXPECT_EQ(DRIVER.CURRENT_SYMBOL->H3A & LABEL_JUMPS_ARRIVE, 0u);
  DRIVER.NO_JUMP_MARK = 0;
  // A label first met as a format gets exactly these three marks; an exact comparison also catches
  // a stray one.
  EXPECT_EQ(format_label("92")->H3, LABEL_OF_FORMAT | LABEL_REFERENCED | LABEL_FIRST_POSITION_KNOWN);
}

TEST_F(Labels, HighUserLabelsAreCrossReferencedOnlyUntilDefined) {
  OPTIONS.xref = 1;
  DRIVER.STATEMENT_LINE = 1;
  SYMBOL_ENTRY* label = go_to("12345");
  DRIVER.STATEMENT_LINE = 2;
  statement_label(12345);
  DRIVER.CURRENT_STATEMENT_LABEL = nullptr;
  DRIVER.STATEMENT_LINE = 3;
  go_to("12345");
  EXPECT_EQ(label->H3A & H3A_HIDDEN, H3A_HIDDEN);
  ASSERT_NE(DRIVER.XREF_LIST, nullptr);
  EXPECT_EQ(DRIVER.XREF_LIST->FLAGS_AND_STATEMENT, 1u);
  EXPECT_EQ(DRIVER.XREF_LIST->NEXT, nullptr);
}

TEST_F(Labels, GeneratedLabels) {
  NEW_FORWARD_LABEL();
  SYMBOL_ENTRY* first = DRIVER.CURRENT_SYMBOL;
  EXPECT_EQ(first->NAME, FIRST_GENERATED_LABEL);
  EXPECT_EQ(first->H3A & H3A_HIDDEN, H3A_HIDDEN);
  EMIT_JUMP_TO_LABEL(JNE, first);
  PLACE_OLD_LABEL();
  EXPECT_EQ(first->KIND, FREE_LABEL_KIND);
  // The label directly follows the six-byte jump, so the patched displacement is 0 and the bytes
  // look the same as before patching.
  EXPECT_EQ(code_bytes(), "0f 85 00 00 00 00");
  NEW_FORWARD_LABEL();  // the placed entry serves again, under a new number
  EXPECT_EQ(DRIVER.CURRENT_SYMBOL, first);
  EXPECT_EQ(first->NAME, FIRST_GENERATED_LABEL + 1);
  // The reused entry must not keep the address of its earlier placement, or a forward jump would
  // take it for a label already placed.
  EXPECT_TRUE(ADDRESS_UNASSIGNED(first->ADDRESS));
  NEW_LABEL_FRESH();
  EXPECT_NE(DRIVER.CURRENT_SYMBOL, first);
  EXPECT_EQ(DRIVER.CURRENT_SYMBOL->LINK, nullptr);
  // Placed generated labels are shown in the code listing.
  OPTIONS.offset = 1;
  DRIVER.CODE_ADDRESSES_KNOWN = 1;
  PLACE_OLD_LABEL();
  std::string line = std::string(20, ' ') + "Label 131074";
  // The text takes 32 characters and is padded with 62 blanks to column 94. The address is 6
  // because the JNE is the only code emitted.
  EXPECT_EQ(listing_lines().back(), line + std::string(94 - line.size(), ' ') + "AT 0006");
}

TEST_F(Labels, TheSecondPassStartsLabelsAfresh) {
  SYMBOL_ENTRY* kept = go_to("100");
  SYMBOL_ENTRY* unreached = statement_label(200);
  // What the start of the second pass does: every label is reset at its
  // next lookup, and the labels no jump reached are listed.
  kept->H3A |= LABEL_RESET_AT_LOOKUP;
  unreached->H3A |= LABEL_RESET_AT_LOOKUP;
  // Static, because DRIVER.PASS_ONE_LABELS still points at the node when the test body returns.
  static REF_LABEL_NODE node{nullptr, 200};
  DRIVER.PASS_ONE_LABELS = &node;
  CODEGEN.OPTIMISATION_PASS = 2;
  EMIT.CODE_BUFFER.LOCATION = 0;
  EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = 100;
  FIND_LABEL_ENTRY();
  EXPECT_EQ(DRIVER.CURRENT_SYMBOL, kept);
  EXPECT_EQ(DRIVER.SYMBOL_WAS_NEW, 0);
  EXPECT_EQ(kept->H5, 0);  // the first pass's waiting field is forgotten
  // Label 100 is not on the list of unreached labels, so its reset entry is marked as a jump
  // target at once, before the second pass has met any jump to it.
  EXPECT_EQ(kept->H3A & LABEL_JUMPS_ARRIVE, LABEL_JUMPS_ARRIVE);
  DRIVER.CURRENT_STATEMENT_LABEL = nullptr;
  statement_label(200);
  // Label 200 is on the list, so it gets no such mark, and the lookup has used up the reset
  // request.
  EXPECT_EQ(unreached->H3A & (LABEL_JUMPS_ARRIVE | LABEL_RESET_AT_LOOKUP), 0u);
  EXPECT_EQ(console(), "");  // placed afresh, not twice
}

}  // namespace
