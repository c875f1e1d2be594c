/* OPEN, CLOSE, INQUIRE, BACKSPACE, ENDFILE and REWIND. */
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "io_internal.h"

/* A CHARACTER specifier's value as a C string without trailing blanks. */
static char *specifier_text(const struct io_value *value)
{
    /* The value may have no NUL, so its length bounds the copy and the extra byte holds the
       terminator. An all-blank value gives an empty string. The caller frees the result. */
    size_t length = io_trimmed_length(value->address, (size_t)value->length);
    char *text = malloc(length + 1);
    if (!text) io_fail(IO_ERR_CANNOT_OPEN);
    memcpy(text, value->address, length);
    text[length] = 0;
    return text;
}

/* Does not return, which is why choice can end with a call to it. At most 60 characters of the
   value are quoted, so that the specifier name and the quotes still fit in the 120 bytes. */
static __attribute__((noreturn)) void bad_value(const char *specifier, const struct io_value *value)
{
    char detail[120];
    size_t length = io_trimmed_length(value->address, (size_t)value->length);
    snprintf(detail, sizeof detail, "%s='%.*s'", specifier, (int)(length < 60 ? length : 60),
             (const char *)value->address);
    io_fail_text(IO_ERR_SPECIFIER, detail);
}

/* The index of the specifier's value among the words, or the default when
   it is absent; an unknown value is an error. */
static int choice(const struct io_value *value, const char *specifier, const char *const *words,
                  int absent)
{
    /* The default is handed back unchanged and need not be an index: io_do_close passes -1 to tell
       an absent STATUS= from KEEP, which is 0. */
    if (!value->present) return absent;
    if (value->type != IO_CHAR) bad_value(specifier, value);
    for (int i = 0; words[i]; i++)
        if (io_equal_word(value->address, (size_t)value->length, words[i])) return i;
    bad_value(specifier, value);
}

/* Gives an allocated name that the caller frees. Blank names, names of MAX_PATH characters or more
   and names with a NUL inside are refused; a NUL would otherwise cut the name short without
   notice. */
static char *file_name(const struct io_value *value)
{
    char *name = specifier_text(value);
    size_t length = strlen(name);
    if (length == 0 || length >= MAX_PATH || memchr(value->address, 0, (size_t)value->length)) {
        free(name);
        io_fail_text(IO_ERR_FILE_NAME, length == 0 ? "blank FILE=" : NULL);
    }
    return name;
}

/* The position of a word is its meaning: status_of_word runs in the same order, and the default 3
   in io_do_open selects UNKNOWN. A new word needs an entry at the same place in both tables. */
static const char *const status_words[] = { "OLD", "NEW", "SCRATCH", "UNKNOWN", NULL };
static const int status_of_word[] = { OPEN_OLD, OPEN_NEW, OPEN_SCRATCH, OPEN_UNKNOWN };
/* Must stay in the order of access_words, because the index that choice finds is compared with
   these constants. */
enum { ACCESS_SEQUENTIAL, ACCESS_DIRECT, ACCESS_TRANSPARENT, ACCESS_READONLY };
static const char *const access_words[] = { "SEQUENTIAL", "DIRECT", "TRANSPARENT", "READONLY", NULL };
static const char *const form_words[] = { "FORMATTED", "UNFORMATTED", NULL };
/* The index itself serves as the flag in this table and the next: ZERO (1) sets blank_zero and
   PRINTER (1) sets printer, so the order of the words matters. */
static const char *const blank_words[] = { "NULL", "ZERO", NULL };
static const char *const filetype_words[] = { "NORMAL", "PRINTER", NULL };

/* OPEN: a unit that is connected already keeps its file when FILE= names
   the same file or is absent; then only BLANK= and FILETYPE= may change.
   Otherwise the old file is closed first. A file may be connected to one
   unit only. */
