// Stand-ins for the instruction emission and object output until they are
// built. A routine whose job is to produce something reports that it is not
// built yet; one that only resets state does nothing.
#include "compiler/emit/placeholders.h"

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

}  // namespace korvo
