#include "compiler/driver/option_table.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/listing.h"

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

struct ConflictList {
  std::string_view word;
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

std::int32_t exact_option_number(std::string_view word) {
  const auto& table = OPTION_TABLE();
  for (std::int32_t number = 1; number <= OPTION_COUNT; ++number)
    if (table[static_cast<std::size_t>(number)].word == word) return number;
  return 0;
}

const std::vector<std::pair<std::int32_t, std::int32_t>>& conflict_pairs() {
  static const std::vector<std::pair<std::int32_t, std::int32_t>> pairs = [] {
    std::vector<std::pair<std::int32_t, std::int32_t>> list;
    auto add = [&list](std::string_view a, std::string_view b) {
      list.emplace_back(exact_option_number(a), exact_option_number(b));
    };
    for (const auto& group : CONFLICT_GROUPS)
      for (auto first = group.begin(); first != group.end(); ++first)
        for (auto second = first + 1; second != group.end(); ++second) add(*first, *second);
    for (const ConflictList& conflicts : CONFLICT_LISTS)
      for (std::string_view other : conflicts.others) add(conflicts.word, other);
    return list;
  }();
  return pairs;
}

}  // namespace

const std::array<OptionRow, OPTION_COUNT + 1>& OPTION_TABLE() {
  // clang-format off
  static constexpr std::array<OptionRow, OPTION_COUNT + 1> table = {{
      {"", 0, nullptr, A::None, {{}}},
      {"c", 3, nullptr, A::CompileOnly, {{}}},  // 1
      {"a", 3, nullptr, A::Reject, {{}}},  // 2
      {"m", 3, nullptr, A::Reject, {{}}},  // 3
      {"r", 3, nullptr, A::Reject, {{}}},  // 4
      {"s", 3, nullptr, A::Reject, {{}}},  // 5
      {"t", 3, nullptr, A::Reject, {{}}},  // 6
      {"x", 3, nullptr, A::Reject, {{}}},  // 7
      {"z", 3, nullptr, A::Reject, {{}}},  // 8
      {"m", 3, nullptr, A::Reject, {{}}},  // 9
      {"v", 3, nullptr, A::Reject, {{}}},  // 10
      {"o", 3, nullptr, A::Reject, {{}}},  // 11
      {"u", 3, nullptr, A::Reject, {{}}},  // 12
      {"l", 3, nullptr, A::Reject, {{}}},  // 13
      {"i", 3, nullptr, A::Reject, {{}}},  // 14
      {"n", 3, nullptr, A::Reject, {{}}},  // 15
      {"no", 3, nullptr, A::Reject, {{}}},  // 16
      {"no_", 3, nullptr, A::Reject, {{}}},  // 17
      {"explist", 1, &V::explist, A::Listing, {{{&V::explist, 1}, {&V::listing, 1}}}},  // 18
      {"listing", 1, &V::listing, A::Listing, {{{&V::listing, 1}}}},  // 19
      {"binary", 3, nullptr, A::Binary, {{{&V::nobinary, 0}}}},  // 20
      {"nobuff", 5, &V::nobuff, A::None, {{{&V::nobuff, 1}}}},  // 21
      {"no_buff", 3, &V::nobuff, A::None, {{{&V::nobuff, 1}}}},  // 22
      {"ansi", 12, &V::noansi, A::None, {{{&V::noansi, 0}}}},  // 23
      {"do1", 13, &V::do1, A::None, {{{&V::do1, 1}}}},  // 24
      {"silent", 13, &V::silent, A::None, {{{&V::silent, 1}}}},  // 25
      {"intl", 13, &V::intl, A::None, {{{&V::intl, 1}}}},  // 26
      {"ints", 12, &V::intl, A::None, {{{&V::intl, 0}}}},  // 27
      {"save", 13, &V::save, A::None, {{{&V::save, 1}}}},  // 28
      {"errfail", 13, &V::errfail, A::None, {{{&V::errfail, 1}}}},  // 29
      {"nocode", 5, &V::nocode, A::None, {{{&V::nocode, 1}}}},  // 30
      {"no_code", 3, &V::nocode, A::None, {{{&V::nocode, 1}}}},  // 31
      {"docheck", 13, &V::docheck, A::None, {{{&V::docheck, 1}, {&V::check, 1}, {&V::only_undef, 0}}}},  // 32
      {"trees", 1, &V::trees, A::Listing, {{{&V::trees, 1}, {&V::listing, 1}}}},  // 33
      {"unsafe", 5, &V::unsafe, A::None, {{{&V::unsafe, 1}}}},  // 34
      {"nofail", 5, &V::persist, A::None, {{{&V::persist, 1}}}},  // 35
      {"no_fail", 3, &V::persist, A::None, {{{&V::persist, 1}}}},  // 36
      {"persist", 13, &V::persist, A::None, {{{&V::persist, 1}}}},  // 37
      {"no_persist", 12, &V::persist, A::None, {{{&V::persist, 0}}}},  // 38
      {"dclvar", 13, &V::dclvar, A::Dclvar, {{{&V::implicit_none, 1}, {&V::dclvar, 1}}}},  // 39
      {"nodclvar", 12, &V::dclvar, A::None, {{{&V::implicit_none, 0}, {&V::dclvar, 0}}}},  // 40
      {"no_dclvar", 6, &V::dclvar, A::None, {{{&V::implicit_none, 0}, {&V::dclvar, 0}}}},  // 41
      {"fullmap", 13, &V::fullmap, A::None, {{{&V::map, 1}, {&V::fullmap, 1}}}},  // 42
      {"map", 13, &V::map, A::None, {{{&V::map, 1}, {&V::fullmap, 0}}}},  // 43
      {"nomap", 12, &V::map, A::None, {{{&V::map, 0}, {&V::fullmap, 0}}}},  // 44
      {"no_map", 6, &V::map, A::None, {{{&V::map, 0}, {&V::fullmap, 0}}}},  // 45
      {"check", 13, &V::check, A::None, {{{&V::check, 1}, {&V::only_undef, 0}}}},  // 46
      {"fullcheck", 13, &V::fullcheck, A::None, {{{&V::fullcheck, 1}, {&V::only_undef, 0}}}},  // 47
      {"nocheck", 12, &V::check, A::None, {{{&V::check, 0}, {&V::fullcheck, 0}, {&V::undef, 0}, {&V::only_undef, 0}}}},  // 48
      {"no_check", 6, &V::check, A::None, {{{&V::check, 0}, {&V::fullcheck, 0}, {&V::undef, 0}, {&V::only_undef, 0}}}},  // 49
      {"profile", 5, &V::profile, A::None, {{{&V::profile, 1}}}},  // 50
      {"sparam", 3, nullptr, A::SpecialParameter, {{}}},  // 51
      {"logs", 12, &V::logl, A::None, {{{&V::logl, 0}}}},  // 52
      {"logl", 13, &V::logl, A::None, {{{&V::logl, 1}}}},  // 53
      {"dynm", 12, &V::save, A::None, {{{&V::save, 0}}}},  // 54
      {"offset", 13, &V::offset, A::None, {{{&V::offset, 1}}}},  // 55
      {"nooffset", 12, &V::offset, A::None, {{{&V::offset, 0}}}},  // 56
      {"no_offset", 2, &V::offset, A::None, {{{&V::offset, 0}}}},  // 57
      {"zeroise", 13, &V::zeroise, A::None, {{{&V::zeroise, 1}}}},  // 58
      {"statistics", 13, &V::statistics, A::None, {{{&V::statistics, 1}}}},  // 59
      {"dreal", 13, &V::dreal, A::None, {{{&V::dreal, 1}}}},  // 60
      {"extrefs", 13, &V::extrefs, A::None, {{{&V::extrefs, 1}, {&V::map, 1}, {&V::fullmap, 0}}}},  // 61
      {"optimise", 5, &V::optimise, A::None, {{{&V::optimise, 1}}}},  // 62
      {"longnames", 5, &V::longnames, A::None, {{{&V::longnames, 1}}}},  // 63
      {"xref", 13, &V::xref, A::None, {{{&V::xref, 1}}}},  // 64
      {"fullxref", 13, &V::fullxref, A::None, {{{&V::xref, 1}, {&V::fullxref, 1}}}},  // 65
      {"range", 7, &V::check, A::None, {{{&V::check, 1}, {&V::only_undef, 0}}}},  // 66
      {"noansi", 13, &V::noansi, A::None, {{{&V::noansi, 1}}}},  // 67
      {"no_ansi", 3, &V::noansi, A::None, {{{&V::noansi, 1}}}},  // 68
      {"nobinary", 1, &V::nobinary, A::None, {{{&V::nobinary, 1}}}},  // 69
      {"no_binary", 1, &V::nobinary, A::None, {{{&V::nobinary, 1}}}},  // 70
      {"nolist", 13, &V::nolist, A::None, {{{&V::nolist, 1}}}},  // 71
      {"no_list", 7, &V::nolist, A::None, {{{&V::nolist, 1}}}},  // 72
      {"oldarrays", 13, &V::oldarrays, A::None, {{{&V::oldarrays, 1}}}},  // 73
      {"pagethrow", 13, &V::pagethrow, A::None, {{{&V::pagethrow, 1}}}},  // 74
      {"nopagethrow", 12, &V::pagethrow, A::None, {{{&V::pagethrow, 0}}}},  // 75
      {"no_pagethrow", 6, &V::pagethrow, A::None, {{{&V::pagethrow, 0}}}},  // 76
      {"undef", 13, &V::undef, A::None, {{{&V::undef, 1}, {&V::only_undef, 0}}}},  // 77
      {"help", 3, nullptr, A::Help, {{}}},  // 78
      {"ignore", 11, &V::ignore, A::Ignore, {{}}},  // 79
      {"nosilent", 12, &V::silent, A::None, {{{&V::silent, 0}}}},  // 80
      {"no_silent", 6, &V::silent, A::None, {{{&V::silent, 0}}}},  // 81
      {"no_optimise", 4, &V::optimise, A::None, {{{&V::optimise, 0}}}},  // 82
      {"optimize", 7, &V::optimise, A::None, {{{&V::optimise, 1}}}},  // 83
      {"no_optimize", 6, &V::optimise, A::None, {{{&V::optimise, 0}}}},  // 84
      {"dv", 5, &V::dv, A::None, {{{&V::dv, 1}}}},  // 85
      {"append_list", 1, &V::append_list, A::Listing, {{{&V::append_list, 1}, {&V::listing, 1}}}},  // 86
      {"prolog_info", 3, &V::prolog_info, A::PrologInfo, {{}}},  // 87
      {"append_prolog_info", 3, &V::prolog_info, A::AppendPrologInfo, {{}}},  // 88
      {"hardfail", 9, &V::hardfail, A::None, {{{&V::hardfail, 1}}}},  // 89
      {"read", 3, nullptr, A::ConnectUnit, {{}}},  // 90
      {"write", 3, nullptr, A::ConnectUnit, {{}}},  // 91
      {"noprofile", 6, &V::profile, A::None, {{{&V::profile, 0}}}},  // 92
      {"readu", 3, nullptr, A::ConnectUnit, {{}}},  // 93
      {"writeu", 3, nullptr, A::ConnectUnit, {{}}},  // 94
      {"notracking", 5, &V::notracking, A::None, {{{&V::notracking, 1}}}},  // 95
      {"options", 3, nullptr, A::OptionFile, {{}}},  // 96
      {"fulldclvar", 13, &V::dclvar, A::None, {{{&V::implicit_none, 1}, {&V::dclvar, 1}}}},  // 97
      {"implicit_none", 13, &V::implicit_none, A::None, {{{&V::implicit_none, 1}}}},  // 98
      {"system_libcheck", 7, &V::system_libcheck, A::None, {{{&V::system_libcheck, 1}}}},  // 99
      {"no_comments", 13, &V::no_comments, A::None, {{{&V::no_comments, 1}}}},  // 100
      {"no_floating_tracking", 13, &V::no_floating_tracking, A::None, {{{&V::no_floating_tracking, 1}}}},  // 101
      {"weitek", 13, &V::weitek, A::Weitek, {{{&V::weitek, 1}}}},  // 102
      {"noweitek", 14, &V::weitek, A::None, {{{&V::weitek, 0}, {&V::no_floating_tracking, 1}}}},  // 103
      {"aw", 5, &V::aw, A::None, {{{&V::aw, 1}}}},  // 104
      {"vp_print", 5, &V::vp_print, A::None, {{{&V::vp_print, 1}}}},  // 105
      {"no_peep_hole", 7, &V::no_peep_hole, A::None, {{{&V::no_peep_hole, 1}}}},  // 106
      {"no_retypes", 5, &V::no_retypes, A::None, {{{&V::no_retypes, 1}}}},  // 107
      {"list_macros", 5, &V::list_macros, A::None, {{{&V::list_macros, 1}}}},  // 108
      {"debug", 5, &V::debug, A::None, {{{&V::debug, 1}}}},  // 109
      {"g", 5, &V::g, A::None, {{{&V::g, 1}}}},  // 110
      {"line_numbers", 5, &V::line_numbers, A::None, {{{&V::line_numbers, 1}}}},  // 111
      {"macros", 5, &V::macros, A::None, {{{&V::macros, 1}}}},  // 112
      {"only_undef", 13, &V::only_undef, A::None, {{{&V::only_undef, 1}, {&V::undef, 1}}}},  // 113
      {"ext_und", 13, &V::ext_und, A::None, {{{&V::ext_und, 1}}}},  // 114
      {"no_und_ext", 10, &V::ext_und, A::None, {{{&V::ext_und, 0}}}},  // 115
      {"entry_und", 13, &V::entry_und, A::None, {{{&V::entry_und, 1}}}},  // 116
      {"no_entry_und", 10, &V::entry_und, A::None, {{{&V::entry_und, 0}}}},  // 117
      {"error_numbers", 11, &V::error_numbers, A::None, {{{&V::error_numbers, 1}}}},  // 118
      {"no_error_numbers", 10, &V::error_numbers, A::None, {{{&V::error_numbers, 0}}}},  // 119
      {"warn73", 13, &V::warn73, A::None, {{{&V::warn73, 1}}}},  // 120
      {"no_warn73", 12, &V::warn73, A::None, {{{&V::warn73, 0}}}},  // 121
      {"no_warnings", 13, &V::no_warnings, A::None, {{{&V::no_warnings, 1}}}},  // 122
      {"stack", 5, &V::stack, A::Stack, {{{&V::stack, 1}}}},  // 123
      {"static", 3, &V::static_, A::None, {{{&V::static_, 1}}}},  // 124
      {"nolink", 13, &V::nolink, A::NoLink, {{{&V::nolink, 1}}}},  // 125
      {"no_link", 13, &V::nolink, A::NoLink, {{{&V::nolink, 1}}}},  // 126
      {"link", 12, &V::nolink, A::Link, {{{&V::nolink, 0}}}},  // 127
      {"lgo", 3, &V::lgo, A::Link, {{{&V::lgo, 1}}}},  // 128
      {"params", 3, &V::params, A::Params, {{}}},  // 129
      {"windows", 13, &V::windows, A::None, {{{&V::windows, 1}}}},  // 130
      {"config", 3, nullptr, A::Config, {{}}},  // 131
      {"mklib", 1, &V::mklib, A::Mklib, {{{&V::mklib, 1}}}},  // 132
      {"redirect_output", 1, &V::redirect_output, A::RedirectOutput, {{{&V::redirect_output, 1}}}},  // 133
      {"delobj_on_error", 13, &V::delobj_on_error, A::None, {{{&V::delobj_on_error, 1}}}},  // 134
      {"break", 3, &V::break_, A::Link, {{{&V::break_, 1}, {&V::check, 1}, {&V::only_undef, 0}, {&V::nolink, 0}}}},  // 135
      {"db", 3, nullptr, A::DataBuffer, {{}}},  // 136
      {"dbreak", 3, &V::dbreak, A::Link, {{{&V::dbreak, 1}, {&V::debug, 1}, {&V::nolink, 0}}}},  // 137
      {"brief", 13, &V::brief, A::None, {{{&V::brief, 1}}}},  // 138
      {"library", 3, nullptr, A::Library, {{}}},  // 139
      {"cb", 3, nullptr, A::CodeBuffer, {{}}},  // 140
      {"ckc", 13, &V::ckc, A::None, {{{&V::ckc, 1}}}},  // 141
      {"special_concat", 9, &V::special_concat, A::None, {{{&V::special_concat, 1}}}},  // 142
      {"wide_source", 11, &V::wide_source, A::None, {{{&V::wide_source, 1}}}},  // 143
      {"no_wide_source", 10, &V::wide_source, A::None, {{{&V::wide_source, 0}}}},  // 144
      {"fixed", 3, nullptr, A::None, {{}}},  // 145
  }};
  // clang-format on
  return table;
}

