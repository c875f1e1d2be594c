/* Input editing: the characters of a field become the item's value. */
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "io_internal.h"

static char *number_text;
static size_t number_capacity;

static int is_blank(char c) { return c == ' ' || c == '\t'; }

/* Stores an integer into an item of the given type; 0 when it does not
   fit. */
int io_store_integer(int type, void *value, int64_t number)
{
    switch (type) {
    case IO_INT1: case IO_LOG1:
        if (number < -128 || number > 127) return 0;
        *(int8_t *)value = (int8_t)number;
        return 1;
    case IO_INT2: case IO_LOG2:
        if (number < -32768 || number > 32767) return 0;
        *(int16_t *)value = (int16_t)number;
        return 1;
    default:
        if (number < INT32_MIN || number > INT32_MAX) return 0;
        *(int32_t *)value = (int32_t)number;
        return 1;
    }
}

int io_store_real(int type, void *value, double number)
{
    if (type == IO_REAL4) *(float *)value = (float)number;
    else *(double *)value = number;
    return 1;
}

/* An integer field: optional sign and digits; blanks are ignored, or are
   zeros under BZ; a field without digits is zero. */
int io_parse_integer(const char *text, size_t length, int blank_zero, int64_t *out)
{
    size_t i = 0;
    while (i < length && is_blank(text[i])) i++;
    int negative = 0;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint64_t value = 0;
    for (; i < length; i++) {
        char c = text[i];
        if (is_blank(c)) {
            if (!blank_zero) continue;
            c = '0';
        }
        if (c < '0' || c > '9') return IO_ERR_NUMERIC_INPUT;
        if (value > (uint64_t)(INT64_MAX - 9) / 10) return IO_ERR_INTEGER_OVERFLOW;
        value = value * 10 + (uint64_t)(c - '0');
    }
    *out = negative ? -(int64_t)value : (int64_t)value;
    return IO_OK;
}

/* A real field: optional sign, digits with an optional point, and an
   optional exponent (E or D with an optional sign, or a sign alone, then
   digits). Without a point the last d digits are the fraction; without an
   exponent the value is divided by 10^scale. Blanks are ignored, or are
   zeros under BZ; a field without digits before its exponent (blanks, a
   sign, a point) is zero. The conversion to binary is correctly rounded. */
int io_parse_real(const char *text, size_t length, int digits_after, int scale, int blank_zero,
                  int type, double *out)
{
    number_text = io_grow(number_text, &number_capacity, length + 32, 1);
    size_t i = 0, n = 0;
    while (i < length && is_blank(text[i])) i++;
    if (i == length) {
        *out = 0;
        return IO_OK;
    }
    if (text[i] == '+' || text[i] == '-') {
        if (text[i] == '-') number_text[n++] = '-';
        i++;
    }
    int mantissa_digits = 0, point = 0, fraction_digits = 0;
    int has_exponent = 0, exponent_sign = 1, exponent_digits = 0;
    long exponent = 0;
    for (; i < length; i++) {
        char c = text[i];
        if (is_blank(c)) {
            if (!blank_zero) continue;
            c = '0';
        }
        if (!has_exponent) {
            if (c >= '0' && c <= '9') {
                number_text[n++] = c;
                mantissa_digits++;
                if (point) fraction_digits++;
            } else if (c == '.' && !point) {
                point = 1;
            } else if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
                has_exponent = 1;
                if (i + 1 < length && (text[i + 1] == '+' || text[i + 1] == '-'))
                    exponent_sign = text[++i] == '-' ? -1 : 1;
            } else if (c == '+' || c == '-') {
                has_exponent = 1;
                exponent_sign = c == '-' ? -1 : 1;
            } else {
                return IO_ERR_NUMERIC_INPUT;
            }
        } else {
            if (c < '0' || c > '9') return IO_ERR_NUMERIC_INPUT;
            if (exponent < 100000) exponent = exponent * 10 + (c - '0');
            exponent_digits++;
        }
    }
    if (mantissa_digits == 0) {
        *out = 0;
        return IO_OK;
    }
    if (has_exponent && exponent_digits == 0) return IO_ERR_NUMERIC_INPUT;
    long decimal_exponent = exponent_sign * exponent;
    decimal_exponent -= point ? fraction_digits : digits_after;
    if (!has_exponent) decimal_exponent -= scale;
    n += (size_t)snprintf(number_text + n, 24, "e%ld", decimal_exponent);
    number_text[n] = 0;
    if (type == IO_REAL4) {
        float value = __mingw_strtof(number_text, NULL);
        if (isinf(value)) return IO_ERR_REAL_RANGE;
        *out = value;
    } else {
        double value = __mingw_strtod(number_text, NULL);
        if (isinf(value)) return IO_ERR_REAL_RANGE;
        *out = value;
    }
    return IO_OK;
}

