/* CHARACTER entries that compiled code calls with their operands in
   registers. Each keeps every register it does not return a result in,
   and leaves the direction flag clear. */
        .intel_syntax noprefix
        .text

/* CCOMP#: compares ESI (length ECX) with EDI (length EDX), the shorter
   counting as padded with blanks; the flags are those of an unsigned
   compare of operand 1 with operand 2 (JB, JE, JA ... read them). */
        .globl _rt_ccomp
_rt_ccomp:
        push    eax
        push    ecx
        push    edx
        push    esi
        push    edi
        test    ecx, ecx                /* a length below 0 is 0 */
        jge     1f
        xor     ecx, ecx
1:      test    edx, edx
        jge     2f
        xor     edx, edx
2:      mov     eax, ecx                /* eax: the common length */
        cmp     eax, edx
        jbe     3f
        mov     eax, edx
3:      sub     ecx, eax                /* ecx, edx: what is left of each */
        sub     edx, eax
        xchg    eax, ecx
        cld
        test    ecx, ecx
        jz      4f
        repe cmpsb
        jne     9f                      /* flags of the first differing pair */
4:      test    eax, eax                /* operand 1 longer: its tail against blanks */
        jz      6f
5:      cmp     byte ptr [esi], 0x20
        jne     9f
        inc     esi
        dec     eax
        jnz     5b
        jmp     8f
6:      test    edx, edx                /* operand 2 longer: blanks against its tail */
        jz      8f
        mov     al, 0x20
7:      cmp     al, byte ptr [edi]
        jne     9f
        inc     edi
        dec     edx
        jnz     7b
8:      cmp     eax, eax                /* equal */
9:      pop     edi
        pop     esi
        pop     edx
        pop     ecx
        pop     eax
        ret

/* CCOPY# and CHECK_CCOPY#: EDI (length ECX) := ESI (length EDX), cut or
   padded with blanks. The checking form also refuses overlapping strings. */
        .globl _rt_ccopy
        .globl _rt_check_ccopy
_rt_ccopy:
        push    ebp
        mov     ebp, esp
        pushad
        push    0
        jmp     1f
_rt_check_ccopy:
        push    ebp                     /* a frame, for the traceback of an overlap */
        mov     ebp, esp
        pushad
        push    1
1:      push    edx
        push    esi
        push    ecx
        push    edi
        call    _rt_copy_character
        add     esp, 20
        popad
        pop     ebp
        ret

/* CONCAT# and NCK_CONCAT#: EAX = k, and on the stack from the lowest word
   the length and address of string k, ..., of string 1, the result's
   length and address. The routine removes those 2k + 2 words itself. */
        .globl _rt_concat
_rt_concat:
        push    ebp
        mov     ebp, esp
        push    eax                     /* [ebp-4] */
        push    ecx                     /* [ebp-8] */
        push    edx                     /* [ebp-12] */
        lea     ecx, [ebp+8]
        push    ecx
        push    eax
        call    _rt_concatenate
        add     esp, 8
        /* The return address goes to the highest word of the arguments,
           with the saved eax, ebp and ecx below it; popping them leaves
           ESP where the caller's was before it pushed the arguments. */
        mov     edx, [ebp+4]
        mov     eax, [ebp-4]
        lea     eax, [ebp+eax*8+12]
        mov     [eax], edx
        mov     edx, [ebp-4]
        mov     [eax-4], edx
        mov     edx, [ebp]
        mov     [eax-8], edx
        mov     edx, [ebp-8]
        mov     [eax-12], edx
        mov     edx, [ebp-12]
        lea     esp, [eax-12]
        pop     ecx
        pop     ebp
        pop     eax
        ret

/* RETURNED_CSTRING#: EAX = the C string that a C function returned; on
   the stack the result variable's address and the address of its length.
   The caller removes the two words and keeps EAX. */
        .globl _rt_returned_cstring
_rt_returned_cstring:
        push    ebp
        mov     ebp, esp
        pushad
        push    dword ptr [ebp+12]      /* length address */
        push    dword ptr [ebp+8]       /* result address */
        push    eax
        call    _rt_copy_returned_cstring
        add     esp, 12
        popad
        pop     ebp
        ret
