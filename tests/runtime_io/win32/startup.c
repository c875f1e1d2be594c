/* The start-up of the input/output system, linked in directly with its
   sources: the preconnections of KORVOPRECON, the unit table and the
   file-name table that the run-time monitor reads, and the end of the run.
   The first line of standard input names the case: "table", or a
   KORVOPRECON value that must be refused. */
#include <io.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "brenlibc_internal.h"

/* The entries, by their names inside the library. */
extern void rt_rsf1(const int16_t *count, ...);
extern void rt_wsu1(const int16_t *count, ...);
extern void rt_open(const int16_t *count, ...);
extern void rt_clos(const int16_t *count, ...);
extern void rt_ch_rsf(char *item, const int32_t *count, int32_t length);
extern void rt_xsux(void *item, const int32_t *count, const int16_t *size, ...);
extern void rt_wsf2(void);
extern void rt_wsu2(void);

/* What the library's core gives the input/output system. */
const char *rt_unit_file_names[32];

void rt_runtime_error(const char *text)
{
    fflush(NULL);
    printf("failure: %s\n", text);
    exit(1);
}

static const uint32_t *table;
static void *const *names;

static void show_unit(int unit)
{
    uint32_t word = table[unit];
    printf("unit %d: %08x", unit, (unsigned)word);
    if (word) {
        const unsigned char *entry = names[word & 31];
        unsigned length = entry[0] | entry[1] << 8;
        if (word >> 25 & 1) printf(" scratch file");
        else printf(" name=%.*s", (int)length, (const char *)entry + 2);
        printf("%s%s%s", word >> 21 & 1 ? " transparent" : "", word >> 28 & 1 ? " direct" : "",
               word >> 29 & 1 ? " formatted" : " unformatted");
    }
    printf("\n");
}

static const int16_t two = 2, four = 4, eight = 8;
static const uint16_t unit_code = 0x8000 | 2 << 8 | 22;

int main(void)
{
    char line[200] = "";
    if (!fgets(line, sizeof line, stdin)) return 2;
    line[strcspn(line, "\r\n")] = 0;
    FILE *f = fopen("pre_in.txt", "wb");
    fputs("hello\r\n", f);
    fclose(f);
    static char variable[300];
    snprintf(variable, sizeof variable, "KORVOPRECON=%s",
             strcmp(line, "table") == 0 ? "rf5'pre_in.txt'wu0x1A'pre_out.bin'" : line);
    _putenv(variable);

    rt_io_startup();
    table = rt_io_unit_table_address();
    names = (void *const *)rt_unit_file_names;
    printf("in use: %d\n", ((const unsigned char *)table)[2416]);
    static const int show[] = { 1, 2, 5, 6, 7, 26 };
    for (size_t i = 0; i < sizeof show / sizeof show[0]; i++) show_unit(show[i]);

    /* READ (5, '(A)') TEXT from the preconnected file */
    static char text[8];
    static const int32_t five = 5, twenty_six = 26, one = 1, forty = 40, record_length = 4;
    static const uint16_t format_code = 9 << 8 | 31, status_code = 9 << 8 | 20, access_code = 9 << 8 | 1,
                          recl_code = 0x8000 | 2 << 8 | 18;
    rt_rsf1(&four, &unit_code, &five, &format_code, "(A)", 3);
    rt_ch_rsf(text, &one, 8);
    rt_wsf2();
    printf("read from unit 5: [%.8s]\n", text);

    /* WRITE (26) 26 */
    rt_wsu1(&two, &unit_code, &twenty_six);
    rt_xsux((void *)&twenty_six, &one, &four);
    rt_wsu2();

    /* OPEN (40, STATUS='SCRATCH', ACCESS='DIRECT', RECL=4), then CLOSE (40) */
    rt_open(&eight, &unit_code, &forty, &status_code, "SCRATCH", &access_code, "DIRECT", &recl_code,
            &record_length, 7, 6);
    show_unit(40);
    rt_clos(&two, &unit_code, &forty);
    show_unit(40);

    rt_io_shutdown();
    printf("after the end: in use %d, unit 26 %08x\n", ((const unsigned char *)table)[2416], (unsigned)table[26]);
    f = fopen("pre_out.bin", "rb");
    unsigned char bytes[32];
    size_t count = f ? fread(bytes, 1, sizeof bytes, f) : 0;
    printf("pre_out.bin:");
    for (size_t i = 0; i < count; i++) printf(" %02x", bytes[i]);
    printf("\n");
    return 0;
}
