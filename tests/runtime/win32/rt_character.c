/* The CHARACTER entries called as compiled code calls them: operands in
   registers or on the stack, flags and registers checked afterwards. Each
   line of output is one case; the expected output is the table of
   results. */
#include <stdio.h>
#include <string.h>

#include "entry_call.h"

LIBRARY_ENTRY(ccomp, "CCOMP#");
LIBRARY_ENTRY(ccopy, "CCOPY#");
LIBRARY_ENTRY(concat, "CONCAT#");
LIBRARY_ENTRY(nck_concat, "NCK_CONCAT#");
LIBRARY_ENTRY(returned_cstring, "RETURNED_CSTRING#");
extern int window_printf(const char *types, int count, ...) __asm__("\"_WINDOW_PRINTF##\"");
extern void make_cstring(const char *fortran, char *cstring, const int *length) __asm__("\"_MAKE_CSTRING#\"");
extern void get_cstring(char *fortran, const char *cstring, const int *length) __asm__("\"_GET_CSTRING#\"");

static const uint32_t sentinels[REGISTER_COUNT] = {0x11111111, 0x22222222, 0x33333333,
                                                   0x44444444, 0x55555555, 0x66666666};

static void start_call(struct entry_call *call, const void *entry)
{
    memset(call, 0, sizeof *call);
    call->entry = entry;
    memcpy(call->in, sentinels, sizeof sentinels);
}

/* Every register but those named in `results` (a bit per register) is
   back as it was, the direction flag is clear and the x87 stack empty. */
static const char *discipline(const struct entry_call *call, unsigned results)
{
    for (int r = 0; r < REGISTER_COUNT; r++)
        if (!(results & (1u << r)) && call->out[r] != call->in[r])
            return " REGISTER CHANGED";
    if (call->flags & 0x400)
        return " DIRECTION FLAG SET";
    return call->x87_depth ? " X87 STACK NOT EMPTY" : "";
}

/* A string as text, with octal escapes for bytes that are not printable. */
static void show(const char *text, int length)
{
    putchar('\'');
    for (int i = 0; i < length; i++)
        if (text[i] >= ' ' && text[i] <= '~')
            putchar(text[i]);
        else
            printf("\\%03o", (unsigned char)text[i]);
    printf("'(%d)", length);
}

static void compare(const char *a, int a_length, const char *b, int b_length)
{
    struct entry_call call;
    start_call(&call, ccomp);
    call.in[ESI] = (uint32_t)a;
    call.in[ECX] = (uint32_t)a_length;
    call.in[EDI] = (uint32_t)b;
    call.in[EDX] = (uint32_t)b_length;
    call_entry(&call);
    const char *order = (call.flags & ZERO_FLAG) ? "equal" : (call.flags & CARRY_FLAG) ? "below" : "above";
    printf("CCOMP ");
    show(a, a_length);
    putchar(' ');
    show(b, b_length);
    printf(": %s%s\n", order, discipline(&call, 0));
}

/* The destination lies inside guards, which must stay. */
static void copy(char *buffer, int destination_offset, int destination_length, const char *source,
                 int source_length)
{
    struct entry_call call;
    start_call(&call, ccopy);
    call.in[EDI] = (uint32_t)(buffer + destination_offset);
    call.in[ECX] = (uint32_t)destination_length;
    call.in[ESI] = (uint32_t)source;
    call.in[EDX] = (uint32_t)source_length;
    call_entry(&call);
    printf("CCOPY %d <- %d: [%s]%s\n", destination_length, source_length, buffer, discipline(&call, 0));
}

static void copies(void)
{
    char buffer[16];
    strcpy(buffer, "<......>");
    copy(buffer, 1, 6, "AB", 2);
    strcpy(buffer, "<......>");
    copy(buffer, 1, 6, "ABCDEFGHIJ", 10);
    strcpy(buffer, "<......>");
    copy(buffer, 1, 6, "AB", -4);
    strcpy(buffer, "<ABCDEF>");
    copy(buffer, 2, 5, buffer + 1, 5); /* source overlaps the destination from below */
    strcpy(buffer, "<ABCDEF>");
    copy(buffer, 1, 5, buffer + 2, 5); /* and from above */
}

/* CONCAT# with k strings: on the stack from the lowest word the length
   and address of string k, ..., of string 1, the result length and
   address; EAX = k. */
