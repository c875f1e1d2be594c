// The instruction emission and object output region of the compiler state.
// EmitBlock holds what is saved after option reading and restored before
// every later source file; EmitRegion adds run-lived words and work storage.
#pragma once

#include <cstdint>

namespace korvo {

// An expanding image (code or data) of the object being built.
struct ImageBuffer {
  std::uint8_t* ORIGIN = nullptr;
  std::uint8_t* LIMIT = nullptr;     // ORIGIN + region size - 1
  std::int32_t LOCATION = 0;         // the location counter
  std::int32_t BUFFER_OFFSET = 0;    // location of ORIGIN (moves when a part is spilled)
};

struct EmitBlock {
  ImageBuffer CODE_BUFFER;
  ImageBuffer DATA_BUFFER;
  std::uint8_t UNDEFINED_FILL_BYTE = 0x80;  // 0 under "zeroise"
  std::int32_t UNIT_CODE_START = 0;         // code location at the start of the unit
  std::int32_t CODE_LISTING_ON = 0;         // instructions are listed
};

struct EmitRegion : EmitBlock {};

}  // namespace korvo
