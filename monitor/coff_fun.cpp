// The current routine view (a routine of the procedure table and, when it
// is active, one of its frames) and the descriptions of its variables from
// their COFF symbols: type, storage, address, CHARACTER length and bounds.
#include "monitor.h"

namespace kordbg {
namespace {

// Keeps one current view in current_lookat and describes variables relative to it. A lookup by
// routine name or source file fills the view from a procedure-table row, then walks the saved
// frame pointers to attach the frame of an activation. Symbol searches scan the records between
// the view's .bf and .ef, and a description combines the type word, auxiliary records, frame and
// image base. The view must therefore be set before variables are asked for. A five-entry cache of
// descriptions holds as long as the view's owner stays the same.
constexpr std::uint16_t MARKED_CALL = 0xE990;  // NOP; JMP behind a call that passes frame bounds
constexpr std::uint32_t ASSUMED_SIZE = 0x7FFFFFFF;
// Bounds the walk even when each saved pointer climbs the stack as getframe requires.
constexpr int FRAME_WALK_LIMIT = 10000;

// The derived fields of a symbol's type word, from bit 4 upward.
enum Derived { DUMMY_ARGUMENT = 1, NAMED_CONSTANT = 2, ARRAY_OR_CHARACTER = 3 };

}  // namespace

void Monitor::view_routine(const ProcRow& row, std::string_view name) {
  current_lookat.owner_symndx = row.owner_symndx;
  // The group's owner is kept beside the row's own .bf and .ef because get_syminfo keys its cache
  // by owner.
  current_lookat.owner_row = get_proctab_index(row.owner_symndx);
  current_lookat.file = row.file;
  current_lookat.file_index = row.file_symndx;
  current_lookat.bf_index = row.bf_index;
  current_lookat.ef_index = row.ef_index;
  current_lookat.name = std::string(name);
  current_lookat.special_frame = false;
  bool has_bf = row.bf_index != -1;
  current_lookat.start_line = has_bf ? row.start_line : 1;
  current_lookat.bf_line = has_bf ? row.bf_line : 1;
  // The previous frame belonged to the previous view. Until set_view_frame supplies a new one,
  // automatic variables get UNKNOWN_ADDRESS.
  current_lookat.frame = UNKNOWN_ADDRESS;
}

void Monitor::set_view_frame(std::uint32_t frame) {
  current_lookat.frame = frame;
  // The return address sits one word above the saved frame pointer. The code bytes 90 E9 found
  // there load little-endian as 0xE990 in the low half; the mask drops the start of the jump
  // distance.
  std::uint32_t return_address = childcore4(frame + 4);
  current_lookat.special_frame = (childcore4(return_address) & 0xFFFF) == MARKED_CALL;
}

int Monitor::lookat(std::string name, int activation, bool quiet) {
  if (diag) dprintf("Entering lookat with %s\n", name.c_str());
  const ProcRow* row = nullptr;
  // The first pass ignores case. Only when it finds nothing does the second try the name with '_'
  // appended, and that one compares case exactly.
  for (const ProcRow& candidate : proctab)
    if (equals_nocase(candidate.name, name)) {
      row = &candidate;
      break;
    }
  if (!row)
    for (const ProcRow& candidate : proctab)
      if (candidate.name == name + "_") {
        row = &candidate;
        break;
      }
  if (!row) return 0;
  view_routine(*row, name);
  if (!quiet && debugging && row->bf_index == -1 && !ndbgissued) {
    ndbgissued = true;
    if (name == "main")
      dputs("---Warning: no debugging information for main program---\n");
    else
      dprintf("---Warning: no debugging information for routine %s---\n", ucase(name).c_str());
  }
  std::uint32_t frame;
  // The view has already moved to the routine at this point. A missing frame still counts as
  // success for activation 0 or 1, but asking for a second or later activation then returns 0.
  if (!getframe(row->start, row->end, activation, frame)) return activation > 1 ? 0 : 1;
  set_view_frame(frame);
  return 1;
}

bool Monitor::getframe(std::uint32_t start, std::uint32_t end, int activation, std::uint32_t& frame) {
  frame = UNKNOWN_ADDRESS;
  if (reason == stop::ended) return false;
  std::uint32_t address = execaddr;
  std::uint32_t fp = reg[EBP];
  // The signed tests end the walk at 0, which is also what childcore4 gives for unreadable memory,
  // and at values from 0x80000000 up.
  for (int walked = 0; static_cast<std::int32_t>(fp) >= 1 && static_cast<std::int32_t>(address) >= 1 &&
                       walked < FRAME_WALK_LIMIT;
       ++walked) {
    // The count drops only on a match, so 0 and 1 both select the innermost frame, while 2 passes
    // over one match and takes the next.
    if (start <= address && address < end && --activation < 1) {
      frame = fp;
      return true;
    }
    // A return address points behind its call, which may already be the start of the next routine.
    // One byte less keeps it inside the caller.
    address = childcore4(fp + 4) - 1;
    std::uint32_t caller = childcore4(fp);
    if (caller <= fp) break;  // the chain ends or stops climbing the stack
    fp = caller;
  }
  return false;
}

bool Monitor::get_syminfo(const CoffSymbol& symbol, std::int32_t index, SymInfo& info) {
  std::string name = ldgetname(symbol).value_or("");
  ucase(name);
  // A hit depends on owner and upper-case name only; the index is not compared.
  if (syminfo_cache.owner == current_lookat.owner_symndx)
    for (int slot = 0; slot < syminfo_cache.count; ++slot)
      if (syminfo_cache.slots[slot].name == name) {
        if (diag) dprintf("get_syminfo: cache hit for symbol '%s', cache entry %d\n", name.c_str(), slot);
        info = syminfo_cache.slots[slot];
        return true;
      }

  info = SymInfo{};
  info.name = name;
  const std::uint32_t frame = current_lookat.frame;
  auto frame_word = [&](std::uint32_t offset) { return childcore4(frame + offset); };
  // A bound or length: the value itself, or read from the frame by its code.
  auto frame_value = [&](std::uint32_t value, int code) -> std::int32_t {
    if (code == 3) return static_cast<std::int32_t>(frame_word(value));
    if (code == 2) return static_cast<std::int16_t>(frame_word(value) & 0xFFFF);
    return static_cast<std::int32_t>(value);
  };

  const std::uint16_t type_word = symbol.type();
  bool dimensioned = false;
  // Two-bit fields are read from bit 4 upward. In 0x00D4 the field at bit 4 is 1, a dummy
  // argument, the one at bit 6 is 3, and the low four bits leave base type 4. After a 3 the
  // following field is skipped.
  for (int shift = 4; shift < 16; shift += 2) {
    switch ((type_word >> shift) & 3) {
      case DUMMY_ARGUMENT:
        info.is_argument = true;
        break;
      case NAMED_CONSTANT:
        if (symbol.storage_class() == storage::static_) info.is_parameter = true;
        break;
      case ARRAY_OR_CHARACTER:
        dimensioned = true;
        shift += 2;
        break;
      default:
        break;
    }
  }
  if (dimensioned) {
    CoffSymbol aux;
    if (ldtbread(index + 1, aux)) {
      // Codes -3 and -2 mean that the length is a four-byte or a sign-extended two-byte value in
      // the frame, at the offset given by word 4. Zero leaves charlen unset; other codes make word
      // 4 the length itself.
      std::int16_t length_code = static_cast<std::int16_t>(aux.half(12));
      std::uint32_t length = aux.word(4);
      if (length_code == -3)
        info.charlen = static_cast<std::int32_t>(frame_word(length));
      else if (length_code == -2)
        info.charlen = static_cast<std::int16_t>(frame_word(length) & 0xFFFF);
      else if (length_code != 0)
        info.charlen = static_cast<std::int32_t>(length);
      info.ndims = static_cast<std::int32_t>(std::min<std::uint32_t>(aux.word(8), MAX_DIMENSIONS));
      for (int k = 0; k < info.ndims; ++k) {
        CoffSymbol bound;
        // Bounds lie two records apart: for a symbol at index 40, the auxiliary record is 41 and
        // the dimensions are at 43, 45 and so on.
        if (!ldtbread(index + 3 + 2 * k, bound)) break;
        info.lower[k] = frame_value(bound.word(4), bound.half(12));
        int upper_code = bound.half(14);
        // Code 4 is an upper bound known only if the call passed it. It is read from the frame
        // behind a marked call, otherwise the largest signed value stands in.
        if (upper_code == 4)
          info.upper[k] = current_lookat.special_frame ? static_cast<std::int32_t>(frame_word(bound.word(8)))
                                                       : static_cast<std::int32_t>(ASSUMED_SIZE);
        else
          info.upper[k] = frame_value(bound.word(8), upper_code);
      }
    }
  }
  info.base_type = type_word & 15;
  info.storage_class = symbol.storage_class();

  if (info.storage_class == storage::automatic) {
    // Offsets below the frame pointer work by unsigned wrap-around: 0xFFFFFFF8 plus 0x0012FF40
    // gives 0x0012FF38.
    info.address = frame != UNKNOWN_ADDRESS ? symbol.value() + frame : UNKNOWN_ADDRESS;
  } else if (info.storage_class == storage::common_member) {
    // The block is named by the tag that the next ".eos" record points to.
    std::int32_t block = -1;
    CoffSymbol next;
    // Stepping by 1 plus the auxiliary count keeps i on primary symbols, so auxiliary bytes are
    // not taken for a name.
    for (std::int32_t i = index + 1 + symbol.aux_count(); ldtbread(i, next); i += 1 + next.aux_count()) {
      if (ldgetname(next).value_or("") != ".eos") continue;
      CoffSymbol eos_aux, tag;
      if (ldtbread(i + 1, eos_aux) && ldtbread(static_cast<std::int32_t>(eos_aux.word(0)), tag)) {
        std::string tag_name = ldgetname(tag).value_or("");
        if (diag) dprintf("Common block %s\n", tag_name.c_str());
        for (std::size_t r = 0; r < comtab.size(); ++r)
          if (comtab[r].name == tag_name) block = static_cast<std::int32_t>(r);
      }
      break;
    }
    if (block < 0) {
      // The type details are still valid, so the result is true, but this early return keeps an
      // unresolved block out of the cache.
      info.address = UNKNOWN_ADDRESS;
      return true;
    }
    info.common_row = block;
    info.address = symbol.value() + comtab[block].address;
  } else {
    info.address = symbol.value() + ldptr->image_base;
  }
  // An argument's slot holds the address of the actual variable, so one more read is needed once
  // the slot itself is located.
  if (info.is_argument && info.address != UNKNOWN_ADDRESS) info.address = childcore4(info.address);

  if (syminfo_cache.owner != current_lookat.owner_symndx) {
    if (diag) dputs("get_syminfo: flushing cache\n");
    syminfo_cache.owner = current_lookat.owner_symndx;
    syminfo_cache.count = 0;
    syminfo_cache.next = 0;
  }
  // Frame variables move with the frame and are described afresh.
  if (info.storage_class != storage::automatic) {
    if (diag) dprintf("get_syminfo: adding '%s' as cache entry %d\n", info.name.c_str(), syminfo_cache.next);
    syminfo_cache.slots[syminfo_cache.next] = info;
    // The slots form a ring: after slot 4 comes slot 0, replacing the oldest entry.
    syminfo_cache.next = (syminfo_cache.next + 1) % 5;
    if (syminfo_cache.count < 5) ++syminfo_cache.count;
  }
  return true;
}

std::vector<Monitor::NamedSymbol> Monitor::getallsyms() {
  std::vector<NamedSymbol> list;
  if (current_lookat.bf_index < 0 || current_lookat.ef_index < 0) return list;
  CoffSymbol symbol;
  if (!ldtbread(current_lookat.bf_index, symbol)) return list;
  // Starts behind the .bf and its auxiliary records and stops before the .ef. Tags and .eos
  // records fall to the storage-class test; each index kept can be passed to get_syminfo.
  for (std::int32_t i = current_lookat.bf_index + 1 + symbol.aux_count(); i < current_lookat.ef_index;
       i += 1 + symbol.aux_count()) {
    if (!ldtbread(i, symbol)) break;
    std::uint8_t storage_class = symbol.storage_class();
    if (storage_class == storage::automatic || storage_class == storage::static_ ||
        storage_class == storage::common_member)
      list.push_back(NamedSymbol{ldgetname(symbol).value_or(""), i});
  }
  return list;
}

}  // namespace kordbg

