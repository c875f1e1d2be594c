/*
 * Turns the declared bounds of an array into a descriptor in the constant pool, together with the
 * token statements that compute its adjustable parts at run time. BUILD_ARRAY_DESCRIPTOR settles
 * which bounds are allowed; build then makes quantities for bounds, extents, count and offset,
 * lays them out around a position D and stores D in the symbol's H4. Statements must be created
 * before the layout, because the layout refers to them by slot. Identical expressions and
 * identical descriptors are shared within the unit. The access functions read words relative to D,
 * and CHAIN_DESCRIPTOR_STATEMENTS links the needed statements in running order.
 */
#include "compiler/stmt/array_descriptors.h"

#include <algorithm>
#include <limits>

#include "compiler/codegen/code_generator.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/stmt/runtime_names.h"
#include "compiler/stmt/statement_tokens.h"
#include "compiler/stmt/symbol_flags.h"

namespace korvo {
namespace {

constexpr std::int32_t TOO_BIG = 235;                  // "%1is too big"
constexpr std::int32_t ADJUSTABLE_IN_MAIN = 241;
constexpr std::int32_t NOT_ADJUSTABLE = 149;           // "%1is not allowed to have adjustable dimensions"
constexpr std::int32_t POINTER_ERROR = 401;            // "*FCompiler pointer error"
constexpr std::int32_t REFUSED_UPPER_BOUND = 10;       // an adjustable bound refused in a main program
constexpr std::int32_t EXTENT_FAILURE_CODE = 16;       // run-time error of a bad adjustable extent
constexpr std::int32_t NAMES_ONLY_MARK = -1;           // a record that only names a variable
constexpr std::int32_t HEADER_WORDS = 3;

// ---- The integer value table --------------------------------------------------------------

// The index of a value among the unit's constants (from the top down).
std::int32_t value_index(std::int64_t value) {
  // The value is cut to 32 bits before the search. INTEGER_VALUE_UPPER is the highest free index,
  // so the entries in use lie above it and a repeated value gets the same index again. Equal
  // bounds thus give equal descriptor words, which place_descriptor relies on.
  const auto v = static_cast<std::int32_t>(value);
  for (std::int32_t i = INTEGER_VALUE_TABLE_SIZE; i > EXPR.INTEGER_VALUE_UPPER; --i)
    if (EXPR.INTEGER_VALUE_TABLE[static_cast<std::size_t>(i)] == v) return i;
  const std::int32_t index = EXPR.INTEGER_VALUE_UPPER--;
  EXPR.INTEGER_VALUE_TABLE[static_cast<std::size_t>(index)] = v;
  CHECK_STACK_ROOM();
  return index;
}

// ---- Synthesised statements -------------------------------------------------------------------

// The statements that the descriptor being built makes or reuses, in the
// order in which they are named: a statement is always named after the
// statements whose variables it reads, so this is the order they run in.
std::vector<std::int32_t> statements_used;

SYMBOL_ENTRY* new_hidden_variable() {
  const std::int32_t number = ++STMT.HIDDEN_VARIABLE_COUNT;
  SYMBOL_ENTRY* entry = NEW_SYMBOL_ENTRY();
  // The low 8 bits of the number pick the chain, so variables 1 and 257 share one; NAME keeps the
  // full number and tells them apart.
  LINK_INTO_CHAIN(*entry, static_cast<std::uint32_t>(number) & 0xFF);
  entry->KIND = STATEMENT_TEMPORARY_KIND;
  entry->NAME = number;
  entry->H3 = LOCAL_USAGE | I4TYPE << TYPE_SHIFT;
  entry->H3A = H3A_HIDDEN;
  entry->CHLEN = TYPE_BYTE_SIZE(I4TYPE);
  return entry;
}

// A statement may be recorded more than once here; DescriptorLayout keeps the first occurrence.
std::int32_t use_statement(std::int32_t s) {
  statements_used.push_back(s);
  return s;
}

// Puts a statement's tokens into the pool's top part behind its three
// words; answers its start position s.
std::int32_t store_statement(const std::vector<Word>& tokens, std::int32_t mark, std::int32_t link) {
  const auto count = static_cast<std::int32_t>(tokens.size());
  // The block holds link, mark, chain-word position, tokens, end token and chain word. With base
  // 100 and 5 tokens, s is 103, the end token lies at 108, the chain word at 109, and word 102
  // holds 109.
  const std::int32_t base = RESERVE_CONSTANT_TOP(HEADER_WORDS + count + 2);
  const std::int32_t s = base + HEADER_WORDS;
  CONSTANT_POOL[s - 3] = link;
  CONSTANT_POOL[s - 2] = mark;
  CONSTANT_POOL[s - 1] = s + count + 1;
  for (std::int32_t k = 0; k < count; ++k) CONSTANT_POOL[s + k] = tokens[static_cast<std::size_t>(k)];
  CONSTANT_POOL[s + count] = CHAIN_END_TOKEN;
  CONSTANT_POOL[s + count + 1] = 0;
  return use_statement(s);
}

bool same_expression(std::int32_t s, const std::vector<Word>& expression) {
  const std::int32_t end = static_cast<std::int32_t>(CONSTANT_POOL[s - 1]) - 1;  // the chain-end token
  // The expression begins at s + 3, behind the name token, the variable and the equals sign.
  // Comparing lengths first keeps std::equal inside the statement.
  if (end - (s + 3) != static_cast<std::int32_t>(expression.size())) return false;
  return std::equal(expression.begin(), expression.end(), &CONSTANT_POOL[s + 3]);
}

// "hidden variable = expression": an earlier one with the same expression
// serves again.
std::int32_t assignment(const std::vector<Word>& expression) {
  // Two arrays dimensioned with the same expression share one hidden variable. A reused statement
  // is still recorded as used, so the present descriptor also gets a slot for it.
  for (std::int32_t s = STMT.LAST_SYNTHESISED_ASSIGNMENT; s != 0; s = static_cast<std::int32_t>(CONSTANT_POOL[s - 3]))
    if (same_expression(s, expression)) return use_statement(s);
  std::vector<Word> tokens = {RESOLVED_NAME_TOKEN, WORD_OF(new_hidden_variable()), EQUALS};
  tokens.insert(tokens.end(), expression.begin(), expression.end());
  const std::int32_t s = store_statement(tokens, 0, STMT.LAST_SYNTHESISED_ASSIGNMENT);
  STMT.LAST_SYNTHESISED_ASSIGNMENT = s;
  return s;
}

// Valid for an assignment and for a names-only record, both of which begin with a name token and
// its symbol. In a call statement the same word is the routine.
SYMBOL_ENTRY* assigned_variable(std::int32_t s) { return POINTER_OF<SYMBOL_ENTRY>(CONSTANT_POOL[s + 1]); }

// A call of a run-time routine with its arguments, each a token list.
std::int32_t call_statement(std::string_view routine, const std::vector<std::vector<Word>>& arguments) {
  std::vector<Word> tokens = {SYNTHESISED_CALL_TOKEN, WORD_OF(RUNTIME_ROUTINE(routine)), LEFT_BRACKET};
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) tokens.push_back(COMMA);
    tokens.insert(tokens.end(), arguments[i].begin(), arguments[i].end());
  }
  tokens.push_back(RIGHT_BRACKET);
  // Link 0 keeps calls off the assignment list, so a call is not found by the search for a
  // reusable expression.
  return store_statement(tokens, 0, 0);
}

