// Stand-ins for the instruction emission and object output until they are
// built. A routine whose job is to produce something reports that it is not
// built yet; one that only resets state does nothing.
#include "compiler/emit/placeholders.h"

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

std::string EXTERNAL_NAME_TEXT(const SYMBOL_ENTRY&) { NOT_YET_BUILT("EXTERNAL_NAME_TEXT"); }
std::string EXTERNAL_NAME_LOWER(const SYMBOL_ENTRY&) { NOT_YET_BUILT("EXTERNAL_NAME_LOWER"); }

void EXTERN_SYMBOL_FROM_TEXT(std::string_view, std::int32_t, COFF_SYMBOL*&, std::int32_t&) {
  NOT_YET_BUILT("EXTERN_SYMBOL_FROM_TEXT");
}

void PEEPHOLE_OPTIMISER(std::int32_t, std::int32_t) { NOT_YET_BUILT("PEEPHOLE_OPTIMISER"); }

void ADD_COFF_SYMBOL(std::string_view, std::int32_t, COFF_SYMBOL*&, std::int32_t&, bool) {
  NOT_YET_BUILT("ADD_COFF_SYMBOL");
}
COFF_SYMBOL& DEFINED_COFF_SYMBOL(std::int32_t) { NOT_YET_BUILT("DEFINED_COFF_SYMBOL"); }
std::int32_t DEFINED_SYMBOL_COUNT() { NOT_YET_BUILT("DEFINED_SYMBOL_COUNT"); }
std::string DECORATE_EXTERNAL_NAME(std::string_view, bool) { NOT_YET_BUILT("DECORATE_EXTERNAL_NAME"); }
void EXTERN_SYMBOL_FOR_ENTRY(std::string_view, COFF_SYMBOL*&, const SYMBOL_ENTRY*, std::int32_t&) {
  NOT_YET_BUILT("EXTERN_SYMBOL_FOR_ENTRY");
}
void COMMON_SYMBOL_FROM_TEXT(std::string_view, COFF_SYMBOL*&, std::int32_t&) {
  NOT_YET_BUILT("COMMON_SYMBOL_FROM_TEXT");
}
void WRITE_DEBUG_SYMBOLS(SYMBOL_ENTRY* const*, std::int32_t) { NOT_YET_BUILT("WRITE_DEBUG_SYMBOLS"); }
void DEBUG_SYMBOL_FOR_ITEM(SYMBOL_ENTRY&) { NOT_YET_BUILT("DEBUG_SYMBOL_FOR_ITEM"); }

}  // namespace korvo
