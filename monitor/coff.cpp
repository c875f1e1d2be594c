// The executable's COFF symbol table and line numbers: the procedure and
// COMMON tables built once when the debuggee's process is created, the
// routine that holds an address, the source line of an address, and the
// "tables.out" listing of both tables.
#include <algorithm>
#include <cstring>

#include "monitor.h"

namespace kordbg {
namespace {

constexpr std::uint32_t SYMBOL_BLOCK = 256;  // symbols read at a time
constexpr std::uint32_t LINE_BLOCK = 1024;   // line-number entries read at a time
// The size of the optional header in a 32-bit executable, and so the most that ldopen reads of it.
constexpr std::uint32_t OPTIONAL_HEADER_LIMIT = 224;

// A window of the symbol table, read in blocks; a symbol and its
// auxiliary records always lie in it together.
class SymbolWindow {
 public:
  // Both arguments are held by reference: the window must not outlive the LdHandle or see it
  // replaced.
  SymbolWindow(Monitor& m, const LdHandle& ld) : m_(m), ld_(ld) {}

  // The symbol at `index` followed by `aux` auxiliary records.
  const std::uint8_t* at(std::uint32_t index, std::uint32_t aux = 0) {
    // A record that straddles the window's end makes the window reload from that record on, so its
    // bytes are contiguous. The pointer returned holds only until the next call that loads.
    if (index < first_ || index + aux + 1 > first_ + count_) load(index, aux + 1);
    return &bytes_[(index - first_) * SYMBOL_SIZE];
  }

 private:
  void load(std::uint32_t index, std::uint32_t needed) {
    // Near the table's end the block shrinks to what is left: with 1000 symbols, a load at 900
    // reads 100. index must be below symbol_count, or the unsigned subtraction wraps round.
    std::uint32_t count = std::min(std::max(SYMBOL_BLOCK, needed), ld_.symbol_count - index);
    if (count < needed) m_.errex("Reading from executable file");
    bytes_.resize(count * SYMBOL_SIZE);
    std::uint32_t size = count * SYMBOL_SIZE;
    if (m_.port.read_file(ld_.file, ld_.symbol_offset + index * SYMBOL_SIZE, bytes_.data(), size) != size)
      m_.errex("Reading from executable file");
    // The bounds are set only once the read has succeeded, so they always describe what is in
    // bytes_.
    first_ = index;
    count_ = count;
  }

