/* Building and running input/output statements as compiled code does. */
#include "io_calls.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Collects one Fortran input/output statement as a list of calls with their argument words, then
   hands the list to run_calls. statement() clears the static program and reserves slot 0 for the
   initiation call; the spec functions gather control pairs, the transfer functions and complete()
   append calls, and run() turns the pairs into the words of slot 0 last of all. Arguments are
   32-bit words, many of them addresses inside the program itself, so it must stay in place and
   unchanged until run() returns. */
struct call {
    io_entry *entry;
    int words;
    const uint32_t *word;
    int checking;
};

extern int run_calls(const struct call *calls, int count);
extern void *statement_labels[3];

enum { MAX_PAIRS = 40, MAX_CALLS = 64, POOL_WORDS = 2048 };

struct io_program {
    struct call calls[MAX_CALLS];
    int call_count;
    /* the initiation call's control list */
    int16_t operand_count;
    uint16_t code_word[MAX_PAIRS];
    uint32_t value[MAX_PAIRS];
    int has_length[MAX_PAIRS];
    uint32_t length[MAX_PAIRS];
    int pairs;
    int checking;
    int32_t constant[MAX_PAIRS];
    /* argument words and constants of all calls */
    uint32_t pool[POOL_WORDS];
    int pool_used;
    int32_t counts[MAX_CALLS];
    int16_t sizes[MAX_CALLS];
};

static io_program program;

/* All statements share the one static program: a new one wipes the pairs, calls and pool of the
   last, and a pointer kept from before then refers to the new statement. */
io_program *statement(io_entry *initiation)
{
    memset(&program, 0, sizeof program);
    program.calls[0].entry = initiation;
    program.call_count = 1;
    return &program;
}

void with_checking(io_program *p) { p->checking = 1; }

/* Keeps the value pointer itself, so what it points at must last until run(). The length reaches
   the argument words only when has_length is set. */
void spec_raw(io_program *p, unsigned code_word, const void *value, int has_length, int32_t length)
{
    int i = p->pairs++;
    p->code_word[i] = (uint16_t)code_word;
    p->value[i] = (uint32_t)value;
    p->has_length[i] = has_length;
    p->length[i] = (uint32_t)length;
}

void spec_int(io_program *p, int code, int32_t value)
{
    /* The constant takes the index of the pair that spec_raw is about to add, so it is stored
       before pairs moves on. For C_UNIT the code word is 0x8000 | 2 << 8 | 22, that is 0x8216. */
    p->constant[p->pairs] = value;
    spec_raw(p, 0x8000 | T_INT4 << 8 | code, &p->constant[p->pairs], 0, 0);
}

void spec_variable(io_program *p, int code, int type, void *variable)
{
    spec_raw(p, (unsigned)(type << 8 | code), variable, type == T_CHAR, 0);
}

void spec_chars(io_program *p, int code, int type, const void *text, int32_t length)
{
    spec_raw(p, (unsigned)(type << 8 | code), text, type == T_CHAR, length);
}

void spec_text(io_program *p, int code, const char *text)
{
    spec_chars(p, code, T_CHAR, text, (int32_t)strlen(text));
}

void spec_label(io_program *p, int code, int label)
{
    /* Labels count from 1 and the array from 0, so CONTINUE_LABEL, 3, takes statement_labels[2]. */
    spec_raw(p, (unsigned)code, statement_labels[label - 1], 0, 0);
}

void spec_address(io_program *p, int code, const void *address) { spec_raw(p, (unsigned)code, address, 0, 0); }

static uint32_t *take_words(io_program *p, int count)
{
    /* Both limits are checked here, before a caller writes its words or uses call_count as an
       index. complete() asks for 0 words and so still has the call limit checked. */
    if (p->pool_used + count > POOL_WORDS || p->call_count == MAX_CALLS) {
        fprintf(stderr, "test statement too large\n");
        exit(99);
    }
    uint32_t *words = p->pool + p->pool_used;
    p->pool_used += count;
    return words;
}

static void add_call(io_program *p, io_entry *entry, uint32_t *words, int count)
{
    struct call *c = &p->calls[p->call_count++];
    c->entry = entry;
    c->words = count;
    c->word = words;
}

