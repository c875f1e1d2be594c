// The update engine: which names are out of date by their file times, and
// how they are brought up to date (their own rules, suffix rules found by
// way of ".SUFFIXES", ".DEFAULT", or a touch under option t).
#pragma once

#include <string>

#include "make_state.h"

namespace brmake {

// Results of make_target and infer_target.
inline constexpr int made = 1;        // commands ran, or the file was touched
inline constexpr int up_to_date = -1; // the file exists and nothing had to be done
inline constexpr int not_made = 0;    // the file does not exist and nothing was done

// `must_exist`: a name that cannot be made and does not exist is fatal.
int make_target(MakeState& state, const std::string& name, bool must_exist);
// A name without a rule, or with a rule without commands (`out_of_date`
// then says whether the rule's dependencies are newer than the file).
int infer_target(MakeState& state, const std::string& name, bool must_exist, bool out_of_date);

// The file's modification time, or missing_time.
FileTime file_time(const std::string& name);
void touch_target(const std::string& name);

}  // namespace brmake
