/* The input/output system's start-up and end, the preconnected units and
   the unit table that the run-time monitor reads. */
#include <stdlib.h>
#include <string.h>

#include "brenlibc_internal.h"
#include "io_internal.h"

/* The unit table as the monitor reads it: one word per unit 0 to 150, zero
   when the unit is not connected; the byte at offset 2416 is set while the
   table is in use. In a connected unit's word: bits 0-4 its entry of the
   file-name table, bit 21 transparent access, bit 25 a scratch file, bit 28
   direct access, bit 29 formatted records, bit 30 always set. */
static struct {
    uint32_t unit_word[IO_UNIT_COUNT];
    unsigned char reserved[2416 - 4 * IO_UNIT_COUNT];
    unsigned char in_use;
} unit_table;
_Static_assert(offsetof(__typeof__(unit_table), in_use) == 2416, "unit table layout");

/* The file-name table (rt_unit_file_names, announced by the start-up):
   32 pointers to names, each a 16-bit length followed by the characters
   and a NUL. Entry 0 stands for a file beyond the table's room, 1 and 2
   for the console's input and output. */
#define NAME_SLOTS 32
#define FIRST_FILE_SLOT 3
static int started;

static const char *counted_text(const char *text)
{
    size_t length = strlen(text);
    unsigned char *entry = malloc(2 + length + 1);
    if (!entry) return NULL;
    entry[0] = (unsigned char)(length & 0xFF);
    entry[1] = (unsigned char)(length >> 8);
    memcpy(entry + 2, text, length + 1);
    return (const char *)entry;
}

static int take_name_slot(const char *name)
{
    for (int slot = FIRST_FILE_SLOT; slot < NAME_SLOTS; slot++) {
        if (!rt_unit_file_names[slot]) {
            rt_unit_file_names[slot] = counted_text(name);
            return rt_unit_file_names[slot] ? slot : 0;
        }
    }
    return 0;
}

void io_release_name_slot(io_file *file)
{
    if (file->name_slot >= FIRST_FILE_SLOT) {
        free((void *)rt_unit_file_names[file->name_slot]);
        rt_unit_file_names[file->name_slot] = NULL;
    }
    file->name_slot = 0;
}

void io_update_monitor_word(int unit)
{
    io_file *file = io_units[unit];
    if (!file) {
        unit_table.unit_word[unit] = 0;
        return;
    }
    if (file->console) file->name_slot = unit == 1 || unit == 5 ? 1 : 2;
    else if (file->name_slot == 0) file->name_slot = take_name_slot(file->name);
    unit_table.unit_word[unit] = (uint32_t)file->name_slot | 1u << 30 |
                                 (file->access == IO_TRANSPARENT) << 21 | file->scratch << 25 |
                                 (file->access == IO_DIRECT) << 28 |
                                 (uint32_t)file->formatted << 29;
}

void *rt_io_unit_table_address(void) { return &unit_table; }

static __attribute__((noreturn)) void bad_preconnection(const char *entry, const char *why)
{
    char text[400];
    snprintf(text, sizeof text, "KORVOPRECON entry %.300s: %s", entry, why);
    rt_runtime_error(text);
}

/* KORVOPRECON holds entries such as rf5'in.dat' or wu7'out.bin': r reads an
   existing file, w writes a new one, f formatted, u unformatted; the unit
   number may be written in decimal, octal (leading 0) or hexadecimal
   (leading 0x). Each unit is connected to its file for sequential access. */
static void preconnect(const char *text)
{
    const char *entry = text;
    while (*entry) {
        char mode = (char)(entry[0] | 0x20), form = entry[0] ? (char)(entry[1] | 0x20) : 0;
        if ((mode != 'r' && mode != 'w') || (form != 'f' && form != 'u'))
            bad_preconnection(entry, "expected rf, wf, ru or wu");
        char *after;
        long unit = strtol(entry + 2, &after, 0);
        if (after == entry + 2 || *after != '\'') bad_preconnection(entry, "expected a unit number and a quote");
        if (unit < 0 || unit >= IO_UNIT_COUNT) bad_preconnection(entry, "unit number out of range");
        const char *close = strchr(after + 1, '\'');
        if (!close || close == after + 1) bad_preconnection(entry, "expected a file name between quotes");
        char *name = malloc((size_t)(close - after));
        if (!name) bad_preconnection(entry, "out of storage");
        memcpy(name, after + 1, (size_t)(close - after - 1));
        name[close - after - 1] = 0;
        int error = 0;
        io_file *file = io_open_file(name, mode == 'r' ? OPEN_OLD : OPEN_REPLACE, mode == 'r', 0, &error);
        if (!file) {
            char why[300];
            snprintf(why, sizeof why, "%s: %.200s", io_error_text(error), name);
            bad_preconnection(entry, why);
        }
        free(name);
        file->formatted = form == 'f';
        file->access = IO_SEQUENTIAL;
        io_disconnect((int)unit, 1);
        io_connect((int)unit, file);
        entry = close + 1;
    }
}

/* A program that ends without the library's end (a test driver returning
   from main) still gets its units flushed and closed. */
static void at_exit(void) { rt_io_shutdown(); }

/* Units 1 and 5 (READ *) and 2 and 6 (PRINT *) start on the console; the
   monitor's preconnections may replace them. */
void rt_io_startup(void)
{
    if (started) return;
    started = 1;
    rt_unit_file_names[0] = counted_text("(more files open than the monitor's table holds)");
    rt_unit_file_names[1] = counted_text("stdin");
    rt_unit_file_names[2] = counted_text("stdout");
    static const int console_units[] = { 1, 2, 5, 6 };
    for (size_t i = 0; i < sizeof console_units / sizeof console_units[0]; i++)
        io_connect(console_units[i], io_console_file());
    const char *preconnections = getenv("KORVOPRECON");
    if (preconnections) preconnect(preconnections);
    unit_table.in_use = 1;
    static int end_registered;
    if (!end_registered) atexit(at_exit);
    end_registered = 1;
}

void io_ensure_started(void)
{
    if (!started) rt_io_startup();
}

void rt_io_shutdown(void)
{
    if (!started) return;
    io_statement_reset();
    io_units_close_all();
    started = 0;
    unit_table.in_use = 0;
    for (int slot = 0; slot < FIRST_FILE_SLOT; slot++) {
        free((void *)rt_unit_file_names[slot]);
        rt_unit_file_names[slot] = NULL;
    }
}
