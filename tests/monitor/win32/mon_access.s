# mon_access.for, compiled without the check options: A(I) = 1 with
# I = -1050000 stores into the lowest pages, which no program owns.
	.include "korvo_code.inc"
	.text
	.globl	_main
_main:
	routine_entry main
	start_main_program
main.4:	nop				# I = -1050000
	movl	$-1050000, -16(%ebp)
main.5:	nop				# A(I) = 1
	mov	-16(%ebp), %ecx
	movl	$1, a-4(,%ecx,4)
main.6:	nop				# END
	end_main_program
	frame_setup main, 16

	.data
a:	.fill	10, 4, 0
literal.zero: .long 0
