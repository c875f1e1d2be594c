/*
 * Routes message boxes and help requests through one replaceable interface object. The free
 * functions look up the current object at each call, so a replacement takes effect from the next
 * call on. Until one is installed, calls reach the host's object, which asks through Win32 or,
 * elsewhere, writes to the error stream and picks the answer from the button set alone.
 */
#include "user_interface.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {
namespace {

class HostUserInterface final : public UserInterface {
 public:
  MessageAnswer message_box(std::string_view title, std::string_view text,
                            MessageButtons buttons) override {
#ifdef _WIN32
    UINT style = buttons == MessageButtons::OkCancel      ? MB_OKCANCEL
                 : buttons == MessageButtons::YesNo       ? MB_YESNO
                 : buttons == MessageButtons::YesNoCancel ? MB_YESNOCANCEL
                                                          : MB_OK;
    // The leading :: selects the Win32 function, not this namespace's function of the same name.
    // The std::string copies supply the ending zero that a string_view need not have.
    int answer = ::MessageBoxA(nullptr, std::string(text).c_str(), std::string(title).c_str(), style);
    switch (answer) {
      case IDCANCEL: return MessageAnswer::Cancel;
      case IDYES: return MessageAnswer::Yes;
      case IDNO: return MessageAnswer::No;
      default: return MessageAnswer::Ok;
    }
#else
    // Pending standard output goes out first, so the message appears after the text that preceded
    // it.
    std::fflush(stdout);
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(title.size()), title.data(),
                 static_cast<int>(text.size()), text.data());
    // With no one to ask, a question is answered in the cautious sense.
    return buttons == MessageButtons::Ok ? MessageAnswer::Ok
           : buttons == MessageButtons::OkCancel ? MessageAnswer::Cancel
                                                 : MessageAnswer::No;
#endif
  }

  void invoke_help_system(std::string_view topic) override {
    std::fflush(stdout);
    std::fprintf(stderr, "Help is in the README of the tool chain%s%.*s\n", topic.empty() ? "" : ": ",
                 static_cast<int>(topic.size()), topic.data());
  }
};

HostUserInterface host_interface;
UserInterface* current_interface = &host_interface;

}  // namespace

UserInterface& user_interface() { return *current_interface; }

// The pointer is kept but never deleted here: the caller's object must outlive its use as the
// current interface.
void set_user_interface(UserInterface* replacement) {
  current_interface = replacement ? replacement : &host_interface;
}

MessageAnswer MessageBoxA(std::string_view title, std::string_view text, MessageButtons buttons) {
  return user_interface().message_box(title, text, buttons);
}

void invoke_help_system(std::string_view topic) { user_interface().invoke_help_system(topic); }

}  // namespace platform