// ---- Quantities: a constant or the hidden variable of a statement ----------------------------

struct Quantity {
  // A default Quantity is the constant 0. build uses it as a placeholder for an assumed upper
  // bound and for the count of an assumed-size array.
  bool constant = true;
  std::int64_t value = 0;
  std::int32_t statement = 0;
};

Quantity constant_quantity(std::int64_t value) { return {true, value, 0}; }
Quantity variable_quantity(std::int32_t s) { return {false, 0, s}; }

std::vector<Word> name_tokens(SYMBOL_ENTRY* entry) { return {RESOLVED_NAME_TOKEN, WORD_OF(entry)}; }

void append_quantity(std::vector<Word>& tokens, const Quantity& q) {
  // A quantity adds exactly two tokens, so callers can place it beside an operator without
  // brackets.
  if (q.constant) tokens.insert(tokens.end(), {INTEGER4_CONSTANT_TOKEN, static_cast<Word>(q.value)});
  else tokens.insert(tokens.end(), {RESOLVED_NAME_TOKEN, WORD_OF(assigned_variable(q.statement))});
}

std::vector<Word> quantity_tokens(const Quantity& q) {
  std::vector<Word> tokens;
  append_quantity(tokens, q);
  return tokens;
}

std::vector<Word> intrinsic_of(std::string_view name, const std::vector<Word>& argument) {
  std::vector<Word> tokens = {RESOLVED_NAME_TOKEN, WORD_OF(COMPILER_INTRINSIC(name)), LEFT_BRACKET};
  tokens.insert(tokens.end(), argument.begin(), argument.end());
  tokens.push_back(RIGHT_BRACKET);
  return tokens;
}