void transfer(io_program *p, io_entry *entry, void *item, int32_t count)
{
    uint32_t *words = take_words(p, 2);
    /* The count goes by address and needs a slot of its own for each call. add_call raises
       call_count, so both uses of the index must come before it. */
    p->counts[p->call_count] = count;
    words[0] = (uint32_t)item;
    words[1] = (uint32_t)&p->counts[p->call_count];
    add_call(p, entry, words, 2);
}

void transfer_chars(io_program *p, io_entry *entry, char *item, int32_t count, int32_t length)
{
    uint32_t *words = take_words(p, 3);
    p->counts[p->call_count] = count;
    words[0] = (uint32_t)item;
    words[1] = (uint32_t)&p->counts[p->call_count];
    /* Unlike the count, the length goes by value. */
    words[2] = (uint32_t)length;
    add_call(p, entry, words, 3);
}

void transfer_unformatted(io_program *p, void *item, int32_t count, int16_t size, int32_t length)
{
    int n = size == 1 ? 4 : 3;
    uint32_t *words = take_words(p, n);
    p->counts[p->call_count] = count;
    p->sizes[p->call_count] = size;
    words[0] = (uint32_t)item;
    words[1] = (uint32_t)&p->counts[p->call_count];
    words[2] = (uint32_t)&p->sizes[p->call_count];
    if (size == 1) words[3] = (uint32_t)length;
    add_call(p, XSUX, words, n);
}

void complete(io_program *p, io_entry *entry) { add_call(p, entry, take_words(p, 0), 0); }

io_entry *transfer_entry(int type, int reading)
{
    static io_entry *const entries[][2] = {
        [T_INT2] = { I2_WSF, I2_RSF },   [T_INT4] = { I4_WSF, I4_RSF },
        [T_REAL4] = { R4_WSF, R4_RSF },  [T_REAL8] = { D8_WSF, D8_RSF },
        [T_COMPLEX8] = { C8_WSF, C8_RSF }, [T_COMPLEX16] = { CD_WSF, CD_RSF },
        [T_LOG2] = { L2_WSF, L2_RSF },   [T_LOG4] = { L4_WSF, L4_RSF },
        [T_CHAR] = { CH_WSF, CH_RSF },   [T_INT1] = { I1_WSF, I1_RSF },
        [T_LOG1] = { L1_WSF, L1_RSF },
    };
    /* Column 0 writes and column 1 reads; the comparison turns any nonzero flag into 1. The type
       must be a T_ code from 1 to 11, as row 0 holds null pointers. */
    return entries[type][reading != 0];
}

/* The initiation call's words: the count word, the code words and values
   in order, the CHARACTER lengths, and in checking mode one check word per
   argument. */
static void build_initiation(io_program *p)
{
    int operands = 2 * p->pairs, lengths = 0;
    for (int i = 0; i < p->pairs; i++) lengths += p->has_length[i];
    int arguments = 1 + operands;
    /* A unit and a format text make 2 pairs and 1 length: 5 arguments and the length give 6 words,
       and checking mode adds 5 more for 11. */
    int count = arguments + lengths + (p->checking ? arguments : 0);
    uint32_t *words = take_words(p, count);
    p->operand_count = (int16_t)operands;
    int w = 0;
    words[w++] = (uint32_t)&p->operand_count;
    for (int i = 0; i < p->pairs; i++) {
        words[w++] = (uint32_t)&p->code_word[i];
        words[w++] = p->value[i];
    }
    for (int i = 0; i < p->pairs; i++)
        if (p->has_length[i]) words[w++] = p->length[i];
    while (w < count) words[w++] = 0x80000000u;
    p->calls[0].words = count;
    p->calls[0].word = words;
    p->calls[0].checking = p->checking;
}

int run(io_program *p)
{
    /* Built only now because the word count depends on all the pairs. Its words lie behind those
       of the transfers in the pool, which does not matter since each call holds its own pointer. */
    build_initiation(p);
    return run_calls(p->calls, p->call_count);
}

