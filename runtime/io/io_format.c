/* Formats: the encoded form that compiled code holds behind a FORMAT
   statement's jump, the translation of a format given as text into that
   form, and the walk through it that hands out edit descriptors.

   An encoded format is a sequence of 16-bit items; each item's first word
   holds its code (bits 0-5) and its length in words (bits 6-15). */
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "io_internal.h"

/* Turns a format into edit descriptors for the data items and carries out its other items on the
   way. The words come from the code at a FORMAT label, found by io_format_words_at, or from text
   parsed by io_translate_format; both have the same encoding. After io_format_begin has set up the
   walker in io_stmt.format, io_format_next_data is to be called once per data item and
   io_format_finish after the last, so that trailing texts and slashes still take effect. Control
   items change the shared io_stmt, whose position, scale, sign and blank modes govern the items
   edited later. */
#define ITEM_CODE(word) ((word) & 63)
#define ITEM_SIZE(word) ((word) >> 6)

/* The program's own image, where the code of FORMAT statements lies: it
   stays mapped and readable for the whole run, so an address inside it is
   answered without asking the system, once per I/O statement. */
static int inside_program_image(const void *address, size_t count)
{
    static uintptr_t image_start, image_end;
    /* image_start doubles as the mark that both bounds are known, so it is stored last. */
    if (!image_start) {
        const unsigned char *base = (const unsigned char *)GetModuleHandleA(NULL);
        const IMAGE_DOS_HEADER *dos = (const IMAGE_DOS_HEADER *)base;
        const IMAGE_NT_HEADERS32 *nt = (const IMAGE_NT_HEADERS32 *)(base + dos->e_lfanew);
        image_end = (uintptr_t)base + nt->OptionalHeader.SizeOfImage;
        image_start = (uintptr_t)base;
    }
    uintptr_t at = (uintptr_t)address;
    /* The size is compared with the bytes left instead of being added to the address, where the
       sum could wrap. */
    return at >= image_start && at < image_end && count <= image_end - at;
}

/* Whether the bytes at the address can be read: an ASSIGNed format
   variable that was never assigned holds anything. */
static int readable(const void *address, size_t count)
{
    if (inside_program_image(address, count)) return 1;
    MEMORY_BASIC_INFORMATION region;
    if (!address || !VirtualQuery(address, &region, sizeof region)) return 0;
    const DWORD reading = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                          PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    /* The whole range must lie in the one region that VirtualQuery describes; a range running into
       the next region counts as unreadable. Guard pages are refused because touching one raises an
       exception. */
    return region.State == MEM_COMMIT && (region.Protect & reading) && !(region.Protect & PAGE_GUARD) &&
           (const char *)address + count <= (const char *)region.BaseAddress + region.RegionSize;
}

/* A FORMAT label's address is that of a jump over the format's words. */
const uint16_t *io_format_words_at(const void *address)
{
    const unsigned char *code = address;
    const uint16_t *words;
    /* Eight bytes cover the longer jump of 5 bytes and the first format word behind it. */
    if (!readable(code, 8)) return NULL;
    /* E9 is the x86 jump with a 4-byte displacement, EB the one with a single byte; the words
       begin right behind. Any other first byte gives NULL, as does a first word that does not open
       a group. */
    if (code[0] == 0xE9) words = (const uint16_t *)(code + 5);
    else if (code[0] == 0xEB) words = (const uint16_t *)(code + 2);
    else return NULL;
    return ITEM_CODE(words[0]) == FC_OPEN ? words : NULL;
}

/* ---- Translation of a format held in a character value ---- */

struct translation {
    const char *text;
    size_t length, at;
    uint16_t *words;
    size_t count, capacity;
    /* Word index of the FC_OPEN item of each group still open, outermost first. */
    int frame_start[32];
    int depth;
    /* Word index of the group to resume at when data is left at the end of the format: the last
       one closed at the second level or, without one, 0 for the whole format. */
    int reversion;
};

static __attribute__((noreturn)) void format_error(struct translation *t, const char *why)
{
    char detail[160];
    size_t shown = t->length < 60 ? t->length : 60;
    snprintf(detail, sizeof detail, "%s at column %u of %.*s", why, (unsigned)t->at + 1,
             (int)shown, t->text);
    /* io_fail_text does not return, so the words are released first. Memory held by a caller has
       to be freed before the call, as quoted_text does. */
    free(t->words);
    io_fail_text(IO_ERR_FORMAT, detail);
}

