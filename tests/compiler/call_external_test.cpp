// CALL: what the called name becomes and the call it hands to the code
// generator; the EXTERNAL family of declarations: the usage of each name and,
// for routines of other languages, their object-file name and how their
// arguments pass.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/external_symbols.h"
#include "compiler/expr/symbol_marks.h"
#include "compiler/stmt/external_declarations.h"
#include "control_fixture.h"

namespace {

using namespace korvo;
using compiler_test::ControlTest;

class CallsAndExternals : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    declare_name("X", LOCAL_USAGE | R4TYPE << TYPE_SHIFT);
    declare_name("F", EXTERNAL_USAGE | R4TYPE << TYPE_SHIFT | H3_DECLARED);
    declare_name("KA", LOCAL_USAGE | I4TYPE << TYPE_SHIFT, H3A_ARRAY);
    declare_name("D", DUMMY_ARGUMENT_USAGE | R4TYPE << TYPE_SHIFT);
    declare_name("UNIT", PROGRAM_UNIT_USAGE);
    declare_name("SP", SPECIAL_EXTERNAL_USAGE);
  }

  std::uint32_t usage_of(std::string_view name) { return SYMBOL_USAGE(entry(name)); }
};

TEST_F(CallsAndExternals, Calls) {
  check({
      {{"CALL S"}, {"{code Call record:-(S)}"}},
      // CALL S is CALL S().
      {{"CALL S()"}, {"{code Call record:-(S)}"}},
      {{"CALL S(X, 1)"}, {"{code Call record:-(2 S, X, 1/I4)}"}},
      // A function with a declared type: its result goes to a temporary.
      {{"CALL F(X)"}, {"{code Equals triple:R4(T#0010, 4 Call record:R4(1 F, X))}"}},
      {{"CALL UNIT"}, {"WARNING   1: (298) UNIT has been called recursively", "{code Call record:-(UNIT)}"}},
      // A special external is called without the calling convention.
      {{"CALL SP"}, {"CALL SP"}},
      {{"CALL SP(X)"}, {"ERROR   1: (25) Invalid character(s) at end of statement"}},
      {{"CALL KA"}, {"ERROR   1: (60) KA is already in use as a local name"}},
      {{"CALL X"}, {"ERROR   1: (60) X is already in use as a local name"}},
      {{"CALL 1"}, {"ERROR   1: (122) Invalid call statement"}},
      // Blanks do not count.
      {{"CALL S X"}, {"{code Call record:-(SX)}"}},
      // An alternate return.
      {{"CALL S(X, *10)", "10 CONTINUE"}, {"{code Call record:-(2 S, X, 10)}"}},
      {{"CALL KA(1)"}, {"ERROR   1: (60) KA is already in use as a local name"}},
      // A function used as such and then called.
      {{"X = G(1.0)", "CALL G(2.0)"},
       {"{code Equals triple:R4(X, 4 Call record:R4(1 G, 3F800000/R4))}",
        "{code Call record:-(1 G, 40000000/R4)}"}},
  });
}

TEST_F(CallsAndExternals, ACalledNameBecomesARoutine) {
  compile({"CALL S", "CALL D"});
  EXPECT_EQ(usage_of("S"), EXTERNAL_FUNCTION_USAGE);
  EXPECT_EQ(usage_of("D"), DUMMY_PROCEDURE_USAGE);
  OPTIONS.dclvar = 1;
  EXPECT_EQ(compile({"CALL T"}), (std::vector<std::string>{
                                     "ERROR   1: (367) T has not appeared in an EXTERNAL statement (-dclvar)",
                                     "{code Call record:-(T)}"}));
}

TEST_F(CallsAndExternals, Declarations) {
  check({
      {{"EXTERNAL A, B", "INTRINSIC SIN, FOO", "INTERNALPROCEDURE P", "EXTERNAL D"},
       {"ERROR   2: (146) FOO is not an intrinsic function (now treated as an external function in this "
        "program "
        "unit)"}},
      {{"EXTERNAL A, B+"},
       {"ERROR   1: (341) List contains an unexpected \"+\" character after reference to B "}},
      {{"EXTERNAL 1"}, {"ERROR   1: (39) List contains an unexpected character"}},
      {{"EXTERNAL UNIT"}, {"ERROR   1: (60) UNIT is already in use as a program unit name"}},
      // A name where a descriptor belongs, and another token there.
      {{"C_EXTERNAL CF (VAL, X)"}, {"ERROR   1: (431) Syntax error in C_EXTERNAL descriptor list"}},
      {{"C_EXTERNAL CF (VAL, +)"}, {"ERROR   1: (113) \"+\" found where not expected"}},
      {{"C_EXTERNAL CF : CHARACTER"}, {"ERROR   1: (21) Unidentified type"}},
      {{"FPS_EXTERNAL G (REF, X)"}, {"ERROR   1: (455) Syntax error in FPS_EXTERNAL descriptor list"}},
  });
}

