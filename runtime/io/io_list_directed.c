/* List-directed input and output.

   Output: every record begins with a blank; numbers and logical values are
   written in their shortest plain form, each separated from a value before
   it in the record by a blank; CHARACTER values are written as they stand,
   without separators. REAL values show 7 significant digits, DOUBLE
   PRECISION values 16, in the F form for 0.1 <= |x| < 10^digits and in the
   E form otherwise; COMPLEX values as (real,imaginary). A value that would
   run past column 80 (or the end of an internal file's record) starts a new
   record.

   Input: values are separated by commas, blanks or the ends of records;
   r*value repeats a value, r* and an empty place between two commas are
   null values, which leave their items unchanged; a slash ends the input. */
#include <string.h>

#include "io_internal.h"

#define LIST_LINE_WIDTH 80

enum { VALUE_PLAIN, VALUE_QUOTED, VALUE_COMPLEX };

static size_t list_text(int type, const void *value, char *out)
{
    switch (type) {
    case IO_INT1: return io_format_integer(out, *(const int8_t *)value);
    case IO_INT2: return io_format_integer(out, *(const int16_t *)value);
    case IO_INT4: return io_format_integer(out, *(const int32_t *)value);
    case IO_REAL4: return io_format_real_list(out, *(const float *)value, 7);
    case IO_REAL8: return io_format_real_list(out, *(const double *)value, 16);
    case IO_LOG1: out[0] = *(const int8_t *)value ? 'T' : 'F'; return 1;
    case IO_LOG2: out[0] = *(const int16_t *)value ? 'T' : 'F'; return 1;
    case IO_LOG4: out[0] = *(const int32_t *)value ? 'T' : 'F'; return 1;
    case IO_COMPLEX8: case IO_COMPLEX16: {
        int part = type == IO_COMPLEX8 ? IO_REAL4 : IO_REAL8;
        size_t length = 0;
        out[length++] = '(';
        length += list_text(part, value, out + length);
        out[length++] = ',';
        length += list_text(part, (const char *)value + io_type_size(part), out + length);
        out[length++] = ')';
        return length;
    }
    }
    return 0;
}

/* The text of a value as list-directed output and NAMELIST output write
   it (without the CHARACTER case). */
size_t io_list_value_text(int type, const void *value, char *out) { return list_text(type, value, out); }

static size_t line_width(void)
{
    return io_stmt.fixed_length ? io_stmt.record_limit : LIST_LINE_WIDTH;
}

void io_list_output(int type, const void *value, int32_t length)
{
    if (type == IO_CHAR) {
        if (io_stmt.list_started && io_stmt.pos + (size_t)length > line_width()) {
            io_record_end_output();
            io_record_begin_output();
        }
        io_record_put(value, (size_t)length);
        io_stmt.list_started = 1;
        return;
    }
    char text[96];
    size_t count = list_text(type, value, text + 1);
    const char *start = text + 1;
    if (io_stmt.list_started) {
        if (io_stmt.pos + count + 1 > line_width()) {
            io_record_end_output();
            io_record_begin_output();
        } else {
            text[0] = ' ';
            start = text;
            count++;
        }
    }
    io_record_put(start, count);
    io_stmt.list_started = 1;
}

/* ---- Input ---- */

static int peek(void)
{
    return io_stmt.pos < io_stmt.length ? (unsigned char)io_stmt.record[io_stmt.pos] : -1;
}

static int is_separator(int c) { return c < 0 || c == ' ' || c == '\t' || c == ',' || c == '/'; }

static void keep_char(char c)
{
    io_stmt.list_value = io_grow(io_stmt.list_value, &io_stmt.list_value_capacity,
                                 io_stmt.list_value_length + 2, 1);
    io_stmt.list_value[io_stmt.list_value_length++] = c;
}

/* The next character of a value that may go on over the end of a record
   (which is not part of it). */
static int take_across_records(void)
{
    while (peek() < 0) io_record_next_input();
    return (unsigned char)io_stmt.record[io_stmt.pos++];
}

/* A quoted CHARACTER value; a doubled apostrophe stands for one. */
static void read_quoted(void)
{
    io_stmt.pos++;
    for (;;) {
        int c = take_across_records();
        if (c == '\'') {
            if (peek() != '\'') return;
            io_stmt.pos++;
        }
        keep_char((char)c);
    }
}

/* (real, imaginary): kept as "real,imaginary" without blanks. */
static void read_complex(void)
{
    io_stmt.pos++;
    int commas = 0;
    for (;;) {
        int c = take_across_records();
        if (c == ')') break;
        if (c == ' ' || c == '\t') continue;
        if (c == ',') commas++;
        keep_char((char)c);
    }
    if (commas != 1) io_fail_text(IO_ERR_LIST_INPUT, "a complex value needs two parts");
}

