// Function references: the function's name and its actual arguments become
// a Call record; each argument is classified by a kind word and checked
// against the first reference of the same routine in the unit, whose list
// is kept in the top part of the constant pool. Intrinsic functions go on
// to their own resolution; statement functions are defined and expanded
// here.
#include "compiler/codegen/code_generator.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/reporter.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/neighbours.h"
#include "compiler/expr/parser_stacks.h"
#include "compiler/expr/symbol_marks.h"

namespace korvo {
namespace {

constexpr std::int32_t ASSUMED_LENGTH_FUNCTION = 259;  // "The length of %1must not be (*)"
constexpr std::int32_t INVALID_DUMMY = 119;            // "Invalid statement function dummy argument number %7"
constexpr std::int32_t ARGUMENT_COUNT = 120;
constexpr std::int32_t DEFINITION_MISMATCH = 191;
constexpr std::int32_t CALL_MISMATCH = 261;
constexpr std::int32_t CALLED_RECURSIVELY = 196;

// Argument kind words.
constexpr std::uint32_t PROCEDURE_ARGUMENT = 0x1000;
constexpr std::uint32_t LABEL_ARGUMENT = 0x1800;
constexpr std::uint32_t SUBSTRING_ARGUMENT = 0x2000;
constexpr std::uint32_t ELEMENT_ARGUMENT = 0x4000;
constexpr std::uint32_t ELEMENT_SUBSTRING_ARGUMENT = 0x6000;
constexpr std::uint32_t ARRAY_ARGUMENT = 0x8000;
constexpr std::uint32_t INCOMPATIBLE_FORMS = 0x80000000u;
constexpr std::uint32_t COMPARED_BITS = 0x1FFF;
constexpr std::uint32_t CLASS_BITS = ~0x3FFFu;

bool is_procedure_usage(std::uint32_t usage) {
  return usage == INTRINSIC_USAGE || usage == EXTERNAL_USAGE || usage == DUMMY_PROCEDURE_USAGE ||
         usage == STATEMENT_FUNCTION_USAGE || usage == EXTERNAL_FUNCTION_USAGE || usage == SPECIAL_EXTERNAL_USAGE;
}

std::uint32_t kind_word(const Word* argument) {
  const std::uint32_t type = OPERAND_TYPE(argument[0]);
  switch (OPERAND_KIND(argument[0])) {
    case NAME_OPERAND: {
      const SYMBOL_ENTRY& entry = *SYMBOL_OF(argument);
      if (is_procedure_usage(SYMBOL_USAGE(entry))) return PROCEDURE_ARGUMENT;
      return (entry.H3A & H3A_ARRAY) ? ARRAY_ARGUMENT | type : type;
    }
    case ARRAY_OPERAND: return ELEMENT_ARGUMENT | type;
    case SUBSTRING_OPERAND: {
      // A substring of an array element holds the array's name and an offset.
      const SYMBOL_ENTRY& base = *SYMBOL_OF(OPERAND(RECORD_OF(argument), 1));
      return ((base.H3A & H3A_ARRAY) ? ELEMENT_SUBSTRING_ARGUMENT : SUBSTRING_ARGUMENT) | type;
    }
    case LABEL_OPERAND: return LABEL_ARGUMENT;
    default: return type;
  }
}

// The entry that an argument names: the variable, the array of an element,
// the base of a substring.
SYMBOL_ENTRY* named_entry(const Word* argument) {
  switch (OPERAND_KIND(argument[0])) {
    case NAME_OPERAND: return SYMBOL_OF(argument);
    case ARRAY_OPERAND:
    case SUBSTRING_OPERAND: return SYMBOL_OF(OPERAND(RECORD_OF(argument), 1));
    default: return nullptr;
  }
}

void check_pool_room(std::int32_t words) {
  if (DRIVER.CONSTANT_LIMIT - words <= DRIVER.STKPT) REPORT_FATAL(STACK_OVERFLOW_MESSAGE);
}

void set_number_insert(std::int32_t number) { EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(number); }

// Compares the kind words of this reference with the stored list of the
// first one. Answers false when the reference is refused.
bool check_against_first_reference(SYMBOL_ENTRY& function, std::int32_t list, std::int32_t n, std::int32_t words) {
  const bool statement_function = SYMBOL_USAGE(function) == STATEMENT_FUNCTION_USAGE;
  const auto stored_count = static_cast<std::int32_t>(CONSTANT_POOL[list]);
  DRIVER.CURRENT_SYMBOL = &function;
  if (stored_count != n) {
    set_number_insert(stored_count);
    if (!OPTIONS.noansi || statement_function) {
      SET_PENDING(ARGUMENT_COUNT);
      return false;
    }
    const std::string_view name = SYMBOL_NAME_TEXT(function);
    if (!name.starts_with("VERUR@") && !name.starts_with("WINDOW_PRINTF@")) {
      DRIVER.MESSAGE_AS_WARNING = 1;
      REPORT_ERROR(ARGUMENT_COUNT);
    }
    return true;
  }
  for (std::int32_t i = 1; i <= n; ++i) {
    auto stored = static_cast<std::uint32_t>(CONSTANT_POOL[list - i]);
    const auto given = static_cast<std::uint32_t>(CONSTANT_POOL[words - i]);
    const std::uint32_t stored_class = stored >> 14;
    const std::uint32_t given_class = given >> 14;
    bool mismatch = false;
    if (stored_class == given_class) {
      mismatch = (stored & COMPARED_BITS) != (given & COMPARED_BITS);
    } else if (stored_class + given_class == 2) {
      mismatch = true;
    } else if (stored_class + given_class == 1) {
      stored &= ~CLASS_BITS;
      mismatch = (stored & COMPARED_BITS) != (given & COMPARED_BITS);
    } else {
      stored = (stored & ~CLASS_BITS) | INCOMPATIBLE_FORMS;
      mismatch = (stored & COMPARED_BITS) != (given & COMPARED_BITS);
    }
    SET_POOL_BITS(list - i, stored);
    if (!mismatch) continue;
    set_number_insert(i);
    DRIVER.CURRENT_SYMBOL = &function;
    if (statement_function) REPORT_ERROR(DEFINITION_MISMATCH);
    else if (!(function.H3A & H3A_HIDDEN)) REPORT_ERROR(CALL_MISMATCH);
  }
  return true;
}

// Opens the expansion of a statement function: the parser reads the stored
// body, its dummy tokens standing for this reference's arguments.
void expand_statement_function(SYMBOL_ENTRY& function, Word* call, std::int32_t n) {
  POP_OPERAND();  // the function's name: the body's value takes its place
  function.H3A |= H3A_EXPANDED;
  // A function whose expansion is open already calls itself.
  for (Word* open = EXPR.STATEMENT_FUNCTION_EXPANSIONS; open; open = POINTER_OF<Word>(open[0])) {
    if (SYMBOL_OF(OPERAND(open, 1)) == &function) {
      DRIVER.CURRENT_SYMBOL = &function;
      SET_PENDING(CALLED_RECURSIVELY);
      return;
    }
  }
  USE_COUNT(call) = DRIVER.TOKEN_CURSOR + 1;
  VALUE_LINK(call) = WORD_OF(EXPR.DUMMY_ARGUMENTS);
  EXPR.DUMMY_ARGUMENTS = OPERAND(call, 2);
  call[0] = WORD_OF(EXPR.STATEMENT_FUNCTION_EXPANSIONS);
  EXPR.STATEMENT_FUNCTION_EXPANSIONS = call;
  const auto list = static_cast<std::int32_t>(function.H5);
  const auto body = static_cast<std::int32_t>(CONSTANT_POOL[list - 2 * n - 1]);
  DRIVER.TOKEN_CURSOR = body - POOL_TOKEN_OFFSET;
  UPDATE_STACK_LIMIT();
  if (DRIVER.TREE_HEAP_TOP >= DRIVER.TREE_HEAP_LIMIT) REPORT_FATAL(STACK_OVERFLOW_MESSAGE);
}

}  // namespace

void FUNCTION_REF() {
  Word* name = TOP_OPERAND();
  const Word* arguments = POPPED_OPERAND();
  SYMBOL_ENTRY& function = *SYMBOL_OF(name);
  DRIVER.CURRENT_SYMBOL = &function;
  if (SYMBOL_LENGTH(function) == ASSUMED_LENGTH && SYMBOL_TYPE(function) == CHTYPE) {
    SET_PENDING(ASSUMED_LENGTH_FUNCTION);
    return;
  }
  // The arguments: none, one, or the operands of a list record.
  Word* list_record = IS_DOWN(arguments[0]) ? RECORD_OF(arguments) : nullptr;
  if (list_record && RECORD_KIND(list_record) != LIST_RECORD) list_record = nullptr;
  const std::int32_t n = arguments[0] == 0 && arguments[1] == 0 ? 0 : list_record ? OPERAND_COUNT(list_record) : 1;

  const std::int32_t count_word = DRIVER.CONSTANT_LIMIT;
  check_pool_room(n + 1);
  CONSTANT_POOL[count_word] = n;
  Word* call = EXPR.CURRENT_RECORD;
  END_TREE_RECORD(call, n + 1);
  call[0] = HEADER(OPERAND_TYPE(name[0]), CALL_RECORD);
  call[1] = COUNT_WORD(n + 1);
  OPERATOR_WORD(call, 1) = n;
  SET_OPERAND(OPERAND(call, 1), name[0], name[1]);
  for (std::int32_t i = 1; i <= n; ++i) {
    const Word* argument = list_record ? OPERAND(list_record, i) : arguments;
    OPERATOR_WORD(call, i + 1) = 0;
    SET_OPERAND(OPERAND(call, i + 1), argument[0], argument[1]);
    if (OPERAND_TYPE(argument[0]) == CHTYPE) EXPR.CHARACTER_ARGUMENT_SEEN = 1;
  }
  check_pool_room(2 * n + 1);

  const bool intrinsic = SYMBOL_USAGE(function) == INTRINSIC_USAGE;
  const bool definition = EXPR.STATEMENT_FUNCTION_DEFINITION != 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    Word* argument = OPERAND(call, i + 1);
    CONSTANT_POOL[count_word - i] = static_cast<std::int32_t>(kind_word(argument));
    if (OPERAND_KIND(argument[0]) == NAME_OPERAND && SYMBOL_USAGE(*SYMBOL_OF(argument)) == DUMMY_ARGUMENT_USAGE &&
        (SYMBOL_OF(argument)->H3 & H3_BY_VALUE) && DRIVER.CHECK_LEVEL != 0) {
      Word* saved = EXPR.CURRENT_RECORD;
      Word* copy = MAKE_TREE_RECORD(OPERAND_TYPE(argument[0]), PLUS_MINUS_RECORD, 1);
      OPERATOR_WORD(copy, 1) = PLUS_OP;
      SET_OPERAND(OPERAND(copy, 1), argument[0], argument[1]);
      EXPR.CURRENT_RECORD = copy;
      SHARE_RECORD();
      SET_OPERAND(argument, DESCRIPTOR(OPERAND_TYPE(argument[0]), DOWN_OPERAND), WORD_OF(EXPR.CURRENT_RECORD));
      EXPR.CURRENT_RECORD = saved;
    }
    SYMBOL_ENTRY* named = named_entry(argument);
    if (!intrinsic && named) {
      named->H3A |= H3A_SET;
      if (CODEGEN.OPTIMISATION_PASS == 1) NOTE_LOOP_ASSIGNMENT(*named);
    }
    if (definition) {
      bool valid = OPERAND_KIND(argument[0]) == NAME_OPERAND && named && !(named->H3A & H3A_ARRAY) &&
                   !is_procedure_usage(SYMBOL_USAGE(*named)) &&
                   !(SYMBOL_TYPE(*named) == CHTYPE && SYMBOL_LENGTH(*named) == ASSUMED_LENGTH);
      for (std::int32_t j = 1; j < i && valid; ++j)
        valid = POINTER_OF<SYMBOL_ENTRY>(CONSTANT_POOL[count_word - n - j]) != named;
      if (!valid) {
        set_number_insert(i);
        DRIVER.CURRENT_SYMBOL = &function;
        SET_PENDING(INVALID_DUMMY);
        return;
      }
      CONSTANT_POOL[count_word - n - i] = WORD_OF(named);
    }
  }
  if (intrinsic) {
    EXPR.CURRENT_RECORD = call;
    INTRINSIC_REF();
    return;
  }