// The tokens of a product, its constant factors folded into one at the end.
// Answers false when the product is the constant `folded`.
bool product_tokens(const std::vector<Quantity>& factors, std::vector<Word>& tokens, std::int64_t& folded) {
  folded = 1;
  std::vector<Word> variable;
  for (const Quantity& q : factors) {
    if (q.constant) {
      // Factors 4, v and 3 give the tokens v * 12 with folded = 12. A constant factor 0 makes the
      // whole product constant, whatever the variables are.
      folded *= q.value;
      continue;
    }
    if (!variable.empty()) variable.push_back(ASTERISK);
    append_quantity(variable, q);
  }
  if (variable.empty() || folded == 0) return false;
  tokens.insert(tokens.end(), variable.begin(), variable.end());
  if (folded != 1) tokens.insert(tokens.end(), {ASTERISK, INTEGER4_CONSTANT_TOKEN, static_cast<Word>(folded)});
  return true;
}

Quantity product(const std::vector<Quantity>& factors) {
  std::vector<Word> tokens;
  std::int64_t folded = 1;
  // An empty factor list gives the constant 1, which is the product of the other extents for a
  // one-dimensional assumed-size array.
  if (!product_tokens(factors, tokens, folded)) return constant_quantity(folded);
  // One variable factor alone is the product itself.
  const auto variables = std::count_if(factors.begin(), factors.end(), [](const Quantity& q) { return !q.constant; });
  // Reusing the factor avoids a statement that would merely copy one hidden variable into another.
  if (variables == 1 && folded == 1)
    return *std::find_if(factors.begin(), factors.end(), [](const Quantity& q) { return !q.constant; });
  return variable_quantity(assignment(tokens));
}

// The quantity of a bound as written: an adjustable one is assigned to a
// hidden variable by a statement made of its own tokens.
Quantity bound_quantity(const DeclaredBound& bound) {
  // An assumed bound has no tokens to copy, so callers must handle that kind before coming here.
  // The last token is included in the range.
  if (bound.kind == DeclaredBound::CONSTANT) return constant_quantity(bound.value);
  std::vector<Word> tokens(&TOKEN_BUFFER[bound.first_token], &TOKEN_BUFFER[bound.last_token] + 1);
  return variable_quantity(assignment(tokens));
}

// u - l + 1, checked to be above 0 under a check level.
Quantity extent_quantity(const Quantity& lower, const Quantity& upper) {
  // With a lower bound of 1 the extent equals the upper bound, so no new statement is needed.
  if (lower.constant && lower.value == 1) return upper;
  // Bounds 0:9 give 9 - 0 + 1 = 10. With a constant lower bound of -2 and a variable upper bound
  // u, the branch below produces u + 3.
  if (lower.constant && upper.constant) return constant_quantity(upper.value - lower.value + 1);
  std::vector<Word> difference = quantity_tokens(upper);
  if (lower.constant) {
    // u + (1 - l), folded.
    difference.insert(difference.end(), {PLUS, INTEGER4_CONSTANT_TOKEN, static_cast<Word>(1 - lower.value)});
  } else {
    difference.push_back(MINUS);
    append_quantity(difference, lower);
    difference.insert(difference.end(), {PLUS, INTEGER4_CONSTANT_TOKEN, 1});
  }
  if (DRIVER.CHECK_LEVEL == 0) return variable_quantity(assignment(difference));
  std::vector<Word> arguments = difference;
  // The value, the limit 0 and the error code are three arguments in one flat token list, because
  // intrinsic_of puts its brackets around a single list. The checked call answers the extent that
  // is assigned.
  arguments.insert(arguments.end(), {COMMA, INTEGER4_CONSTANT_TOKEN, 0, COMMA});
  const std::vector<Word> code = intrinsic_of("INTS@", {INTEGER4_CONSTANT_TOKEN, EXTENT_FAILURE_CODE});
  arguments.insert(arguments.end(), code.begin(), code.end());
  return variable_quantity(assignment(intrinsic_of("CHKGT@", arguments)));
}

