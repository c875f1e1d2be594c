# mon_sqrt.for: ROOT takes the square root of -4.0; the x87 notices the
# invalid operation at the store that follows FSQRT.
	.include "korvo_code.inc"
	.text
	.globl	_main
_main:
	routine_entry main
	fill_frame 24
	start_main_program
main.4:	nop				# X = -4.0
	flds	literal.x
	fstps	-16(%ebp)
main.5:	nop				# R = ROOT(X)
	lea	-16(%ebp), %eax
	push	%eax
	call	ROOT
	add	$4, %esp
	fstps	-20(%ebp)
main.6:	nop				# PRINT *, R
	push	$3
	push	$text.r
	call	"PRINT_LINE#"
	add	$8, %esp
main.7:	nop				# END
	end_main_program
	frame_setup main, 24

	.globl	ROOT
ROOT:
	routine_entry ROOT
	fill_frame 40
	lodsl				# the argument's address into the frame
	mov	%eax, -34(%ebp)
ROOT.11: nop				# ROOT = SQRT(A)
	mov	-34(%ebp), %eax
	flds	(%eax)
	fsqrt
	fstps	-30(%ebp)
ROOT.12: nop				# END
	flds	-30(%ebp)
	routine_return
	frame_setup ROOT, 40

	.data
literal.x: .float -4.0
literal.zero: .long 0
text.r:	.ascii	" 2."