static void emit(struct translation *t, int value)
{
    t->words = io_grow(t->words, &t->capacity, t->count + 1, sizeof *t->words);
    /* Negative operands are kept as 16-bit two's complement: a scale of -2 becomes 65534, and
       control_item casts it back. */
    t->words[t->count++] = (uint16_t)value;
}

static void emit_item(struct translation *t, int code, int n, const int *operands)
{
    emit(t, code + 64 * (n + 1));
    for (int i = 0; i < n; i++) emit(t, operands[i]);
}

/* The next character that is not a blank, upper-cased; 0 at the end. */
static int peek(struct translation *t)
{
    while (t->at < t->length && t->text[t->at] == ' ') t->at++;
    if (t->at >= t->length) return 0;
    /* The blanks are really skipped, so at now stands on the character itself, which H and quoted
       texts rely on. It also makes 1 0X the same as 10X. */
    int c = (unsigned char)t->text[t->at];
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

static int take(struct translation *t)
{
    int c = peek(t);
    if (c) t->at++;
    return c;
}

static int is_digit(int c) { return c >= '0' && c <= '9'; }

/* An unsigned number of up to 32767; -1 when none stands here. */
static int number(struct translation *t)
{
    if (!is_digit(peek(t))) return -1;
    long value = 0;
    while (is_digit(peek(t))) {
        value = value * 10 + (take(t) - '0');
        /* Checked after each digit, so value cannot overflow and the result fits a signed 16-bit
           word. */
        if (value > 32767) format_error(t, "number too large");
    }
    return (int)value;
}

static int positive(struct translation *t, const char *what)
{
    int value = number(t);
    if (value < 0) format_error(t, what);
    if (value == 0) format_error(t, "zero not allowed");
    return value;
}

static void text_item(struct translation *t, int code, const char *text, size_t n)
{
    /* The layout is header, character count, then two characters a word with the first in the low
       byte. ABC takes 2 + 4 / 2 = 4 words, the last holding C and a zero byte. */
    emit(t, code + 64 * (int)(2 + (n + 1) / 2));
    emit(t, (int)n);
    for (size_t i = 0; i < n; i += 2)
        emit(t, (unsigned char)text[i] | (i + 1 < n ? (unsigned char)text[i + 1] << 8 : 0));
}

static void quoted_text(struct translation *t, int code)
{
    /* at must stand on the opening quote. The characters are read directly and not through peek,
       so blanks and lower case are kept. */
    char quote = t->text[t->at++];
    char *text = malloc(t->length + 1);
    size_t n = 0;
    if (!text) format_error(t, "out of storage");
    for (;;) {
        if (t->at >= t->length) {
            free(text);
            format_error(t, "text not closed");
        }
        char c = t->text[t->at++];
        if (c == quote) {
            /* A doubled quote stands for one: 'IT''S' gives IT'S. */
            if (t->at < t->length && t->text[t->at] == quote) t->at++;
            else break;
        }
        text[n++] = c;
    }
    if (n == 0) {
        free(text);
        format_error(t, "empty text");
    }
    text_item(t, code, text, n);
    free(text);
}

/* w, and .d, .m or Ee where the descriptor allows them. */
static void data_descriptor(struct translation *t, int code, int repeat)
{
    /* take_data_descriptor reads the operands in this order: repeat, width, digits or minimum,
       exponent digits. n counts those present, and the item's length tells the walk whether the
       optional ones were given. */
    int operands[4] = { repeat, 0, 0, 0 }, n = 2;
    switch (code) {
    case FC_A:
        operands[1] = number(t);
        if (operands[1] == 0) format_error(t, "zero width");
        /* A written width of 0 has been refused, so 0 can mean that A has none. */
        if (operands[1] < 0) operands[1] = 0;
        break;
    case FC_D: case FC_E: case FC_F: case FC_G:
        operands[1] = positive(t, "width expected");
        if (take(t) != '.') format_error(t, "point expected");
        operands[2] = number(t);
        if (operands[2] < 0) format_error(t, "digits expected");
        n = 3;
        if ((code == FC_E || code == FC_G) && peek(t) == 'E') {
            take(t);
            operands[3] = positive(t, "exponent digits expected");
            n = 4;
        }
        break;
    default: /* I, L, O, Z, B, N and the IT forms */
        operands[1] = positive(t, "width expected");
        if (code != FC_L && peek(t) == '.') {
            take(t);
            operands[2] = number(t);
            if (operands[2] < 0) format_error(t, "digits expected");
            if (operands[2] > operands[1]) format_error(t, "more digits than the width");
            n = 3;
        }
    }
    emit_item(t, code, n, operands);
}

static void close_group(struct translation *t)
{
    int start = t->frame_start[--t->depth];
    int distance = (int)t->count - start;
    if (t->depth == 0) {
        /* count is the index that the FC_END item is about to get, and the operand is the way back
           from it. In (I4,2(F6.1)) the inner group opens at word 6 and the end is word 15, so the
           operand is 9. */
        int operand = (int)t->count - t->reversion;
        emit_item(t, FC_END, 1, &operand);
        return;
    }
    emit_item(t, FC_CLOSE, 1, &distance);
    /* Depth 1 after closing means that this was a second-level group; a later one replaces it. */
    if (t->depth == 1) t->reversion = start;
}

static void open_group(struct translation *t, int repeat)
{
    if (t->depth == 32) format_error(t, "groups nested too deep");
    t->frame_start[t->depth++] = (int)t->count;
    /* The level, counted from 1, lets walk restore its depth on reversion. A repeat of 0 means
       that none was written. */
    int operands[2] = { repeat, t->depth };
    emit_item(t, FC_OPEN, 2, operands);
}

/* One item of the format, with the repeat count or scale before it. */
static void format_item(struct translation *t)
{
    int sign = 0;
    if (peek(t) == '+' || peek(t) == '-') {
        sign = take(t) == '-' ? -1 : 1;
        if (!is_digit(peek(t))) format_error(t, "digits expected");
    }
    int count = number(t);
    int c = peek(t);
    /* P is handled before the check below because it may have a sign or a 0 in front. */
    if (c == 'P') {
        take(t);
        if (count < 0) format_error(t, "scale factor expected");
        int scale = sign < 0 ? -count : count;
        emit_item(t, FC_P, 1, &scale);
        return;
    }
    if (sign || count == 0) format_error(t, "zero or signed repeat count");
    if (c == '(') {
        take(t);
        open_group(t, count < 0 ? 0 : count);
        return;
    }
    if (c == 'H') {
        /* Just the H is passed over, so blanks at the start of the text count: 3H AB is a blank, A
           and B. */
        t->at++;
        if (count < 0) format_error(t, "H needs a count");
        if (t->at + (size_t)count > t->length) format_error(t, "H text runs past the end");
        text_item(t, FC_TEXT, t->text + t->at, (size_t)count);
        t->at += (size_t)count;
        return;
    }
    if (c == 'X') {
        take(t);
        if (count < 0) format_error(t, "X needs a count");
        emit_item(t, FC_X, 1, &count);
        return;
    }
    int repeat = count < 0 ? 0 : count;
    take(t);
    switch (c) {
    case 'A': data_descriptor(t, FC_A, repeat); return;
    case 'D': data_descriptor(t, FC_D, repeat); return;
    case 'E': data_descriptor(t, FC_E, repeat); return;
    case 'F': data_descriptor(t, FC_F, repeat); return;
    case 'G': data_descriptor(t, FC_G, repeat); return;
    case 'L': data_descriptor(t, FC_L, repeat); return;
    case 'O': data_descriptor(t, FC_OCTAL, repeat); return;
    case 'Z': data_descriptor(t, FC_HEX, repeat); return;
    case 'N': data_descriptor(t, FC_BINARY, repeat); return;
    case 'B':
        /* After a count, B can be nothing but binary editing. Without one, the choice between BN,
           BZ, B'...' and Bw is left to the second switch. */
        if (count >= 0 && (peek(t) == 'N' || peek(t) == 'Z' || peek(t) == '\'' || peek(t) == '"'))
            format_error(t, "repeat count not allowed here");
        if (count >= 0) {
            data_descriptor(t, FC_BINARY, repeat);
            return;
        }
        break;
    case 'I':
        if (peek(t) == 'T') {
            take(t);
            int form = take(t);
            int code = form == 'U' ? FC_ITU : form == 'L' ? FC_ITL : form == 'C' ? FC_ITC : 0;
            if (!code) format_error(t, "unknown edit descriptor");
            data_descriptor(t, code, repeat);
        } else {
            data_descriptor(t, FC_I, repeat);
        }
        return;
    }
    if (count >= 0) format_error(t, "repeat count not allowed here");
    int operand;
    switch (c) {
    case '\'': case '"':
        /* The quote has been taken already, and quoted_text expects to stand on it. */
        t->at--;
        quoted_text(t, FC_TEXT);
        return;
    case 'B':
        if (peek(t) == 'N') { take(t); emit_item(t, FC_BN, 0, NULL); }
        else if (peek(t) == 'Z') { take(t); emit_item(t, FC_BZ, 0, NULL); }
        else if (peek(t) == '\'' || peek(t) == '"') quoted_text(t, FC_B_TEXT);
        else data_descriptor(t, FC_BINARY, 0);
        return;
    case 'S':
        if (peek(t) == 'S') { take(t); emit_item(t, FC_SS, 0, NULL); }
        else if (peek(t) == 'P') { take(t); emit_item(t, FC_SP, 0, NULL); }
        else emit_item(t, FC_S, 0, NULL);
        return;
    case 'T': {
        int code = FC_T;
        if (peek(t) == 'L') { take(t); code = FC_TL; }
        else if (peek(t) == 'R') { take(t); code = FC_TR; }
        operand = positive(t, "column expected");
        emit_item(t, code, 1, &operand);
        return;
    }
    case '/':
        /* A run of slashes becomes one item with a count, so /// is stored as 3. */
        operand = 1;
        while (peek(t) == '/') take(t), operand++;
        emit_item(t, FC_SLASH, 1, &operand);
        return;
    case ':': emit_item(t, FC_COLON, 0, NULL); return;
    case '$': case '\\': emit_item(t, FC_DOLLAR, 0, NULL); return;
    }
    /* Steps back so that the message gives the column of the offending character. */
    if (c) t->at--;
    format_error(t, c ? "unknown edit descriptor" : "format not closed");
}

/* Translates "(...)" (with anything after the closing bracket ignored)
   into the encoded form; the result is the caller's to free. */
uint16_t *io_translate_format(const char *text, size_t length)
{
    /* The other fields start at zero: emit grows the words from NULL, and reversion means the
       outer group until an inner one closes. */
    struct translation t = { .text = text, .length = length };
    if (take(&t) != '(') format_error(&t, "( expected");
    open_group(&t, 0);
    while (t.depth > 0) {
        int c = peek(&t);
        if (c == ',') take(&t);
        else if (c == ')') {
            take(&t);
            close_group(&t);
        } else format_item(&t);
    }
    return t.words;
}

/* ---- The walk through an encoded format ---- */

void io_format_begin(io_format_walker *walker, const uint16_t *words, uint16_t *owned)
{
    walker->words = words;
    /* io_format_end frees this pointer; it is NULL when the words are not the walker's to free. */
    walker->owned = owned;
    walker->pc = 0;
    walker->repeat_left = 0;
    walker->depth = 0;
    walker->data_seen = 0;
}

void io_format_end(io_format_walker *walker)
{
    free(walker->owned);
    walker->owned = NULL;
    walker->words = NULL;
}

static void new_record(void)
{
    if (io_stmt.reading) {
        io_record_next_input();
    } else {
        io_record_end_output();
        io_record_begin_output();
    }
}

static void text_edit(const uint16_t *item)
{
    size_t n = item[1];
    if (io_stmt.reading) {
        /* On input a text skips as many characters as it has, without comparing them. */
        io_stmt.pos += n;
        return;
    }
    char text[2 * 1024];
    const uint16_t *packed = item + 2;
    while (n > 0) {
        /* Pieces before the last have 2048 characters, an even number, so each piece starts on a
           word boundary. */
        size_t piece = n < sizeof text ? n : sizeof text;
        for (size_t i = 0; i < piece; i++) text[i] = (char)(packed[i / 2] >> (8 * (i & 1)));
        io_record_put(text, piece);
        packed += piece / 2;
        n -= piece;
    }
}

/* Carries out an item that transfers no data. */
static void control_item(const uint16_t *item, int code)
{
    switch (code) {
    case FC_BN: io_stmt.blank_zero = 0; break;
    case FC_BZ: io_stmt.blank_zero = 1; break;
    case FC_TEXT: text_edit(item); break;
    case FC_SLASH:
        for (int i = 0; i < item[1]; i++) new_record();
        break;
    case FC_COLON: break;
    case FC_P: io_stmt.scale = (int16_t)item[1]; break;
    case FC_SS: case FC_S: io_stmt.sign_plus = 0; break;
    case FC_SP: io_stmt.sign_plus = 1; break;
    /* Columns count from 1 and pos from 0, so T1 gives 0. TL below stops at the start of the
       record. */
    case FC_T: io_stmt.pos = item[1] > 0 ? (size_t)item[1] - 1 : 0; break;
    case FC_TL: io_stmt.pos = io_stmt.pos > item[1] ? io_stmt.pos - item[1] : 0; break;
    case FC_TR: case FC_X: io_stmt.pos += item[1]; break;
    case FC_DOLLAR: if (!io_stmt.reading) io_stmt.suppress_line_end = 1; break;
    case FC_B_TEXT: io_fail_text(IO_ERR_UNSUPPORTED, "B'...' editing");
    default: io_fail_text(IO_ERR_FORMAT, "unknown item in an encoded format");
    }
}

static int is_data_code(int code)
{
    switch (code) {
    case FC_A: case FC_D: case FC_E: case FC_F: case FC_G: case FC_I: case FC_L:
    case FC_BINARY: case FC_OCTAL: case FC_HEX: case FC_ITU: case FC_ITL: case FC_ITC:
        return 1;
    }
    return 0;
}

static void take_data_descriptor(io_format_walker *walker, const uint16_t *item, int code, int size)
{
    io_edit *edit = &walker->current;
    memset(edit, 0, sizeof *edit);
    edit->code = code;
    edit->width = (int16_t)item[2];
    edit->has_width = code != FC_A || edit->width > 0;
    if (code == FC_D || code == FC_E || code == FC_F || code == FC_G) {
        edit->digits = (int16_t)item[3];
        edit->has_digits = 1;
        /* The length includes the header word: E12.4E2 takes five words and E12.4 four. */
        if (size > 4) {
            edit->exponent_digits = (int16_t)item[4];
            edit->has_exponent = 1;
        }
    } else if (size > 3) {
        edit->min_digits = (int16_t)item[3];
        edit->has_min = 1;
    }
    /* This call already hands out the first use, so 3I5 leaves 2. */
    walker->repeat_left = (item[1] ? item[1] : 1) - 1;
}

/* Steps through the format: groups, their repeats and reversion. With
   for_data the walk stops at the next data edit descriptor and hands it
   out; without it (the list is done) it also stops at a colon or at the
   end of the format. Control items met on the way are carried out. */
static const io_edit *walk(int for_data)
{
    io_format_walker *walker = &io_stmt.format;
    /* Repeats are served from current; pc already stands behind the item. */
    if (walker->repeat_left > 0) {
        if (!for_data) return NULL;
        walker->repeat_left--;
        return &walker->current;
    }
    for (;;) {
        const uint16_t *item = walker->words + walker->pc;
        int code = ITEM_CODE(item[0]), size = ITEM_SIZE(item[0]);
        /* A length of 0 would leave pc in place and the loop would never end. */
        if (size == 0) io_fail_text(IO_ERR_FORMAT, "damaged encoded format");
        if (is_data_code(code)) {
            if (!for_data) return NULL;
            take_data_descriptor(walker, item, code, size);
            walker->pc += size;
            walker->data_seen = 1;
            return &walker->current;
        }
        switch (code) {
        case FC_OPEN:
            if (walker->depth == 32) io_fail_text(IO_ERR_FORMAT, "groups nested too deep");
            walker->group_start[walker->depth] = walker->pc;
            /* Set on each entry, so an inner group gets its full count in each round of the outer
               one. */
            walker->group_left[walker->depth] = item[1] ? item[1] : 1;
            walker->depth++;
            walker->pc += size;
            break;
        case FC_CLOSE:
            if (walker->depth == 0) io_fail_text(IO_ERR_FORMAT, "damaged encoded format");
            if (--walker->group_left[walker->depth - 1] > 0) {
                int start = walker->group_start[walker->depth - 1];
                /* Resumes behind the FC_OPEN item; passing through it again would reset the count. */
                walker->pc = start + ITEM_SIZE(walker->words[start]);
            } else {
                walker->depth--;
                walker->pc += size;
            }
            break;
        case FC_END: {
            if (!for_data) return NULL;
            /* Without a data descriptor since the start or the last reversion, the walk would go
               round forever. The mark is then cleared, so the part gone back to must hold one of
               its own. */
            if (!walker->data_seen) io_fail(IO_ERR_NO_DATA_EDIT);
            walker->data_seen = 0;
            new_record();
            int target = walker->pc - item[1];
            if (target < 0 || ITEM_CODE(walker->words[target]) != FC_OPEN)
                io_fail_text(IO_ERR_FORMAT, "damaged encoded format");
            /* For the inner group of (I4,2(F6.1)), level 2, depth becomes 1. FC_OPEN then runs
               again from target, takes the second slot and restores the repeat of 2. */
            walker->depth = walker->words[target + 2] > 0 ? walker->words[target + 2] - 1 : 0;
            walker->pc = target;
            break;
        }
        case FC_COLON:
            if (!for_data) return NULL;
            walker->pc += size;
            break;
        default:
            control_item(item, code);
            walker->pc += size;
        }
    }
}

/* Yields a descriptor or fails, but does not return NULL. The result points into the walker and is
   overwritten when a later call takes the next descriptor. */
const io_edit *io_format_next_data(void) { return walk(1); }

void io_format_finish(void) { walk(0); }
