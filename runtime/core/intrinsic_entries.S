/* Register entries of the arithmetic routines.
   - The short-call forms of the intrinsic functions (ALOG#X, DTN2#X, ...)
     and the power routines of real and integer operands (XXJJ##, ...):
     floating arguments on the x87 stack (the first one deepest, a complex
     one as ST0 real part and ST1 imaginary part), integer ones in EAX and
     then ECX. The arguments are popped and the result is left in ST0, or
     in EAX for an integer power; every other register keeps its value.
   - The complex product and quotient (CMPY##, CDIV##): right operand in
     ST0 (real) and ST1, left one in ST2 and ST3; the four are popped and
     the result is left in ST0 (real) and ST1.
   - Routines called as ordinary Fortran functions whose result is
     complex: it is returned in ST0 (real part) and ST1. */
        .intel_syntax noprefix
        .text

/* The C functions behind the entries may change EAX, ECX and EDX, which
   the entries keep: they are saved on the way in and back on the way out.
   Each entry makes a frame of its own, so that a failure in the C part is
   traced back through it to the statement that called the entry. */
.macro ENTER_KEEPING_SCRATCH name
        .globl \name
\name:
        push    ebp
        mov     ebp, esp
        push    eax
        push    ecx
        push    edx
.endm

.macro RETURN_KEEPING_SCRATCH
        pop     edx
        pop     ecx
        pop     eax
        pop     ebp
        ret
.endm

/* One floating argument in ST0; the result of the C function in ST0. */
.macro X87_ONE name, function
        ENTER_KEEPING_SCRATCH \name
        sub     esp, 12
        fstp    tbyte ptr [esp]
        call    \function
        add     esp, 12
        RETURN_KEEPING_SCRATCH
.endm

/* Two floating arguments: the first in ST1, the second in ST0. */
.macro X87_TWO name, function
        ENTER_KEEPING_SCRATCH \name
        sub     esp, 24
        fstp    tbyte ptr [esp+12]
        fstp    tbyte ptr [esp]
        call    \function
        add     esp, 24
        RETURN_KEEPING_SCRATCH
.endm

        X87_ONE _rt_alog_x, _rt_log
        X87_ONE _rt_alog10_x, _rt_log10
        X87_ONE _rt_alog2_x, _rt_log2
        X87_ONE _rt_exp_x, _rt_exponential
        X87_ONE _rt_sqrt_x, _rt_square_root
        X87_ONE _rt_sin_x, _rt_sine
        X87_ONE _rt_cos_x, _rt_cosine
        X87_ONE _rt_tan_x, _rt_tangent
        X87_ONE _rt_asin_x, _rt_arcsine
        X87_ONE _rt_acos_x, _rt_arccosine
        X87_ONE _rt_atan_x, _rt_arctangent
        X87_ONE _rt_sinh_x, _rt_hyperbolic_sine
        X87_ONE _rt_cosh_x, _rt_hyperbolic_cosine
        X87_ONE _rt_tanh_x, _rt_hyperbolic_tangent
        X87_TWO _rt_atan2_x, _rt_arctangent2
        X87_TWO _rt_cabs_x, _rt_magnitude

/* An INTEGER*1 (H) or INTEGER*2 (I) operand is widened with its sign. */
.macro WIDEN letter, reg32, reg16, reg8
  .ifc \letter,h
        movsx   \reg32, \reg8
  .endif
  .ifc \letter,i
        movsx   \reg32, \reg16
  .endif
.endm

/* Integer base in EAX, integer exponent in ECX; the result in EAX. */
.macro POWER_INTEGER_INTEGER b, e
        .globl _rt_xx\b\()\e
_rt_xx\b\()\e:
        push    ebp
        mov     ebp, esp
        push    ecx
        push    edx
        WIDEN   \b, eax, ax, al
        WIDEN   \e, ecx, cx, cl
        push    ecx
        push    eax
        call    _rt_power_integer
        add     esp, 8
        pop     edx
        pop     ecx
        pop     ebp
        ret
.endm

/* Floating base in ST0, integer exponent in EAX. */
.macro POWER_REAL_INTEGER b, e
        ENTER_KEEPING_SCRATCH _rt_xx\b\()\e
        WIDEN   \e, eax, ax, al
        sub     esp, 16
        fstp    tbyte ptr [esp]
        mov     [esp+12], eax
        call    _rt_power_real_integer
        add     esp, 16
        RETURN_KEEPING_SCRATCH
.endm

