// The code and data images of the object being built, with their overflow
// files, and the storage of variables in the stack frame and static data.
//
// Between program units a buffer that is more than half used is spilled to
// a temporary overflow file and restarted, so that one buffer's size bounds
// one program unit, not the whole source file. A word of an image is read,
// written or patched wherever it lies: in memory or already in the file.
#pragma once

#include <cstdint>

#include "compiler/driver/symbol_entry.h"
#include "compiler/emit/emit_state.h"

namespace korvo {

// The memory of the byte at section offset `offset` (at or above ORIGIN).
std::uint8_t* IMAGE_POINTER(ImageBuffer& buffer, std::int32_t offset);

// The little-endian 32-bit word at a section offset, in memory or in the
// overflow file.
std::uint32_t READ_IMAGE_WORD(ImageBuffer& buffer, std::int32_t offset);
void WRITE_IMAGE_WORD(ImageBuffer& buffer, std::int32_t offset, std::uint32_t value);
void ADD_TO_IMAGE_WORD(std::int32_t offset, ImageBuffer& buffer, std::uint32_t value);

// Message 396 (fatal) when `length` more bytes of code would pass the code
// buffer's limit.
void CHECK_CODE_ROOM(std::int32_t length);

// Places an item of `size` bytes (-1 counts as 4) in the frame or, with the
// static flag, in static data, aligned to its size, and sets its ADDRESS; a
// static literal gets its bytes, another static variable the undefined fill.
// ALLOCATE_STORAGE calls it with the item's size.
void ALLOCATE_STORAGE_OF_SIZE(SYMBOL_ENTRY& entry, std::int32_t size);

// The memory of a static item's first byte (it must lie in memory).
std::uint8_t* DATA_ITEM_POINTER(const SYMBOL_ENTRY& entry);

}  // namespace korvo
