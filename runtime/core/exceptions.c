/* Processor exceptions that nothing handles (the program runs without a
   monitor): the exception is described in the words the monitor would use,
   output written so far is kept, and the program ends with status 1
   instead of crashing. */
#include <stdio.h>
#include <windows.h>

#include "brenlibc_internal.h"
#include "core.h"

/* Texts of the faults that compiled code is known to raise. */
static const char *const runtime_error_texts[] = {
    "Floating point arithmetic overflow",
    "Floating point arithmetic underflow",
    "Floating point division by zero",
    "Invalid floating point number",
    "Floating point number too big for integer conversion",
    "Floating point division by zero",
    "Coprocessor invalid operation",
    "Negative argument to square root",
    "Integer arithmetic overflow",
    "Integer divide overflow",
    "Attempt to alter an argument that is either a constant or a DO variable",
    "Attempt to access undefined argument to routine",
};
enum {
    RUNERR_OVERFLOW = 0,
    RUNERR_UNDERFLOW = 1,
    RUNERR_ZERO_DIVIDE = 2,
    RUNERR_INVALID_NUMBER = 3,
    RUNERR_INTEGER_CONVERSION = 4,
    RUNERR_DIVISION = 5,
    RUNERR_INVALID_OPERATION = 6,
    RUNERR_SQUARE_ROOT = 7,
    RUNERR_ALTERED_ARGUMENT = 10,
    RUNERR_UNDEFINED_ARGUMENT = 11,
};

static const struct {
    DWORD code;
    const char *text;
} exception_texts[] = {
    {0xC0000005, "access violation"},
    {0x80000002, "datatype misalignment"},
    {0x80000003, "breakpoint"},
    {0x80000004, "single step"},
    {0xC000008C, "array bounds exceeded"},
    {0xC000008D, "floating point denormal operand"},
    {0xC000008E, "floating point divide by zero"},
    {0xC000008F, "floating point inexact result"},
    {0xC0000090, "floating point invalid operation"},
    {0xC0000091, "floating point overflow"},
    {0xC0000092, "floating point stack check"},
    {0xC0000093, "floating point underflow"},
    {0xC0000094, "integer divide by zero"},
    {0xC0000095, "integer overflow"},
    {0xC0000096, "privileged instruction"},
    {0xC0000006, "in page error"},
    {0xC000013A, "control-C exit"},
    {0xC00000FD, "stack overflow"},
    {0xC000001D, "illegal instruction"},
};

/* The first bytes of an instruction, or 0 where they cannot be read. */
static unsigned int code_bytes(DWORD address, int count)
{
    unsigned int bytes = 0;
    SIZE_T got = 0;
    if (!ReadProcessMemory(GetCurrentProcess(), (const void *)(ULONG_PTR)address, &bytes, (SIZE_T)count,
                           &got) ||
        got != (SIZE_T)count)
        return 0;
    return bytes;
}

/* Which invalid operation: the failing x87 instruction tells. */
static int invalid_operation_error(DWORD instruction)
{
    unsigned int w = code_bytes(instruction, 2);
    unsigned int first = w & 0xff, second = w >> 8, reg = (second >> 3) & 7;
    unsigned int m = w & 0x38ff;
    int escape = first >= 0xd8 && first <= 0xdf;
    if (w == 0xfad9)
        return RUNERR_SQUARE_ROOT;
    if (m == 0x10db || m == 0x10df || m == 0x18db || m == 0x18df)
        return RUNERR_INTEGER_CONVERSION;
    if (escape && (reg == 6 || reg == 7) && second < 0xc0)
        return RUNERR_DIVISION;
    if (escape && second >= 0xf8)
        return RUNERR_DIVISION;
    return RUNERR_INVALID_OPERATION;
}

/* The register that an r/m field names, from the saved context. */
static DWORD context_register(const CONTEXT *context, unsigned int number)
{
    const DWORD values[8] = {context->Eax, context->Ecx, context->Edx, context->Ebx,
                             context->Esp, context->Ebp, context->Esi, context->Edi};
    return values[number & 7];
}

