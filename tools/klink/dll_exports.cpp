/*
 * Recognises PE images and collects the names that a DLL exports, each paired with its index in
 * the export name table. read_dll_exports creates the record and sets its path and name;
 * read_exports then checks the headers, builds the section map and follows image addresses through
 * at_rva to the file bytes. A MalformedInput from that work becomes a LinkError that names the
 * path.
 */
#include "dll_exports.h"

#include <vector>

#include "coff_format.h"
#include "diagnostics.h"

namespace klink {
namespace {

struct SectionMap {
  std::uint32_t virtual_address, virtual_size, raw_offset, raw_size;
};

// The file bytes from an image address to the end of the section that holds it.
ByteView at_rva(ByteView file, const std::vector<SectionMap>& sections, std::uint32_t rva) {
  for (const SectionMap& section : sections) {
    std::uint32_t extent = std::max(section.virtual_size, section.raw_size);
    // The first comparison keeps the unsigned subtraction from wrapping.
    if (rva >= section.virtual_address && rva - section.virtual_address < extent) {
      std::uint32_t into = rva - section.virtual_address;
      // A section can be larger in memory than in the file, so an address in its tail belongs to
      // the section but has no bytes to return.
      if (into >= section.raw_size) throw MalformedInput("image address " + std::to_string(rva) + " has no file data");
      // With virtual_address 0x1000, raw_offset 0x400 and raw_size 0x200, address 0x1010 gives the
      // 0x1F0 bytes from file offset 0x410. The 64-bit sum cannot wrap past the bounds check.
      return file.slice(std::uint64_t{section.raw_offset} + into, section.raw_size - into, "a section's data");
    }
  }
  throw MalformedInput("image address " + std::to_string(rva) + " lies in no section");
}

std::unique_ptr<Dll> read_exports(ByteView file, std::unique_ptr<Dll> dll) {
  if (file.u16(0) != 0x5A4D) throw MalformedInput("no MZ header");
  std::uint32_t pe = file.u32(60);
  if (file.slice(pe, 4, "the PE signature").u32(0) != 0x00004550) throw MalformedInput("no PE signature");
  ByteView header = file.slice(std::uint64_t{pe} + 4, coff::FILE_HEADER_SIZE, "the file header");
  if (header.u16(0) != coff::MACHINE_I386) throw MalformedInput("not a 32-bit i386 image");
  std::uint32_t section_count = header.u16(2);
  std::uint32_t optional_size = header.u16(16);
  ByteView optional = file.slice(std::uint64_t{pe} + 24, optional_size, "the optional header");
  if (optional.u16(0) != 0x10B) throw MalformedInput("not a PE32 image");
  std::uint32_t directory_count = optional.u32(92);
  if (directory_count == 0) return dll;  // no export directory at all
  std::uint32_t export_rva = optional.u32(96);
  if (export_rva == 0) return dll;

  std::vector<SectionMap> sections;
  ByteView headers = file.slice(std::uint64_t{pe} + 24 + optional_size,
                                std::uint64_t{section_count} * coff::SECTION_HEADER_SIZE, "the section headers");
  for (std::uint32_t i = 0; i < section_count; ++i) {
    std::size_t at = i * coff::SECTION_HEADER_SIZE;
    // The header holds each size before its address or offset, so the fields are read out of order
    // to match SectionMap.
    sections.push_back({headers.u32(at + 12), headers.u32(at + 8), headers.u32(at + 20), headers.u32(at + 16)});
  }

  ByteView directory = at_rva(file, sections, export_rva);
  std::uint32_t name_count = directory.u32(24);
  ByteView names = at_rva(file, sections, directory.u32(32));
  names = names.slice(0, std::uint64_t{name_count} * 4, "the export name table");
  // The index is stored in 16 bits; with at most 65,535 names the last one is 65,534. The test
  // also bounds the reservation below.
  if (name_count > 0xFFFF) throw MalformedInput("more than 65,535 exported names");
  dll->exports.reserve(name_count);
  for (std::uint32_t i = 0; i < name_count; ++i) {
    std::string_view name = at_rva(file, sections, names.u32(i * 4)).text_from(0);
    dll->exports.emplace(std::string(name), static_cast<std::uint16_t>(i));
  }
  return dll;
}

}  // namespace

// Only the two "MZ" bytes are tested here; read_exports checks the rest of the headers.
bool is_pe_image(ByteView bytes) { return bytes.size() >= 2 && bytes.u16(0) == 0x5A4D; }

std::unique_ptr<Dll> read_dll_exports(ByteView bytes, const std::string& path) {
  auto dll = std::make_unique<Dll>();
  dll->path = path;
  std::size_t slash = path.find_last_of("/\\");
  dll->name = slash == std::string::npos ? path : path.substr(slash + 1);
  try {
    return read_exports(bytes, std::move(dll));
  } catch (const MalformedInput& problem) {
    fail_malformed(path, "DLL", problem.what());
  }
}

}  // namespace klink