/* A logical field: blanks, an optional point, then T or F; the rest of the
   field is not looked at. */
int io_parse_logical(const char *text, size_t length, int *out)
{
    size_t i = 0;
    while (i < length && is_blank(text[i])) i++;
    if (i < length && text[i] == '.') i++;
    if (i < length && (text[i] == 'T' || text[i] == 't')) *out = 1;
    else if (i < length && (text[i] == 'F' || text[i] == 'f')) *out = 0;
    else return IO_ERR_LOGICAL_INPUT;
    return IO_OK;
}

/* O, Z and B input: digits of the base, blanks ignored (zeros under BZ);
   the value must fit the item. */
static int parse_radix(const char *text, size_t length, int base, int blank_zero, size_t size,
                       uint64_t *out)
{
    uint64_t value = 0;
    int bits = base == 8 ? 3 : base == 16 ? 4 : 1;
    for (size_t i = 0; i < length; i++) {
        char c = text[i];
        if (is_blank(c)) {
            if (!blank_zero) continue;
            c = '0';
        }
        int digit = c >= '0' && c <= '9' ? c - '0'
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                           : 99;
        if (digit >= base) return IO_ERR_NUMERIC_INPUT;
        if (value >> (8 * size - bits)) return IO_ERR_INTEGER_OVERFLOW;
        value = value << bits | (uint64_t)digit;
    }
    *out = value;
    return IO_OK;
}

static void check(int error)
{
    if (error != IO_OK) io_fail(error);
}

static void input_characters(const io_edit *edit, char *target, size_t length)
{
    size_t width = edit->has_width ? (size_t)edit->width : length;
    const char *field_text = io_record_field(width);
    if (width >= length) {
        memcpy(target, field_text + (width - length), length);
    } else {
        memcpy(target, field_text, width);
        memset(target + width, ' ', length - width);
    }
}

void io_edit_input(const io_edit *edit, int type, void *value, int32_t length)
{
    switch (edit->code) {
    case FC_A:
        input_characters(edit, value, type == IO_CHAR ? (size_t)length : io_type_size(type));
        return;
    case FC_I: {
        if (type != IO_INT1 && type != IO_INT2 && type != IO_INT4) io_fail(IO_ERR_EDIT_TYPE);
        int64_t number = 0;
        const char *text = io_record_field((size_t)edit->width);
        check(io_parse_integer(text, (size_t)edit->width, io_stmt.blank_zero, &number));
        if (!io_store_integer(type, value, number)) io_fail(IO_ERR_INTEGER_OVERFLOW);
        return;
    }
    case FC_F: case FC_E: case FC_D: case FC_G: {
        if (type != IO_REAL4 && type != IO_REAL8) io_fail(IO_ERR_EDIT_TYPE);
        double number = 0;
        const char *text = io_record_field((size_t)edit->width);
        check(io_parse_real(text, (size_t)edit->width, edit->digits, io_stmt.scale,
                            io_stmt.blank_zero, type, &number));
        io_store_real(type, value, number);
        return;
    }
    case FC_L: {
        if (type != IO_LOG1 && type != IO_LOG2 && type != IO_LOG4) io_fail(IO_ERR_EDIT_TYPE);
        int truth = 0;
        const char *text = io_record_field((size_t)edit->width);
        check(io_parse_logical(text, (size_t)edit->width, &truth));
        io_store_integer(type, value, truth);
        return;
    }
    case FC_OCTAL: case FC_HEX: case FC_BINARY: {
        if (type == IO_CHAR) io_fail(IO_ERR_EDIT_TYPE);
        size_t size = io_type_size(type);
        if (size > 8) size = 8;
        uint64_t bits = 0;
        const char *text = io_record_field((size_t)edit->width);
        int base = edit->code == FC_OCTAL ? 8 : edit->code == FC_HEX ? 16 : 2;
        check(parse_radix(text, (size_t)edit->width, base, io_stmt.blank_zero, size, &bits));
        memcpy(value, &bits, size);
        return;
    }
    default:
        io_fail_text(IO_ERR_UNSUPPORTED, "IT editing");
    }
}
