// The external-name table: the text of every external name that the object
// writer has entered in the current object, mapped to its record, so that
// each external gets one object-file symbol. Records live in the run pool;
// the table is emptied with it each time an object has been written.
#pragma once

#include <cstdint>
#include <string_view>

#include "compiler/emit/coff_records.h"

namespace korvo {

// Room for the longest name the object writer forms: "_", a declared name
// of 40 characters and the STDCALL byte count.
inline constexpr std::size_t EXTERNAL_NAME_LENGTH = 64;

struct EXTERNAL_NAME_RECORD {
  EXTERNAL_NAME_RECORD* LINK;  // the next record of the chain
  // The name as looked up, without trailing blanks.
  char KEY[EXTERNAL_NAME_LENGTH];
  std::int32_t KEY_LENGTH;
  // Kept by the object writer for the name's symbol.
  COFF_SYMBOL* CURRENT_SYMBOL;  // the symbol that uses of the name now refer to
  const char* NAME_TEXT;        // where the symbol's name lies
  std::int32_t CURRENT_INDEX;   // its provisional index
  std::int32_t SIZE;            // -1 when made; a COMMON block's largest size
  std::int32_t TAG_INDEX;       // a COMMON block's debug tag symbol
  std::int32_t FIRST_INDEX;     // the symbol made when the name was first met
  COFF_SYMBOL* FIRST_SYMBOL;
};

// Finds or makes the record of a name (at most 64 characters count,
// trailing blanks dropped): CURRENT_EXTERNAL_NAME and EXTERNAL_NAME_WAS_NEW.
// The caller fills a new record.
void LOOKUP_EXTERNAL_NAME(std::string_view text);
void CLEAR_EXTERNAL_NAME_TABLE();

}  // namespace korvo
