# The fixtures call the run-time's routines by the names of the stand-in
# (mon_runtime.c); these lead them to brenlibc.dll itself.
	.text
	.globl	"F77INIT#", "FAIL1#", "EXIT#", "PRINT_LINE#"
"F77INIT#":	jmp	"_F77INIT#"
"FAIL1#":	jmp	"_FAIL1#"
"EXIT#":	jmp	"_EXIT#"
"PRINT_LINE#":	ret			# the library writes through its input/output system
