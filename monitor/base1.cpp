// Values of the debuggee's variables: reading a variable whole, formatting
// a value by its type, array bounds, and the list of a routine's variables
// that tracebacks show.
#include <algorithm>
#include <cstring>

#include "monitor.h"

namespace kordbg {
namespace {

// An upper bound of this value marks a dimension of unknown extent, which sprintbounds shows as
// "*".
constexpr std::uint32_t ASSUMED_SIZE = 0x7FFFFFFF;
constexpr int VARIABLE_TEXT_LIMIT = 60;  // characters of a CHARACTER value in a variable list
// Variable list lines are cut to one character less than this, 139.
constexpr std::size_t LIST_LINE_SIZE = 140;

// Copying the bytes reinterprets the bit pattern; a cast would convert the number instead.
float as_float(std::uint32_t word) {
  float value;
  std::memcpy(&value, &word, sizeof value);
  return value;
}

// The low word comes first, as in DebugValue::words. Low 0 and high 0x3FF00000 give 1.0.
double as_double(std::uint32_t low, std::uint32_t high) {
  std::uint64_t bits = static_cast<std::uint64_t>(high) << 32 | low;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

// Zero means an unknown code, which callers report as an error. For a CHARACTER type this is the
// size of one character, so callers take the length of the whole value from charlen.
int bytes(std::uint16_t type_code) {
  switch (type_code) {
    case type::character:
      return 1;
    case type::integer2:
      return 2;
    case type::integer4:
    case type::integer4b:
    case type::real4:
      return 4;
    case type::real8:
      return 8;
    case type::integer1:
    case type::logical1:
      return 1;
    case type::logical2:
      return 2;
    case type::logical4:
      return 4;
    case type::complex8:
      return 8;
    case type::complex16:
      return 16;
    default:
      return 0;
  }
}

// Finds the byte distance of an element from the start of the object. Null subscripts mean the
// object as a whole, at offset 0. Each failure is reported here, so callers just pass the false
// result on.
bool Monitor::get_offset(const SymInfo& info, const Subscripts* subscripts, std::int32_t& offset) {
  if (info.address == UNKNOWN_ADDRESS) {
    error(format("address of object %s not known", info.name.c_str()));
    return false;
  }
  // The message depends on the mismatch: subscripts on a scalar, the wrong number of them, or none
  // given for an array.
  if (subscripts && subscripts->count != info.ndims) {
    if (info.ndims == 0)
      error(format("%s is not an array", info.name.c_str()));
    else if (subscripts->count > 0)
      error(format("%s has %d dimensions", info.name.c_str(), info.ndims));
    else
      error(format("%s is a %d-dimensional array", info.name.c_str(), info.ndims));
    return false;
  }
  // Column-major: the last subscript is the most significant.
  std::int64_t element = 0;
  if (subscripts)
    for (int k = subscripts->count - 1; k >= 0; --k) {
      std::int32_t index = subscripts->index[k];
      if (index < info.lower[k] || index > info.upper[k]) {
        error(format("Subscript %d of array %s should be in range %d to %d", k + 1, info.name.c_str(),
                     info.lower[k], info.upper[k]));
        return false;
      }
      // For A(2,3) in an array of 3 by 4 with lower bounds 1, the first pass gives 2 and the
      // second 2 * 3 + 1 = 7, which is offset 28 for a four-byte type. The extent is computed in
      // 64 bits because an upper bound of 0x7FFFFFFF with a lower bound of 0 gives 2^31, too large
      // for 32.
      element = element * (static_cast<std::int64_t>(info.upper[k]) - info.lower[k] + 1) + index - info.lower[k];
    }
  int size = info.base_type == type::character ? info.charlen : bytes(info.base_type);
  // A CHARACTER length of 0 is accepted and does not count as an unknown type.
  if (info.base_type != type::character && size == 0) {
    error(format("unknown type code (%d) for %s", info.base_type, info.name.c_str()));
    return false;
  }
  offset = static_cast<std::int32_t>(element * size);
  return true;
}

// Reads a variable or an array element from the debuggee into `value`. Text is made printable
// here, while other types stay as raw words for sprint_value to format. A max_chars of 0 sets no
// limit on the text. False means the object could not be located or its type is unknown; memory
// that cannot be read still succeeds, with filler bytes as the value.
bool Monitor::get_value(const SymInfo& info, const Subscripts* subscripts, int max_chars, DebugValue& value) {
  std::int32_t offset;
  if (!get_offset(info, subscripts, offset)) return false;
  std::uint32_t address = info.address + static_cast<std::uint32_t>(offset);
  if (diag) dprintf("Address of object %s = 0x%x\n", info.name.c_str(), address);
  value = DebugValue{};
  value.type = info.base_type;
  if (info.base_type == type::character) {
    // A limit of -1 was left out and defaults to the start or end of the text. With a length of
    // 10, the substring (8:20) is cut to 8 to 10, so 3 characters are read from 7 bytes past the
    // start.
    std::int32_t first = subscripts && subscripts->first != -1 ? subscripts->first : 1;
    std::int32_t last = subscripts && subscripts->last != -1 ? std::min(info.charlen, subscripts->last) : info.charlen;
    // A substring that begins beyond its end, or before the text, is empty.
    std::uint32_t count = first >= 1 && last >= first ? static_cast<std::uint32_t>(last - first + 1) : 0;
    const bool cut = count > CHARACTER_LIMIT;
    if (cut) count = CHARACTER_LIMIT;
    address += static_cast<std::uint32_t>(first - 1);
    std::string raw(count, '\0');
    if (diag)
      dprintf("Copying %d bytes from child address 0x%x to 0x%x\n", count, address,
              static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(raw.data())));
    // What cannot be read counts as undefined.
    if (count > 0 && !port.read_memory(address, raw.data(), count)) raw.assign(count, '\x80');
    std::size_t used = 0, taken = 0;
    for (; taken < raw.size(); ++taken) {
      // The limit counts characters of output, not bytes read. It is tested before each byte, so
      // an escape of five characters may run past it: from 59 of 60 the text grows to 64.
      if (max_chars > 0 && used >= static_cast<std::size_t>(max_chars)) break;
      unsigned char c = static_cast<unsigned char>(raw[taken]);
      if (c >= 32 && c <= 127) {
        value.text += static_cast<char>(c);
        used += 1;
      } else {
        value.text += format("\\0x%2.2x", c);
        used += 5;
      }
    }
    // The dots show that text was left out, either by max_chars or by the limit on one read.
    if (taken < raw.size() || cut) value.text += ". . . ";
    return true;
  }
  int size = bytes(info.base_type);
  if (size == 0) {
    error("unknown type");
    return false;
  }
  std::uint8_t raw[16];
  // The filler byte 0x80 matches the patterns that sprint_value shows as "<Unset>" for the one-
  // and two-byte integers, and as a logical it is neither 0 nor 1.
  if (!port.read_memory(address, raw, static_cast<std::uint32_t>(size))) std::memset(raw, 0x80, sizeof raw);
  std::memcpy(value.words, raw, static_cast<std::size_t>(size));
  return true;
}

void Monitor::print_value(const DebugValue& value) {
  std::string text;
  sprint_value(value, text);
  dputs(text);
}

// Prints the chosen elements one per line, in the order in which they lie in memory. A section
// count of 0 selects the whole array; otherwise a range is needed for each dimension. The
// substring limits in the section apply to each element alike.
void Monitor::print_array_section(const SymInfo& info, const ArraySection& section) {
  if (section.count != 0 && section.count != info.ndims) {
    port.write(Stream::error, "Incorrect number of array bounds\n");
    return;
  }
  newpage();
  dputs("\n");
  Subscripts at;
  at.count = info.ndims;
  at.first = section.first;
  at.last = section.last;
  std::int32_t low[MAX_DIMENSIONS], high[MAX_DIMENSIONS];
  for (int k = 0; k < info.ndims; ++k) {
    // The requested range is narrowed to the declared one: 0 to 5 on a dimension of 1 to 3 prints
    // 1 to 3.
    low[k] = section.count ? std::max(section.low[k], info.lower[k]) : info.lower[k];
    high[k] = section.count ? std::min(section.high[k], info.upper[k]) : info.upper[k];
    if (info.lower[k] > info.upper[k]) {
      error(format("dimension %d of array %s contains no elements", k + 1, info.name.c_str()));
      return;
    }
    if (section.count && (section.high[k] < section.low[k] || section.low[k] > info.upper[k])) {
      error(format("no values in range in dimension %d\n", k + 1));
      return;
    }
    at.index[k] = low[k];
  }
  std::string name = info.name;
  ucase(name);
  for (;;) {
    std::string line = name;
    for (int k = 0; k < info.ndims; ++k) line += format("%c%d", k == 0 ? '(' : ',', at.index[k]);
    line += ")";
    if (at.first != -1 || at.last != -1) {
      line += "(";
      if (at.first != -1) line += format("%d", at.first);
      line += ":";
      if (at.last != -1) line += format("%d", at.last);
      line += ")";
    }
    DebugValue value;
    // The error has been reported by then, so the listing just stops.
    if (!get_value(info, &at, 0, value)) return;
    dputs(line + " = ");
    print_value(value);
    dputs("\n");
    page();
    // The subscripts advance like an odometer with the first one fastest. For 2 by 2 the order is
    // (1,1), (2,1), (1,2), (2,2). A subscript that passes its end returns to its low value and
    // carries into the next; when the last one wraps too, the loop leaves k equal to ndims and the
    // listing is done.
    int k = 0;
    for (; k < info.ndims; ++k) {
      if (++at.index[k] <= high[k]) break;
      at.index[k] = low[k];
      if (k == 0) {
        // A blank line follows each full run of the first subscript.
        dputs("\n");
        page();
      }
    }
    if (k == info.ndims) return;
  }
}

// Replaces `text` with the value in readable form. Unset patterns are tested on the raw bits
// before any conversion, so a genuine value with the same bits also shows as "<Unset>". With `hex`
// on, the integer and real types add their raw words.
void Monitor::sprint_value(const DebugValue& value, std::string& text) {
  const std::uint32_t* w = value.words;
  switch (value.type) {
    case type::character:
      text = format("'%.140s'", value.text.c_str());
      break;
    case type::integer2: {
      // The cast restores the sign: 0xFFFF becomes -1.
      std::int16_t v = static_cast<std::int16_t>(w[0] & 0xFFFF);
      text = (w[0] & 0xFFFF) == 0x8080 ? "<Unset>" : format("%d", v);
      if (hex) text += format("  0x%4.4x", static_cast<unsigned>(w[0] & 0xFFFF));
      break;
    }
    case type::integer4:
    case type::integer4b:
      text = w[0] == UNDEFINED_WORD ? "<Unset>" : format("%d", static_cast<std::int32_t>(w[0]));
      if (hex) text += format("  0x%8.8x", w[0]);
      break;
    case type::real4:
      text = w[0] == UNDEFINED_WORD ? "<Unset>" : format("%.6G", as_float(w[0]));
      if (hex) text += format("  0x%8.8x", w[0]);
      break;
    case type::real8:
      // Both halves must hold the pattern; one half alone may belong to an ordinary number.
      text = w[0] == UNDEFINED_WORD && w[1] == UNDEFINED_WORD ? "<Unset>"
                                                              : format("%.11G", as_double(w[0], w[1]));
      if (hex) text += format("  0x%8.8x 0x%8.8x", w[0], w[1]);
      break;
    case type::integer1:
      text = (w[0] & 0xFF) == 0x80 ? "<Unset>" : format("%d", w[0] & 0xFF);
      if (hex) text += format("  0x%2.2x", w[0] & 0xFF);
      break;
    case type::logical1:
    case type::logical2:
    case type::logical4: {
      // Short logicals are masked to their own width, so bits beyond the value cannot affect the
      // result. Anything other than 0 and 1 counts as unset.
      std::uint32_t v = value.type == type::logical1   ? w[0] & 0xFF
                        : value.type == type::logical2 ? w[0] & 0xFFFF
                                                       : w[0];
      text = v == 1 ? ".TRUE." : v == 0 ? ".FALSE." : "<Unset>";
      break;
    }
    case type::complex8:
      text = w[0] == UNDEFINED_WORD && w[1] == UNDEFINED_WORD
                 ? "<Unset>"
                 : format("(%.6G,%.6G)", as_float(w[0]), as_float(w[1]));
      break;
    case type::complex16:
      text =
          w[0] == UNDEFINED_WORD && w[1] == UNDEFINED_WORD && w[2] == UNDEFINED_WORD && w[3] == UNDEFINED_WORD
              ? "<Unset>"
              : format("(%.11G,%.11G)", as_double(w[0], w[1]), as_double(w[2], w[3]));
      break;
    default:
      text = format("Unrecognised type in print_value - code %d", value.type);
      break;
  }
}

// A lower bound of 1 is left out, as in a Fortran declaration: bounds 1 to 10 and 0 to 5 give
// "(10,0:5)".
void Monitor::sprintbounds(const SymInfo& info, std::string& text) {
  text = "(";
  for (int k = 0; k < info.ndims; ++k) {
    if (k > 0) text += ",";
    bool assumed = static_cast<std::uint32_t>(info.upper[k]) == ASSUMED_SIZE;
    if (info.lower[k] == 1)
      text += assumed ? std::string("*") : format("%d", info.upper[k]);
    else
      text += assumed ? format("%d:*", info.lower[k]) : format("%d:%d", info.lower[k], info.upper[k]);
  }
  text += ")";
}

// An array is described by its bounds alone, without reading the debuggee's memory. On failure the
// text is empty.
bool Monitor::soutput_variable(const SymInfo& info, std::string& text) {
  if (info.ndims > 0) {
    sprintbounds(info, text);
    text = "Array" + text;
    return true;
  }
  DebugValue value;
  if (!get_value(info, VARIABLE_TEXT_LIMIT, value)) {
    text.clear();
    return false;
  }
  sprint_value(value, text);
  return true;
}

std::vector<std::string> Monitor::sprintall() {
  std::vector<NamedSymbol> list = getallsyms();
  std::sort(list.begin(), list.end(),
            [](const NamedSymbol& a, const NamedSymbol& b) { return a.name < b.name; });
  std::vector<std::string> lines;
  for (const NamedSymbol& entry : list) {
    CoffSymbol symbol;
    SymInfo info;
    // Symbols that cannot be read or described are left out of the list.
    if (!ldtbread(entry.index, symbol) || !get_syminfo(symbol, entry.index, info)) continue;
    std::string value;
    // The result is ignored on purpose of listing: a variable without a readable address keeps its
    // line, with nothing after the equals sign.
    soutput_variable(info, value);
    std::string line = format("  %s = ", info.name.c_str()) + value;
    if (line.size() > LIST_LINE_SIZE - 1) line.resize(LIST_LINE_SIZE - 1);
    lines.push_back(line);
  }
  return lines;
}

void Monitor::printall() {
  std::vector<std::string> lines = sprintall();
  if (lines.empty()) return;
  dputs("Variables:\n");
  dputs("\n");
  // Paging applies while `debugging` is set; otherwise the list is written straight through.
  if (debugging) page();
  for (const std::string& line : lines) {
    dputs(line);
    dputs("\n");
    if (debugging) page();
  }
}

}  // namespace kordbg
