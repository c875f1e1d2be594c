// All of the compiler's state: one static COMPILER_STATE made of one region
// per subsystem, with short names for the regions (DRIVER.CURRENT_SYMBOL,
// EMIT.CODE_BUFFER), the option variables (OPTIONS.check) and the two word
// arrays that share one stretch (CONSTANT_POOL, TOKEN_BUFFER).
#pragma once

#include "compiler/codegen/codegen_state.h"
#include "compiler/driver/driver_state.h"
#include "compiler/emit/emit_state.h"
#include "compiler/expr/expr_state.h"
#include "compiler/stmt/stmt_state.h"

namespace korvo {

struct CompilerState {
  DriverRegion driver;
  ExprRegion expr;
  EmitRegion emit;
  CodegenRegion codegen;
  StmtRegion stmt;
};

// The blocks of all regions: saved after option reading, copied back before
// every later source file.
struct SavedStateBlock {
  DriverBlock driver;
  ExprBlock expr;
  EmitBlock emit;
  CodegenBlock codegen;
  StmtBlock stmt;
};

inline CompilerState COMPILER_STATE;
inline SavedStateBlock SAVED_STATE_BLOCK;

inline DriverRegion& DRIVER = COMPILER_STATE.driver;
inline ExprRegion& EXPR = COMPILER_STATE.expr;
inline EmitRegion& EMIT = COMPILER_STATE.emit;
inline CodegenRegion& CODEGEN = COMPILER_STATE.codegen;
inline StmtRegion& STMT = COMPILER_STATE.stmt;
inline OptionVariables& OPTIONS = COMPILER_STATE.driver.OPTIONS;

// CONSTANT_POOL[i], i from 1 to CONSTANT_POOL_SIZE; TOKEN_BUFFER[t], t from 1.
inline Word* const CONSTANT_POOL = COMPILER_STATE.driver.WORD_STORE.data();
inline Word* const TOKEN_BUFFER = COMPILER_STATE.driver.WORD_STORE.data() + POOL_TOKEN_OFFSET;

void SAVE_STATE_BLOCK();
void RESTORE_STATE_BLOCK();

}  // namespace korvo