void io_do_open(const struct io_specifiers *specifiers)
{
    int unit = io_check_unit(io_value_integer(&specifiers->v[SPEC_UNIT]));
    io_stmt.unit = unit;
    int status = status_of_word[choice(&specifiers->v[SPEC_STATUS], "STATUS", status_words, 3)];
    int access = choice(&specifiers->v[SPEC_ACCESS], "ACCESS", access_words, ACCESS_SEQUENTIAL);
    /* Sequential and READONLY files are formatted unless FORM= says otherwise, direct and
       TRANSPARENT ones unformatted. ACCESS='DIRECT' alone gives index 1 here, so formatted becomes
       0. */
    int default_form = access == ACCESS_SEQUENTIAL || access == ACCESS_READONLY ? 0 : 1;
    int formatted = choice(&specifiers->v[SPEC_FORM], "FORM", form_words, default_form) == 0;
    int blank_zero = choice(&specifiers->v[SPEC_BLANK], "BLANK", blank_words, 0);
    int printer = choice(&specifiers->v[SPEC_FILETYPE], "FILETYPE", filetype_words, 0);
    int share = 0;
    if (specifiers->v[SPEC_SHARE].present) {
        share = io_share_index(specifiers->v[SPEC_SHARE].address, (size_t)specifiers->v[SPEC_SHARE].length);
        if (share < 0) bad_value("SHARE", &specifiers->v[SPEC_SHARE]);
    }
    /* 0 stands for an absent RECL=, which is why a given value must be greater than 0. */
    int32_t record_length = 0;
    if (specifiers->v[SPEC_RECL].present) {
        record_length = io_value_integer(&specifiers->v[SPEC_RECL]);
        if (record_length <= 0) io_fail_text(IO_ERR_SPECIFIER, "RECL= must be greater than 0");
    }
    /* These combinations are checked before the unit is touched, so an OPEN refused here leaves
       the existing connection as it was. */
    if (access == ACCESS_DIRECT && !record_length)
        io_fail_text(IO_ERR_SPECIFIER, "RECL= is needed for direct access");
    if (access == ACCESS_TRANSPARENT && formatted)
        io_fail_text(IO_ERR_SPECIFIER, "TRANSPARENT access is unformatted");
    if (specifiers->v[SPEC_BLANK].present && !formatted)
        io_fail_text(IO_ERR_SPECIFIER, "BLANK= is for formatted files");
    if (status == OPEN_SCRATCH && specifiers->v[SPEC_FILE].present)
        io_fail_text(IO_ERR_SPECIFIER, "FILE= with STATUS='SCRATCH'");

    char *name = specifiers->v[SPEC_FILE].present ? file_name(&specifiers->v[SPEC_FILE]) : NULL;
    io_file *current = io_units[unit];
    /* A connected unit without a name, such as a scratch file, cannot match a FILE= and goes on to
       a new open. So does STATUS='SCRATCH', which asks for a new file each time. */
    if (current && status != OPEN_SCRATCH && (!name || (current->name && io_unit_of_name(name) == unit))) {
        free(name);
        /* Only the specifiers that were given are compared, so that a default cannot clash with
           the connection: a bare OPEN of a unit connected as unformatted passes although formatted
           is 1 here. READONLY is not compared with the current access. */
        int same = (!specifiers->v[SPEC_FORM].present || current->formatted == formatted) &&
                   (!specifiers->v[SPEC_ACCESS].present || access == ACCESS_READONLY ||
                    (int)current->access == (access == ACCESS_DIRECT ? IO_DIRECT
                                             : access == ACCESS_TRANSPARENT ? IO_TRANSPARENT
                                                                            : IO_SEQUENTIAL)) &&
                   (!record_length || current->record_length == record_length);
        if (!same) io_fail_text(IO_ERR_SPECIFIER, "the unit is connected with other properties");
        if (specifiers->v[SPEC_BLANK].present) current->blank_zero = blank_zero;
        if (specifiers->v[SPEC_FILETYPE].present) {
            /* The line is finished before the flag changes, while the connection still counts as a
               printer file. */
            if (current->printer && !printer) io_finish_line(current);
            current->printer = printer;
        }
        return;
    }
    if (!name && status != OPEN_SCRATCH) name = io_default_name(unit);
    if (name) {
        /* Tested before the disconnect below, so a file that belongs to another unit does not cost
           this unit its present connection. */
        int other = io_unit_of_name(name);
        if (other >= 0 && other != unit) {
            free(name);
            io_fail(IO_ERR_FILE_CONNECTED);
        }
    }
    io_disconnect(unit, 1);
    int error = 0;
    io_file *file = io_open_file(name, status, access == ACCESS_READONLY, share, &error);
    if (!file) {
        /* The message needs its own copy because name is freed before the failure call, which does
           not return. */
        char detail[MAX_PATH + 8];
        snprintf(detail, sizeof detail, "%s", name ? name : "scratch file");
        free(name);
        io_fail_text(error, detail);
    }
    free(name);
    file->formatted = formatted;
    /* READONLY counts as sequential from here on; the restriction itself was passed to
       io_open_file. */
    file->access = access == ACCESS_DIRECT ? IO_DIRECT
                   : access == ACCESS_TRANSPARENT ? IO_TRANSPARENT
                                                  : IO_SEQUENTIAL;
    file->record_length = record_length;
    file->blank_zero = blank_zero;
    file->printer = printer;
    io_connect(unit, file);
}

/* CLOSE: STATUS='KEEP' (not for a scratch file) or 'DELETE'; RENAME= gives
   a kept file a new name. Closing a unit that is not connected does
   nothing. */
