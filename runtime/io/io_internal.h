/* The input/output system's own declarations, shared by its source files.

   A statement runs as compiled code calls it: one initiation call that
   carries the control list, one transfer call per list item, and for most
   forms one completion call. The state of the statement in progress lives in
   one io_statement; the files behind the unit numbers are io_file records.
   An error either continues the program at the statement's ERR=, END= or
   IOSTAT= label (io_fail never returns) or ends the run with its text. */
#ifndef IO_INTERNAL_H
#define IO_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#define IO_UNIT_COUNT 151 /* units 0 to 150 */

/* Type codes of items, specifier values and NAMELIST members. */
enum io_type {
    IO_INT2 = 1, IO_INT4 = 2, IO_REAL4 = 3, IO_REAL8 = 4, IO_COMPLEX8 = 5,
    IO_COMPLEX16 = 6, IO_LOG2 = 7, IO_LOG4 = 8, IO_CHAR = 9, IO_INT1 = 10,
    IO_LOG1 = 11
};

/* IOSTAT values: 0 success, -1 end of file, positive errors. The numbers
   are what programs see; the README lists them. */
enum io_error {
    IO_OK = 0,
    IO_END_OF_FILE = -1,
    IO_ERR_UNIT_RANGE = 1,
    IO_ERR_FILE_NOT_FOUND = 2,
    IO_ERR_FILE_EXISTS = 3,
    IO_ERR_ACCESS_DENIED = 4,
    IO_ERR_CANNOT_OPEN = 5,
    IO_ERR_FILE_NAME = 6,
    IO_ERR_SPECIFIER = 7,
    IO_ERR_FILE_CONNECTED = 8,
    IO_ERR_NOT_CONNECTED = 9,
    IO_ERR_FORM_MISMATCH = 10,
    IO_ERR_ACCESS_MISMATCH = 11,
    IO_ERR_RECORD_NUMBER = 12,
    IO_ERR_NO_RECORD = 13,
    IO_ERR_RECORD_TOO_LONG = 14,
    IO_ERR_RECORD_TOO_SHORT = 15,
    IO_ERR_NUMERIC_INPUT = 16,
    IO_ERR_INTEGER_OVERFLOW = 17,
    IO_ERR_REAL_RANGE = 18,
    IO_ERR_LOGICAL_INPUT = 19,
    IO_ERR_FORMAT = 20,
    IO_ERR_EDIT_TYPE = 21,
    IO_ERR_NO_DATA_EDIT = 22,
    IO_ERR_LIST_INPUT = 23,
    IO_ERR_NAMELIST_INPUT = 24,
    IO_ERR_READ_ONLY = 25,
    IO_ERR_REPOSITION = 26,
    IO_ERR_SYSTEM = 27,
    IO_ERR_RECURSIVE = 28,
    IO_ERR_UNSUPPORTED = 29,
    IO_ERR_BAD_RECORD = 30,
    IO_ERR_NO_STATEMENT = 31,
    IO_ERR_AFTER_ENDFILE = 32,
    IO_ERR_COUNT = 33
};

enum io_access { IO_SEQUENTIAL, IO_DIRECT, IO_TRANSPARENT };
enum io_open_status { OPEN_OLD, OPEN_NEW, OPEN_SCRATCH, OPEN_UNKNOWN, OPEN_REPLACE };

/* A connection of a unit. Console units read standard input and write
   standard output, each stream shared by all of them. */
typedef struct io_file {
    FILE *stream;          /* NULL for the console */
    char *name;            /* as given, trailing blanks removed; NULL for the console */
    char *full_name;       /* the full path, to find a file's unit */
    int console;
    int formatted;
    enum io_access access;
    int32_t record_length; /* direct access: bytes per record */
    int blank_zero;        /* BLANK='ZERO' */
    int scratch;
    int read_only;
    int printer;           /* first character of each record is carriage control */
    int share;             /* share mode index, see io_share_names */
    int name_slot;         /* entry of the monitor's file-name table */
    /* position */
    int last_was_write;    /* the stream's last transfer was a write */
    int data_may_follow;   /* a sequential write must first cut the file here */
    int after_endfile;     /* positioned after the end of the file */
    int line_open;         /* printer files: the last line still lacks its end */
    int32_t next_record;   /* direct access: NEXTREC */
} io_file;

/* One edit descriptor of a format as the walker hands it out. */
typedef struct io_edit {
    int code;           /* item code of the encoded format */
    int width, digits, exponent_digits, min_digits;
    int has_width, has_digits, has_exponent, has_min;
} io_edit;

enum io_format_code {
    FC_A = 1, FC_BN = 2, FC_BZ = 3, FC_D = 4, FC_E = 5, FC_F = 6, FC_G = 7,
    FC_TEXT = 8, FC_I = 9, FC_SLASH = 10, FC_COLON = 11, FC_L = 12,
    FC_BINARY = 14, FC_OCTAL = 15, FC_P = 16, FC_SS = 17, FC_SP = 18, FC_S = 19,
    FC_T = 20, FC_TL = 21, FC_TR = 22, FC_END = 23, FC_X = 24, FC_OPEN = 25,
    FC_CLOSE = 26, FC_B_TEXT = 27, FC_DOLLAR = 28, FC_HEX = 29, FC_ITU = 30,
    FC_ITL = 31, FC_ITC = 32
};

