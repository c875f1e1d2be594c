// blkgen: turns a description file into a Fortran include file of type,
// PARAMETER, EXTERNAL, INTRINSIC and COMMON statements and, when asked, a C
// header that describes each COMMON block as a structure.
//
//   blkgen description-file destination-file [header-file [/nt]]
//
// "/nt" in place of the header file writes no header; after a header file
// it gives each block's C variable the block's own name.
#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <string>

#include "c_header.h"
#include "common/tool_files.h"
#include "description.h"
#include "fortran_declarations.h"
#include "platform/platform.h"
#include "statement_writer.h"

namespace {

using platform::Unit;

constexpr std::string_view NO_HEADER_WORD = "/nt";

constexpr std::string_view USAGE_LINE = "Usage: blkgen description-file destination-file [header-file [/nt]]";

constexpr std::array WORD_HELP = {
    platform::HelpRow{"description-file", "the items to declare, with the .TOP and .BOTTOM lines"},
    platform::HelpRow{"destination-file", "the Fortran include file to write"},
    platform::HelpRow{"header-file", "a C header that describes each COMMON block; /nt here: no header"},
    platform::HelpRow{"/nt", "after the header file: each block's C variable has the block's name"},
};

// The answer to "blkgen -help", on standard output.
[[noreturn]] void show_help() {
  platform::COU(USAGE_LINE);
  platform::COU("");
  platform::COUA(platform::HELP_ROWS(WORD_HELP, 18));
  platform::EXIT(0);
}

struct CommandWords {
  std::string description;
  std::string destination;
  std::string header;  // empty: no header
  blkgen::BlockNaming naming = blkgen::BlockNaming::Generated;
};

CommandWords read_command_words() {
  CommandWords words;
  words.description = platform::CMNAM();
  words.destination = platform::CMNAM();
  if (words.description.empty() || words.destination.empty()) {
    platform::ERRCOUA(USAGE_LINE);
    platform::ERRNEWLINE();
    platform::EXIT(1);
  }
  words.header = platform::CMNAM();
  if (words.header == NO_HEADER_WORD || platform::TRIM(words.header).empty()) {
    words.header.clear();
  } else if (platform::LCASE(platform::CMNAM()) == NO_HEADER_WORD) {
    words.naming = blkgen::BlockNaming::Fortran;
  }
  return words;
}

// An output that names the description (or another output) would be
// emptied before it is read: refuse it before anything is written.
void refuse_same_files(const CommandWords& words) {
  if (tools::same_file(words.destination, words.description))
    platform::ERROR("The destination file is the description file itself");
  if (words.header.empty()) return;
  if (tools::same_file(words.header, words.description))
    platform::ERROR("The C header file is the description file itself");
  if (tools::same_file(words.header, words.destination))
    platform::ERROR("The C header file is the destination file");
}

Unit open_description(const std::string& name) {
  Unit unit = platform::CLOSED_UNIT;
  int status = tools::open_existing(name, unit);
  if (status == ENOENT) {
    platform::ERRCOUA("Cannot open source file");
    platform::ERRNEWLINE();
    platform::EXIT(-1);
  }
  tools::stop_on_error(status, "Opening source file");
  return unit;
}

// An output is written under a temporary name beside it and takes its own
// name only after a complete run: a failure (which removes the temporary
// files on its way out) leaves no half-written include file or header that
// a make would take for up to date.
struct Output {
  std::string name;
  std::string temporary;
  Unit unit = platform::CLOSED_UNIT;
};

Output open_output(const std::string& name, std::string_view context) {
  Output output{name, {}, platform::CLOSED_UNIT};
  tools::stop_on_error(platform::TEMP_PATH_BESIDE(name, output.temporary), context);
  tools::stop_on_error(platform::OPENW(output.temporary, output.unit), context);
  return output;
}

void close_output(Output& output, std::string_view context) {
  tools::stop_on_error(platform::CLOSEF(output.unit), context);
}

void commit_output(const Output& output, std::string_view context) {
  platform::GIVE_CREATED_FILE_MODE(output.temporary);
  std::error_code error;
  std::filesystem::rename(output.temporary, output.name, error);
  if (error) {
    platform::ERRCOUA(std::string(context) + ": " + output.name + ": " + error.message());
    platform::ERRNEWLINE();
    platform::EXIT(1);
  }
}

// The ".BOTTOM" lines, kept aside while reading, go to the destination's end.
void copy_bottom_lines(Unit scratch, Unit destination) {
  tools::stop_on_error(platform::FPOS(scratch, 0), "Reading scratch file");
  std::string line;
  while (platform::READFA(scratch, line) >= 0)
    tools::write_record(destination, platform::TRIM_TRAILING(line), "Writing destination file.");
}

}  // namespace

int main(int argc, char** argv) {
  platform::SET_COMMAND_LINE(argc, argv);
  if (std::any_of(argv + 1, argv + argc, platform::ASKS_FOR_HELP)) show_help();
  platform::F77INIT("blkgen abandoned");
  CommandWords words = read_command_words();
  platform::COU(words.description);

  Unit description = open_description(words.description);
  std::string description_path;
  tools::stop_on_error(platform::RESOLVE_PATH_NAME(words.description, description_path),
                       "Resolving source path");
  refuse_same_files(words);

  blkgen::CopyTargets targets;
  targets.written_files = {words.destination};
  Output destination = open_output(words.destination, "Opening destination file");
  targets.destination = destination.unit;
  tools::write_record(targets.destination, platform::CONCAT({"C     File generated from ", description_path}),
                      "Writing destination file");
  Output header;
  if (!words.header.empty()) {
    header = open_output(words.header, "Opening C data structure file.");
    targets.written_files.push_back(words.header);
  }
  std::string scratch_name;
  tools::stop_on_error(platform::TEMP_PATH(scratch_name), "Opening scratch file");
  tools::stop_on_error(platform::OPENRW(scratch_name, targets.scratch), "Opening scratch file");

  blkgen::Description declared = blkgen::read_description(description, targets);
  platform::CLOSEF(description);

  blkgen::StatementWriter statements(targets.destination);
  blkgen::write_fortran_declarations(declared, statements);
  copy_bottom_lines(targets.scratch, targets.destination);
  close_output(destination, "Writing destination file");
  if (header.unit != platform::CLOSED_UNIT) {
    blkgen::write_c_header(declared, words.naming, header.unit);
    close_output(header, "Writing C header file");
  }
  platform::CLOSEF(targets.scratch);
  platform::ERASE(scratch_name);
  commit_output(destination, "Writing destination file");
  if (!header.name.empty()) commit_output(header, "Writing C header file");
  platform::EXIT(0);
}
