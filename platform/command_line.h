// The command line, the running program's own name and directory, the
// environment, and wild-card search of file names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Called once from main.
void SET_COMMAND_LINE(int argc, char** argv);

int CMNARGS();                 // number of arguments after the program name
std::string CMNAM();           // next argument; empty when none is left
void CMNAMR();                 // back to the first argument
int CMNUM(long& value);        // next argument as an integer; nonzero when missing or not a number
std::string CMPROGNM();        // the program's own file name as started
std::string extract_path();    // directory of the running program, with a trailing separator

std::optional<std::string> GETENV(std::string_view name);

// Wild cards "*" and "?" in the last part of a path, matched without
// regard to case. Names come in sorted order with the directory part of
// the pattern kept. Answers a negative value when no (further) name matches.
class WildcardSearch {
 public:
  int getfirstfilename(std::string_view pattern, std::string& name);
  int getnextfilename(std::string& name);

 private:
  std::vector<std::string> matches_;
  std::size_t next_ = 0;
};

bool HAS_WILDCARD(std::string_view name);
bool WILDCARD_MATCH(std::string_view pattern, std::string_view name);

// A word that asks a program for its usage: "-help", "/help" or "-?".
bool ASKS_FOR_HELP(std::string_view word);

}  // namespace platform
