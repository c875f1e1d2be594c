/*
 * Turns a source statement into one line of text that a test can compare with the expected tree.
 * The declare functions enter names in the symbol table; read then writes the statement to a
 * source file and loads its tokens, and parse runs the parser and prints the root into the listing
 * file. The new part of that file is read back, and compact rebuilds the records from the
 * hexadecimal dump and renders them. Compiler state and listing stay open from one statement to
 * the next, so what a statement leaves behind is reset or skipped explicitly.
 */
#include "expression_fixture.h"

#include <map>
#include <sstream>

#include "compiler/driver/pools.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/driver/source_reader.h"
#include "compiler/driver/tokens.h"
#include "compiler/expr/expression.h"
#include "compiler/expr/symbol_marks.h"
#include "compiler/expr/tree_building.h"
#include "platform/files.h"

namespace compiler_test {

using namespace korvo;

namespace {

std::string trim(std::string text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The keys are the type names as the dump prints them, in a field six characters wide, hence
// C16TYP. A record without a type shows as "-".
const std::map<std::string, std::string> SHORT_TYPES = {
    {"I1TYPE", "I1"}, {"I2TYPE", "I2"}, {"I4TYPE", "I4"}, {"R4TYPE", "R4"}, {"D8TYPE", "D8"}, {"C8TYPE", "C8"},
    {"C16TYP", "C16"}, {"L1TYPE", "L1"}, {"L2TYPE", "L2"}, {"L4TYPE", "L4"}, {"CHTYPE", "CH"}, {"", "-"}};

std::string short_type(const std::string& printed) {
  auto found = SHORT_TYPES.find(trim(printed));
  return found == SHORT_TYPES.end() ? printed : found->second;
}

// One record as the printer shows it.
struct Printed {
  std::string name;
  std::string kind;
  std::string type;
  struct Operand {
    std::uint32_t operator_word;
    std::uint32_t descriptor;
    std::string value;   // hexadecimal
    std::string type;
    std::string text;    // what follows the kind name
  };
  std::vector<Operand> operands;
};

class Renderer {
 public:
  explicit Renderer(const std::map<std::string, Printed>& records) : records_(records) {}

  // Must run over the whole tree before record does, which needs to know at the first sight of a
  // record whether it comes again. The descent stops at a repeated record, so the operands below a
  // shared one count once.
  void count(const std::string& address) {
    if (++references_[address] > 1) return;
    const Printed& record = records_.at(address);
    for (const Printed::Operand& operand : record.operands)
      if (leads_to_record(operand)) count(operand.value);
  }

  std::string record(const std::string& address) {
    auto numbered = numbers_.find(address);
    if (numbered != numbers_.end()) return "@" + std::to_string(numbered->second);
    std::string text;
    if (references_[address] > 1) {
      // The number is given before the operands are rendered, so an outer shared record has a
      // lower number than one first met inside it.
      numbers_[address] = ++last_number_;
      text = std::to_string(last_number_) + "=";
    }
    const Printed& printed = records_.at(address);
    text += printed.name;
    if (printed.name == "Logical compare" || printed.name == "Max/min record" || printed.name == "Unused")
      text += "<" + printed.kind + ">";
    text += ":" + short_type(printed.type) + "(";
    for (std::size_t i = 0; i < printed.operands.size(); ++i) {
      if (i) text += ", ";
      text += operand(printed.operands[i]);
    }
    return text + ")";
  }

  std::string operand(const Printed::Operand& operand) {
    std::string text = operand.operator_word ? std::to_string(static_cast<std::int32_t>(operand.operator_word)) + " " : "";
    // The mask drops the low three bits and bits 8 to 11, so descriptors that differ in these
    // alone are treated alike: 0x1003 gives 0x1000.
    const std::uint32_t kind = operand.descriptor & 0xF0F8;
    if (leads_to_record(operand)) return text + record(operand.value);
    if (kind == 0x1000) return text + operand.text + "/" + short_type(operand.type);
    if (kind == 0x28 || kind == 0x38) return text + operand.text;
    if (operand.descriptor == 0) return text + "-";
    // The question mark makes an operand form not handled above visible in the result, so that a
    // comparison fails instead of hiding it.
    return text + "?" + operand.text;
  }

  bool leads_to_record(const Printed::Operand& operand) const {
    const std::uint32_t kind = operand.descriptor & 0xF0F8;
    return kind < 0x28 && operand.value != "00000000" && records_.count(operand.value);
  }

 private:
  const std::map<std::string, Printed>& records_;
  std::map<std::string, int> references_;
  std::map<std::string, int> numbers_;
  int last_number_ = 0;
};

}  // namespace

void ExpressionTest::SetUp() {
  CompilerTest::SetUp();
  const std::string path = (directory.path() / "prog.lis").string();
  ASSERT_EQ(platform::OPENRW(path, DRIVER.LISTING_UNIT), 0);
  OPTIONS.listing = 1;
  DRIVER.LISTING_OFF = 0;  // messages alone on the console, without the source lines
  listing_seen_ = 0;
}

void ExpressionTest::TearDown() {
  if (DRIVER.LISTING_UNIT != platform::CLOSED_UNIT) platform::CLOSEF(DRIVER.LISTING_UNIT);
  if (DRIVER.SOURCE_UNIT >= 0) platform::CLOSEF(DRIVER.SOURCE_UNIT);
}

// The name is loaded as a statement because LOOKUP_NAME takes it from the token buffer. This
// displaces a statement read earlier, so names are declared before read.
SYMBOL_ENTRY& ExpressionTest::declare(std::string_view name, std::uint32_t type, std::int32_t length) {
  load_statement(name);
  LOOKUP_NAME();
  SYMBOL_ENTRY* entry = DRIVER.CURRENT_SYMBOL;
  entry->H3 = LOCAL_USAGE | (type << TYPE_SHIFT) | H3_DECLARED;
  entry->CHLEN = type == CHTYPE ? (length < 0 ? ASSUMED_LENGTH : length) : TYPE_SIZE[type];
  return *entry;
}

SYMBOL_ENTRY& ExpressionTest::declare_array(std::string_view name, std::uint32_t type,
                                            std::initializer_list<std::pair<std::int32_t, std::int32_t>> bounds,
                                            std::int32_t length) {
  SYMBOL_ENTRY& array = declare(name, type, length);
  const std::vector<std::pair<std::int32_t, std::int32_t>> list(bounds);
  BUILD_DIMENSION_BLOCK(array, list);
  return array;
}

SYMBOL_ENTRY& ExpressionTest::symbol(std::string_view name) {
  load_statement(name);
  LOOKUP_NAME();
  return *DRIVER.CURRENT_SYMBOL;
}

SYMBOL_ENTRY& ExpressionTest::declare_parameter(std::string_view name, std::int32_t value) {
  SYMBOL_ENTRY& constant = declare(name, I4TYPE);
  // Replaces the whole word that declare has set, H3_DECLARED included. H4 then holds the place of
  // the value in the constant pool, not the value.
  constant.H3 = PARAMETER_USAGE | (I4TYPE << TYPE_SHIFT);
  constant.H4 = RESERVE_CONSTANT_TOP(1);
  SET_POOL_BITS(static_cast<std::int32_t>(constant.H4), static_cast<std::uint32_t>(value));
  return constant;
}

SYMBOL_ENTRY& ExpressionTest::declare_intrinsic(std::string_view name) {
  SYMBOL_ENTRY& entry = declare(name, R4TYPE);
  DRIVER.CURRENT_SYMBOL = &entry;
  LOOKUP_INTRINSIC();
  return entry;
}

void ExpressionTest::read(std::string_view statement) {
  if (DRIVER.SOURCE_UNIT >= 0) platform::CLOSEF(DRIVER.SOURCE_UNIT);
  // Columns 7 to 72, with continuation lines for a long statement.
  std::string source;
  // A line takes 66 characters, columns 7 to 72, so a statement of 70 becomes one line of 66 and a
  // continuation of 4 marked in column 6. The test for 0 gives an empty statement a line too.
  for (std::size_t at = 0; at == 0 || at < statement.size(); at += 66)
    source += (at == 0 ? "      " : "     &") + std::string(statement.substr(at, 66)) + "\n";
  open_source("prog.for", source);
  // The reader's state still describes the previous file. An end of file or a buffered line left
  // from there would keep the new source from being read afresh.
  DRIVER.SOURCE_EOF = 0;
  DRIVER.LINE_BUFFERED = 0;
  READ_STATEMENT();
  DRIVER.TOKEN_CURSOR = 1;
  RESET_TREE_HEAPS();
}

std::string ExpressionTest::parse(std::string_view statement) {
  read(statement);
  if (DRIVER.PENDING_MESSAGE != 0) return "";
  std::string result;
  bool fatal = ends_fatally([&result] {
    ZTREE();
    Word* root = EXPR.EXPRESSION_ROOT;
    if (!root) return;
    // The root is printed as the one operand of a record of its own.
    Word* holder = MAKE_TREE_RECORD(NO_TYPE, MULTIPLE_RECORD, 1);
    // The root is a pair of words, not necessarily a record: X + 0 reduces to the bare name X. The
    // holder gives PRINT_TREE a record in that case too.
    SET_OPERAND(OPERAND(holder, 1), root[0], root[1]);
    PRINT_TREE(holder);
  });
  if (fatal) return "fatal";
  if (!EXPR.EXPRESSION_ROOT) return "";
  std::string compacted = compact(listing());
  const std::string prefix = "Multiple record:-(";
  // Takes off the holder again, the prefix in front and its closing bracket behind: "Multiple
  // record:-(X)" becomes "X".
  if (compacted.rfind(prefix, 0) == 0) compacted = compacted.substr(prefix.size(), compacted.size() - prefix.size() - 1);
  return compacted;
}

void ExpressionTest::check(std::initializer_list<Row> rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    EXPECT_EQ(parse(row.source), row.tree);
    EXPECT_EQ(console(), row.messages);
    // parse gives up when a message is pending after reading, so one left from this row would make
    // the next row's tree empty.
    DRIVER.PENDING_MESSAGE = 0;
  }
}

std::string ExpressionTest::compile(std::string_view statement) {
  read(statement);
  ends_fatally([] { COMPILE_EXPRESSION(); });
  return console();
}

std::string ExpressionTest::listing() {
  // Closing the unit brings the written text into the file before it is read. After reopening, the
  // position must go to the end, or the next print would overwrite the old text.
  platform::CLOSEF(DRIVER.LISTING_UNIT);
  const std::string path = (directory.path() / "prog.lis").string();
  const std::string text = test_support::read_file(path);
  platform::OPENRW(path, DRIVER.LISTING_UNIT);
  platform::FPOS_EOF(DRIVER.LISTING_UNIT);
  std::string fresh = text.substr(std::min(listing_seen_, text.size()));
  listing_seen_ = text.size();
  return fresh;
}

std::string ExpressionTest::compact(const std::string& printed) {
  const std::size_t heading = printed.rfind("TREE PRINT");
  if (heading == std::string::npos) return "";
  std::istringstream lines(printed.substr(heading));
  std::string line;
  std::map<std::string, Printed> records;
  std::string first;
  Printed* current = nullptr;
  std::string pending_name;
  constexpr std::size_t COLUMN = 25;
  while (std::getline(lines, line)) {
    if (line.empty() || line == "TREE PRINT" || line == " STKPT" || trim(line).empty()) continue;
    if (line.rfind("*** WARNING", 0) == 0) continue;
    // A short line that starts in the first column is a record's name. The dump prints it ahead of
    // the line with the address, so it is kept until then.
    if (line.size() <= COLUMN && line[0] != ' ') {
      pending_name = trim(line);
      continue;
    }
    if (line.size() <= COLUMN) continue;
    // A long line with an address opens a record and carries its first operand; one that starts
    // with a blank adds an operand to the record already open.
    if (line[0] != ' ') {
      const std::string address = line.substr(0, 8);
      if (first.empty()) first = address;
      current = &records[address];
      current->name = pending_name;
      const std::string header = line.substr(9, COLUMN - 9);
      const std::size_t open = header.find('(');
      const std::size_t close = header.find(')');
      current->kind = header.substr(open + 1, close - open - 1);
      std::string before = trim(header.substr(0, open));
      const std::size_t blank = before.find(' ');
      current->type = blank == std::string::npos ? "" : trim(before.substr(blank + 1));
    }
    if (!current) continue;
    const std::string part = line.substr(COLUMN);
    Printed::Operand operand;
    operand.operator_word = static_cast<std::uint32_t>(std::stoul(part.substr(0, 8), nullptr, 16));
    operand.descriptor = static_cast<std::uint32_t>(std::stoul(part.substr(9, 8), nullptr, 16));
    operand.value = part.substr(18, 8);
    operand.type = part.size() > 27 ? part.substr(27, 6) : "";
    operand.text = part.size() > 44 ? trim(part.substr(44)) : "";
    current->operands.push_back(operand);
  }
  if (first.empty()) return "";
  Renderer renderer(records);
  // The first address in the dump is the root. Counting comes before rendering, or no record would
  // be recognised as shared.
  renderer.count(first);
  return renderer.record(first);
}

}  // namespace compiler_test
