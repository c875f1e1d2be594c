/*
 * Keeps a single pending line in line_ and writes it when the next item does not fit, when another
 * statement begins or at end(), so the last statement is lost unless end() is called.
 */
#include "statement_writer.h"

#include "common/tool_files.h"
#include "platform/text.h"

namespace blkgen {
namespace {
constexpr std::size_t LAST_COLUMN = 72;
constexpr std::string_view STATEMENT_START = "      ";
constexpr std::string_view CONTINUATION_START = "     +";
}  // namespace

void StatementWriter::begin(std::string_view text) {
  end();
  line_ = platform::CONCAT({STATEMENT_START, text});
  spill_past_last_column();
  line_.resize(platform::TRIM_TRAILING(line_).size());
  // A blank separates the keyword from the first item, except after '('.
  if (!line_.ends_with('(')) line_ += ' ';
  first_item_ = true;
}

void StatementWriter::add(std::string_view item) {
  item = platform::TRIM_TRAILING(item);
  // The extra 1 reserves room for the comma: after 60 characters an item of 11 still fits, one of
  // 12 moves to a continuation line.
  if (line_.size() + item.size() + 1 > LAST_COLUMN) {
    write_line();
    line_ = CONTINUATION_START;
  }
  if (!first_item_ && item != ")") line_ += ',';
  line_ += item;
  first_item_ = false;
  spill_past_last_column();
}

void StatementWriter::end() {
  if (!line_.empty()) write_line();
}

void StatementWriter::write_line() {
  tools::write_record(unit_, platform::TRIM_TRAILING(line_), "Writing destination file");
  line_.clear();
}

void StatementWriter::spill_past_last_column() {
  // Each pass moves 66 characters net, so it terminates: 150 characters become lines of 72 and 72,
  // with 18 left pending.
  while (line_.size() > LAST_COLUMN) {
    std::string rest = line_.substr(LAST_COLUMN);
    line_.resize(LAST_COLUMN);
    write_line();
    line_ = platform::CONCAT({CONTINUATION_START, rest});
  }
}

}  // namespace blkgen
