// Builds fixed-form Fortran statements item by item: a statement begins in
// column 7, items are joined by commas, and a line that would pass column 72
// goes on with a continuation line ("     +" in columns 1 to 6). Nothing is
// ever cut: a text too long even for a fresh continuation line runs on over
// further continuation lines, which fixed form joins without a gap.
#pragma once

#include <string>
#include <string_view>

#include "platform/files.h"

namespace blkgen {

class StatementWriter {
 public:
  explicit StatementWriter(platform::Unit unit) : unit_(unit) {}

  // Start a statement with `text` (a keyword, a type or "PARAMETER("); a
  // pending statement is written out first.
  void begin(std::string_view text);
  // Add the next item: the first one and ")" directly, any other after a ','.
  void add(std::string_view item);
  // Write out the pending statement.
  void end();

 private:
  void write_line();
  void spill_past_last_column();

  platform::Unit unit_;
  std::string line_;  // the line being built; empty when none is pending
  bool first_item_ = false;
};

}  // namespace blkgen
