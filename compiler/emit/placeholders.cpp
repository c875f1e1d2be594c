// Stand-ins for the instruction emission and object output until they are
// built. A routine whose job is to produce something reports that it is not
// built yet; one that only resets state does nothing.
#include "compiler/emit/placeholders.h"

#include <deque>

#include "compiler/driver/placeholders.h"
#include "compiler/driver/reporter.h"
#include "compiler/emit/object_output.h"
#include "compiler/emit/relocations.h"

namespace korvo {

// Of the object's tables, only the relocation lists exist yet.
void RESET_OBJECT_TABLES() { RESET_RELOCATIONS(); }
void flush() { NOT_YET_BUILT("flush"); }

std::int32_t MAKE_LIBRARY(const std::vector<std::string>&, const std::string&) {
  NOT_YET_BUILT("MAKE_LIBRARY");
}

void QUEUE_INSTRUCTION(std::int32_t, std::int32_t, SYMBOL_ENTRY*, std::int32_t, std::int32_t) {
  NOT_YET_BUILT("QUEUE_INSTRUCTION");
}

// A watching test is given the name as stored (lower case from the second).
std::string EXTERNAL_NAME_TEXT(const SYMBOL_ENTRY& entry) {
  STAND_IN("EXTERNAL_NAME_TEXT");
  std::string name;
  for (const char* c = SYMBOL_NAME_TEXT(entry); *c != ' '; ++c) name += *c;
  return name;
}

std::string EXTERNAL_NAME_LOWER(const SYMBOL_ENTRY& entry) {
  STAND_IN("EXTERNAL_NAME_LOWER");
  std::string name;
  for (const char* c = SYMBOL_NAME_TEXT(entry); *c != ' '; ++c)
    name += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
  return name;
}

// A watching test is given no symbol.
void EXTERN_SYMBOL_FROM_TEXT(std::string_view text, std::int32_t, COFF_SYMBOL*&, std::int32_t&) {
  STAND_IN("EXTERN_SYMBOL_FROM_TEXT", text);
}

void EXTERN_SYMBOL_FOR_ENTRY(std::string_view text, COFF_SYMBOL*&, SYMBOL_ENTRY*, std::int32_t&) {
  STAND_IN("EXTERN_SYMBOL_FOR_ENTRY", text);
}

void NEW_LINE_NUMBER(std::int32_t code_offset, std::uint16_t line) {
  STAND_IN("NEW_LINE_NUMBER", std::to_string(code_offset) + "," + std::to_string(line));
}

void INLINE_ASSEMBLER() { STAND_IN("INLINE_ASSEMBLER"); }

void COMMON_SYMBOL_FROM_TEXT(std::string_view text, COFF_SYMBOL*&, std::int32_t&) {
  STAND_IN("COMMON_SYMBOL_FROM_TEXT", text);
}

std::string DECORATE_EXTERNAL_NAME(std::string_view name, bool no_trailing_underscore) {
  STAND_IN("DECORATE_EXTERNAL_NAME", name);
  std::string decorated = "_" + std::string(name);
  if (!no_trailing_underscore) decorated += "_";
  return decorated;
}

// A watching test is given scratch symbols that stay where they are.
void ADD_COFF_SYMBOL(std::string_view text, std::int32_t auxiliary_count, COFF_SYMBOL*& symbol,
                     std::int32_t& index, bool underscore) {
  static std::deque<COFF_SYMBOL> scratch;
  const std::string name = (underscore ? "_" : "") + std::string(text);
  index = static_cast<std::int32_t>(STAND_IN("ADD_COFF_SYMBOL", name + "," + std::to_string(auxiliary_count)));
  for (std::int32_t i = 0; i <= auxiliary_count; ++i) scratch.emplace_back();
  symbol = &scratch[scratch.size() - 1 - static_cast<std::size_t>(auxiliary_count)];
}

void WRITE_DEBUG_SYMBOLS(std::span<SYMBOL_ENTRY* const>) { STAND_IN("WRITE_DEBUG_SYMBOLS"); }

COFF_SYMBOL* DEBUG_SYMBOL_FOR_ITEM(SYMBOL_ENTRY& entry) {
  STAND_IN("DEBUG_SYMBOL_FOR_ITEM", EXTERNAL_NAME_TEXT(entry));
  return nullptr;
}

void PEEPHOLE_OPTIMISER(std::int32_t, std::int32_t) { STAND_IN("PEEPHOLE_OPTIMISER"); }

}  // namespace korvo