  Monitor& m_;
  const LdHandle& ld_;
  std::vector<std::uint8_t> bytes_;
  std::uint32_t first_ = 0, count_ = 0;
};

CoffSymbol symbol_from(const std::uint8_t* bytes) {
  CoffSymbol symbol;
  std::memcpy(symbol.raw.data(), bytes, SYMBOL_SIZE);
  return symbol;
}

// The text that auxiliary records hold from their first byte.
std::string aux_text(const std::uint8_t* records, std::uint32_t count) {
  // A text that fills its records completely has no terminating zero, hence the bounded length.
  const char* text = reinterpret_cast<const char*>(records);
  return std::string(text, strnlen(text, count * SYMBOL_SIZE));
}

}  // namespace

std::optional<LdHandle> Monitor::ldopen(FileHandle file) {
  LdHandle ld;
  ld.file = file;
  std::uint8_t dos[64];
  if (port.read_file(file, 0, dos, sizeof dos) != sizeof dos || dos[0] != 'M' || dos[1] != 'Z')
    errex("Corrupt executable file!\n");
  std::uint32_t pe = le32(dos + 60);
  std::uint8_t header[24];
  // The 24 bytes are the four of the signature and the 20 of the file header, so the offsets used
  // below count from the signature.
  if (port.read_file(file, pe, header, sizeof header) != sizeof header ||
      std::memcmp(header, "PE\0\0", 4) != 0)
    errex("Corrupt executable file!\n");
  std::uint16_t section_count = le16(header + 6);
  ld.symbol_offset = le32(header + 12);
  ld.symbol_count = le32(header + 16);
  std::uint16_t optional_size = le16(header + 20);
  if (optional_size > 28) {
    std::uint8_t optional[OPTIONAL_HEADER_LIMIT];
    std::uint32_t size = std::min<std::uint32_t>(optional_size, OPTIONAL_HEADER_LIMIT);
    if (port.read_file(file, pe + 24, optional, size) != size) errex("Corrupt executable file!\n");
    // The preferred load address. Symbol values and line entries are relative to it, so it is
    // added to them, or subtracted from an address, throughout.
    ld.image_base = le32(optional + 28);
  }
  bool found = false;
  for (std::uint32_t i = 0; i < section_count && !found; ++i) {
    std::uint8_t section[40];
    // Section headers start right behind the optional header, whose size the file itself gives,
    // and are 40 bytes each.
    if (port.read_file(file, pe + 24 + optional_size + 40 * i, section, sizeof section) != sizeof section)
      break;
    // All eight bytes are compared, padding included, so that a longer name beginning with .text
    // does not match.
    if (std::memcmp(section, ".text\0\0\0", 8) == 0) {
      ld.line_offset = le32(section + 28);
      ld.line_count = le16(section + 34);
      found = true;
    }
  }
  if (!found) {
    port.write(Stream::error, "Can't find .text section\n");
    return std::nullopt;
  }
  // The string table has no pointer of its own in the headers; it follows the last symbol
  // directly.
  ld.string_offset = ld.symbol_offset + SYMBOL_SIZE * ld.symbol_count;
  if (diag) {
    dprintf("Symbol table at %08lx, %d symbols\n", static_cast<unsigned long>(ld.symbol_offset),
            static_cast<int>(ld.symbol_count));
    dprintf("String table at %08lx\n", static_cast<unsigned long>(ld.string_offset));
    dprintf("Line numbers at %08lx, %d entries\n", static_cast<unsigned long>(ld.line_offset),
            static_cast<int>(ld.line_count));
  }
  return ld;
}

bool Monitor::ldtbread(std::int32_t index, CoffSymbol& symbol) {
  if (!ldptr || index < 0 || static_cast<std::uint32_t>(index) >= ldptr->symbol_count) return false;
  return port.read_file(ldptr->file, ldptr->symbol_offset + SYMBOL_SIZE * index, symbol.raw.data(),
                        SYMBOL_SIZE) == SYMBOL_SIZE;
}

// A name of up to eight characters stands in the symbol itself, without a terminator when it has
// all eight. If the first four bytes are zero, the next four are an offset into the string table.
std::optional<std::string> Monitor::ldgetname(const CoffSymbol& symbol) {
  if (le32(&symbol.raw[0]) != 0) {
    const char* name = reinterpret_cast<const char*>(symbol.raw.data());
    return std::string(name, strnlen(name, 8));
  }
  // Longer names are cut at 64 characters. Near the end of the file fewer bytes arrive, and size
  // then bounds the search for the terminator.
  char name[64];
  std::uint32_t size =
      port.read_file(ldptr->file, ldptr->string_offset + le32(&symbol.raw[4]), name, sizeof name);
  if (size == 0) return std::nullopt;
  return std::string(name, strnlen(name, size));
}

// One pass over the symbols builds proctab and comtab. External code symbols add rows; the .bf and
// .ef symbols around a routine's body then fill in the rows of the current group, which are all
// the names that belong to one routine. Later calls return at once.
void Monitor::coffopen(FileHandle file) {
  if (symbols_read) return;
  symbols_read = true;
  ldptr = ldopen(file);
  if (!ldptr) quit(1);
  proctab.clear();
  proctab.reserve(512);
  comtab.clear();
  comtab.reserve(128);
  maxtextaddr = 0;
  libataddr = iof77ataddr = libcomataddr = debugexitataddr = abortAddr = 0;
  if (ldptr->symbol_count == 0) {
    if (debugging) errex("Program has no symbol table");
    return;
  }
  if (diag) dputs("About to read symbol table\n");

  SymbolWindow window(*this, *ldptr);
  std::string file_name;
  std::int32_t file_symndx = -1;
  // A file symbol's value is the index of the next file symbol, which lets the loop recognise that
  // record even if its storage class is another.
  std::int64_t next_file = -1;
  std::int32_t open_bf = -1;
  std::uint16_t open_bf_line = 0;
  // The first row of the current group. Its symbol index becomes owner_symndx of every row in the
  // group.
  std::size_t group_first = 0;
  for (std::uint32_t index = 0; index < ldptr->symbol_count;) {
    const std::uint32_t remaining = ldptr->symbol_count - index - 1;
    // The auxiliary count comes from the file and is held to the records that remain, so the
    // window is not asked for more than the table has.
    std::uint32_t aux = std::min<std::uint32_t>(window.at(index)[17], remaining);
    bool announced_file = index == next_file && window.at(index)[16] != storage::file;
    // An announced file record is read with at least one auxiliary record, if one remains, because
    // its name stands there.
    std::uint32_t records =
        announced_file ? std::min<std::uint32_t>(std::max<std::uint32_t>(aux, 1), remaining) : aux;
    const std::uint8_t* bytes = window.at(index, records);
    CoffSymbol symbol = symbol_from(bytes);
    if (symbol.storage_class() == storage::file) {
      file_symndx = static_cast<std::int32_t>(index);
      next_file = symbol.value();
      file_name = aux_text(bytes + SYMBOL_SIZE, aux);
    } else if (announced_file) {
      file_name = aux_text(bytes + SYMBOL_SIZE, records);
    }
    std::string name = ldgetname(symbol).value_or("");
    // proctab keeps names without the leading underscore that the compiler adds, while comtab
    // keeps the full name and takes only names that have it.
    std::string short_name = !name.empty() && name[0] == '_' ? name.substr(1) : name;

    if (symbol.storage_class() == storage::external) {
      std::uint32_t address = symbol.value() + ldptr->image_base;
      if (symbol.section() == 1) {
        ProcRow row;
        row.name = short_name;
        if (equals_nocase(short_name, "debugexit#")) debugexitataddr = address;
        row.file = file_name;
        row.file_symndx = file_symndx;
        row.symndx = static_cast<std::int32_t>(index);
        row.start = address;
        // The auxiliary record of a function definition holds the code size at offset 4. Without
        // exactly one such record the end stays unknown, and getproc can only guess at this
        // routine by nearness.
        if (aux == 1) row.end = address + le32(bytes + SYMBOL_SIZE + 4);
        maxtextaddr = std::max(maxtextaddr, row.start);
        if (row.end != UNKNOWN_END) maxtextaddr = std::max(maxtextaddr, row.end);
        row.bf_index = open_bf;
        // A new group starts outside any body and at a new address. A second name for the same
        // address, or an external symbol between .bf and .ef, joins the group that is there.
        if (open_bf == -1 && (proctab.empty() || address != proctab.back().start))
          group_first = proctab.size();
        row.owner_symndx = group_first < proctab.size() ? proctab[group_first].symndx : row.symndx;
        row.start_line = open_bf_line;
        proctab.push_back(row);
        // The line search needs the routine's end, so a row without one keeps no line entries.
        if (proctab.back().end != UNKNOWN_END) get_line_numbers(proctab.back());
      } else if (symbol.section() >= 2 && !name.empty() && name[0] == '_') {
        comtab.push_back(ComRow{name, address});
      }
    } else if (symbol.storage_class() == storage::function && name == ".bf" && aux >= 1) {
      // The auxiliary record of .bf holds the source line number at offset 4.
      std::uint16_t line = le16(bytes + SYMBOL_SIZE + 4);
      if (!proctab.empty()) {
        std::uint32_t start = proctab.back().start;
        // Goes backwards over the rows that share the last start address, so that all names of one
        // entry point get its line.
        for (std::size_t r = proctab.size(); r-- > 0 && proctab[r].start == start;) proctab[r].bf_line = line;
      }
      // Only the first .bf opens the body; a further one before .ef changes nothing but bf_line
      // for the latest entry point.
      if (open_bf == -1) {
        open_bf = static_cast<std::int32_t>(index);
        open_bf_line = line;
        // The group's rows were added before the .bf was seen, so they get its index and line now.
        // Values that are already set stay.
        for (std::size_t r = group_first; r < proctab.size(); ++r) {
          proctab[r].bf_index = open_bf;
          if (proctab[r].start_line == 0) proctab[r].start_line = line;
          if (proctab[r].bf_line == 0) proctab[r].bf_line = line;
        }
      }
    } else if (symbol.storage_class() == storage::function && name == ".ef") {
      // Ends the body, so that the next external code symbol at a new address starts a group of
      // its own.
      open_bf = -1;
      open_bf_line = 0;
      for (std::size_t r = group_first; r < proctab.size(); ++r)
        proctab[r].ef_index = static_cast<std::int32_t>(index);
    }
    // Auxiliary records are counted in symbol indexes, so they are stepped over here and never
    // read as symbols.
    index += 1 + aux;
  }
  // With no code symbol found, the largest signed value keeps getproc's upper limit from turning
  // addresses away.
  if (maxtextaddr == 0) maxtextaddr = 0x7FFFFFFF;
  if (diag) dputs("Symbol table read\n");
  if (tables) printtables();
}

// ---- line numbers ----

bool Monitor::get_linent(std::int32_t index, LineEntry& entry) {
  // The check also catches the -1 that search_line_numbers arrives at when no entry lies below its
  // target.
  if (!ldptr || index < 0 || static_cast<std::uint32_t>(index) >= ldptr->line_count) return false;
  std::uint8_t bytes[LINE_ENTRY_SIZE];
  if (port.read_file(ldptr->file, ldptr->line_offset + LINE_ENTRY_SIZE * index, bytes, sizeof bytes) !=
      sizeof bytes)
    return false;
  entry.address = le32(bytes);
  entry.line = le16(bytes + 4);
  return true;
}

// The entries are in ascending address order. With `after`, the first
// entry at or above the target; otherwise the last entry below it. The
// table is searched by halving, one entry read at a time.
std::int32_t Monitor::search_line_numbers(std::uint32_t target, bool after, LineEntry& entry) {
  std::int32_t low = 0, high = ldptr ? static_cast<std::int32_t>(ldptr->line_count) : 0;
  // Entries before low are below the target and those from high on are not. With addresses 10, 20,
  // 30 and target 20 both end at 1, which gives entry 1 with `after` and entry 0 without.
  while (low < high) {
    std::int32_t middle = low + (high - low) / 2;
    LineEntry probe;
    if (!get_linent(middle, probe)) return -1;
    if (probe.address < target)
      low = middle + 1;
    else
      high = middle;
  }
  std::int32_t index = after ? low : low - 1;
  if (!get_linent(index, entry)) return -1;
  return index;
}

// Finds the routine's stretch of the line table by two searches, one for each end. If no entry
// lies within the routine, line_count is left as it was and the row counts as having no lines.
void Monitor::get_line_numbers(ProcRow& row) {
  LineEntry entry;
  std::int32_t first = search_line_numbers(row.start - ldptr->image_base, true, entry);
  // The first entry from the start on may already belong to a later routine.
  if (first < 0 || entry.address >= row.end - ldptr->image_base) return;
  // The routine's entries lie below its end; the next routine's first
  // line starts at it.
  std::int32_t last = search_line_numbers(row.end - ldptr->image_base, false, entry);
  if (last < first) return;
  row.line_index = first;
  row.line_count = static_cast<std::uint16_t>(last - first + 1);
}

// The line-number entries of one routine, read in blocks; `visit` sees
// each in order and answers false to stop.
template <class Visit>
static void for_each_line(Monitor& m, const ProcRow& row, Visit visit) {
  std::vector<std::uint8_t> block;
  for (std::uint32_t done = 0; done < row.line_count;) {
    // 2500 entries are read as 1024, 1024 and 452.
    std::uint32_t count = std::min<std::uint32_t>(LINE_BLOCK, row.line_count - done);
    block.resize(count * LINE_ENTRY_SIZE);
    std::uint32_t offset = m.ldptr->line_offset + LINE_ENTRY_SIZE * (row.line_index + done);
    if (m.port.read_file(m.ldptr->file, offset, block.data(), static_cast<std::uint32_t>(block.size())) !=
        block.size())
      m.errex("Cannot read line number information");
    for (std::uint32_t i = 0; i < count; ++i) {
      LineEntry entry{le32(&block[i * LINE_ENTRY_SIZE]), le16(&block[i * LINE_ENTRY_SIZE + 4])};
      if (!visit(entry)) return;
    }
    done += count;
  }
}

std::uint16_t Monitor::findline(std::int32_t symndx, std::uint32_t address, bool* exact) {
  std::int32_t row = get_proctab_index(symndx);
  if (row < 0 || !ldptr) return 0;
  const ProcRow& routine = proctab[row];
  if (routine.line_count == 0) return 0;
  std::uint32_t target = address - ldptr->image_base;
  std::uint16_t line = 0;
  bool any = false;
  std::uint32_t last_address = 0;
  for_each_line(*this, routine, [&](const LineEntry& entry) {
    if (entry.address <= target) {
      line = entry.line;
      last_address = entry.address;
      any = true;
      return true;
    }
    // An address before the routine's first entry is given that entry's line and is never exact.
    if (!any) line = entry.line;
    return false;
  });
  bool is_exact = any && last_address == target;
  if (exact) *exact = is_exact;
  if (diag) dprintf("findline returning %d (%s)\n", line, is_exact ? "exact" : "not exact");
  return line;
}

bool Monitor::findaddrforline(std::int32_t row, std::uint16_t line, LineEntry& entry) {
  if (row < 0 || static_cast<std::size_t>(row) >= proctab.size() || line < proctab[row].start_line)
    return false;
  bool found = false;
  for_each_line(*this, proctab[row], [&](const LineEntry& candidate) {
    if (candidate.line < line) return true;
    entry = candidate;
    found = true;
    return false;
  });
  return found;
}

// Symbol indexes identify routines across the program, while rows index proctab; this turns the
// first into the second, and an unknown index into -1.
std::int32_t Monitor::get_proctab_index(std::int32_t symndx) {
  for (std::size_t r = 0; r < proctab.size(); ++r)
    if (proctab[r].symndx == symndx) return static_cast<std::int32_t>(r);
  return -1;
}

// A routine whose known range holds the address wins outright. Failing that, the nearest start at
// or below the address among routines of unknown end is taken as a guess. The result is 0 when
// neither exists, and found is then left untouched.
int Monitor::getproc(std::uint32_t address, FoundRoutine& found) {
  if (diag) dprintf("Entering getproc, addr = 0x%x\n", address);
  if (static_cast<std::int32_t>(address) > static_cast<std::int32_t>(maxtextaddr)) return 0;
  std::size_t from = 0;
  // Repeated lookups mostly fall in the same routine, so the search starts at the last row found.
  // An address equal to that routine's end is not inside it, and the loop goes on to the rows
  // behind.
  if (last_found.row >= 0 && address >= last_found.start && address <= last_found.end)
    from = static_cast<std::size_t>(last_found.row);
  std::int32_t holder = -1, nearest = -1;
  std::uint32_t nearest_distance = 0;
  for (std::size_t r = from; r < proctab.size(); ++r) {
    const ProcRow& candidate = proctab[r];
    if (candidate.end != UNKNOWN_END) {
      if (candidate.start <= address && address < candidate.end) {
        holder = static_cast<std::int32_t>(r);
        break;
      }
    } else if (static_cast<std::int32_t>(address - candidate.start) >= 0) {
      std::uint32_t distance = address - candidate.start;
      // The strict comparison keeps the first of several rows with the same start.
      if (nearest < 0 || distance < nearest_distance) {
        nearest = static_cast<std::int32_t>(r);
        nearest_distance = distance;
      }
    }
  }
  std::int32_t chosen = holder >= 0 ? holder : nearest;
  if (chosen < 0) return 0;
  const ProcRow& routine = proctab[chosen];
  found.symndx = routine.symndx;
  found.row = chosen;
  found.name = routine.name;
  found.offset = address - routine.start;
  found.start_line = routine.start_line;
  found.file = routine.file;
  // Only a certain match is remembered; a guess has no end to test the next address against.
  if (holder >= 0) {
    last_found.start = routine.start;
    last_found.end = routine.end;
    last_found.row = chosen;
  } else if (diag) {
    dprintf("Best guess routine %s, index %d, file %s\n", routine.name.c_str(), routine.symndx,
            routine.file.c_str());
    dprintf("At offset 0x%x in %s\n", found.offset, routine.name.c_str());
  }
  return 1;
}

// ---- tables.out ----

std::string Monitor::tables_text() {
  std::string text = format("maxtextaddr = 0x%x\n\n", maxtextaddr);
  text += "proc table:\n\n";
  text += " name filename";
  text += "    filendx  addr  end_addr  bfndx  efndx\n";
  text += "    startline    lineno   linendx   n_lineno\n\n";
  for (const ProcRow& row : proctab) {
    text += format("%-32s %s\n    %4d   %4d    0x%4x  0x%4x  %4d  %4d\n", row.name.c_str(), row.file.c_str(),
                   row.symndx, row.file_symndx, row.start, row.end, row.bf_index, row.ef_index);
    text += format("    %4d       %4d      0x%x      %d\n", row.start_line, row.bf_line,
                   static_cast<std::uint32_t>(row.line_index), row.line_count);
  }
  text += "\n\n";
  text += "common table:\n\n";
  text += "name      addr\n\n";
  for (const ComRow& row : comtab) text += format("%8.8s  0x%8.8x\n", row.name.c_str(), row.address);
  text += "\n\n";
  return text;
}

void Monitor::printtables() {
  // The pointer closes the file on every way out, and does not call fclose when the open failed.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen("tables.out", "w"), std::fclose);
  std::string text = tables_text();
  // A failed open and a short write are both reported, and the debugger carries on, since nothing
  // here reads the listing back.
  if (!out || std::fwrite(text.data(), 1, text.size(), out.get()) != text.size())
    error("cannot write the file tables.out");
}

}  // namespace kordbg