const void *encoded_format(const uint16_t *words, int count)
{
    unsigned char *code = malloc(5 + 2 * (size_t)count);
    code[0] = 0xE9; /* JMP rel32 over the words */
    /* The jump counts from its own end, so the distance is just the size of the words: 3 words
       give a distance of 6 in a block of 11 bytes, which the caller then owns. */
    uint32_t distance = 2 * (uint32_t)count;
    memcpy(code + 1, &distance, 4);
    memcpy(code + 5, words, 2 * (size_t)count);
    return code;
}

void write_line(int unit, const char *format, const char *text)
{
    io_program *p = statement(WSF1);
    spec_int(p, C_UNIT, unit);
    spec_text(p, C_FORMAT_TEXT, format);
    if (text) transfer_chars(p, CH_WSF, (char *)text, 1, (int32_t)strlen(text));
    complete(p, WSF2);
    run(p);
}

int open_file(int unit, const char *name, const char *status, const char *access, const char *form,
              int32_t record_length, int32_t *iostat)
{
    io_program *p = statement(OPEN);
    spec_int(p, C_UNIT, unit);
    /* A null string or a record length of 0 leaves its specifier out of the control list
       altogether. */
    if (name) spec_text(p, C_FILE, name);
    if (status) spec_text(p, C_STATUS, status);
    if (access) spec_text(p, C_ACCESS, access);
    if (form) spec_text(p, C_FORM, form);
    if (record_length) spec_int(p, C_RECL, record_length);
    if (iostat) {
        spec_variable(p, C_IOSTAT, T_INT4, iostat);
        spec_label(p, C_CONTINUE, CONTINUE_LABEL);
    }
    return run(p);
}

void close_unit(int unit, const char *status)
{
    io_program *p = statement(CLOS);
    spec_int(p, C_UNIT, unit);
    if (status) spec_text(p, C_STATUS, status);
    run(p);
}

void rewind_unit(int unit)
{
    io_program *p = statement(RWIN);
    spec_int(p, C_UNIT, unit);
    run(p);
}

int read_items(int unit, const char *format, int type, void *items, int count, int32_t length,
               int32_t *iostat)
{
    io_program *p = statement(RSF1);
    spec_int(p, C_UNIT, unit);
    if (format) spec_text(p, C_FORMAT_TEXT, format);
    spec_variable(p, C_IOSTAT, T_INT4, iostat);
    spec_label(p, C_END, END_LABEL);
    spec_label(p, C_CONTINUE, CONTINUE_LABEL);
    if (type == T_CHAR) {
        memset(items, '.', (size_t)count * (size_t)length);
        transfer_chars(p, CH_RSF, items, count, length);
    } else {
        /* The fill takes 16 bytes an item whatever the type, the size of a COMPLEX*16, so 3
           INTEGER*4 items need a buffer of 48 bytes. */
        memset(items, 0xFF, (size_t)count * 16);
        transfer(p, transfer_entry(type, 1), items, count);
    }
    complete(p, WSF2);
    return run(p);
}

/* An item still holding the 0xFF fill shows as -1 for integers, as a NaN for reals and as T for
   logicals. Types without a case, such as T_LOG2, print nothing. */
void print_items(int type, const void *items, int count, int32_t length)
{
    const unsigned char *bytes = items;
    for (int i = 0; i < count; i++) {
        switch (type) {
        case T_INT1: printf(" %d", ((const signed char *)items)[i]); break;
        case T_INT2: printf(" %d", ((const short *)items)[i]); break;
        case T_INT4: printf(" %d", ((const int *)items)[i]); break;
        case T_REAL4: printf(" %.9g", ((const float *)items)[i]); break;
        case T_REAL8: printf(" %.17g", ((const double *)items)[i]); break;
        case T_COMPLEX8:
            printf(" (%.9g,%.9g)", ((const float *)items)[2 * i], ((const float *)items)[2 * i + 1]);
            break;
        case T_LOG1: printf(" %s", bytes[i] ? "T" : "F"); break;
        case T_LOG4: printf(" %s", ((const int *)items)[i] ? "T" : "F"); break;
        case T_CHAR: printf(" [%.*s]", (int)length, (const char *)items + i * length); break;
        }
    }
}
