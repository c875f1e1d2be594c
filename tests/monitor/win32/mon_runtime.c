/* What the monitor's fixture programs take from the run-time library: the
   entry point, the start-up that announces the run-time to a monitor and
   loads the x87 control word, a line of output, the failure of a check and
   the end of the run. It keeps to KERNEL32 and to frame pointers, as the
   library's routines do, so that the monitor can walk its frames. */
#include <windows.h>

struct failure_record {
    unsigned int code;
    const char *text;
};
static struct failure_record failure_record;
static unsigned int library_data[32];
static unsigned int unit_table[151];

/* Invalid operations, zero divides and overflows of the x87 trap;
   denormals, underflows and inexact results do not. */
static const unsigned short control_word = 0x0332;

void f77init(void *arguments) __asm__("\"F77INIT#\"");
void print_line(const char *text, int length) __asm__("\"PRINT_LINE#\"");
void fail1(int code) __asm__("_fail1_report");
void exit_run(const int *status) __asm__("\"EXIT#\"");
extern void fortran_main(void) __asm__("_main");

static void put_hex(char *out, unsigned int value)
{
    for (int i = 7; i >= 0; i--, value >>= 4)
        out[i] = "0123456789abcdef"[value & 15];
}

void f77init(void *arguments)
{
    __asm__ volatile("fninit\n\tfldcw %0" : : "m"(control_word));
    if (IsDebuggerPresent()) {
        char message[] = "ADDRESSES xxxxxxxx xxxxxxxx xxxxxxxx";
        put_hex(message + 10, (unsigned int)&failure_record);
        put_hex(message + 19, (unsigned int)library_data);
        put_hex(message + 28, (unsigned int)unit_table);
        OutputDebugStringA(message);
    }
}

void print_line(const char *text, int length)
{
    DWORD written;
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    WriteFile(output, text, length, &written, NULL);
    WriteFile(output, "\r\n", 2, &written, NULL);
}

static const char *check_text(int code)
{
    switch (code) {
    case 11: return "Array subscript out of bounds";
    case 112: return "Undefined variable, array element or function result used";
    default: return "Unknown run-time check failure";
    }
}

/* FAIL1#, as the library has it: the failure stub was called by the check
   that failed, whose return address takes the place of the one into the
   stub, so that the traceback names the failing statement. */
__asm__(".globl \"FAIL1#\"\n"
        "\"FAIL1#\":\n"
        "\tmovl 8(%esp), %eax\n"
        "\tmovl %eax, (%esp)\n"
        "\tjmp _fail1_report\n");

/* The monitor reads the failure text through the record whose address
   the start-up announced. */
void fail1(int code)
{
    failure_record.code = code;
    failure_record.text = check_text(code);
    if (IsDebuggerPresent())
        OutputDebugStringA("KORVOFAIL@");
    ExitProcess(1);
}

void exit_run(const int *status)
{
    if (IsDebuggerPresent())
        OutputDebugStringA("KORVOPREEXIT@");
    ExitProcess(*status);
}

void start(void)
{
    static const int status = 0;
    fortran_main();
    exit_run(&status);
}
