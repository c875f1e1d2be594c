/* Files of every access and form: round trips, the bytes they hold, the
   positioning statements, INQUIRE, CLOSE with its options, the default
   file of a unit never opened, printer files, internal files, ENCODE and
   DECODE, and the errors of OPEN and of records. */
#include <stdio.h>
#include <string.h>

#include "io_calls.h"

/* Shared by the helpers and the tests: a later statement that is given this variable can overwrite
   it, so an outcome has to be printed before the next such statement runs. */
static int32_t iostat;

/* Prints a file's bytes with line ends and other controls made visible. */
static void show_bytes(const char *name)
{
    /* Binary mode keeps CR and LF as they are in the file; text mode would turn CR LF into LF and
       hide the difference the tests look for. */
    FILE *f = fopen(name, "rb");
    printf("  %s:", name);
    if (!f) {
        printf(" (no file)\n");
        return;
    }
    printf(" \"");
    /* c is an int so that a byte of FF is not taken for EOF. Backslashes and quotes in the file
       are printed unchanged. */
    for (int c; (c = fgetc(f)) != EOF;) {
        if (c == '\r') printf("\\r");
        else if (c == '\n') printf("\\n");
        else if (c == '\f') printf("\\f");
        else if (c < 32 || c > 126) printf("\\x%02x", c);
        else putchar(c);
    }
    printf("\"\n");
    fclose(f);
}

/* Lets a statement fail without ending the run. With the END= label beside IOSTAT=, the label
   returned by run tells the end of the file from other outcomes; put and simple leave END= out and
   go by iostat alone. */
static void with_iostat(io_program *p)
{
    spec_variable(p, C_IOSTAT, T_INT4, &iostat);
    spec_label(p, C_END, END_LABEL);
    spec_label(p, C_CONTINUE, CONTINUE_LABEL);
}

/* WRITE (unit, format[, REC=record]) text */
static int put(int unit, int record, const char *format, const char *text)
{
    /* Record 0 stands for a statement without REC=, here and in get, so a test of REC=0 itself has
       to build its statement by hand, as direct_access does. */
    io_program *p = statement(record ? WDF1 : WSF1);
    spec_int(p, C_UNIT, unit);
    spec_text(p, C_FORMAT_TEXT, format);
    if (record) spec_int(p, C_REC, record);
    spec_variable(p, C_IOSTAT, T_INT4, &iostat);
    spec_label(p, C_CONTINUE, CONTINUE_LABEL);
    if (text) transfer_chars(p, CH_WSF, (char *)text, 1, (int32_t)strlen(text));
    complete(p, WSF2);
    return run(p);
}

/* READ (unit, format[, REC=record]) a CHARACTER*12 (*6 for REC=) item,
   printed with the outcome. */
static void get(int unit, int record, const char *format)
{
    /* Six characters match the record length of direct.txt. */
    int32_t length = record ? 6 : 12;
    static char text[24];
    /* The dots show what the read left untouched, as against blanks that it stored. */
    memset(text, '.', sizeof text);
    io_program *p = statement(record ? RDF1 : RSF1);
    spec_int(p, C_UNIT, unit);
    spec_text(p, C_FORMAT_TEXT, format);
    if (record) spec_int(p, C_REC, record);
    with_iostat(p);
    transfer_chars(p, CH_RSF, text, 1, length);
    complete(p, WSF2);
    int label = run(p);
    /* The item has no terminating zero, so the precision limits the print to its length. */
    printf("  read: iostat=%d%s [%.*s]\n", (int)iostat, label == END_LABEL ? " end" : "", (int)length, text);
}

/* For statements that need nothing but a unit, such as BACKSPACE and ENDFILE. The label from run
   is dropped; the outcome is left in iostat. */
static void simple(io_entry *entry, int unit)
{
    io_program *p = statement(entry);
    spec_int(p, C_UNIT, unit);
    spec_variable(p, C_IOSTAT, T_INT4, &iostat);
    spec_label(p, C_CONTINUE, CONTINUE_LABEL);
    run(p);
}

