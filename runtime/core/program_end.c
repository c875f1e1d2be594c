/* The end of a compiled program (EXIT#, STOP#) and the pause (PAUSE#). */
#include <stdio.h>
#include <windows.h>

#include "brenlibc_internal.h"
#include "core.h"

void rt_write_standard(int error_stream, const char *text, size_t length)
{
    HANDLE stream = GetStdHandle(error_stream ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (stream == NULL || stream == INVALID_HANDLE_VALUE)
        return;
    while (length > 0) {
        DWORD written = 0;
        if (!WriteFile(stream, text, (DWORD)length, &written, NULL) || written == 0)
            return;
        text += written;
        length -= written;
    }
}

/* The units are closed once, whichever end the run takes. */
void rt_finish_output(void)
{
    static LONG units_closed;
    if (!InterlockedExchange(&units_closed, 1))
        rt_io_shutdown();
    fflush(NULL);
}

void rt_end_run(unsigned int status)
{
    rt_finish_output();
    if (rt_monitor_attached())
        OutputDebugStringA("KORVOPREEXIT@");
    ExitProcess(status);
}

/* EXIT#: the status is passed by address. */
void rt_exit(const int *status)
{
    rt_end_run((unsigned int)*status);
}

/* The text of STOP or PAUSE without its trailing blanks (a bare STOP
   passes one blank). */
static int text_length(const char *text, int length)
{
    while (length > 0 && text[length - 1] == ' ')
        length--;
    return length;
}

static void write_line(const char *text, int length)
{
    rt_write_standard(0, text, (size_t)length);
    rt_write_standard(0, "\r\n", 2);
}

/* STOP#: the digits or the text of the statement are shown, then the
   program ends with status 0. */
void rt_stop(const char *text, int length)
{
    length = text_length(text, length);
    rt_finish_output();
    if (length > 0)
        write_line(text, length);
    rt_end_run(0);
}

/* PAUSE#: the text (or the word PAUSE) is shown and the program waits for
   a line on standard input; the end of the input also lets it go on. The
   line is read through the same C stream that READ takes its console input
   from, so that lines that stream has already buffered are not skipped. */
void rt_pause(const char *text, int length)
{
    length = text_length(text, length);
    fflush(NULL);
    if (length > 0)
        write_line(text, length);
    else
        write_line("PAUSE", 5);
    int byte;
    do
        byte = getc(stdin);
    while (byte != '\n' && byte != EOF);
}
