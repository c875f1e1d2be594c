/*
 * Turns gathered messages, or one malformed-input detail, into a thrown LinkError.
 */
#include "diagnostics.h"

namespace klink {

void ErrorList::raise_if_any() const {
  if (messages_.empty()) return;
  std::string text;
  for (const std::string& message : messages_) {
    // Separators go only between messages, so none is added after the last.
    if (!text.empty()) text += '\n';
    text += message;
  }
  throw LinkError(text);
}

void fail_malformed(std::string_view file, std::string_view kind, std::string_view detail) {
  throw LinkError(std::string(file) + ": malformed " + std::string(kind) + ": " + std::string(detail));
}

}  // namespace klink