std::int32_t FIND_OPTION_WORD(std::string_view word) {
  while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
  if (word.empty()) return 0;
  const auto& table = OPTION_TABLE();
  for (std::int32_t number = 1; number <= OPTION_COUNT; ++number)
    if (table[static_cast<std::size_t>(number)].word.starts_with(word)) return number;
  return 0;
}

bool OPTIONS_CONFLICT(std::int32_t first, std::int32_t second) {
  if (first == second) return false;
  return std::any_of(conflict_pairs().begin(), conflict_pairs().end(), [&](const auto& pair) {
    return (pair.first == first && pair.second == second) || (pair.first == second && pair.second == first);
  });
}

void DERIVE_OPTION_SETTINGS() {
  DRIVER.DEFAULT_INTEGER_SIZE = OPTIONS.intl ? 4 : 2;
  DRIVER.DEFAULT_LOGICAL_SIZE = OPTIONS.logl ? 4 : 2;
  DRIVER.OPTIMISE_REQUESTED = OPTIONS.optimise;
  if (OPTIONS.undef && !OPTIONS.only_undef) OPTIONS.check = 1;
  DRIVER.CHECK_LEVEL = OPTIONS.fullcheck ? 2 : OPTIONS.check ? 1 : 0;
  DRIVER.DEBUG_INFO_FLAG = DRIVER.CHECK_LEVEL != 0 || OPTIONS.g || OPTIONS.debug;
  if (OPTIONS.dclvar) OPTIONS.implicit_none = 1;
}

void LIST_OPTIONS_IN_FORCE() {
  constexpr std::string_view caption = "COMPILER OPTIONS:  ";
  LIST_PUT_TEXT(caption);
  for (const OptionRow& row : OPTION_TABLE()) {
    if (row.word.empty() || (row.flags & NEVER_LISTED)) continue;
    auto value = static_cast<std::uint16_t>(row.variable ? OPTIONS.*row.variable : 0);
    if ((row.flags & LISTED_WHEN_SET) ? value != 0 : value == 0) {
      LIST_PUT_TEXT(row.word);
      LIST_PUT_TEXT(" ");
    }
    if (DRIVER.LISTING_LINE.size() > 100) {
      LIST_WRITE_LINE();
      LIST_PUT_TEXT(std::string(caption.size(), ' '));
    }
  }
  LIST_WRITE_LINE();
  LIST_WRITE_LINE();
}

}  // namespace korvo