static void formatted_sequential(void)
{
    printf("formatted sequential\n");
    /* NEW needs a directory without seq.txt, so files left by an earlier run would change the
       results. */
    open_file(10, "seq.txt", "NEW", NULL, NULL, 0, &iostat);
    put(10, 0, "(A)", "one");
    /* The slash ends the record after "two", and the second A finds no item, so an empty third
       record follows. */
    put(10, 0, "(A/A)", "two");
    close_unit(10, NULL);
    show_bytes("seq.txt");
    open_file(10, "seq.txt", "OLD", NULL, NULL, 0, &iostat);
    get(10, 0, "(A)");
    get(10, 0, "(A)");
    /* Goes back over "two": the reads that follow give "two" again, then the empty record, then
       the end of the file. */
    simple(BACK, 10);
    get(10, 0, "(A)");
    get(10, 0, "(A)");
    get(10, 0, "(A)");
    printf(" a write after reading makes the last record\n");
    rewind_unit(10);
    get(10, 0, "(A)");
    /* Written behind the first record, this replaces both records that followed it: the file is
       left with "one" and "new". */
    put(10, 0, "(A)", "new");
    close_unit(10, NULL);
    show_bytes("seq.txt");
    open_file(10, "seq.txt", "OLD", NULL, NULL, 0, &iostat);
    printf(" ENDFILE\n");
    rewind_unit(10);
    get(10, 0, "(A)");
    /* Makes the file end behind "one". By the rules of Fortran the unit then stands behind the
       endfile record, where a write is an error until a BACKSPACE has gone back over it. */
    simple(ENDF, 10);
    get(10, 0, "(A)");
    put(10, 0, "(A)", "after");
    printf("  write after ENDFILE: iostat=%d\n", (int)iostat);
    simple(BACK, 10);
    put(10, 0, "(A)", "appended");
    close_unit(10, NULL);
    show_bytes("seq.txt");

    printf(" line ends LF or CR LF, last line unended\n");
    /* Binary mode again, so that the first line really ends in a bare LF. The file has three
       records; the fourth read below meets the end. */
    FILE *f = fopen("lf.txt", "wb");
    fputs("lf\ncrlf\r\nlast", f);
    fclose(f);
    open_file(11, "lf.txt", "OLD", NULL, NULL, 0, NULL);
    for (int i = 0; i < 4; i++) get(11, 0, "(A)");
    simple(BACK, 11);
    get(11, 0, "(A)");
    close_unit(11, NULL);
}

