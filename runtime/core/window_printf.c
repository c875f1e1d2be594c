/* WINDOW_PRINTF## (what VERUR@ and WINDOW_PRINTF@ call): formatted text
   for the window library, which this library stands in for on the
   console. The first argument is the format, the others fill its
   conversions. The format is interpreted here, one conversion at a time
   and each against the type of the argument it takes, so that no format
   can make the library read an argument it was not given. The result is
   the number of characters written. */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "core.h"

struct printf_arguments {
    const char *types; /* "*" and a letter per argument: C I F E */
    int count;
    void *const *addresses;
    const int *lengths; /* one per CHARACTER argument, in order */
};

/* %[flags][width][.precision]letter */
struct conversion {
    int flags_and_width; /* characters after the % */
    int precision;       /* -1 when none is given */
    char letter;
    int length; /* characters of the whole conversion */
};

static char argument_type(const struct printf_arguments *arguments, int i)
{
    return arguments->types[2 * i + 1];
}

/* The length of CHARACTER argument i: the lengths follow the addresses,
   one for each CHARACTER argument. */
static int character_length(const struct printf_arguments *arguments, int i)
{
    int n = 0;
    for (int k = 0; k < i; k++)
        n += argument_type(arguments, k) == 'C';
    return arguments->lengths[n] > 0 ? arguments->lengths[n] : 0;
}

static int span(const char *text, int length, const char *accepted)
{
    int n = 0;
    while (n < length && strchr(accepted, text[n]) && text[n])
        n++;
    return n;
}

static int number(const char *digits, int length)
{
    int value = 0;
    for (int i = 0; i < length && value < 1000; i++)
        value = value * 10 + digits[i] - '0';
    return value;
}

/* Reads the conversion that starts at text[0] (the %). */
static int parse_conversion(const char *text, int length, struct conversion *c)
{
    int at = 1;
    at += span(text + at, length - at, "-+ #0");
    at += span(text + at, length - at, "0123456789");
    c->flags_and_width = at - 1;
    c->precision = -1;
    if (at < length && text[at] == '.') {
        int digits = span(text + at + 1, length - at - 1, "0123456789");
        c->precision = number(text + at + 1, digits);
        at += 1 + digits;
    }
    if (at >= length || at > 24 || !strchr("diouxXcfeEgGs", text[at]))
        return 0;
    c->letter = text[at];
    c->length = at + 1;
    return 1;
}

static int convert(const char *text, const struct conversion *c, const struct printf_arguments *arguments,
                   int argument, char *out, size_t out_size)
{
    char wanted = strchr("diouxXc", c->letter) ? 'I' : strchr("feEgG", c->letter) ? 'F' : 'C';
    if (argument >= arguments->count)
        rt_failure("WINDOW_PRINTF: the format needs more than the %d argument(s) given", arguments->count - 1);
    if (argument_type(arguments, argument) != wanted)
        rt_failure("WINDOW_PRINTF: argument %d does not suit the conversion %.*s", argument + 1, c->length,
                   text);
    const void *address = arguments->addresses[argument];
    char format[32];
    if (wanted == 'C') {
        /* A Fortran string is not NUL-terminated: its length bounds it. */
        int shown = character_length(arguments, argument);
        if (c->precision >= 0 && c->precision < shown)
            shown = c->precision;
        snprintf(format, sizeof format, "%%%.*s.*s", c->flags_and_width, text + 1);
        return snprintf(out, out_size, format, shown, (const char *)address);
    }
    snprintf(format, sizeof format, "%.*s", c->length, text);
    if (wanted == 'I')
        return snprintf(out, out_size, format, *(const int32_t *)address);
    return snprintf(out, out_size, format, *(const double *)address);
}

int rt_window_printf(const char *types, int count, ...)
{
    /* The argument words lie on the stack in order: the addresses, then
       the lengths. */
    va_list words;
    va_start(words, count);
    struct printf_arguments arguments = {types, count, (void *const *)words, NULL};
    arguments.lengths = (const int *)(arguments.addresses + count);
    for (int i = 0; i < count; i++)
        if (types[2 * i] != '*' || types[2 * i + 1] == '\0' || !strchr("CIFE", types[2 * i + 1]))
            rt_failure("WINDOW_PRINTF: the argument types do not match the %d argument(s)", count);
    if (count < 1 || argument_type(&arguments, 0) != 'C')
        rt_failure("WINDOW_PRINTF: the first argument must be a CHARACTER format");
    const char *format = arguments.addresses[0];
    int format_length = character_length(&arguments, 0);
    int written = 0, next_argument = 1;
    char piece[512];
    for (int i = 0; i < format_length;) {
        int n = 1;
        struct conversion c;
        if (format[i] != '%') {
            piece[0] = format[i++];
        } else if (i + 1 < format_length && format[i + 1] == '%') {
            piece[0] = '%';
            i += 2;
        } else if (parse_conversion(format + i, format_length - i, &c)) {
            n = convert(format + i, &c, &arguments, next_argument++, piece, sizeof piece);
            if (n > (int)sizeof piece - 1)
                n = (int)sizeof piece - 1;
            i += c.length;
        } else {
            rt_failure("WINDOW_PRINTF: invalid conversion at character %d of the format", i + 1);
        }
        fwrite(piece, 1, (size_t)n, stdout);
        written += n;
    }
    fflush(stdout);
    va_end(words);
    return written;
}
