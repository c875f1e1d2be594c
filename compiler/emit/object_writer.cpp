/*
 * Turns the code and data images, relocations, line numbers and symbols gathered in EMIT into a
 * COFF object, written front to back without seeking in it. OPEN_OBJECT_FILE must come first,
 * since it sets the unit that flush1 writes to, and RESET_OBJECT_TABLES must place the fixed
 * symbols before flush fills in their auxiliary entries by index. flush works out the offsets from
 * the final sizes, then writes the headers, the two images and a tail built in memory. A failed
 * write sets a flag in EMIT that makes CLOSE_OBJECT_FILE discard the object whatever its caller
 * asks.
 */
#include "compiler/emit/object_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/external_names.h"
#include "compiler/driver/pools.h"
#include "compiler/driver/reporter.h"
#include "compiler/emit/external_symbols.h"
#include "compiler/emit/object_output.h"
#include "compiler/emit/output_files.h"
#include "compiler/emit/relocations.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/text.h"

namespace korvo {
namespace {

constexpr std::int32_t POINTER_ERROR = 401;         // "*FCompiler pointer error"
constexpr std::int32_t TOO_MANY_RELOCATIONS = 457;  // past the 16-bit count of a section
constexpr std::uint16_t I386_MACHINE = 0x014C;
constexpr std::uint16_t SECTION_COUNT = 5;
constexpr std::uint16_t LINE_NUMBERS_STRIPPED = 0x0104;
constexpr std::uint16_t WITH_DEBUG_INFORMATION = 0x0100;
constexpr std::uint32_t SECTION_VIRTUAL_SIZE = 8;
constexpr std::size_t FILE_AUXILIARY_ENTRIES = 5;
// 17 characters and the mark fill the 18 bytes of one symbol table entry; a directory piece has no
// mark and uses all 18.
constexpr std::size_t FILE_NAME_PIECE = 17;  // base-name characters per entry, a "\" mark after
constexpr std::size_t DIRECTORY_PIECE = 18;
constexpr std::size_t COPY_BLOCK = 65536;

// Places of the fixed symbols in the defined list.
constexpr std::size_t FILE_SYMBOL = 0;
// Each place is the one before plus one symbol and its auxiliary entries: .file takes 1 + 5, so
// .text is at 6, and .text takes 1 + 1, so .data is at 8. The calls in RESET_OBJECT_TABLES must
// keep to these places.
constexpr std::size_t TEXT_SYMBOL = 6;
constexpr std::size_t DATA_SYMBOL = 8;
constexpr std::size_t BSS_SYMBOL = 10;
constexpr std::size_t COMMENT_SYMBOL = 12;

constexpr std::string_view NOTICE = " - korvo Fortran 77 compiler, Win32 -\r\n";
static_assert(NOTICE.size() == 39);

struct SectionHeader {
  const char* name;
  std::uint32_t raw_size, raw_offset, relocations_offset, line_numbers_offset;
  // The two counts are cut to 16 bits when the header is written, so flush checks them against
  // COFF_COUNT_LIMIT beforehand.
  std::uint32_t relocations, line_numbers, characteristics;
};

// Little-endian fields appended to a byte vector.
struct ByteWriter {
  std::vector<std::uint8_t> bytes;
  // Keeps the low eight bits and drops the rest, which lets u16 and u32 pass shifted values
  // without masking: 014C goes out as 4C, 01.
  void u8(std::uint32_t value) { bytes.push_back(static_cast<std::uint8_t>(value)); }
  void u16(std::uint32_t value) {
    u8(value);
    u8(value >> 8);
  }
  void u32(std::uint32_t value) {
    u16(value);
    u16(value >> 16);
  }
  void raw(const void* data, std::size_t size) {
    const auto* first = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), first, first + size);
  }
  // Writes exactly `width` bytes: a longer text is cut and a shorter one filled with zeros. With
  // width 8, ".text" gets three zeros while ".breninf" fills the field and has no terminator.
  void text(std::string_view text, std::size_t width) {
    raw(text.data(), std::min(text.size(), width));
    bytes.resize(bytes.size() + width - std::min(text.size(), width), 0);
  }
};

// Gives the next multiple of 4, leaving a multiple as it is: 5 becomes 8 and 8 stays 8.
std::uint32_t round_up_4(std::int32_t value) { return (static_cast<std::uint32_t>(value) + 3) & ~3u; }

