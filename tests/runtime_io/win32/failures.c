/* Failures without ERR=, END= or IOSTAT=: the run ends with the failure's
   text and a non-zero status, and what was written before is kept. The
   first line of standard input names the case; the error stream is sent to
   standard output so that the expected output holds the text. */
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "io_calls.h"

extern void xsux_entry(void *item, const int32_t *count, const int16_t *size) __asm__("\"_XSUX#\"");

int main(void)
{
    char name[64] = "";
    static int32_t number;
    static float real;
    _dup2(_fileno(stdout), _fileno(stderr));
    if (!fgets(name, sizeof name, stdin)) return 2;
    name[strcspn(name, "\r\n")] = 0;

    write_line(6, "('written before the failure')", NULL);
    io_program *p;
    if (strcmp(name, "number") == 0) {
        p = statement(RSF1);
        spec_int(p, C_UNIT, 5);
        spec_text(p, C_FORMAT_TEXT, "(I5)");
        transfer(p, I4_RSF, &number, 1);
        complete(p, WSF2);
    } else if (strcmp(name, "partial") == 0) {
        p = statement(WSF1);
        spec_int(p, C_UNIT, 6);
        spec_text(p, C_FORMAT_TEXT, "('partial record',I5,F5.1)");
        transfer(p, I4_WSF, &number, 1);
        transfer(p, I4_WSF, &number, 1);
        complete(p, WSF2);
    } else if (strcmp(name, "missing") == 0) {
        p = statement(RSF1);
        spec_int(p, C_UNIT, 30);
        transfer(p, R4_RSF, &real, 1);
        complete(p, WSF2);
    } else if (strcmp(name, "end") == 0) {
        p = statement(RSF1);
        spec_int(p, C_UNIT, 5);
        transfer(p, R4_RSF, &real, 1);
        complete(p, WSF2);
    } else if (strcmp(name, "format") == 0) {
        p = statement(WSF1);
        spec_int(p, C_UNIT, 6);
        spec_text(p, C_FORMAT_TEXT, "(I5,Q3)");
        complete(p, WSF2);
    } else {
        /* a transfer call with no statement in progress */
        static const int32_t one = 1;
        static const int16_t size = 4;
        xsux_entry(&number, &one, &size);
        return 0;
    }
    run(p);
    printf("not reached\n");
    return 0;
}
