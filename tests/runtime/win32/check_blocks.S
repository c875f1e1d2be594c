/* Routines and calls laid out as compiled code lays them out in checking
   mode: the routine's entry calls CHECK# with its own block behind the
   call, and the caller puts NOP, a near jump and the argument type codes
   behind its CALL. Each caller is a C-callable function that passes on
   its own arguments. */
        .intel_syntax noprefix
        .text

/* The frame of a compiled routine, and its end. */
.macro ROUTINE_ENTRY
        push    ebp
        mov     ebp, esp
        push    ebx
        push    esi
        push    edi
        lea     esi, [ebp+8]
.endm

.macro ROUTINE_EXIT
        lea     esp, [ebp-12]
        pop     edi
        pop     esi
        pop     ebx
        pop     ebp
        ret
.endm

/* SUBROUTINE S(I, X) with INTEGER*4 I and REAL X; its block is jumped
   over with a near jump. It returns 0 in EAX when ESI (which the entry
   goes on walking the arguments with) survived CHECK#. */
checked_subroutine:
        ROUTINE_ENTRY
        call    "_CHECK#"
        .byte   0xe9
        .long   2f - 1f
1:      .word   0                       /* hidden arguments */
        .long   0                       /* offset in the unit */
        .byte   0                       /* no result */
        .byte   2, 3                    /* INTEGER*4, REAL */
2:      mov     eax, esi
        lea     ecx, [ebp+8]
        sub     eax, ecx
        ROUTINE_EXIT

/* REAL FUNCTION F(X); its block is jumped over with a short jump. It
   returns 1.0. */
checked_real_function:
        ROUTINE_ENTRY
        call    "_CHECK#"
        .byte   0xeb
        .byte   2f - 1f
1:      .word   0
        .long   0
        .byte   3                       /* REAL result */
        .byte   3                       /* REAL argument */
2:      fld1
        ROUTINE_EXIT

/* A caller of routine with `words` arguments; codes (result type, then one
   per argument) form its check block, none for an unchecked call. */
.macro CALLER name, routine, words, codes:vararg
        .globl \name
\name:
        push    ebp
        mov     ebp, esp
        .if \words >= 2
        push    dword ptr [ebp+12]
        .endif
        push    dword ptr [ebp+8]
        call    \routine
        .ifnb \codes
        nop
        .byte   0xe9
        .long   2f - 1f
1:      .byte   \codes
2:
        .endif
        leave
        ret
.endm

        CALLER _call_subroutine_checked, checked_subroutine, 2, 0, 2, 3
        CALLER _call_subroutine_with_constants, checked_subroutine, 2, 0, 2+16, 3+16
        CALLER _call_subroutine_unchecked, checked_subroutine, 2
        CALLER _call_subroutine_one_argument, checked_subroutine, 1, 0, 2
        CALLER _call_subroutine_wrong_type, checked_subroutine, 2, 0, 1, 3
        CALLER _call_subroutine_as_function, checked_subroutine, 2, 3, 2, 3
        CALLER _call_function_checked, checked_real_function, 1, 3, 3
        CALLER _call_function_as_integer, checked_real_function, 1, 2, 3
