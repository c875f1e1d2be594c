/* NAMELIST input and output, driven by the group's descriptor that
   compiled code passes: the member count, the group name, then per member
   its entry length, name, type, address, CHARACTER length and bounds, all
   byte-packed.

   Output:            Input:
    &GROUP             &GROUP  (or $GROUP) is searched for, then
    I = 1,             name = values, name(subscripts) = values ...
    A = 1.5, 2.5,      up to a slash, &END or $END. Values are read as in
    S = 'text',        list-directed input; an array takes them element by
    /                  element from the named one on. */
#include <ctype.h>
#include <string.h>

#include "io_internal.h"

#define MAX_DIMENSIONS 7
#define LINE_WIDTH 80

/* One decoded descriptor entry. The address points at the program's own variable, so input stored
   through it changes that variable directly. Only the first "dimensions" bounds are set, and both
   bounds are inclusive. */
struct member {
    /* A length byte of at most 255 yields at most 254 characters, so a name and its final zero
       fit. */
    char name[256];
    int type;
    char *address;
    int32_t length;
    int dimensions;
    int32_t lower[MAX_DIMENSIONS], upper[MAX_DIMENSIONS];
};

/* A cursor over the descriptor: next stands at the length byte of the entry to be decoded next,
   remaining counts the entries not yet taken. */
struct group {
    const unsigned char *next;
    uint32_t remaining;
    char name[256];
};

/* Copies the bytes because words in the packed descriptor may lie at any alignment. */
static int32_t read_word(const unsigned char *at)
{
    int32_t value;
    memcpy(&value, at, 4);
    return value;
}

/* A counted name: one byte holding the length + 1, then the characters. */
static const unsigned char *read_name(const unsigned char *at, char *out)
{
    /* A byte of 4 means 3 characters, and the entry goes on 4 bytes after it. A byte of 0 is taken
       as an empty name. */
    int length = at[0] > 0 ? at[0] - 1 : 0;
    memcpy(out, at + 1, (size_t)length);
    out[length] = 0;
    return at + 1 + length;
}

static void open_group(const unsigned char *descriptor, struct group *group)
{
    group->remaining = (uint32_t)read_word(descriptor);
    group->next = read_name(descriptor + 4, group->name);
}

static int next_member(struct group *group, struct member *member)
{
    if (group->remaining == 0) return 0;
    group->remaining--;
    const unsigned char *entry = group->next;
    const unsigned char *at = read_name(entry + 1, member->name);
    member->type = at[0];
    member->address = (char *)read_word(at + 1);
    member->length = read_word(at + 5);
    member->dimensions = at[9];
    /* Must come before the loop, which would otherwise write past the bounds arrays. */
    if (member->dimensions > MAX_DIMENSIONS) io_fail_text(IO_ERR_NAMELIST_INPUT, "damaged descriptor");
    for (int i = 0; i < member->dimensions; i++) {
        member->lower[i] = read_word(at + 10 + 8 * i);
        member->upper[i] = read_word(at + 14 + 8 * i);
    }
    /* Steps by the entry's own length, counted from its length byte, not by the bytes decoded
       above. */
    group->next = entry + entry[0];
    return 1;
}

static size_t element_size(const struct member *member)
{
    return member->type == IO_CHAR ? (size_t)member->length : io_type_size(member->type);
}

/* Bounds (0:4, 1:3) give 5 * 3 = 15. A scalar gives 1, and an array with an empty dimension gives
   0. */
static int32_t element_count(const struct member *member)
{
    int64_t count = 1;
    for (int i = 0; i < member->dimensions; i++) {
        int64_t extent = (int64_t)member->upper[i] - member->lower[i] + 1;
        count *= extent > 0 ? extent : 0;
        /* Clamping after each factor keeps the next product within 64 bits, as an extent is at
           most 2^32. */
        if (count > INT32_MAX) count = INT32_MAX;
    }
    return (int32_t)count;
}

/* ---- Output ---- */

static void new_line(void)
{
    io_record_end_output();
    io_record_begin_output();
    /* The leading blank is put here because io_record_begin_output supplies one only for
       list-directed output. */
    io_record_put(" ", 1);
}

static void put_piece(const char *text, size_t length)
{
    /* At column 75 a piece of 5 characters still fits and one of 6 moves to a new line. A position
       of 1 means only the leading blank is there, so breaking would just leave an empty line. */
    if (io_stmt.pos > 1 && io_stmt.pos + length > LINE_WIDTH) new_line();
    io_record_put(text, length);
}

