/* Input editing: each row reads one record of standard input (unit 5)
   under one format into items of one type, with IOSTAT=, and prints what
   the items hold afterwards (failed rows keep their old values, -1). */
#include <stdio.h>
#include <string.h>

#include "io_calls.h"

struct row {
    const char *format;
    int type;
    int count;
    int length; /* CHARACTER items */
};

static const struct row rows[] = {
    { "(I5)", T_INT4, 1 },
    { "(BZ,I5)", T_INT4, 1 },
    { "(I5)", T_INT4, 1 },
    { "(BZ,I5)", T_INT4, 1 },
    { "(I5)", T_INT4, 1 },
    { "(I5)", T_INT4, 1 },
    { "(F8.2)", T_REAL8, 1 },
    { "(F8.2)", T_REAL8, 1 },
    { "(E10.3)", T_REAL8, 1 },
    { "(F10.0)", T_REAL8, 1 },
    { "(1P,F10.0)", T_REAL8, 1 },
    { "(1P,F10.0)", T_REAL8, 1 },
    { "(F10.2)", T_REAL4, 1 },
    { "(D25.0)", T_REAL8, 1 },
    { "(F20.0)", T_REAL8, 1 },
    { "(E30.0)", T_REAL8, 1 },
    { "(L7)", T_LOG4, 1 },
    { "(L3)", T_LOG1, 1 },
    { "(A8)", T_CHAR, 1, 4 },
    { "(A3)", T_CHAR, 1, 6 },
    { "(A)", T_CHAR, 1, 6 },
    { "(Z4)", T_INT2, 1 },
    { "(O3)", T_INT4, 1 },
    { "(B4)", T_INT1, 1 },
    { "(3I3)", T_INT4, 3 },
    { "(2X,I3,T1,I2)", T_INT4, 2 },
    { "(I2,TL1,I2)", T_INT4, 2 },
    { "(2F5.1)", T_COMPLEX8, 1 },
    { "('abc',I2)", T_INT4, 1 },
    { "(I2/I2)", T_INT4, 2 },
    { "(F3.1,E8.1,E10.1,F3.0)", T_REAL8, 4 },
    /* failures */
    { "(I5)", T_INT4, 1 },
    { "(I12)", T_INT4, 1 },
    { "(I6)", T_INT2, 1 },
    { "(I5)", T_INT4, 1 },
    { "(E10.3)", T_REAL4, 1 },
    { "(L3)", T_LOG4, 1 },
    { "(F5.1)", T_INT4, 1 },
    { "(I5,Q3)", T_INT4, 1 },
    { "(A1,I2)", T_INT4, 2 },
    { "(I3)", T_INT4, 1 },
    /* formats that cannot be translated: the failure comes first */
    { "(I5", T_INT4, 1 },
    { "(F5)", T_REAL8, 1 },
    { "(0X,I2)", T_INT4, 1 },
    { "('abc)", T_INT4, 1 },
    { "(2BN,I2)", T_INT4, 1 },
    { "(A0)", T_CHAR, 1, 4 },
    { "I5", T_INT4, 1 },
};

int main(void)
{
    static unsigned char items[64];
    static int32_t iostat;
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        const struct row *r = &rows[i];
        int label = read_items(5, r->format, r->type, items, r->count, r->length, &iostat);
        printf("%-14s iostat=%-3d", r->format, (int)iostat);
        if (label == END_LABEL) printf(" end of file");
        print_items(r->type, items, r->count, r->length);
        printf("\n");
    }
    return 0;
}
