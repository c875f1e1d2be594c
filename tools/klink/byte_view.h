// Bounds-checked reading of little-endian binary input, and the matching
// writers for the image under construction. Every offset that comes from an
// input file is checked here before it is used; a bad one raises
// MalformedInput, which the readers turn into a message naming the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace klink {

// What is wrong with an input, without the file's name.
class MalformedInput : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ByteView {
 public:
  ByteView() = default;
  ByteView(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  explicit ByteView(const std::vector<std::uint8_t>& bytes) : data_(bytes.data()), size_(bytes.size()) {}

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  bool holds(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }
  // The part [offset, offset + length); `what` names the part in the message.
  ByteView slice(std::uint64_t offset, std::uint64_t length, std::string_view what) const {
    if (!holds(offset, length))
      throw MalformedInput(std::string(what) + " lies outside the file (offset " + std::to_string(offset) +
                           ", " + std::to_string(length) + " bytes)");
    return ByteView(data_ + offset, static_cast<std::size_t>(length));
  }
  // Everything from `offset` to the end.
  ByteView from(std::uint64_t offset, std::string_view what) const {
    return slice(offset, offset <= size_ ? size_ - offset : 0, what);
  }

  std::uint8_t u8(std::size_t offset) const { return fetch(offset, 1)[0]; }
  std::uint16_t u16(std::size_t offset) const {
    const std::uint8_t* p = fetch(offset, 2);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
  }
  std::uint32_t u32(std::size_t offset) const {
    const std::uint8_t* p = fetch(offset, 4);
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  }
  std::int16_t i16(std::size_t offset) const { return static_cast<std::int16_t>(u16(offset)); }

  // Up to `length` bytes from `offset`, cut at the first NUL.
  std::string_view text(std::size_t offset, std::size_t length) const {
    const std::uint8_t* p = fetch(offset, length);
    std::size_t n = 0;
    while (n < length && p[n] != 0) ++n;
    return std::string_view(reinterpret_cast<const char*>(p), n);
  }
  // A NUL-terminated text from `offset`; it may run to the end of the view.
  std::string_view text_from(std::size_t offset) const { return text(offset, size_ - (offset <= size_ ? offset : size_)); }

 private:
  const std::uint8_t* fetch(std::size_t offset, std::size_t length) const {
    if (!holds(offset, length))
      throw MalformedInput("a field at offset " + std::to_string(offset) + " lies outside the data");
    return data_ + offset;
  }

  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// Writers into an image buffer that the caller has sized already.
inline void put_u16(std::vector<std::uint8_t>& out, std::size_t offset, std::uint32_t value) {
  out.at(offset + 1);
  out[offset] = static_cast<std::uint8_t>(value);
  out[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}
inline void put_u32(std::vector<std::uint8_t>& out, std::size_t offset, std::uint32_t value) {
  out.at(offset + 3);
  for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
inline void put_bytes(std::vector<std::uint8_t>& out, std::size_t offset, std::string_view bytes) {
  out.at(offset + bytes.size() - (bytes.empty() ? 0 : 1));
  for (std::size_t i = 0; i < bytes.size(); ++i) out[offset + i] = static_cast<std::uint8_t>(bytes[i]);
}
inline std::uint32_t get_u32(const std::vector<std::uint8_t>& in, std::size_t offset) {
  return ByteView(in).u32(offset);
}

inline std::uint32_t align_up(std::uint32_t value, std::uint32_t alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

}  // namespace klink
