# mon_undefined.for: the main program passes one argument where TOTAL
# takes two; the missing address is the undefined fill of the caller's
# frame, and TOTAL's check of V's address (a DS-prefixed TEST) faults.
	.include "korvo_code.inc"
	.text
	.globl	_main
_main:
	routine_entry main
	fill_frame 16
	start_main_program
main.4:	nop				# CALL TOTAL(S)
	lea	-16(%ebp), %eax
	push	%eax
	call	TOTAL
	add	$4, %esp
main.5:	nop				# PRINT *, S
	push	$3
	push	$text.s
	call	"PRINT_LINE#"
	add	$8, %esp
main.6:	nop				# END
	end_main_program
	frame_setup main, 16

	.globl	TOTAL
TOTAL:
	routine_entry TOTAL
	fill_frame 24
	mov	$2, %ecx		# the argument addresses into the frame
	lea	-20(%ebp), %edi
	rep movsl
TOTAL.10: nop				# S = V(1) + V(2)
	mov	-16(%ebp), %eax
	.byte	0x3e
	test	%eax, (%eax)
	flds	(%eax)
	fadds	4(%eax)
	mov	-20(%ebp), %edx
	.byte	0x3e
	testb	$0, (%edx)
	fstps	(%edx)
TOTAL.11: nop				# END
	routine_return
	frame_setup TOTAL, 24

	.data
literal.zero: .long 0
text.s:	.ascii	" 0."
