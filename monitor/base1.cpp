// Values of the debuggee's variables: reading a variable whole, formatting
// a value by its type, array bounds, and the list of a routine's variables
// that tracebacks show.
#include <algorithm>
#include <cstring>

#include "monitor.h"

namespace kordbg {
namespace {

constexpr std::uint32_t ASSUMED_SIZE = 0x7FFFFFFF;
constexpr int VARIABLE_TEXT_LIMIT = 60;  // characters of a CHARACTER value in a variable list
constexpr std::size_t LIST_LINE_SIZE = 140;

float as_float(std::uint32_t word) {
  float value;
  std::memcpy(&value, &word, sizeof value);
  return value;
}

double as_double(std::uint32_t low, std::uint32_t high) {
  std::uint64_t bits = static_cast<std::uint64_t>(high) << 32 | low;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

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

bool Monitor::get_offset(const SymInfo& info, std::int32_t& offset) {
  if (info.address == UNKNOWN_ADDRESS) {
    error(format("address of object %s not known", info.name.c_str()));
    return false;
  }
  // The variable as a whole: its first element.
  offset = 0;
  if (info.base_type != type::character && bytes(info.base_type) == 0) {
    error(format("unknown type code (%d) for %s", info.base_type, info.name.c_str()));
    return false;
  }
  return true;
}

bool Monitor::get_value(const SymInfo& info, int max_chars, DebugValue& value) {
  std::int32_t offset;
  if (!get_offset(info, offset)) return false;
  std::uint32_t address = info.address + static_cast<std::uint32_t>(offset);
  if (diag) dprintf("Address of object %s = 0x%x\n", info.name.c_str(), address);
  value = DebugValue{};
  value.type = info.base_type;
  if (info.base_type == type::character) {
    std::uint32_t count = static_cast<std::uint32_t>(std::max(0, info.charlen));
    std::string raw(count, '\0');
    if (diag)
      dprintf("Copying %d bytes from child address 0x%x to 0x%x\n", count, address,
              static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(raw.data())));
    // What cannot be read counts as undefined.
    if (count > 0 && !port.read_memory(address, raw.data(), count)) raw.assign(count, '\x80');
    std::size_t used = 0, taken = 0;
    for (; taken < raw.size(); ++taken) {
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
    if (taken < raw.size()) value.text += ". . . ";
    return true;
  }
  int size = bytes(info.base_type);
  if (size == 0) {
    error("unknown type");
    return false;
  }
  std::uint8_t raw[16];
  if (!port.read_memory(address, raw, static_cast<std::uint32_t>(size))) std::memset(raw, 0x80, sizeof raw);
  std::memcpy(value.words, raw, static_cast<std::size_t>(size));
  return true;
}

void Monitor::sprint_value(const DebugValue& value, std::string& text) {
  const std::uint32_t* w = value.words;
  switch (value.type) {
    case type::character:
      text = format("'%.140s'", value.text.c_str());
      break;
    case type::integer2: {
      std::int16_t v = static_cast<std::int16_t>(w[0] & 0xFFFF);
      text = (w[0] & 0xFFFF) == 0x8080 ? "<Unset>" : format("%d", v);
      break;
    }
    case type::integer4:
    case type::integer4b:
      text = w[0] == UNDEFINED_WORD ? "<Unset>" : format("%d", static_cast<std::int32_t>(w[0]));
      break;
    case type::real4:
      text = w[0] == UNDEFINED_WORD ? "<Unset>" : format("%.6G", as_float(w[0]));
      break;
    case type::real8:
      text = w[0] == UNDEFINED_WORD && w[1] == UNDEFINED_WORD ? "<Unset>"
                                                              : format("%.11G", as_double(w[0], w[1]));
      break;
    case type::integer1:
      text = (w[0] & 0xFF) == 0x80 ? "<Unset>" : format("%d", w[0] & 0xFF);
      break;
    case type::logical1:
    case type::logical2:
    case type::logical4: {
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
    if (!ldtbread(entry.index, symbol) || !get_syminfo(symbol, entry.index, info)) continue;
    std::string value;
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
  if (debugging) page();
  for (const std::string& line : lines) {
    dputs(line);
    dputs("\n");
    if (debugging) page();
  }
}

}  // namespace kordbg
