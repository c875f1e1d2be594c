/* ERR=, END= and IOSTAT=: the library continues at the statement's label
   with the routine's frame and the stack as before the statement, from the
   initiation call or from a transfer, also for a call made in checking
   mode; with IOSTAT= and no label that fits, the statement ends and its
   remaining calls do nothing. Each case runs many times, so that a stack
   left wrong would show. */
#include <stdio.h>
#include <string.h>

#include "io_calls.h"

static int32_t iostat, number;

static void make_file(const char *name, const char *text)
{
    FILE *f = fopen(name, "wb");
    fputs(text, f);
    fclose(f);
}

static int open_missing(int checking)
{
    io_program *p = statement(OPEN);
    if (checking) with_checking(p);
    spec_int(p, C_UNIT, 30);
    spec_text(p, C_FILE, "missing.txt");
    spec_text(p, C_STATUS, "OLD");
    spec_variable(p, C_IOSTAT, T_INT4, &iostat);
    spec_label(p, C_ERR, ERR_LABEL);
    return run(p);
}

/* READ (internal, '(I3,I3)', ERR=, IOSTAT=) NUMBER, NUMBER: the second
   field fails in the second transfer. */
static int bad_second_field(int checking, int use_err)
{
    static char text[] = "  1 x2";
    io_program *p = statement(RSF1);
    if (checking) with_checking(p);
    spec_chars(p, C_INTERNAL, T_CHAR, text, 6);
    spec_text(p, C_FORMAT_TEXT, "(2I3)");
    spec_variable(p, C_IOSTAT, T_INT4, &iostat);
    spec_label(p, use_err ? C_ERR : C_CONTINUE, use_err ? ERR_LABEL : CONTINUE_LABEL);
    transfer(p, I4_RSF, &number, 1);
    transfer(p, I4_RSF, &number, 1);
    complete(p, WSF2);
    return run(p);
}

/* READ (10, *, END=) three values from a file that holds two. */
static int end_in_transfer(void)
{
    static int32_t values[3];
    open_file(10, "two.txt", "OLD", NULL, NULL, 0, NULL);
    io_program *p = statement(RSF1);
    spec_int(p, C_UNIT, 10);
    spec_label(p, C_END, END_LABEL);
    transfer(p, I4_RSF, &values[0], 1);
    transfer(p, I4_RSF, &values[1], 1);
    transfer(p, I4_RSF, &values[2], 1);
    complete(p, WSF2);
    int label = run(p);
    close_unit(10, NULL);
    return label;
}

int main(void)
{
    make_file("two.txt", "1 2\r\n");
    make_file("empty.txt", "");

    int label = 0;
    for (int i = 0; i < 1000; i++) label = open_missing(i & 1);
    printf("ERR= from OPEN: label %d iostat %d\n", label, (int)iostat);
    label = open_missing(1);
    printf("the same in checking mode: label %d iostat %d\n", label, (int)iostat);

    for (int i = 0; i < 1000; i++) label = bad_second_field(i & 1, 1);
    printf("ERR= from a transfer: label %d iostat %d, first item %d\n", label, (int)iostat, (int)number);
    label = bad_second_field(1, 1);
    printf("the same in checking mode: label %d iostat %d\n", label, (int)iostat);
    label = bad_second_field(0, 0);
    printf("IOSTAT= alone: continues behind the statement (label %d) iostat %d\n", label, (int)iostat);

    open_file(11, "empty.txt", "OLD", NULL, NULL, 0, NULL);
    for (int i = 0; i < 1000; i++) {
        io_program *p = statement(RSF1);
        spec_int(p, C_UNIT, 11);
        spec_text(p, C_FORMAT_TEXT, "(I3)");
        spec_label(p, C_END, END_LABEL);
        transfer(p, I4_RSF, &number, 1);
        complete(p, WSF2);
        label = run(p);
    }
    printf("END= from the initiation: label %d\n", label);
    for (int i = 0; i < 1000; i++) label = end_in_transfer();
    printf("END= from a transfer: label %d\n", label);

    /* IOSTAT= and ERR= but no END=: at the end of the file the statement
       just ends, its later transfers leave the items alone. */
    number = 77;
    io_program *p = statement(RSF1);
    spec_int(p, C_UNIT, 11);
    spec_text(p, C_FORMAT_TEXT, "(I3)");
    spec_variable(p, C_IOSTAT, T_INT4, &iostat);
    spec_label(p, C_ERR, ERR_LABEL);
    transfer(p, I4_RSF, &number, 1);
    transfer(p, I4_RSF, &number, 1);
    complete(p, WSF2);
    label = run(p);
    printf("end of file with IOSTAT= and ERR= only: label %d iostat %d item %d\n", label, (int)iostat,
           (int)number);
    close_unit(11, NULL);

    /* A statement begun while another still awaits its completion. */
    p = statement(WSF1);
    spec_int(p, C_UNIT, 6);
    spec_text(p, C_FORMAT_TEXT, "(I3)");
    transfer(p, I4_WSF, &number, 1);
    run(p);
    p = statement(WSF1);
    spec_int(p, C_UNIT, 6);
    spec_variable(p, C_IOSTAT, T_INT4, &iostat);
    spec_label(p, C_CONTINUE, CONTINUE_LABEL);
    label = run(p);
    printf("a statement inside another: label %d iostat %d\n", label, (int)iostat);
    write_line(6, "('and the next statement works')", NULL);

    /* WRITE (6, IFMT) with IFMT never ASSIGNed: it holds the undefined fill. */
    static int32_t unassigned = (int32_t)0x80808080;
    p = statement(WSF1);
    spec_int(p, C_UNIT, 6);
    spec_raw(p, 3 << 8 | C_FORMAT_ASSIGNED, &unassigned, 0, 0);
    spec_variable(p, C_IOSTAT, T_INT4, &iostat);
    spec_label(p, C_CONTINUE, CONTINUE_LABEL);
    complete(p, WSF2);
    label = run(p);
    printf("a format variable never assigned: label %d iostat %d\n", label, (int)iostat);
    return 0;
}
