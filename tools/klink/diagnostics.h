// How the linker reports failures: every message is one or more lines for
// the error stream; any of them ends the link with status 1.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace klink {

// A failure that ends the link. Its text may hold several lines.
class LinkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Errors gathered over a whole pass (unresolved and doubly defined names),
// so that the user sees all of them at once.
class ErrorList {
 public:
  void add(std::string message) { messages_.push_back(std::move(message)); }
  bool empty() const { return messages_.empty(); }
  // Throws one LinkError holding every message, when there is any.
  void raise_if_any() const;

 private:
  std::vector<std::string> messages_;
};

// "<file>: malformed <kind>: <detail>"
[[noreturn]] void fail_malformed(std::string_view file, std::string_view kind, std::string_view detail);

}  // namespace klink
