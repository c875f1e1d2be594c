/* Output editing: an item's value becomes the characters of its field. */
#include <math.h>
#include <string.h>

#include "io_internal.h"

/* Turns one list item into the characters of its output field and puts them into the current
   record. io_edit_output matches the item's type to the edit descriptor, reads the value at its
   own size and passes it on to the editing routine for that descriptor. Numbers end in put_right,
   which pads with blanks or falls back to asterisks. Texts of variable length share the growing
   buffer declared here, so one must be put into the record before the next is built.
   io_format_integer and io_format_real_list stand apart: they fill a caller's buffer and know no
   width. */
static char *field;
static size_t field_capacity;

/* Hands out the same storage on each call, so a pointer from an earlier call must not be used
   after the next one. The extra byte keeps the request above zero for an empty field. */
static char *field_buffer(size_t size)
{
    field = io_grow(field, &field_capacity, size + 1, 1);
    return field;
}

static void put_asterisks(int width)
{
    char *text = field_buffer((size_t)width);
    memset(text, '*', (size_t)width);
    io_record_put(text, (size_t)width);
}

/* The text right-justified in a field of the width, or asterisks when it
   does not fit. */
static void put_right(const char *text, size_t length, int width)
{
    if (length > (size_t)width) {
        put_asterisks(width);
        return;
    }
    io_record_put_blanks((size_t)width - length);
    io_record_put(text, length);
}

static int64_t integer_value(int type, const void *value)
{
    switch (type) {
    case IO_INT1: return *(const int8_t *)value;
    case IO_INT2: return *(const int16_t *)value;
    default: return *(const int32_t *)value;
    }
}

static int logical_value(int type, const void *value)
{
    switch (type) {
    case IO_LOG1: return *(const int8_t *)value != 0;
    case IO_LOG2: return *(const int16_t *)value != 0;
    default: return *(const int32_t *)value != 0;
    }
}

static int is_integer(int type) { return type == IO_INT1 || type == IO_INT2 || type == IO_INT4; }
static int is_logical(int type) { return type == IO_LOG1 || type == IO_LOG2 || type == IO_LOG4; }
static int is_real(int type) { return type == IO_REAL4 || type == IO_REAL8; }

/* Writes no terminating zero and returns the number of characters. The buffer needs room for 20,
   the length of the lowest 64-bit value with its sign. */
