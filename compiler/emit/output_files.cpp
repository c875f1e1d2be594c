#include "compiler/emit/output_files.h"

#include <filesystem>

#include "platform/files.h"

namespace korvo {

int NEW_TEMPORARY_OUTPUT(const std::string& target, std::string& temporary) {
  // A temporary directory that is missing or full is no reason to fail:
  // the output's own directory serves as well.
  if (platform::TEMP_PATH(temporary) == 0) return 0;
  return platform::TEMP_PATH_BESIDE(target, temporary);
}

std::error_code COMMIT_OUTPUT(const std::string& temporary, const std::string& target) {
  namespace fs = std::filesystem;
  // The private temporary becomes a file of the user's, with the mode that
  // the umask gives any file the user makes.
  platform::GIVE_CREATED_FILE_MODE(temporary);
  std::error_code error;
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
