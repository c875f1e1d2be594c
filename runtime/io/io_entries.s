# The entries of the input/output system that compiled code calls.
#
# Every entry first notes the caller's registers and the stack pointer at
# the call, so that the library can later continue the program at an ERR=,
# END= or IOSTAT= label, with the routine's frame and the statement's stack
# as they were, or return from the entry from any depth of its own code.
# The arguments stay where the caller pushed them; the caller removes them.

        .text

# The initiation routines: one stub each, the routine's number in EAX.
        .macro initiation name, number
        .globl _rt_\name
_rt_\name:
        movl    $\number, %eax
        jmp     io_initiation
        .endm

        initiation rsu1, 1
        initiation rsf1, 2
        initiation rdu1, 3
        initiation rdf1, 4
        initiation rnml, 5
        initiation wsu1, 6
        initiation wsf1, 7
        initiation wdu1, 8
        initiation wdf1, 9
        initiation wnml, 10
        initiation back, 11
        initiation clos, 12
        initiation endf, 13
        initiation inqr, 14
        initiation open, 15
        initiation rwin, 16

io_initiation:
        movl    %ebx, _rt_io_caller
        movl    %esi, _rt_io_caller+4
        movl    %edi, _rt_io_caller+8
        movl    %ebp, _rt_io_caller+12
        movl    %esp, _rt_io_caller+16
        movl    %ebx, _rt_io_entry
        movl    %esi, _rt_io_entry+4
        movl    %edi, _rt_io_entry+8
        movl    %ebp, _rt_io_entry+12
        movl    %esp, _rt_io_entry+16
        # A frame of its own, so that a failure found by the C part is
        # traced back through it to the statement that started.
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %eax
        call    _rt_io_initiate
        leave
        ret

# Transfer and completion entries: the registers are noted, then the C
# routine of the same name (io_ in place of rt_) runs on the caller's stack.
        .macro entry name
        .globl _rt_\name
_rt_\name:
        movl    %ebx, _rt_io_entry
        movl    %esi, _rt_io_entry+4
        movl    %edi, _rt_io_entry+8
        movl    %ebp, _rt_io_entry+12
        movl    %esp, _rt_io_entry+16
        jmp     _io_\name
        .endm

        entry i1_rsf
        entry i2_rsf
        entry i4_rsf
        entry r4_rsf
        entry d8_rsf
        entry c8_rsf
        entry cd_rsf
        entry l1_rsf
        entry l2_rsf
        entry l4_rsf
        entry ch_rsf
        entry i1_wsf
        entry i2_wsf
        entry i4_wsf
        entry r4_wsf
        entry d8_wsf
        entry c8_wsf
        entry cd_wsf
        entry l1_wsf
        entry l2_wsf
        entry l4_wsf
        entry ch_wsf
        entry xsux
        entry wsf2
        entry wsu2
        entry wdu2

# rt_io_resume(state, address): continues at the address with EBX, ESI,
# EDI, EBP and ESP (resume_sp) taken from the state; does not return.
        .globl _rt_io_resume
_rt_io_resume:
        movl    4(%esp), %ecx
        movl    8(%esp), %eax
        movl    (%ecx), %ebx
        movl    4(%ecx), %esi
        movl    8(%ecx), %edi
        movl    12(%ecx), %ebp
        movl    20(%ecx), %esp
        jmp     *%eax