/* Where the format walker stands in an encoded format. */
typedef struct io_format_walker {
    const uint16_t *words;
    int pc;                 /* index of the next item */
    int repeat_left;        /* further uses of the current data descriptor */
    io_edit current;
    int depth;
    int group_start[32];    /* index of each open group's ( item */
    int group_left[32];     /* repeats still to run of each open group */
    int data_seen;          /* a data descriptor was met since the last reversion */
    uint16_t *owned;        /* a format translated from text, freed at the end */
} io_format_walker;

enum io_form { IO_FORM_FORMATTED, IO_FORM_LIST, IO_FORM_UNFORMATTED, IO_FORM_NAMELIST };

/* The statement in progress. */
typedef struct io_statement {
    int active;             /* a statement that still expects transfers or completion */
    int dead;               /* failed with IOSTAT=: its remaining calls do nothing */
    int completion_due;     /* the statement ends with a completion call */
    int reading;
    enum io_form form;
    int direct;
    int unit;               /* -1 for an internal file */
    io_file *file;
    /* internal file, ENCODE and DECODE */
    char *internal;
    int32_t internal_length;
    int32_t internal_records;
    int32_t internal_record;
    /* the current formatted record */
    char *record;
    size_t record_capacity;
    size_t length;          /* input: record length; output: characters so far */
    size_t pos;             /* the column of the next character, from 0 */
    int fixed_length;       /* records have exactly record_limit characters */
    size_t record_limit;
    int record_started;     /* output: the current record holds output */
    int suppress_line_end;  /* output: $ editing */
    /* formatted editing state */
    io_format_walker format;
    int scale;
    int blank_zero;
    int sign_plus;
    /* unformatted record */
    unsigned char *data;
    size_t data_capacity, data_length, data_pos;
    /* direct access */
    int32_t record_number;
    /* list-directed input */
    int list_repeat;        /* values left of the current r*c */
    int list_null;          /* the repeated value is null */
    char *list_value;       /* the repeated value's text */
    size_t list_value_capacity;
    size_t list_value_length;
    int list_value_quoted;  /* plain, quoted or complex: enum in io_list_directed.c */
    int list_slash;         /* a slash ended the input */
    int list_after_value;   /* a value was read and its separator not yet */
    int list_started;       /* output: the current record holds a value */
    /* labels and IOSTAT= */
    void *err_label, *end_label, *continue_label;
    void *iostat;
    int iostat_type;
} io_statement;

extern io_statement io_stmt;

/* The caller's registers at the initiation call, kept by the entry stubs;
   resume_sp is the stack pointer of the statement before its arguments were
   pushed. */
struct io_caller_state {
    uint32_t ebx, esi, edi, ebp, entry_sp, resume_sp;
};
extern struct io_caller_state rt_io_caller; /* at the initiation call */
extern struct io_caller_state rt_io_entry;  /* at the latest entry of any kind */
__attribute__((noreturn)) void rt_io_resume(const struct io_caller_state *state, void *label);

/* io_statement.c */
__attribute__((noreturn)) void io_fail(int error);
__attribute__((noreturn)) void io_fail_text(int error, const char *detail);
const char *io_error_text(int error);
void io_ensure_started(void);
void io_statement_reset(void);
int io_transfer_allowed(void);
void *io_grow(void *block, size_t *capacity, size_t needed, size_t element);

/* io_units.c */
extern io_file *io_units[IO_UNIT_COUNT];
void io_units_flush(void);
void io_units_close_all(void);
io_file *io_console_file(void);
io_file *io_unit_connection(int unit);
int io_check_unit(int32_t unit);
io_file *io_implicit_open(int unit, int formatted);
int io_connect(int unit, io_file *file);
void io_disconnect(int unit, int keep);
io_file *io_open_file(const char *name, int status, int read_only, int share, int *error);
void io_file_free(io_file *file);
int io_unit_of_name(const char *name);
char *io_default_name(int unit);
void io_prepare_write(io_file *file);
void io_prepare_read(io_file *file);
int io_read_line(io_file *file, char **buffer, size_t *capacity, size_t *length);
void io_write_line(io_file *file, const char *text, size_t length, int line_end);
void io_finish_line(io_file *file);
int io_seek(io_file *file, int64_t offset);
int64_t io_tell(io_file *file);
int io_truncate_here(io_file *file);
int io_read_direct_record(io_file *file, int32_t number, char *buffer);
void io_write_direct_record(io_file *file, int32_t number, const char *data);
size_t io_read_bytes(io_file *file, void *buffer, size_t count);
void io_write_bytes(io_file *file, const void *data, size_t count);

/* io_system.c */
void io_update_monitor_word(int unit);
void io_release_name_slot(io_file *file);
extern const char *const io_share_names[];
int io_share_index(const char *value, size_t length);

