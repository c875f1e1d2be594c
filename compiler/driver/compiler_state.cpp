/*
 * Copies the block part of COMPILER_STATE's five regions to SAVED_STATE_BLOCK and back; a restore
 * needs an earlier save.
 */
#include "compiler/driver/compiler_state.h"

namespace korvo {

void SAVE_STATE_BLOCK() {
  SAVED_STATE_BLOCK.driver = COMPILER_STATE.driver;
  SAVED_STATE_BLOCK.expr = COMPILER_STATE.expr;
  SAVED_STATE_BLOCK.emit = COMPILER_STATE.emit;
  SAVED_STATE_BLOCK.codegen = COMPILER_STATE.codegen;
  SAVED_STATE_BLOCK.stmt = COMPILER_STATE.stmt;
}

void RESTORE_STATE_BLOCK() {
  // The casts limit each assignment to the block part, so whatever a region adds to its block
  // keeps its value.
  static_cast<DriverBlock&>(COMPILER_STATE.driver) = SAVED_STATE_BLOCK.driver;
  static_cast<ExprBlock&>(COMPILER_STATE.expr) = SAVED_STATE_BLOCK.expr;
  static_cast<EmitBlock&>(COMPILER_STATE.emit) = SAVED_STATE_BLOCK.emit;
  static_cast<CodegenBlock&>(COMPILER_STATE.codegen) = SAVED_STATE_BLOCK.codegen;
  static_cast<StmtBlock&>(COMPILER_STATE.stmt) = SAVED_STATE_BLOCK.stmt;
}

}  // namespace korvo
