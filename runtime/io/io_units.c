/* Units and the files connected to them: opening, closing, reading and
   writing lines, records and bytes, positioning.

   Files are C streams opened in binary mode: text lines end in CR LF when
   written and in CR LF or LF when read. The console units read standard
   input and write standard output, whose own text mode gives the line ends. */
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <windows.h>

#include "io_internal.h"

io_file *io_units[IO_UNIT_COUNT];
static int console_line_open; /* a printer line on standard output still lacks its end */

const char *const io_share_names[] = { "COMPAT", "DENYNONE", "DENYRD", "DENYWR", "DENYRW", NULL };
static const int share_flags[] = { _SH_DENYNO, _SH_DENYNO, _SH_DENYRD, _SH_DENYWR, _SH_DENYRW };

int io_share_index(const char *value, size_t length)
{
    for (int i = 0; io_share_names[i]; i++)
        if (io_equal_word(value, length, io_share_names[i])) return i;
    return -1;
}

io_file *io_unit_connection(int unit)
{
    return unit >= 0 && unit < IO_UNIT_COUNT ? io_units[unit] : NULL;
}

int io_check_unit(int32_t unit)
{
    if (unit < 0 || unit >= IO_UNIT_COUNT) {
        char detail[24];
        snprintf(detail, sizeof detail, "unit %ld", (long)unit);
        io_fail_text(IO_ERR_UNIT_RANGE, detail);
    }
    return (int)unit;
}

char *io_default_name(int unit)
{
    char name[16];
    snprintf(name, sizeof name, "fort.%d", unit);
    return strdup(name);
}

static char *full_path(const char *name)
{
    char path[MAX_PATH * 2];
    DWORD length = GetFullPathNameA(name, sizeof path, path, NULL);
    return strdup(length > 0 && length < sizeof path ? path : name);
}

static int error_of_errno(int code)
{
    switch (code) {
    case ENOENT: return IO_ERR_FILE_NOT_FOUND;
    case EEXIST: return IO_ERR_FILE_EXISTS;
    case EACCES: return IO_ERR_ACCESS_DENIED;
    case EINVAL: return IO_ERR_FILE_NAME;
    default: return IO_ERR_CANNOT_OPEN;
    }
}

static FILE *open_stream(const char *name, int flags, int share, int *read_only, int *error)
{
    int fd = _sopen(name, flags | _O_BINARY | _O_NOINHERIT, share_flags[share],
                    _S_IREAD | _S_IWRITE);
    /* An existing file that may not be written is still opened for reading. */
    DWORD attributes = GetFileAttributesA(name);
    if (fd < 0 && errno == EACCES && !(flags & (_O_EXCL | _O_TRUNC | _O_TEMPORARY)) &&
        attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        fd = _sopen(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT, share_flags[share]);
        if (fd >= 0) *read_only = 1;
        else errno = EACCES;
    }
    if (fd < 0) {
        *error = error_of_errno(errno);
        return NULL;
    }
    FILE *stream = _fdopen(fd, *read_only ? "rb" : "r+b");
    if (!stream) {
        _close(fd);
        *error = IO_ERR_CANNOT_OPEN;
        return NULL;
    }
    setvbuf(stream, NULL, _IOFBF, 64 * 1024);
    return stream;
}

/* Opens a file for a unit. The status is one of enum io_open_status; a
   scratch file gets a fresh name in the temporary directory and goes away
   when it is closed, also when the program ends abnormally. */
io_file *io_open_file(const char *name, int status, int read_only, int share, int *error)
{
    char scratch_name[MAX_PATH + 16];
    int flags = read_only ? _O_RDONLY : _O_RDWR;
    switch (status) {
    case OPEN_OLD: break;
    case OPEN_NEW: flags = _O_RDWR | _O_CREAT | _O_EXCL; break;
    case OPEN_REPLACE: flags = _O_RDWR | _O_CREAT | _O_TRUNC; break;
    case OPEN_UNKNOWN: if (!read_only) flags |= _O_CREAT; break;
    case OPEN_SCRATCH: {
        char directory[MAX_PATH + 1];
        DWORD length = GetTempPathA(sizeof directory, directory);
        if (length == 0 || length > MAX_PATH || !GetTempFileNameA(directory, "FTN", 0, scratch_name)) {
            *error = IO_ERR_CANNOT_OPEN;
            return NULL;
        }
        name = scratch_name;
        flags = _O_RDWR | _O_TRUNC | _O_TEMPORARY;
        break;
    }
    }
    FILE *stream = open_stream(name, flags, share, &read_only, error);
    if (!stream) {
        if (status == OPEN_SCRATCH) DeleteFileA(scratch_name);
        return NULL;
    }
    io_file *file = calloc(1, sizeof *file);
    if (!file) {
        fclose(stream);
        *error = IO_ERR_CANNOT_OPEN;
        return NULL;
    }
    file->stream = stream;
    file->name = strdup(name);
    file->full_name = full_path(name);
    file->scratch = status == OPEN_SCRATCH;
    file->read_only = read_only;
    file->share = share;
    file->data_may_follow = 1;
    file->next_record = 1;
    return file;
}

