/* The transfer calls: one per item of an input/output list, with the item's
   address and element count (and, for CHARACTER items, the length); the
   formatted and list-directed forms by type and direction, the unformatted
   form with the element size. */
#include <stdarg.h>
#include <string.h>

#include "io_internal.h"

/* Moves the items of an input/output list between the caller's memory and the statement described
   by io_stmt. Formatted and list-directed calls share one loop that walks the array and picks the
   conversion by the statement's form. Unformatted items go through io_stmt.data instead: reading a
   sequential or direct record fills it before items are copied out, and writing sends it to the
   file after items have been collected. Transparent reads bypass that buffer and take their bytes
   straight from the file. */
size_t io_type_size(int type)
{
    static const unsigned char sizes[] = {
        [IO_INT2] = 2, [IO_INT4] = 4, [IO_REAL4] = 4, [IO_REAL8] = 8, [IO_COMPLEX8] = 8,
        [IO_COMPLEX16] = 16, [IO_LOG2] = 2, [IO_LOG4] = 4, [IO_CHAR] = 1, [IO_INT1] = 1,
        [IO_LOG1] = 1,
    };
    return type > 0 && type <= IO_LOG1 ? sizes[type] : 4;
}

static void formatted_element(int type, char *value, int32_t length)
{
    /* A complex value is handled as two reals, so it uses up two data edit descriptors: a
       COMPLEX16 converts a REAL8 at offset 0, then one at offset 8, each under its own descriptor. */
    int parts = type == IO_COMPLEX8 || type == IO_COMPLEX16 ? 2 : 1;
    int part_type = type == IO_COMPLEX8 ? IO_REAL4 : type == IO_COMPLEX16 ? IO_REAL8 : type;
    size_t part_size = io_type_size(part_type);
    for (int part = 0; part < parts; part++, value += part_size) {
        const io_edit *edit = io_format_next_data();
        if (io_stmt.reading) io_edit_input(edit, part_type, value, length);
        else io_edit_output(edit, part_type, value, length);
    }
}

static void transfer(int type, int reading, char *item, const int32_t *count, int32_t length)
{
    if (!io_transfer_allowed()) return;
    if (reading != io_stmt.reading || io_stmt.form == IO_FORM_UNFORMATTED ||
        io_stmt.form == IO_FORM_NAMELIST)
        io_fail_text(IO_ERR_NO_STATEMENT, "the transfer does not suit the statement");
    /* The step for CHARACTER is the item's length, not the table's 1: an array of three
       10-character elements is visited at offsets 0, 10 and 20. */
    size_t size = type == IO_CHAR ? (size_t)length : io_type_size(type);
    int32_t elements = *count;
    for (int32_t i = 0; i < elements; i++, item += size) {
        if (io_stmt.form == IO_FORM_FORMATTED) formatted_element(type, item, length);
        else if (reading) io_list_input(type, item, length);
        else io_list_output(type, item, length);
        /* Once list_slash is set, the remaining elements are not visited and keep the values they
           had. */
        if (io_stmt.list_slash) break;
    }
}

#define TRANSFER_ENTRIES(name, type)                                                          \
    void io_##name##_rsf(void *item, const int32_t *count) { transfer(type, 1, item, count, 0); } \
    void io_##name##_wsf(void *item, const int32_t *count) { transfer(type, 0, item, count, 0); }

TRANSFER_ENTRIES(i1, IO_INT1)
TRANSFER_ENTRIES(i2, IO_INT2)
TRANSFER_ENTRIES(i4, IO_INT4)
TRANSFER_ENTRIES(r4, IO_REAL4)
TRANSFER_ENTRIES(d8, IO_REAL8)
TRANSFER_ENTRIES(c8, IO_COMPLEX8)
TRANSFER_ENTRIES(cd, IO_COMPLEX16)
TRANSFER_ENTRIES(l1, IO_LOG1)
TRANSFER_ENTRIES(l2, IO_LOG2)
TRANSFER_ENTRIES(l4, IO_LOG4)

void io_ch_rsf(char *item, const int32_t *count, int32_t length) { transfer(IO_CHAR, 1, item, count, length); }
void io_ch_wsf(char *item, const int32_t *count, int32_t length) { transfer(IO_CHAR, 0, item, count, length); }

/* ---- Unformatted records ----
   A sequential record is its length in bytes as a 32-bit little-endian
   number, the bytes, and the length again (so that BACKSPACE can step
   back over it). A direct-access record is exactly the record length,
   padded with zero bytes. A transparent file is bytes only. */

static void reserve_data(size_t needed)
{
    /* The buffer may move when it grows, so a pointer into io_stmt.data must not be held across
       this call. */
    io_stmt.data = io_grow(io_stmt.data, &io_stmt.data_capacity, needed, 1);
}