  EXPR.FUNCTION_CALLED = 1;
  if (function.H5 == 0) {
    function.H5 = count_word;
    DRIVER.CONSTANT_LIMIT = count_word - n - (definition ? n : 0) - 1;
  } else if (!check_against_first_reference(function, static_cast<std::int32_t>(function.H5), n, count_word)) {
    return;
  }
  if (definition) {
    const std::int32_t after_dummies = count_word - 2 * n - 1;
    check_pool_room(3);
    CONSTANT_POOL[after_dummies] = 0;
    CONSTANT_POOL[after_dummies - 1] = SYMBOL_TYPE(function);
    CONSTANT_POOL[after_dummies - 2] = function.CHLEN;
    DRIVER.CONSTANT_LIMIT = after_dummies - 3;
    DRIVER.STATEMENT_FUNCTION_DEFINED = count_word;
    EXPR.STATEMENT_FUNCTION_BODY = 1;
    EXPR.STATEMENT_FUNCTION_DEFINITION = 0;
  } else if (SYMBOL_USAGE(function) == STATEMENT_FUNCTION_USAGE) {
    expand_statement_function(function, call, n);
    return;
  }
  EXPR.CURRENT_RECORD = call;
  SHARE_RECORD();
  SET_OPERAND(name, DESCRIPTOR(OPERAND_TYPE(name[0]), FUNCTION_OPERAND), WORD_OF(EXPR.CURRENT_RECORD));
}

