/* A small stand-in for the monitor: runs the command line given to it as
   a debugged process and reports the debug strings that the run-time
   library sends, as the monitor reads them. "ADDRESSES c l u" must carry
   three readable addresses; at "KORVOFAIL@" the failure text is read
   through the second word of the record at c. Any other string is shown
   as it is, so a stray one shows up in the output. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

static HANDLE process;
static DWORD failure_record;

static int read_word(DWORD address, DWORD *word)
{
    SIZE_T got = 0;
    return ReadProcessMemory(process, (LPCVOID)(ULONG_PTR)address, word, 4, &got) && got == 4;
}

static void debug_string(const OUTPUT_DEBUG_STRING_INFO *info)
{
    char text[129] = {0};
    SIZE_T got = 0;
    SIZE_T length = info->nDebugStringLength < 128 ? info->nDebugStringLength : 128;
    ReadProcessMemory(process, info->lpDebugStringData, text, length, &got);
    DWORD c, l, u, word;
    if (sscanf(text, "ADDRESSES %lx %lx %lx", &c, &l, &u) == 3) {
        failure_record = c;
        int readable = read_word(c + 4, &word) && read_word(l, &word) && read_word(u, &word);
        printf("ADDRESSES %s\n", readable ? "ok" : "UNREADABLE");
    } else if (strcmp(text, "KORVOFAIL@") == 0) {
        char failure[129] = {0};
        DWORD pointer = 0;
        if (read_word(failure_record + 4, &pointer) && pointer)
            ReadProcessMemory(process, (LPCVOID)(ULONG_PTR)pointer, failure, 128, &got);
        printf("KORVOFAIL@ %s\n", failure);
    } else {
        printf("%s\n", text);
    }
    fflush(stdout);
}

int main(int argc, char **argv)
{
    STARTUPINFOA startup = {sizeof startup};
    PROCESS_INFORMATION child;
    char *command = strstr(GetCommandLineA(), argv[1]);
    if (argc < 2 || !CreateProcessA(NULL, command, NULL, NULL, TRUE, DEBUG_ONLY_THIS_PROCESS, NULL, NULL, &startup,
                                    &child)) {
        printf("cannot start the program\n");
        return 2;
    }
    process = child.hProcess;
    for (;;) {
        DEBUG_EVENT event;
        if (!WaitForDebugEvent(&event, INFINITE))
            return 2;
        DWORD reply = DBG_CONTINUE;
        if (event.dwDebugEventCode == OUTPUT_DEBUG_STRING_EVENT) {
            debug_string(&event.u.DebugString);
        } else if (event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT &&
                   event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) {
            reply = DBG_EXCEPTION_NOT_HANDLED;
        } else if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) {
            printf("exit %lu\n", event.u.ExitProcess.dwExitCode);
            ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
            return 0;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, reply);
    }
}
