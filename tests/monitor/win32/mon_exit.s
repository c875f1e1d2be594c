# mon_exit.for: CALL EXIT(3).
	.include "korvo_code.inc"
	.text
	.globl	_main
_main:
	routine_entry main
	start_main_program
main.3:	nop				# CALL EXIT(3)
	push	$literal.3
	call	"EXIT#"
	add	$4, %esp
main.4:	nop				# END
	end_main_program
	frame_setup main, 16

	.data
literal.zero: .long 0
literal.3: .long 3
