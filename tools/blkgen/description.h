// The description file: item lines that name variables, named constants and
// external names with their class and type, lines copied before (".TOP")
// and after (".BOTTOM") the generated statements, comments and included
// files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace blkgen {

inline constexpr std::size_t MAX_ITEMS = 5000;
inline constexpr std::size_t MAX_BLOCKS = 20;
inline constexpr std::size_t MAX_INCLUDE_DEPTH = 10;

struct Item {
  std::string name;        // may carry a dimension list, as in A(10,20)
  std::string class_word;  // /BLK/, PARAMETER, EXTERNAL, INTRINSIC or anything else
  std::string type;        // empty when the line gives none
  std::string value;       // for PARAMETER only

  bool in_block() const { return class_word.starts_with('/'); }
};

struct Description {
  std::vector<Item> items;          // in the order of the description
  std::vector<std::string> blocks;  // COMMON block words such as /BLK/, in order of first use
};

// Where the copied lines go while the description is read.
struct CopyTargets {
  platform::Unit destination = platform::CLOSED_UNIT;  // ".TOP" lines, at once
  platform::Unit scratch = platform::CLOSED_UNIT;      // ".BOTTOM" lines, for the end
  std::vector<std::string> written_files;              // files that no include may name
};

// The name without its dimension list: A(10,20) gives A.
std::string_view name_without_dimensions(std::string_view name);

// Read the description open on `unit` to its end, with every file that it
// includes. A corrupt item line ends the run with status 1; the limits of
// the tables and the nesting of includes end it through ERROR.
Description read_description(platform::Unit unit, const CopyTargets& targets);

}  // namespace blkgen
