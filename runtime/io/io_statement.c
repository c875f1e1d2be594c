/* Input/output statements: the initiation call with its control list, the
   completion calls, and what happens when a statement fails. */
#include <stdlib.h>
#include <string.h>

#include "brenlibc_internal.h"
#include "io_internal.h"

enum io_routine {
    ROUTINE_RSU1 = 1, ROUTINE_RSF1, ROUTINE_RDU1, ROUTINE_RDF1, ROUTINE_RNML,
    ROUTINE_WSU1, ROUTINE_WSF1, ROUTINE_WDU1, ROUTINE_WDF1, ROUTINE_WNML,
    ROUTINE_BACK, ROUTINE_CLOS, ROUTINE_ENDF, ROUTINE_INQR, ROUTINE_OPEN, ROUTINE_RWIN
};

io_statement io_stmt;
struct io_caller_state rt_io_caller, rt_io_entry;

static const char *const error_texts[IO_ERR_COUNT] = {
    [IO_ERR_UNIT_RANGE] = "Unit number out of range (0 to 150)",
    [IO_ERR_FILE_NOT_FOUND] = "File not found",
    [IO_ERR_FILE_EXISTS] = "File already exists",
    [IO_ERR_ACCESS_DENIED] = "File access denied",
    [IO_ERR_CANNOT_OPEN] = "File cannot be opened",
    [IO_ERR_FILE_NAME] = "Invalid file name",
    [IO_ERR_SPECIFIER] = "Invalid specifier value",
    [IO_ERR_FILE_CONNECTED] = "File already connected to another unit",
    [IO_ERR_NOT_CONNECTED] = "Unit not connected for direct access",
    [IO_ERR_FORM_MISMATCH] = "Formatted and unformatted input/output mixed on one unit",
    [IO_ERR_ACCESS_MISMATCH] = "Direct and sequential access mixed on one unit",
    [IO_ERR_RECORD_NUMBER] = "Record number must be greater than 0",
    [IO_ERR_NO_RECORD] = "Record does not exist",
    [IO_ERR_RECORD_TOO_LONG] = "Output record too long",
    [IO_ERR_RECORD_TOO_SHORT] = "Input record too short",
    [IO_ERR_NUMERIC_INPUT] = "Invalid character in numeric input",
    [IO_ERR_INTEGER_OVERFLOW] = "Integer input out of range",
    [IO_ERR_REAL_RANGE] = "Real input out of range",
    [IO_ERR_LOGICAL_INPUT] = "Invalid logical input",
    [IO_ERR_FORMAT] = "Invalid format",
    [IO_ERR_EDIT_TYPE] = "Edit descriptor does not suit the item's type",
    [IO_ERR_NO_DATA_EDIT] = "Format has no edit descriptor for the list items",
    [IO_ERR_LIST_INPUT] = "Invalid list-directed input",
    [IO_ERR_NAMELIST_INPUT] = "Invalid NAMELIST input",
    [IO_ERR_READ_ONLY] = "Write to a file opened for reading only",
    [IO_ERR_REPOSITION] = "File cannot be positioned so",
    [IO_ERR_SYSTEM] = "File read or write failed",
    [IO_ERR_RECURSIVE] = "Input/output statement started inside another",
    [IO_ERR_UNSUPPORTED] = "Not supported by this library",
    [IO_ERR_BAD_RECORD] = "Unformatted record damaged",
    [IO_ERR_NO_STATEMENT] = "Input/output transfer without a statement in progress",
    [IO_ERR_AFTER_ENDFILE] = "Write after the end of the file (use REWIND or BACKSPACE)",
};

const char *io_error_text(int error)
{
    if (error == IO_END_OF_FILE) return "End of file";
    if (error > 0 && error < IO_ERR_COUNT && error_texts[error]) return error_texts[error];
    return "Input/output error";
}

void *io_grow(void *block, size_t *capacity, size_t needed, size_t element)
{
    if (needed <= *capacity) return block;
    size_t wanted = *capacity ? *capacity : 256;
    while (wanted < needed) wanted *= 2;
    void *grown = realloc(block, wanted * element);
    if (!grown) rt_runtime_error("Out of storage for input/output buffers");
    *capacity = wanted;
    return grown;
}

/* Values of the control list. Integers come at their own size; a CHARACTER
   value's length is the hidden length that follows the addresses. */
