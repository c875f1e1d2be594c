# mon_normal.for: a line of output and a normal end.
	.include "korvo_code.inc"
	.text
	.globl	_main
_main:
	routine_entry main
	start_main_program
main.3:	nop				# PRINT *, 'done'
	push	$5
	push	$text.done
	call	"PRINT_LINE#"
	add	$8, %esp
main.4:	nop				# END
	end_main_program
	frame_setup main, 16

	.data
literal.zero: .long 0
text.done: .ascii " done"
