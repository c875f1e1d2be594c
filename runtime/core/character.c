/* CHARACTER helpers: the blank-padded move, concatenation and the
   conversions between Fortran strings and NUL-terminated C strings. The
   register entries that compiled code calls are in character_entries.S. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "core.h"

/* A length below zero describes no characters. */
static size_t characters(int length) { return length > 0 ? (size_t)length : 0; }

static int overlap(const char *a, size_t a_length, const char *b, size_t b_length)
{
    return a < b + b_length && b < a + a_length;
}

/* Destination and source may overlap: the move is done as if through a
   temporary, so the result is the source's old text. The checking form
   refuses an overlap that is not the same string, as Fortran forbids it. */
void rt_copy_character(char *destination, int destination_length, const char *source,
                       int source_length, int check)
{
    size_t to = characters(destination_length), from = characters(source_length);
    size_t moved = from < to ? from : to;
    if (check && moved > 0 && destination != source && overlap(destination, to, source, from))
        rt_failure("Character assignment between overlapping strings");
    memmove(destination, source, moved);
    memset(destination + moved, ' ', to - moved);
}

/* CONCAT# and NCK_CONCAT#, after the register entry has found the words:
   from the lowest, the length and address of string k, ..., of string 1,
   then the result's length and address. The result is cut or padded with
   blanks to its length. A string that overlaps the result is copied
   correctly: the concatenation is then built in a temporary first. */
void rt_concatenate(int count, const unsigned int *words)
{
    size_t result_length = characters((int)words[2 * count]);
    char *result = (char *)(uintptr_t)words[2 * count + 1];
    char *build = result;
    for (int i = 0; i < count && build == result; i++)
        if (overlap(result, result_length, (const char *)(uintptr_t)words[2 * i + 1],
                    characters((int)words[2 * i])))
            build = malloc(result_length ? result_length : 1);
    if (build == NULL)
        rt_failure("Not enough storage for a concatenation of %u characters", (unsigned)result_length);
    size_t filled = 0;
    for (int i = count - 1; i >= 0 && filled < result_length; i--) {
        size_t length = characters((int)words[2 * i]);
        if (length > result_length - filled)
            length = result_length - filled;
        memcpy(build + filled, (const char *)(uintptr_t)words[2 * i + 1], length);
        filled += length;
    }
    memset(build + filled, ' ', result_length - filled);
    if (build != result) {
        memcpy(result, build, result_length);
        free(build);
    }
}

/* MAKE_CSTRING#: the Fortran string without its trailing blanks, then a
   NUL, into the C buffer. */
void rt_make_cstring(const char *fortran, char *cstring, const int *length)
{
    size_t n = characters(*length);
    while (n > 0 && fortran[n - 1] == ' ')
        n--;
    memmove(cstring, fortran, n);
    cstring[n] = '\0';
}

/* The C string, cut at the Fortran length and padded with blanks. Nothing
   is read beyond the Fortran length, so a C string without its NUL does no
   harm; a null pointer gives blanks. */
static void copy_cstring_back(char *fortran, const char *cstring, size_t length)
{
    size_t n = cstring ? strnlen(cstring, length) : 0;
    if (n > 0)
        memmove(fortran, cstring, n);
    memset(fortran + n, ' ', length - n);
}

/* GET_CSTRING#: the C buffer back into the Fortran variable. */
void rt_get_cstring(char *fortran, const char *cstring, const int *length)
{
    copy_cstring_back(fortran, cstring, characters(*length));
}

/* RETURNED_CSTRING#, after the register entry has taken the C pointer from
   EAX: the string that a C function returned, into the result variable. */
void rt_copy_returned_cstring(const char *cstring, char *result, const int *length)
{
    copy_cstring_back(result, cstring, characters(*length));
}
