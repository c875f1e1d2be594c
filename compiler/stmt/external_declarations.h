// The declaration record of a C_EXTERNAL or STDCALL routine, its entry's
// H4: the ARG_DESCRIPTOR_LIST header (compiler/emit/external_symbols.h),
// then one ARG_DESCRIPTOR per declared argument.
#pragma once

#include "compiler/emit/external_symbols.h"
#include "compiler/stmt/control_records.h"

namespace korvo {

inline ARG_DESCRIPTOR* ARGUMENT_DESCRIPTORS(ARG_DESCRIPTOR_LIST& list) {
  return reinterpret_cast<ARG_DESCRIPTOR*>(&list + 1);
}

}  // namespace korvo