/* Integer base in EAX, floating exponent in ST0. */
.macro POWER_INTEGER_REAL b, e
        ENTER_KEEPING_SCRATCH _rt_xx\b\()\e
        WIDEN   \b, eax, ax, al
        sub     esp, 16
        mov     [esp], eax
        fstp    tbyte ptr [esp+4]
        call    _rt_power_integer_real
        add     esp, 16
        RETURN_KEEPING_SCRATCH
.endm

        .irp b, h, i, j
        .irp e, h, i, j
        POWER_INTEGER_INTEGER \b, \e
        .endr
        .irp e, r, d
        POWER_INTEGER_REAL \b, \e
        .endr
        .endr
        .irp b, r, d
        .irp e, h, i, j
        POWER_REAL_INTEGER \b, \e
        .endr
        .irp e, r, d
        X87_TWO _rt_xx\b\()\e, _rt_power_real
        .endr
        .endr

/* CMPY## and CDIV##: the four operands go to memory for the C part, which
   leaves the result's real and imaginary parts in the first two. */
.macro X87_COMPLEX_OPERATION name, function
        ENTER_KEEPING_SCRATCH \name
        sub     esp, 48
        fstp    tbyte ptr [esp]
        fstp    tbyte ptr [esp+12]
        fstp    tbyte ptr [esp+24]
        fstp    tbyte ptr [esp+36]
        mov     eax, esp
        push    eax
        call    \function
        add     esp, 4
        fld     tbyte ptr [esp+12]
        fld     tbyte ptr [esp]
        add     esp, 48
        RETURN_KEEPING_SCRATCH
.endm

        X87_COMPLEX_OPERATION _rt_cmpy, _rt_complex_product
        X87_COMPLEX_OPERATION _rt_cdiv, _rt_complex_quotient

/* A Fortran function with a complex result: the C part gets the result's
   place, the address of the caller's argument words and two numbers that
   select what it computes; the result is returned on the x87 stack. */
.macro COMPLEX_RESULT name, function, first, second
        .globl \name
\name:
        push    ebp
        mov     ebp, esp
        sub     esp, 24
        push    \second
        push    \first
        lea     eax, [ebp+8]
        push    eax
        lea     eax, [ebp-24]
        push    eax
        call    \function
        add     esp, 16
        fld     tbyte ptr [ebp-12]
        fld     tbyte ptr [ebp-24]
        leave
        ret
.endm

/* Complex intrinsics: function number (0 sqrt, 1 exp, 2 log, 3 sin, 4 cos,
   5 conjugate) and the argument's type code (6 COMPLEX, 7 COMPLEX*16). */
        COMPLEX_RESULT _rt_csqrt, _rt_complex_function, 0, 6
        COMPLEX_RESULT _rt_cexp, _rt_complex_function, 1, 6
        COMPLEX_RESULT _rt_clog, _rt_complex_function, 2, 6
        COMPLEX_RESULT _rt_csin, _rt_complex_function, 3, 6
        COMPLEX_RESULT _rt_ccos, _rt_complex_function, 4, 6
        COMPLEX_RESULT _rt_conjg, _rt_complex_function, 5, 6
        COMPLEX_RESULT _rt_cdsqrt, _rt_complex_function, 0, 7
        COMPLEX_RESULT _rt_cdexp, _rt_complex_function, 1, 7
        COMPLEX_RESULT _rt_cdlog, _rt_complex_function, 2, 7
        COMPLEX_RESULT _rt_cdsin, _rt_complex_function, 3, 7
        COMPLEX_RESULT _rt_cdcos, _rt_complex_function, 4, 7
        COMPLEX_RESULT _rt_dconjg, _rt_complex_function, 5, 7

/* Powers with a complex base or exponent (XXCJ#, XXJC#, ...): the type
   codes of base and exponent, 1-7 for H I J R D C Z. */
.macro COMPLEX_POWER b, bcode, e, ecode
        COMPLEX_RESULT _rt_xx\b\()\e, _rt_complex_power, \bcode, \ecode
.endm

        .irp base, "h,1", "i,2", "j,3", "r,4", "d,5", "c,6", "z,7"
        .irp exponent, "c,6", "z,7"
        COMPLEX_POWER \base, \exponent
        .endr
        .endr
        .irp base, "c,6", "z,7"
        .irp exponent, "h,1", "i,2", "j,3", "r,4", "d,5"
        COMPLEX_POWER \base, \exponent
        .endr
        .endr
