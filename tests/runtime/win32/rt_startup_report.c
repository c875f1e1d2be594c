/* The reports of the hand-made main program in rt_startup_main.S. Like a
   compiled program it runs without the C run-time's start-up, so it writes
   through the system alone. */
#include <string.h>
#include <windows.h>

extern unsigned short control_words[8] __asm__("___CONTROL_WORD");
extern unsigned int after_adjust[6];
extern int frame_lowered, truncated, rounded;

static void write_text(const char *text)
{
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, (DWORD)strlen(text), &written, NULL);
}

void report_start_up(void)
{
    char line[128];
    unsigned short word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    wsprintfA(line, "control word after F77INIT#: %04X\r\ncontrol-word table:", word);
    write_text(line);
    for (int i = 0; i < 8; i++) {
        wsprintfA(line, " %04X", control_words[i]);
        write_text(line);
    }
    static const unsigned int expected[6] = {1048576, 0x22222222, 0x33333333, 0x44444444, 0x55555555, 0x66666666};
    int kept = 1;
    for (int i = 0; i < 6; i++)
        kept &= after_adjust[i] == expected[i];
    wsprintfA(line, "\r\n__ADJUST_STACK lowered ESP by %d; registers %s; frame filled\r\n", frame_lowered,
              kept ? "kept" : "CHANGED");
    write_text(line);
}

void report_rounding(void)
{
    char line[128];
    wsprintfA(line, "AINT(2.7) through entry 1: %d; -2.5 rounded through entry 0: %d\r\n", truncated, rounded);
    write_text(line);
}
