/* call_entry(struct entry_call *): see entry_call.h for the record. */
        .intel_syntax noprefix
        .text
        .globl _call_entry
_call_entry:
        push    ebp
        mov     ebp, esp
        push    ebx
        push    esi
        push    edi
        mov     ebx, [ebp+8]
        mov     [record], ebx
        mov     ecx, [ebx+40]           /* x87 operands, the first deepest */
        mov     esi, [ebx+36]
        xor     edx, edx
1:      cmp     edx, ecx
        jge     2f
        imul    eax, edx, 12
        fld     tbyte ptr [esi+eax]
        inc     edx
        jmp     1b
2:      mov     ecx, [ebx+32]           /* stack words, the last first */
        mov     esi, [ebx+28]
3:      test    ecx, ecx
        jz      4f
        push    dword ptr [esi+ecx*4-4]
        dec     ecx
        jmp     3b
4:      mov     [esp_before], esp
        mov     eax, [ebx]
        mov     [entry], eax
        mov     eax, [ebx+4]
        mov     ecx, [ebx+12]
        mov     edx, [ebx+16]
        mov     esi, [ebx+20]
        mov     edi, [ebx+24]
        mov     ebx, [ebx+8]
        call    dword ptr [entry]
        mov     [eax_after], eax
        mov     [esp_after], esp
        pushfd
        pop     eax
        mov     [flags_after], eax
        mov     eax, [record]
        mov     [eax+48], ebx
        mov     ebx, eax
        mov     eax, [eax_after]
        mov     [ebx+44], eax
        mov     [ebx+52], ecx
        mov     [ebx+56], edx
        mov     [ebx+60], esi
        mov     [ebx+64], edi
        mov     eax, [flags_after]
        mov     [ebx+68], eax
        mov     eax, [esp_after]
        sub     eax, [esp_before]
        mov     [ebx+72], eax
        sub     esp, 28                 /* the x87 tag word tells the depth */
        fnstenv [esp]
        fldcw   [esp]                   /* FNSTENV masked the exceptions */
        mov     eax, [esp+8]
        xor     ecx, ecx
        mov     edx, 8
5:      mov     esi, eax
        and     esi, 3
        cmp     esi, 3
        je      6f
        inc     ecx
6:      shr     eax, 2
        dec     edx
        jnz     5b
        mov     [ebx+76], ecx
        xor     edx, edx
7:      cmp     edx, ecx
        jge     8f
        imul    eax, edx, 12
        fstp    tbyte ptr [ebx+eax+80]
        inc     edx
        jmp     7b
8:      lea     esp, [ebp-12]
        pop     edi
        pop     esi
        pop     ebx
        pop     ebp
        ret

        .bss
        .balign 4
record:      .space 4
entry:       .space 4
esp_before:  .space 4
esp_after:   .space 4
eax_after:   .space 4
flags_after: .space 4

/* compare_low_words(a, b): CMP a, b and then CALL DREAL_COMP#, as compiled
   code compares the low words of two REAL*8 values; returns -1, 0 or 1 as
   the signed jumps read the flags it leaves, or 99 when a register other
   than the flags changed. */
        .text
        .globl _compare_low_words
_compare_low_words:
        push    ebp
        mov     ebp, esp
        push    ebx
        push    esi
        push    edi
        mov     eax, [ebp+8]
        mov     ebx, 0x22222222
        mov     ecx, 0x33333333
        mov     edx, 0x44444444
        mov     esi, 0x55555555
        mov     edi, 0x66666666
        cmp     eax, [ebp+12]
        call    "_DREAL_COMP#"
        mov     eax, -1
        jl      1f
        mov     eax, 0
        je      1f
        mov     eax, 1
1:      cmp     ebx, 0x22222222
        jne     2f
        cmp     ecx, 0x33333333
        jne     2f
        cmp     edx, 0x44444444
        jne     2f
        cmp     esi, 0x55555555
        jne     2f
        cmp     edi, 0x66666666
        je      3f
2:      mov     eax, 99
3:      pop     edi
        pop     esi
        pop     ebx
        pop     ebp
        ret

/* undefined_check_complex8(value, result[2]), ..._complex16, ..._character:
   EAX = the value's address, CALL UNDEF#, then the type byte; the x87
   values left (two for complex types) go to result. */
.macro UNDEFINED_CHECK name, code, results
        .globl \name
\name:
        mov     eax, [esp+4]
        call    "_UNDEF#"
        .byte   \code
        mov     eax, [esp+8]
        .if \results
        fstp    tbyte ptr [eax]
        fstp    tbyte ptr [eax+12]
        .endif
        ret
.endm
        UNDEFINED_CHECK _undefined_check_complex8, 5, 1
        UNDEFINED_CHECK _undefined_check_complex16, 6, 1
        UNDEFINED_CHECK _undefined_check_character, 9, 0
