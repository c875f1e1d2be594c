/* List-directed output (PRINT *, an internal file) and input from standard
   input (READ *): separators, repeats, null values, the slash, quoted text
   over two records, complex and logical forms, and the failures. */
#include <stdio.h>
#include <string.h>

#include "io_calls.h"

/* Runs a series of list-directed writes first, then one read for each row of a table, and last a
   read from an internal file. Each statement is built and run before the next is begun, since they
   share one static program. The reads take whatever standard input holds next, so the table and
   the input data must keep the same order. */
static io_program *print_statement(void)
{
    io_program *p = statement(WSF1);
    spec_int(p, C_UNIT, 2); /* PRINT * writes unit 2 */
    return p;
}

static void print_text(io_program *p, const char *text)
{
    transfer_chars(p, CH_WSF, (char *)text, 1, (int32_t)strlen(text));
}

static void output(void)
{
    static signed char byte = -5;
    static short half = 300;
    /* The lowest INTEGER*4 value is written as a difference because 2147483648 does not fit an int
       constant. The array starts out as zeros. */
    static int32_t whole = -2147483647 - 1, many[30];
    static float reals[] = { 0.1f, 1.5f, -2.0f, 1.0e7f, 9999999.0f, 1.0e-5f, 0.0f, -0.0f, 123456.7f };
    static double doubles[] = { 1.0 / 3.0, 1.0e100, -0.5 };
    static float complex_value[] = { 1.5f, -2.0f };
    static int32_t logicals[] = { 1, 0 };

    io_program *p = print_statement();
    print_text(p, "Integers:");
    transfer(p, I1_WSF, &byte, 1);
    transfer(p, I2_WSF, &half, 1);
    transfer(p, I4_WSF, &whole, 1);
    complete(p, WSF2);
    run(p);

    p = print_statement();
    transfer(p, R4_WSF, reals, 9);
    complete(p, WSF2);
    run(p);

    p = print_statement();
    transfer(p, D8_WSF, doubles, 3);
    transfer(p, C8_WSF, complex_value, 1);
    transfer(p, L4_WSF, logicals, 2);
    complete(p, WSF2);
    run(p);

    p = print_statement();
    print_text(p, "N =");
    /* This runs before the loop that fills the array, so the item is still 0. The two texts after
       it are separate CHARACTER items, one directly behind the other. */
    transfer(p, I4_WSF, &many[0], 1);
    print_text(p, "text");
    print_text(p, "joined");
    complete(p, WSF2);
    run(p);

    for (int i = 0; i < 30; i++) many[i] = i * 1000;
    p = print_statement();
    transfer(p, I4_WSF, many, 30);
    complete(p, WSF2);
    run(p);

    p = print_statement();
    complete(p, WSF2);
    run(p);

    /* WRITE (C, *) into a CHARACTER*12 array of three records. */
    static char records[3][12];
    static int32_t three[] = { 11111, 22222, 33333 }, record_count = 3;
    /* The dots make visible which bytes of the records the statement left alone. */
    memset(records, '.', sizeof records);
    p = statement(WSF1);
    /* The length given is that of one record, 12; the number of records goes separately, through
       C_RECORDS. */
    spec_chars(p, C_INTERNAL, T_CHAR, records, 12);
    spec_raw(p, 0x8000 | 3 << 8 | C_RECORDS, &record_count, 0, 0);
    transfer(p, I4_WSF, three, 3);
    complete(p, WSF2);
    run(p);
    /* The records have no terminating null, so the precision of 12 is what ends each one. */
    printf("internal: [%.12s] [%.12s] [%.12s]\n", records[0], records[1], records[2]);
}

struct read_row {
    const char *what;
    int type;
    int count;
};

/* Each name only labels the result line; nothing checks it against the data read. A row added or
   moved here needs the same change in the input. */
static const struct read_row rows[] = {
    { "commas", T_INT4, 3 },
    { "over two records", T_INT4, 3 },
    { "repeats and nulls", T_INT4, 5 },
    { "leading nulls", T_INT4, 3 },
    { "slash", T_INT4, 3 },
    { "quoted", T_CHAR, 2 },
    { "complex", T_COMPLEX8, 2 },
    { "logical", T_LOG4, 4 },
    { "real", T_REAL8, 3 },
    { "repeated text", T_CHAR, 3 },
    { "letters for integer", T_INT4, 1 },
    { "text for integer", T_INT4, 1 },
    { "real for integer", T_INT4, 1 },
    { "text without quotes", T_CHAR, 1 },
    { "zero repeat", T_INT4, 1 },
    { "past the end", T_INT4, 1 },
};

static void input(void)
{
    static unsigned char items[64];
    static int32_t iostat;
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        const struct read_row *r = &rows[i];
        /* The null format leaves out the format specifier, which makes the read list-directed. The
           length of 8 matters for the T_CHAR rows only. */
        int label = read_items(1, NULL, r->type, items, r->count, 8, &iostat); /* READ * reads unit 1 */
        /* Only the end of the file is named; another failure shows through its iostat value. */
        printf("%-20s iostat=%-3d%s", r->what, (int)iostat, label == END_LABEL ? " end of file" : "");
        print_items(r->type, items, r->count, 8);
        printf("\n");
    }

    /* READ (C, *) I, J, K from an internal file. */
    static char text[] = "10 20,30";
    static int32_t values[3];
    io_program *p = statement(RSF1);
    /* The 8 characters leave out the terminating null. They hold three numbers, the first two
       parted by a blank and the last two by a comma. */
    spec_chars(p, C_INTERNAL, T_CHAR, text, 8);
    transfer(p, I4_RSF, values, 3);
    complete(p, WSF2);
    run(p);
    printf("internal read: %d %d %d\n", values[0], values[1], values[2]);
}

int main(void)
{
    output();
    input();
    return 0;
}
