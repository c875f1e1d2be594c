// klink: links COFF objects, archives and DLL imports into a PE32 console
// executable. Any failure is reported on the error stream and ends the run
// with status 1, leaving no executable of the output's name behind.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "command_line.h"
#include "debug_tables.h"
#include "diagnostics.h"
#include "input_files.h"
#include "layout.h"
#include "library_path.h"
#include "link_model.h"
#include "map_file.h"
#include "pe_writer.h"
#include "platform/command_line.h"
#include "symbol_resolution.h"

namespace {

void report(const std::string& text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::fprintf(stderr, "klink: %s\n", text.substr(start, end - start).c_str());
    start = end + 1;
  }
}

std::vector<std::uint8_t> text_bytes(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  for (char c : text) {
#ifdef _WIN32
    if (c == '\n') bytes.push_back('\r');
#endif
    bytes.push_back(static_cast<std::uint8_t>(c));
  }
  return bytes;
}

void link_program(klink::Link& link) {
  klink::load_inputs(link);
  klink::resolve_symbols(link);
  klink::lay_out_image(link);
  if (link.options.debug) klink::build_debug_tables(link);

  klink::OutputFile executable(klink::host_path(link.options.output));
  executable.write(klink::build_executable(link));
  if (!link.options.map.empty()) {
    klink::OutputFile map(klink::host_path(link.options.map));
    map.write(text_bytes(klink::map_text(link)));
    map.commit();
  }
  executable.commit();
}

// After a failed link an executable of the output's name would be an old
// one; it goes, so that nothing runs it as if the link had made it. An input
// is never removed.
void remove_stale_output(const klink::LinkOptions& options) {
  if (options.output.empty()) return;
  std::filesystem::path output(klink::host_path(options.output));
  std::error_code error;
  if (!std::filesystem::is_regular_file(output, error)) return;
  for (const std::string& input : options.inputs)
    if (std::filesystem::equivalent(output, klink::host_path(input), error)) return;
  std::filesystem::remove(output, error);
}

}  // namespace

int main(int argc, char** argv) {
  platform::SET_COMMAND_LINE(argc, argv);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (std::any_of(arguments.begin(), arguments.end(), platform::ASKS_FOR_HELP)) {
    std::fputs(klink::usage_text().c_str(), stdout);
    return 0;
  }
  klink::Link link;
  try {
    link.options = klink::parse_command_line(arguments);
    link_program(link);
    return 0;
  } catch (const klink::LinkError& error) {
    report(error.what());
  } catch (const std::bad_alloc&) {
    report("not enough memory");
  } catch (const std::exception& error) {
    report(std::string("internal error: ") + error.what());
  }
  remove_stale_output(link.options);
  return 1;
}