int32_t io_value_integer(const struct io_value *value)
{
    switch (value->type) {
    case IO_INT1: return *(const int8_t *)value->address;
    case IO_INT2: return *(const int16_t *)value->address;
    default: return *(const int32_t *)value->address;
    }
}

void io_store_integer_value(const struct io_value *target, int32_t number)
{
    if (target->present) io_store_integer(target->type, target->address, number);
}

void io_store_logical_value(const struct io_value *target, int truth)
{
    if (!target->present) return;
    switch (target->type) {
    case IO_LOG1: case IO_INT1: *(int8_t *)target->address = (int8_t)truth; break;
    case IO_LOG2: case IO_INT2: *(int16_t *)target->address = (int16_t)truth; break;
    default: *(int32_t *)target->address = truth;
    }
}

void io_store_character(const struct io_value *target, const char *text)
{
    if (!target->present || target->type != IO_CHAR) return;
    size_t length = strlen(text), room = (size_t)target->length;
    char *out = target->address;
    for (size_t i = 0; i < room; i++) out[i] = i < length ? text[i] : ' ';
}

size_t io_trimmed_length(const char *text, size_t length)
{
    while (length > 0 && text[length - 1] == ' ') length--;
    return length;
}

/* A specifier's character value equals the word, without regard to case
   and trailing blanks. */
int io_equal_word(const char *text, size_t length, const char *word)
{
    length = io_trimmed_length(text, length);
    size_t start = 0;
    while (start < length && text[start] == ' ') start++;
    size_t word_length = strlen(word);
    if (length - start != word_length) return 0;
    for (size_t i = 0; i < word_length; i++) {
        char c = text[start + i];
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
        if (c != word[i]) return 0;
    }
    return 1;
}

static __attribute__((noreturn)) void malformed_call(const char *what)
{
    char text[160];
    snprintf(text, sizeof text, "Malformed input/output call: %s", what);
    rt_runtime_error(text);
}

/* The compiler's own type numbers (1 INTEGER*1, 2 INTEGER*2, 3 INTEGER*4)
   stand in the code words of array counts and ASSIGNed formats. */
static int compiler_integer_type(int type_code)
{
    return type_code == 1 ? IO_INT1 : type_code == 2 ? IO_INT2 : IO_INT4;
}

/* Decodes the pairs of code word and value behind the count word, finds
   the hidden CHARACTER lengths behind all addresses, and works out the
   statement's stack pointer before the arguments were pushed. In checking
   mode a NOP and a jump over the check bytes follow the CALL, and one check
   word per argument lies above the lengths. */
static void decode_control_list(struct io_specifiers *specifiers)
{
    uint32_t *entry_sp = (uint32_t *)rt_io_caller.entry_sp;
    const unsigned char *return_address = (const unsigned char *)entry_sp[0];
    uint32_t *args = entry_sp + 1;
    int count = *(const int16_t *)args[0];
    if (count < 0 || count % 2 != 0 || count > 2 * SPEC_CODE_LIMIT + 4)
        malformed_call("bad count of control-list operands");
    uint32_t *lengths = args + 1 + count;
    int length_words = 0;
    memset(specifiers, 0, sizeof *specifiers);
    for (int i = 0; i < count; i += 2) {
        unsigned code_word = *(const uint16_t *)args[1 + i];
        int code = code_word & 0xFF;
        int type = (code_word >> 8) & 0x7F;
        if (code == 0 || code >= SPEC_CODE_LIMIT) malformed_call("unknown specifier code");
        struct io_value *value = &specifiers->v[code];
        value->present = 1;
        value->address = (void *)args[2 + i];
        if (code == SPEC_INTERNAL_RECORDS || code == SPEC_FORMAT_ELEMENTS) {
            value->type = compiler_integer_type(type);
        } else if (code == SPEC_FORMAT_ASSIGNED) {
            value->type = IO_INT4;
        } else {
            value->type = type;
            if (type == IO_CHAR) value->length = (int32_t)lengths[length_words++];
        }
    }
    int words = 1 + count + length_words;
    if (return_address[0] == 0x90) words += 1 + count;
    rt_io_caller.resume_sp = (uint32_t)(args + words);
}

void io_statement_reset(void)
{
    io_format_end(&io_stmt.format);
    io_stmt.active = 0;
    io_stmt.dead = 0;
    io_stmt.completion_due = 0;
    io_stmt.err_label = io_stmt.end_label = io_stmt.continue_label = NULL;
    io_stmt.iostat = NULL;
    io_stmt.file = NULL;
    io_stmt.internal = NULL;
    io_stmt.list_repeat = 0;
    io_stmt.list_slash = 0;
    io_stmt.list_after_value = 0;
    io_stmt.list_started = 0;
}

