// The option variables: one 32-bit logical word per option (0 false,
// 1 true), named after the option word that sets it true. Every subsystem
// reads them directly through OPTIONS; they lie in the driver's saved block,
// so an OPTIONS statement changes them for the rest of its own source file.
#pragma once

#include <cstdint>

namespace korvo {

struct OptionVariables {
  std::int32_t explist = 0;         // code listing
  std::int32_t listing = 0;         // a listing file is written
  std::int32_t nobuff = 0;
  std::int32_t noansi = 1;          // extensions accepted ("ansi" clears it)
  std::int32_t do1 = 0;             // DO loops run at least once
  std::int32_t silent = 0;          // no warnings and comments
  std::int32_t intl = 1;            // default INTEGER is 4 bytes ("ints" clears it)
  std::int32_t save = 0;            // static storage for locals ("dynm" clears it)
  std::int32_t errfail = 0;         // stop at the first message
  std::int32_t nocode = 0;          // no code for expression trees
  std::int32_t docheck = 0;         // a zero-trip DO loop fails at run time
  std::int32_t trees = 0;           // expression trees in the listing
  std::int32_t unsafe = 0;
  std::int32_t persist = 0;         // a failed compilation ends with status 0, no link
  std::int32_t dclvar = 0;
  std::int32_t fullmap = 0;
  std::int32_t map = 0;
  std::int32_t check = 0;
  std::int32_t fullcheck = 0;
  std::int32_t profile = 0;
  std::int32_t logl = 1;            // default LOGICAL is 4 bytes ("logs" clears it)
  std::int32_t offset = 1;          // code addresses on the source listing
  std::int32_t zeroise = 0;
  std::int32_t statistics = 0;
  std::int32_t dreal = 0;
  std::int32_t extrefs = 0;
  std::int32_t optimise = 0;
  std::int32_t longnames = 0;
  std::int32_t xref = 0;
  std::int32_t fullxref = 0;
  std::int32_t nobinary = 0;        // no object file
  std::int32_t nolist = 0;
  std::int32_t oldarrays = 0;
  std::int32_t pagethrow = 0;
  std::int32_t undef = 0;
  std::int32_t dv = 0;
  std::int32_t append_list = 0;
  std::int32_t prolog_info = 0;
  std::int32_t hardfail = 0;
  std::int32_t notracking = 0;
  std::int32_t implicit_none = 0;
  std::int32_t system_libcheck = 0;
  std::int32_t no_comments = 0;
  std::int32_t no_floating_tracking = 0;
  std::int32_t weitek = 0;
  std::int32_t aw = 0;              // diagnostic traces
  std::int32_t vp_print = 0;
  std::int32_t no_peep_hole = 0;
  std::int32_t no_retypes = 0;
  std::int32_t list_macros = 0;
  std::int32_t debug = 0;
  std::int32_t g = 0;
  std::int32_t line_numbers = 0;
  std::int32_t macros = 0;
  std::int32_t only_undef = 0;
  std::int32_t error_numbers = 0;
  std::int32_t no_warnings = 0;
  std::int32_t ext_und = 0;
  std::int32_t entry_und = 0;
  std::int32_t warn73 = 1;
  std::int32_t stack = 0;
  std::int32_t static_ = 0;         // the option word "static"
  std::int32_t nolink = 0;
  std::int32_t params = 0;
  std::int32_t windows = 0;
  std::int32_t mklib = 0;
  std::int32_t redirect_output = 0;
  std::int32_t delobj_on_error = 0;
  std::int32_t break_ = 0;          // the option word "break"
  std::int32_t dbreak = 0;
  std::int32_t brief = 0;
  std::int32_t ckc = 0;
  std::int32_t special_concat = 0;
  std::int32_t wide_source = 0;
  std::int32_t lgo = 0;
  std::int32_t ignore = 0;          // never set
};

}  // namespace korvo
