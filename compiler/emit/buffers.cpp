/*
 * Keeps the code and data images of the object being built, lays out storage for symbols and lets
 * finished parts of an image move to a temporary file. Offsets count from the start of the whole
 * image: those below ORIGIN lie in the overflow file at the same position, those from ORIGIN up in
 * memory. The word routines choose between the two, so an earlier word can still be patched after
 * a spill. program_unit_end makes room between units, while running out of room within a unit ends
 * the compilation.
 */
#include "compiler/emit/buffers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "compiler/codegen/code_generator.h"
#include "compiler/driver/compiler_state.h"
#include "compiler/driver/reporter.h"
#include "compiler/emit/object_output.h"
#include "platform/files.h"

namespace korvo {
namespace {

constexpr std::int32_t CODE_BUFFER_OVERFLOW = 396;
constexpr std::int32_t DATA_BUFFER_OVERFLOW = 397;
constexpr std::uint32_t STATIC_FLAG = 0x20;
constexpr std::uint32_t LOCAL_USAGE = 1;

// An overflow file that cannot be made, written or read back would leave a
// short or wrong object: the compilation ends here.
[[noreturn]] void overflow_file_failure(int status, std::string_view context) {
  platform::PRERR(status, context);
  SET_MESSAGE_NAME_TEXT(context);
  REPORT_TEXT_MESSAGE("*FAn image overflow file failed in %3");
  END_RUN_AFTER_FATAL();
}

void check(int status, std::string_view context) {
  if (status != 0) overflow_file_failure(status, context);
}

// A word of the overflow file; `word` is read, or written back when `write`.
void file_word(ImageBuffer& buffer, std::int32_t offset, std::uint8_t (&word)[4], bool write) {
  // Moves the file position away from the end, which is why spill seeks to the end again before it
  // appends.
  check(platform::FPOS(buffer.OVERFLOW_UNIT, offset), "ADD_TO_IMAGE_WORD(fpos)");
  if (write) {
    check(platform::WRITEF(buffer.OVERFLOW_UNIT, word, sizeof word), "ADD_TO_IMAGE_WORD(write)");
    return;
  }
  std::size_t count = 0;
  check(platform::READF(buffer.OVERFLOW_UNIT, word, sizeof word, count), "ADD_TO_IMAGE_WORD(read)");
  // A short read comes without an error status, so it is turned into one here instead of using
  // bytes that were never read.
  if (count != sizeof word) overflow_file_failure(EIO, "ADD_TO_IMAGE_WORD(read)");
}

std::uint32_t word_value(const std::uint8_t (&word)[4]) {
  // Image words are little-endian whatever the host: bytes 78 56 34 12 give 0x12345678. The casts
  // keep the top byte from being shifted into a sign bit.
  return word[0] | static_cast<std::uint32_t>(word[1]) << 8 | static_cast<std::uint32_t>(word[2]) << 16 |
         static_cast<std::uint32_t>(word[3]) << 24;
}

void set_word_value(std::uint8_t (&word)[4], std::uint32_t value) {
  for (std::uint8_t& byte : word) byte = static_cast<std::uint8_t>(value), value >>= 8;
}

// Writes the used part of a buffer more than half full to its overflow file
// and starts the buffer again at its location.
void spill(ImageBuffer& buffer, std::string_view image_name) {
  std::int32_t used = buffer.LOCATION - buffer.ORIGIN;
  // With a SIZE of 1000, 500 used bytes stay in memory and 501 are written out. The doubling is
  // done in 64 bits so that a large buffer cannot overflow it.
  if (2 * static_cast<std::int64_t>(used) <= buffer.SIZE) return;
  auto context = [image_name](std::string_view step) {
    return "program_unit_end(" + std::string(image_name) + " " + std::string(step) + ")";
  };
  if (buffer.OVERFLOW_UNIT == platform::CLOSED_UNIT) {
    check(platform::TEMP_PATH(buffer.OVERFLOW_NAME), context("mktemp"));
    check(platform::OPENRW(buffer.OVERFLOW_NAME, buffer.OVERFLOW_UNIT), context("open"));
    check(platform::EMPTY(buffer.OVERFLOW_UNIT), context("empty"));
  } else {
    // Parts must follow each other without gaps, since file_word uses the image offset directly as
    // the file position.
    check(platform::FPOS_EOF(buffer.OVERFLOW_UNIT), context("fpos"));
  }
  check(platform::WRITEF(buffer.OVERFLOW_UNIT, buffer.IMAGE, static_cast<std::size_t>(used)),
        context("write"));
  // Reached only when the write succeeded, as check does not return on failure. With LOCATION 600
  // and SIZE 1000, ORIGIN becomes 600 and LIMIT 1599, and the first byte of IMAGE now stands for
  // offset 600.
  buffer.ORIGIN = buffer.LOCATION;
  buffer.LIMIT = buffer.LOCATION + buffer.SIZE - 1;
}

[[noreturn]] void buffer_overflow(std::int32_t message, const ImageBuffer& buffer) {
  // REPORT_FATAL receives only the message number, so the size in units of 1024 bytes is stored
  // before the call.
  EXPR.CONSTANT_ACCUMULATOR.WORDS[0] = static_cast<std::uint32_t>(buffer.SIZE / 1024);
  REPORT_FATAL(message);
}

}  // namespace

std::uint8_t* IMAGE_POINTER(ImageBuffer& buffer, std::int32_t offset) {
  // Valid only for offsets from ORIGIN up. A pointer must not be kept across program_unit_end,
  // after which the same memory may stand for other offsets.
  return buffer.IMAGE + (offset - buffer.ORIGIN);
}

std::uint32_t READ_IMAGE_WORD(ImageBuffer& buffer, std::int32_t offset) {
  std::uint8_t word[4];
  // Only the first byte decides, so a word must lie wholly on one side of ORIGIN. memcpy allows
  // any alignment.
  if (offset >= buffer.ORIGIN)
    std::memcpy(word, IMAGE_POINTER(buffer, offset), sizeof word);
  else
    file_word(buffer, offset, word, false);
  return word_value(word);
}

void WRITE_IMAGE_WORD(ImageBuffer& buffer, std::int32_t offset, std::uint32_t value) {
  std::uint8_t word[4];
  set_word_value(word, value);
  if (offset >= buffer.ORIGIN)
    std::memcpy(IMAGE_POINTER(buffer, offset), word, sizeof word);
  else
    file_word(buffer, offset, word, true);
}

void ADD_TO_IMAGE_WORD(std::int32_t offset, ImageBuffer& buffer, std::uint32_t value) {
  // The sum wraps modulo 2^32, so a negative amount works in two's complement: adding 0xFFFFFFFC
  // subtracts 4.
  WRITE_IMAGE_WORD(buffer, offset, READ_IMAGE_WORD(buffer, offset) + value);
}

void CHECK_CODE_ROOM(std::int32_t length) {
  const ImageBuffer& code = EMIT.CODE_BUFFER;
  // Has to be called before the bytes are stored. LIMIT is the last offset of the buffer, so with
  // LOCATION 0 and LIMIT 99 a length of 99 passes and 100 is fatal.
  if (static_cast<std::int64_t>(code.LOCATION) + length > code.LIMIT)
    buffer_overflow(CODE_BUFFER_OVERFLOW, code);
}

void program_unit_end() {
  spill(EMIT.CODE_BUFFER, "code");
  spill(EMIT.DATA_BUFFER, "data");
}

void ALLOCATE_STORAGE(SYMBOL_ENTRY& entry) {
  std::int32_t kind = entry.KIND & KIND_MASK;
  // Value temporaries get their place from ASSIGN_TEMPORARY_SLOT instead of a fresh stretch of
  // storage.
  if (kind == VALUE_TEMPORARY_KIND || kind == FREE_VALUE_TEMPORARY_KIND) {
    ASSIGN_TEMPORARY_SLOT(entry);
    return;
  }
  ALLOCATE_STORAGE_OF_SIZE(entry, SYMBOL_CHAR_LENGTH(entry));
}

void ALLOCATE_STORAGE_OF_SIZE(SYMBOL_ENTRY& entry, std::int32_t size) {
  if (size == -1) size = 4;
  bool is_static = (entry.H3 & STATIC_FLAG) != 0;
  // A reference, so that the new end is stored in whichever area the item belongs to: the data
  // image or the stack frame.
  std::int32_t& counter = is_static ? EMIT.DATA_BUFFER.LOCATION : EMIT.FRAME_SIZE;
  std::int32_t cur = counter;
  // 2-byte items on even offsets, longer ones on multiples of 4, items of
  // exactly 8 or 16 bytes on multiples of 8.
  if ((cur & 1) && size > 1) cur += 1;
  // The steps must run from the lowest bit up, as each may carry into the next: offset 5 with size
  // 8 goes to 6, then to 8. A size of 12 stops at a multiple of 4.
  if ((cur & 2) && size > 2) cur += 2;
  if ((cur & 4) && (size == 8 || size == 16)) cur += 4;
  counter = cur + size;
  if (!is_static) {
    // A frame grows downwards, so ADDRESS is the far end of the item: with 4 bytes in use, a size
    // of 8 is aligned to 8, ADDRESS becomes 16 and the item covers EBP-16 to EBP-9.
    entry.ADDRESS = static_cast<std::uint32_t>(cur + size);  // the item lies at EBP - ADDRESS
    return;
  }
  entry.ADDRESS = static_cast<std::uint32_t>(cur);
  ImageBuffer& data = EMIT.DATA_BUFFER;
  // Must precede the copy and the fill below, which would otherwise write past the buffer.
  if (data.LOCATION > data.LIMIT) buffer_overflow(DATA_BUFFER_OVERFLOW, data);
  std::uint8_t* item = IMAGE_POINTER(data, cur);
  if ((entry.KIND & KIND_MASK) == LITERAL_KIND) {
    const auto* bytes = POINTER_OF<const std::uint8_t>(entry.H4);
    // The smaller length keeps the copy inside both the literal and its slot; when the literal is
    // shorter, the rest of the slot is not written here.
    Word length = std::min<Word>(entry.CHLEN, size);
    if (bytes && length > 0) std::memcpy(item, bytes, static_cast<std::size_t>(length));
  } else if (SYMBOL_USAGE(entry) == LOCAL_USAGE && size > 0) {
    // Only local variables are filled; for other static items the bytes stay as they are. The size
    // test matters because a negative size would turn into a huge count.
    std::memset(item, EMIT.UNDEFINED_FILL_BYTE, static_cast<std::size_t>(size));
  }
}

std::uint8_t* DATA_ITEM_POINTER(const SYMBOL_ENTRY& entry) {
  // Meant for static entries, whose ADDRESS is an image offset, and only while the item is still
  // in memory, not yet spilled.
  return IMAGE_POINTER(EMIT.DATA_BUFFER, static_cast<std::int32_t>(entry.ADDRESS));
}

}  // namespace korvo
