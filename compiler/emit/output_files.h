// Output files that are written whole before anyone may read them (objects
// and object libraries): they are written under a temporary name and take
// their own name only when complete.
#pragma once

#include <string>
#include <system_error>

namespace korvo {

// A new temporary file for the output `target`, in the temporary directory
// or else beside the target; answers 0 or the failure's status.
int NEW_TEMPORARY_OUTPUT(const std::string& target, std::string& temporary);
// Gives the complete temporary file the output's name, replacing an older
// file of that name (a device or pipe of that name is written through).
// When that fails, neither file is left behind.
std::error_code COMMIT_OUTPUT(const std::string& temporary, const std::string& target);
// Erases a temporary output that is not to be kept.
void DISCARD_OUTPUT(const std::string& temporary);

}  // namespace korvo
