/*
 * Lays out the whole executable in one byte buffer, then puts it on disk in two steps.
 * build_executable fills a zeroed buffer at positions the Link already holds, so addresses, sizes
 * and file offsets must be final before it runs. Header fields that no writer sets stay zero
 * because of that buffer. OutputFile needs write before commit, and its destructor removes the
 * temporary file whenever commit did not finish.
 */
#include "pe_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "coff_format.h"
#include "diagnostics.h"

namespace klink {
namespace {

// The stub must end before this offset: its code takes 0x40 to 0x4D and its 43 characters of text
// end at 0x78, so 0x80 is clear.
constexpr std::uint32_t PE_HEADER_OFFSET = 0x80;

// The MS-DOS part: a header and a stub that says the program needs Windows.
void write_dos_stub(std::vector<std::uint8_t>& out) {
  static constexpr std::uint8_t STUB_CODE[] = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09,
                                               0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
  put_bytes(out, 0, "MZ");
  put_u16(out, 2, 0x90);     // bytes on the last page
  put_u16(out, 4, 3);        // pages
  put_u16(out, 8, 4);        // header paragraphs
  put_u16(out, 12, 0xFFFF);  // most memory
  put_u16(out, 16, 0xB8);    // initial SP
  put_u16(out, 24, 0x40);    // relocation table
  put_u32(out, 60, PE_HEADER_OFFSET);
  std::copy(std::begin(STUB_CODE), std::end(STUB_CODE), out.begin() + 0x40);
  put_bytes(out, 0x40 + sizeof STUB_CODE, "This program cannot be run in DOS mode.\r\r\n$");
}

struct SectionTotals {
  std::uint32_t code = 0, initialised = 0, uninitialised = 0;
  std::uint32_t first_code = 0, first_data = 0;
};

SectionTotals section_totals(const Image& image) {
  SectionTotals totals;
  for (const OutputSection& section : image.sections) {
    // Totals count the size in memory rounded up to the file alignment, for uninitialised sections
    // too: with an alignment of 0x200, a size of 0x201 adds 0x400.
    std::uint32_t size = align_up(section.size, coff::FILE_ALIGNMENT);
    if (section.characteristics & coff::SCN_CNT_CODE) {
      totals.code += size;
      if (!totals.first_code) totals.first_code = section.rva;
    } else {
      (section.uninitialised() ? totals.uninitialised : totals.initialised) += size;
      if (!totals.first_data) totals.first_data = section.rva;
    }
  }
  return totals;
}

void write_file_header(std::vector<std::uint8_t>& out, const Link& link, std::size_t at) {
  const Image& image = link.image;
  bool debug = link.options.debug;
  std::uint16_t characteristics = coff::FILE_RELOCS_STRIPPED | coff::FILE_EXECUTABLE_IMAGE | coff::FILE_32BIT_MACHINE;
  if (!debug) characteristics |= coff::FILE_LINE_NUMS_STRIPPED | coff::FILE_LOCAL_SYMS_STRIPPED;
  put_u16(out, at, coff::MACHINE_I386);
  put_u16(out, at + 2, static_cast<std::uint32_t>(image.sections.size()));
  put_u32(out, at + 4, static_cast<std::uint32_t>(std::time(nullptr)));
  if (debug) {
    // The symbols start right after the line numbers, in the order build_executable appends them:
    // a debug offset of 0x2400 and 0x60 bytes of line numbers give 0x2460.
    put_u32(out, at + 8, image.debug_offset + static_cast<std::uint32_t>(image.debug.line_numbers.size()));
    put_u32(out, at + 12, image.debug.symbol_count);
  }
  put_u16(out, at + 16, coff::OPTIONAL_HEADER_SIZE);
  put_u16(out, at + 18, characteristics);
}

void write_optional_header(std::vector<std::uint8_t>& out, const Link& link, std::size_t at) {
  const Image& image = link.image;
  SectionTotals totals = section_totals(image);
  std::uint32_t stack = link.options.stack_reserve;
  put_u16(out, at, 0x10B);  // PE32
  out[at + 2] = 1;          // linker version 1.0
  put_u32(out, at + 4, totals.code);
  put_u32(out, at + 8, totals.initialised);
  put_u32(out, at + 12, totals.uninitialised);
  put_u32(out, at + 16, image.entry_rva);
  put_u32(out, at + 20, totals.first_code);
  put_u32(out, at + 24, totals.first_data);
  put_u32(out, at + 28, coff::IMAGE_BASE);
  put_u32(out, at + 32, coff::SECTION_ALIGNMENT);
  put_u32(out, at + 36, coff::FILE_ALIGNMENT);
  put_u16(out, at + 40, 4);  // operating system version 4.0
  put_u16(out, at + 48, 4);  // subsystem version 4.0
  put_u32(out, at + 56, image.image_size);
  put_u32(out, at + 60, image.headers_size);
  put_u16(out, at + 68, coff::SUBSYSTEM_CONSOLE);
  put_u32(out, at + 72, stack);
  // The committed part must not exceed the reserve: a reserve of 0x800 commits 0x800, one of
  // 0x100000 commits 0x1000.
  put_u32(out, at + 76, std::min<std::uint32_t>(stack, 0x1000));
  put_u32(out, at + 80, 0x100000);  // heap reserve
  put_u32(out, at + 84, 0x1000);    // heap commit
  put_u32(out, at + 92, coff::DATA_DIRECTORY_COUNT);
  auto directory = [&](std::size_t index, std::uint32_t rva, std::uint32_t size) {
    put_u32(out, at + 96 + index * 8, rva);
    put_u32(out, at + 100 + index * 8, size);
  };
  directory(coff::DIRECTORY_IMPORT, image.import_directory_rva, image.import_directory_size);
  directory(coff::DIRECTORY_RESOURCE, image.resource_rva, image.resource_size);
  directory(coff::DIRECTORY_IAT, image.import_table_rva, image.import_table_size);
}

void write_section_headers(std::vector<std::uint8_t>& out, const Link& link, std::size_t at) {
  const Image& image = link.image;
  for (const OutputSection& section : image.sections) {
    put_bytes(out, at, section.name);
    put_u32(out, at + 8, section.size);
    put_u32(out, at + 12, section.rva);
    put_u32(out, at + 16, section.raw_size);
    put_u32(out, at + 20, section.file_offset);
    // The line numbers of the whole image are held in one table, and the section numbered 1 alone
    // points to it.
    if (link.options.debug && section.number == 1 && image.debug.line_number_count > 0) {
      put_u32(out, at + 28, image.debug_offset);
      put_u16(out, at + 34, image.debug.line_number_count);
    }
    put_u32(out, at + 36, section.characteristics);
    at += coff::SECTION_HEADER_SIZE;
  }
}

void append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

std::uint32_t pe_headers_size(std::size_t section_count) {
  return PE_HEADER_OFFSET + 4 + coff::FILE_HEADER_SIZE + coff::OPTIONAL_HEADER_SIZE +
         static_cast<std::uint32_t>(section_count * coff::SECTION_HEADER_SIZE);
}

std::vector<std::uint8_t> build_executable(const Link& link) {
  const Image& image = link.image;
  // Debug data begins where this buffer ends, so debug_offset must cover the headers and every
  // section's contents; the copy of the sections below does not grow the buffer.
  std::vector<std::uint8_t> out(image.debug_offset, 0);
  write_dos_stub(out);
  // The length is given because a view made from the literal alone would stop at the first zero
  // byte.
  put_bytes(out, PE_HEADER_OFFSET, std::string_view("PE\0\0", 4));
  write_file_header(out, link, PE_HEADER_OFFSET + 4);
  write_optional_header(out, link, PE_HEADER_OFFSET + 4 + coff::FILE_HEADER_SIZE);
  write_section_headers(out, link, pe_headers_size(0));
  for (const OutputSection& section : image.sections)
    std::copy(section.bytes.begin(), section.bytes.end(), out.begin() + section.file_offset);
  // The order is fixed: the file header's symbol offset counts on it, and COFF readers look for
  // the string table directly behind the symbols.
  if (link.options.debug) {
    append(out, image.debug.line_numbers);
    append(out, image.debug.symbols);
    append(out, image.debug.strings);
  }
  return out;
}

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  std::filesystem::path final_path(path_);
  std::string stem = final_path.filename().string();
  for (unsigned attempt = 0;; ++attempt) {
    // For out/a.exe the first candidate is out/.a.exe.part0, then .part1 and so on. Staying in the
    // same directory lets commit rename without crossing file systems.
    std::filesystem::path candidate = final_path.parent_path() / ("." + stem + ".part" + std::to_string(attempt));
    std::error_code error;
    // A failed check counts as a free name, so the loop ends here and write reports a directory
    // that cannot be used.
    if (!std::filesystem::exists(candidate, error)) {
      temporary_ = candidate.string();
      break;
    }
  }
}

OutputFile::~OutputFile() {
  if (!temporary_.empty()) std::remove(temporary_.c_str());
}

void OutputFile::write(const std::vector<std::uint8_t>& bytes) {
  std::FILE* stream = std::fopen(temporary_.c_str(), "wb");
  if (!stream) throw LinkError("cannot create " + path_ + ": " + std::strerror(errno));
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
  int error = errno;
  // Buffered bytes may reach the file only at fclose, so its failure counts too. An earlier fwrite
  // error is the one reported, which is why errno was saved before closing.
  if (std::fclose(stream) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) throw LinkError("cannot write " + path_ + ": " + std::strerror(error));
}

void OutputFile::commit() {
  std::error_code error;
  std::filesystem::rename(temporary_, path_, error);
  if (error) {
    // Some hosts do not rename over an existing file.
    std::filesystem::remove(path_, error);
    // This rename sets error afresh, so its outcome alone decides, not that of the removal.
    std::filesystem::rename(temporary_, path_, error);
  }
  if (error) throw LinkError("cannot write " + path_ + ": " + error.message());
  // An empty name tells the destructor that nothing is left to remove; after a throw it is still
  // set and the temporary file goes.
  temporary_.clear();
}

}  // namespace klink
