// The configuration editor's dialogs: the main dialog, which chooses what
// to do, and the dialogs that toggle options, change the severities of
// messages, show and delete what is configured, and save the option file.
// They run on the platform's dialog host.
#pragma once

namespace korvo {

// Control identifiers of the dialogs.
enum ConfigControl : int {
  CONTROL_CANCEL = 101,
  CONTROL_HELP = 102,
  CONTROL_TOGGLE = 103,
  CONTROL_END = 104,
  CONTROL_DESCRIPTION = 106,
  CONTROL_CONFIG = 107,
  CONTROL_SAVE = 108,
  CONTROL_DELETE = 111,
  CONTROL_COMPILER_OPTIONS = 115,
  CONTROL_COMPILER_MESSAGES = 116,
  CONTROL_COMPILER_MESSAGES_SHORT = 117,
  CONTROL_DISPLAY_CONFIGURATION = 118,
  CONTROL_ERROR = 125,
  CONTROL_WARNING = 126,
  CONTROL_COMMENT = 127,
  CONTROL_SUPPRESS = 128,
};

// Runs the main dialog until it ends; the option file is written only when
// the user saves it.
void RUN_MAIN_DIALOG();

// Forgets what the dialogs kept from earlier visits in this editor run.
void RESET_CONFIG_DIALOGS();

}  // namespace korvo