// -(l1 + l2 * e1 + l3 * e1 * e2 ...), the constant terms folded into one.
Quantity zero_offset_quantity(const std::vector<Quantity>& lower, const std::vector<Quantity>& extents) {
  std::vector<Word> sum;
  std::int64_t constant = 0;
  // Term k multiplies its lower bound by the k extents before it, so the last extent plays no
  // part. Bounds (0:9, 2:5) give 0 + 2 * 10 and the offset -20. For (n, m) with lower bounds 1 the
  // sum is n + 1, so the offset is -(n + 1) and element (1, 1) lands at 0.
  for (std::size_t k = 0; k < lower.size(); ++k) {
    std::vector<Quantity> factors = {lower[k]};
    factors.insert(factors.end(), extents.begin(), extents.begin() + static_cast<std::ptrdiff_t>(std::min(k, extents.size())));
    std::vector<Word> term;
    std::int64_t folded = 1;
    if (!product_tokens(factors, term, folded)) {
      // A term without variables, or one with a zero factor, is wholly contained in folded and
      // adds no tokens.
      constant += folded;
      continue;
    }
    if (!sum.empty()) sum.push_back(PLUS);
    sum.insert(sum.end(), term.begin(), term.end());
  }
  if (sum.empty()) return constant_quantity(-constant);
  // The constant is added inside the brackets, so the minus sign in front applies to it as well.
  if (constant != 0) sum.insert(sum.end(), {PLUS, INTEGER4_CONSTANT_TOKEN, static_cast<Word>(constant)});
  std::vector<Word> negated = {MINUS, LEFT_BRACKET};
  negated.insert(negated.end(), sum.begin(), sum.end());
  negated.push_back(RIGHT_BRACKET);
  return variable_quantity(assignment(negated));
}

// ---- Laying a descriptor out ------------------------------------------------------------------------

// The words of one descriptor from its lowest statement slot up to D + 2n,
// and where D lies among them.
struct DescriptorBlock {
  std::vector<Word> words;
  std::int32_t d_offset = 0;
};

class DescriptorLayout {
 public:
  // Below D lie D - 1, n extents, five further words and, if wanted, n strides; the first
  // statement slot follows at distance 7 + n, or 7 + 2n. The class must be created after the last
  // statement is made, since it copies the list at this moment.
  DescriptorLayout(std::int32_t n, bool strides) : first_slot_distance_(7 + n + (strides ? n : 0)) {
    for (std::int32_t s : statements_used)
      if (std::find(slots_.begin(), slots_.end(), s) == slots_.end()) slots_.push_back(s);
  }
  // The word of a quantity: a constant's value index, or the reference to
  // its statement's slot.
  Word word(const Quantity& q) const {
    if (q.constant) return value_index(q.value);
    const auto slot = std::find(slots_.begin(), slots_.end(), q.statement) - slots_.begin();
    // A variable is coded as ASSUMED_BOUND plus the distance of its slot below D. With n = 2 and
    // no strides the first statement has distance 9 and the second 10. The quantity's statement
    // must be among the slots, or the distance would point at the closing 0.
    return ASSUMED_BOUND + first_slot_distance_ + static_cast<std::int32_t>(slot);
  }
  DescriptorBlock block(const std::vector<Word>& below_d, const std::vector<Word>& from_d) const {
    DescriptorBlock result;
    result.words.push_back(0);
    // Slots are written in reverse because they are read downward from D: the first statement to
    // run has the highest address, and the 0 written first ends the walk.
    for (auto slot = slots_.rbegin(); slot != slots_.rend(); ++slot) result.words.push_back(*slot);
    result.words.insert(result.words.end(), below_d.begin(), below_d.end());
    // Distance 0 tells CHAIN_DESCRIPTOR_STATEMENTS that the descriptor needs no statements.
    result.words.push_back(slots_.empty() ? 0 : first_slot_distance_);  // D - 1
    result.d_offset = static_cast<std::int32_t>(result.words.size());
    result.words.insert(result.words.end(), from_d.begin(), from_d.end());
    return result;
  }

 private:
  std::int32_t first_slot_distance_;
  std::vector<std::int32_t> slots_;
};