// A write to the object that fails ends the compilation: the object is not
// kept, and neither is an older one of its name.
[[noreturn]] void object_write_failure(int status, std::string_view context) {
  platform::PRERR(status, context);
  // Must be set before the run ends, because CLOSE_OBJECT_FILE tests it and then erases the
  // temporary file even when called with `keep`.
  EMIT.OBJECT_WRITE_FAILED = 1;
  SET_MESSAGE_NAME_TEXT(EMIT.OBJECT_NAME);
  REPORT_TEXT_MESSAGE("*FObject file %3cannot be written");
  END_RUN_AFTER_FATAL();
}

void flush1(const void* block, std::size_t length) {
  // Tested before the length, so that even an empty write without an open object file is fatal.
  if (DRIVER.OBJECT_UNIT == platform::CLOSED_UNIT) REPORT_FATAL(POINTER_ERROR);
  if (length == 0) return;
  if (int status = platform::WRITEF(DRIVER.OBJECT_UNIT, block, length))
    object_write_failure(status, "flush1");
}

void write_bytes(const std::vector<std::uint8_t>& bytes) { flush1(bytes.data(), bytes.size()); }

// The code or data image: the bytes spilled to its overflow file, which is
// then closed and erased, then those still in memory, then zero bytes up
// to the rounded size.
void write_image(ImageBuffer& buffer, std::uint32_t rounded_size, std::string_view erase_context) {
  if (buffer.OVERFLOW_UNIT != platform::CLOSED_UNIT) {
    if (int status = platform::FPOS(buffer.OVERFLOW_UNIT, 0))
      object_write_failure(status, "flush: copying overflow file");
    std::vector<std::uint8_t> block(COPY_BLOCK);
    for (std::int64_t left = buffer.ORIGIN; left > 0;) {
      std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, COPY_BLOCK));
      std::size_t got = 0;
      int status = platform::READF(buffer.OVERFLOW_UNIT, block.data(), want, got);
      // A short read without an error status means that the spilled file lacks bytes that ORIGIN
      // promises. Going on would shift what follows, or loop for ever on an empty read.
      if (status == 0 && got != want) status = EIO;
      if (status != 0) object_write_failure(status, "flush: copying overflow file");
      flush1(block.data(), got);
      left -= static_cast<std::int64_t>(got);
    }
    platform::CLOSEF(buffer.OVERFLOW_UNIT);
    // A failed erase goes to PRERR and not to object_write_failure: the bytes are already copied,
    // so the object is still good.
    platform::PRERR(platform::ERASE(buffer.OVERFLOW_NAME), erase_context);
    buffer.OVERFLOW_NAME.clear();
  }
  if (buffer.LOCATION > buffer.ORIGIN)
    flush1(buffer.IMAGE, static_cast<std::size_t>(buffer.LOCATION - buffer.ORIGIN));
  std::vector<std::uint8_t> padding(rounded_size - static_cast<std::uint32_t>(buffer.LOCATION), 0);
  write_bytes(padding);
  buffer.LOCATION = static_cast<std::int32_t>(rounded_size);
}

// Calls visit(symbol, entries, position) for each symbol of a list with
// its auxiliary entries; position counts entries from 0.
template <class Visit>
void for_each_symbol(const CoffSymbolList& list, Visit visit) {
  std::size_t position = 0;
  list.for_each_chunk([&](const COFF_SYMBOL* records, std::size_t count) {
    for (std::size_t i = 0; i < count;) {
      // The limit keeps a visitor inside the chunk when an auxiliary count reaches past its end. A
      // symbol and its auxiliary entries must therefore lie in one chunk to be visited together.
      std::size_t entries = std::min<std::size_t>(1 + records[i].AUXILIARY_COUNT, count - i);
      visit(records[i], entries, position);
      i += entries;
      position += entries;
    }
  });
}

bool defined(const COFF_SYMBOL& symbol) { return symbol.SECTION_NUMBER != UNDEFINED_SECTION; }

// The final index of each external symbol by the position of its first
// entry in the external list (-1 for auxiliary entries): the defined
// externals follow the defined list, the undefined ones follow them.
std::vector<std::int32_t> final_external_indexes() {
  std::vector<std::int32_t> indexes(EMIT.EXTERNAL_SYMBOLS.size(), -1);
  auto next = static_cast<std::int32_t>(EMIT.DEFINED_SYMBOLS.size());
  for (bool want_defined : {true, false})
    for_each_symbol(EMIT.EXTERNAL_SYMBOLS,
                    [&](const COFF_SYMBOL& symbol, std::size_t entries, std::size_t position) {
                      if (defined(symbol) != want_defined) return;
                      indexes[position] = next;
                      next += static_cast<std::int32_t>(entries);
                    });
  return indexes;
}

