/*
 * Sorts the loaded input sections into six output kinds, gives each an offset, turns the offsets
 * into image addresses, then copies the contents and applies the relocations. Layout does this as
 * a fixed sequence of steps that share members_, sizes_ and by_kind_, which are indexed by
 * OutputKind. An input section's rva first holds an offset within its output section and becomes
 * an address in place_sections, so the steps cannot be reordered. Results go into link.image and
 * back into the input sections and COMMON symbols.
 */
#include "layout.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include "coff_format.h"
#include "diagnostics.h"
#include "import_tables.h"
#include "pe_writer.h"
#include "relocations.h"
#include "symbol_resolution.h"

namespace klink {
namespace {

// The values index OUTPUT_KINDS and the arrays of Layout, so a new kind needs its row at the same
// position there.
enum OutputKind : std::size_t { TEXT, RDATA, DATA, BSS, IDATA, RSRC, KIND_COUNT };

struct OutputKindInfo {
  std::string_view name;
  std::uint32_t characteristics;
};

// The image's sections, in image order; .text always comes first.
constexpr OutputKindInfo OUTPUT_KINDS[KIND_COUNT] = {
    {".text", coff::SCN_CNT_CODE | coff::SCN_MEM_EXECUTE | coff::SCN_MEM_READ},
    {".rdata", coff::SCN_CNT_INITIALIZED_DATA | coff::SCN_MEM_READ},
    {".data", coff::SCN_CNT_INITIALIZED_DATA | coff::SCN_MEM_READ | coff::SCN_MEM_WRITE},
    {".bss", coff::SCN_CNT_UNINITIALIZED_DATA | coff::SCN_MEM_READ | coff::SCN_MEM_WRITE},
    {".idata", coff::SCN_CNT_INITIALIZED_DATA | coff::SCN_MEM_READ | coff::SCN_MEM_WRITE},
    {".rsrc", coff::SCN_CNT_INITIALIZED_DATA | coff::SCN_MEM_READ},
};

// Keeps every address well inside the lower 2 GB above the image base.
constexpr std::uint64_t IMAGE_SIZE_LIMIT = 0x70000000;

// Without a '$', find gives npos and substr keeps the whole name; ".text$mn" gives ".text".
std::string_view group_name(std::string_view name) { return name.substr(0, name.find('$')); }

// The '$' stays in the suffix. A plain name gives an empty suffix, which sorts before the suffixed
// names of its group. The comparison is textual, so "$10" comes before "$2".
std::string_view group_suffix(std::string_view name) {
  std::size_t dollar = name.find('$');
  return dollar == std::string_view::npos ? std::string_view() : name.substr(dollar);
}

std::optional<OutputKind> output_kind(const InputSection& section) {
  if (!is_loaded(section)) return std::nullopt;
  std::string_view group = group_name(section.name);
  std::uint32_t flags = section.characteristics;
  // Tested by name before the flags, because read-only initialised data would otherwise land in
  // .rdata.
  if (group == ".rsrc") return RSRC;
  if (flags & coff::SCN_CNT_CODE) return TEXT;
  if (flags & coff::SCN_CNT_UNINITIALIZED_DATA) return BSS;
  if (flags & coff::SCN_CNT_INITIALIZED_DATA)
    return (flags & coff::SCN_MEM_READ) && !(flags & coff::SCN_MEM_WRITE) ? RDATA : DATA;
  // With no content flag set, only the name is left to decide.
  if (group == ".text") return TEXT;
  if (group == ".bss") return BSS;
  return DATA;
}

// Sections of one group ("name$suffix") stay together, ordered by suffix;
// otherwise the link order holds.
void order_contributions(std::vector<InputSection*>& sections) {
  // Groups rank by first appearance: .text$b, .init, .text$a rank .text 0 and .init 1, which gives
  // .text$a, .text$b, .init. A repeated group keeps its first rank.
  std::map<std::string_view, std::size_t> rank;
  for (const InputSection* section : sections) rank.try_emplace(group_name(section->name), rank.size());
  // The sort must be stable: sections with equal names compare equal and have to keep the link
  // order.
  std::stable_sort(sections.begin(), sections.end(), [&](const InputSection* a, const InputSection* b) {
    std::size_t rank_a = rank[group_name(a->name)], rank_b = rank[group_name(b->name)];
    if (rank_a != rank_b) return rank_a < rank_b;
    return group_suffix(a->name) < group_suffix(b->name);
  });
}

// The largest power of two not above the size, held between 4 and 16: size 1 gives 4, size 12
// gives 8, size 100 gives 16.
std::uint32_t common_alignment(std::uint32_t size) {
  std::uint32_t alignment = 4;
  while (alignment < 16 && alignment * 2 <= size) alignment *= 2;
  return alignment;
}

// Takes a 64-bit total, so that a sum past 4 GB is caught here instead of wrapping round to a
// small value.
void check_size(std::uint64_t size) {
  if (size > IMAGE_SIZE_LIMIT) throw LinkError("the program is too large for a 32-bit image");
}

// The alignment must not be 0. 10 aligned to 4 gives 13 / 4 * 4 = 12.
std::uint64_t align_up64(std::uint64_t value, std::uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// Good for one run only: a second would list the sections again and add to addresses that are
// already final.
class Layout {
 public:
  explicit Layout(Link& link) : link_(link), image_(link.image) {}

  void run() {
    gather_contributions();
    size_kinds();
    make_sections();
    place_sections();
    fill_sections();
    // Needs final addresses, and must follow the copying in fill_sections, which would overwrite
    // patched bytes.
    apply_relocations(link_);
    set_entry_point();
  }

 private:
  void gather_contributions() {
    // members_ keeps pointers into each object's sections vector, which therefore must not grow
    // afterwards.
    for (ObjectFile* object : link_.objects)
      for (InputSection& section : object->sections)
        if (auto kind = output_kind(section)) members_[*kind].push_back(&section);
    for (auto& sections : members_) order_contributions(sections);
  }

  // Offsets within each output section; they become addresses once the
  // sections are placed.
  void size_kinds() {
    for (std::size_t kind = 0; kind < KIND_COUNT; ++kind) {
      std::uint64_t offset = 0;
      for (InputSection* section : members_[kind]) {
        // Two sections of 10 and 6 bytes aligned to 16 get offsets 0 and 16, for a total of 22.
        offset = align_up64(offset, section->alignment);
        section->rva = static_cast<std::uint32_t>(offset);
        offset += section->size;
        check_size(offset);
      }
      sizes_[kind] = offset;
    }
    // The thunks follow the last code contribution, and .text grows to make room for them.
    image_.thunks_offset = static_cast<std::uint32_t>(align_up64(sizes_[TEXT], 4));
    sizes_[TEXT] = image_.thunks_offset + std::uint64_t{THUNK_SIZE} * thunk_count(link_.imports);
    // COMMON blocks follow the .bss contributions; a common symbol's value is its size, and its
    // common_rva is still an offset here.
    for (GlobalSymbol& symbol : link_.symbols.all()) {
      if (symbol.kind != GlobalSymbol::Kind::common) continue;
      sizes_[BSS] = align_up64(sizes_[BSS], common_alignment(symbol.value));
      symbol.common_rva = static_cast<std::uint32_t>(sizes_[BSS]);
      sizes_[BSS] += symbol.value;
      check_size(sizes_[BSS]);
    }
    // Built with base 0 just to learn the length, which must equal that of the second build in
    // fill_sections. output_kind never answers IDATA, so no contributions are lost by the
    // assignment.
    sizes_[IDATA] = build_import_tables(link_.imports, 0).bytes.size();
  }

  void make_sections() {
    // by_kind_ points into this vector, so it must not reallocate while sections are added.
    image_.sections.reserve(KIND_COUNT);
    for (std::size_t kind = 0; kind < KIND_COUNT; ++kind) {
      // An empty kind gets no section and its by_kind_ entry stays null. .text is made even when
      // empty, because fill_sections dereferences its entry without a test.
      if (sizes_[kind] == 0 && kind != TEXT) continue;
      OutputSection& section = image_.sections.emplace_back();
      section.name = OUTPUT_KINDS[kind].name;
      section.characteristics = OUTPUT_KINDS[kind].characteristics;
      section.contributions = members_[kind];
      section.size = static_cast<std::uint32_t>(sizes_[kind]);
      section.number = static_cast<std::uint16_t>(image_.sections.size());
      by_kind_[kind] = &section;
    }
  }

  void place_sections() {
    // The header size depends on the number of sections, so make_sections has to come first.
    image_.headers_size = align_up(pe_headers_size(image_.sections.size()), coff::FILE_ALIGNMENT);
    std::uint64_t rva = align_up(image_.headers_size, coff::SECTION_ALIGNMENT);
    std::uint64_t file_offset = image_.headers_size;
    for (OutputSection& section : image_.sections) {
      section.rva = static_cast<std::uint32_t>(rva);
      // With a section alignment of 0x1000, a section at 0x1000 of size 0x1234 ends at 0x2234 and
      // the next starts at 0x3000.
      rva = align_up64(rva + section.size, coff::SECTION_ALIGNMENT);
      check_size(rva);
      for (InputSection* contribution : section.contributions) {
        contribution->output = &section;
        contribution->rva += section.rva;
      }
      // Uninitialised sections take up addresses but no file space, so their file_offset and
      // raw_size stay 0.
      if (!section.uninitialised()) {
        section.raw_size = align_up(section.size, coff::FILE_ALIGNMENT);
        section.file_offset = static_cast<std::uint32_t>(file_offset);
        file_offset += section.raw_size;
      }
    }
    image_.image_size = static_cast<std::uint32_t>(rva);
    image_.debug_offset = static_cast<std::uint32_t>(file_offset);
    // Turns the COMMON offsets from size_kinds into addresses, as was done above for the
    // contributions.
    if (OutputSection* bss = by_kind_[BSS])
      for (GlobalSymbol& symbol : link_.symbols.all())
        if (symbol.kind == GlobalSymbol::Kind::common) symbol.common_rva += bss->rva;
  }

  void fill_sections() {
    for (OutputSection& section : image_.sections) {
      if (section.uninitialised()) continue;
      // Gaps in code hold INT 3, so that a stray jump stops at once.
      section.bytes.assign(section.size, &section == by_kind_[TEXT] ? 0xCC : 0x00);
      for (const InputSection* contribution : section.contributions)
        std::copy(contribution->data.data(), contribution->data.data() + contribution->data.size(),
                  section.bytes.begin() + (contribution->rva - section.rva));
    }
    // The tables hold addresses, so they are built again now that the section's rva is known.
    if (OutputSection* idata = by_kind_[IDATA]) {
      ImportTables tables = build_import_tables(link_.imports, idata->rva);
      std::copy(tables.bytes.begin(), tables.bytes.end(), idata->bytes.begin());
      image_.import_directory_rva = idata->rva;
      image_.import_directory_size = tables.directory_size;
      image_.import_table_rva = idata->rva + tables.address_table_offset;
      image_.import_table_size = tables.address_table_size;
    }
    write_thunks(link_.imports, *by_kind_[TEXT], image_.thunks_offset);
    if (OutputSection* resources = by_kind_[RSRC]) {
      image_.resource_rva = resources->rva;
      image_.resource_size = resources->size;
    }
  }

  void set_entry_point() {
    const GlobalSymbol* entry = link_.symbols.find(ENTRY_SYMBOL);
    // The kind is tested before section is followed, since other kinds need not have one. A
    // section that was not loaded has a null output and fails the last test.
    if (!entry || entry->kind != GlobalSymbol::Kind::defined || entry->section->output != by_kind_[TEXT])
      throw LinkError("the entry point " + std::string(ENTRY_SYMBOL) + " is not defined in code");
    image_.entry_rva = symbol_rva(*entry);
  }

  Link& link_;
  Image& image_;
  std::array<std::vector<InputSection*>, KIND_COUNT> members_;
  std::array<std::uint64_t, KIND_COUNT> sizes_{};
  // Null for a kind that has no section in the image.
  std::array<OutputSection*, KIND_COUNT> by_kind_{};
};

}  // namespace

// Any one of these flags keeps a section out; its output then stays null.
bool is_loaded(const InputSection& section) {
  return (section.characteristics & (coff::SCN_LNK_INFO | coff::SCN_LNK_REMOVE | coff::SCN_MEM_DISCARDABLE)) == 0;
}

void lay_out_image(Link& link) { Layout(link).run(); }

}  // namespace klink
