// External names: how a routine's, a run-time entry's and a COMMON
// block's name is spelt in the object, and how the external symbols and
// the string table keep each name once.
#include "compiler/emit/external_symbols.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "compiler/driver/compiler_state.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/emit/object_output.h"
#include "object_fixture.h"

namespace {

using namespace korvo;

using ExternalNames = compiler_test::ObjectTest;

// A C_EXTERNAL or STDCALL declaration with an optional object-file name.
struct Declaration {
  std::vector<std::int32_t> name_record;
  ARG_DESCRIPTOR_LIST list{};
  FPS_CALL_RECORD fps{};

  Declaration(const std::string& alias, std::int32_t words) {
    if (!alias.empty()) {
      name_record.resize(1 + (alias.size() + 3) / 4);
      name_record[0] = static_cast<std::int32_t>(alias.size());
      std::memcpy(name_record.data() + 1, alias.data(), alias.size());
      list.NAME_TEXT_RECORD = WORD_OF(name_record.data());
    }
    list.ARGUMENT_COUNT = words;
    fps.ARGUMENT_WORDS = words;
  }
};

TEST_F(ExternalNames, TheObjectSpellingOfRoutineNames) {
  const std::string forty(40, 'W');
  struct Case {
    const char* name;
    std::uint32_t flags;
    std::string alias;
    std::int32_t words;
    bool ext_und;
    std::string text, lower, symbol;
  } cases[] = {
      {"EXIT@", 0, "", 0, false, "EXIT@", "exit@", "_EXIT#"},
      {"FRED", 0, "", 0, false, "FRED", "fred", "_FRED"},
      {"FRED", 0, "", 0, true, "FRED", "fred_", "_FRED_"},
      {"F@X", 0, "", 0, true, "F@X", "f@x", "_F#X"},  // never an extra "_" after an "@"
      {"MSGBOX", H3A_DECLARED_EXTERNAL | H3A_STDCALL, "MessageBoxA", 4, false, "MessageBoxA!16",
       "MessageBoxA!16", "_MessageBoxA@16"},
      {"TICKS", H3A_DECLARED_EXTERNAL | H3A_STDCALL, "", -1, false, "TICKS!0", "TICKS!0", "_TICKS@0"},
      // A long STDCALL name keeps its decoration; a declared name is cut at
      // 40 characters before it.
      {"LONGW", H3A_DECLARED_EXTERNAL | H3A_STDCALL, forty, 3, false, forty + "!12", forty + "!12",
       "_" + forty + "@12"},
      {"LONGER", H3A_DECLARED_EXTERNAL | H3A_STDCALL, forty + "XYZ", 3, false, forty + "!12", forty + "!12",
       "_" + forty + "@12"},
      {"CROUT", H3A_DECLARED_EXTERNAL, "c_routine", 2, false, "c_routine", "c_routine", "_c_routine"},
      {"CROUT", H3A_DECLARED_EXTERNAL, "", 2, false, "CROUT", "crout", "_crout"},
      {"FPSR", H3A_STDCALL_BY_DECLARATION, "", 3, false, "FPSR!12", "FPSR!12", "_FPSR@12"},
  };
  for (const Case& c : cases) {
    RESET_OBJECT_TABLES();
    CLEAR_EXTERNAL_NAME_TABLE();
    OPTIONS.ext_und = c.ext_und;
    Declaration declaration(c.alias, c.words);
    Word h4 = c.flags & H3A_STDCALL_BY_DECLARATION ? WORD_OF(&declaration.fps)
              : c.flags                            ? WORD_OF(&declaration.list)
                                                   : 0;
    SYMBOL_ENTRY* entry = routine(c.name, c.flags, h4);
    EXPECT_EQ(EXTERNAL_NAME_TEXT(*entry), c.text) << c.name;
    EXPECT_EQ(EXTERNAL_NAME_LOWER(*entry), c.lower) << c.name;
    EMIT.CODE_BUFFER.LOCATION = 0;
    EMIT_CALL(entry);
    ASSERT_EQ(EMIT.TEXT_RELOCATIONS.size(), 1u);
    EXPECT_EQ(EMIT.TEXT_RELOCATIONS[0].SYMBOL_INDEX, -1);
    compiler_test::CoffObject object = compiler_test::read_coff_object(write_object());
    const compiler_test::CoffSymbolRecord& symbol =
        object.at_index(object.section(".text").relocations.at(0).symbol);
    EXPECT_EQ(symbol.name, c.symbol) << c.name;
    EXPECT_EQ(symbol.storage_class, EXTERNAL_STORAGE_CLASS);
    EXPECT_EQ(symbol.section, 0);
  }
}

// A STDCALL routine's decoration counts the words its calls pushed: two
// arguments, one a DOUBLE PRECISION value, take three words.
TEST_F(ExternalNames, StdcallDecorationCountsThePushedWords) {
  Declaration declaration("SetValue", 2);
  SYMBOL_ENTRY* entry = routine("SETVAL", H3A_DECLARED_EXTERNAL | H3A_STDCALL, WORD_OF(&declaration.list));
  EXPECT_EQ(EXTERNAL_NAME_TEXT(*entry), "SetValue!8");  // no call yet: the declared count
  declaration.list.RESERVED = 3;
  EXPECT_EQ(EXTERNAL_NAME_TEXT(*entry), "SetValue!12");
}

TEST_F(ExternalNames, CommonBlockNames) {
  EXPECT_EQ(DECORATE_EXTERNAL_NAME("ABC", false), "_ABC_");
  EXPECT_EQ(DECORATE_EXTERNAL_NAME("ABC     ", true), "_ABC");
  EXPECT_EQ(DECORATE_EXTERNAL_NAME("        ", false), "__");  // blank COMMON
  EXPECT_EQ(DECORATE_EXTERNAL_NAME("KORPROF@", false), "_KORPROF#_");

  COFF_SYMBOL* symbol = nullptr;
  std::int32_t index = 0;
  // A block named like a REAL variable (CHLEN 4) is named as in any other
  // unit; blank COMMON is "__".
  SYMBOL_ENTRY* block = name("ABC", 0, UNASSIGNED_ADDRESS);
  block->CHLEN = 4;
  EXTERN_SYMBOL_FOR_ENTRY("ABC", symbol, block, index);
  EXPECT_EQ(std::string(symbol->NAME, 5), "_ABC_");
  EXPECT_EQ(symbol->AUXILIARY_COUNT, 0);
  SYMBOL_ENTRY* blank = name("      ", 0, UNASSIGNED_ADDRESS);
  blank->CHLEN = 6;
  EXTERN_SYMBOL_FOR_ENTRY("      ", symbol, blank, index);
  EXPECT_EQ(std::string(symbol->NAME, 3), std::string("__\0", 3));
  DRIVER.DEBUG_INFO_FLAG = 1;
  EXTERN_SYMBOL_FOR_ENTRY("XYZ", symbol, nullptr, index);
  EXPECT_EQ(std::string(symbol->NAME, 5), "_XYZ_");
  EXPECT_EQ(symbol->AUXILIARY_COUNT, 1);
  COMMON_SYMBOL_FROM_TEXT("__imp__DLLBLK_", symbol, index);
  EXPECT_EQ(std::string(DRIVER.CURRENT_EXTERNAL_NAME->NAME_TEXT), "__imp__DLLBLK_");
}

// Provisional indexes count entries of the external list, auxiliary
// entries included; a name met again gives its first symbol back.
TEST_F(ExternalNames, ProvisionalIndexesAndSharedNames) {
  COFF_SYMBOL* first = nullptr;
  COFF_SYMBOL* second = nullptr;
  COFF_SYMBOL* again = nullptr;
  std::int32_t first_index = 0, second_index = 0, again_index = 0;
  EXTERN_SYMBOL_FROM_TEXT("BLOCKDATA", 1, first, first_index);
  EXPECT_EQ(first_index, -1);
  EXTERN_SYMBOL_FROM_TEXT("ROUTINE", 0, second, second_index);
  EXPECT_EQ(second_index, -3);
  EXTERN_SYMBOL_FROM_TEXT("BLOCKDATA", 1, again, again_index);
  EXPECT_EQ(DRIVER.EXTERNAL_NAME_WAS_NEW, 0);
  EXPECT_EQ(again, first);
  EXPECT_EQ(again_index, -1);

  // A copy for DATA in this object: a new entry and index, the old kept.
  first->VALUE = 24;
  first->STORAGE_CLASS = EXTERNAL_STORAGE_CLASS;
  reinterpret_cast<std::uint8_t*>(first + 1)[6] = 24;
  EXTERNAL_NAME_RECORD& record = *DRIVER.CURRENT_EXTERNAL_NAME;
  COFF_SYMBOL* copy = nullptr;
  std::int32_t copy_index = 0;
  COPY_EXTERN_SYMBOL(record, copy, copy_index);
  EXPECT_EQ(copy_index, -4);
  EXPECT_NE(copy, first);
  EXPECT_EQ(std::memcmp(copy, first, 2 * sizeof(COFF_SYMBOL)), 0);
  EXPECT_EQ(record.CURRENT_SYMBOL, copy);
  EXPECT_EQ(record.FIRST_SYMBOL, first);
  EXPECT_EQ(EMIT.EXTERNAL_SYMBOLS.size(), 5u);

  // One string-table copy of a long name, whoever uses it; a name of
  // exactly 8 characters stays in its field.
  COFF_SYMBOL* defined = nullptr;
  std::int32_t defined_index = 0;
  ADD_COFF_SYMBOL("BLOCKDATA", 0, defined, defined_index, true);
  EXPECT_EQ(defined_index, 14);
  EXPECT_EQ(std::memcmp(defined->NAME, first->NAME, 8), 0);
  EXPECT_EQ(EMIT.STRING_TABLE.size(), std::string("_BLOCKDATA").size() + 1);
  EXPECT_EQ(std::string(second->NAME, 8), "_ROUTINE");
}

}  // namespace