void write_relocations(ByteWriter& out, const std::vector<COFF_RELOCATION>& relocations,
                       const std::vector<std::int32_t>& external_indexes) {
  for (const COFF_RELOCATION& relocation : relocations) {
    std::int32_t index = relocation.SYMBOL_INDEX;
    if (index < 0) {
      // A negative index names an external symbol by position, -1 being position 0 and -3 position
      // 2; zero and above are final indexes already. Widening to 64 bits keeps the negation from
      // overflowing. A position outside the list or on an auxiliary entry is fatal.
      auto position = static_cast<std::size_t>(-static_cast<std::int64_t>(index) - 1);
      if (position >= external_indexes.size() || external_indexes[position] < 0) REPORT_FATAL(POINTER_ERROR);
      index = external_indexes[position];
    }
    out.u32(relocation.OFFSET);
    out.u32(static_cast<std::uint32_t>(index));
    out.u16(relocation.TYPE);
  }
}

// `which` selects 0 for the whole list, 1 for the defined symbols and 2 for the undefined ones.
// Auxiliary entries go out with their symbol, so the indexes computed beforehand stay right.
void write_symbols(ByteWriter& out, const CoffSymbolList& list, int which) {
  for_each_symbol(list, [&](const COFF_SYMBOL& symbol, std::size_t entries, std::size_t) {
    if (which == 0 || (which == 1) == defined(symbol)) out.raw(&symbol, entries * sizeof(COFF_SYMBOL));
  });
}

// The source path, upper-cased, in the five .file auxiliary entries: its
// base name in pieces of 17 characters, each followed by "\" when more of
// it comes, then the directory in pieces of 18 when it fits in the rest. A
// reader that takes the entries as one text sees the base name.
void fill_file_entries(COFF_SYMBOL* entries, std::string path) {
  platform::UPCASE(path);
  std::size_t separator = path.find_last_of("\\/");
  std::string directory = separator == std::string::npos ? "" : path.substr(0, separator + 1);
  std::string base = separator == std::string::npos ? path : path.substr(separator + 1);
  base.resize(std::min(base.size(), FILE_AUXILIARY_ENTRIES * FILE_NAME_PIECE));
  std::memset(entries, 0, FILE_AUXILIARY_ENTRIES * sizeof(COFF_SYMBOL));
  auto* bytes = reinterpret_cast<char*>(entries);
  // A base name of 20 characters takes two entries: 17 characters and a mark, then 3. That leaves
  // three entries, or 54 bytes, for the directory; a longer directory is left out whole. One of
  // exactly 17 characters gets no mark, and an empty one still takes one entry.
  std::size_t used = std::max<std::size_t>(1, (base.size() + FILE_NAME_PIECE - 1) / FILE_NAME_PIECE);
  for (std::size_t entry = 0; entry < used; ++entry) {
    std::string_view piece = std::string_view(base).substr(entry * FILE_NAME_PIECE, FILE_NAME_PIECE);
    std::memcpy(bytes + entry * sizeof(COFF_SYMBOL), piece.data(), piece.size());
    if ((entry + 1) * FILE_NAME_PIECE < base.size())
      bytes[entry * sizeof(COFF_SYMBOL) + FILE_NAME_PIECE] = '\\';
  }
  if (directory.size() <= (FILE_AUXILIARY_ENTRIES - used) * DIRECTORY_PIECE)
    std::memcpy(bytes + used * sizeof(COFF_SYMBOL), directory.data(), directory.size());
}