static void unformatted_sequential(void)
{
    static int32_t number = 7, numbers[3];
    static double reals[2] = { 1.5, -2.25 };
    /* Five characters fill the array without a terminating zero, hence the length of 5 in the
       transfer calls and the %.5s in the print. */
    static char text[5] = "hello";
    printf("unformatted sequential\n");
    open_file(12, "seq.bin", NULL, NULL, "UNFORMATTED", 0, NULL);
    io_program *p = statement(WSU1);
    spec_int(p, C_UNIT, 12);
    transfer_unformatted(p, &number, 1, 4, 0);
    complete(p, WSU2);
    run(p);
    p = statement(WSU1);
    spec_int(p, C_UNIT, 12);
    /* The second record mixes types: two reals of 8 bytes and five characters, 21 bytes of data. */
    transfer_unformatted(p, reals, 2, 8, 0);
    transfer_unformatted(p, text, 1, 1, 5);
    complete(p, WSU2);
    run(p);
    close_unit(12, NULL);
    show_bytes("seq.bin");
    open_file(12, "seq.bin", "OLD", NULL, "UNFORMATTED", 0, NULL);
    for (int pass = 0; pass < 2; pass++) {
        static double back[2];
        static char word[5];
        /* Cleared so that the 7 printed in a pass must come from the file. */
        number = 0;
        p = statement(RSU1);
        spec_int(p, C_UNIT, 12);
        transfer_unformatted(p, &number, 1, 4, 0);
        run(p);
        p = statement(RSU1);
        spec_int(p, C_UNIT, 12);
        transfer_unformatted(p, back, 2, 8, 0);
        transfer_unformatted(p, word, 1, 1, 5);
        run(p);
        printf("  pass %d: %d %g %g %.5s\n", pass, number, back[0], back[1], word);
        /* Two records were read, so two BACKSPACEs return to the start. The second pass depends on
           this, and so does the test after the loop, which needs the four-byte record next. */
        simple(BACK, 12);
        simple(BACK, 12);
    }
    printf(" more items than the record holds\n");
    p = statement(RSU1);
    spec_int(p, C_UNIT, 12);
    with_iostat(p);
    /* Asks for 12 bytes of a record that holds 4. */
    transfer_unformatted(p, numbers, 3, 4, 0);
    int label = run(p);
    printf("  label %d iostat=%d\n", label, (int)iostat);
    /* A READ without items still moves past one record. The same statement is then repeated to
       meet the end of the file. */
    p = statement(RSU1);
    spec_int(p, C_UNIT, 12);
    with_iostat(p);
    label = run(p);
    printf("  skip record: label %d iostat=%d\n", label, (int)iostat);
    p = statement(RSU1);
    spec_int(p, C_UNIT, 12);
    with_iostat(p);
    label = run(p);
    printf("  at the end: label %d iostat=%d\n", label, (int)iostat);
    close_unit(12, NULL);
}

static void inquire_unit(int unit, const char *file)
{
    static char access[12], form[12], name[16], sequential[8], direct[8], blank[10];
    static int32_t exists, opened, number, named, recl, nextrec;
    /* Recognisable values, dots here and -9 below, show which answers INQUIRE left unset. */
    memset(access, '.', sizeof access);
    memset(name, '.', sizeof name);
    recl = nextrec = -9;
    io_program *p = statement(INQR);
    /* A file name takes precedence and the unit is then ignored; callers that ask by name pass 0
       for it. */
    if (file) spec_text(p, C_FILE, file);
    else spec_int(p, C_UNIT, unit);
    spec_variable(p, C_EXIST, T_LOG4, &exists);
    spec_variable(p, C_OPENED, T_LOG4, &opened);
    spec_variable(p, C_NUMBER, T_INT4, &number);
    spec_variable(p, C_NAMED, T_LOG4, &named);
    spec_chars(p, C_NAME, T_CHAR, name, sizeof name);
    spec_chars(p, C_ACCESS, T_CHAR, access, sizeof access);
    spec_chars(p, C_FORM, T_CHAR, form, sizeof form);
    spec_chars(p, C_SEQUENTIAL, T_CHAR, sequential, sizeof sequential);
    spec_chars(p, C_DIRECT, T_CHAR, direct, sizeof direct);
    spec_chars(p, C_BLANK, T_CHAR, blank, sizeof blank);
    spec_variable(p, C_RECL, T_INT4, &recl);
    spec_variable(p, C_NEXTREC, T_INT4, &nextrec);
    run(p);
    /* The answers are not terminated, so each precision has to equal the size of its array above;
       change the two together. */
    printf("  inquire %s: exist=%d opened=%d number=%d named=%d name=[%.16s] access=[%.12s] form=[%.12s]"
           " sequential=[%.8s] direct=[%.8s] blank=[%.10s] recl=%d nextrec=%d\n",
           file ? file : "unit", (int)exists, (int)opened, (int)number, (int)named, name, access, form,
           sequential, direct, blank, (int)recl, (int)nextrec);
}

