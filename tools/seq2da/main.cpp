// seq2da: copies a sequential text file into a formatted direct-access file
// whose records all have the length that the user gives: line n of the
// source becomes record n, blank-padded to the record length or cut at it.
// Everything is asked for in a dialogue on the console.
#include <algorithm>
#include <array>
#include <iostream>
#include <string>
#include <string_view>

#include "common/tool_files.h"
#include "platform/platform.h"

namespace {

using platform::Unit;

constexpr long MAX_RECORD_LENGTH = 2000;

// The answer to "seq2da -help": the program takes no words of its own and
// asks for everything on standard input.
constexpr std::array HELP_LINES = {
    std::string_view("Usage: seq2da"),
    std::string_view(""),
    std::string_view("Copies line n of a sequential text file into record n of a direct-access file."),
    std::string_view("It asks for these answers, one a line, on standard input:"),
    std::string_view("  the record length (1 to 2000)"),
    std::string_view("  the sequential source file"),
    std::string_view("  the direct-access output file (and Y to overwrite one that exists)"),
};

[[noreturn]] void ERREX(std::string_view text) {
  platform::COU(text);
  platform::EXIT(1);
}

// One answer line; the prompt before it is shown first. The dialogue cannot
// go on without its answers, so the end of the input ends the run.
std::string read_answer() {
  platform::FLUSH_CONSOLE();
  std::string line;
  if (!std::getline(std::cin, line)) ERREX("Input ended before the dialogue was complete");
  if (line.ends_with('\r')) line.pop_back();
  return line;
}

std::string ask_name(std::string_view prompt) {
  platform::COUA(prompt);
  return std::string(platform::TRIM_TRAILING(platform::TRIM(read_answer())));
}

// A whole number in free form: the first word of the first line that holds
// one (blanks and commas separate words). Digits beyond any valid length
// only keep the value out of range.
long ask_record_length() {
  platform::COUA("Enter desired record length: ");
  std::string answer;
  std::size_t start = std::string::npos;
  while (start == std::string::npos) {
    answer = read_answer();
    start = answer.find_first_not_of(" \t");
  }
  std::string_view word = std::string_view(answer).substr(start);
  word = word.substr(0, word.find_first_of(" \t,"));
  bool negative = word.starts_with('-');
  if (negative || word.starts_with('+')) word.remove_prefix(1);
  if (word.empty() || word.find_first_not_of("0123456789") != std::string_view::npos)
    ERREX("Record length must be a whole number");
  long length = 0;
  for (char digit : word) length = std::min(length * 10 + (digit - '0'), MAX_RECORD_LENGTH + 1);
  return negative ? -length : length;
}

Unit open_source() {
  for (;;) {
    std::string name = ask_name("Enter sequential source (tree)filename: ");
    Unit unit = platform::CLOSED_UNIT;
    if (tools::open_existing(name, unit) == 0) return unit;
    platform::COU(platform::CONCAT({"Error opening file ", name}));
  }
}

// An existing file is replaced only when the user answers Y or y, and only
// after it has been removed; a file that cannot be removed is reported and
// another name asked for, so that no old record survives behind the copy.
Unit open_output(std::string& name) {
  for (;;) {
    name = ask_name("Enter direct access output (tree)filename: ");
    if (platform::FILE_EXISTS(name)) {
      platform::COUA(platform::CONCAT({"File ", name, " exists.  Overwrite it? (Y/N) "}));
      std::string answer = read_answer();
      if (!answer.starts_with('Y') && !answer.starts_with('y')) continue;
      if (int status = platform::ERASE(name)) {
        platform::COU(platform::CONCAT({"Error deleting file ", name, ": ", platform::UNIXERR(status)}));
        continue;
      }
    }
    Unit unit = platform::CLOSED_UNIT;
    if (platform::OPENW(name, unit) == 0) return unit;
    platform::COU(platform::CONCAT({"Error opening file ", name}));
  }
}

// A copy that cannot be completed (a full disk, say) is removed: a partial
// file of records would pass for the whole one.
void copy_records(Unit source, Unit output, std::size_t record_length, const std::string& output_name) {
  std::string line;
  std::string record;
  int status = 0;
  while (status == 0 && platform::READFA(source, line) >= 0) {
    record = platform::CCOPY(line, record_length);
    status = platform::WRITEF(output, record.data(), record.size());
  }
  const int closed = platform::CLOSEF(output);
  if (status == 0) status = closed;
  if (status == 0) return;
  if (platform::FILE_EXISTS(output_name)) platform::ERASE(output_name);  // a regular file only, never a device
  tools::stop_on_error(status, platform::CONCAT({"Writing file ", output_name}));
}

}  // namespace

int main(int argc, char** argv) {
  platform::SET_COMMAND_LINE(argc, argv);
  if (std::any_of(argv + 1, argv + argc, platform::ASKS_FOR_HELP)) {
    for (std::string_view line : HELP_LINES) platform::COU(line);
    platform::EXIT(0);
  }
  platform::F77INIT("seq2da abandoned");
  long record_length = ask_record_length();
  if (record_length < 1 || record_length > MAX_RECORD_LENGTH) ERREX("Record length must be positive and < 2001");
  Unit source = open_source();
  std::string output_name;
  Unit output = open_output(output_name);
  copy_records(source, output, static_cast<std::size_t>(record_length), output_name);
  platform::CLOSEF(source);
  platform::EXIT(0);
}