// An identical descriptor of the unit is shared; otherwise the block goes
// into the pool behind its header words (the link to the next block of its
// bucket, D, the length). Answers D.
std::int32_t place_descriptor(const DescriptorBlock& block, std::int32_t n) {
  const auto length = static_cast<std::int32_t>(block.words.size()) + HEADER_WORDS;
  Word hash = 0;
  // The hash covers the dimension count and bounds from D to D + 2n, while the comparison below
  // covers the whole block. Arrays with equal bounds but other differing words meet in one bucket
  // and stay separate.
  for (std::int32_t i = 0; i <= 2 * n; ++i) hash += block.words[static_cast<std::size_t>(block.d_offset + i)] & 0x7F;
  auto& bucket = STMT.DESCRIPTOR_BUCKETS[static_cast<std::size_t>(hash % DESCRIPTOR_BUCKET_COUNT + 1)];
  for (std::int32_t base = bucket; base != 0; base = static_cast<std::int32_t>(CONSTANT_POOL[base])) {
    const auto other_d = static_cast<std::int32_t>(CONSTANT_POOL[base + 1]);
    const auto other_length = static_cast<std::int32_t>(CONSTANT_POOL[base + 2]);
    // The stored length includes the three header words, so a 0 here means that the pool or the
    // chain is damaged.
    if (other_length == 0) REPORT_FATAL(POINTER_ERROR);
    // The position of D within the block must match too. A descriptor whose mark word was already
    // set to a nonzero value no longer equals a new block, which holds 0 there, and so is not
    // shared.
    if (other_length == length && other_d - base - HEADER_WORDS == block.d_offset &&
        std::equal(block.words.begin(), block.words.end(), &CONSTANT_POOL[base + HEADER_WORDS]))
      return other_d;
  }
  const std::int32_t base = RESERVE_CONSTANT_TOP(length);
  CONSTANT_POOL[base] = bucket;
  CONSTANT_POOL[base + 1] = base + HEADER_WORDS + block.d_offset;
  CONSTANT_POOL[base + 2] = length;
  std::copy(block.words.begin(), block.words.end(), &CONSTANT_POOL[base + HEADER_WORDS]);
  // The new block becomes the head of its bucket; its first word already holds the old head.
  bucket = base;
  return base + HEADER_WORDS + block.d_offset;
}

// Adjustable bounds outside a subprogram's dummy arrays are made constant:
// the uppers 10, the lowers 1.
std::vector<DeclaredDimension> refuse_adjustable(SYMBOL_ENTRY& array, std::vector<DeclaredDimension> dimensions) {
  for (DeclaredDimension& dimension : dimensions) {
    if (dimension.lower.kind != DeclaredBound::CONSTANT) dimension.lower = {DeclaredBound::CONSTANT, 1, 0, 0};
    if (dimension.upper.kind != DeclaredBound::CONSTANT)
      dimension.upper = {DeclaredBound::CONSTANT, REFUSED_UPPER_BOUND, 0, 0};
    // The replacement can turn the bounds round: (20:n) becomes 20:10 and is then corrected to
    // 20:20, one element.
    if (dimension.upper.value < dimension.lower.value) dimension.upper.value = dimension.lower.value;
  }
  array.H3A |= H3A_BOUNDS_REPLACED;
  // An assumed upper bound was replaced like other non-constant ones, so the array no longer
  // counts as assumed-size.
  array.H3A &= ~H3A_ASSUMED_SIZE;
  return dimensions;
}

bool is_adjustable(const std::vector<DeclaredDimension>& dimensions) {
  return std::any_of(dimensions.begin(), dimensions.end(), [](const DeclaredDimension& dimension) {
    // An assumed upper bound is not constant, so an array declared with one counts as adjustable
    // as well.
    return dimension.lower.kind != DeclaredBound::CONSTANT || dimension.upper.kind != DeclaredBound::CONSTANT;
  });
}

// Whether the constant part of an array's size passes 32 bits.
bool too_big(const std::vector<DeclaredDimension>& dimensions, const SYMBOL_ENTRY& array) {
  // A length word below 1 counts as 1, which leaves the limit test to the extents.
  std::int64_t size = std::max<std::int64_t>(SYMBOL_LENGTH_WORD(array), 1);
  for (const DeclaredDimension& dimension : dimensions) {
    if (dimension.upper.kind != DeclaredBound::CONSTANT || dimension.lower.kind != DeclaredBound::CONSTANT)
      continue;
    // Testing after each factor keeps the 64-bit product from growing unchecked. Elements of 8
    // bytes in 20000 by 20000 give 160000 and then 3200000000, which passes 2147483647.
    size *= static_cast<std::int64_t>(dimension.upper.value) - dimension.lower.value + 1;
    if (size > std::numeric_limits<std::int32_t>::max()) return true;
  }
  return false;
}