namespace kordbg {

bool Monitor::debug_getvar(const std::string& name, SymInfo& info) {
  if (current_lookat.bf_index < 0 || current_lookat.ef_index < 0) return false;
  CoffSymbol symbol;
  if (!ldtbread(current_lookat.bf_index, symbol)) return false;
  for (std::int32_t i = current_lookat.bf_index + 1 + symbol.aux_count(); i < current_lookat.ef_index;
       i += 1 + symbol.aux_count()) {
    if (!ldtbread(i, symbol)) return false;
    // The first record with exactly this stored name wins, and its index goes along because
    // get_syminfo finds the auxiliary records from it.
    if (ldgetname(symbol).value_or("") == name) return get_syminfo(symbol, i, info);
  }
  return false;
}

}  // namespace kordbg

namespace kordbg {

bool Monitor::lookat_file(std::string& file) {
  ucase(file);
  for (const ProcRow& row : proctab) {
    if (row.file.empty() || row.file != file) continue;
    std::string name = row.name;
    // Activation 0 lets this succeed when the routine is not active. The file is set again
    // afterwards because lookat searches by name and may settle on another row.
    if (!lookat(name, 0, false)) return false;
    current_lookat.file = file;
    current_lookat.current_line = 1;
    return true;
  }
  return false;
}

}  // namespace kordbg
