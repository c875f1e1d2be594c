/* Output editing: each row writes one value under one edit descriptor to
   unit 6, framed as  <descriptor>  [<field>]  so that the expected output
   shows every field exactly. Then formats with several items: reversion,
   colon, positioning, text, and an encoded FORMAT as compiled code has it. */
#include <stdio.h>
#include <string.h>

#include "io_calls.h"

/* The type decides which member is read: text for T_CHAR, real for T_REAL8 and T_REAL4, integer
   for the rest. The initialisers are positional, so an integer row has to give a 0 for real first,
   and a text row two zeros. */
struct row {
    const char *edit;
    int type;
    double real;
    long long integer;
    const char *text;
};

static const struct row rows[] = {
    /* I */
    { "I5", T_INT4, 0, 42 },
    { "I5", T_INT4, 0, -42 },
    { "I5", T_INT4, 0, 0 },
    { "I3", T_INT4, 0, 12345 },
    { "I2", T_INT4, 0, -1 },
    { "I11", T_INT4, 0, -2147483647LL - 1 },
    { "I6.4", T_INT4, 0, 7 },
    { "I6.4", T_INT4, 0, -7 },
    { "I4.0", T_INT4, 0, 0 },
    { "SP,I5", T_INT4, 0, 42 },
    { "I6", T_INT2, 0, -32768 },
    { "I4", T_INT1, 0, -128 },
    /* F */
    { "F10.3", T_REAL8, 3.14159 },
    { "F10.3", T_REAL8, -3.14159 },
    { "F5.2", T_REAL8, 0.125 },
    { "F5.2", T_REAL8, -0.125 },
    { "F4.2", T_REAL8, 0.5 },
    { "F3.2", T_REAL8, 0.5 },
    { "F3.2", T_REAL8, 1.5 },
    { "F6.0", T_REAL8, 2.5 },
    { "F6.0", T_REAL8, 0.4 },
    { "F8.3", T_REAL8, -0.0004 },
    { "F8.2", T_REAL8, 1e10 },
    { "F22.2", T_REAL8, 1e20 },
    { "F12.10", T_REAL4, 0.1 },
    { "F20.17", T_REAL8, 0.1 },
    { "F10.4", T_REAL8, 1e-300 },
    { "F8.2", T_REAL8, 999.995 },
    { "SP,F8.2", T_REAL8, 1.0 },
    { "2P,F10.3", T_REAL8, 1.5 },
    { "-1P,F10.3", T_REAL8, 1.5 },
    /* E and D */
    { "E12.4", T_REAL8, 1234.5 },
    { "E12.4", T_REAL8, -0.000123 },
    { "E12.4", T_REAL8, 0 },
    { "E9.4", T_REAL8, 0.5 },
    { "E8.4", T_REAL8, 0.5 },
    { "1P,E12.4", T_REAL8, 1234.5 },
    { "2P,E12.4", T_REAL8, 1234.5 },
    { "-2P,E12.4", T_REAL8, 1234.5 },
    { "E10.3E3", T_REAL8, 1234.5 },
    { "E10.3E1", T_REAL8, 1e-20 },
    { "E10.3", T_REAL8, 1e-120 },
    { "E10.3", T_REAL8, 1e300 },
    { "E16.8", T_REAL4, 16777217.0 },
    { "E26.17", T_REAL8, 5e-324 },
    { "D15.7", T_REAL8, 1e100 },
    { "D10.3", T_REAL8, -9.9996 },
    /* G */
    { "G12.4", T_REAL8, 1234.5 },
    { "G12.4", T_REAL8, 12345.0 },
    { "G12.4", T_REAL8, 0.01 },
    { "G12.4", T_REAL8, 0.1 },
    { "G12.4", T_REAL8, 0 },
    { "G10.3", T_REAL8, 9.9996 },
    { "G10.3", T_REAL8, 0.099996 },
    { "G12.3E3", T_REAL8, 5.5 },
    { "G12.4", T_REAL8, 99999.0 },
    { "2P,G12.4", T_REAL8, 1.5 },
    { "2P,G12.4", T_REAL8, 1.5e10 },
    /* L, A */
    { "L3", T_LOG4, 0, 1 },
    { "L1", T_LOG1, 0, 0 },
    { "A", T_CHAR, 0, 0, "HELLO" },
    { "A3", T_CHAR, 0, 0, "HELLO" },
    { "A8", T_CHAR, 0, 0, "HELLO" },
    { "A", T_INT4, 0, 0x44434241 },
    /* O, Z, B */
    { "Z8", T_INT4, 0, 255 },
    { "Z4", T_INT2, 0, -1 },
    { "O6", T_INT4, 0, 8 },
    { "B8.8", T_INT4, 0, 5 },
    { "Z3", T_INT4, 0, 0x12345 },
    { "Z8.0", T_INT4, 0, 0 },
};