// The run-time check of a dummy array's size against what the caller
// passed; for an assumed-size array it also sets the element count v and
// the last upper bound h, and answers the record that names h.
std::int32_t check_call(SYMBOL_ENTRY& array, const std::vector<Quantity>& lower, const std::vector<Quantity>& extents,
                        const Quantity& count, bool assumed, SYMBOL_ENTRY*& count_variable) {
  // The lookup leaves its result in CURRENT_SYMBOL, so that must be picked up before another
  // lookup replaces it.
  LOOKUP_NUMBERED_ENTRY(WORD_OF(&array), ALTERNATE_ADDRESS_KIND);
  SYMBOL_ENTRY* shadow = DRIVER.CURRENT_SYMBOL;
  shadow->H3 = LOCAL_USAGE | I4TYPE << TYPE_SHIFT;
  shadow->CHLEN = TYPE_BYTE_SIZE(I4TYPE);
  const std::vector<Word> array_name = name_tokens(&array);
  // With every extent known, the count is passed for checking and nothing comes back, so 0 says
  // that no record names an upper bound.
  if (!assumed) {
    call_statement("ARR1@", {array_name, intrinsic_of("INTL@", quantity_tokens(count)), name_tokens(shadow),
                             intrinsic_of("ELMNT@", array_name), intrinsic_of("ENTPT@", array_name)});
    return 0;
  }
  // Any assignment for this product is recorded before the call that reads it. For dimensions (n,
  // *) it is the extent n alone.
  const Quantity others = product(extents);
  SYMBOL_ENTRY* v = new_hidden_variable();
  SYMBOL_ENTRY* h = new_hidden_variable();
  call_statement(DRIVER.CHECK_LEVEL == 1 ? "ARR3@" : "ARR2@",
                 {array_name, intrinsic_of("INTL@", quantity_tokens(others)), name_tokens(shadow),
                  intrinsic_of("ELMNT@", array_name), intrinsic_of("INTL@", quantity_tokens(lower.back())),
                  name_tokens(v), name_tokens(h), intrinsic_of("ENTPT@", array_name)});
  count_variable = v;
  // This record gives h a slot that the last upper bound can refer to. Its mark keeps it out of
  // the chain of executed statements, since h gets its value from the call.
  return store_statement(name_tokens(h), NAMES_ONLY_MARK, 0);
}

