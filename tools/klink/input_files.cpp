#include "input_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "archive_reader.h"
#include "diagnostics.h"
#include "dll_exports.h"
#include "import_library.h"
#include "library_path.h"
#include "object_reader.h"

namespace klink {
namespace {

// Searched, in this order, for names that no object, archive or named DLL
// defines: the routines that STDCALL and C_EXTERNAL declarations reach.
constexpr std::string_view SYSTEM_DLLS[] = {"kernel32.dll", "user32.dll",   "gdi32.dll",   "msvcrt.dll",
                                            "advapi32.dll", "shell32.dll", "comdlg32.dll"};

std::vector<std::uint8_t>& read_whole_file(Link& link, const std::string& path) {
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (!stream) throw LinkError("cannot open " + path + ": " + std::strerror(errno));
  auto bytes = std::make_unique<std::vector<std::uint8_t>>();
  std::uint8_t block[65536];
  std::size_t count;
  while ((count = std::fread(block, 1, sizeof block, stream)) > 0) bytes->insert(bytes->end(), block, block + count);
  bool failed = std::ferror(stream) != 0;
  int error = errno;
  std::fclose(stream);
  if (failed) throw LinkError("cannot read " + path + ": " + std::strerror(error));
  link.buffers.push_back(std::move(bytes));
  return *link.buffers.back();
}

std::string lower_suffix(std::string_view name) {
  std::string suffix(std::filesystem::path(std::string(name)).extension().string());
  for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return suffix;
}

std::string describe(const std::vector<std::string>& directories) {
  std::string text;
  for (const std::string& directory : directories) text += (text.empty() ? "" : ", ") + directory;
  return text.empty() ? "nowhere" : text;
}

// A command-line file as given; an archive or DLL named without a directory
// is also looked for in the library directories.
std::string locate_input(std::string_view name) {
  std::string path = host_path(name);
  std::error_code error;
  if (std::filesystem::exists(path, error) || has_directory(name)) return path;
  std::string suffix = lower_suffix(name);
  if (suffix == ".lib" || suffix == ".a" || suffix == ".dll") {
    if (auto found = find_in_directories(name, search_directories(suffix == ".dll"))) return *found;
  }
  return path;
}

std::string locate_runtime_piece(std::string_view name) {
  std::vector<std::string> directories = search_directories(false);
  if (auto found = find_in_directories(name, directories)) return *found;
  throw LinkError("cannot find " + std::string(name) + " (looked in " + describe(directories) + ")");
}

// An object named on the command line with .idata$ sections was taken out
// of an import library: its sections are pieces of import tables, which
// this linker builds itself, and without the library's other members it
// cannot tell which DLL they import from. Linked as data they would give a
// program that crashes, so they are refused by name.
void add_named_objects(Link& link, ByteView bytes, const std::string& name) {
  for (auto& object : read_objects(bytes, name)) {
    if (const InputSection* piece = first_import_piece(*object))
      throw LinkError(object->name + ": a member of an import library (" + piece->name +
                      " section); name the DLL itself, e.g. kernel32.dll or msvcrt.dll");
    link.named_objects.push_back(object.get());
    link.object_storage.push_back(std::move(object));
  }
}

// An archive's objects, and the imports of its import-library members in
// either form; the pieces of the long form are read together, since an
// import's DLL is named by other members of the same library.
void add_archive(Link& link, ByteView bytes, const std::string& path) {
  Archive archive;
  archive.path = path;
  std::vector<const ObjectFile*> import_pieces;
  for (const ArchiveMember& member : read_archive(bytes, path)) {
    std::string name = path + "(" + member.name + ")";
    if (starts_short_import(member.bytes)) {
      archive.imports.push_back(&link.library_imports.emplace_back(read_short_import(member.bytes, name)));
      continue;
    }
    if (!starts_coff_object(member.bytes)) throw LinkError(name + ": not an i386 COFF object");
    for (auto& object : read_objects(member.bytes, name)) {
      if (first_import_piece(*object))
        import_pieces.push_back(object.get());
      else
        archive.objects.push_back(object.get());
      link.object_storage.push_back(std::move(object));
    }
  }
  for (LibraryImport& import : read_long_imports(import_pieces))
    archive.imports.push_back(&link.library_imports.emplace_back(std::move(import)));
  link.archives.push_back(std::move(archive));
}

void add_input(Link& link, const std::string& path) {
  ByteView bytes(read_whole_file(link, path));
  if (bytes.empty()) throw LinkError(path + ": the file is empty");
  if (bytes.size() >= 2 && bytes.u16(0) == 0xFFFF)
    throw LinkError(path + ": this file is the result of a failed compilation");
  if (starts_coff_object(bytes)) {
    add_named_objects(link, bytes, path);
  } else if (is_archive(bytes)) {
    add_archive(link, bytes, path);
  } else if (is_pe_image(bytes)) {
    DllSource source{std::filesystem::path(path).filename().string(), path, false, read_dll_exports(bytes, path)};
    link.dlls.push_back(std::move(source));
  } else {
    throw LinkError(path + ": not a COFF object, an archive or a DLL");
  }
}

}  // namespace

void load_inputs(Link& link) {
  for (const std::string& name : link.options.inputs) add_input(link, locate_input(name));
  std::string start_path = locate_runtime_piece(START_ARCHIVE);
  add_archive(link, ByteView(read_whole_file(link, start_path)), start_path);

  std::string runtime_path = locate_runtime_piece(RUNTIME_DLL);
  ByteView runtime_bytes(read_whole_file(link, runtime_path));
  link.dlls.push_back({std::string(RUNTIME_DLL), runtime_path, false, read_dll_exports(runtime_bytes, runtime_path)});
  for (std::string_view name : SYSTEM_DLLS) link.dlls.push_back({std::string(name), "", true, nullptr});
}

Dll* load_dll(Link& link, DllSource& source) {
  if (source.dll) return source.dll.get();
  if (!source.optional) return nullptr;
  auto found = find_in_directories(source.name, search_directories(true));
  source.optional = false;  // looked for once
  if (!found) return nullptr;
  source.path = *found;
  source.dll = read_dll_exports(ByteView(read_whole_file(link, *found)), *found);
  return source.dll.get();
}

}  // namespace klink