void WRAP_UNDEF_CHECK(Word* operand) {
  const Word kind = OPERAND_KIND(operand[0]);
  SYMBOL_ENTRY* variable = kind == NAME_OPERAND    ? SYMBOL_OF(operand)
                           : kind == ARRAY_OPERAND ? SYMBOL_OF(OPERAND(RECORD_OF(operand), 1))
                                                   : nullptr;
  if (!variable || (variable->H3A & H3A_HIDDEN)) return;
  // The caller's record may have been begun at the heap top: the check is
  // made in its place and the caller's record begins after it.
  const bool caller_reserved = DRIVER.TREE_HEAP_TOP == EXPR.CURRENT_RECORD;
  Word* saved = EXPR.CURRENT_RECORD;
  if (caller_reserved) RELEASE_RESERVED_RECORD();
  const std::uint32_t type = OPERAND_TYPE(operand[0]);
  Word* check = MAKE_TREE_RECORD(type, UNDEFINED_CHECK_RECORD, 1);
  SET_OPERAND(OPERAND(check, 1), operand[0], operand[1]);
  EXPR.CURRENT_RECORD = check;
  SHARE_RECORD();
  SET_OPERAND(operand, DESCRIPTOR(type, DOWN_OPERAND), WORD_OF(EXPR.CURRENT_RECORD));
  EXPR.CURRENT_RECORD = caller_reserved ? BEGIN_TREE_RECORD() : saved;
}

}  // namespace korvo
