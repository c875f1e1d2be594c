// The register and x87-stack model: allocation order and its failure,
// storing live temporaries, flushing the x87 stack, and phantoms.
#include <sstream>

#include "codegen_fixture.h"
#include "compiler/codegen/code_generator.h"
#include "compiler/codegen/instruction_numbers.h"
#include "compiler/codegen/tree_generator.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/expr/tree_records.h"

namespace {

using namespace korvo;
using compiler_test::CodegenTest;

class RegisterModelTest : public CodegenTest {
 protected:
  // A value temporary of `type` with uses still to come, held in `reg`.
  SYMBOL_ENTRY* live_temporary(std::uint32_t type, std::int32_t reg) {
    SYMBOL_ENTRY* temporary = NEW_VALUE_TEMPORARY(type);
    temporary->H5 = 1;
    CODEGEN.REGISTER_MODEL.GRINF[static_cast<std::size_t>(SLOT_OF_REGISTER(reg))] = temporary;
    return temporary;
  }
  // The instructions listed since the last call.
  std::string emitted() {
    std::string text;
    std::istringstream lines(listing());
    for (std::string line; std::getline(lines, line);) {
      std::string compacted;
      for (char c : line)
        if (c != ' ' || (!compacted.empty() && compacted.back() != ' ')) compacted += c;
      while (!compacted.empty() && compacted.back() == ' ') compacted.pop_back();
      if (!compacted.empty()) text += (text.empty() ? "" : "; ") + compacted;
    }
    return text;
  }
  // A REAL variable operand.
  Word* real_operand(SYMBOL_ENTRY& symbol) { return NEW_OPERAND(DESCRIPTOR(R4TYPE, NAME_OPERAND), &symbol); }
};

TEST_F(RegisterModelTest, AllocationOrderAndItsLimit) {
  std::vector<std::int32_t> order;
  for (int k = 0; k < 5; ++k) {
    order.push_back(ALLOCATE_REGISTER());
    LOCK_REGISTER(order.back());
  }
  EXPECT_EQ(order, (std::vector<std::int32_t>{EAX, ECX, EDX, ESI, EDI}));  // never EBX, ESP or EBP
  EXPECT_TRUE(ends_fatally([] { ALLOCATE_REGISTER(); }));
  EXPECT_EQ(console(), "*** Compiler failure - can't free locked/unsuitable register\n");

  // A 1-byte value only ever goes to AL, CL or DL; EBX comes first when optimising.
  CodegenTest::SetUp();
  for (std::int32_t reg : {EAX, ECX}) LOCK_REGISTER(reg);
  EXPECT_EQ(ALLOCATE_BYTE_REGISTER(), EDX);
  LOCK_REGISTER(EDX);
  EXPECT_TRUE(ends_fatally([] { ALLOCATE_BYTE_REGISTER(); }));
  CodegenTest::SetUp();
  CODEGEN.OPTIMISATION_PASS = 2;
  EXPECT_EQ(ALLOCATE_REGISTER(), EBX);
  EXPECT_EQ(ALLOCATE_REGISTER_REVERSE(), EDI);
}

TEST_F(RegisterModelTest, TakingARegisterStoresOnlyALiveTemporary) {
  // Every register holds something: a variable's copy is simply forgotten.
  SYMBOL_ENTRY& i = variable("I", I4TYPE);
  for (std::int32_t reg : {EAX, ECX, EDX, ESI, EDI}) live_temporary(I4TYPE, reg);
  CODEGEN.REGISTER_MODEL.GRINF[2] = &i;
  EXPECT_EQ(ALLOCATE_REGISTER(), EDX);
  EXPECT_EQ(emitted(), "");
  // All live: the first is stored into its own frame slot.
  live_temporary(I2TYPE, EDX);
  EXPECT_EQ(ALLOCATE_REGISTER(), EAX);
  EXPECT_EQ(emitted(), "MOV T#0010,EAX%");
  LOCK_REGISTER(EAX);
  EXPECT_EQ(ALLOCATE_REGISTER(), ECX);
  EXPECT_EQ(emitted(), "MOV T#0014,ECX%");
  FREE_REGISTER(DX);  // in the temporary's own size
  EXPECT_EQ(emitted(), "MOVH T#0018,DX%");
}

TEST_F(RegisterModelTest, SavedTemporariesStayInTheirRegisters) {
  SYMBOL_ENTRY* saved = live_temporary(I4TYPE, ECX);
  live_temporary(I4TYPE, EDX);
  LOCK_REGISTER(EDX);  // a locked register keeps its value where it is
  SAVE_LIVE_TEMPORARIES();
  EXPECT_EQ(emitted(), "MOV T#0010,ECX%");
  EXPECT_EQ(CODEGEN.REGISTER_MODEL.GRINF[1], saved);
  // Stored now: taking the register costs nothing.
  for (std::int32_t reg : {EAX, ESI, EDI}) LOCK_REGISTER(reg);
  EXPECT_EQ(ALLOCATE_REGISTER(), ECX);
  EXPECT_EQ(emitted(), "");
}

TEST_F(RegisterModelTest, FlushStoresLiveTemporariesFromTheTop) {
  SYMBOL_ENTRY& x = variable("X", R4TYPE);
  for (int k = 0; k < 3; ++k) PUSH_80287_STACK();
  RegisterModel& model = CODEGEN.REGISTER_MODEL;
  live_temporary(R4TYPE, ST0);
  model.GRINF[10] = &x;
  live_temporary(R8TYPE, ST0 + 1);
  FLUSH_80287_STACK();
  EXPECT_EQ(emitted(), "FSTP T#0010; WAIT; DFSTP T#0018; WAIT; FFREE ST(0)");
  for (std::int32_t s = 8; s < 16; ++s) EXPECT_EQ(model.GRINF[static_cast<std::size_t>(s)], nullptr);

  // From ST2 on, with ST7 free: the temporary is copied to the top and stored.
  for (int k = 0; k < 3; ++k) PUSH_80287_STACK();
  model.GRINF[8] = &x;
  live_temporary(R4TYPE, ST0 + 2);
  FLUSH_80287_STACK_FROM(ST0 + 2);
  EXPECT_EQ(emitted(), "FLD ST(0),ST(2); FSTP T#001C; WAIT; FFREE ST(2)");
  EXPECT_EQ(model.GRINF[8], &x);
}

TEST_F(RegisterModelTest, PhantomOfAComparisonCanBeRealised) {
  // FLD X; FCOMP Y leaves X as a phantom; using X again turns the FCOMP
  // into FCOM instead of ending the compilation.
  SYMBOL_ENTRY& x = variable("X", R4TYPE);
  SYMBOL_ENTRY& y = variable("Y", R4TYPE);
  CODEGEN.TREE_OPERAND_CURSOR = real_operand(x);
  FETCH_VALUE();
  CODEGEN.TREE_OPERAND_CURSOR = real_operand(y);
  CODEGEN.CURRENT_OPCODE = op::FCOMP;
  const std::int32_t compare_at = EMIT.CODE_BUFFER.LOCATION;
  EMIT_OPERAND_ONLY();
  EXPECT_EQ(PHANTOM_REGISTER(), 0);
  EXPECT_EQ(code_image[static_cast<std::size_t>(compare_at)], 0xD8);
  EXPECT_EQ(code_image[static_cast<std::size_t>(compare_at) + 1] & 0x38, 0x18);
  emitted();
  CODEGEN.TREE_OPERAND_CURSOR = real_operand(x);
  EXPECT_FALSE(ends_fatally([] { FETCH_VALUE(); }));
  EXPECT_EQ(code_image[static_cast<std::size_t>(compare_at) + 1] & 0x38, 0x10);  // FCOM
  EXPECT_EQ(emitted(), "Un popping instruction at 00000003");
  EXPECT_EQ(CODEGEN.RESULT_REGISTER, ST0);
}

TEST_F(RegisterModelTest, PhantomWhoseStoreIsGoneIsAFailure) {
  SYMBOL_ENTRY& x = variable("X", R4TYPE);
  CODEGEN.TREE_OPERAND_CURSOR = real_operand(x);
  FETCH_VALUE();
  // The position recorded is that of an FCHS, not of a popping store.
  CODEGEN.LAST_INSTRUCTION_POSITION = EMIT.CODE_BUFFER.LOCATION;
  EMIT_OP(op::FCHS);
  EXPECT_EQ(PHANTOM_REGISTER(), 0);
  EXPECT_TRUE(ends_fatally([] { REALISE_PHANTOM_REGISTER(ST0); }));
  EXPECT_EQ(console(), "*** Unable to prevent coprocessor pop\n");
}

TEST_F(RegisterModelTest, NoPhantomWhileARealValueLiesBelow) {
  SYMBOL_ENTRY& x = variable("X", R4TYPE);
  PUSH_80287_STACK();
  CODEGEN.REGISTER_MODEL.GRINF[8] = &x;  // a real value that will be ST1
  PUSH_80287_STACK();
  CODEGEN.LAST_INSTRUCTION_POSITION = 0x20;
  EXPECT_EQ(PHANTOM_REGISTER(), 1);
  EXPECT_EQ(CODEGEN.REGISTER_MODEL.GRINF[8], &x);  // the model was popped
}

}  // namespace
