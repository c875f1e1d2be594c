// The storage that the end of the declaration part lays out: COMMON
// members and blocks, EQUIVALENCE groups in the frame or in static data,
// and the messages of impossible or odd layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/stmt/symbol_flags.h"
#include "unit_fixture.h"

namespace {

using namespace korvo;
using compiler_test::UnitTest;
using Lines = std::vector<std::string>;

class StorageLayout : public UnitTest {
 public:
  std::int32_t address(const std::string& text) { return static_cast<std::int32_t>(name(text)->ADDRESS); }
  bool is_static(const std::string& text) { return (name(text)->H3 & H3_STATIC) != 0; }
  COMMON_BLOCK_RECORD* block(const std::string& text) {
    for (COMMON_BLOCK_RECORD* b = STMT.COMMON_BLOCK_LIST; b; b = b->NEXT)
      if (std::string_view(SYMBOL_NAME_TEXT(*b->NAME), text.size() + 1) == text + " ") return b;
    return nullptr;
  }
};

TEST_F(StorageLayout, CommonMembersFollowEachOtherWithoutPadding) {
  EXPECT_EQ(compile({"SUBROUTINE S", "REAL X, A(3)", "DOUBLE PRECISION Y", "COMMON /B/ X, Y, A", "CONTINUE"}),
            Lines{});
  EXPECT_EQ(address("X"), 0);
  EXPECT_EQ(address("Y"), 4);
  EXPECT_EQ(address("A"), 12);
  COMMON_BLOCK_RECORD& b = *block("B");
  EXPECT_EQ(b.LENGTH, 24);
  EXPECT_EQ(POINTER_OF<COMMON_BLOCK_RECORD>(name("Y")->H5), &b);
  EXPECT_EQ(std::uint32_t{b.SYMBOL->VALUE}, 24u);  // the block's size goes to its symbol
  EXPECT_EQ(b.SYMBOL->SECTION_NUMBER, 0);
  // A CHARACTER*1 member in front leaves the others at odd offsets (and the
  // block of the object's earlier unit was longer).
  EXPECT_EQ(compile({"SUBROUTINE T", "CHARACTER C", "DOUBLE PRECISION Y", "COMMON /B/ C, X, Y", "CONTINUE"}),
            (Lines{"WARNING   5: (255) X is inefficiently aligned", "WARNING   5: (255) Y is inefficiently aligned",
                   "WARNING   5: (423) Common block B has been defined with a different length elsewhere"}));
  EXPECT_EQ(address("X"), 1);
}

TEST_F(StorageLayout, ABlockOfOtherLengthInTheSameObjectIsReported) {
  compile({"SUBROUTINE S", "COMMON /B/ X, Y", "END", "SUBROUTINE T", "COMMON /B/ X", "CONTINUE"});
  EXPECT_EQ(block("B")->LENGTH, 8);  // the largest met in the object
  EXPECT_EQ(compile({"SUBROUTINE U", "COMMON /B/ X(3)", "CONTINUE"}),
            (Lines{"WARNING   3: (423) Common block B has been defined with a different length elsewhere"}));
  EXPECT_EQ(block("B")->LENGTH, 12);
}

TEST_F(StorageLayout, LocalEquivalenceGroupsTakeOnePieceOfTheFrame) {
  EXPECT_EQ(compile({"SUBROUTINE S", "REAL A(10), C(2)", "INTEGER*2 K", "EQUIVALENCE (A(2), B), (C(2), K)",
                     "CONTINUE"}),
            Lines{});
  // A spans 40 bytes from the group's origin, B lies 4 bytes into it: the
  // group takes [EBP-52] to [EBP-13].
  EXPECT_EQ(address("A"), 52);
  EXPECT_EQ(address("B"), 48);
  // The second group: C from its origin, K 4 bytes into it.
  EXPECT_EQ(address("C"), 64);
  EXPECT_EQ(address("K"), 60);
  EXPECT_EQ(name("A")->H5, 0);  // the ring is dissolved
  EXPECT_NE(name("B")->H3 & H3_DEFINED_OUTSIDE, 0u);
  // A main program's groups take static data, so that DATA can give their
  // members values; its other locals stay in the frame.
  EXPECT_EQ(compile({"PROGRAM M", "EQUIVALENCE (X, Y)", "DATA X/1.0/", "Z = X"}), Lines{});
  EXPECT_TRUE(is_static("X"));
  EXPECT_TRUE(is_static("Y"));
  EXPECT_FALSE(is_static("Z"));
}

TEST_F(StorageLayout, UnderSaveGroupsTakeStaticDataAndPureKeepsTheFrame) {
  EXPECT_EQ(compile({"SUBROUTINE S", "REAL A(10)", "SAVE", "PURE P", "EQUIVALENCE (A(2), B), (P, Q)", "CONTINUE"}),
            Lines{});
  EXPECT_TRUE(is_static("A"));
  EXPECT_EQ(address("A"), 0);  // static data from offset 0
  EXPECT_EQ(address("B"), 4);
  EXPECT_FALSE(is_static("P"));
  EXPECT_FALSE(is_static("Q"));
  EXPECT_EQ(address("P"), 16);
  EXPECT_EQ(address("Q"), 16);
  // Static storage starts out with the undefined fill.
  EXPECT_EQ(data_image[0], 0x80);
  // Not in the code section: that mark belongs to the encoder's own entries.
  EXPECT_EQ(name("P")->H3 & H3_CODE_SECTION, 0u);
  OPTIONS.save = 1;
  compile({"SUBROUTINE T", "EQUIVALENCE (X, Y)", "CONTINUE"});
  EXPECT_TRUE(is_static("X"));
}

TEST_F(StorageLayout, EquivalenceIntoCommonExtendsTheBlock) {
  EXPECT_EQ(compile({"SUBROUTINE S", "COMMON /Q/ X", "REAL Y(5)", "EQUIVALENCE (Y(3), X)", "CONTINUE"}),
            (Lines{"ERROR   5: (56) The origin of common block Q has been redefined by an equivalence"}));
  EXPECT_EQ(SYMBOL_USAGE(*name("Y")), COMMON_USAGE);
  EXPECT_EQ(address("Y"), -8);
  EXPECT_EQ(block("Q")->LENGTH, 12);  // counted from offset 0 only
  EXPECT_EQ(compile({"SUBROUTINE T", "COMMON /Q/ X", "REAL Y(5)", "EQUIVALENCE (X, Y(1))", "CONTINUE"}),
            (Lines{"WARNING   5: (423) Common block Q has been defined with a different length elsewhere"}));
  EXPECT_EQ(address("Y"), 0);
  EXPECT_EQ(block("Q")->LENGTH, 20);
}

TEST_F(StorageLayout, ImpossibleEquivalences) {
  EXPECT_EQ(compile({"SUBROUTINE S", "REAL A(2), C(2,3)", "COMMON /X/ D /Y/ E", "EQUIVALENCE (A, B), (B, A)",
                     "EQUIVALENCE (A(1), F), (A(2), F)", "EQUIVALENCE (D, E)", "EQUIVALENCE (A(1,2), G)",
                     "EQUIVALENCE (C(3), H)", "CONTINUE"}),
            (Lines{"WARNING   9: (53) Redundant equivalence information (See line 4)",
                   "ERROR   9: (54) Invalid equivalence (See line 5)",
                   "ERROR   9: (55) Attempt to combine two common blocks with an equivalence (See line 6)",
                   "ERROR   9: (50) A must be used with 1 subscript(s) (See line 7)",
                   "WARNING   9: (304) C has been used with the wrong number of bounds in an EQUIVALENCE or DATA "
                   "statement (See line 8)"}));
  OPTIONS.noansi = 0;
  EXPECT_EQ(compile({"SUBROUTINE T", "REAL C(2,3)", "CHARACTER*4 S", "EQUIVALENCE (C(3), H), (S, X)", "CONTINUE"}),
            (Lines{"ERROR   5: (50) C must be used with 2 subscript(s) (See line 4)",
                   "ERROR   5: (49) A character variable has been mixed with other types in a COMMON or "
                   "EQUIVALENCE statement (See line 4)"}));
}

TEST_F(StorageLayout, EquivalenceStatementMessages) {
  EXPECT_EQ(compile({"SUBROUTINE S(D)", "EQUIVALENCE (A)", "EQUIVALENCE (D, A)", "EQUIVALENCE A, B",
                     "EQUIVALENCE (A(1:2), B)", "EQUIVALENCE (A(2), B(9,9,9,9,9,9,9,9))", "CONTINUE"}),
            (Lines{"ERROR   2: (22) Invalid list",
                   "ERROR   3: (52) D is of the wrong type to appear in a COMMON or EQUIVALENCE statement",
                   "ERROR   4: (22) Invalid list",
                   "ERROR   6: (34) B is an array used with 8 dimensions - the maximum number allowed is 7",
                   "ERROR   7: (90) A substring has been specified for a non-character variable (See line 5)"}));
}

TEST_F(StorageLayout, SubstringsInEquivalences) {
  EXPECT_EQ(compile({"SUBROUTINE S", "CHARACTER*8 A, B, C(3)", "EQUIVALENCE (A(3:), B), (C(2)(2:4), D)",
                     "CONTINUE"}),
            (Lines{"WARNING   4: (255) D is inefficiently aligned"}));
  // B starts at A's third character, D at the second of C(2).
  EXPECT_EQ(address("A") - address("B"), 2);
  EXPECT_EQ(address("C") - address("D"), 9);
}

}  // namespace
