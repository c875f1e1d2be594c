/* The start-up archive brenstart.lib, linked into every compiled program.
   It holds the program's entry point and the data that compiled code
   addresses directly, which a DLL cannot export to it. */

/* The x87 control words that compiled code loads with FLDCW: entry 0 the
   normal word, 1 truncation, 2 and 3 rounding down and up, 4-7 the same
   with every exception masked. The library fills them at start-up. */
unsigned short korvo_control_words[8] __asm__("___CONTROL_WORD");

/* Names that a main program compiled for debugging takes the addresses of,
   so that the linker brings in the library's debugging support; in this
   library that support is always present and the words are not read. */
unsigned int korvo_unit_table_mark __asm__("\"_IOF77#_\"");
unsigned int korvo_failure_record_mark __asm__("\"_LIBCOM#_\"");
unsigned int korvo_library_data_mark __asm__("\"_LIB#_\"");

extern void fortran_main_program(void) __asm__("_main");
extern void exit_entry(const int *status) __asm__("\"_EXIT#\"");
void rt_program_start(unsigned short *control_words);

/* The executable's entry point: the control words are filled, then the
   Fortran main program runs; it begins with F77INIT# and ends through
   EXIT#, so the last call is only a safeguard. */
void korvo_start(void)
{
    static int status = 0;
    rt_program_start(korvo_control_words);
    fortran_main_program();
    exit_entry(&status);
}
