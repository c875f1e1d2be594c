/* Exact decimal digits of binary floating-point values.

   A finite double is m x 2^q with an integer m below 2^53; its decimal
   expansion is finite, so the digits are generated exactly: the integer part
   by division, the fraction by repeated multiplication by ten. The result is
   rounded half away from zero at the last digit asked for. Values whose
   parts fit in 64 bits (nearly all that programs print) take a fast path;
   the others use a small multi-word integer. */
#include <math.h>
#include <string.h>

#include "io_internal.h"

#define BIG_WORDS 40

typedef struct {
    uint32_t word[BIG_WORDS]; /* least significant first */
    int used;
} big_number;

static void big_trim(big_number *b)
{
    while (b->used > 0 && b->word[b->used - 1] == 0) b->used--;
}

static void big_from_u64(big_number *b, uint64_t value)
{
    b->used = 0;
    while (value) {
        b->word[b->used++] = (uint32_t)value;
        value >>= 32;
    }
}

static void big_shift_left(big_number *b, int bits)
{
    if (b->used == 0) return;
    int words = bits / 32, rest = bits % 32;
    if (rest) {
        uint32_t carry = 0;
        for (int i = 0; i < b->used; i++) {
            uint32_t x = b->word[i];
            b->word[i] = x << rest | carry;
            carry = x >> (32 - rest);
        }
        if (carry) b->word[b->used++] = carry;
    }
    if (words) {
        memmove(b->word + words, b->word, (size_t)b->used * sizeof b->word[0]);
        memset(b->word, 0, (size_t)words * sizeof b->word[0]);
        b->used += words;
    }
}

static uint32_t big_divide_small(big_number *b, uint32_t divisor)
{
    uint64_t rest = 0;
    for (int i = b->used - 1; i >= 0; i--) {
        uint64_t current = rest << 32 | b->word[i];
        b->word[i] = (uint32_t)(current / divisor);
        rest = current % divisor;
    }
    big_trim(b);
    return (uint32_t)rest;
}

/* fraction = fraction x 10; the bits from bit k up are the next digit and
   are taken off. */
static int big_next_digit(big_number *f, int k)
{
    uint32_t carry = 0;
    for (int i = 0; i < f->used; i++) {
        uint64_t product = (uint64_t)f->word[i] * 10 + carry;
        f->word[i] = (uint32_t)product;
        carry = (uint32_t)(product >> 32);
    }
    if (carry) f->word[f->used++] = carry;
    int word = k / 32, bit = k % 32;
    uint32_t digit = 0;
    if (word < f->used) {
        digit = f->word[word] >> bit;
        if (bit > 28 && word + 1 < f->used) digit |= f->word[word + 1] << (32 - bit);
        f->word[word] &= bit ? (1u << bit) - 1 : 0;
        f->used = word + 1;
        big_trim(f);
    }
    return (int)(digit & 15);
}

/* Decimal digits of an integer below 2^64, most significant first. */
static int u64_digits(uint64_t value, char *out)
{
    char reversed[24];
    int n = 0;
    while (value >= 1000000000u) {
        uint32_t chunk = (uint32_t)(value % 1000000000u);
        value /= 1000000000u;
        for (int i = 0; i < 9; i++, chunk /= 10) reversed[n++] = (char)('0' + chunk % 10);
    }
    for (uint32_t rest = (uint32_t)value; rest; rest /= 10) reversed[n++] = (char)('0' + rest % 10);
    for (int i = 0; i < n; i++) out[i] = reversed[n - 1 - i];
    return n;
}

static int big_digits(big_number *value, char *out)
{
    char reversed[340];
    int n = 0;
    while (value->used > 0) {
        uint32_t chunk = big_divide_small(value, 1000000000u);
        for (int i = 0; i < 9; i++, chunk /= 10) reversed[n++] = (char)('0' + chunk % 10);
    }
    while (n > 0 && reversed[n - 1] == '0') n--;
    for (int i = 0; i < n; i++) out[i] = reversed[n - 1 - i];
    return n;
}

/* The digits of one value, integer part first, then the fraction. */
struct digit_source {
    char integer_digits[340];
    int integer_count, integer_next;
    int fast;
    uint64_t fraction64; /* fast path: fraction / 2^k with k <= 60 */
    big_number fraction;
    int k;
};

static void source_init(struct digit_source *s, double value)
{
    int binary_exponent;
    double mantissa = frexp(value, &binary_exponent);
    uint64_t m = (uint64_t)ldexp(mantissa, 53);
    int q = binary_exponent - 53;
    s->integer_next = 0;
    s->fast = 1;
    s->fraction64 = 0;
    s->k = 0;
    if (q >= 0 && q <= 10) {
        s->integer_count = u64_digits(m << q, s->integer_digits);
    } else if (q > 0) {
        big_number integer;
        big_from_u64(&integer, m);
        big_shift_left(&integer, q);
        s->integer_count = big_digits(&integer, s->integer_digits);
    } else if (q >= -60) {
        s->k = -q;
        s->integer_count = q > -64 ? u64_digits(m >> s->k, s->integer_digits) : 0;
        s->fraction64 = m & ((UINT64_C(1) << s->k) - 1);
    } else {
        s->fast = 0;
        s->k = -q;
        s->integer_count = 0;
        big_from_u64(&s->fraction, m);
    }
}

/* The next digit, or -1 when every further digit is 0. */
static int source_next(struct digit_source *s)
{
    if (s->integer_next < s->integer_count) return s->integer_digits[s->integer_next++] - '0';
    if (s->fast) {
        if (!s->fraction64) return -1;
        s->fraction64 *= 10;
        int digit = (int)(s->fraction64 >> s->k);
        s->fraction64 &= (UINT64_C(1) << s->k) - 1;
        return digit;
    }
    if (s->fraction.used == 0) return -1;
    return big_next_digit(&s->fraction, s->k);
}

/* fixed: n digits behind the decimal point; otherwise n significant digits.
   value is positive and finite. */
static void convert(double value, int fixed, int n, io_decimal *out)
{
    out->count = 0;
    out->exponent = 0;
    if (value == 0) return;
    struct digit_source s;
    source_init(&s, value);
    int exponent = 0, digit;
    if (s.integer_count > 0) {
        exponent = s.integer_count;
        digit = source_next(&s);
    } else {
        while ((digit = source_next(&s)) == 0) {
            exponent--;
            if (fixed && -exponent > n) return;
        }
    }
    int keep = fixed ? exponent + n : n;
    if (keep < 0) return;
    out->exponent = exponent;
    int count = 0;
    for (; count < keep && digit >= 0 && count < IO_DECIMAL_DIGITS; count++) {
        out->digits[count] = (char)('0' + digit);
        digit = source_next(&s);
    }
    out->count = count;
    if (count < keep || digit < 5) {
        if (count == 0) out->exponent = 0;
        return;
    }
    int i = count - 1;
    for (; i >= 0; i--) {
        if (out->digits[i] != '9') {
            out->digits[i]++;
            break;
        }
        out->digits[i] = '0';
    }
    if (i < 0) {
        out->digits[0] = '1';
        out->count = 1;
        out->exponent++;
    }
}

void io_decimal_significant(double value, int count, io_decimal *out) { convert(value, 0, count, out); }

void io_decimal_fixed(double value, int fraction_digits, io_decimal *out)
{
    convert(value, 1, fraction_digits, out);
}
