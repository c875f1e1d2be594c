/* Formatted records: the one being built by an output statement and the
   one being read by an input statement, from a file, the console, a record
   of a direct-access file or an internal file. */
#include <string.h>

#include "io_internal.h"

static void reserve(size_t needed)
{
    io_stmt.record = io_grow(io_stmt.record, &io_stmt.record_capacity, needed + 1, 1);
}

void io_record_begin_output(void)
{
    io_stmt.length = io_stmt.pos = 0;
    io_stmt.record_started = 1;
    io_stmt.list_started = 0;
    if (io_stmt.internal && io_stmt.internal_record >= io_stmt.internal_records)
        io_fail_text(IO_ERR_RECORD_TOO_LONG, "beyond the last record of the internal file");
    if (io_stmt.form == IO_FORM_LIST) io_record_put(" ", 1);
}

/* Puts characters at the current column; columns skipped by T, TR or X
   before it become blanks. Records of a fixed length cannot grow past it. */
void io_record_put(const char *text, size_t count)
{
    size_t end = io_stmt.pos + count;
    if (io_stmt.fixed_length && end > io_stmt.record_limit) io_fail(IO_ERR_RECORD_TOO_LONG);
    if (end > io_stmt.record_capacity) reserve(end);
    if (io_stmt.pos > io_stmt.length)
        memset(io_stmt.record + io_stmt.length, ' ', io_stmt.pos - io_stmt.length);
    memcpy(io_stmt.record + io_stmt.pos, text, count);
    io_stmt.pos = end;
    if (end > io_stmt.length) io_stmt.length = end;
}

void io_record_put_blanks(size_t count)
{
    size_t end = io_stmt.pos + count;
    if (io_stmt.fixed_length && end > io_stmt.record_limit) io_fail(IO_ERR_RECORD_TOO_LONG);
    if (end > io_stmt.record_capacity) reserve(end);
    size_t from = io_stmt.pos < io_stmt.length ? io_stmt.pos : io_stmt.length;
    memset(io_stmt.record + from, ' ', end - from);
    io_stmt.pos = end;
    if (end > io_stmt.length) io_stmt.length = end;
}

/* Writes the current output record: into the next record of an internal
   file, into its place in a direct-access file (blank-padded to the record
   length), or as a line of a sequential file or the console. */
void io_record_end_output(void)
{
    if (!io_stmt.record_started) return;
    io_stmt.record_started = 0;
    if (io_stmt.internal) {
        char *target = io_stmt.internal + (size_t)io_stmt.internal_record * io_stmt.record_limit;
        memcpy(target, io_stmt.record, io_stmt.length);
        memset(target + io_stmt.length, ' ', io_stmt.record_limit - io_stmt.length);
        io_stmt.internal_record++;
    } else if (io_stmt.direct) {
        io_file *file = io_stmt.file;
        reserve(io_stmt.record_limit);
        memset(io_stmt.record + io_stmt.length, ' ', io_stmt.record_limit - io_stmt.length);
        io_write_direct_record(file, io_stmt.record_number, io_stmt.record);
        io_stmt.record_number++;
        file->next_record = io_stmt.record_number;
    } else {
        io_write_line(io_stmt.file, io_stmt.record, io_stmt.length, !io_stmt.suppress_line_end);
    }
    io_stmt.suppress_line_end = 0;
}

/* Reads the next input record, or reports the end of the file. */
int io_record_try_next_input(void)
{
    io_stmt.pos = 0;
    if (io_stmt.internal) {
        if (io_stmt.internal_record >= io_stmt.internal_records) return 0;
        reserve(io_stmt.record_limit);
        memcpy(io_stmt.record,
               io_stmt.internal + (size_t)io_stmt.internal_record * io_stmt.record_limit,
               io_stmt.record_limit);
        io_stmt.length = io_stmt.record_limit;
        io_stmt.internal_record++;
        return 1;
    }
    io_file *file = io_stmt.file;
    if (io_stmt.direct) {
        reserve(io_stmt.record_limit);
        if (!io_read_direct_record(file, io_stmt.record_number, io_stmt.record))
            io_fail(IO_ERR_NO_RECORD);
        io_stmt.length = io_stmt.record_limit;
        io_stmt.record_number++;
        file->next_record = io_stmt.record_number;
        return 1;
    }
    if (!io_read_line(file, &io_stmt.record, &io_stmt.record_capacity, &io_stmt.length)) {
        io_stmt.length = 0;
        return 0;
    }
    return 1;
}

void io_record_next_input(void)
{
    if (!io_record_try_next_input()) io_fail(IO_END_OF_FILE);
}

/* The next width characters of the input record. Lines of a sequential
   file count as padded with blanks; records of a fixed length must hold
   the field. */
const char *io_record_field(size_t width)
{
    size_t start = io_stmt.pos;
    io_stmt.pos += width;
    if (start + width <= io_stmt.length) return io_stmt.record + start;
    if (io_stmt.fixed_length) io_fail(IO_ERR_RECORD_TOO_SHORT);
    reserve(start + width);
    memset(io_stmt.record + io_stmt.length, ' ', start + width - io_stmt.length);
    return io_stmt.record + start;
}
