/* Formatted output of a million numbers: through the library's entries as
   compiled code calls them (WRITE (10, 100) (A(I), I = 1, 5) with
   100 FORMAT (5F14.6), 200,000 times), and through the C library's fprintf
   with the same layout. Both write a file; the times and their ratio are
   printed. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include "io_calls.h"

extern void wsf1(const int16_t *count, ...) __asm__("\"_WSF1##\"");
extern void d8_wsf(const double *item, const int32_t *count) __asm__("\"_D8#WSF\"");
extern void wsf2(void) __asm__("\"_WSF2#\"");

enum { RECORDS = 200000, PER_RECORD = 5 };

static double seconds(void)
{
    static LARGE_INTEGER frequency;
    LARGE_INTEGER now;
    if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return (double)now.QuadPart / (double)frequency.QuadPart;
}

static double value(int record, int item) { return (record * PER_RECORD + item) * 1.0001 - 250000.0; }

int main(void)
{
    /* (5F14.6) as the compiler encodes it */
    static const uint16_t words[] = { 217, 0, 1, 262, 5, 14, 6, 151, 7 };
    const void *format = encoded_format(words, 9);
    static const int16_t count = 4;
    static const uint16_t unit_code = 0x8000 | T_INT4 << 8 | C_UNIT, format_code = C_FMT;
    static const int32_t unit = 10, one = 1;
    static double a[PER_RECORD];

    open_file(10, "bench_library.txt", NULL, NULL, NULL, 0, NULL);
    double start = seconds();
    for (int r = 0; r < RECORDS; r++) {
        for (int i = 0; i < PER_RECORD; i++) a[i] = value(r, i);
        wsf1(&count, &unit_code, &unit, &format_code, format);
        for (int i = 0; i < PER_RECORD; i++) d8_wsf(&a[i], &one);
        wsf2();
    }
    close_unit(10, NULL);
    double library = seconds() - start;

    FILE *f = fopen("bench_printf.txt", "wb");
    setvbuf(f, NULL, _IOFBF, 64 * 1024);
    start = seconds();
    for (int r = 0; r < RECORDS; r++) {
        for (int i = 0; i < PER_RECORD; i++) a[i] = value(r, i);
        fprintf(f, "%14.6f%14.6f%14.6f%14.6f%14.6f\r\n", a[0], a[1], a[2], a[3], a[4]);
    }
    fclose(f);
    double c_library = seconds() - start;

    printf("numbers written:       %d\n", RECORDS * PER_RECORD);
    printf("brenlibc (5F14.6):     %.3f s\n", library);
    printf("C library fprintf:     %.3f s\n", c_library);
    printf("ratio:                 %.2f\n", library / c_library);
    return 0;
}
