/* The input/output system's start-up and end. */
#include <stdio.h>

#include "brenlibc_internal.h"

/* The unit table as the monitor reads it: 151 words. */
static unsigned int io_unit_table[151];

void rt_io_startup(void) {}

void rt_io_shutdown(void) { fflush(NULL); }

void *rt_io_unit_table_address(void) { return io_unit_table; }