/* Compiled code probes a dummy argument's address before assigning
   through it with a DS-prefixed read; a fault there means that the actual
   argument cannot be written, and an address holding the undefined fill
   means that no argument was passed. Both the TEST r/m32,r32 form (3E 85,
   the same register twice) and the TEST r/m8,imm8 form (3E F6 /0) count. */
static int argument_probe_error(const EXCEPTION_POINTERS *info)
{
    unsigned int bytes = code_bytes((DWORD)(ULONG_PTR)info->ExceptionRecord->ExceptionAddress, 3);
    unsigned int opcode = (bytes >> 8) & 0xff, modrm = bytes >> 16;
    unsigned int reg = (modrm >> 3) & 7, rm = modrm & 7;
    if ((bytes & 0xff) != 0x3e)
        return -1;
    if (!((opcode == 0x85 && reg == rm) || (opcode == 0xf6 && reg == 0 && (modrm >> 6) == 0)))
        return -1;
    return context_register(info->ContextRecord, rm) == 0x80808080 ? RUNERR_UNDEFINED_ARGUMENT
                                                                   : RUNERR_ALTERED_ARGUMENT;
}

/* Compiled code stops itself with an interrupt instruction that a Win32
   program may not execute: INT 85h where an assigned GO TO finds its
   variable in none of its labels, INT 0B1h as the whole code of a BLOCK
   DATA unit. The system reports them as access violations. */
static const char *trap_text(const EXCEPTION_POINTERS *info)
{
    if (info->ExceptionRecord->ExceptionCode != 0xC0000005)
        return NULL;
    unsigned int bytes = code_bytes((DWORD)(ULONG_PTR)info->ExceptionRecord->ExceptionAddress, 2);
    if (bytes == 0x85cd)
        return "Assigned GO TO with a label that is not in its list";
    if (bytes == 0xb1cd)
        return "BLOCK DATA unit called as a routine";
    return NULL;
}

static int runtime_error_number(const EXCEPTION_POINTERS *info)
{
    switch (info->ExceptionRecord->ExceptionCode) {
    case 0xC0000091: return RUNERR_OVERFLOW;
    case 0xC0000093: return RUNERR_UNDERFLOW;
    case 0xC000008E: return RUNERR_ZERO_DIVIDE;
    case 0xC000008D: return RUNERR_INVALID_NUMBER;
    case 0xC0000090: return invalid_operation_error(info->ContextRecord->FloatSave.ErrorOffset);
    case 0xC0000005: return argument_probe_error(info);
    default: return -1;
    }
}

static void describe_exception(const EXCEPTION_POINTERS *info, char *text, size_t size)
{
    DWORD code = info->ExceptionRecord->ExceptionCode;
    int number = runtime_error_number(info);
    const char *trap = trap_text(info);
    if (number >= 0 || trap) {
        snprintf(text, size, "%s", trap ? trap : runtime_error_texts[number]);
        return;
    }
    if (code == 0xC00000FD) {
        snprintf(text, size, "%s", RT_STACK_OVERFLOW_TEXT);
        return;
    }
    const char *name = NULL;
    for (size_t i = 0; i < sizeof exception_texts / sizeof exception_texts[0]; i++)
        if (exception_texts[i].code == code)
            name = exception_texts[i].text;
    if (name)
        snprintf(text, size, "Execution suspended due to exception: %s%s", name,
                 code == 0xC0000005 || code == 0xC0000096 ? "\n   - re-run with the -check option" : "");
    else
        snprintf(text, size, "Execution suspended due to exception: unknown exception (code 0x%08lX)",
                 (unsigned long)code);
}

static LONG WINAPI report_exception(EXCEPTION_POINTERS *info)
{
    char text[200];
    rt_quiet_x87();
    describe_exception(info, text, sizeof text);
    rt_runtime_error(text);
}

void rt_install_exception_report(void)
{
    /* Room to report a stack overflow on the stack that overflowed. */
    ULONG reserve = 32768;
    SetThreadStackGuarantee(&reserve);
    SetUnhandledExceptionFilter(report_exception);
}