static void direct_access(void)
{
    printf("formatted direct\n");
    open_file(13, "direct.txt", NULL, "DIRECT", "FORMATTED", 6, NULL);
    /* Record 3 is written first. The slash in the next statement then moves from record 1 to
       record 2, so that the file has three records and a read of record 4 lies beyond them. */
    put(13, 3, "(A)", "three");
    put(13, 1, "(A/A)", "one");
    close_unit(13, NULL);
    show_bytes("direct.txt");
    open_file(13, "direct.txt", "OLD", "DIRECT", "FORMATTED", 6, NULL);
    get(13, 3, "(A)");
    get(13, 2, "(A)");
    get(13, 4, "(A)");
    get(13, 3, "(A8)");
    get(13, 3, "(T2,A4)");
    /* Seven characters for a record of six. */
    put(13, 1, "(A)", "1234567");
    printf("  too long: iostat=%d\n", (int)iostat);
    /* Record 0 makes put use the sequential entry, on a unit opened for direct access. */
    put(13, 0, "(A)", "x");
    printf("  sequential WRITE: iostat=%d\n", (int)iostat);
    inquire_unit(13, NULL);
    close_unit(13, NULL);

    printf("unformatted direct\n");
    static int32_t pair[2] = { 5, -6 }, three[3], back[2];
    /* No FORM= is given: direct access is unformatted by default. The length of 8 holds two
       INTEGER*4 items. */
    open_file(14, "direct.bin", NULL, "DIRECT", NULL, 8, NULL);
    io_program *p = statement(WDU1);
    spec_int(p, C_UNIT, 14);
    spec_int(p, C_REC, 2);
    transfer_unformatted(p, pair, 2, 4, 0);
    complete(p, WDU2);
    run(p);
    p = statement(WDU1);
    spec_int(p, C_UNIT, 14);
    spec_int(p, C_REC, 1);
    with_iostat(p);
    transfer_unformatted(p, three, 3, 4, 0);
    complete(p, WDU2);
    int label = run(p);
    printf("  three items in 8 bytes: label %d iostat=%d\n", label, (int)iostat);
    /* Record 2 was written above, record 3 was not. back is not cleared in between, so after a
       failed read the printed pair can still be that of record 2. */
    for (int record = 2; record <= 3; record++) {
        p = statement(RDU1);
        spec_int(p, C_UNIT, 14);
        spec_int(p, C_REC, record);
        spec_variable(p, C_IOSTAT, T_INT4, &iostat);
        spec_label(p, C_CONTINUE, CONTINUE_LABEL);
        transfer_unformatted(p, back, 2, 4, 0);
        run(p);
        printf("  record %d: iostat=%d %d %d\n", record, (int)iostat, back[0], back[1]);
    }
    p = statement(RDU1);
    spec_int(p, C_UNIT, 14);
    /* Record numbers start at 1. */
    spec_int(p, C_REC, 0);
    with_iostat(p);
    label = run(p);
    printf("  record 0: label %d iostat=%d\n", label, (int)iostat);
    close_unit(14, NULL);
    show_bytes("direct.bin");
}

static void transparent_and_scratch(void)
{
    printf("transparent\n");
    static char letters[3] = "ABC";
    static int32_t number = 0x44434241, back;
    open_file(15, "plain.bin", NULL, "TRANSPARENT", NULL, 0, NULL);
    io_program *p = statement(WSU1);
    spec_int(p, C_UNIT, 15);
    transfer_unformatted(p, letters, 1, 1, 3);
    transfer_unformatted(p, &number, 1, 4, 0);
    complete(p, WSU2);
    run(p);
    close_unit(15, NULL);
    show_bytes("plain.bin");
    open_file(15, "plain.bin", "OLD", "TRANSPARENT", NULL, 0, NULL);
    p = statement(RSU1);
    spec_int(p, C_UNIT, 15);
    /* The read splits the bytes differently from the write. With nothing stored between the items
       the file is ABCABCD, so two characters give AB and the next four bytes, CABC, print as
       43424143 in x86 byte order. */
    transfer_unformatted(p, letters, 1, 1, 2);
    transfer_unformatted(p, &back, 1, 4, 0);
    run(p);
    printf("  read back: %.2s %08x\n", letters, (unsigned)back);
    close_unit(15, NULL);

    printf("scratch\n");
    open_file(16, NULL, "SCRATCH", NULL, NULL, 0, NULL);
    put(16, 0, "(A)", "temporary");
    rewind_unit(16);
    get(16, 0, "(A)");
    inquire_unit(16, NULL);
    close_unit(16, NULL);
    /* Asked again after the CLOSE, to show the unit without its file. */
    inquire_unit(16, NULL);
}