/* io_format.c */
const uint16_t *io_format_words_at(const void *address);
uint16_t *io_translate_format(const char *text, size_t length);
void io_format_begin(io_format_walker *walker, const uint16_t *words, uint16_t *owned);
void io_format_end(io_format_walker *walker);
const io_edit *io_format_next_data(void);
void io_format_finish(void);

/* io_records.c: formatted records */
void io_record_begin_output(void);
void io_record_put(const char *text, size_t length);
void io_record_put_blanks(size_t count);
void io_record_end_output(void);
void io_record_next_input(void);
int io_record_try_next_input(void);
const char *io_record_field(size_t width);

/* io_decimal.c: exact decimal digits of a double */
#define IO_DECIMAL_DIGITS 1100
typedef struct io_decimal {
    int exponent;  /* value = 0.d1 d2 ... x 10^exponent */
    int count;     /* digits held; those behind them are zero */
    char digits[IO_DECIMAL_DIGITS];
} io_decimal;
void io_decimal_significant(double value, int count, io_decimal *out);
void io_decimal_fixed(double value, int fraction_digits, io_decimal *out);

/* io_edit_output.c */
void io_edit_output(const io_edit *edit, int type, const void *value, int32_t length);
size_t io_format_integer(char *out, int64_t value);
size_t io_format_real_list(char *out, double value, int significant);

/* io_edit_input.c */
void io_edit_input(const io_edit *edit, int type, void *value, int32_t length);
int io_parse_integer(const char *text, size_t length, int blank_zero, int64_t *out);
int io_parse_real(const char *text, size_t length, int digits, int scale, int blank_zero,
                  int type, double *out);
int io_store_integer(int type, void *value, int64_t number);
int io_store_real(int type, void *value, double number);
int io_parse_logical(const char *text, size_t length, int *out);

/* io_list_directed.c */
enum { IO_LIST_VALUE, IO_LIST_NULL, IO_LIST_END };
void io_list_output(int type, const void *value, int32_t length);
void io_list_input(int type, void *value, int32_t length);
int io_list_next(void);
void io_list_assign(int type, void *target, int32_t length);
size_t io_list_value_text(int type, const void *value, char *out);

/* io_namelist.c */
void io_namelist_write(const unsigned char *descriptor);
void io_namelist_read(const unsigned char *descriptor);

/* io_transfer.c */
size_t io_type_size(int type);
void io_unformatted_read_record(void);
void io_unformatted_write_record(void);

/* io_auxiliary.c: OPEN, CLOSE, INQUIRE and the positioning statements */
struct io_specifiers;
void io_do_open(const struct io_specifiers *specifiers);
void io_do_close(const struct io_specifiers *specifiers);
void io_do_inquire(const struct io_specifiers *specifiers);
void io_do_backspace(int32_t unit);
void io_do_endfile(int32_t unit);
void io_do_rewind(int32_t unit);

/* The control list of one initiation call, decoded. */
struct io_value {
    int present;
    int type;          /* io_type of the value */
    void *address;
    int32_t length;    /* CHARACTER values */
};

enum io_specifier_code {
    SPEC_ACCESS = 1, SPEC_BLANK = 2, SPEC_DIRECT = 3, SPEC_END = 4, SPEC_ERR = 5,
    SPEC_EXIST = 6, SPEC_FILE = 7, SPEC_FMT = 8, SPEC_FORM = 9, SPEC_FORMATTED = 10,
    SPEC_IOSTAT = 11, SPEC_NAME = 12, SPEC_NAMED = 13, SPEC_NEXTREC = 14,
    SPEC_NUMBER = 15, SPEC_OPENED = 16, SPEC_REC = 17, SPEC_RECL = 18,
    SPEC_SEQUENTIAL = 19, SPEC_STATUS = 20, SPEC_UNFORMATTED = 21, SPEC_UNIT = 22,
    SPEC_FILETYPE = 23, SPEC_DESC = 24, SPEC_RENAME = 25, SPEC_ANSI = 26,
    SPEC_INTERNAL = 27, SPEC_CONTINUE = 28, SPEC_CODE_COUNT_ENCODE = 30,
    SPEC_FORMAT_TEXT = 31, SPEC_FORMAT_ARRAY = 32, SPEC_ENCODE_BUFFER = 33,
    SPEC_INTERNAL_RECORDS = 34, SPEC_FORMAT_ELEMENTS = 35, SPEC_FORMAT_ASSIGNED = 36,
    SPEC_DRIVER = 37, SPEC_NML = 41, SPEC_TRANSPARENT = 42, SPEC_SHARE = 43,
    SPEC_CODE_LIMIT = 44
};

struct io_specifiers {
    struct io_value v[SPEC_CODE_LIMIT];
};

int32_t io_value_integer(const struct io_value *value);
void io_store_character(const struct io_value *target, const char *text);
void io_store_logical_value(const struct io_value *target, int truth);
void io_store_integer_value(const struct io_value *target, int32_t number);
size_t io_trimmed_length(const char *text, size_t length);
int io_equal_word(const char *text, size_t length, const char *word);

#endif