static void write_row(const struct row *r)
{
    static long long integer;
    static double real8;
    static float real4;
    static char text[64];
    char format[128];
    /* The descriptor goes in twice, as quoted text and as itself: I5 gives ('I5',T14,'[',I5,']').
       T14 puts the bracket in column 14, which leaves the label 13 characters; an apostrophe in a
       descriptor would end the quoted text early. */
    snprintf(format, sizeof format, "('%s',T14,'[',%s,']')", r->edit, r->edit);
    io_program *p = statement(WSF1);
    spec_int(p, C_UNIT, 6);
    spec_text(p, C_FORMAT_TEXT, format);
    /* Stored in 64 bits whatever the type. A narrower item lies in the low bytes, which come first
       on x86: 0x44434241 written under A is therefore the text ABCD. */
    integer = r->integer;
    if (r->type == T_CHAR) {
        strcpy(text, r->text);
        transfer_chars(p, CH_WSF, text, 1, (int32_t)strlen(text));
    } else if (r->type == T_REAL8) {
        real8 = r->real;
        transfer(p, D8_WSF, &real8, 1);
    } else if (r->type == T_REAL4) {
        /* Rounds to single precision before the write: 16777217.0 becomes 16777216. */
        real4 = (float)r->real;
        transfer(p, R4_WSF, &real4, 1);
    } else {
        transfer(p, transfer_entry(r->type, 0), &integer, 1);
    }
    complete(p, WSF2);
    run(p);
}

/* WRITE (6, format) items, with INTEGER items. */
static void write_integers(const char *format, const int32_t *values, int count)
{
    io_program *p = statement(WSF1);
    spec_int(p, C_UNIT, 6);
    spec_text(p, C_FORMAT_TEXT, format);
    /* One transfer call per value, as for an implied DO list. With count 0 the format runs without
       items, up to the first descriptor that needs one. */
    for (int i = 0; i < count; i++) transfer(p, I4_WSF, (void *)&values[i], 1);
    complete(p, WSF2);
    run(p);
}

int main(void)
{
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++) write_row(&rows[i]);

    static const int32_t values[] = { 1, 2, 3, 4, 5, 6, 7 };
    /* Without an inner group, reversion restarts the whole format, text included: five values
       under 2I3 make three records, with 1 2, 3 4 and 5. */
    write_integers("('reversion to the whole format:',2I3)", values, 5);
    /* Here reversion goes back to the inner group: the first record takes 1, 2 and 3, the next two
       take 4 5 and 6 7, without the leading text. */
    write_integers("('reversion to the last group:',I3,(' /',2I3))", values, 7);
    /* The colon stops the format once the items are used up, so no comma follows the 2; the next
       statement, without it, goes on to the third I2 and leaves a comma behind the 2. */
    write_integers("('with colon:',3(I2,:,','))", values, 2);
    write_integers("('no colon:',3(I2,','))", values, 2);
    write_integers("('array item:',7I2)", values, 0);
    {
        io_program *p = statement(WSF1);
        spec_int(p, C_UNIT, 6);
        spec_text(p, C_FORMAT_TEXT, "('array item:',7I2)");
        transfer(p, I4_WSF, (void *)values, 7);
        complete(p, WSF2);
        run(p);
    }
    /* T30 puts the 1 in columns 30 and 31, TL6 moves back from 32 to 26 for the 2, and TR2 moves
       from 28 to 30, so that the 3 replaces the 1. The 4 ends in column 35. */
    write_integers("('T, TL, TR and X:',T30,I2,TL6,I2,TR2,I2,2X,I2)", values, 4);
    write_integers("('slashes',//,' after two')", values, 0);
    /* 3H takes exactly the three characters H, 3 and blank; the quoted text starts right behind
       them without a comma. */
    write_integers("(3HH3 'quote''s',1X,\"dq\")", values, 0);
    write_integers("('blank record next'/)", values, 0);
    /* The $ holds back the line end, so this statement and the next one have to stay together. */
    write_integers("('prompt: ',$)", values, 0);
    write_integers("('continues the line')", values, 0);
    write_integers("(SP,I3,SS,I3,S,I3)", (const int32_t[]){ 1, 2, 3 }, 3);
    write_integers("('scale stays for reversion:',1P,(E10.2))", (const int32_t[]){ 0 }, 0);

    /* (I5, 2X, F10.3) as compiled code encodes it behind the FORMAT's jump. */
    static const uint16_t encoded[] = { 217, 0, 1, 201, 0, 5, 152, 2, 262, 0, 10, 3, 151, 12 };
    static int32_t number = 42;
    static float value = 2.5f;
    io_program *p = statement(WSF1);
    spec_int(p, C_UNIT, 6);
    spec_address(p, C_FMT, encoded_format(encoded, 14));
    transfer(p, I4_WSF, &number, 1);
    transfer(p, R4_WSF, &value, 1);
    complete(p, WSF2);
    run(p);

    /* The same through an ASSIGNed format variable holding the address. */
    static int32_t assigned;
    /* The variable holds the address itself, which fits an INTEGER*4 because pointers have 32 bits
       on this target. */
    assigned = (int32_t)encoded_format(encoded, 14);
    p = statement(WSF1);
    spec_int(p, C_UNIT, 6);
    spec_raw(p, 3 << 8 | C_FORMAT_ASSIGNED, &assigned, 0, 0);
    transfer(p, I4_WSF, &number, 1);
    transfer(p, R4_WSF, &value, 1);
    complete(p, WSF2);
    run(p);

    /* A format held in an INTEGER array of two elements (Hollerith). */
    static char held[8] = "(I6)    ";
    /* Two elements of four bytes cover the eight characters of held, which fill the array and
       leave no room for a terminating zero. */
    static const int32_t elements = 2;
    p = statement(WSF1);
    spec_int(p, C_UNIT, 6);
    spec_raw(p, T_INT4 << 8 | C_FORMAT_ARRAY, held, 0, 0);
    spec_raw(p, 0x8000 | 3 << 8 | C_FORMAT_ELEMENTS, &elements, 0, 0);
    transfer(p, I4_WSF, &number, 1);
    complete(p, WSF2);
    run(p);
    return 0;
}