void set_section_entry(std::size_t symbol, std::uint32_t length, std::size_t relocations,
                       std::size_t line_numbers) {
  COFF_SYMBOL& section = EMIT.DEFINED_SYMBOLS[symbol];
  // The auxiliary entry is the record right after the symbol in memory. It is cleared first, so
  // that the bytes beyond the length and the two counts are zero.
  auto* entry = reinterpret_cast<std::uint8_t*>(&section + 1);
  std::memset(entry, 0, sizeof(COFF_SYMBOL));
  auto put = [entry](std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) entry[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  put(0, length, 4);
  put(4, static_cast<std::uint32_t>(relocations), 2);
  put(6, static_cast<std::uint32_t>(line_numbers), 2);
}

void add_fixed_symbol(const char* name, std::int16_t section, std::uint8_t storage_class,
                      std::int32_t auxiliary) {
  COFF_SYMBOL* symbol = nullptr;
  std::int32_t index = 0;
  // Hands back a pointer to the new entry, through which the section and class are then set.
  ADD_COFF_SYMBOL(name, auxiliary, symbol, index, false);
  symbol->SECTION_NUMBER = section;
  symbol->STORAGE_CLASS = storage_class;
}

void discard_overflow_file(ImageBuffer& buffer) {
  if (buffer.OVERFLOW_UNIT == platform::CLOSED_UNIT) return;
  platform::CLOSEF(buffer.OVERFLOW_UNIT);
  platform::ERASE(buffer.OVERFLOW_NAME);
  buffer.OVERFLOW_NAME.clear();
}

void restart_image(ImageBuffer& buffer) {
  discard_overflow_file(buffer);
  buffer.LOCATION = 0;
  buffer.ORIGIN = 0;
  // Memory again stands for the start of the section, so the last usable location is SIZE - 1.
  buffer.LIMIT = buffer.SIZE - 1;
}

}  // namespace

std::string OBJECT_IDENTIFICATION_TEXT(std::string_view version) {
  std::string text = "\r\n@(#)KORVO Ver ";
  text += platform::TRIM_TRAILING(version.substr(0, 10));
  text += NOTICE;
  // The fixed text takes 16 + 39 bytes, so a version of up to 5 characters fits in 60. With a
  // longer one the text is cut to 58 bytes and CR LF put back, so that the ending survives; a
  // version of 4 gets one blank after it.
  if (text.size() > IDENTIFICATION_SIZE) text = text.substr(0, IDENTIFICATION_SIZE - 2) + "\r\n";
  text.resize(IDENTIFICATION_SIZE, ' ');
  return text;
}

void RESET_OBJECT_TABLES() {
  RESET_RELOCATIONS();
  EMIT.LINE_NUMBERS.clear();
  EMIT.DEFINED_SYMBOLS.clear();
  EMIT.EXTERNAL_SYMBOLS.clear();
  EMIT.STRING_TABLE.clear();
  EMIT.STORED_NAMES.clear();
  // The order of these calls fixes the symbol places that flush relies on. The section numbers
  // follow the header table in flush, where 4 is .breninf, which gets no symbol here.
  add_fixed_symbol(".file", DEBUG_SECTION, FILE_STORAGE_CLASS, FILE_AUXILIARY_ENTRIES);
  add_fixed_symbol(".text", 1, STATIC_STORAGE_CLASS, 1);
  add_fixed_symbol(".data", 2, STATIC_STORAGE_CLASS, 1);
  add_fixed_symbol(".bss", 3, STATIC_STORAGE_CLASS, 1);
  add_fixed_symbol(".comment", 5, STATIC_STORAGE_CLASS, 1);
}

void NEW_LINE_NUMBER(std::uint32_t address, std::uint16_t line) {
  // Records are written to the object in the order of these calls, without sorting.
  EMIT.LINE_NUMBERS.push_back({address, line});
}

