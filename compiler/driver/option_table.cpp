/*
 * Turns option words into option numbers, tells which options may not be given together, works out
 * driver settings from the option values, and prints the options for the listing and as help text.
 * One constant table feeds nearly all of it: a row's index is its option number, and the order of
 * the rows decides which option an abbreviation means. The conflict lists are written as words and
 * become pairs of these numbers on first use. The settings and the listing read the shared OPTIONS
 * values. Deriving the settings also writes to OPTIONS, so it has to run after the values are in
 * place, and again if they change.
 */
#include "compiler/driver/option_table.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/listing.h"
#include "platform/console.h"
#include "platform/text.h"

namespace korvo {
namespace {

using V = OptionVariables;
using A = OptionAction;

// Words whose every two members conflict.
const std::vector<std::vector<std::string_view>> CONFLICT_GROUPS = {
    {"nobuff", "no_buff"},
    {"ansi", "noansi", "no_ansi"},
    {"silent", "nosilent", "no_silent"},
    {"intl", "ints"},
    {"save", "dynm"},
    {"nocode", "no_code"},
    {"nofail", "no_fail", "persist", "no_persist"},
    {"dclvar", "nodclvar", "no_dclvar"},
    {"map", "nomap", "no_map"},
    {"check", "nocheck", "no_check", "range"},
    {"profile", "noprofile"},
    {"logs", "logl"},
    {"offset", "nooffset", "no_offset"},
    {"optimise", "no_optimise", "optimize", "no_optimize"},
    {"nolist", "no_list"},
    {"pagethrow", "nopagethrow", "no_pagethrow"},
    {"weitek", "noweitek"},
    {"ext_und", "no_und_ext"},
    {"entry_und", "no_entry_und"},
    {"error_numbers", "no_error_numbers"},
    {"warn73", "no_warn73"},
    {"wide_source", "no_wide_source"},
};

// Sets one word against several. The entries of others do not conflict with each other through
// this list: mklib excludes both lgo and break, yet nothing here makes lgo and break exclude one
// another. Where every two words exclude each other, a row of CONFLICT_GROUPS is the shorter form.
struct ConflictList {
  // Spelt in full as in the option table, because the lookup that turns it into a number accepts
  // no abbreviation.
  std::string_view word;
  // The reverse direction needs no entry of its own, since OPTIONS_CONFLICT tries each pair both
  // ways round. Listing break under mklib therefore also covers mklib given after break.
  std::vector<std::string_view> others;
};

// A word and the words that it conflicts with.
const std::vector<ConflictList> CONFLICT_LISTS = {
    {"fulldclvar", {"nodclvar", "no_dclvar"}},
    {"link", {"nolink", "no_link", "nobinary", "no_binary", "mklib"}},
    {"undef", {"zeroise"}},
    {"optimise", {"check", "fullcheck", "undef", "debug", "break", "dbreak"}},
    {"weitek", {"check", "fullcheck", "undef", "break"}},
    {"only_undef", {"undef", "check", "fullcheck", "break"}},
    {"c", {"stack", "link", "break", "dbreak", "lgo"}},
    {"nolink", {"stack", "break", "dbreak", "lgo"}},
    {"no_link", {"stack", "break", "dbreak", "lgo"}},
    {"mklib", {"lgo", "break", "dbreak"}},
    {"break", {"dbreak"}},
    {"nobinary", {"lgo", "break", "dbreak"}},
    {"no_binary", {"lgo", "break", "dbreak"}},
};

// Compares whole words, unlike FIND_OPTION_WORD, which takes any beginning. A conflict list thus
// keeps naming the same option even if a longer word with the same beginning is later put ahead of
// it in the table.
std::int32_t exact_option_number(std::string_view word) {
  const auto& table = OPTION_TABLE();
  for (std::int32_t number = 1; number <= OPTION_COUNT; ++number)
    if (table[static_cast<std::size_t>(number)].word == word) return number;
  // No option has number 0, so a word that the table lacks yields a pair that matches no real
  // option, and nothing reports it. When a word is renamed in the table, rename it in the conflict
  // lists as well.
  return 0;
}

// Gives the conflicts as number pairs, each stored in one direction only. The list is built on the
// first call and kept until the program ends, so the many word lookups are paid for once. It reads
// the two lists above, which are constructed at program start, so no static initialiser in another
// source file may call it.
const std::vector<std::pair<std::int32_t, std::int32_t>>& conflict_pairs() {
  static const std::vector<std::pair<std::int32_t, std::int32_t>> pairs = [] {
    std::vector<std::pair<std::int32_t, std::int32_t>> list;
    // Looks both words up at once, so that later tests compare two integers and no strings.
    auto add = [&list](std::string_view a, std::string_view b) {
      list.emplace_back(exact_option_number(a), exact_option_number(b));
    };
    // Starting second just after first takes every unordered pair once and never pairs a word with
    // itself. A group of n words gives n(n-1)/2 pairs: ansi, noansi and no_ansi become (23,67),
    // (23,68) and (67,68), and the four words around persist give six.
    for (const auto& group : CONFLICT_GROUPS)
      for (auto first = group.begin(); first != group.end(); ++first)
        for (auto second = first + 1; second != group.end(); ++second) add(*first, *second);
    // Adds one pair for each entry of others: undef gives the single pair (77,58) with zeroise,
    // and c gives five. A pair that also came from another list would do no harm, because the test
    // asks only whether some pair matches.
    for (const ConflictList& conflicts : CONFLICT_LISTS)
      for (std::string_view other : conflicts.others) add(conflicts.word, other);
    return list;
  }();
  return pairs;
}

}  // namespace

// Row 0 is blank so that the index equals the option number and 0 is free to mean "no option". Row
// order is behaviour: the first row that begins with the given text wins, so the refused short
// words stand ahead of the longer ones, read ahead of readu, and db ahead of dbreak. Moving a row
// changes both abbreviations and numbers. The variable that the listing tests is separate from the
// values an option sets: docheck is tested by its own variable but also sets check and clears
// only_undef. Adding a row means raising OPTION_COUNT too.
const std::array<OptionRow, OPTION_COUNT + 1>& OPTION_TABLE() {
  // clang-format off
  static constexpr std::array<OptionRow, OPTION_COUNT + 1> table = {{
      {"", 0, nullptr, A::None, {{}}, ""},
      {"c", 3, nullptr, A::CompileOnly, {{}}, "compile only: no link step"},  // 1
      {"a", 3, nullptr, A::Reject, {{}}, "refused: too short to tell which option is meant"},  // 2
      {"m", 3, nullptr, A::Reject, {{}}, "refused: too short to tell which option is meant"},  // 3
      {"r", 3, nullptr, A::Reject, {{}}, "refused: too short to tell which option is meant"},  // 4
      {"s", 3, nullptr, A::Reject, {{}}, "refused: too short to tell which option is meant"},  // 5
      {"t", 3, nullptr, A::Reject, {{}}, "refused: too short to tell which option is meant"},  // 6
      {"x", 3, nullptr, A::Reject, {{}}, "refused: too short to tell which option is meant"},  // 7
      {"z", 3, nullptr, A::Reject, {{}}, "refused: too short to tell which option is meant"},  // 8
      {"m", 3, nullptr, A::Reject, {{}}, "refused: too short to tell which option is meant"},  // 9
      {"v", 3, nullptr, A::Reject, {{}}, "refused: too short to tell which option is meant"},  // 10
      {"o", 3, nullptr, A::Reject, {{}}, "refused: too short to tell which option is meant"},  // 11
      {"u", 3, nullptr, A::Reject, {{}}, "refused: too short to tell which option is meant"},  // 12
      {"l", 3, nullptr, A::Reject, {{}}, "refused: too short to tell which option is meant"},  // 13
      {"i", 3, nullptr, A::Reject, {{}}, "refused: too short to tell which option is meant"},  // 14
      {"n", 3, nullptr, A::Reject, {{}}, "refused: too short to tell which option is meant"},  // 15
      {"no", 3, nullptr, A::Reject, {{}}, "refused: too short to tell which option is meant"},  // 16
      {"no_", 3, nullptr, A::Reject, {{}}, "refused: too short to tell which option is meant"},  // 17
      {"explist", 1, &V::explist, A::Listing, {{{&V::explist, 1}, {&V::listing, 1}}}, "listing with the generated code; a following file name names the listing"},  // 18
      {"listing", 1, &V::listing, A::Listing, {{{&V::listing, 1}}}, "write a listing; a following file name names it"},  // 19
      {"binary", 3, nullptr, A::Binary, {{{&V::nobinary, 0}}}, "compile only; a following file name names the object file"},  // 20
      {"nobuff", 5, &V::nobuff, A::None, {{{&V::nobuff, 1}}}, "accepted; no effect"},  // 21
      {"no_buff", 3, &V::nobuff, A::None, {{{&V::nobuff, 1}}}, "same as nobuff"},  // 22
      {"ansi", 12, &V::noansi, A::None, {{{&V::noansi, 0}}}, "refuse the extensions to standard Fortran 77"},  // 23
      {"do1", 13, &V::do1, A::None, {{{&V::do1, 1}}}, "DO loops run at least once"},  // 24
      {"silent", 13, &V::silent, A::None, {{{&V::silent, 1}}}, "no warnings or comments"},  // 25
      {"intl", 13, &V::intl, A::None, {{{&V::intl, 1}}}, "default INTEGER is INTEGER*4 (the default)"},  // 26
      {"ints", 12, &V::intl, A::None, {{{&V::intl, 0}}}, "default INTEGER is INTEGER*2"},  // 27
      {"save", 13, &V::save, A::None, {{{&V::save, 1}}}, "local variables in static storage, as if saved"},  // 28
      {"errfail", 13, &V::errfail, A::None, {{{&V::errfail, 1}}}, "stop at the first error"},  // 29
      {"nocode", 5, &V::nocode, A::None, {{{&V::nocode, 1}}}, "generate no code for expressions (compiler testing)"},  // 30
      {"no_code", 3, &V::nocode, A::None, {{{&V::nocode, 1}}}, "same as nocode"},  // 31
      {"docheck", 13, &V::docheck, A::None, {{{&V::docheck, 1}, {&V::check, 1}, {&V::only_undef, 0}}}, "check, and a DO loop that would run zero times fails at run time"},  // 32
      {"trees", 1, &V::trees, A::Listing, {{{&V::trees, 1}, {&V::listing, 1}}}, "listing with the expression trees"},  // 33
      {"unsafe", 5, &V::unsafe, A::None, {{{&V::unsafe, 1}}}, "assume that COMMON, EQUIVALENCE and argument variables never overlap"},  // 34
      {"nofail", 5, &V::persist, A::None, {{{&V::persist, 1}}}, "same as persist"},  // 35
      {"no_fail", 3, &V::persist, A::None, {{{&V::persist, 1}}}, "same as persist"},  // 36
      {"persist", 13, &V::persist, A::None, {{{&V::persist, 1}}}, "a failed compilation ends with status 0 and no link"},  // 37
      {"no_persist", 12, &V::persist, A::None, {{{&V::persist, 0}}}, "a failed compilation ends with status 1 (the default)"},  // 38
      {"dclvar", 13, &V::dclvar, A::Dclvar, {{{&V::implicit_none, 1}, {&V::dclvar, 1}}}, "undeclared names are errors, routine names too (dclvar 1: variables only)"},  // 39
      {"nodclvar", 12, &V::dclvar, A::None, {{{&V::implicit_none, 0}, {&V::dclvar, 0}}}, "undeclared names take their implicit types (the default)"},  // 40
      {"no_dclvar", 6, &V::dclvar, A::None, {{{&V::implicit_none, 0}, {&V::dclvar, 0}}}, "same as nodclvar"},  // 41
      {"fullmap", 13, &V::fullmap, A::None, {{{&V::map, 1}, {&V::fullmap, 1}}}, "listing with a map of all names, unreferenced ones too"},  // 42
      {"map", 13, &V::map, A::None, {{{&V::map, 1}, {&V::fullmap, 0}}}, "listing with a map of the referenced names"},  // 43
      {"nomap", 12, &V::map, A::None, {{{&V::map, 0}, {&V::fullmap, 0}}}, "no map (the default)"},  // 44
      {"no_map", 6, &V::map, A::None, {{{&V::map, 0}, {&V::fullmap, 0}}}, "same as nomap"},  // 45
      {"check", 13, &V::check, A::None, {{{&V::check, 1}, {&V::only_undef, 0}}}, "run-time checks; implies debug information"},  // 46
      {"fullcheck", 13, &V::fullcheck, A::None, {{{&V::fullcheck, 1}, {&V::only_undef, 0}}}, "check, and each array element checked individually"},  // 47
      {"nocheck", 12, &V::check, A::None, {{{&V::check, 0}, {&V::fullcheck, 0}, {&V::undef, 0}, {&V::only_undef, 0}}}, "no run-time checks (the default)"},  // 48
      {"no_check", 6, &V::check, A::None, {{{&V::check, 0}, {&V::fullcheck, 0}, {&V::undef, 0}, {&V::only_undef, 0}}}, "same as nocheck"},  // 49
      {"profile", 5, &V::profile, A::None, {{{&V::profile, 1}}}, "count how often each statement runs; implies a listing"},  // 50
      {"sparam", 3, nullptr, A::SpecialParameter, {{}}, "sparam n: the value of the name of a special-mode PARAMETER statement"},  // 51
      {"logs", 12, &V::logl, A::None, {{{&V::logl, 0}}}, "default LOGICAL is LOGICAL*2"},  // 52
      {"logl", 13, &V::logl, A::None, {{{&V::logl, 1}}}, "default LOGICAL is LOGICAL*4 (the default)"},  // 53
      {"dynm", 12, &V::save, A::None, {{{&V::save, 0}}}, "local variables on the stack (the default)"},  // 54
      {"offset", 13, &V::offset, A::None, {{{&V::offset, 1}}}, "code addresses on the source listing (the default)"},  // 55
      {"nooffset", 12, &V::offset, A::None, {{{&V::offset, 0}}}, "no code addresses on the source listing"},  // 56
      {"no_offset", 2, &V::offset, A::None, {{{&V::offset, 0}}}, "same as nooffset"},  // 57
      {"zeroise", 13, &V::zeroise, A::None, {{{&V::zeroise, 1}}}, "variables that are not set start as zero, not as undefined"},  // 58
      {"statistics", 13, &V::statistics, A::None, {{{&V::statistics, 1}}}, "report the lines compiled and the compilation speed"},  // 59
      {"dreal", 13, &V::dreal, A::None, {{{&V::dreal, 1}}}, "REAL and COMPLEX default to double precision"},  // 60
      {"extrefs", 13, &V::extrefs, A::None, {{{&V::extrefs, 1}, {&V::map, 1}, {&V::fullmap, 0}}}, "listing with a map of the external references only"},  // 61
      {"optimise", 5, &V::optimise, A::None, {{{&V::optimise, 1}}}, "optimise the code (not with check, undef, debug, g, xref or profile)"},  // 62
      {"longnames", 5, &V::longnames, A::None, {{{&V::longnames, 1}}}, "under ansi, accept names longer than six characters"},  // 63
      {"xref", 13, &V::xref, A::None, {{{&V::xref, 1}}}, "listing with a cross-reference map"},  // 64
      {"fullxref", 13, &V::fullxref, A::None, {{{&V::xref, 1}, {&V::fullxref, 1}}}, "xref, and unreferenced COMMON variables too"},  // 65
      {"range", 7, &V::check, A::None, {{{&V::check, 1}, {&V::only_undef, 0}}}, "same as check"},  // 66
      {"noansi", 13, &V::noansi, A::None, {{{&V::noansi, 1}}}, "accept the extensions to standard Fortran 77 (the default)"},  // 67
      {"no_ansi", 3, &V::noansi, A::None, {{{&V::noansi, 1}}}, "same as noansi"},  // 68
      {"nobinary", 1, &V::nobinary, A::None, {{{&V::nobinary, 1}}}, "write no object file"},  // 69
      {"no_binary", 1, &V::nobinary, A::None, {{{&V::nobinary, 1}}}, "same as nobinary"},  // 70
      {"nolist", 13, &V::nolist, A::None, {{{&V::nolist, 1}}}, "no listing, whatever other options ask for"},  // 71
      {"no_list", 7, &V::nolist, A::None, {{{&V::nolist, 1}}}, "same as nolist"},  // 72
      {"oldarrays", 13, &V::oldarrays, A::None, {{{&V::oldarrays, 1}}}, "a dummy array whose last bound is 1 is taken as assumed-size"},  // 73
      {"pagethrow", 13, &V::pagethrow, A::None, {{{&V::pagethrow, 1}}}, "each program unit starts a new page of the listing"},  // 74
      {"nopagethrow", 12, &V::pagethrow, A::None, {{{&V::pagethrow, 0}}}, "continuous listing (the default)"},  // 75
      {"no_pagethrow", 6, &V::pagethrow, A::None, {{{&V::pagethrow, 0}}}, "same as nopagethrow"},  // 76
      {"undef", 13, &V::undef, A::None, {{{&V::undef, 1}, {&V::only_undef, 0}}}, "check, and trap undefined variables and array elements at run time"},  // 77
      {"help", 3, nullptr, A::Help, {{}}, "list the options (this text)"},  // 78
      {"ignore", 11, &V::ignore, A::Ignore, {{}}, "ignore n: suppress message number n"},  // 79
      {"nosilent", 12, &V::silent, A::None, {{{&V::silent, 0}}}, "show warnings and comments (the default)"},  // 80
      {"no_silent", 6, &V::silent, A::None, {{{&V::silent, 0}}}, "same as nosilent"},  // 81
      {"no_optimise", 4, &V::optimise, A::None, {{{&V::optimise, 0}}}, "no optimisation (the default)"},  // 82
      {"optimize", 7, &V::optimise, A::None, {{{&V::optimise, 1}}}, "same as optimise"},  // 83
      {"no_optimize", 6, &V::optimise, A::None, {{{&V::optimise, 0}}}, "same as no_optimise"},  // 84
      {"dv", 5, &V::dv, A::None, {{{&V::dv, 1}}}, "trace the expression trees as they are built (compiler testing)"},  // 85
      {"append_list", 1, &V::append_list, A::Listing, {{{&V::append_list, 1}, {&V::listing, 1}}}, "append the listing to an existing listing file"},  // 86
      {"prolog_info", 3, &V::prolog_info, A::PrologInfo, {{}}, "prolog_info file: write facts about the use of each name to the file"},  // 87
      {"append_prolog_info", 3, &V::prolog_info, A::AppendPrologInfo, {{}}, "append_prolog_info file: append those facts to the file"},  // 88
      {"hardfail", 9, &V::hardfail, A::None, {{{&V::hardfail, 1}}}, "accepted; no effect"},  // 89
      {"read", 3, nullptr, A::ConnectUnit, {{}}, "read n file: accepted; no effect"},  // 90
      {"write", 3, nullptr, A::ConnectUnit, {{}}, "write n file: accepted; no effect"},  // 91
      {"noprofile", 6, &V::profile, A::None, {{{&V::profile, 0}}}, "no statement counts (the default)"},  // 92
      {"readu", 3, nullptr, A::ConnectUnit, {{}}, "readu n file: accepted; no effect"},  // 93
      {"writeu", 3, nullptr, A::ConnectUnit, {{}}, "writeu n file: accepted; no effect"},  // 94
      {"notracking", 5, &V::notracking, A::None, {{{&V::notracking, 1}}}, "keep no values in registers from one statement to the next"},  // 95
      {"options", 3, nullptr, A::OptionFile, {{}}, "options file: read further option words from the file"},  // 96
      {"fulldclvar", 13, &V::dclvar, A::None, {{{&V::implicit_none, 1}, {&V::dclvar, 1}}}, "same as dclvar"},  // 97
      {"implicit_none", 13, &V::implicit_none, A::None, {{{&V::implicit_none, 1}}}, "every name must have an explicit type, as under IMPLICIT NONE"},  // 98
      {"system_libcheck", 7, &V::system_libcheck, A::None, {{{&V::system_libcheck, 1}}}, "check the arguments on entry to each subprogram, even without check"},  // 99
      {"no_comments", 13, &V::no_comments, A::None, {{{&V::no_comments, 1}}}, "no comment messages"},  // 100
      {"no_floating_tracking", 13, &V::no_floating_tracking, A::None, {{{&V::no_floating_tracking, 1}}}, "keep no floating-point values in registers between statements"},  // 101
      {"weitek", 13, &V::weitek, A::Weitek, {{{&V::weitek, 1}}}, "not available: Weitek coprocessor code"},  // 102
      {"noweitek", 14, &V::weitek, A::None, {{{&V::weitek, 0}, {&V::no_floating_tracking, 1}}}, "no Weitek coprocessor code; no_floating_tracking"},  // 103
      {"aw", 5, &V::aw, A::None, {{{&V::aw, 1}}}, "trace the compiler's work (compiler testing)"},  // 104
      {"vp_print", 5, &V::vp_print, A::None, {{{&V::vp_print, 1}}}, "symbol addresses in the expression trees (compiler testing)"},  // 105
      {"no_peep_hole", 7, &V::no_peep_hole, A::None, {{{&V::no_peep_hole, 1}}}, "no peephole optimisation of the generated code"},  // 106
      {"no_retypes", 5, &V::no_retypes, A::None, {{{&V::no_retypes, 1}}}, "a second type statement for a name is an error, not a warning"},  // 107
      {"list_macros", 5, &V::list_macros, A::None, {{{&V::list_macros, 1}}}, "macro expansions appear in the listing"},  // 108
      {"debug", 5, &V::debug, A::None, {{{&V::debug, 1}}}, "g, and named constants in the debug information too"},  // 109
      {"g", 5, &V::g, A::None, {{{&V::g, 1}}}, "debug information for kordbg: symbols and line numbers"},  // 110
      {"line_numbers", 5, &V::line_numbers, A::None, {{{&V::line_numbers, 1}}}, "line numbers in the object without other debug information"},  // 111
      {"macros", 5, &V::macros, A::None, {{{&V::macros, 1}}}, "statements may call the macros of template.ins"},  // 112
      {"only_undef", 13, &V::only_undef, A::None, {{{&V::only_undef, 1}, {&V::undef, 1}}}, "undef without the other run-time checks"},  // 113
      {"ext_und", 13, &V::ext_und, A::None, {{{&V::ext_und, 1}}}, "external names get an extra underscore"},  // 114
      {"no_und_ext", 10, &V::ext_und, A::None, {{{&V::ext_und, 0}}}, "no extra underscore on external names (the default)"},  // 115
      {"entry_und", 13, &V::entry_und, A::None, {{{&V::entry_und, 1}}}, "each routine gets a second name with a leading underscore"},  // 116
      {"no_entry_und", 10, &V::entry_und, A::None, {{{&V::entry_und, 0}}}, "no second name with a leading underscore (the default)"},  // 117
      {"error_numbers", 11, &V::error_numbers, A::None, {{{&V::error_numbers, 1}}}, "messages show their numbers"},  // 118
      {"no_error_numbers", 10, &V::error_numbers, A::None, {{{&V::error_numbers, 0}}}, "messages without their numbers (the default)"},  // 119
      {"warn73", 13, &V::warn73, A::None, {{{&V::warn73, 1}}}, "warn of characters past the last source column (the default)"},  // 120
      {"no_warn73", 12, &V::warn73, A::None, {{{&V::warn73, 0}}}, "no warning for characters past the last source column"},  // 121
      {"no_warnings", 13, &V::no_warnings, A::None, {{{&V::no_warnings, 1}}}, "no warning messages"},  // 122
      {"stack", 5, &V::stack, A::Stack, {{{&V::stack, 1}}}, "stack n: the program's stack size in bytes"},  // 123
      {"static", 3, &V::static_, A::None, {{{&V::static_, 1}}}, "accepted; no effect"},  // 124
      {"nolink", 13, &V::nolink, A::NoLink, {{{&V::nolink, 1}}}, "no link step (under lgo the program is linked to a temporary file)"},  // 125
      {"no_link", 13, &V::nolink, A::NoLink, {{{&V::nolink, 1}}}, "same as nolink"},  // 126
      {"link", 12, &V::nolink, A::Link, {{{&V::nolink, 0}}}, "link after compiling (the default)"},  // 127
      {"lgo", 3, &V::lgo, A::Link, {{{&V::lgo, 1}}}, "link and run the program"},  // 128
      {"params", 3, &V::params, A::Params, {{}}, "params words...: the rest of the command line is the program's arguments"},  // 129
      {"windows", 13, &V::windows, A::None, {{{&V::windows, 1}}}, "the main program is a windowed (panewin) program"},  // 130
      {"config", 3, nullptr, A::Config, {{}}, "edit the default options in korvo.opt"},  // 131
      {"mklib", 1, &V::mklib, A::Mklib, {{{&V::mklib, 1}}}, "build an object library, not a program; a following file name names it"},  // 132
      {"redirect_output", 1, &V::redirect_output, A::RedirectOutput, {{{&V::redirect_output, 1}}}, "accepted; the following file name is ignored"},  // 133
      {"delobj_on_error", 13, &V::delobj_on_error, A::None, {{{&V::delobj_on_error, 1}}}, "after an error, erase every object that this run wrote"},  // 134
      {"break", 3, &V::break_, A::Link, {{{&V::break_, 1}, {&V::check, 1}, {&V::only_undef, 0}, {&V::nolink, 0}}}, "check, link and run the program under the debugger bdbg"},  // 135
      {"db", 3, nullptr, A::DataBuffer, {{}}, "db n: the compiler's data buffer in kilobytes"},  // 136
      {"dbreak", 3, &V::dbreak, A::Link, {{{&V::dbreak, 1}, {&V::debug, 1}, {&V::nolink, 0}}}, "debug, link and run the program under the debugger bdbg"},  // 137
      {"brief", 13, &V::brief, A::None, {{{&V::brief, 1}}}, "one-line messages: ERROR path line: text"},  // 138
      {"library", 3, nullptr, A::Library, {{}}, "library name: add a library to the link"},  // 139
      {"cb", 3, nullptr, A::CodeBuffer, {{}}, "cb n: the compiler's code buffer in bytes"},  // 140
      {"ckc", 13, &V::ckc, A::None, {{{&V::ckc, 1}}}, "C_EXTERNAL routine names get __C appended"},  // 141
      {"special_concat", 9, &V::special_concat, A::None, {{{&V::special_concat, 1}}}, "concatenation of overlapping character strings allowed"},  // 142
      {"wide_source", 11, &V::wide_source, A::None, {{{&V::wide_source, 1}}}, "source lines of 160 columns"},  // 143
      {"no_wide_source", 10, &V::wide_source, A::None, {{{&V::wide_source, 0}}}, "source lines of 72 columns (the default)"},  // 144
      {"fixed", 3, nullptr, A::None, {{}}, "accepted; no effect (sources are fixed form)"},  // 145
  }};
  // clang-format on
  return table;
}

// Finds the first option that begins with the given text, and does not treat an ambiguous
// abbreviation as an error. So "nob" gives 21, nobuff, although nobinary at 69 fits as well, and
// "opt" gives 62, optimise, while "optio" is needed to reach options at 96. Only trailing blanks
// are dropped; a leading blank or a capital letter prevents a match, as the table's words are in
// lower case.
std::int32_t FIND_OPTION_WORD(std::string_view word) {
  while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
  // Every word begins with the empty text, so without this test a blank word would match row 1 and
  // select compile only.
  if (word.empty()) return 0;
  const auto& table = OPTION_TABLE();
  // A word written in full gets no preference over an abbreviation. If a longer word with the same
  // beginning stood earlier, it would be returned instead, and the shorter option could not be
  // reached at all.
  for (std::int32_t number = 1; number <= OPTION_COUNT; ++number)
    if (table[static_cast<std::size_t>(number)].word.starts_with(word)) return number;
  // Text that runs past the end of an option word does not match it: "check" gives 46, but
  // "checks" gives 0.
  return 0;
}

// Expects option numbers, not words, and the order of the two makes no difference. It looks
// through the whole pair list on each call, which is cheap enough for the few options of one run.
bool OPTIONS_CONFLICT(std::int32_t first, std::int32_t second) {
  // An option given twice agrees with itself. This holds for equal numbers only: check (46) and
  // range (66) have the same effect but are different options, and their group makes them
  // conflict.
  if (first == second) return false;
  return std::any_of(conflict_pairs().begin(), conflict_pairs().end(), [&](const auto& pair) {
    // Pairs are stored one way round, so both orders are tried. The stored pair (62,46) for
    // optimise and check answers for check followed by optimise as well.
    return (pair.first == first && pair.second == second) || (pair.first == second && pair.second == first);
  });
}

// Translates the option values into the settings in DRIVER. The steps depend on each other: undef
// may switch check on, check feeds the check level, and the level feeds the debug flag. Running it
// twice on the same values gives the same result.
void DERIVE_OPTION_SETTINGS() {
  // Sizes are in bytes. The word ints has no variable of its own but stores 0 in intl, which gives
  // 2 here; logs does the same with logl below.
  DRIVER.DEFAULT_INTEGER_SIZE = OPTIONS.intl ? 4 : 2;
  DRIVER.DEFAULT_LOGICAL_SIZE = OPTIONS.logl ? 4 : 2;
  // Copied as it stands: options that exclude optimising do not clear it here.
  DRIVER.OPTIMISE_REQUESTED = OPTIONS.optimise;
  // Has to come before the check level is worked out. With undef alone, check becomes 1, the level
  // 1, and debug information is switched on. The word only_undef sets undef too, so the second
  // condition is what keeps the ordinary checks off: check stays 0 and so does the level.
  if (OPTIONS.undef && !OPTIONS.only_undef) OPTIONS.check = 1;
  // fullcheck is tested first because its row does not set check; fullcheck alone must still give
  // level 2.
  DRIVER.CHECK_LEVEL = OPTIONS.fullcheck ? 2 : OPTIONS.check ? 1 : 0;
  // Uses the level and not the check option itself, so fullcheck and undef bring debug information
  // with them too.
  DRIVER.DEBUG_INFO_FLAG = DRIVER.CHECK_LEVEL != 0 || OPTIONS.g || OPTIONS.debug;
  // The table rows for dclvar set both values already; this keeps the rule for a dclvar value that
  // arrives by another route. It works one way only: implicit_none alone leaves dclvar as it was.
  if (OPTIONS.dclvar) OPTIONS.implicit_none = 1;
}

// Writes the words that describe the current OPTIONS values, in table order, whether or not anyone
// typed them. Called after DERIVE_OPTION_SETTINGS, it also sees the values set there, such as the
// check that undef brings.
void LIST_OPTIONS_IN_FORCE() {
  constexpr std::string_view caption = "COMPILER OPTIONS:  ";
  LIST_PUT_TEXT(caption);
  for (const OptionRow& row : OPTION_TABLE()) {
    // The empty word is the filler row 0, which is no option.
    if (row.word.empty() || (row.flags & NEVER_LISTED)) continue;
    // A row without a variable counts as zero, which also avoids using a null member pointer.
    auto value = static_cast<std::uint16_t>(row.variable ? OPTIONS.*row.variable : 0);
    // The flag says which state the word stands for. Two words that share a variable, as intl and
    // ints do, can thus be listed for opposite values, one for nonzero and the other for zero.
    if ((row.flags & LISTED_WHEN_SET) ? value != 0 : value == 0) {
      LIST_PUT_TEXT(row.word);
      LIST_PUT_TEXT(" ");
    }
    // Tested after a word has been added, so a line may run past 100: at exactly 100 characters it
    // still takes another word, and the longest, no_floating_tracking, with its blank brings it to
    // 121. Allow for this when changing the limit.
    if (DRIVER.LISTING_LINE.size() > 100) {
      LIST_WRITE_LINE();
      // Blanks as wide as the caption, 19 characters, line the continued words up under the first
      // ones. Taking the width from the caption keeps this right if its text changes.
      LIST_PUT_TEXT(std::string(caption.size(), ' '));
    }
  }
  // The first call ends the last line of words; the second, with nothing added in between, leaves
  // an empty line after the list.
  LIST_WRITE_LINE();
  LIST_WRITE_LINE();
}

// Prints the rows in table order, which is also the search order of FIND_OPTION_WORD. Sorting them
// here would make the printed rule about the first matching word untrue.
void WRITE_OPTION_HELP() {
  const auto& table = OPTION_TABLE();
  std::size_t word_width = 0;
  // Measures every row first, so that the explanations can start in one column whatever words the
  // table holds.
  for (const OptionRow& row : table) word_width = std::max(word_width, row.word.size());
  platform::COU("korvo [options] files...");
  platform::COU("");
  platform::COU("Options begin with / or - and may be shortened: the first word below that begins");
  platform::COU("with what is written is taken.");
  // Holds views into the table's own text, which lasts as long as the program, so no copies are
  // needed.
  std::vector<std::string_view> listed;
  for (const OptionRow& row : table) {
    // A refused word may stand in the table twice; it is listed once.
    if (row.word.empty() || std::find(listed.begin(), listed.end(), row.word) != listed.end()) continue;
    // Keeping the first of two equal words matches the search, which never gets as far as the
    // second: "m" stands in rows 3 and 9, and row 3 answers.
    listed.push_back(row.word);
    // The width allows for the slash, the longest word and two blanks. With the longest word at 20
    // characters that makes 23.
    platform::COU(platform::HELP_ROW("/" + std::string(row.word), row.meaning, 1 + word_width + 2));
  }
}

}  // namespace korvo
