/*
 * Hands out heap blocks and page-mapped regions straight from the host's own calls.
 */
#include "storage.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace platform {

// malloc(0) may answer null, which would read as no storage left.
void* GET_STORAGE(std::size_t size) { return std::malloc(size ? size : 1); }

void RETURN_STORAGE(void* block) { std::free(block); }

void* SHRINK_STORAGE(void* block, std::size_t size) {
  void* moved = std::realloc(block, size ? size : 1);
  // A failed realloc leaves the old block valid, so the caller keeps it.
  return moved ? moved : block;
}

void* setup_expanding_region(std::string_view /*name*/, std::size_t maximum_size) {
  if (maximum_size == 0) return nullptr;
#ifdef _WIN32
  return VirtualAlloc(nullptr, maximum_size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
#else
  void* base = mmap(nullptr, maximum_size, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return base == MAP_FAILED ? nullptr : base;
#endif
}

}  // namespace platform