static void describe_place(char *text, size_t size)
{
    size_t used = strlen(text);
    if (io_stmt.internal) {
        snprintf(text + used, size - used, " (internal file)");
    } else if (io_stmt.unit >= 0) {
        io_file *file = io_stmt.file ? io_stmt.file : io_unit_connection(io_stmt.unit);
        if (file && file->name)
            snprintf(text + used, size - used, " (unit %d, file %s)", io_stmt.unit, file->name);
        else
            snprintf(text + used, size - used, " (unit %d)", io_stmt.unit);
    }
}

/* A failure without ERR=, END= or IOSTAT=: what the statement wrote so far
   goes out, every unit is flushed, and the run ends with the text. */
static __attribute__((noreturn)) void fatal(int error, const char *detail)
{
    char text[600];
    snprintf(text, sizeof text, "%s%s%s", io_error_text(error), detail ? ": " : "",
             detail ? detail : "");
    describe_place(text, sizeof text);
    if (io_stmt.active && !io_stmt.reading && io_stmt.record_started && io_stmt.file &&
        !io_stmt.direct && io_stmt.form != IO_FORM_UNFORMATTED) {
        io_stmt.record_started = 0; /* once only, should the write itself fail */
        io_write_line(io_stmt.file, io_stmt.record, io_stmt.length, 1);
    }
    io_statement_reset();
    io_units_flush();
    rt_runtime_error(text);
}

/* Ends the statement on an error or end-of-file condition: IOSTAT= gets
   the value; the program goes on at END= (end of file) or ERR=, or behind
   the statement when only IOSTAT= was given. With IOSTAT= but no label that
   fits, the statement is ended here and its remaining transfers do nothing.
   Without either the run ends. */
void io_fail_text(int error, const char *detail)
{
    if (!io_stmt.active) fatal(error, detail);
    void *label = error == IO_END_OF_FILE ? io_stmt.end_label : io_stmt.err_label;
    int has_iostat = io_stmt.iostat != NULL;
    if (has_iostat) {
        struct io_value target = { 1, io_stmt.iostat_type, io_stmt.iostat, 0 };
        io_store_integer_value(&target, error);
        if (!label) label = io_stmt.continue_label;
    }
    if (label) {
        io_statement_reset();
        rt_io_resume(&rt_io_caller, label);
    }
    if (!has_iostat) fatal(error, detail);
    io_stmt.dead = 1;
    struct io_caller_state back = rt_io_entry;
    back.resume_sp = back.entry_sp + 4;
    rt_io_resume(&back, *(void **)rt_io_entry.entry_sp);
}

void io_fail(int error) { io_fail_text(error, NULL); }

/* The format of a data transfer statement, from whichever form the
   control list gives it in. */
static void begin_format(const struct io_specifiers *specifiers)
{
    const struct io_value *label = &specifiers->v[SPEC_FMT];
    const struct io_value *assigned = &specifiers->v[SPEC_FORMAT_ASSIGNED];
    const struct io_value *text = &specifiers->v[SPEC_FORMAT_TEXT];
    const struct io_value *array = &specifiers->v[SPEC_FORMAT_ARRAY];
    const struct io_value *elements = &specifiers->v[SPEC_FORMAT_ELEMENTS];
    if (label->present || assigned->present) {
        const void *address = label->present ? label->address
                                             : (const void *)*(const uint32_t *)assigned->address;
        const uint16_t *words = io_format_words_at(address);
        if (!words) io_fail_text(IO_ERR_FORMAT, "not the address of a FORMAT");
        io_format_begin(&io_stmt.format, words, NULL);
        return;
    }
    const struct io_value *source = text->present ? text : array;
    size_t length = source->type == IO_CHAR ? (size_t)source->length : io_type_size(source->type);
    if (elements->present) {
        int32_t count = io_value_integer(elements);
        if (count < 0) count = 0;
        length *= (size_t)count;
    }
    uint16_t *words = io_translate_format(source->address, length);
    io_format_begin(&io_stmt.format, words, words);
}

static int has_format(const struct io_specifiers *specifiers)
{
    return specifiers->v[SPEC_FMT].present || specifiers->v[SPEC_FORMAT_ASSIGNED].present ||
           specifiers->v[SPEC_FORMAT_TEXT].present || specifiers->v[SPEC_FORMAT_ARRAY].present;
}

