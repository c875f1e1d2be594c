# Sources of the library's core: start-up, program end, failures, checks,
# character and complex helpers, the monitor protocol.
list(APPEND BRENLIBC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/failure.c
  ${CMAKE_CURRENT_LIST_DIR}/program_end.c)