io_file *io_console_file(void)
{
    io_file *file = calloc(1, sizeof *file);
    if (!file) return NULL;
    file->console = 1;
    file->formatted = 1;
    file->access = IO_SEQUENTIAL;
    return file;
}

void io_file_free(io_file *file)
{
    if (!file) return;
    io_finish_line(file);
    io_release_name_slot(file);
    if (file->stream) fclose(file->stream);
    free(file->name);
    free(file->full_name);
    free(file);
}

int io_connect(int unit, io_file *file)
{
    io_units[unit] = file;
    io_update_monitor_word(unit);
    return unit;
}

void io_disconnect(int unit, int keep)
{
    io_file *file = io_units[unit];
    if (!file) return;
    io_units[unit] = NULL;
    io_update_monitor_word(unit);
    char *name = !keep && file->name && !file->scratch ? strdup(file->name) : NULL;
    io_file_free(file);
    if (name) {
        DeleteFileA(name);
        free(name);
    }
}

/* The unit connected to the named file, or -1. */
int io_unit_of_name(const char *name)
{
    char *path = full_path(name);
    int found = -1;
    for (int unit = 0; unit < IO_UNIT_COUNT && found < 0; unit++) {
        io_file *file = io_units[unit];
        if (file && file->full_name && _stricmp(file->full_name, path) == 0) found = unit;
    }
    free(path);
    return found;
}

/* A unit used before any OPEN gets the file fort.n, connected as an OPEN
   with STATUS='UNKNOWN' would: an absent file is created, so that a READ
   from it meets the end of the file. */
io_file *io_implicit_open(int unit, int formatted)
{
    char *name = io_default_name(unit);
    int error = 0;
    io_file *file = io_open_file(name, OPEN_UNKNOWN, 0, 0, &error);
    if (!file) {
        char detail[32];
        snprintf(detail, sizeof detail, "%s", name);
        free(name);
        io_fail_text(error, detail);
    }
    free(name);
    file->formatted = formatted;
    file->access = IO_SEQUENTIAL;
    io_connect(unit, file);
    return file;
}

/* Switching a stream between reading and writing needs a positioning call
   in between. A sequential write makes its record the last of the file, so
   whatever follows the position is cut off before the first one; direct
   and transparent files are written in place. */
void io_prepare_read(io_file *file)
{
    if (file->last_was_write) {
        fflush(file->stream);
        fseeko64(file->stream, 0, SEEK_CUR);
        file->last_was_write = 0;
    }
    file->data_may_follow = 1;
}

void io_prepare_write(io_file *file)
{
    if (!file->last_was_write) {
        fseeko64(file->stream, 0, SEEK_CUR);
        file->last_was_write = 1;
    }
    if (file->data_may_follow && file->access == IO_SEQUENTIAL) {
        if (!io_truncate_here(file)) io_fail(IO_ERR_SYSTEM);
    }
    file->data_may_follow = 0;
}

int64_t io_tell(io_file *file)
{
    return ftello64(file->stream);
}

int io_seek(io_file *file, int64_t offset)
{
    if (file->last_was_write) fflush(file->stream);
    return fseeko64(file->stream, offset, SEEK_SET) == 0;
}

/* The position is taken before the flush: flushing a stream that was
   being read drops its buffer, and with it the place the reading got to. */
int io_truncate_here(io_file *file)
{
    int64_t position = ftello64(file->stream);
    fflush(file->stream);
    HANDLE handle = (HANDLE)_get_osfhandle(_fileno(file->stream));
    LARGE_INTEGER offset;
    offset.QuadPart = position;
    int done = position >= 0 && handle != INVALID_HANDLE_VALUE &&
               SetFilePointerEx(handle, offset, NULL, FILE_BEGIN) && SetEndOfFile(handle);
    fseeko64(file->stream, position, SEEK_SET);
    return done;
}

static void check_stream(FILE *stream)
{
    if (ferror(stream)) {
        clearerr(stream);
        io_fail(IO_ERR_SYSTEM);
    }
}