/* The internal file of a READ or WRITE, or the buffer of ENCODE and DECODE:
   records of one length laid end to end. */
static void begin_internal(const struct io_specifiers *specifiers)
{
    const struct io_value *file = specifiers->v[SPEC_INTERNAL].present ? &specifiers->v[SPEC_INTERNAL]
                                                                 : &specifiers->v[SPEC_ENCODE_BUFFER];
    io_stmt.unit = -1;
    io_stmt.internal = file->address;
    io_stmt.internal_record = 0;
    if (specifiers->v[SPEC_CODE_COUNT_ENCODE].present) {
        int32_t count = io_value_integer(&specifiers->v[SPEC_CODE_COUNT_ENCODE]);
        if (count <= 0 || (file->type == IO_CHAR && count > file->length))
            io_fail_text(IO_ERR_SPECIFIER, "ENCODE/DECODE character count");
        io_stmt.internal_length = count;
        io_stmt.internal_records = 1;
    } else {
        io_stmt.internal_length = file->length;
        io_stmt.internal_records = specifiers->v[SPEC_INTERNAL_RECORDS].present
                                       ? io_value_integer(&specifiers->v[SPEC_INTERNAL_RECORDS])
                                       : 1;
    }
    io_stmt.fixed_length = 1;
    io_stmt.record_limit = (size_t)io_stmt.internal_length;
}

/* The unit of an external READ or WRITE, connected on first use. */
static void begin_external(const struct io_specifiers *specifiers)
{
    int unit = io_check_unit(io_value_integer(&specifiers->v[SPEC_UNIT]));
    io_stmt.unit = unit;
    int formatted = io_stmt.form != IO_FORM_UNFORMATTED;
    io_file *file = io_unit_connection(unit);
    if (!file) {
        if (io_stmt.direct) io_fail(IO_ERR_NOT_CONNECTED);
        file = io_implicit_open(unit, formatted);
    }
    io_stmt.file = file;
    if (file->formatted != formatted) io_fail(IO_ERR_FORM_MISMATCH);
    if ((file->access == IO_DIRECT) != io_stmt.direct) io_fail(IO_ERR_ACCESS_MISMATCH);
    if (file->access == IO_TRANSPARENT && formatted) io_fail(IO_ERR_FORM_MISMATCH);
    if (!io_stmt.reading && file->read_only) io_fail(IO_ERR_READ_ONLY);
    if (io_stmt.direct) {
        io_stmt.record_number = io_value_integer(&specifiers->v[SPEC_REC]);
        if (io_stmt.record_number <= 0) io_fail(IO_ERR_RECORD_NUMBER);
        io_stmt.fixed_length = 1;
        io_stmt.record_limit = (size_t)file->record_length;
    } else {
        if (!io_stmt.reading && file->after_endfile) io_fail(IO_ERR_AFTER_ENDFILE);
        io_stmt.fixed_length = 0;
    }
}

static void begin_transfer(int routine, const struct io_specifiers *specifiers)
{
    int reading = routine <= ROUTINE_RNML;
    int kind = reading ? routine : routine - 5; /* 1 SU, 2 SF, 3 DU, 4 DF, 5 NML */
    io_stmt.reading = reading;
    io_stmt.direct = kind == 3 || kind == 4;
    if (kind == 5) io_stmt.form = IO_FORM_NAMELIST;
    else if (kind == 1 || kind == 3) io_stmt.form = IO_FORM_UNFORMATTED;
    else io_stmt.form = has_format(specifiers) ? IO_FORM_FORMATTED : IO_FORM_LIST;
    io_stmt.completion_due = kind == 2 || kind == 4 || (!reading && kind != 5);
    io_stmt.scale = 0;
    io_stmt.sign_plus = 0;
    io_stmt.suppress_line_end = 0;
    io_stmt.record_started = 0;
    io_stmt.length = io_stmt.pos = 0;

    int internal = specifiers->v[SPEC_INTERNAL].present || specifiers->v[SPEC_ENCODE_BUFFER].present;
    if (internal) {
        if (io_stmt.form == IO_FORM_UNFORMATTED || io_stmt.form == IO_FORM_NAMELIST || io_stmt.direct)
            malformed_call("internal file with unformatted, NAMELIST or direct access");
        begin_internal(specifiers);
    } else {
        if (!specifiers->v[SPEC_UNIT].present) malformed_call("no unit");
        begin_external(specifiers);
    }
    io_stmt.blank_zero = io_stmt.file ? io_stmt.file->blank_zero : 0;

    switch (io_stmt.form) {
    case IO_FORM_FORMATTED:
        begin_format(specifiers);
        /* fall through */
    case IO_FORM_LIST:
        if (reading) io_record_next_input();
        else io_record_begin_output();
        break;
    case IO_FORM_UNFORMATTED:
        io_stmt.data_length = io_stmt.data_pos = 0;
        if (reading) io_unformatted_read_record();
        break;
    case IO_FORM_NAMELIST:
        if (!specifiers->v[SPEC_NML].present) malformed_call("NAMELIST statement without a group");
        if (reading) io_namelist_read(specifiers->v[SPEC_NML].address);
        else io_namelist_write(specifiers->v[SPEC_NML].address);
        io_statement_reset();
        break;
    }
}