static void read_value(void)
{
    io_stmt.list_value_length = 0;
    int c = peek();
    if (c == '\'') {
        io_stmt.list_value_quoted = VALUE_QUOTED;
        read_quoted();
    } else if (c == '(') {
        io_stmt.list_value_quoted = VALUE_COMPLEX;
        read_complex();
    } else {
        io_stmt.list_value_quoted = VALUE_PLAIN;
        while (!is_separator(peek())) keep_char((char)io_stmt.record[io_stmt.pos++]);
    }
}

/* The next value: IO_LIST_VALUE (in list_value), IO_LIST_NULL, or
   IO_LIST_END when a slash ends the input. */
int io_list_next(void)
{
    if (io_stmt.list_repeat > 0) {
        io_stmt.list_repeat--;
        return io_stmt.list_null ? IO_LIST_NULL : IO_LIST_VALUE;
    }
    for (;;) {
        int c = peek();
        if (c < 0) {
            io_stmt.list_after_value = 0;
            io_record_next_input();
        } else if (c == ' ' || c == '\t') {
            io_stmt.pos++;
        } else if (c == ',') {
            io_stmt.pos++;
            if (!io_stmt.list_after_value) return IO_LIST_NULL;
            io_stmt.list_after_value = 0;
        } else if (c == '/') {
            io_stmt.pos = io_stmt.length;
            io_stmt.list_slash = 1;
            return IO_LIST_END;
        } else {
            break;
        }
    }
    io_stmt.list_after_value = 1;
    size_t start = io_stmt.pos;
    long repeat = 0;
    while (peek() >= '0' && peek() <= '9' && repeat < 1000000000L)
        repeat = repeat * 10 + (io_stmt.record[io_stmt.pos++] - '0');
    if (io_stmt.pos > start && peek() == '*') {
        io_stmt.pos++;
        if (repeat <= 0) io_fail_text(IO_ERR_LIST_INPUT, "repeat count must be positive");
        io_stmt.list_repeat = (int)repeat - 1;
        io_stmt.list_null = is_separator(peek());
        if (!io_stmt.list_null) read_value();
        return io_stmt.list_null ? IO_LIST_NULL : IO_LIST_VALUE;
    }
    io_stmt.pos = start;
    io_stmt.list_null = 0;
    read_value();
    return IO_LIST_VALUE;
}

static void check(int error)
{
    if (error != IO_OK) io_fail_text(error, "in list-directed input");
}

static void assign_real(int type, void *target, const char *text, size_t length)
{
    double number = 0;
    check(io_parse_real(text, length, 0, 0, 0, type, &number));
    io_store_real(type, target, number);
}

/* Gives the item the value just read. */
void io_list_assign(int type, void *target, int32_t length)
{
    const char *text = io_stmt.list_value;
    size_t count = io_stmt.list_value_length;
    int kind = io_stmt.list_value_quoted;
    if (type == IO_CHAR) {
        if (kind != VALUE_QUOTED) io_fail_text(IO_ERR_LIST_INPUT, "CHARACTER value not in apostrophes");
        size_t room = (size_t)length, used = count < room ? count : room;
        memcpy(target, text, used);
        memset((char *)target + used, ' ', room - used);
        return;
    }
    if (type == IO_COMPLEX8 || type == IO_COMPLEX16) {
        if (kind != VALUE_COMPLEX) io_fail_text(IO_ERR_LIST_INPUT, "COMPLEX value expected");
        int part = type == IO_COMPLEX8 ? IO_REAL4 : IO_REAL8;
        size_t comma = (size_t)((const char *)memchr(text, ',', count) - text);
        assign_real(part, target, text, comma);
        assign_real(part, (char *)target + io_type_size(part), text + comma + 1, count - comma - 1);
        return;
    }
    if (kind != VALUE_PLAIN) io_fail_text(IO_ERR_LIST_INPUT, "a value of another type");
    switch (type) {
    case IO_INT1: case IO_INT2: case IO_INT4: {
        int64_t number = 0;
        check(io_parse_integer(text, count, 0, &number));
        if (!io_store_integer(type, target, number)) io_fail(IO_ERR_INTEGER_OVERFLOW);
        return;
    }
    case IO_REAL4: case IO_REAL8:
        assign_real(type, target, text, count);
        return;
    default: {
        int truth = 0;
        check(io_parse_logical(text, count, &truth));
        io_store_integer(type, target, truth);
    }
    }
}

void io_list_input(int type, void *target, int32_t length)
{
    if (io_stmt.list_slash) return;
    if (io_list_next() == IO_LIST_VALUE) io_list_assign(type, target, length);
}