void flush() {
  std::size_t text_relocations = EMIT.TEXT_RELOCATIONS.size();
  std::size_t data_relocations = EMIT.DATA_RELOCATIONS.size();
  std::size_t line_numbers = EMIT.LINE_NUMBERS.size();
  // Checked before the first byte is written, since each section header has only 16 bits for its
  // count.
  if (text_relocations > COFF_COUNT_LIMIT || data_relocations > COFF_COUNT_LIMIT)
    REPORT_FATAL(TOO_MANY_RELOCATIONS);
  if (line_numbers > COFF_COUNT_LIMIT)
    REPORT_TEXT_MESSAGE(
        "*FThe total number of line numbers exceeds coff object limits of 65,535. Please split source file "
        "into two or more files.");

  // The layout.
  std::uint32_t code = round_up_4(EMIT.CODE_BUFFER.LOCATION);
  std::uint32_t data = round_up_4(EMIT.DATA_BUFFER.LOCATION);
  auto r1 = static_cast<std::uint32_t>(text_relocations);
  auto r2 = static_cast<std::uint32_t>(data_relocations);
  auto lines = static_cast<std::uint32_t>(line_numbers);
  // The offsets chain from here. Code of 10 bytes and data of 5 round to 12 and 8, so the info
  // block is at 240, the identification at 256 and the relocations at 316. Three relocations of 10
  // bytes put the line table at 346, and four line records of 6 bytes put the symbol table at 370.
  std::uint32_t info = OBJECT_HEADERS_SIZE + code + data;
  std::uint32_t comment = info + INFO_BLOCK_SIZE;
  std::uint32_t relocations = comment + IDENTIFICATION_SIZE;
  std::uint32_t line_table = relocations + 10 * (r1 + r2);
  std::uint32_t symbol_table = line_table + 6 * lines;
  // Auxiliary entries count too, as COFF numbers symbols by entry.
  auto symbol_count = static_cast<std::uint32_t>(EMIT.DEFINED_SYMBOLS.size() + EMIT.EXTERNAL_SYMBOLS.size());

  ByteWriter head;
  head.u16(I386_MACHINE);
  head.u16(SECTION_COUNT);
  head.u32(static_cast<std::uint32_t>(std::time(nullptr)));
  head.u32(symbol_table);
  head.u32(symbol_count);
  head.u16(0);
  head.u16(DRIVER.DEBUG_INFO_FLAG ? WITH_DEBUG_INFORMATION : LINE_NUMBERS_STRIPPED);
  // A section's place in this table is its COFF section number, counted from 1, so reordering
  // would break the symbols' section numbers. The .data relocations start right after the r1 of
  // .text. Offsets of absent data, relocations or line numbers are zero.
  const SectionHeader sections[SECTION_COUNT] = {
      {".text", code, OBJECT_HEADERS_SIZE, relocations, lines > 0 ? line_table : 0, r1, lines, 0x00000020},
      {".data", data, data > 0 ? OBJECT_HEADERS_SIZE + code : 0, r2 > 0 ? relocations + 10 * r1 : 0, 0, r2, 0,
       0x00000040},
      {".bss", 0, 0, 0, 0, 0, 0, 0x00000080},
      {".breninf", INFO_BLOCK_SIZE, info, 0, 0, 0, 0, 0x00100A00},
      {".comment", IDENTIFICATION_SIZE, comment, 0, 0, 0, 0, 0x00000200},
  };
  // Each header is 40 bytes; five of them after the 20-byte file header make the 220 of
  // OBJECT_HEADERS_SIZE, from which the offsets above start.
  for (const SectionHeader& section : sections) {
    head.text(section.name, 8);
    head.u32(SECTION_VIRTUAL_SIZE);
    head.u32(0);
    head.u32(section.raw_size);
    head.u32(section.raw_offset);
    head.u32(section.relocations_offset);
    head.u32(section.line_numbers_offset);
    head.u16(section.relocations);
    head.u16(section.line_numbers);
    head.u32(section.characteristics);
  }
  write_bytes(head.bytes);
  write_image(EMIT.CODE_BUFFER, code, "flush: erasing code overflow file");
  write_image(EMIT.DATA_BUFFER, data, "flush: erasing data overflow file");

  ByteWriter tail;
  std::array<std::uint8_t, INFO_BLOCK_SIZE> info_block{};
  if (OPTIONS.undef || OPTIONS.only_undef) {
    info_block[0] = 2;
    std::memcpy(&info_block[4], "undef", 5);
  }
  tail.raw(info_block.data(), info_block.size());
  std::string identification = OBJECT_IDENTIFICATION_TEXT(VERSION_TEXT);
  tail.raw(identification.data(), identification.size());
  // Taken once both symbol lists are complete; from here on entries are only filled in place,
  // since an added one would shift the indexes.
  std::vector<std::int32_t> external_indexes = final_external_indexes();
  write_relocations(tail, EMIT.TEXT_RELOCATIONS, external_indexes);
  write_relocations(tail, EMIT.DATA_RELOCATIONS, external_indexes);
  for (const COFF_LINE_NUMBER& line : EMIT.LINE_NUMBERS) {
    tail.u32(line.ADDRESS);
    tail.u16(line.LINE);
  }

  fill_file_entries(&EMIT.DEFINED_SYMBOLS[FILE_SYMBOL + 1], DRIVER.SOURCE_PATH);
  set_section_entry(TEXT_SYMBOL, code, r1, lines);
  set_section_entry(DATA_SYMBOL, data, r2, 0);
  set_section_entry(BSS_SYMBOL, 0, 0, 0);
  set_section_entry(COMMENT_SYMBOL, IDENTIFICATION_SIZE, 0, 0);
  EMIT.DEFINED_SYMBOLS[TEXT_SYMBOL].VALUE = 0;
  EMIT.DEFINED_SYMBOLS[COMMENT_SYMBOL].VALUE = 0;
  // The same order as in final_external_indexes: the defined list, the defined externals, the
  // undefined ones. Changing one without the other would point relocations at wrong symbols.
  write_symbols(tail, EMIT.DEFINED_SYMBOLS, 0);
  write_symbols(tail, EMIT.EXTERNAL_SYMBOLS, 1);
  write_symbols(tail, EMIT.EXTERNAL_SYMBOLS, 2);

  std::size_t strings = EMIT.STRING_TABLE.size();
  // The length field counts its own 4 bytes, so 10 bytes of names are announced as 14.
  tail.u32(strings == 0 ? 0 : static_cast<std::uint32_t>(4 + strings));
  EMIT.STRING_TABLE.for_each_chunk([&tail](const char* bytes, std::size_t count) { tail.raw(bytes, count); });
  write_bytes(tail.bytes);
  EMIT.DATA_BUFFER.LOCATION = static_cast<std::int32_t>(data);
}