/* Called by the initiation stubs with the routine's number; the caller's
   registers are in rt_io_caller. */
void rt_io_initiate(int routine)
{
    struct io_specifiers specifiers;
    io_ensure_started();
    decode_control_list(&specifiers);
    int nested = io_stmt.active && io_stmt.completion_due && !io_stmt.dead;
    io_statement_reset();
    io_stmt.active = 1;
    io_stmt.unit = -1;
    io_stmt.err_label = specifiers.v[SPEC_ERR].present ? specifiers.v[SPEC_ERR].address : NULL;
    io_stmt.end_label = specifiers.v[SPEC_END].present ? specifiers.v[SPEC_END].address : NULL;
    io_stmt.continue_label = specifiers.v[SPEC_CONTINUE].present ? specifiers.v[SPEC_CONTINUE].address : NULL;
    if (specifiers.v[SPEC_IOSTAT].present) {
        io_stmt.iostat = specifiers.v[SPEC_IOSTAT].address;
        io_stmt.iostat_type = specifiers.v[SPEC_IOSTAT].type;
        io_store_integer_value(&specifiers.v[SPEC_IOSTAT], 0);
    }
    if (nested) io_fail(IO_ERR_RECURSIVE);
    if (specifiers.v[SPEC_DRIVER].present) io_fail_text(IO_ERR_UNSUPPORTED, "DRIVER=");

    if (routine < 1 || routine > ROUTINE_RWIN) malformed_call("unknown routine");
    if (routine <= ROUTINE_WNML) {
        begin_transfer(routine, &specifiers);
        return;
    }
    if (routine != ROUTINE_INQR && !specifiers.v[SPEC_UNIT].present) malformed_call("no unit");
    switch (routine) {
    case ROUTINE_OPEN: io_do_open(&specifiers); break;
    case ROUTINE_CLOS: io_do_close(&specifiers); break;
    case ROUTINE_INQR: io_do_inquire(&specifiers); break;
    case ROUTINE_BACK: io_do_backspace(io_value_integer(&specifiers.v[SPEC_UNIT])); break;
    case ROUTINE_ENDF: io_do_endfile(io_value_integer(&specifiers.v[SPEC_UNIT])); break;
    case ROUTINE_RWIN: io_do_rewind(io_value_integer(&specifiers.v[SPEC_UNIT])); break;
    }
    io_statement_reset();
}

/* A transfer or completion call belongs to the statement in progress. */
int io_transfer_allowed(void)
{
    if (!io_stmt.active) {
        io_stmt.unit = -1;
        fatal(IO_ERR_NO_STATEMENT, NULL);
    }
    return !io_stmt.dead;
}

/* WSF2#: the end of a formatted or list-directed READ or WRITE: the rest
   of the format up to its next data edit descriptor or colon runs, and the
   last output record is written. */
void io_wsf2(void)
{
    if (!io_transfer_allowed()) {
        io_statement_reset();
        return;
    }
    if (io_stmt.form == IO_FORM_FORMATTED) io_format_finish();
    if (!io_stmt.reading) io_record_end_output();
    io_statement_reset();
}

/* WSU2#, WDU2#: the end of an unformatted WRITE: the record is written. */
void io_wsu2(void)
{
    if (io_transfer_allowed()) io_unformatted_write_record();
    io_statement_reset();
}

void io_wdu2(void) { io_wsu2(); }

/* RTF# and BED#I are named by compiled code that takes a format from a
   character expression. Translating such formats is always part of this
   library, so they have nothing to do; they exist so that the names link. */
void rt_rtf(void) {}
void rt_bed_i(void) {}
