/*
 * Walks a finished Description and prints it as C text, one record at a time: the PARAMETER items
 * first, then the blocks. For each block the full item list is scanned again, and the order found
 * there fixes the member offsets, so it must stay the order in which the COMMON statements list
 * the same items. One name counter serves the whole header, which keeps tags, variables and
 * members distinct across blocks. A malformed dimension list or a failed write ends the run, so no
 * method returns a status.
 */
#include "c_header.h"

#include <array>

#include "common/tool_files.h"
#include "platform/program_control.h"
#include "platform/text.h"

namespace blkgen {
namespace {

constexpr std::string_view WRITING_HEADER = "Writing C header file";
constexpr std::size_t DECLARATION_WIDTH = 160;

struct CTypeEntry {
  std::string_view fortran;
  std::string_view c;
};
constexpr std::array<CTypeEntry, 8> C_TYPES{{
    {"CHARACTER", "char"},
    {"INTEGER*1", "char"},
    {"LOGICAL*2", "short int"},
    {"INTEGER*2", "short int"},
    {"LOGICAL*4", "int"},
    {"INTEGER*4", "int"},
    {"REAL*4", "float"},
    {"REAL*8", "double"},
}};
constexpr std::string_view CHARACTER_WITH_LENGTH = "CHARACTER*";
// Marks a member whose type has no C equivalent; the C compiler stops there.
constexpr std::string_view UNKNOWN_C_TYPE = "xxx";

struct CType {
  std::string_view name;
  std::string length;  // "[n]" for CHARACTER*n, after the dimensions
};

// The table needs an exact match, so CHARACTER alone is a single char, while CHARACTER*8 falls
// through to the prefix test and gives char with the length [8]. An empty type matches neither and
// comes out as UNKNOWN_C_TYPE.
CType c_type(std::string_view type) {
  for (const CTypeEntry& entry : C_TYPES)
    if (type == entry.fortran) return {entry.c, {}};
  if (type.starts_with(CHARACTER_WITH_LENGTH))
    return {"char", platform::CONCAT({"[", type.substr(CHARACTER_WITH_LENGTH.size()), "]"})};
  return {UNKNOWN_C_TYPE, {}};
}

// A hexadecimal constant Z'1F' becomes 0X1F; any other value stays.
std::string c_value(std::string_view value) {
  // Three characters are the least that keep the opening and closing quotes apart; with two, both
  // tests would see the same character and the length taken below would wrap. Z'1F' has size 5, so
  // two characters are taken from index 2.
  bool hexadecimal = value.size() >= 3 && value[0] == 'Z' && (value[1] == '\'' || value[1] == '"') &&
                     value.back() == value[1];
  if (!hexadecimal) return std::string(value);
  return platform::CONCAT({"0X", value.substr(2, value.size() - 3)});
}

// A bound of a dimension list as a number of elements.
std::string c_extent(std::string_view bound) {
  std::size_t colon = bound.find(':');
  if (colon == std::string_view::npos) return std::string(bound);
  std::string_view lower = bound.substr(0, colon);
  std::string_view upper = bound.substr(colon + 1);
  if (lower.empty() || upper.empty()) platform::ERROR("BAD ARRAY SYNTAX");
  // 0:10 becomes 1+10, which is 11 elements, and -1:5 becomes 5-(-1)+1, which is 7; the
  // parentheses protect the sign of the lower bound. The result stays an expression, so a bound
  // may be a named constant.
  if (lower == "0") return platform::CONCAT({"1+", upper});
  return platform::CONCAT({upper, "-(", lower, ")+1"});
}

class NameGenerator {
 public:
  std::string next() { return "_x" + std::to_string(++count_); }

 private:
  long count_ = 0;
};

class HeaderWriter {
 public:
  HeaderWriter(BlockNaming naming, platform::Unit header) : naming_(naming), header_(header) {}

  void write(const Description& description) {
    for (const Item& item : description.items)
      if (item.class_word == "PARAMETER")
        write_line(platform::LCASE(platform::CONCAT({"#define ", item.name, " ", c_value(item.value)})));
    for (const std::string& block : description.blocks) write_block(description, block);
  }

 private:
  void write_block(const Description& description, std::string_view block) {
    std::string_view block_name = block.substr(1, block.size() - 2);
    // Tag and variable take their numbers before the members do: with generated naming the first
    // block has tag _x1, variable _x2 and members from _x3, with Fortran naming its members start
    // at _x2.
    std::string tag = names_.next();
    std::string variable = naming_ == BlockNaming::Fortran
                               ? platform::CONCAT({platform::UPCASE(block_name), "_"})
                               : names_.next();
    // COMMON storage has no gaps between its members; the structure must not
    // have any either.
    write_line(platform::LCASE(platform::CONCAT({"struct __attribute__((packed)) ", tag, "{"})));
    for (const Item& item : description.items)
      if (item.class_word == block) write_member(item, variable);
    write_line("};");
    std::string declaration = platform::CONCAT({"extern struct ", tag, " ", variable});
    if (naming_ == BlockNaming::Fortran)
      declaration += ";";
    else  // the name that the compiler gives the block in its objects
      declaration += platform::CONCAT({" __asm__(\"_", platform::UPCASE(block_name), "_\");"});
    // The blanks must survive, so the record bypasses write_line, which would trim them. A longer
    // declaration is written whole.
    if (declaration.size() < DECLARATION_WIDTH) declaration.resize(DECLARATION_WIDTH, ' ');
    tools::write_record(header_, declaration, WRITING_HEADER);
  }

  void write_member(const Item& item, std::string_view variable) {
    std::string member = names_.next();
    std::string_view name = name_without_dimensions(item.name);
    std::string dimensions = name.size() < item.name.size()
                                 ? c_dimensions(std::string_view(item.name).substr(name.size()))
                                 : std::string();
    CType type = c_type(item.type);
    // CHARACTER*8 with dimensions (10) gives char _x3[10][8]: the length comes last because the
    // characters of one element are adjacent. Lower case lets a dimension that names a constant
    // match its #define.
    write_line(platform::LCASE(platform::CONCAT({"   ", type.name, " ", member, dimensions, type.length, ";"})));
    std::string define = platform::CONCAT({"#define ", platform::LCASE(name), " ", variable, ".", member});
    // The block's own name keeps its upper case; a made-up variable is lower case anyway.
    if (naming_ == BlockNaming::Generated) platform::LCASE(define);
    write_line(define);
  }

  void write_line(std::string_view line) {
    tools::write_record(header_, platform::TRIM_TRAILING(line), WRITING_HEADER);
  }

  BlockNaming naming_;
  platform::Unit header_;
  NameGenerator names_;
};

}  // namespace

std::string c_dimensions(std::string_view dimension_list) {
  std::string result;
  std::size_t position = 1;  // after the '('
  for (;;) {
    std::size_t stop = dimension_list.find_first_of(",)", position);
    // Catches a missing ')' as well as an empty bound, as in (2,,3).
    if (stop == std::string_view::npos || stop == position) platform::ERROR("BAD ARRAY SYNTAX");
    // Each new bound goes in front: (2,3) gives [2] first and then [3][2].
    result = platform::CONCAT({"[", c_extent(dimension_list.substr(position, stop - position)), "]", result});
    if (dimension_list[stop] == ')') return result;
    position = stop + 1;
  }
}

void write_c_header(const Description& description, BlockNaming naming, platform::Unit header) {
  HeaderWriter(naming, header).write(description);
}

}  // namespace blkgen