static void closing(void)
{
    printf("CLOSE\n");
    open_file(17, "gone.txt", NULL, NULL, NULL, 0, NULL);
    put(17, 0, "(A)", "x");
    /* Asked by name before and after the CLOSE, so that the two lines show the effect of DELETE. */
    inquire_unit(0, "gone.txt");
    close_unit(17, "DELETE");
    inquire_unit(0, "gone.txt");
    open_file(17, "old.txt", NULL, NULL, NULL, 0, NULL);
    put(17, 0, "(A)", "renamed");
    io_program *p = statement(CLOS);
    spec_int(p, C_UNIT, 17);
    /* show_bytes prints "(no file)" for a name that is gone, which makes the pair of calls below
       the check of the renaming. */
    spec_text(p, C_RENAME, "new.txt");
    run(p);
    show_bytes("old.txt");
    show_bytes("new.txt");
}

static void open_errors(void)
{
    printf("OPEN errors\n");
    open_file(18, "new.txt", "NEW", NULL, NULL, 0, &iostat);
    printf("  NEW on an existing file: iostat=%d\n", (int)iostat);
    open_file(18, "missing.txt", "OLD", NULL, NULL, 0, &iostat);
    printf("  OLD on a missing file: iostat=%d\n", (int)iostat);
    open_file(18, "x.txt", "MAYBE", NULL, NULL, 0, &iostat);
    printf("  STATUS='MAYBE': iostat=%d\n", (int)iostat);
    open_file(18, "x.txt", NULL, "DIRECT", NULL, 0, &iostat);
    printf("  DIRECT without RECL: iostat=%d\n", (int)iostat);
    open_file(151, "x.txt", NULL, NULL, NULL, 0, &iostat);
    printf("  unit 151: iostat=%d\n", (int)iostat);
    /* This OPEN has to succeed for the next one to clash with it, so unit 18 must still be free
       after the failures above. */
    open_file(18, "new.txt", NULL, NULL, NULL, 0, &iostat);
    open_file(19, "new.txt", NULL, NULL, NULL, 0, &iostat);
    printf("  one file on two units: iostat=%d\n", (int)iostat);
    close_unit(18, NULL);
    open_file(18, "new.txt", NULL, "READONLY", NULL, 0, &iostat);
    get(18, 0, "(A)");
    /* put replaces the iostat of the read before it, so the value printed is that of the WRITE. */
    put(18, 0, "(A)", "no");
    printf("  WRITE on READONLY: iostat=%d\n", (int)iostat);
    close_unit(18, NULL);
    /* Sets up a formatted READ on an unformatted unit; get prints the outcome itself. */
    open_file(18, "new.txt", NULL, NULL, "UNFORMATTED", 0, &iostat);
    get(18, 0, "(A)");
    close_unit(18, NULL);
}

static void default_files(void)
{
    printf("units never opened\n");
    /* No OPEN comes first: the unit number gives the file its name, fort.20. */
    put(20, 0, "(A)", "default");
    close_unit(20, NULL);
    show_bytes("fort.20");
    get(21, 0, "(A)");
    inquire_unit(21, NULL);
}

static void printer(void)
{
    printf("printer file\n");
    /* Built by hand because FILETYPE= is not among the arguments of open_file. */
    io_program *p = statement(OPEN);
    spec_int(p, C_UNIT, 22);
    spec_text(p, C_FILE, "print.txt");
    spec_text(p, C_FILETYPE, "PRINTER");
    run(p);
    /* The first character of each record is carriage control: blank for the next line, 0 for a
       line skipped, 1 for a new page and + for printing over the line before. */
    put(22, 0, "(A)", " first");
    put(22, 0, "(A)", "0second");
    put(22, 0, "(A)", "1page");
    put(22, 0, "(A)", "+over");
    close_unit(22, NULL);
    show_bytes("print.txt");
}

