#include "compiler/emit/output_files.h"

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/files.h"

namespace korvo {

int NEW_TEMPORARY_OUTPUT(const std::string& target, std::string& temporary) {
  // A temporary directory that is missing or full is no reason to fail:
  // the output's own directory serves as well.
  if (platform::TEMP_PATH(temporary) == 0) return 0;
  return platform::TEMP_PATH_BESIDE(target, temporary);
}

namespace {

// The system's own reason where the stream left one (a full disk, say).
std::error_code stream_failure() {
  return errno != 0 ? std::error_code(errno, std::generic_category()) : std::make_error_code(std::errc::io_error);
}

std::error_code copy_into(const std::string& source, const std::string& target) {
  errno = 0;
  std::ifstream input(source, std::ios::binary);
  std::ofstream output(target, std::ios::binary);
  if (!input || !output) return stream_failure();
  if (input.peek() != std::ifstream::traits_type::eof()) output << input.rdbuf();
  output.flush();
  return output ? std::error_code{} : stream_failure();
}

}  // namespace

std::error_code COMMIT_OUTPUT(const std::string& temporary, const std::string& target) {
  namespace fs = std::filesystem;
  // The private temporary becomes a file of the user's, with the mode that
  // the umask gives any file the user makes.
  platform::GIVE_CREATED_FILE_MODE(temporary);
  std::error_code error;
  // A device or pipe named as the output (/dev/null, say) is written
  // through: renaming over it would put a plain file in its place.
  auto kind = fs::status(target, error).type();
  if (!error && kind != fs::file_type::regular && kind != fs::file_type::directory) {
    error = copy_into(temporary, target);
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return error;
  }
  error.clear();
  fs::rename(temporary, target, error);
  if (!error) return {};
  // The temporary directory may lie on another file system: copy it, and
  // never leave a part of the copy.
  error.clear();
  fs::copy_file(temporary, target, fs::copy_options::overwrite_existing, error);
  std::error_code ignored;
  if (error) fs::remove(target, ignored);
  fs::remove(temporary, ignored);
  return error;
}

void DISCARD_OUTPUT(const std::string& temporary) {
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
}

}  // namespace korvo
