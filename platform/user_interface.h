// The windowed parts of the user interface (message boxes, the help
// system) behind one small interface. The Win32 build shows real message
// boxes; elsewhere a console stand-in writes them to the error stream;
// tests install a scripted one.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

class UserInterface {
 public:
  virtual ~UserInterface() = default;
  virtual MessageAnswer message_box(std::string_view title, std::string_view text,
                                    MessageButtons buttons) = 0;
  virtual void invoke_help_system(std::string_view topic) = 0;
};

// The interface in use; `replacement` nullptr goes back to the host's own.
UserInterface& user_interface();
void set_user_interface(UserInterface* replacement);

MessageAnswer MessageBoxA(std::string_view title, std::string_view text,
                          MessageButtons buttons = MessageButtons::Ok);
void invoke_help_system(std::string_view topic = {});

}  // namespace platform