static void put_character_value(const char *text, int32_t length)
{
    char piece[LINE_WIDTH];
    size_t used = 0;
    piece[used++] = ' ';
    piece[used++] = '\'';
    for (int32_t i = 0; i < length; i++) {
        if (used + 3 > sizeof piece) {
            put_piece(piece, used);
            used = 0;
        }
        /* An apostrophe inside the text is doubled to tell it from the closing one: IT'S becomes
           'IT''S'. */
        if (text[i] == '\'') piece[used++] = '\'';
        piece[used++] = text[i];
    }
    piece[used++] = '\'';
    piece[used++] = ',';
    put_piece(piece, used);
}

void io_namelist_write(const unsigned char *descriptor)
{
    struct group group;
    struct member member;
    char text[300];
    open_group(descriptor, &group);
    io_record_begin_output();
    snprintf(text, sizeof text, " &%s", group.name);
    io_record_put(text, strlen(text));
    while (next_member(&group, &member)) {
        new_line();
        snprintf(text, sizeof text, "%s =", member.name);
        io_record_put(text, strlen(text));
        size_t size = element_size(&member);
        int32_t count = element_count(&member);
        for (int32_t i = 0; i < count; i++) {
            const char *value = member.address + (size_t)i * size;
            if (member.type == IO_CHAR) {
                put_character_value(value, member.length);
            } else {
                text[0] = ' ';
                size_t length = 1 + io_list_value_text(member.type, value, text + 1);
                text[length++] = ',';
                put_piece(text, length);
            }
        }
    }
    new_line();
    io_record_put("/", 1);
    /* The last record must be ended here, since begin_transfer resets the statement as soon as
       this returns. */
    io_record_end_output();
}

/* ---- Input ---- */

static int peek(void)
{
    /* The cast keeps characters above 127 from turning negative, where they could pass for the end
       of the record or be invalid for isalnum and isalpha. */
    return io_stmt.pos < io_stmt.length ? (unsigned char)io_stmt.record[io_stmt.pos] : -1;
}

static void skip_blanks(void)
{
    while (peek() == ' ' || peek() == '\t') io_stmt.pos++;
}

/* Skips blanks and ends of records (an end of record separates values). */
static void skip_space(void)
{
    for (;;) {
        skip_blanks();
        if (peek() >= 0) return;
        /* The end of the record has already separated the values, so a comma opening the next
           record is not taken as the previous value's separator. */
        io_stmt.list_after_value = 0;
        io_record_next_input();
    }
}

static size_t read_identifier(char *out, size_t room)
{
    size_t length = 0;
    while (isalnum(peek()) || peek() == '_' || peek() == '$' || peek() == '@') {
        char c = (char)toupper(peek());
        /* Characters that do not fit are dropped but still passed over, so the position ends
           behind the whole name. */
        if (length + 1 < room) out[length++] = c;
        io_stmt.pos++;
    }
    out[length] = 0;
    return length;
}

/* Does not come back: io_fail_text resumes the program elsewhere or ends the run. Callers rely on
   this and go on without a check. */
static __attribute__((noreturn)) void bad_input(const char *why, const char *name)
{
    char detail[320];
    snprintf(detail, sizeof detail, "%s%s%s", why, name ? " " : "", name ? name : "");
    io_fail_text(IO_ERR_NAMELIST_INPUT, detail);
}

/* Does the text at the current position start the next "name =" or
   "name(...) ="? */
static int at_next_assignment(void)
{
    /* Pure lookahead within the current record; the position is restored whatever is found. It
       tells a name from a logical value: in "L = T, F = 2" the T is a value, but F is a name
       because = follows. */
    size_t saved = io_stmt.pos;
    char name[256];
    int found = 0;
    if (isalpha(peek()) && read_identifier(name, sizeof name) > 0) {
        skip_blanks();
        if (peek() == '(') {
            while (peek() >= 0 && peek() != ')') io_stmt.pos++;
            if (peek() == ')') io_stmt.pos++;
            skip_blanks();
        }
        found = peek() == '=';
    }
    io_stmt.pos = saved;
    return found;
}

static int at_group_end(void)
{
    int c = peek();
    return c == '/' || c == '&' || c == '$';
}

/* Finds the record that begins the group: &NAME or $NAME as its first
   word; records before it are passed over. */
