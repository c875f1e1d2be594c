/*
 * Finds or makes the record of an external name in a hash table of chains, and leaves the result
 * in DRIVER for the caller.
 */
#include "compiler/driver/external_names.h"

#include <cstring>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/symbol_table.h"

namespace korvo {

void LOOKUP_EXTERNAL_NAME(std::string_view text) {
  text = text.substr(0, EXTERNAL_NAME_LENGTH);
  // For a text of blanks the search gives npos, and npos + 1 wraps to 0, so the key is empty.
  text = text.substr(0, text.find_last_not_of(' ') + 1);
  EXTERNAL_NAME_RECORD*& head = DRIVER.EXTERNAL_NAME_TABLE[NAME_HASH(text)];
  for (EXTERNAL_NAME_RECORD* record = head; record; record = record->LINK) {
    if (static_cast<std::size_t>(record->KEY_LENGTH) == text.size() &&
        std::memcmp(record->KEY, text.data(), text.size()) == 0) {
      DRIVER.CURRENT_EXTERNAL_NAME = record;
      DRIVER.EXTERNAL_NAME_WAS_NEW = 0;
      return;
    }
  }
  auto* record = NEW_RECORD<EXTERNAL_NAME_RECORD>(DRIVER.RUN_POOL);
  *record = {};
  std::memcpy(record->KEY, text.data(), text.size());
  record->KEY_LENGTH = static_cast<std::int32_t>(text.size());
  // A new record goes to the head of its chain; head refers to the table slot itself, so assigning
  // it updates the table.
  record->LINK = head;
  head = record;
  DRIVER.CURRENT_EXTERNAL_NAME = record;
  DRIVER.EXTERNAL_NAME_WAS_NEW = 1;
}

void CLEAR_EXTERNAL_NAME_TABLE() {
  // Just the pointers are dropped; the records belong to the run pool.
  DRIVER.EXTERNAL_NAME_TABLE.fill(nullptr);
  DRIVER.CURRENT_EXTERNAL_NAME = nullptr;
  DRIVER.EXTERNAL_NAME_WAS_NEW = 0;
}

}  // namespace korvo
