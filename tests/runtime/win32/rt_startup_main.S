/* A main program as the compiler lays it out: the frame set-up placed
   behind the code (here a frame of 1 MB, made by __ADJUST_STACK), the
   frame filled with the undefined byte 80h, the start-up call F77INIT#,
   code that loads the control-word table of the start-up archive, and the
   end through EXIT#. The C part reports what it finds. */
        .intel_syntax noprefix
        .set    FRAME_SIZE, 1048576
        .text
        .globl _main
_main:
        push    ebp
        mov     ebp, esp
        push    ebx
        push    esi
        push    edi
        jmp     frame_set_up
return_point:
        lea     esi, [ebp+8]
        mov     ecx, FRAME_SIZE         /* fill from the lowest byte up */
        mov     edi, esp
        mov     al, 0x80
        rep stosb
        push    esi
        call    "_F77INIT#"
        add     esp, 4
        call    _report_start_up
        fld     tbyte ptr [_two_point_seven]    /* AINT(2.7) as compiled code does it */
        fldcw   word ptr ["___CONTROL_WORD"+2]
        frndint
        fldcw   word ptr ["___CONTROL_WORD"]
        fistp   dword ptr [_truncated]
        fld     tbyte ptr [_minus_two_point_five]  /* NINT-like rounding with entry 0 */
        fistp   dword ptr [_rounded]
        call    _report_rounding
        push    offset status_zero
        call    "_EXIT#"

frame_set_up:
        mov     ebx, 0x22222222
        mov     ecx, 0x33333333
        mov     edx, 0x44444444
        mov     esi, 0x55555555
        mov     edi, 0x66666666
        mov     eax, FRAME_SIZE
        call    "___ADJUST_STACK"
        mov     [_after_adjust], eax
        mov     [_after_adjust+4], ebx
        mov     [_after_adjust+8], ecx
        mov     [_after_adjust+12], edx
        mov     [_after_adjust+16], esi
        mov     [_after_adjust+20], edi
        lea     eax, [ebp-12]
        sub     eax, esp
        mov     [_frame_lowered], eax
        jmp     return_point

        .data
        .balign 4
status_zero:            .long 0
        .globl _two_point_seven, _minus_two_point_five, _truncated, _rounded, _after_adjust, _frame_lowered
_two_point_seven:       .tfloat 2.7
                        .balign 4
_minus_two_point_five:  .tfloat -2.5
                        .balign 4
_truncated:             .long 0
_rounded:               .long 0
_after_adjust:          .space 24
_frame_lowered:         .long 0
