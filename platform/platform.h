// The services that the compiler and the small tools take from the host.
#pragma once

#include "clock.h"
#include "command_line.h"
#include "complex_arithmetic.h"
#include "console.h"
#include "file_times.h"
#include "files.h"
#include "process.h"
#include "program_control.h"
#include "storage.h"
#include "text.h"
#include "user_interface.h"
