// Storage: blocks for the compiler's pools, and expanding regions that
// keep one base address for the whole run (the code and data images).
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

void* GET_STORAGE(std::size_t size);  // nullptr when none is left
void RETURN_STORAGE(void* block);
void* SHRINK_STORAGE(void* block, std::size_t size);  // the block, perhaps moved

// Reserve `maximum_size` bytes of address space under a name and answer its
// base; pages are given storage as they are first touched. The region
// stays valid for the run. nullptr when the space cannot be reserved.
void* setup_expanding_region(std::string_view name, std::size_t maximum_size);

}  // namespace platform