static void find_group(const char *group_name)
{
    for (;;) {
        /* Reads first, since begin_transfer fetches no record for NAMELIST. If the group never
           appears, this call ends the search with the end-of-file condition. */
        io_record_next_input();
        skip_blanks();
        if (peek() == '&' || peek() == '$') {
            io_stmt.pos++;
            char name[256];
            read_identifier(name, sizeof name);
            if (strcmp(name, group_name) == 0) return;
        }
    }
}

static int32_t element_offset(const struct member *member)
{
    if (peek() != '(') return 0;
    io_stmt.pos++;
    int64_t offset = 0, stride = 1;
    for (int i = 0; i < member->dimensions; i++) {
        skip_blanks();
        char number[24];
        size_t length = 0;
        while ((peek() >= '0' && peek() <= '9') || peek() == '-' || peek() == '+') {
            if (length + 1 < sizeof number) number[length++] = (char)peek();
            io_stmt.pos++;
        }
        int64_t subscript;
        if (io_parse_integer(number, length, 0, &subscript) != IO_OK || length == 0 ||
            subscript < member->lower[i] || subscript > member->upper[i])
            bad_input("bad subscript of", member->name);
        /* The first subscript varies fastest. For bounds (0:4, 1:3), element (2,3) is at (2 - 0) *
           1 + (3 - 1) * 5 = 12. */
        offset += (subscript - member->lower[i]) * stride;
        stride *= (int64_t)member->upper[i] - member->lower[i] + 1;
        skip_blanks();
        /* A comma is required after each subscript but the last and a parenthesis after that one,
           so too few or too many subscripts are both refused. */
        if (peek() == (i + 1 < member->dimensions ? ',' : ')')) io_stmt.pos++;
        else bad_input("bad subscript of", member->name);
    }
    if (member->dimensions == 0) bad_input("subscript of a scalar", member->name);
    return (int32_t)offset;
}

/* Scans from the first entry each time, so input may name members in any order and repeatedly. On
   0, member holds merely the last entry scanned. */
static int find_member(const unsigned char *descriptor, const char *name, struct member *member)
{
    struct group group;
    open_group(descriptor, &group);
    while (next_member(&group, member))
        if (_stricmp(member->name, name) == 0) return 1;
    return 0;
}

/* Reads the values of one member, from its element offset on, up to the
   next assignment or the end of the group; 0 when a slash ended the input. */
static int read_member_values(const struct member *member, int32_t offset)
{
    size_t size = element_size(member);
    int32_t count = element_count(member);
    io_stmt.list_after_value = 0;
    io_stmt.list_repeat = 0;
    /* The count covers the whole array, so starting at offset 2 of 5 elements leaves room for
       three values. */
    for (int32_t index = offset;; index++) {
        if (io_stmt.list_repeat == 0) {
            skip_space();
            /* Takes the one comma that belongs to the value before, so that a name behind it can
               be recognized. A second comma stays for io_list_next. */
            if (peek() == ',' && io_stmt.list_after_value) {
                io_stmt.pos++;
                io_stmt.list_after_value = 0;
                skip_space();
            }
            if (at_next_assignment() || peek() == '&' || peek() == '$') return 1;
        }
        int kind = io_list_next();
        if (kind == IO_LIST_END) return 0;
        /* Tested only after the checks for the next name and the end of input, so an array filled
           exactly is accepted. */
        if (index >= count) bad_input("too many values for", member->name);
        /* Any other kind leaves the element as it was, while index still moves on. */
        if (kind == IO_LIST_VALUE)
            io_list_assign(member->type, member->address + (size_t)index * size, member->length);
    }
}

void io_namelist_read(const unsigned char *descriptor)
{
    struct group group;
    open_group(descriptor, &group);
    find_group(group.name);
    for (;;) {
        skip_space();
        if (peek() == ',') {
            io_stmt.pos++;
            continue;
        }
        /* Only the first character is looked at; whatever follows it in the record is left unread. */
        if (at_group_end()) return;
        char name[256];
        if (!read_identifier(name, sizeof name)) bad_input("name expected", NULL);
        struct member member;
        if (!find_member(descriptor, name, &member)) bad_input("not in the group:", name);
        skip_blanks();
        int32_t offset = element_offset(&member);
        skip_blanks();
        if (peek() != '=') bad_input("= expected after", name);
        io_stmt.pos++;
        /* A 0 means the slash was already consumed while reading values, so the loop must not look
           for another end mark. */
        if (!read_member_values(&member, offset)) return;
    }
}