/* READ or WRITE (records, format) items of a CHARACTER*8 array of two. */
static void internal_statement(io_entry *entry, char *records, const char *format, int32_t *items,
                               int count)
{
    static int32_t record_count = 2;
    io_program *p = statement(entry);
    spec_chars(p, C_INTERNAL, T_CHAR, records, 8);
    /* Together with the length of 8 this makes the internal file two records, 16 characters in a
       row; records must point to that much. */
    spec_raw(p, 0x8000 | 3 << 8 | C_RECORDS, &record_count, 0, 0);
    spec_text(p, C_FORMAT_TEXT, format);
    spec_variable(p, C_IOSTAT, T_INT4, &iostat);
    spec_label(p, C_CONTINUE, CONTINUE_LABEL);
    /* Compares with RSF1 to choose between the reading and the writing entry, so a caller may pass
       RSF1 or WSF1. WSF2 closes both. */
    transfer(p, transfer_entry(T_INT4, entry == RSF1), items, count);
    complete(p, WSF2);
    run(p);
}

static void internal_files(void)
{
    printf("internal files, ENCODE, DECODE\n");
    static char records[2][8];
    static int32_t values[3] = { 1, 22, 333 }, back[3];
    memset(records, '.', sizeof records);
    /* Two values fill a record: 1 and 22 go to the first, and reversion puts 333 in the second.
       The read below depends on these contents, so it comes before the next write. */
    internal_statement(WSF1, records[0], "(2I4)", values, 3);
    printf("  written: [%.8s][%.8s]\n", records[0], records[1]);
    internal_statement(RSF1, records[0], "(2I4)", back, 3);
    printf("  read: %d %d %d\n", back[0], back[1], back[2]);
    /* One value to a record needs a third record, which the array does not have. */
    internal_statement(WSF1, records[0], "(I4)", values, 3);
    printf("  three records into two: iostat=%d\n", (int)iostat);

    /* ENCODE (10, '(I3,A)', BUFFER) 42, 'xy' into an INTEGER*4 array */
    static int32_t buffer[4];
    static char xy[2] = "xy";
    memset(buffer, '.', sizeof buffer);
    io_program *p = statement(WSF1);
    spec_raw(p, T_INT4 << 8 | C_CODE_BUFFER, buffer, 0, 0);
    spec_int(p, C_CODE_COUNT, 10);
    spec_text(p, C_FORMAT_TEXT, "(I3,A)");
    /* The value is 333, which fills I3 exactly, so the text starts with 333xy. Of the 16 bytes
       printed, the last six lie beyond the count of 10 and show whether the dots there survive. */
    transfer(p, I4_WSF, &values[2], 1);
    transfer_chars(p, CH_WSF, xy, 1, 2);
    complete(p, WSF2);
    run(p);
    printf("  encoded: [%.16s]\n", (char *)buffer);
    p = statement(RSF1);
    spec_raw(p, T_INT4 << 8 | C_CODE_BUFFER, buffer, 0, 0);
    spec_int(p, C_CODE_COUNT, 10);
    /* I2 takes the first two characters of 333xy, which gives 33. */
    spec_text(p, C_FORMAT_TEXT, "(I2)");
    transfer(p, I4_RSF, back, 1);
    complete(p, WSF2);
    run(p);
    printf("  decoded: %d\n", back[0]);
}

int main(void)
{
    formatted_sequential();
    unformatted_sequential();
    direct_access();
    transparent_and_scratch();
    /* Has to run before open_errors, which opens the new.txt that the renaming leaves behind. */
    closing();
    open_errors();
    default_files();
    printer();
    internal_files();
    return 0;
}
