/*
 * Reads the description line by line from the top of a stack of open units, so an included file is
 * read to its end before its includer goes on. Each line either opens an include, changes the
 * section, is copied to an output at once, or is split into an Item. Section and line count belong
 * to the reader, not to a file: a section word inside an include still holds after returning from
 * it. The copy targets must be open before reading starts, while items and blocks are handed over
 * only at the end.
 */
#include "description.h"

#include <algorithm>

#include "common/tool_files.h"
#include "platform/console.h"
#include "platform/program_control.h"
#include "platform/text.h"

namespace blkgen {
namespace {

enum class Section { Variables, Top, Bottom };

constexpr std::string_view INCLUDE_WORD = "#INCLUDE";
constexpr std::string_view COMMENT_START = "/*";

// The next blank-separated word of `line` from `position`, which then
// stands just after it. False when only blanks are left.
bool next_item(std::string_view line, std::size_t& position, std::string& item) {
  std::size_t start = line.find_first_not_of(' ', position);
  if (start == std::string_view::npos) {
    position = line.size();
    return false;
  }
  std::size_t stop = std::min(line.find(' ', start), line.size());
  item.assign(line.substr(start, stop - start));
  position = stop;
  return true;
}

// A block word is /NAME/; // is blank COMMON.
bool is_block_word(std::string_view word) {
  // The first slash after index 0 must also be the last character: /BLK/ and // pass, /A/B/ and a
  // lone / do not. The leading slash itself is tested by in_block() before the call.
  return word.size() >= 2 && word.back() == '/' && word.find('/', 1) == word.size() - 1;
}

class DescriptionReader {
 public:
  DescriptionReader(platform::Unit unit, const CopyTargets& targets) : targets_(targets) {
    units_.push_back(unit);
  }

  Description read() {
    std::string line;
    while (!units_.empty()) {
      if (platform::READFA(units_.back(), line) < 0) {
        end_of_file();
        continue;
      }
      // Tested before the section is considered, so an include also works among .TOP and .BOTTOM
      // lines.
      if (line.starts_with(INCLUDE_WORD)) {
        include(platform::TRIM_TRAILING(platform::TRIM(std::string_view(line).substr(INCLUDE_WORD.size()))));
        continue;
      }
      ++line_count_;
      if (line.starts_with(COMMENT_START) || platform::TRIM_TRAILING(line).empty()) continue;
      line.resize(std::min(line.find(COMMENT_START), line.size()));
      take_line(platform::TRIM_TRAILING(line));
    }
    // The result is moved out, so a reader serves for one call only.
    return std::move(description_);
  }

 private:
  // The description file itself stays open; its caller closes it.
  void end_of_file() {
    if (units_.size() > 1) platform::CLOSEF(units_.back());
    units_.pop_back();
  }

  void include(std::string_view name) {
    // The description itself takes one place in the stack, so ten includes may be open and the
    // eleventh is refused. This also ends a file that includes itself.
    if (units_.size() > MAX_INCLUDE_DEPTH)
      platform::ERROR("More than " + std::to_string(MAX_INCLUDE_DEPTH) + " nested include files");
    for (const std::string& written : targets_.written_files)
      if (tools::same_file(name, written))
        platform::ERROR(platform::CONCAT({"Include file ", name, " is an output file of this run"}));
    platform::Unit unit = platform::CLOSED_UNIT;
    tools::stop_on_error(tools::open_existing(name, unit), platform::CONCAT({"Opening include file ", name}));
    units_.push_back(unit);
  }

  void take_line(std::string_view line) {
    // A section word must fill the whole line in upper case. It is recognized in every section, so
    // it cannot be copied as text.
    if (line == ".VARIABLES") {
      section_ = Section::Variables;
    } else if (line == ".TOP") {
      section_ = Section::Top;
    } else if (line == ".BOTTOM") {
      section_ = Section::Bottom;
    } else if (section_ == Section::Top) {
      tools::write_record(targets_.destination, line, "Writing destination file");
    } else if (section_ == Section::Bottom) {
      tools::write_record(targets_.scratch, line, "Writing destination file.");
    } else {
      take_item(line);
    }
  }

  // name class-word [type [value]]: the value only, and then always, for
  // the class word PARAMETER.
  void take_item(std::string_view line) {
    if (description_.items.size() == MAX_ITEMS)
      platform::ERROR("More than " + std::to_string(MAX_ITEMS) + " names");
    Item item;
    std::size_t position = 0;
    if (!next_item(line, position, item.name) || !next_item(line, position, item.class_word)) corrupt_line();
    if (item.in_block()) {
      if (!is_block_word(item.class_word)) corrupt_line();
      note_block(item.class_word);
    }
    // The type is optional, and next_item leaves it empty when the line has no more words. In "N
    // PARAMETER 10" the 10 is taken as the type, so the missing value makes the line corrupt; "N
    // PARAMETER INTEGER*4 10" is complete. Words beyond those needed are ignored.
    next_item(line, position, item.type);
    if (item.class_word == "PARAMETER" && !next_item(line, position, item.value)) corrupt_line();
    description_.items.push_back(std::move(item));
  }

  void note_block(const std::string& word) {
    std::vector<std::string>& blocks = description_.blocks;
    // Searching before the limit is checked lets further members join a known block when the table
    // is full. The comparison is case-sensitive, so /blk/ and /BLK/ count as two blocks.
    if (std::find(blocks.begin(), blocks.end(), word) != blocks.end()) return;
    if (blocks.size() == MAX_BLOCKS) platform::ERROR("Too many common blocks");
    blocks.push_back(word);
  }

  [[noreturn]] void corrupt_line() {
    platform::COUA("Corrupt line at ");
    platform::PRINT_I4(line_count_);
    platform::NEWLINE();
    platform::EXIT(1);
  }

  const CopyTargets& targets_;
  std::vector<platform::Unit> units_;  // the description, then the files it includes
  Description description_;
  Section section_ = Section::Variables;
  long line_count_ = 0;  // lines read over all files, include lines not counted
};

}  // namespace

std::string_view name_without_dimensions(std::string_view name) {
  // The result is a view into the caller's text and must not outlive it. Without a '(' the whole
  // name is returned.
  return name.substr(0, std::min(name.find('('), name.size()));
}

Description read_description(platform::Unit unit, const CopyTargets& targets) {
  return DescriptionReader(unit, targets).read();
}

}  // namespace blkgen
