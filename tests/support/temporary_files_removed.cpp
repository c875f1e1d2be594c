// Linked into the test programs that run the platform layer in-process:
// the temporary files that their tests make are removed when the program
// ends, as the tools do at every end of their run.
#include <gtest/gtest.h>

#include "platform/files.h"

namespace {

class TemporaryFilesRemoved : public testing::Environment {
 public:
  void TearDown() override { platform::REMOVE_TEMPORARY_FILES(); }
};

[[maybe_unused]] testing::Environment* const removed =
    testing::AddGlobalTestEnvironment(new TemporaryFilesRemoved);

}  // namespace
