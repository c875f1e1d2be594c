/* What the parts of the run-time library call of each other. */
#ifndef BRENLIBC_INTERNAL_H
#define BRENLIBC_INTERNAL_H

/* The input/output system: set up the unit table and the preconnections at
   start-up; flush and close every unit at the end of the run. */
void rt_io_startup(void);
void rt_io_shutdown(void);

/* The Fortran unit table, whose address the start-up sends to the monitor. */
void *rt_io_unit_table_address(void);

/* The library data whose address the start-up sends to the monitor: word n
   holds the address of the file name of the unit whose unit-table word
   carries n in its bits 0-4 (0 when there is none). The monitor reads the
   name as a 16-bit length followed by the characters (a NUL follows them).
   The input/output system fills it; the core only announces where it is. */
extern const char *rt_unit_file_names[32];

/* A run-time failure: output written so far is flushed, the monitor (when
   one is attached) is told, the text goes to the error stream and the
   program ends with a non-zero status. Used by every part of the library. */
__declspec(noreturn) void rt_runtime_error(const char *text);

#endif
