/* Entries that compiled code calls in the middle of its own sequences:
   the argument check at a routine's entry, the undefined-value check of
   complex and CHARACTER data, the frame allocation of large frames and the
   flag fix-up of REAL*8 bit-pattern comparisons. Each keeps every register
   it does not return a result in. */
        .intel_syntax noprefix
        .text

/* CHECK#: called from a routine's entry sequence (EBP is the routine's
   frame), with the routine's own check block behind our return address
   and, when the caller was compiled with checks, the caller's block behind
   the routine's return address. The C part compares them and fails the
   run on a mismatch; we return to the jump over the routine's block. */
        .globl _rt_check
_rt_check:
        push    ebp                     /* a frame, for the traceback of a mismatch */
        mov     ebp, esp
        pushad
        mov     eax, [ebp]              /* the routine's frame */
        push    dword ptr [eax+4]       /* the routine's return address */
        push    dword ptr [ebp+4]       /* our return address */
        call    _rt_check_arguments
        add     esp, 8
        popad
        pop     ebp
        ret

/* FAIL1#: called by a unit's failure stub, which the failing check reached
   by a CALL of its own: our return address lies in the stub, behind the
   routine's epilogue, and the check's return address lies above the code
   that the stub pushed. That one takes the place of ours, so that a
   traceback names the statement that failed; nothing returns here. */
        .globl _rt_fail1_entry
_rt_fail1_entry:
        mov     eax, [esp+8]
        mov     [esp], eax
        jmp     _rt_fail1

/* UNDEF#: EAX = the address of a COMPLEX, COMPLEX*16 or CHARACTER value,
   and the byte after the call its type code (5, 6 or 9). An undefined value
   fails the run; otherwise a complex value is returned like a function
   result (ST0 real part, ST1 imaginary part) and we return past the byte. */
        .globl _rt_undef
_rt_undef:
        push    ebp
        mov     ebp, esp
        pushad
        mov     edx, [ebp+4]
        movzx   ecx, byte ptr [edx]
        inc     dword ptr [ebp+4]
        push    ecx
        push    eax
        call    _rt_check_undefined
        add     esp, 4
        pop     ecx
        mov     eax, [esp+28]           /* the saved EAX */
        cmp     ecx, 5
        je      1f
        cmp     ecx, 6
        je      2f
        jmp     3f
1:      fld     dword ptr [eax+4]
        fld     dword ptr [eax]
        jmp     3f
2:      fld     qword ptr [eax+8]
        fld     qword ptr [eax]
3:      popad
        pop     ebp
        ret

/* __ADJUST_STACK: lowers ESP by EAX bytes for a frame too large for one
   step (more than 3000 bytes). The pages of the new area are touched from
   the top down, so that the system can grow the stack into them page by
   page; every register but ESP keeps its value. */
        .globl _rt_adjust_stack
_rt_adjust_stack:
        push    ebp                     /* a frame, for the traceback of an overflow */
        mov     ebp, esp
        push    ecx
        push    edx
        lea     edx, [ebp+8]            /* ESP after the return */
        sub     edx, eax                /* the new ESP */
        jae     3f
        xor     edx, edx                /* below address 0: no stack has room */
3:      push    eax
        push    edx
        call    _rt_stack_room          /* a frame the stack cannot hold fails the run */
        pop     edx
        pop     eax
        mov     ecx, esp
1:      sub     ecx, 4096
        cmp     ecx, edx
        jbe     2f
        test    dword ptr [ecx], eax
        jmp     1b
2:      test    dword ptr [edx], eax
        /* Move the saved EDX, ECX, EBP and the return address below the
           new ESP, lowest word first (safe however small the distance). */
        mov     ecx, [esp]
        mov     [edx-16], ecx
        mov     ecx, [esp+4]
        mov     [edx-12], ecx
        mov     ecx, [esp+8]
        mov     [edx-8], ecx
        mov     ecx, [esp+12]
        mov     [edx-4], ecx
        lea     esp, [edx-16]
        pop     edx
        pop     ecx
        pop     ebp
        ret

/* DREAL_COMP#: called right after CMP of the low words of two REAL*8 bit
   patterns whose high words were equal (and non-negative). The low words
   compare unsigned; the flags are turned into those of a signed compare
   with the same outcome, for the signed jump that follows. */
        .globl _rt_dreal_comp
_rt_dreal_comp:
        push    eax
        push    ecx
        seta    al
        setb    cl
        sub     al, cl                  /* 1 above, 0 equal, -1 below */
        cmp     al, 0
        pop     ecx
        pop     eax
        ret