/* Reads one line without its line end; 0 at the end of the file. */
int io_read_line(io_file *file, char **buffer, size_t *capacity, size_t *length)
{
    FILE *in = file->console ? stdin : file->stream;
    if (file->console) {
        fflush(stdout);
    } else {
        if (file->after_endfile) return 0;
        io_prepare_read(file);
    }
    size_t count = 0;
    int c;
    while ((c = getc(in)) != EOF && c != '\n') {
        if (count + 2 > *capacity) *buffer = io_grow(*buffer, capacity, count + 2, 1);
        (*buffer)[count++] = (char)c;
    }
    if (c == EOF) {
        check_stream(in);
        if (count == 0) {
            if (file->console) clearerr(in);
            else file->after_endfile = 1;
            return 0;
        }
    }
    if (count > 0 && (*buffer)[count - 1] == '\r') count--;
    *length = count;
    return 1;
}

/* Writes one record as a line. On a printer file its first character is
   carriage control: blank one line down, 0 two lines, 1 a new page, +
   back to the start of the line; each line ends when the next begins. */
void io_write_line(io_file *file, const char *text, size_t length, int line_end)
{
    FILE *out = file->console ? stdout : file->stream;
    int *line_open = file->console ? &console_line_open : &file->line_open;
    const char *line_break = file->console ? "\n" : "\r\n";
    if (!file->console) io_prepare_write(file);
    if (file->printer) {
        char control = length ? text[0] : ' ';
        if (length) text++, length--;
        if (*line_open) fputs(control == '+' ? "\r" : line_break, out);
        if (control == '0') fputs(line_break, out);
        else if (control == '1') fputc('\f', out);
        fwrite(text, 1, length, out);
        *line_open = 1;
    } else {
        if (*line_open) fputs(line_break, out);
        *line_open = 0;
        fwrite(text, 1, length, out);
        if (line_end) fputs(line_break, out);
    }
    check_stream(out);
}

/* Ends a printer file's open line. */
void io_finish_line(io_file *file)
{
    int *line_open = file->console ? &console_line_open : &file->line_open;
    if (!*line_open) return;
    FILE *out = file->console ? stdout : file->stream;
    if (!file->console && !file->last_was_write) fseeko64(out, 0, SEEK_CUR);
    fputs(file->console ? "\n" : "\r\n", out);
    *line_open = 0;
    if (!file->console) file->last_was_write = 1;
}

/* Records of a direct-access file: record n begins at byte (n - 1) x the
   record length. Writing beyond the end first fills the gap with empty
   records (blanks for formatted files, zero bytes otherwise). */
int io_read_direct_record(io_file *file, int32_t number, char *buffer)
{
    int64_t offset = (int64_t)(number - 1) * file->record_length;
    if (file->last_was_write) fflush(file->stream);
    file->last_was_write = 0;
    if (fseeko64(file->stream, offset, SEEK_SET) != 0) return 0;
    size_t got = fread(buffer, 1, (size_t)file->record_length, file->stream);
    check_stream(file->stream);
    return got == (size_t)file->record_length;
}

void io_write_direct_record(io_file *file, int32_t number, const char *data)
{
    FILE *stream = file->stream;
    int64_t offset = (int64_t)(number - 1) * file->record_length;
    fflush(stream);
    file->last_was_write = 1;
    if (fseeko64(stream, 0, SEEK_END) != 0) io_fail(IO_ERR_SYSTEM);
    int64_t end = ftello64(stream);
    if (end < offset) {
        char fill[512];
        memset(fill, file->formatted ? ' ' : 0, sizeof fill);
        for (int64_t left = offset - end; left > 0;) {
            size_t piece = left > (int64_t)sizeof fill ? sizeof fill : (size_t)left;
            fwrite(fill, 1, piece, stream);
            left -= (int64_t)piece;
        }
    } else if (fseeko64(stream, offset, SEEK_SET) != 0) {
        io_fail(IO_ERR_SYSTEM);
    }
    fwrite(data, 1, (size_t)file->record_length, stream);
    check_stream(stream);
}

/* Bytes of unformatted files. */
size_t io_read_bytes(io_file *file, void *buffer, size_t count)
{
    io_prepare_read(file);
    size_t got = fread(buffer, 1, count, file->stream);
    check_stream(file->stream);
    return got;
}

void io_write_bytes(io_file *file, const void *data, size_t count)
{
    io_prepare_write(file);
    fwrite(data, 1, count, file->stream);
    check_stream(file->stream);
}

/* Writes out what every unit holds in its buffers. */
void io_units_flush(void)
{
    for (int unit = 0; unit < IO_UNIT_COUNT; unit++) {
        io_file *file = io_units[unit];
        if (file && file->stream) {
            io_finish_line(file);
            if (file->last_was_write) fflush(file->stream);
        }
    }
    if (console_line_open) {
        fputs("\n", stdout);
        console_line_open = 0;
    }
    fflush(stdout);
}

void io_units_close_all(void)
{
    io_units_flush();
    for (int unit = 0; unit < IO_UNIT_COUNT; unit++) io_disconnect(unit, 1);
    fflush(stdout);
}