std::int32_t build(SYMBOL_ENTRY& array, const std::vector<DeclaredDimension>& dimensions, bool adjustable) {
  const auto n = static_cast<std::int32_t>(dimensions.size());
  const bool assumed = dimensions.back().upper.kind == DeclaredBound::ASSUMED;
  const bool strides = DRIVER.DEBUG_INFO_FLAG && (adjustable || SYMBOL_LENGTH_WORD(array) == ASSUMED_LENGTH_CHLEN);
  // The list belongs to one descriptor; statements left from an earlier array would otherwise gain
  // slots in this one.
  statements_used.clear();

  std::vector<Quantity> lower, upper, extents;
  for (const DeclaredDimension& dimension : dimensions) {
    lower.push_back(bound_quantity(dimension.lower));
    upper.push_back(dimension.upper.kind == DeclaredBound::ASSUMED ? Quantity{} : bound_quantity(dimension.upper));
  }
  // For (n, *) this is 1: the last dimension has a lower bound but no extent.
  const std::int32_t known = assumed ? n - 1 : n;  // the dimensions with an extent
  for (std::int32_t k = 0; k < known; ++k)
    extents.push_back(extent_quantity(lower[static_cast<std::size_t>(k)], upper[static_cast<std::size_t>(k)]));
  const Quantity count = assumed ? Quantity{} : product(extents);
  // An assumed-size array has no count variable unless check_call supplies one below.
  SYMBOL_ENTRY* count_variable = assumed || count.constant ? nullptr : assigned_variable(count.statement);
  const Quantity zero_offset = zero_offset_quantity(lower, extents);
  std::int32_t names_upper = 0;
  if (DRIVER.CHECK_LEVEL > 0 && SYMBOL_USAGE(array) == DUMMY_ARGUMENT_USAGE)
    names_upper = check_call(array, lower, extents, count, assumed, count_variable);
  SYMBOL_ENTRY* limit_variable = nullptr;
  // This must come after check_call, because for an assumed-size array the count variable is set
  // by the call and the statement order is the running order.
  if (DRIVER.CHECK_LEVEL == 1 && count_variable) {
    std::vector<Word> less_one = name_tokens(count_variable);
    less_one.insert(less_one.end(), {MINUS, INTEGER4_CONSTANT_TOKEN, 1});
    limit_variable = assigned_variable(assignment(less_one));
  }
  std::vector<Quantity> stride_quantities;
  if (strides) {
    Quantity element_length = constant_quantity(SYMBOL_LENGTH_WORD(array));
    if (SYMBOL_LENGTH_WORD(array) == ASSUMED_LENGTH_CHLEN)
      element_length = variable_quantity(assignment(intrinsic_of("ELMNT@", name_tokens(&array))));
    std::vector<Quantity> factors = {element_length};
    for (std::int32_t k = 0; k < n; ++k) {
      // Stride k is the element length times the extents before dimension k. Elements of 4 bytes
      // in (n, m) give strides 4 and n * 4; the first is constant and is stored below as 0.
      stride_quantities.push_back(product(factors));
      if (k < known) factors.push_back(extents[static_cast<std::size_t>(k)]);
    }
  }

  // No new statement may be made from here on, as the layout has fixed the slots.
  const DescriptorLayout layout(n, strides);
  std::vector<Word> from_d = {n};
  // Dimensions are stored last to first, the upper bound before the lower. With n = 2, D + 1 and D
  // + 2 belong to dimension 2, D + 3 and D + 4 to dimension 1; the bound functions below depend on
  // this order.
  for (std::int32_t k = n - 1; k >= 0; --k) {
    const bool star = assumed && k == n - 1;
    // With a names-only record the assumed bound refers to h through its slot; without one the
    // bare ASSUMED_BOUND marks it as unknown.
    from_d.push_back(star ? (names_upper ? layout.word(variable_quantity(names_upper)) : ASSUMED_BOUND)
                          : layout.word(upper[static_cast<std::size_t>(k)]));
    from_d.push_back(layout.word(lower[static_cast<std::size_t>(k)]));
  }
  std::vector<Word> below_d;  // from D - 6 - n less the strides up to D - 2
  // Counting down puts the first stride nearest D, at D - 7 - n, and later ones below it.
  for (std::int32_t k = static_cast<std::int32_t>(stride_quantities.size()) - 1; k >= 0; --k) {
    const Quantity& stride = stride_quantities[static_cast<std::size_t>(k)];
    below_d.push_back(stride.constant ? 0 : layout.word(stride));
  }
  below_d.push_back(WORD_OF(limit_variable));                                 // D - 6 - n
  below_d.push_back(WORD_OF(count_variable));                                 // D - 5 - n
  below_d.push_back(assumed ? 0 : layout.word(count));                        // D - 4 - n
  below_d.push_back(0);                                                       // D - 3 - n, the mark
  below_d.push_back(layout.word(zero_offset));                                // D - 2 - n
  for (std::int32_t k = n; k >= 1; --k)                                       // D - 1 - k
    below_d.push_back(k <= known ? layout.word(extents[static_cast<std::size_t>(k - 1)]) : ASSUMED_BOUND);
  return place_descriptor(layout.block(below_d, from_d), n);
}

}  // namespace

void BUILD_ARRAY_DESCRIPTOR(SYMBOL_ENTRY& array, const std::vector<DeclaredDimension>& written) {
  // The bounds are changed on a copy, so the caller's list stays as written. It must hold at least
  // one dimension, because the last one is read at once.
  std::vector<DeclaredDimension> dimensions = written;
  const bool assumed = dimensions.back().upper.kind == DeclaredBound::ASSUMED;
  if (assumed) array.H3A |= H3A_ASSUMED_SIZE;
  bool adjustable = is_adjustable(dimensions);
  if (adjustable) {
    const std::uint32_t usage = SYMBOL_USAGE(array);
    if (DRIVER.MAIN_UNIT_FLAG || DRIVER.BLOCK_DATA_FLAG) {
      REPORT_FOR(&array, ADJUSTABLE_IN_MAIN);
      dimensions = refuse_adjustable(array, dimensions);
      // The replaced bounds are constant, so build must no longer treat the array as adjustable
      // when it decides on strides.
      adjustable = false;
    } else if (usage == LOCAL_USAGE || usage == DUMMY_ARGUMENT_USAGE) {
      // Adjustable bounds turn an array of local usage into a dummy argument, so build also
      // applies the run-time size check to it.
      SET_USAGE(array, DUMMY_ARGUMENT_USAGE);
      array.H3 |= H3_DEFINED_OUTSIDE;
    } else {
      // No entry point passes the bounds of anything but a dummy array.
      REPORT_FOR(&array, NOT_ADJUSTABLE);
      dimensions = refuse_adjustable(array, dimensions);
      adjustable = false;
    }
  }
  // Refused bounds have been replaced by now, so the values tested are those that build will use.
  if (too_big(dimensions, array)) {
    REPORT_FOR(&array, TOO_BIG);
    for (DeclaredDimension& dimension : dimensions)
      if (dimension.upper.kind == DeclaredBound::CONSTANT && dimension.lower.kind == DeclaredBound::CONSTANT)
        dimension.upper.value = dimension.lower.value;
  }
  array.H4 = build(array, dimensions, adjustable);
  array.H3A |= H3A_ARRAY;
}

