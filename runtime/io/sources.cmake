# Sources of the input/output system.
list(APPEND BRENLIBC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/io_system.c)
