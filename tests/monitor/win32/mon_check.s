# mon_check.for under the check options: the frame is filled with the
# undefined pattern, and A(I) = 1.0 checks its subscript; the failure stub
# at the end of SETX passes code 11 to FAIL1#.
	.include "korvo_code.inc"
	.text
	.globl	_main
_main:
	routine_entry main
	fill_frame 32
	start_main_program
main.7:	nop				# PRINT *, 'start'
	push	$6
	push	$text.start
	call	"PRINT_LINE#"
	add	$8, %esp
main.8:	nop				# N = 4
	movl	$4, -16(%ebp)
main.9:	nop				# K = 2
	movl	$2, _BLK_
main.10: nop				# Y = 1.5
	flds	literal.y
	fstps	_BLK_+4
main.11: nop				# NAME = 'ALPHA'
	movl	$0x48504c41, name
	movl	$0x20202041, name+4
main.12: nop				# CALL SETX(N, X)
	lea	-28(%ebp), %eax
	push	%eax
	lea	-16(%ebp), %eax
	push	%eax
	call	SETX
	add	$8, %esp
main.13: nop				# END
	end_main_program
	frame_setup main, 32

	.globl	SETX
SETX:
	routine_entry SETX
	fill_frame 24
	mov	$2, %ecx		# the argument addresses into the frame
	lea	-20(%ebp), %edi
	rep movsl
SETX.18: nop				# I = M
	mov	-20(%ebp), %eax
	mov	(%eax), %eax
	mov	%eax, -24(%ebp)
SETX.19: nop				# A(I) = 1.0
	mov	-24(%ebp), %ecx
	cmp	$1, %ecx
	jge	1f
	call	SETX.fail11
1:	cmp	$3, %ecx
	jle	2f
	call	SETX.fail11
2:	mov	-16(%ebp), %eax
	fld1
	fstps	-4(%eax,%ecx,4)
SETX.20: nop				# END
	routine_return
SETX.fail11:
	pushl	literal.11
	call	"FAIL1#"
	frame_setup SETX, 24

	.data
	.globl	_BLK_
_BLK_:	.long	0, 0
name:	.ascii	"        "
literal.y: .float 1.5
literal.zero: .long 0
literal.11: .long 11
text.start: .ascii " start"