static void concatenate(const void *entry, const char *label, char *result, int result_length, int count,
                        const char *const strings[], const int lengths[])
{
    uint32_t words[2 * 8 + 2];
    for (int i = 0; i < count; i++) {
        words[2 * (count - 1 - i)] = (uint32_t)lengths[i];
        words[2 * (count - 1 - i) + 1] = (uint32_t)strings[i];
    }
    words[2 * count] = (uint32_t)result_length;
    words[2 * count + 1] = (uint32_t)result;
    struct entry_call call;
    start_call(&call, entry);
    call.in[EAX] = (uint32_t)count;
    call.stack = words;
    call.stack_count = 2 * count + 2;
    call_entry(&call);
    printf("%s of %d into %d: [%.*s] popped %d bytes%s\n", label, count, result_length, result_length, result,
           call.popped, discipline(&call, 0));
}

static void concatenations(void)
{
    const char *strings[] = {"AB", "CDE", "FGHI"};
    const int lengths[] = {2, 3, 4};
    char result[32];
    concatenate(concat, "CONCAT", result, 9, 3, strings, lengths);
    concatenate(concat, "CONCAT", result, 5, 3, strings, lengths);
    concatenate(concat, "CONCAT", result, 12, 3, strings, lengths);
    concatenate(concat, "CONCAT", result, 4, 1, strings, lengths);
    /* X = 'ab' // X, the result written over a string it reads */
    strcpy(result, "HELLO");
    const char *overlapping[] = {"ab", result};
    const int overlapping_lengths[] = {2, 5};
    concatenate(nck_concat, "NCK_CONCAT", result, 7, 2, overlapping, overlapping_lengths);
    strcpy(result, "HELLO");
    concatenate(concat, "CONCAT", result, 7, 2, overlapping, overlapping_lengths);
}

static void returned(const char *cstring, int length)
{
    char result[16];
    memset(result, '#', sizeof result);
    struct entry_call call;
    uint32_t words[2] = {(uint32_t)result, (uint32_t)&length};
    start_call(&call, returned_cstring);
    call.in[EAX] = (uint32_t)cstring;
    call.stack = words;
    call.stack_count = 2;
    call_entry(&call);
    printf("RETURNED_CSTRING %s into %d: [%.*s] popped %d bytes%s\n", cstring ? cstring : "(null)", length,
           length, result, call.popped, discipline(&call, 0));
}

static void c_strings(void)
{
    char cstring[16];
    int length = 6;
    make_cstring("AB C  ", cstring, &length);
    printf("MAKE_CSTRING 'AB C  ': \"%s\"\n", cstring);
    make_cstring("      ", cstring, &length);
    printf("MAKE_CSTRING '      ': \"%s\"\n", cstring);
    char fortran[8] = "#######";
    length = 5;
    get_cstring(fortran, "xy", &length);
    printf("GET_CSTRING \"xy\" into 5: [%s]\n", fortran);
    const char unterminated[4] = {'w', 'x', 'y', 'z'};
    length = 3;
    get_cstring(fortran, unterminated, &length);
    printf("GET_CSTRING \"wxyz...\" into 3: [%s]\n", fortran);
    returned("hello", 8);
    returned("toolongforit", 4);
    returned(NULL, 3);
}

/* WINDOW_PRINTF##: type string and count, the argument addresses, then
   the lengths of the CHARACTER arguments; Fortran strings carry no NUL. */
static void window_text(void)
{
    static const char format[] = "n=%04d x=%.3e s=[%-6s] t=[%.2s] 100%%";
    static const char ab[2] = {'A', 'B'}, xyz[3] = {'X', 'Y', 'Z'};
    const int n = 42;
    const double x = 3.14159;
    int written = window_printf("*C*I*F*C*C", 5, format, &n, &x, ab, xyz, (int)sizeof format - 1, 2, 3);
    printf(" <- WINDOW_PRINTF wrote %d characters\n", written);
}

int main(void)
{
    compare("AB", 2, "AB", 2);
    compare("AB", 2, "AB  ", 4);
    compare("AB  ", 4, "AB", 2);
    compare("AB", 2, "AC", 2);
    compare("ABC", 3, "AB", 2);
    compare("AB", 2, "AB\001", 3);
    compare("\351", 1, "z", 1);
    compare("", 0, " ", 1);
    compare("", 0, "A", 1);
    compare("Q", -3, "", 0);
    copies();
    concatenations();
    c_strings();
    window_text();
    return 0;
}
