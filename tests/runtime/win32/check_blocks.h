/* Calls in checking mode, laid out as compiled code lays them out (see
   check_blocks.S). */
#ifndef CHECK_BLOCKS_H
#define CHECK_BLOCKS_H

/* SUBROUTINE S(I, X): INTEGER*4 I, REAL X. Returns 0 when the registers
   that its entry relies on survived CHECK#. */
int call_subroutine_checked(const int *i, const float *x);
int call_subroutine_with_constants(const int *i, const float *x);
int call_subroutine_unchecked(const int *i, const float *x);
int call_subroutine_one_argument(const int *i);
int call_subroutine_wrong_type(const short *i, const float *x);
int call_subroutine_as_function(const int *i, const float *x);

/* REAL FUNCTION F(X), returning 1.0. */
float call_function_checked(const float *x);
float call_function_as_integer(const float *x);

#endif
