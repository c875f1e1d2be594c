/* Calling the input/output entries of brenlibc.dll as compiled code calls
   them: an initiation call with the control list as pairs of a code word
   and a value, one transfer call per item, a completion call, all made from
   one frame so that the library can continue at the statement's labels. */
#ifndef IO_CALLS_H
#define IO_CALLS_H

#include <stdint.h>

typedef void io_entry(void);

#define IO_ENTRY(c_name, link_name) extern io_entry c_name __asm__("\"_" link_name "\"")
IO_ENTRY(RSU1, "RSU1##");
IO_ENTRY(RSF1, "RSF1##");
IO_ENTRY(RDU1, "RDU1##");
IO_ENTRY(RDF1, "RDF1##");
IO_ENTRY(RNML, "RNML##");
IO_ENTRY(WSU1, "WSU1##");
IO_ENTRY(WSF1, "WSF1##");
IO_ENTRY(WDU1, "WDU1##");
IO_ENTRY(WDF1, "WDF1##");
IO_ENTRY(WNML, "WNML##");
IO_ENTRY(BACK, "BACK##");
IO_ENTRY(CLOS, "CLOS##");
IO_ENTRY(ENDF, "ENDF##");
IO_ENTRY(INQR, "INQR##");
IO_ENTRY(OPEN, "OPEN##");
IO_ENTRY(RWIN, "RWIN##");
IO_ENTRY(I1_RSF, "I1#RSF");
IO_ENTRY(I2_RSF, "I2#RSF");
IO_ENTRY(I4_RSF, "I4#RSF");
IO_ENTRY(R4_RSF, "R4#RSF");
IO_ENTRY(D8_RSF, "D8#RSF");
IO_ENTRY(C8_RSF, "C8#RSF");
IO_ENTRY(CD_RSF, "CD#RSF");
IO_ENTRY(L1_RSF, "L1#RSF");
IO_ENTRY(L2_RSF, "L2#RSF");
IO_ENTRY(L4_RSF, "L4#RSF");
IO_ENTRY(CH_RSF, "CH#RSF");
IO_ENTRY(I1_WSF, "I1#WSF");
IO_ENTRY(I2_WSF, "I2#WSF");
IO_ENTRY(I4_WSF, "I4#WSF");
IO_ENTRY(R4_WSF, "R4#WSF");
IO_ENTRY(D8_WSF, "D8#WSF");
IO_ENTRY(C8_WSF, "C8#WSF");
IO_ENTRY(CD_WSF, "CD#WSF");
IO_ENTRY(L1_WSF, "L1#WSF");
IO_ENTRY(L2_WSF, "L2#WSF");
IO_ENTRY(L4_WSF, "L4#WSF");
IO_ENTRY(CH_WSF, "CH#WSF");
IO_ENTRY(XSUX, "XSUX#");
IO_ENTRY(WSF2, "WSF2#");
IO_ENTRY(WSU2, "WSU2#");
IO_ENTRY(WDU2, "WDU2#");

/* Specifier codes of the control list. */
enum {
    C_ACCESS = 1, C_BLANK = 2, C_DIRECT = 3, C_END = 4, C_ERR = 5, C_EXIST = 6, C_FILE = 7,
    C_FMT = 8, C_FORM = 9, C_FORMATTED = 10, C_IOSTAT = 11, C_NAME = 12, C_NAMED = 13,
    C_NEXTREC = 14, C_NUMBER = 15, C_OPENED = 16, C_REC = 17, C_RECL = 18, C_SEQUENTIAL = 19,
    C_STATUS = 20, C_UNFORMATTED = 21, C_UNIT = 22, C_FILETYPE = 23, C_DESC = 24, C_RENAME = 25,
    C_ANSI = 26, C_INTERNAL = 27, C_CONTINUE = 28, C_CODE_COUNT = 30, C_FORMAT_TEXT = 31,
    C_FORMAT_ARRAY = 32, C_CODE_BUFFER = 33, C_RECORDS = 34, C_FORMAT_ELEMENTS = 35,
    C_FORMAT_ASSIGNED = 36, C_DRIVER = 37, C_NML = 41, C_TRANSPARENT = 42, C_SHARE = 43
};

/* Type codes of values and items. */
enum {
    T_INT2 = 1, T_INT4 = 2, T_REAL4 = 3, T_REAL8 = 4, T_COMPLEX8 = 5, T_COMPLEX16 = 6,
    T_LOG2 = 7, T_LOG4 = 8, T_CHAR = 9, T_INT1 = 10, T_LOG1 = 11
};

/* The statement labels: ERR_LABEL, END_LABEL and the IOSTAT= continuation
   label are 1, 2 and 3. */
enum { ERR_LABEL = 1, END_LABEL = 2, CONTINUE_LABEL = 3 };

typedef struct io_program io_program;

/* A statement in the making: begin it with its initiation entry, add the
   control list, then transfers and the completion, then run it. */
io_program *statement(io_entry *initiation);
void with_checking(io_program *p); /* the initiation call in checking mode */
void spec_int(io_program *p, int code, int32_t value);
void spec_variable(io_program *p, int code, int type, void *variable);
void spec_text(io_program *p, int code, const char *text);
void spec_chars(io_program *p, int code, int type, const void *text, int32_t length);
void spec_label(io_program *p, int code, int label);
void spec_address(io_program *p, int code, const void *address);
void spec_raw(io_program *p, unsigned code_word, const void *value, int has_length, int32_t length);
void transfer(io_program *p, io_entry *entry, void *item, int32_t count);
void transfer_chars(io_program *p, io_entry *entry, char *item, int32_t count, int32_t length);
void transfer_unformatted(io_program *p, void *item, int32_t count, int16_t size, int32_t length);
void complete(io_program *p, io_entry *entry);
/* The formatted transfer entry for items of a type. */
io_entry *transfer_entry(int type, int reading);
/* Runs the statement: 0 when it went through, else the label it went to. */
int run(io_program *p);

/* An encoded format placed behind a jump, as a FORMAT statement is. */
const void *encoded_format(const uint16_t *words, int count);

/* Frequent statements. */
/* READ (unit, format) items with IOSTAT= and END= (format NULL: READ (unit, *));
   the items are first filled with 0xFF bytes (dots for CHARACTER), so that
   a failed read shows what it left alone. Returns the label taken. */
int read_items(int unit, const char *format, int type, void *items, int count, int32_t length,
               int32_t *iostat);
/* Prints items as " value" each: integers, reals with all their digits,
   T or F, [text]. */
void print_items(int type, const void *items, int count, int32_t length);
void write_line(int unit, const char *format, const char *text);
int open_file(int unit, const char *name, const char *status, const char *access, const char *form,
              int32_t record_length, int32_t *iostat);
void close_unit(int unit, const char *status);
void rewind_unit(int unit);

#endif
