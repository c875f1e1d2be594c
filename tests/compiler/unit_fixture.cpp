/*
 * Runs source text through the compiler inside the test process and hands back what it did as
 * strings and table entries. Compiling resets the driver, starts a unit, runs the statement loop
 * and gathers the console's messages. The other queries then read what that run left in the
 * listing and in the global DRIVER and EMIT state, so they are called after a compile.
 */
#include "unit_fixture.h"

#include <cctype>
#include <cstring>
#include <sstream>

#include "compiler/driver/compiler_main.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/external_names.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/instruction_encoder.h"
#include "faked_compilers.h"
#include "statement_fixture.h"

namespace compiler_test {

using namespace korvo;

void UnitTest::SetUp() {
  EmitTest::SetUp();
  // Set after the base SetUp, so these values stand whatever the base chose.
  FAKED_COMPILERS = false;
  OPTIONS.brief = 1;
  OPTIONS.error_numbers = 1;
  OPTIONS.explist = 1;
}

std::vector<std::string> UnitTest::compile(const std::vector<std::string>& lines) {
  return compile_source(StatementTest::source(lines));
}

std::vector<std::string> UnitTest::compile_source(const std::string& text) {
  // DRIVER outlives a single call, so these are cleared before the source is opened; a second
  // compile in one test would otherwise inherit them from the first.
  DRIVER.SOURCE_EOF = 0;
  DRIVER.LINE_BUFFERED = 0;
  DRIVER.SOURCE_LINE_NUMBER = 0;
  open_source("unit.for", text);
  START_PROGRAM_UNIT(false);
  std::vector<std::string> messages;
  // Comes first in the answer, ahead of the console's messages, though it happened after them.
  if (ends_fatally(COMPILE_STATEMENTS)) messages.emplace_back("(ended fatally)");
  std::istringstream console_lines(console());
  for (std::string line; std::getline(console_lines, line);) messages.push_back(line);
  return messages;
}

std::vector<std::string> UnitTest::code() {
  std::vector<std::string> instructions;
  std::vector<std::string> lines = listing_lines();
  for (std::size_t i = listed_; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // The optimiser's note of a register that it keeps for a loop stands
    // among the instructions.
    const bool lock = line.starts_with(std::string(12, ' ') + "Locking register");
    // Instruction text starts after 22 blanks, so less indented lines and lines of just 22 blanks
    // are passed over.
    if (!lock && (!line.starts_with(std::string(22, ' ')) || line.size() == 22)) continue;
    std::string folded;
    for (char c : line.substr(lock ? 12 : 22)) {
      // Drops leading blanks and all but one of each run: "MOV   EAX,  1" becomes "MOV EAX, 1".
      if (c == ' ' && (folded.empty() || folded.back() == ' ')) continue;
      folded += c;
    }
    while (!folded.empty() && folded.back() == ' ') folded.pop_back();
    instructions.push_back(folded);
  }
  listed_ = lines.size();
  return instructions;
}

SYMBOL_ENTRY* UnitTest::name(const std::string& text) {
  // The comparison takes in one character past the name, which must be a blank: looking for "I"
  // compares "I " and so passes over "IX".
  for (SYMBOL_ENTRY* entry = DRIVER.ALL_SYMBOLS; entry; entry = entry->LINK)
    if ((entry->KIND & KIND_MASK) == NAME_KIND && std::string_view(SYMBOL_NAME_TEXT(*entry), text.size() + 1) == text + " ")
      return entry;
  return nullptr;
}

namespace {

std::string symbol_name(const COFF_SYMBOL& symbol) {
  std::uint32_t first = 0, offset = 0;
  std::memcpy(&first, symbol.NAME, 4);
  std::memcpy(&offset, symbol.NAME + 4, 4);
  // A name of eight characters fills the field with no terminator, hence strnlen.
  if (first != 0) return std::string(symbol.NAME, strnlen(symbol.NAME, sizeof symbol.NAME));
  std::string name;
  // The offset counts the string table's four length bytes, which EMIT.STRING_TABLE is indexed
  // without: offset 4 is index 0.
  for (std::size_t i = offset - 4; EMIT.STRING_TABLE[i] != 0; ++i) name += EMIT.STRING_TABLE[i];
  return name;
}

template <class Visit>
void for_each_defined_symbol(Visit visit) {
  // Auxiliary records are elements of the same table, so a symbol at 0 with one of them puts the
  // next symbol at 2.
  for (std::size_t i = 0; i < EMIT.DEFINED_SYMBOLS.size(); i += 1 + EMIT.DEFINED_SYMBOLS[i].AUXILIARY_COUNT) {
    COFF_SYMBOL& symbol = EMIT.DEFINED_SYMBOLS[i];
    const std::uint8_t storage_class = symbol.STORAGE_CLASS;
    if (storage_class == 2 || storage_class == 101 || storage_class == 10 || storage_class == 102)
      visit(symbol_name(symbol), symbol);
  }
}

}  // namespace

std::vector<std::string> UnitTest::symbols() {
  std::vector<std::string> names;
  for_each_defined_symbol([&](const std::string& name, COFF_SYMBOL&) { names.push_back(name); });
  return names;
}

COFF_SYMBOL* UnitTest::symbol(const std::string& text) {
  COFF_SYMBOL* found = nullptr;
  for_each_defined_symbol([&](const std::string& name, COFF_SYMBOL& symbol) {
    // The walk cannot stop early, so the test of found keeps the first match.
    if (!found && name == text) found = &symbol;
  });
  return found;
}

}  // namespace compiler_test