size_t io_format_integer(char *out, int64_t value)
{
    char digits[24];
    /* Negating after the conversion to unsigned also works for INT64_MIN, whose magnitude 2^63 has
       no signed form. */
    uint64_t magnitude = value < 0 ? -(uint64_t)value : (uint64_t)value;
    size_t n = 0, length = 0;
    do {
        digits[n++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0) out[length++] = '-';
    while (n) out[length++] = digits[--n];
    return length;
}

/* Iw and Iw.m: at least m digits (one without m); Iw.0 of zero is blank. */
static void edit_integer(const io_edit *edit, int64_t value)
{
    char text[32], digits[24];
    uint64_t magnitude = value < 0 ? -(uint64_t)value : (uint64_t)value;
    int minimum = edit->has_min ? edit->min_digits : 1;
    if (minimum == 0 && value == 0) {
        io_record_put_blanks((size_t)edit->width);
        return;
    }
    size_t n = 0;
    /* Zero yields no digits here; the padding up to the minimum of 1 then supplies its single 0. */
    while (magnitude) {
        digits[n++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    }
    if (minimum > edit->width) {
        put_asterisks(edit->width);
        return;
    }
    size_t length = 0;
    char *text_out = (size_t)minimum + 2 > sizeof text ? field_buffer((size_t)minimum + 2) : text;
    if (value < 0) text_out[length++] = '-';
    else if (io_stmt.sign_plus) text_out[length++] = '+';
    /* I6.4 of -42 has n = 2 digits, so two zeros follow the sign: -0042, to which put_right adds
       one blank. */
    for (size_t i = n; i < (size_t)minimum; i++) text_out[length++] = '0';
    while (n) text_out[length++] = digits[--n];
    put_right(text_out, length, edit->width);
}

/* O, Z and B: the item's bits as an unsigned number in base 8, 16 or 2. */
static void edit_radix(const io_edit *edit, int type, const void *value, int32_t length)
{
    uint64_t bits = 0;
    size_t size = type == IO_CHAR ? (size_t)length : io_type_size(type);
    if (size > 8) size = 8;
    /* The bytes are copied without sign extension, so an 8-bit -1 gives FF in base 16 and not
       sixteen Fs. Filling the low end of bits relies on little-endian order. */
    memcpy(&bits, value, size);
    int shift = edit->code == FC_OCTAL ? 3 : edit->code == FC_HEX ? 4 : 1;
    int minimum = edit->has_min ? edit->min_digits : 1;
    if (minimum == 0 && bits == 0) {
        io_record_put_blanks((size_t)edit->width);
        return;
    }
    char digits[70];
    size_t n = 0;
    while (bits) {
        digits[n++] = "0123456789ABCDEF"[bits & ((1u << shift) - 1)];
        bits >>= shift;
    }
    while (n < (size_t)minimum && n < sizeof digits) digits[n++] = '0';
    if ((size_t)minimum > n) {
        put_asterisks(edit->width);
        return;
    }
    char text[70];
    for (size_t i = 0; i < n; i++) text[i] = digits[n - 1 - i];
    put_right(text, n, edit->width);
}

/* The width must be at least 1, since the subtraction is unsigned. */
static void edit_logical(const io_edit *edit, int truth)
{
    io_record_put_blanks((size_t)edit->width - 1);
    io_record_put(truth ? "T" : "F", 1);
}

/* A: the characters of the item (of any type, Hollerith style), cut to the
   width or right-justified in it. */
static void edit_characters(const io_edit *edit, const char *text, size_t length)
{
    /* Without a width the field is as long as the item. For ABCDE, A3 keeps the leftmost ABC and
       A7 puts two blanks in front. */
    size_t width = edit->has_width ? (size_t)edit->width : length;
    if (width > length) {
        io_record_put_blanks(width - length);
        io_record_put(text, length);
    } else {
        io_record_put(text, width);
    }
}

static size_t sign_of(char *out, int negative)
{
    if (negative) {
        out[0] = '-';
        return 1;
    }
    if (io_stmt.sign_plus) {
        out[0] = '+';
        return 1;
    }
    return 0;
}

/* The digits stand for 0.ddd x 10^exponent. Positions outside them read as 0, so negative indexes
   give the zeros behind the point and indexes past the count give trailing zeros. */
static char digit_at(const io_decimal *d, int index)
{
    return index >= 0 && index < d->count ? d->digits[index] : '0';
}

/* Returns 1 when it has filled the field for an infinity or a NaN, so that the digit routines see
   finite values. A NaN takes no sign, not even under SP. */
static int put_special(double value, int width)
{
    if (isfinite(value)) return 0;
    char text[8];
    size_t length = isnan(value) ? 0 : sign_of(text, signbit(value));
    memcpy(text + length, isnan(value) ? "NaN" : "Inf", 3);
    put_right(text, length + 3, width);
    return 1;
}

/* F editing of value x 10^scale with d digits behind the point, as text;
   NULL when it does not fit the width. A value that rounds to zero has no
   minus sign; the zero before the point is left out when the field has no
   room for it. */
static const char *fixed_text(double value, int width, int d, int scale, size_t *length_out)
{
    io_decimal dec;
    /* Rounding happens at the digit that will be last after scaling. For 1.236 with d = 1 and
       scale 1, two places give 1.24, and raising the exponent from 1 to 2 makes it 12.4. */
    io_decimal_fixed(fabs(value), d + scale, &dec);
    if (dec.count > 0) dec.exponent += scale;
    int integer_digits = dec.exponent > 0 ? dec.exponent : 0;
    if ((size_t)integer_digits + (size_t)d + 1 > (size_t)width) return NULL;
    char *text = field_buffer((size_t)integer_digits + (size_t)d + 3);
    size_t length = sign_of(text, value < 0 && dec.count > 0);
    size_t body = length + (size_t)integer_digits + 1 + (size_t)d;
    /* body is the length without the optional zero. One half is 0.5 in F3.1 and .5 in F2.1; with d
       = 0 the zero stays, or the field would be a bare point. */
    if (integer_digits == 0 && (body < (size_t)width || d == 0)) text[length++] = '0';
    for (int i = 0; i < integer_digits; i++) text[length++] = digit_at(&dec, i);
    text[length++] = '.';
    /* 0.05 holds the digit 5 with exponent -1, so F5.2 reads indexes -1 and 0 and gets 0 and 5. */
    for (int j = 0; j < d; j++) text[length++] = digit_at(&dec, dec.exponent + j);
    *length_out = length;
    return length <= (size_t)width ? text : NULL;
}

static void edit_fixed(double value, int width, int d, int scale)
{
    if (put_special(value, width)) return;
    size_t length;
    const char *text = fixed_text(value, width, d, scale, &length);
    if (text) put_right(text, length, width);
    else put_asterisks(width);
}

/* E and D editing: with scale k <= 0, 0.(-k zeros)(d+k digits); with
   0 < k < d+2, k digits, the point and d-k+1 digits. The exponent is
   E+nn, +nnn above 99 when no exponent width is given, or the letter, the
   sign and e digits. The zero before the point goes first when room is
   short. */
static void edit_exponent(double value, const io_edit *edit, char letter, int scale)
{
    int width = edit->width, d = edit->digits;
    if (put_special(value, width)) return;
    /* Beyond these bounds no significant digit is left, or more are wanted before the point than
       exist: E12.4 allows scales from -3 to 5. */
    if (scale <= -d || scale > d + 1) {
        put_asterisks(width);
        return;
    }
    int significant = scale > 0 ? d + 1 : d + scale;
    io_decimal dec;
    io_decimal_significant(fabs(value), significant, &dec);
    /* Digits moved in front of the point lower the exponent. 1234.5 under 1P and E12.4 has digits
       12345 and exponent 4 - 1 = 3, hence 1.2345E+03. Zero keeps exponent 0 at any scale. */
    int exponent = dec.count > 0 ? dec.exponent - scale : 0;
    int magnitude = exponent < 0 ? -exponent : exponent;
    char exponent_digits[8];
    int exponent_length = snprintf(exponent_digits, sizeof exponent_digits, "%d", magnitude);
    int exponent_width = edit->has_exponent ? edit->exponent_digits : magnitude <= 99 ? 2 : 3;
    if (exponent_length > exponent_width || (!edit->has_exponent && magnitude > 999)) {
        put_asterisks(width);
        return;
    }
    char *text = field_buffer((size_t)d + (size_t)exponent_width + 8);
    size_t length = sign_of(text, value < 0 && dec.count > 0);
    size_t zero_at = length;
    if (scale > 0) {
        for (int i = 0; i < scale; i++) text[length++] = digit_at(&dec, i);
        text[length++] = '.';
        for (int i = scale; i < significant; i++) text[length++] = digit_at(&dec, i);
    } else {
        text[length++] = '0';
        text[length++] = '.';
        for (int i = 0; i < -scale; i++) text[length++] = '0';
        for (int i = 0; i < significant; i++) text[length++] = digit_at(&dec, i);
    }
    /* A three-digit exponent without a given width takes the letter's place: 1E100 in E12.4 reads
       0.1000+101. */
    if (edit->has_exponent || magnitude <= 99) text[length++] = letter;
    text[length++] = exponent < 0 ? '-' : '+';
    for (int i = exponent_length; i < exponent_width; i++) text[length++] = '0';
    memcpy(text + length, exponent_digits, (size_t)exponent_length);
    length += (size_t)exponent_length;
    /* -0.5 in E10.4 is first -0.5000E+00, 11 characters; without the zero it is -.5000E+00 and
       fits. */
    if (scale <= 0 && length > (size_t)width) {
        memmove(text + zero_at, text + zero_at + 1, length - zero_at - 1);
        length--;
    }
    put_right(text, length, width);
}

/* G editing: F form followed by n blanks (n = 4, or e + 2) for values that
   round to 0.1 <= |x| < 10^d, and for zero; E form otherwise. */
static void edit_general(double value, const io_edit *edit)
{
    int d = edit->digits, blanks = edit->has_exponent ? edit->exponent_digits + 2 : 4;
    if (put_special(value, edit->width)) return;
    int fraction = -1;
    if (value == 0) {
        fraction = d > 0 ? d - 1 : 0;
    } else {
        io_decimal dec;
        /* The choice is made on the rounded value: with d = 4, 9999.6 becomes 10000, exponent 5,
           and takes the E form, while 12.34 has exponent 2 and keeps 4 - 2 = 2 places. */
        io_decimal_significant(fabs(value), d, &dec);
        if (dec.exponent >= 0 && dec.exponent <= d) fraction = d - dec.exponent;
    }
    if (fraction < 0) {
        edit_exponent(value, edit, 'E', io_stmt.scale);
        return;
    }
    size_t length;
    /* The scale factor is passed as 0 because it does not apply to the F form. The trailing blanks
       come out of the width, so a width no larger than them cannot hold a number. */
    const char *text = edit->width > blanks
                           ? fixed_text(value, edit->width - blanks, fraction, 0, &length)
                           : NULL;
    /* Asterisks cover the whole width, trailing blanks included, so this is decided before
       anything is put. */
    if (!text) {
        put_asterisks(edit->width);
        return;
    }
    put_right(text, length, edit->width - blanks);
    io_record_put_blanks((size_t)blanks);
}

static void edit_real(const io_edit *edit, double value)
{
    switch (edit->code) {
    case FC_F: edit_fixed(value, edit->width, edit->digits, io_stmt.scale); break;
    case FC_E: edit_exponent(value, edit, 'E', io_stmt.scale); break;
    case FC_D: edit_exponent(value, edit, 'D', io_stmt.scale); break;
    default: edit_general(value, edit);
    }
}

void io_edit_output(const io_edit *edit, int type, const void *value, int32_t length)
{
    switch (edit->code) {
    case FC_I:
        if (!is_integer(type)) io_fail(IO_ERR_EDIT_TYPE);
        edit_integer(edit, integer_value(type, value));
        return;
    case FC_F: case FC_E: case FC_D: case FC_G:
        if (!is_real(type)) io_fail(IO_ERR_EDIT_TYPE);
        /* Widening a REAL*4 value is exact, so one set of routines serves both sizes. */
        edit_real(edit, type == IO_REAL4 ? *(const float *)value : *(const double *)value);
        return;
    case FC_L:
        if (!is_logical(type)) io_fail(IO_ERR_EDIT_TYPE);
        edit_logical(edit, logical_value(type, value));
        return;
    case FC_A:
        edit_characters(edit, value, type == IO_CHAR ? (size_t)length : io_type_size(type));
        return;
    case FC_OCTAL: case FC_HEX: case FC_BINARY:
        if (type == IO_CHAR) io_fail(IO_ERR_EDIT_TYPE);
        edit_radix(edit, type, value, length);
        return;
    default:
        io_fail_text(IO_ERR_UNSUPPORTED, "IT editing");
    }
}

/* A real value as list-directed output writes it: in the F form with the
   given number of significant digits for 0.1 <= |x| < 10^digits (and for
   zero), otherwise as d.ddddE+nn. */
size_t io_format_real_list(char *out, double value, int significant)
{
    /* The text has no terminating zero. The longest result is a sign, the digits, the point and
       E+nnn, so out needs room for significant + 7 characters. */
    size_t length = 0;
    if (!isfinite(value)) {
        if (isnan(value)) {
            memcpy(out, "NaN", 3);
            return 3;
        }
        if (value < 0) out[length++] = '-';
        memcpy(out + length, "Inf", 3);
        return length + 3;
    }
    io_decimal dec;
    io_decimal_significant(fabs(value), significant, &dec);
    if (value < 0 && dec.count > 0) out[length++] = '-';
    if (dec.count == 0 || (dec.exponent >= 0 && dec.exponent <= significant)) {
        int integer_digits = dec.exponent > 0 ? dec.exponent : 0;
        if (integer_digits == 0) out[length++] = '0';
        for (int i = 0; i < integer_digits; i++) out[length++] = digit_at(&dec, i);
        out[length++] = '.';
        /* The number of digits stays at significant: 12.5 with 7 gives 12.50000. A zero before the
           point is not counted, so 0.5 gives 0.5000000, but the value zero gives 0.000000. */
        int fraction = significant - integer_digits;
        if (dec.count == 0) fraction = significant - 1;
        for (int j = 0; j < fraction; j++) out[length++] = digit_at(&dec, dec.exponent + j);
        return length;
    }
    out[length++] = digit_at(&dec, 0);
    out[length++] = '.';
    for (int i = 1; i < significant; i++) out[length++] = digit_at(&dec, i);
    /* One digit stands before the point, so the exponent is one less than in the 0.ddd form:
       123456789 with 7 digits becomes 1.234568E+08. */
    int exponent = dec.exponent - 1, magnitude = exponent < 0 ? -exponent : exponent;
    out[length++] = 'E';
    out[length++] = exponent < 0 ? '-' : '+';
    if (magnitude > 99) out[length++] = (char)('0' + magnitude / 100);
    out[length++] = (char)('0' + magnitude / 10 % 10);
    out[length++] = (char)('0' + magnitude % 10);
    return length;
}
