# run_calls(calls, count): makes the calls of one input/output statement
# from one frame, as compiled code does: each call's argument words are
# pushed last first and removed by the caller after it returns. A call with
# its checking flag set is followed by a NOP and a jump over check bytes.
# The library may continue at one of the three statement labels (their
# addresses are in statement_labels) with this frame and the stack as it
# was before the statement; run_calls then returns the label's number.
# It returns 0 when every call returned.
#
# struct call { void *entry; int words; const uint32_t *word; int checking; }

        .text
        .globl  _run_calls
_run_calls:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    8(%ebp), %esi
        movl    12(%ebp), %edi
next_call:
        testl   %edi, %edi
        jz      all_returned
        movl    4(%esi), %ecx
        movl    8(%esi), %edx
        movl    %ecx, %ebx
push_word:
        testl   %ecx, %ecx
        jz      pushed
        pushl   -4(%edx,%ecx,4)
        decl    %ecx
        jmp     push_word
pushed:
        cmpl    $0, 12(%esi)
        jne     checked_call
        call    *(%esi)
        jmp     returned
checked_call:
        call    *(%esi)
        nop
        jmp     over_check_bytes
        .byte   0, 2, 2, 9
over_check_bytes:
returned:
        leal    (%esp,%ebx,4), %esp
        addl    $16, %esi
        decl    %edi
        jmp     next_call
all_returned:
        xorl    %eax, %eax
leave_frame:
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret
label_1:
        movl    $1, %eax
        jmp     leave_frame
label_2:
        movl    $2, %eax
        jmp     leave_frame
label_3:
        movl    $3, %eax
        jmp     leave_frame

        .data
        .globl  _statement_labels
_statement_labels:
        .long   label_1, label_2, label_3
