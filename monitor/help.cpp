// HELP: a short description of every command, then the full ones with
// their syntax; HELP word shows the rows whose key begins with the word.
#include "monitor.h"

namespace kordbg {
namespace {

// Answers a help request with one pass over a constant table that pairs a lookup key with
// ready-made text. A row is printed or skipped on its key alone, and matching rows come out in
// table order, so the layout of the table is the layout of the answer. One key may stand in
// several rows, and every match is printed. A flag kept during the pass tells whether a message
// that nothing matched is needed. Nothing is stored between calls.
struct HelpRow {
  // The full command word in capitals, and the sole field that is compared. The abbreviations
  // shown in brackets in the text play no part: "PM" finds no row, though the text of PRINTMEM
  // shows P[RINT]M[EM]. "<n>" is compared as those three characters, so a line number such as 5
  // does not find it.
  const char* key;
  // Printed as it stands, so it carries its own line breaks and must end with one; the blank line
  // between rows depends on that. A notice placed before the command name does not affect the
  // lookup, which never reads this field.
  const char* text;
};

// Short rows run from PRINT to the first QUIT, full rows from the second PRINT to the end. A new
// command needs a row in each part to appear in both lists. A variant such as "TRACE LIST" has a
// key of its own that begins with the main word, so "trace" shows three rows (short TRACE, full
// TRACE, TRACE LIST) and "trace l" just the last.
constexpr HelpRow f77hlp[] = {
    {"PRINT", "PRINT\nDisplay value of variables and expressions.\n"},
    {"DUMP", "DUMP\nDisplay the memory of a variable in hexadecimal and characters.\n"},
    {"PRINTMEM", "PRINTMEM\nDisplay memory at an address in hexadecimal and characters.\n"},
    {"LET", "LET\nAssign a value to a variable.\n"},
    {"TYPE", "TYPE\nDisplay the type and storage of a variable.\n"},
    {"TRACE", "TRACE\nDisplay the active routines.\n"},
    {"SOURCEPATH", "SOURCEPATH\nSet or display the directories searched for source files.\n"},
    {"PROFILE", "PROFILE\nWrite a statement profile.\n"},
    {"STATUS", "STATUS\nDisplay the state of the debugging session.\n"},
    {"REGS", "REGS\nDisplay the processor registers.\n"},
    {"STEP", "STEP\nExecute source lines, stepping over calls.\n"},
    {"STEPIN", "STEPIN\nExecute source lines, stepping into calls.\n"},
    {"LIST", "LIST\nList source lines from the current line.\n"},
    {"WINDOW", "WINDOW\nList source lines around the current line.\n"},
    {"<n>", "<n>\nMake line n the current line and display it.\n"},
    {"+", "+\nList the next source lines.\n"},
    {"-", "-\nList the previous source lines.\n"},
    {"SET", "SET\nSet a debugger parameter, or display them all.\n"},
    {"RESET", "RESET\nReset a debugger parameter.\n"},
    {"CONTINUE", "CONTINUE\nContinue execution to the next breakpoint.\n"},
    {"GOTO", "GOTO\nContinue execution from another line of the current routine.\n"},
    {"RESTART", "RESTART\nRestart the program.\n"},
    {"FILE", "FILE\nMake a source file current.\n"},
    {"FIND", "FIND\nMake a routine current.\n"},
    {"BREAK", "BREAK\nSet breakpoints.\n"},
    {"POP", "POP\nContinue execution until the current routine returns.\n"},
    {"CLRBREAK", "CLRBREAK\nDelete breakpoints.\n"},
    {"LISTBREAK", "LISTBREAK\nList the breakpoints.\n"},
    {"WRITE_BREAK", "WRITE_BREAK\nStop when a variable or address is written.\n"},
    {"USE_BREAK", "USE_BREAK\nStop when a variable or address is read or written.\n"},
    {"STREAMS", "**** Not available ****\nSTREAMS\nDisplay the open Fortran units.\n"},
    {"HELP", "HELP\nDisplay help on the commands.\n"},
    {"QUIT", "QUIT\nExit the debugger.\n"},
    {"PRINT",
     "P[RINT] item [, item ...]\nP[RINT] array [(section)]\n"
     "Each item is an expression or a text in double quotes. An array alone, or with a\n"
     "section such as A(1>3, *), prints its elements one a line.\n"},
    {"DUMP", "D[UMP] var [n]\nDisplays n bytes (8 when not given) from the address of the variable or element.\n"},
    {"PRINTMEM", "P[RINT]M[EM] address [n]\nDisplays n bytes (8 when not given) of memory from the address.\n"},
    {"LET", "LET var = expr\nStores the value of the expression into the variable, element or substring.\n"},
    {"TYPE", "TYPE var\nDisplays the type, the storage and the bounds of the variable.\n"},
    {"TRACE", "T[RACE]\nDisplays the active routines, the innermost first.\n"},
    {"TRACE LIST", "T[RACE] LIST [n]\nDisplays the active routines with n source lines around each (2).\n"},
    {"SOURCEPATH",
     "S[OURCE]P[ATH] [directories]\nSets the directories, separated by ';', in which source files are looked\n"
     "for; without directories displays them.\n"},
    {"PROFILE", " **** Not available ****\nPROFILE [file]\nWrites the statement profile to the file.\n"},
    {"STATUS", "STATUS\nDisplays the command line, the current line, the execution point and the last search.\n"},
    {"REGS", "REGS\nDisplays the registers of the program.\n"},
    {"STEP", "S[TEP] [n]\nExecutes n source lines (1) of the current routine; calls run to their end.\n"},
    {"STEPIN", "S[TEP]I[N] [n]\nExecutes n source lines (1), stopping in called routines that have source.\n"},
    {"LIST", "L[IST] [first [count]]\nLists count lines (a page) from line first (the current line).\n"},
    {"WINDOW", "W[INDOW] [line [count]]\nLists count lines (a page) around the line, which is marked.\n"},
    {"<n>", "n\nMakes line n of the current file the current line and displays it.\n"},
    {"+", "+ [n]\nLists the next n lines (a page).\n"},
    {"-", "- [n]\nLists the n lines (a page) before the current line.\n"},
    {"SET",
     "SET [parameter [n]]\nSets UNDERFLOW, FULLTRACE, PROFILE, HEX, DIAG or TABLES, or LINES to n;\n"
     "without a parameter displays them.\n"},
    {"RESET", "RESET parameter\nResets UNDERFLOW, FULLTRACE, PROFILE, HEX, DIAG or TABLES.\n"},
    {"CONTINUE", "C[ONTINUE] [n]\nContinues execution to the n-th breakpoint stop (1).\n"},
    {"GOTO", "GOTO [line]\nContinues execution from the line of the current routine.\n"},
    {"RESTART", "R[ESTART] [parameters]\nRestarts the program with new parameters.\n"},
    {"FILE", "FILE [name]\nMakes the source file current; without a name displays the current file.\n"},
    {"FIND", "F[IND] routine [n]\nMakes the n-th activation (1) of the routine current.\n"},
    {"BREAK ENTRY",
     "B[REAK] EN[TRY] routine [IF cond] [AF[TER] n] [EV[ERY] n] [A[CTION]L[IST] 'commands']\n"
     "Sets a breakpoint at the first line of the routine.\n"},
    {"BREAK",
     "B[REAK] [line ...] [IF cond] [AF[TER] n] [EV[ERY] n] [A[CTION]L[IST] 'commands']\n"
     "Sets a breakpoint at each line (the current line), separated by blanks. The program\n"
     "stops there when the condition holds, from the AFTER-th arrival, every EVERY-th\n"
     "arrival; the commands of the action list are then run.\n"},
    {"GETTO ENTRY", "G[ETTO] EN[TRY] routine [attributes]\nContinues execution to the first line of the routine.\n"},
    {"GETTO", "G[ETTO] [line ...] [attributes]\nContinues execution to the first of the lines that is reached.\n"},
    {"POP", "POP\nContinues execution until the current routine has returned to its caller.\n"},
    {"CLRBREAK", "CLR[BREAK] [id ...]\nDeletes the breakpoints; without ids asks for each one.\n"},
    {"CLRBREAK ALL", "CLR[BREAK] ALL\nDeletes every breakpoint.\n"},
    {"LISTBREAK", "L[IST]B[REAK]\nLists the breakpoints, numbering them afresh.\n"},
    {"WRITE_BREAK",
     "W[RITE_]B[REAK] var [attributes]\nW[RITE_]B[REAK] address [n] [attributes]\n"
     "Stops when the variable, or n bytes (4) at the address, are written. Address 0 clears it.\n"},
    {"USE_BREAK",
     "U[SE_]B[REAK] var [attributes]\nU[SE_]B[REAK] address [n] [attributes]\n"
     "Stops when the variable, or n bytes (4) at the address, are read or written.\n"},
    {"STREAMS", "*** Not Available ***\nSTR[EAMS] [unit]\nDisplays the open Fortran units, or one unit.\n"},
    {"HELP", "H[ELP] [command]\nDisplays help on the commands that begin with the word.\n"},
    {"QUIT", "Q[UIT]\nTerminate the debugging session.\n"},
};

}  // namespace

// A null prefix asks for the whole table. The string is only read, and only during the call.
void Monitor::helpcommand(const std::string* prefix) {
  bool any = false;
  // The scan does not stop at the first match, since the full row lies far behind the short one:
  // "step" prints short STEP and STEPIN, then full STEP and STEPIN.
  for (const HelpRow& row : f77hlp) {
    // The null test must come first, as it keeps the comparison from dereferencing a missing
    // prefix.
    if (prefix && !starts_with_nocase(row.key, *prefix)) continue;
    dputs(row.text);
    // The text has already ended its last line, so this adds an empty line after each row.
    dputs("\n");
    any = true;
  }
  // Reached with the flag unset only when a prefix was given and no key began with it; without a
  // prefix the first row already sets it.
  if (!any) dputs("No command could be matched\n");
}

}  // namespace kordbg
