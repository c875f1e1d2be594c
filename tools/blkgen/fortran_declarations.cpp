#include "fortran_declarations.h"

#include <algorithm>
#include <numeric>

#include "platform/text.h"

namespace blkgen {
namespace {

// Names per statement, so that no statement needs too many continuation lines.
constexpr int NAMES_PER_TYPE_STATEMENT = 61;
constexpr int CONSTANTS_PER_PARAMETER_STATEMENT = 41;
constexpr int NAMES_IN_FIRST_COMMON_STATEMENT = 40;
constexpr int NAMES_PER_LATER_COMMON_STATEMENT = 41;

// Items grouped by type text, one statement per type (or per 61 names);
// items of equal type keep the description's order, and items with no type
// are declared by no type statement. A COMMON member's dimensions go to its
// COMMON statement instead.
void write_type_statements(const std::vector<Item>& items, StatementWriter& out) {
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return platform::CCOMP(items[a].type, items[b].type) < 0;
  });
  const std::string* statement_type = nullptr;
  int names = 0;
  for (std::size_t index : order) {
    const Item& item = items[index];
    if (item.type.empty()) continue;
    if (!statement_type || platform::CCOMP(*statement_type, item.type) != 0 ||
        names == NAMES_PER_TYPE_STATEMENT) {
      out.begin(item.type);
      statement_type = &item.type;
      names = 0;
    }
    out.add(item.in_block() ? name_without_dimensions(item.name) : std::string_view(item.name));
    ++names;
  }
  out.end();
}

void write_parameter_statements(const std::vector<Item>& items, StatementWriter& out) {
  int constants = 0;
  for (const Item& item : items) {
    if (item.class_word != "PARAMETER") continue;
    if (constants == 0) out.begin("PARAMETER(");
    out.add(platform::CONCAT({item.name, "=", item.value}));
    if (++constants == CONSTANTS_PER_PARAMETER_STATEMENT) {
      out.add(")");
      out.end();
      constants = 0;
    }
  }
  if (constants > 0) {
    out.add(")");
    out.end();
  }
}

// One EXTERNAL or INTRINSIC statement with every name of that class.
void write_name_list_statement(const std::vector<Item>& items, std::string_view class_word,
                               StatementWriter& out) {
  bool begun = false;
  for (const Item& item : items) {
    if (item.class_word != class_word) continue;
    if (!begun) out.begin(class_word);
    begun = true;
    out.add(item.name);
  }
  out.end();
}

void write_common_statements(const Description& description, StatementWriter& out) {
  for (const std::string& block : description.blocks) {
    std::string keyword = platform::CONCAT({"COMMON", block});
    out.begin(keyword);
    int names = 0;
    int limit = NAMES_IN_FIRST_COMMON_STATEMENT;
    for (const Item& item : description.items) {
      if (item.class_word != block) continue;
      if (names == limit) {
        out.begin(keyword);
        names = 0;
        limit = NAMES_PER_LATER_COMMON_STATEMENT;
      }
      out.add(item.name);
      ++names;
    }
    out.end();
  }
}

}  // namespace

void write_fortran_declarations(const Description& description, StatementWriter& out) {
  write_type_statements(description.items, out);
  write_parameter_statements(description.items, out);
  write_name_list_statement(description.items, "EXTERNAL", out);
  write_name_list_statement(description.items, "INTRINSIC", out);
  write_common_statements(description, out);
}

}  // namespace blkgen