void io_unformatted_read_record(void)
{
    io_file *file = io_stmt.file;
    io_stmt.data_length = io_stmt.data_pos = 0;
    /* Nothing is read ahead for a transparent file, which has no record bounds; io_xsux reads each
       item directly. */
    if (file->access == IO_TRANSPARENT) return;
    if (file->access == IO_DIRECT) {
        reserve_data((size_t)file->record_length);
        if (!io_read_direct_record(file, io_stmt.record_number, (char *)io_stmt.data))
            io_fail(IO_ERR_NO_RECORD);
        io_stmt.data_length = (size_t)file->record_length;
        /* After record 7 is read, both numbers are 8, so a following record of the same statement
           continues from there. */
        file->next_record = ++io_stmt.record_number;
        return;
    }
    if (file->after_endfile) io_fail(IO_END_OF_FILE);
    uint32_t length, trailer;
    size_t got = io_read_bytes(file, &length, 4);
    if (got == 0) {
        /* Remembered so that the next sequential read fails at once, without touching the stream. */
        file->after_endfile = 1;
        io_fail(IO_END_OF_FILE);
    }
    /* One to three bytes are a cut-off length word. The upper bound is tested before the buffer is
       sized from a number taken from the file. */
    if (got != 4 || length > 0x7FFFFFF0u) io_fail(IO_ERR_BAD_RECORD);
    reserve_data(length);
    if (io_read_bytes(file, io_stmt.data, length) != length || io_read_bytes(file, &trailer, 4) != 4 ||
        trailer != length)
        io_fail(IO_ERR_BAD_RECORD);
    io_stmt.data_length = length;
}

void io_unformatted_write_record(void)
{
    io_file *file = io_stmt.file;
    if (file->access == IO_DIRECT) {
        reserve_data((size_t)file->record_length);
        /* The subtraction is unsigned and relies on io_xsux having kept data_length within the
           record length. */
        memset(io_stmt.data + io_stmt.data_length, 0, (size_t)file->record_length - io_stmt.data_length);
        io_write_direct_record(file, io_stmt.record_number, (const char *)io_stmt.data);
        file->next_record = ++io_stmt.record_number;
    } else if (file->access == IO_TRANSPARENT) {
        io_write_bytes(file, io_stmt.data, io_stmt.data_length);
    } else {
        /* Three REAL*8 values make a length of 24 and take 32 bytes in the file. */
        uint32_t length = (uint32_t)io_stmt.data_length;
        io_write_bytes(file, &length, 4);
        io_write_bytes(file, io_stmt.data, io_stmt.data_length);
        io_write_bytes(file, &length, 4);
    }
}

/* XSUX#(item, count, element size[, length]): the element size is -1 for
   one-byte integers and logicals and 1 for CHARACTER, whose length then
   follows. */
void io_xsux(void *item, const int32_t *count, const int16_t *size, ...)
{
    if (!io_transfer_allowed()) return;
    if (io_stmt.form != IO_FORM_UNFORMATTED)
        io_fail_text(IO_ERR_NO_STATEMENT, "the transfer does not suit the statement");
    size_t element = *size == -1 ? 1 : (size_t)*size;
    /* Size 1 announces the extra length argument, which is why one-byte numbers must come as -1. */
    if (*size == 1) {
        va_list rest;
        va_start(rest, size);
        element = (size_t)va_arg(rest, int32_t);
        va_end(rest);
    }
    size_t bytes = element * (size_t)(*count > 0 ? *count : 0);
    io_file *file = io_stmt.file;
    if (io_stmt.reading) {
        if (file->access == IO_TRANSPARENT) {
            size_t got = io_read_bytes(file, item, bytes);
            if (got != bytes) io_fail(got == 0 ? IO_END_OF_FILE : IO_ERR_RECORD_TOO_SHORT);
            return;
        }
        /* Items share the record through data_pos. Taking less than the record holds is allowed;
           with 12 bytes present, a second 8-byte item fails because 8 + 8 exceeds 12. */
        if (io_stmt.data_pos + bytes > io_stmt.data_length) io_fail(IO_ERR_RECORD_TOO_SHORT);
        memcpy(item, io_stmt.data + io_stmt.data_pos, bytes);
        io_stmt.data_pos += bytes;
        return;
    }
    if (file->access == IO_DIRECT && io_stmt.data_length + bytes > (size_t)file->record_length)
        io_fail(IO_ERR_RECORD_TOO_LONG);
    reserve_data(io_stmt.data_length + bytes);
    memcpy(io_stmt.data + io_stmt.data_length, item, bytes);
    io_stmt.data_length += bytes;
}