TEST_F(CallsAndExternals, UsagesGivenByDeclarations) {
  compile({"EXTERNAL A", "INTRINSIC SIN, FOO", "INTERNALPROCEDURE P", "EXTERNAL D"});
  EXPECT_EQ(usage_of("A"), EXTERNAL_USAGE);
  EXPECT_EQ(usage_of("SIN"), INTRINSIC_USAGE);
  EXPECT_EQ(usage_of("FOO"), EXTERNAL_USAGE);
  EXPECT_EQ(usage_of("P"), INTERNAL_PROCEDURE_USAGE);
  EXPECT_EQ(SYMBOL_TYPE(entry("P")), I4TYPE);
  EXPECT_EQ(entry("P").CHLEN, 4);
  EXPECT_EQ(usage_of("D"), DUMMY_PROCEDURE_USAGE);
}

// The argument descriptors of a C routine: kind and buffer length each.
std::vector<std::pair<std::int32_t, std::int32_t>> descriptors(const SYMBOL_ENTRY& routine) {
  auto* list = POINTER_OF<ARG_DESCRIPTOR_LIST>(routine.H4);
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
  for (std::int32_t k = 0; k < list->ARGUMENT_COUNT; ++k)
    pairs.emplace_back(ARGUMENT_DESCRIPTORS(*list)[k].KIND, ARGUMENT_DESCRIPTORS(*list)[k].LENGTH);
  return pairs;
}

// The object-file name of a C routine, or "" when it is spelt as usual.
std::string object_name(const SYMBOL_ENTRY& routine) {
  auto* list = POINTER_OF<ARG_DESCRIPTOR_LIST>(routine.H4);
  if (!list->NAME_TEXT_RECORD) return "";
  const char* record = POINTER_OF<char>(list->NAME_TEXT_RECORD);
  std::int32_t length = 0;
  std::memcpy(&length, record, sizeof length);
  return std::string(record + sizeof length, static_cast<std::size_t>(length));
}

TEST_F(CallsAndExternals, RoutinesOfOtherLanguages) {
  compile({"C_EXTERNAL CF 'f_impl' (VAL, STRING(80), REF) : INTEGER*4",
           "STDCALL MB 'MessageBoxA' (VAL, INSTRING, OUTSTRING, WINREF) : INTEGER", "C_EXTERNAL CG",
           "FPS_EXTERNAL FP (REF, STRING, VAL)"});
  const SYMBOL_ENTRY& cf = entry("CF");
  EXPECT_EQ(object_name(cf), "f_impl");
  EXPECT_EQ(descriptors(cf), (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 0}, {3, 80}, {2, 0}}));
  EXPECT_EQ(SYMBOL_TYPE(cf), I4TYPE);
  EXPECT_TRUE(cf.H3 & H3_DECLARED);
  EXPECT_EQ(cf.H3A & (H3A_DECLARED_EXTERNAL | H3A_STDCALL), H3A_DECLARED_EXTERNAL);
  const SYMBOL_ENTRY& mb = entry("MB");
  EXPECT_EQ(object_name(mb), "MessageBoxA");
  EXPECT_EQ(descriptors(mb),
            (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 0}, {4, 256}, {5, 256}, {2, 0}}));
  EXPECT_TRUE(mb.H3A & H3A_STDCALL);
  // No list: the arguments pass as usual.
  EXPECT_EQ(object_name(entry("CG")), "");
  EXPECT_EQ(POINTER_OF<ARG_DESCRIPTOR_LIST>(entry("CG").H4)->ARGUMENT_COUNT, -1);
  EXPECT_EQ(usage_of("CG"), EXTERNAL_USAGE);
  // REF, STRING and VAL push 1, 2 and 1 words.
  EXPECT_EQ(POINTER_OF<FPS_CALL_RECORD>(entry("FP").H4)->ARGUMENT_WORDS, 4);
  EXPECT_TRUE(entry("FP").H3A & H3A_STDCALL_BY_DECLARATION);
}

TEST_F(CallsAndExternals, ObjectNamesOfCRoutinesUnderCkc) {
  OPTIONS.ckc = 1;
  compile({"C_EXTERNAL CG", "C_EXTERNAL CH '__h'", "C_EXTERNAL CI 'i'"});
  EXPECT_EQ(object_name(entry("CG")), "CG__C");
  EXPECT_EQ(object_name(entry("CH")), "__h");
  EXPECT_EQ(object_name(entry("CI")), "i__C");
}

}  // namespace
