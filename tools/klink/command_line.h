// The linker's command line: object, archive and DLL files, then the options
// that the compiler's link step passes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace klink {

struct LinkOptions {
  std::vector<std::string> inputs;  // in command-line order
  std::string output;               // -out:
  std::uint32_t stack_reserve = 0x100000;  // -STACK:0X...
  bool debug = false;               // -debug:full -debugtype:coff
  std::string map;                  // -map:, empty for none
};

// Throws LinkError with a message about the first bad word.
LinkOptions parse_command_line(const std::vector<std::string>& arguments);

// The usage line and the options, one a line: the answer to "klink -help".
std::string usage_text();

}  // namespace klink