void WRITE_UNIT_OBJECT() {
  // Must come first, as the calls below clear the tables and images that it reads. Under
  // "nobinary" the unit's images are dropped unwritten, with their overflow files.
  if (!OPTIONS.nobinary) flush();
  CLEAR_EXTERNAL_NAME_TABLE();
  SET_POOL_POSITION(DRIVER.RUN_POOL, DRIVER.RUN_POOL_MARK);
  RESET_OBJECT_TABLES();
  restart_image(EMIT.CODE_BUFFER);
  restart_image(EMIT.DATA_BUFFER);
}

int OPEN_OBJECT_FILE(const std::string& name) {
  EMIT.OBJECT_NAME = name;
  EMIT.OBJECT_WRITE_FAILED = 0;
  // The object's own name is opened first, so that a name that cannot be
  // written is reported before anything is compiled.
  // A name that the probe itself created is removed again, so that a run
  // that fails later leaves no empty object behind.
  const bool existed = platform::FILE_EXISTS(name);
  platform::Unit unit = platform::CLOSED_UNIT;
  if (int status = platform::OPENRW(name, unit)) return status;
  platform::CLOSEF(unit);
  if (!existed) platform::ERASE(name);
  if (int status = NEW_TEMPORARY_OUTPUT(name, EMIT.OBJECT_TEMPORARY_NAME)) return status;
  int status = platform::OPENRW(EMIT.OBJECT_TEMPORARY_NAME, DRIVER.OBJECT_UNIT);
  if (status == 0) status = platform::EMPTY(DRIVER.OBJECT_UNIT);
  return status;
}

void CLOSE_OBJECT_FILE(bool keep) {
  // Makes a second call, or one without an open object, do nothing, so that it cannot erase an
  // object already committed.
  if (DRIVER.OBJECT_UNIT == platform::CLOSED_UNIT) return;
  int status = platform::CLOSEF(DRIVER.OBJECT_UNIT);
  DRIVER.OBJECT_UNIT = platform::CLOSED_UNIT;
  platform::PRERR(status, "clock2: object file");
  if (keep && !EMIT.OBJECT_WRITE_FAILED) {
    // A failed close may mean that the last bytes did not reach the disk, so the file is not
    // committed and the object counts as lost.
    if (status == 0) {
      std::error_code error = COMMIT_OUTPUT(EMIT.OBJECT_TEMPORARY_NAME, EMIT.OBJECT_NAME);
      if (!error) return;
      platform::ERRCOUA(EMIT.OBJECT_NAME + ": " + error.message());
      platform::ERRNEWLINE();
    }
    // The object is lost: the compilation fails.
    SET_MESSAGE_NAME_TEXT(EMIT.OBJECT_NAME);
    REPORT_TEXT_MESSAGE("Object file %3cannot be written");
  }
  // Reached when the object is not wanted, a write or the close failed, or the commit failed. A
  // successful commit has returned above, since the erase below would remove the new object.
  DISCARD_OUTPUT(EMIT.OBJECT_TEMPORARY_NAME);
  platform::ERASE(EMIT.OBJECT_NAME);
}

}  // namespace korvo