void io_do_close(const struct io_specifiers *specifiers)
{
    static const char *const words[] = { "KEEP", "DELETE", NULL };
    int unit = io_check_unit(io_value_integer(&specifiers->v[SPEC_UNIT]));
    io_stmt.unit = unit;
    io_file *file = io_units[unit];
    /* Read before the test for a connection, so a wrong STATUS= is an error even on a unit that is
       not connected. */
    int keep_requested = choice(&specifiers->v[SPEC_STATUS], "STATUS", words, -1);
    if (!file) return;
    /* Without STATUS= a scratch file is deleted and any other file is kept. */
    int keep = keep_requested < 0 ? !file->scratch : keep_requested == 0;
    if (keep && file->scratch) io_fail_text(IO_ERR_SPECIFIER, "STATUS='KEEP' for a scratch file");
    char *new_name = NULL;
    if (specifiers->v[SPEC_RENAME].present) {
        if (!keep || !file->name || file->console)
            io_fail_text(IO_ERR_SPECIFIER, "RENAME= needs a named file that is kept");
        new_name = file_name(&specifiers->v[SPEC_RENAME]);
    }
    /* The old name is copied while the connection still exists, since the move is made only after
       the disconnect. The new name has been checked by then, so a bad RENAME= leaves the unit
       connected. */
    char *old_name = new_name ? strdup(file->name) : NULL;
    io_disconnect(unit, keep);
    if (new_name) {
        int renamed = MoveFileA(old_name, new_name);
        free(old_name);
        free(new_name);
        if (!renamed)
            io_fail_text(GetLastError() == ERROR_ALREADY_EXISTS ? IO_ERR_FILE_EXISTS : IO_ERR_ACCESS_DENIED,
                         "RENAME=");
    }
}

static const char *yes_no(int yes) { return yes ? "YES" : "NO"; }

/* INQUIRE by unit or by file. Properties of a connection that does not
   exist are 'UNDEFINED' (ACCESS, FORM, BLANK) or 'UNKNOWN' (SEQUENTIAL,
   DIRECT, FORMATTED, UNFORMATTED); NUMBER is -1 for a file that is not
   connected. */
void io_do_inquire(const struct io_specifiers *specifiers)
{
    const struct io_value *v = specifiers->v;
    int unit = -1, exists;
    char *name = NULL;
    if (v[SPEC_FILE].present) {
        name = file_name(&v[SPEC_FILE]);
        unit = io_unit_of_name(name);
        exists = GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES;
    } else {
        /* The number is not passed through io_check_unit: one out of range is an answer (EXIST
           false), not an error. By unit, EXIST tells whether the number is valid; by file, whether
           the file is there. */
        int32_t number = io_value_integer(&v[SPEC_UNIT]);
        exists = number >= 0 && number < IO_UNIT_COUNT;
        unit = exists ? number : -1;
    }
    io_file *file = io_unit_connection(unit);
    /* A valid unit without a connection also reports NUMBER as -1. For such a unit EXIST is true
       and OPENED false. */
    if (!file) unit = -1;
    io_store_logical_value(&v[SPEC_EXIST], exists);
    io_store_logical_value(&v[SPEC_OPENED], file != NULL);
    io_store_integer_value(&v[SPEC_NUMBER], unit);
    /* A name given by FILE= is reported back as it was given, without trailing blanks. The console
       and scratch files count as unnamed, and NAME= is then not stored. */
    const char *known_name = name ? name : file && !file->console && !file->scratch ? file->name : NULL;
    io_store_logical_value(&v[SPEC_NAMED], known_name != NULL);
    if (known_name) io_store_character(&v[SPEC_NAME], known_name);
    if (file) {
        int direct = file->access == IO_DIRECT;
        io_store_character(&v[SPEC_ACCESS], direct ? "DIRECT"
                                            : file->access == IO_TRANSPARENT ? "TRANSPARENT"
                                                                             : "SEQUENTIAL");
        /* TRANSPARENT files answer YES here as well, since only direct access excludes SEQUENTIAL. */
        io_store_character(&v[SPEC_SEQUENTIAL], yes_no(!direct));
        io_store_character(&v[SPEC_DIRECT], yes_no(direct));
        io_store_character(&v[SPEC_FORM], file->formatted ? "FORMATTED" : "UNFORMATTED");
        io_store_character(&v[SPEC_FORMATTED], yes_no(file->formatted));
        io_store_character(&v[SPEC_UNFORMATTED], yes_no(!file->formatted));
        io_store_character(&v[SPEC_TRANSPARENT], yes_no(file->access == IO_TRANSPARENT));
        io_store_character(&v[SPEC_BLANK], !file->formatted ? "UNDEFINED" : file->blank_zero ? "ZERO" : "NULL");
        io_store_character(&v[SPEC_SHARE], file->console ? "COMPAT" : io_share_names[file->share]);
        if (direct) {
            io_store_integer_value(&v[SPEC_RECL], file->record_length);
            io_store_integer_value(&v[SPEC_NEXTREC], file->next_record);
        }
        io_store_integer_value(&v[SPEC_DESC], file->stream ? _fileno(file->stream) : -1);
    } else {
        io_store_character(&v[SPEC_ACCESS], "UNDEFINED");
        io_store_character(&v[SPEC_FORM], "UNDEFINED");
        io_store_character(&v[SPEC_BLANK], "UNDEFINED");
        static const int unknown[] = { SPEC_SEQUENTIAL, SPEC_DIRECT, SPEC_FORMATTED, SPEC_UNFORMATTED,
                                       SPEC_TRANSPARENT };
        for (size_t i = 0; i < sizeof unknown / sizeof unknown[0]; i++)
            io_store_character(&v[unknown[i]], "UNKNOWN");
        io_store_integer_value(&v[SPEC_DESC], -1);
    }
    /* Freed last, because known_name may point to the same string. */
    free(name);
}

