/* What the parts of the run-time library call of each other. */
#ifndef BRENLIBC_INTERNAL_H
#define BRENLIBC_INTERNAL_H

/* The input/output system: set up the unit table and the preconnections at
   start-up; flush and close every unit at the end of the run. */
void rt_io_startup(void);
void rt_io_shutdown(void);

/* The Fortran unit table, whose address the start-up sends to the monitor. */
void *rt_io_unit_table_address(void);

/* The file-name table of the units (the library data address that the
   start-up sends to the monitor beside the unit table): 32 pointers, each
   to a 16-bit length followed by a file name. */
void *rt_io_file_name_table_address(void);

/* A run-time failure: output written so far is flushed, the monitor (when
   one is attached) is told, the text goes to the error stream and the
   program ends with a non-zero status. Used by every part of the library. */
__declspec(noreturn) void rt_runtime_error(const char *text);

#endif