std::int32_t DESCRIPTOR_DIMENSIONS(std::int32_t d) { return static_cast<std::int32_t>(CONSTANT_POOL[d]); }

// Words from 1 to the table size are value indexes. ASSUMED_BOUND and the slot references built on
// it must lie outside that range for this test to tell them apart. On false, value is unchanged.
bool CONSTANT_BOUND_VALUE(std::int32_t word, std::int32_t& value) {
  if (word <= 0 || word > INTEGER_VALUE_TABLE_SIZE) return false;
  value = EXPR.INTEGER_VALUE_TABLE[static_cast<std::size_t>(word)];
  return true;
}

// Dimensions k count from 1. With n = 2 the lower bound of dimension 2 is at D + 2 and that of
// dimension 1 at D + 4; the upper bound lies one word before each.
std::int32_t LOWER_BOUND_WORD(std::int32_t d, std::int32_t k) {
  return static_cast<std::int32_t>(CONSTANT_POOL[d + 2 * (DESCRIPTOR_DIMENSIONS(d) - k + 1)]);
}
std::int32_t UPPER_BOUND_WORD(std::int32_t d, std::int32_t k) {
  return static_cast<std::int32_t>(CONSTANT_POOL[d + 2 * (DESCRIPTOR_DIMENSIONS(d) - k + 1) - 1]);
}
// Extents run downward from D - 2 for dimension 1. The last one of an assumed-size array reads as
// ASSUMED_BOUND.
std::int32_t EXTENT_WORD(std::int32_t d, std::int32_t k) { return static_cast<std::int32_t>(CONSTANT_POOL[d - 1 - k]); }

// Anything but an array with a descriptor counts as one element. An answer of 0 covers a count
// known only at run time and an assumed-size array, whose count word is 0.
std::int32_t ELEMENT_COUNT(const SYMBOL_ENTRY& entry) {
  if (!IS_ARRAY(entry) || entry.H4 == 0) return 1;
  const auto d = static_cast<std::int32_t>(entry.H4);
  std::int32_t count = 0;
  return CONSTANT_BOUND_VALUE(static_cast<std::int32_t>(CONSTANT_POOL[d - 4 - DESCRIPTOR_DIMENSIONS(d)]), count) ? count : 0;
}

std::int32_t CHAIN_DESCRIPTOR_STATEMENTS(const SYMBOL_ENTRY& array, std::int32_t mark, std::int32_t& first,
                                         std::int32_t last) {
  const auto d = static_cast<std::int32_t>(array.H4);
  const std::int32_t n = DESCRIPTOR_DIMENSIONS(d);
  Word& descriptor_mark = CONSTANT_POOL[d - 3 - n];
  const auto distance = static_cast<std::int32_t>(CONSTANT_POOL[d - 1]);
  // The mark identifies one chaining pass, so arrays that share a descriptor add its statements
  // once. It must not be 0, since new descriptors and statements carry 0 and would be taken as
  // already chained.
  if (descriptor_mark == mark || distance == 0) return last;
  descriptor_mark = mark;
  for (std::int32_t slot = d - distance; CONSTANT_POOL[slot] != 0; --slot) {
    const auto s = static_cast<std::int32_t>(CONSTANT_POOL[slot]);
    Word& statement_mark = CONSTANT_POOL[s - 2];
    // A statement shared with another array's descriptor may already be in this chain; linking it
    // again would break the order or close a loop.
    if (statement_mark == mark || statement_mark == NAMES_ONLY_MARK) continue;
    statement_mark = mark;
    const auto chain_word = static_cast<std::int32_t>(CONSTANT_POOL[s - 1]);
    // The chain word can still hold a link from an earlier pass, so it is cleared to end the chain
    // here.
    CONSTANT_POOL[chain_word] = 0;
    // Word last - 1 holds the position of the previous statement's chain word, hence the double
    // indexing. A last of 0 means an empty chain, and then first is set. The caller passes the
    // answered last to the next array to continue the chain.
    if (last != 0) CONSTANT_POOL[CONSTANT_POOL[last - 1]] = s;
    else first = s;
    last = s;
  }
  return last;
}

}  // namespace korvo