/* The positioning statements act on files connected for sequential
   access; on the console and on units that are not connected they do
   nothing. */
static io_file *positioned_file(int32_t number)
{
    int unit = io_check_unit(number);
    io_stmt.unit = unit;
    io_file *file = io_units[unit];
    /* NULL tells the caller that there is nothing to do and is not an error. */
    if (!file || file->console) return NULL;
    if (file->access == IO_DIRECT) io_fail(IO_ERR_REPOSITION);
    io_finish_line(file);
    /* C requires a flush or a repositioning between writing and reading on one stream, and
       BACKSPACE reads the file next. */
    if (file->last_was_write) fflush(file->stream);
    return file;
}

/* The start of the line that ends just before the position. */
static int64_t previous_line_start(io_file *file, int64_t position)
{
    char block[4096];
    int64_t end = position;
    /* The newline directly before the position ends the line being sought, so it is passed over
       once. In "AB\nCD\n" at position 6 the newline at offset 5 is skipped and the one at offset 2
       gives the result 3. */
    int skipped_line_end = 0;
    while (end > 0) {
        int64_t start = end > (int64_t)sizeof block ? end - (int64_t)sizeof block : 0;
        size_t count = (size_t)(end - start);
        /* Each block is sought anew, as reading moves forward while the search goes back through
           the file. */
        if (!io_seek(file, start) || fread(block, 1, count, file->stream) != count) io_fail(IO_ERR_SYSTEM);
        for (size_t i = count; i > 0; i--) {
            if (block[i - 1] != '\n') continue;
            if (!skipped_line_end && start + (int64_t)i == position) {
                skipped_line_end = 1;
                continue;
            }
            return start + (int64_t)i;
        }
        end = start;
    }
    /* No earlier newline was found, so the line is the first of the file. */
    return 0;
}

void io_do_backspace(int32_t number)
{
    io_file *file = positioned_file(number);
    if (!file) return;
    file->data_may_follow = 1;
    /* Directly after ENDFILE only the end-of-file mark is stepped over: the flag is cleared and
       the position stays. This comes before the TRANSPARENT test, so such a file allows it too. */
    if (file->after_endfile) {
        file->after_endfile = 0;
        return;
    }
    if (file->access == IO_TRANSPARENT) io_fail(IO_ERR_REPOSITION);
    int64_t position = io_tell(file), target = 0;
    if (position <= 0) return;
    if (file->formatted) {
        target = previous_line_start(file, position);
    } else {
        /* An unformatted record carries its length in 4 bytes before and after the data, so the
           trailing copy leads back to the start. At position 28 with length 20 the target is 28 -
           8 - 20 = 0. A length that would reach back beyond the file start is a bad record. */
        uint32_t length;
        if (position < 8 || !io_seek(file, position - 4) || fread(&length, 1, 4, file->stream) != 4 ||
            (int64_t)length + 8 > position)
            io_fail(IO_ERR_BAD_RECORD);
        target = position - 8 - (int64_t)length;
    }
    file->last_was_write = 0;
    if (!io_seek(file, target)) io_fail(IO_ERR_SYSTEM);
}

/* ENDFILE: the file ends at the current position. */
void io_do_endfile(int32_t number)
{
    io_file *file = positioned_file(number);
    /* A second ENDFILE in a row does nothing. */
    if (!file || file->after_endfile) return;
    if (file->read_only) io_fail(IO_ERR_READ_ONLY);
    if (!io_truncate_here(file)) io_fail(IO_ERR_SYSTEM);
    file->data_may_follow = 0;
    file->after_endfile = 1;
}

void io_do_rewind(int32_t number)
{
    io_file *file = positioned_file(number);
    if (!file) return;
    /* Cleared only now, because positioned_file needs the flag to decide whether to flush. */
    file->last_was_write = 0;
    file->after_endfile = 0;
    file->data_may_follow = 1;
    if (!io_seek(file, 0)) io_fail(IO_ERR_SYSTEM);
}
