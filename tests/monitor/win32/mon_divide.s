# mon_divide.for: K = I / J with J = 0.
	.include "korvo_code.inc"
	.text
	.globl	_main
_main:
	routine_entry main
	fill_frame 24
	start_main_program
main.4:	nop				# I = 7
	movl	$7, -16(%ebp)
main.5:	nop				# J = 0
	movl	$0, -20(%ebp)
main.6:	nop				# K = I / J
	mov	-16(%ebp), %eax
	cltd
	idivl	-20(%ebp)
	mov	%eax, -24(%ebp)
main.7:	nop				# PRINT *, K
	push	$2
	push	$text.k
	call	"PRINT_LINE#"
	add	$8, %esp
main.8:	nop				# END
	end_main_program
	frame_setup main, 24

	.data
literal.zero: .long 0
text.k:	.ascii	" 0"
