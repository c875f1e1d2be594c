// Splitting texts into words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brmake {

// The words of a text, separated by white space. A stretch that opens with
// '"' or '\'' runs to the next equal quote (or to the end of the text);
// white space inside it does not end the word, and the quotes stay in it.
std::vector<std::string> split_words(std::string_view text);

// The argument words that a started program receives: the words joined by
// blanks into one command line and taken apart again as the Win32 C
// run-time does (double quotes group and are removed, \" is a quote).
std::vector<std::string> program_arguments(const std::vector<std::string>& words);

bool is_white(char c);

}  // namespace brmake
