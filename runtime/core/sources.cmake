# Sources of the library's core: start-up, program end, failures, checks,
# character and complex helpers, the intrinsic routines, the monitor
# protocol. The complex product and quotient are the platform layer's, so
# that run-time results agree with the compiler's constant folding.
list(APPEND BRENLIBC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/startup.c
  ${CMAKE_CURRENT_LIST_DIR}/program_end.c
  ${CMAKE_CURRENT_LIST_DIR}/failure.c
  ${CMAKE_CURRENT_LIST_DIR}/exceptions.c
  ${CMAKE_CURRENT_LIST_DIR}/checks.c
  ${CMAKE_CURRENT_LIST_DIR}/call_entries.S
  ${CMAKE_CURRENT_LIST_DIR}/character.c
  ${CMAKE_CURRENT_LIST_DIR}/character_entries.S
  ${CMAKE_CURRENT_LIST_DIR}/window_printf.c
  ${CMAKE_CURRENT_LIST_DIR}/intrinsics.c
  ${CMAKE_CURRENT_LIST_DIR}/elementary.c
  ${CMAKE_CURRENT_LIST_DIR}/powers.c
  ${CMAKE_CURRENT_LIST_DIR}/complex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/intrinsic_entries.S
  ${CMAKE_SOURCE_DIR}/platform/complex_arithmetic.cpp)
