// The PE32 console executable: headers, section contents and, under the
// debug option, the line numbers, symbols and strings after the sections.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link_model.h"

namespace klink {

// Bytes from the start of the file to the end of the section headers.
std::uint32_t pe_headers_size(std::size_t section_count);

std::vector<std::uint8_t> build_executable(const Link& link);

// Writes a file through a temporary of its own in the same directory, which
// takes the final name only by commit(); a file not committed is removed.
class OutputFile {
 public:
  explicit OutputFile(std::string path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(const std::vector<std::uint8_t>& bytes);  // throws LinkError
  void commit();                                        // throws LinkError

 private:
  std::string path_;
  std::string temporary_;
};

}  // namespace klink
