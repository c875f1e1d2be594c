# mon_access.for, compiled without the check options: A(I) = 1 with
# I = -300000000 stores 1.2 GB below the array, above the 2 GB line that a 32-bit program cannot reach.
	.include "korvo_code.inc"
	.text
	.globl	_main
_main:
	routine_entry main
	start_main_program
main.4:	nop				# I = -300000000
	movl	$-300000000, -16(%ebp)
main.5:	nop				# A(I) = 1
	mov	-16(%ebp), %ecx
	movl	$1, a-4(,%ecx,4)
main.6:	nop				# END
	end_main_program
	frame_setup main, 16

	.data
a:	.fill	10, 4, 0
literal.zero: .long 0
