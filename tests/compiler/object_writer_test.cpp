// The COFF object writer: the layout of an object byte for byte, as the
// mingw tools read it, its edge cases, one object per unit under "mklib",
// and an object file that is never left half written.
#include "compiler/emit/object_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "build_paths.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/emit/buffers.h"
#include "compiler/emit/external_symbols.h"
#include "compiler/emit/instruction_encoder.h"
#include "compiler/emit/object_output.h"
#include "object_fixture.h"
#include "run_command.h"

namespace {

using namespace korvo;
using compiler_test::Bytes;
using compiler_test::CoffObject;
using compiler_test::read_coff_object;
using compiler_test::read_coff_objects;

constexpr std::int32_t PUSH_OP = 243, RET_OP = 259;

class ObjectWriter : public compiler_test::ObjectTest {
 protected:
  // _MAIN: PUSH =X, CALL SETUP_TABLES, PUSH =X, CALL EXIT@, RET; X holds 7.
  void small_unit() {
    routine_symbol("MAIN");
    EMIT_PUSH_ADDRESS(static_local);
    EMIT_CALL(routine("SETUP_TABLES"));
    EMIT_PUSH_ADDRESS(static_local);
    EMIT_CALL(routine("EXIT@"));
    EMIT_OP(RET_OP);
    EMIT.DATA_BUFFER.LOCATION = 0x14;
    data_image[0x10] = 7;
  }
};

TEST_F(ObjectWriter, ASmallObjectByteForByte) {
  small_unit();
  std::string golden = test_support::read_file(std::filesystem::path(test_paths::SOURCE_DIR) /
                                               "tests/compiler/golden/small_object.hex");
  EXPECT_EQ(hex_dump(write_object()), golden);
}

TEST_F(ObjectWriter, TheMingwToolsReadTheObject) {
  small_unit();
  write_object();
  std::string headers = tool_output({"i686-w64-mingw32-objdump", "-h", "-t", "-r", "prog.obj"});
  for (const char* expected : {
           "file format pe-i386",
           "0 .text         00000018  00000000  00000000  000000dc  2**2",
           "1 .data         00000014  00000000  00000000  000000f4  2**2",
           "3 .breninf      00000010",
           "4 .comment      0000003c",
           "(sec -2)(fl 0x00)(ty    0)(scl 103) (nx 5) 0x00000000 PROG.FOR",
           "(sec  1)(fl 0x00)(ty   20)(scl   2) (nx 0) 0x00000000 _MAIN",
           "(sec  0)(fl 0x00)(ty    0)(scl   2) (nx 0) 0x00000000 _SETUP_TABLES",
           "(sec  0)(fl 0x00)(ty    0)(scl   2) (nx 0) 0x00000000 _EXIT#",
           "00000001 dir32             .data",
           "00000006 DISP32            _SETUP_TABLES",
           "0000000b dir32             .data",
           "00000010 DISP32            _EXIT#",
       })
    EXPECT_NE(headers.find(expected), std::string::npos) << expected << "\n" << headers;
}

// The section headers, auxiliary entries and string table in the cases
// where offsets and sizes are easiest to get wrong.
TEST_F(ObjectWriter, LayoutEdgeCases) {
  EMIT.CODE_BUFFER.LOCATION = 13;  // written as 16
  COFF_SYMBOL* symbol = nullptr;
  std::int32_t index = 0;
  EXTERN_SYMBOL_FROM_TEXT("ROUTINE8", 0, symbol, index);  // 9 characters with the "_"
  symbol->STORAGE_CLASS = EXTERNAL_STORAGE_CLASS;
  EMIT.TEXT_RELOCATIONS.push_back({4, index, RELOCATION_REL32});
  NEW_LINE_NUMBER(0, 3);
  NEW_LINE_NUMBER(6, 4);
  CoffObject object = read_coff_object(write_object());

  const auto& text = object.section(".text");
  const auto& data = object.section(".data");
  EXPECT_EQ(text.raw_size, 16u);
  EXPECT_EQ(object.symbol(".text").aux32(0), 16u);
  EXPECT_EQ(object.symbol(".text").aux16(4), 1u);  // relocations
  EXPECT_EQ(object.symbol(".text").aux16(6), 2u);  // line numbers
  // No static data: no raw data and no relocation offset.
  EXPECT_EQ(data.raw_size, 0u);
  EXPECT_EQ(data.raw_offset, 0u);
  EXPECT_EQ(data.relocations_offset, 0u);
  EXPECT_EQ(text.relocations_offset, 296u + 16u);
  EXPECT_EQ(text.lines_offset, 296u + 16u + 10u);
  EXPECT_EQ(text.lines[1].address, 6u);
  EXPECT_EQ(text.lines[1].line, 4u);
  EXPECT_EQ(object.symbol_table_offset, 296u + 16u + 10u + 12u);
  // The one long name: size 14, the nine characters and a NUL.
  const unsigned char strings[] = {14, 0, 0, 0, '_', 'R', 'O', 'U', 'T', 'I', 'N', 'E', '8', 0};
  EXPECT_EQ(object.strings, Bytes(std::begin(strings), std::end(strings)));
  EXPECT_TRUE(object.symbol("_ROUTINE8").long_name);
  EXPECT_EQ(text.relocations[0].symbol, object.symbol("_ROUTINE8").index);
  EXPECT_EQ(object.characteristics, 0x0104);  // line numbers stripped without debug information

  RESET_OBJECT_TABLES();
  DRIVER.DEBUG_INFO_FLAG = 1;
  CoffObject plain = read_coff_object(write_object());
  EXPECT_EQ(plain.strings, Bytes(4, 0));
  EXPECT_EQ(plain.characteristics, 0x0100);
  EXPECT_EQ(plain.section(".text").relocations_offset, 296u + 16u);  // also without relocations
  EXPECT_EQ(plain.section(".text").lines_offset, 0u);
}

// An external symbol whose section is set after it was made (a COMMON
// block that DATA gives storage in .data) goes among the defined externals,
// ahead of every undefined one, and the relocations follow it there.
TEST_F(ObjectWriter, DefinedExternalsPrecedeUndefinedOnesWhateverTheOrderOfMaking) {
  COFF_SYMBOL* first = nullptr;
  COFF_SYMBOL* block = nullptr;
  COFF_SYMBOL* last = nullptr;
  std::int32_t first_index = 0, block_index = 0, last_index = 0;
  DRIVER.DEBUG_INFO_FLAG = 1;  // the block symbol has one auxiliary entry
  EXTERN_SYMBOL_FROM_TEXT("FIRST", 0, first, first_index);
  EXTERN_SYMBOL_FOR_ENTRY("BLK", block, nullptr, block_index);
  EXTERN_SYMBOL_FROM_TEXT("LAST", 0, last, last_index);
  EXPECT_EQ(block_index, -2);
  EXPECT_EQ(last_index, -4);
  for (COFF_SYMBOL* s : {first, block, last}) s->STORAGE_CLASS = EXTERNAL_STORAGE_CLASS;
  block->SECTION_NUMBER = DATA_SECTION;
  block->VALUE = 8;
  EMIT.CODE_BUFFER.LOCATION = 12;
  EMIT.DATA_BUFFER.LOCATION = 16;
  EMIT.TEXT_RELOCATIONS = {{0, first_index, RELOCATION_REL32},
                           {4, block_index, RELOCATION_DIR32},
                           {8, last_index, RELOCATION_REL32}};
  CoffObject object = read_coff_object(write_object());
  // 14 fixed entries, then _BLK_ and its auxiliary entry, then the rest.
  EXPECT_EQ(object.symbol("_BLK_").index, 14u);
  EXPECT_EQ(object.symbol("_FIRST").index, 16u);
  EXPECT_EQ(object.symbol("_LAST").index, 17u);
  const auto& relocations = object.section(".text").relocations;
  EXPECT_EQ(relocations[0].symbol, 16u);
  EXPECT_EQ(relocations[1].symbol, 14u);
  EXPECT_EQ(relocations[2].symbol, 17u);
  EXPECT_EQ(object.symbol_count, 18u);
}

TEST_F(ObjectWriter, TheSourceNameInTheFileEntries) {
  struct Case {
    const char* path;
    std::string entries[5];
  } cases[] = {
      {"C:\\WORK\\Prog.for", {"PROG.FOR", "C:\\WORK\\"}},
      {"/home/user/twenty_characters.f", {"TWENTY_CHARACTERS\\", ".F", "/HOME/USER/"}},
      // The directory goes only where it fits whole.
      {"C:\\A_DIRECTORY_OF_MORE_THAN_EIGHTEEN\\P.FOR",
       {"P.FOR", "C:\\A_DIRECTORY_OF_", "MORE_THAN_EIGHTEEN", "\\"}},
      {"C:\\A_DIRECTORY_OF_MORE_THAN_EIGHTEEN_CHARACTERS_AND_THEN_SOME_MORE_STILL_FOR_IT\\P.FOR", {"P.FOR"}},
      // A base name longer than five entries hold keeps what fits.
      {"P2345678901234567890123456789012345678901234567890123456789012345678901234567890123456789.FOR",
       {"P2345678901234567\\", "89012345678901234\\", "56789012345678901\\", "23456789012345678\\",
        "90123456789012345"}},
  };
  for (const Case& c : cases) {
    RESET_OBJECT_TABLES();
    DRIVER.SOURCE_PATH = c.path;
    CoffObject object = read_coff_object(write_object());
    const auto& file = object.symbol(".file");
    ASSERT_EQ(file.aux.size(), 5u);
    for (std::size_t e = 0; e < 5; ++e) {
      std::string entry(reinterpret_cast<const char*>(file.aux[e].data()), 18);
      EXPECT_EQ(entry, c.entries[e] + std::string(18 - c.entries[e].size(), '\0'))
          << c.path << " entry " << e;
    }
  }
}

TEST_F(ObjectWriter, TheInfoBlockAndTheIdentificationText) {
  OPTIONS.undef = 1;
  CoffObject object = read_coff_object(write_object());
  const unsigned char info[16] = {2, 0, 0, 0, 'u', 'n', 'd', 'e', 'f'};
  EXPECT_EQ(object.section(".breninf").data, Bytes(std::begin(info), std::end(info)));
  std::string comment(object.section(".comment").data.begin(), object.section(".comment").data.end());
  EXPECT_EQ(comment, OBJECT_IDENTIFICATION_TEXT(VERSION_TEXT));
  EXPECT_EQ(comment.substr(0, 20), "\r\n@(#)KORVO Ver 4.03");

  // A version that fills its whole field: the text still ends with CR LF
  // within its 60 bytes.
  std::string full = OBJECT_IDENTIFICATION_TEXT("4.03.12345");
  EXPECT_EQ(full.size(), 60u);
  EXPECT_EQ(full.substr(16, 10), "4.03.12345");
  EXPECT_EQ(full.substr(58), "\r\n");
}

TEST_F(ObjectWriter, RelocationCountsPastTheSixteenBitFieldStopTheCompilation) {
  EMIT.CODE_BUFFER.LOCATION = 4;
  EMIT.TEXT_RELOCATIONS.assign(65535, COFF_RELOCATION{0, TEXT_SECTION_SYMBOL, RELOCATION_DIR32});
  EXPECT_EQ(read_coff_object(write_object()).section(".text").relocation_count, 65535);
  RESET_OBJECT_TABLES();
  EMIT.DATA_RELOCATIONS.assign(65536, COFF_RELOCATION{0, TEXT_SECTION_SYMBOL, RELOCATION_DIR32});
  ASSERT_EQ(OPEN_OBJECT_FILE(path("big.obj").string()), 0);
  EXPECT_TRUE(ends_fatally([] { flush(); }));
  EXPECT_NE(console().find("exceeds coff object limits of 65,535"), std::string::npos);
}

// Code spilled to the overflow file between units comes back in front of
// the code still in memory, with the fix-ups made to it there.
TEST_F(ObjectWriter, SpilledCodeIsWrittenInOrder) {
  for (std::size_t i = 0; i < 0x9000; ++i) code_image[i] = static_cast<std::uint8_t>(i * 7);
  EMIT.CODE_BUFFER.LOCATION = 0x9000;  // more than half of the image
  program_unit_end();
  ASSERT_EQ(EMIT.CODE_BUFFER.ORIGIN, 0x9000);
  std::string overflow = EMIT.CODE_BUFFER.OVERFLOW_NAME;
  EMIT_OP(RET_OP);
  ADD_TO_IMAGE_WORD(0x10, EMIT.CODE_BUFFER, 5);
  CoffObject object = read_coff_object(write_object());
  const Bytes& code = object.section(".text").data;
  ASSERT_EQ(code.size(), 0x9004u);
  for (std::size_t i = 0; i < 0x9000; ++i)
    ASSERT_EQ(code[i], static_cast<std::uint8_t>(i * 7 + (i == 0x10 ? 5 : 0))) << i;
  EXPECT_EQ(code[0x9000], 0xC3);
  EXPECT_FALSE(std::filesystem::exists(overflow));
}

// Under "mklib" every program unit is an object of its own, written one
// after the other into the file.
TEST_F(ObjectWriter, OneCompleteObjectPerUnitUnderMklib) {
  OPTIONS.mklib = 1;
  ASSERT_EQ(OPEN_OBJECT_FILE(path("units.obj").string()), 0);
  for (const char* unit : {"ONE", "TWO", "THREE_LONG"}) {
    routine_symbol(unit);
    EMIT_CALL(routine("EXIT@"));
    EMIT_OP(RET_OP);
    WRITE_UNIT_OBJECT();
    EXPECT_EQ(EMIT.CODE_BUFFER.LOCATION, 0);
    EXPECT_EQ(EMIT.DEFINED_SYMBOLS.size(), 14u);
  }
  CLOSE_OBJECT_FILE(true);
  std::vector<CoffObject> objects = read_coff_objects(compiler_test::read_bytes(path("units.obj")));
  ASSERT_EQ(objects.size(), 3u);
  for (const CoffObject& object : objects) {
    EXPECT_EQ(object.symbols.at(0).name, ".file");
    EXPECT_EQ(object.symbol(".comment").index, 12u);
    EXPECT_EQ(object.section(".text").raw_size, 8u);
    EXPECT_EQ(object.section(".text").relocations.at(0).symbol, object.symbol("_EXIT#").index);
  }
  EXPECT_EQ(objects[2].symbol("_THREE_LONG").index, 14u);
  EXPECT_EQ(objects[2].strings.size(), 4u + 12u);  // only this object's long name
}

// The object takes its name only when it is complete: a failed write
// leaves neither a partial object nor an older one of that name.
TEST_F(ObjectWriter, AFailedWriteLeavesNoObject) {
  test_support::write_file(path("prog.obj"), "an object of an earlier run");
  small_unit();
  ASSERT_EQ(OPEN_OBJECT_FILE(path("prog.obj").string()), 0);
  std::string temporary = EMIT.OBJECT_TEMPORARY_NAME;
  EXPECT_TRUE(std::filesystem::exists(temporary));
  // The unit can no longer be written to.
  platform::CLOSEF(DRIVER.OBJECT_UNIT);
  ASSERT_EQ(platform::OPENR(temporary, DRIVER.OBJECT_UNIT), 0);
  EXPECT_TRUE(ends_fatally([] { flush(); }));
  EXPECT_NE(console().find("Object file \"" + path("prog.obj").string().substr(0, 32)), std::string::npos);
  CLOSE_OBJECT_FILE(true);
  EXPECT_FALSE(std::filesystem::exists(path("prog.obj")));
  EXPECT_FALSE(std::filesystem::exists(temporary));

  // A good write replaces the older object only when it is closed.
  test_support::write_file(path("prog.obj"), "an object of an earlier run");
  ASSERT_EQ(OPEN_OBJECT_FILE(path("prog.obj").string()), 0);
  flush();
  EXPECT_EQ(test_support::read_file(path("prog.obj")), "an object of an earlier run");
  CLOSE_OBJECT_FILE(true);
  EXPECT_EQ(compiler_test::read_bytes(path("prog.obj"))[0], 0x4C);

  // An object that cannot take its name is an error, and nothing is left.
  std::filesystem::create_directory(path("gone"));
  ASSERT_EQ(OPEN_OBJECT_FILE(path("gone/prog.obj").string()), 0);
  flush();
  std::filesystem::remove_all(path("gone"));
  console();
  CLOSE_OBJECT_FILE(true);
  EXPECT_NE(console().find("cannot be written"), std::string::npos);
  EXPECT_EQ(DRIVER.ERROR_REPORTED, 1);
  EXPECT_FALSE(std::filesystem::exists(EMIT.OBJECT_TEMPORARY_NAME));

  // A file that failed to compile keeps no object.
  ASSERT_EQ(OPEN_OBJECT_FILE(path("prog.obj").string()), 0);
  CLOSE_OBJECT_FILE(false);
  EXPECT_FALSE(std::filesystem::exists(path("prog.obj")));
}

// A temporary directory that does not exist is no reason to fail: the
// object is written beside itself, and no temporary is left there.
TEST_F(ObjectWriter, AMissingTemporaryDirectoryIsNoFailure) {
  const char* saved = std::getenv("TMPDIR");
  const std::string saved_value = saved ? saved : "";
  setenv("TMPDIR", path("no_such_directory").c_str(), 1);
  small_unit();
  const int opened = OPEN_OBJECT_FILE(path("prog.obj").string());
  const std::string temporary = EMIT.OBJECT_TEMPORARY_NAME;
  if (opened == 0) {
    flush();
    CLOSE_OBJECT_FILE(true);
  }
  if (saved)
    setenv("TMPDIR", saved_value.c_str(), 1);
  else
    unsetenv("TMPDIR");
  ASSERT_EQ(opened, 0);
  EXPECT_EQ(std::filesystem::path(temporary).parent_path(), path("prog.obj").parent_path());
  EXPECT_EQ(compiler_test::read_bytes(path("prog.obj"))[0], 0x4C);
  EXPECT_FALSE(std::filesystem::exists(temporary));
}

}  // namespace
