#include "compiler/driver/message_catalogue.h"

namespace korvo {

// clang-format off
const std::array<std::string_view, LAST_MESSAGE_NUMBER + 1> MESSAGE_CATALOGUE = {
    "UNDEFINED ERROR",  // 0
    "Error in label field (statement not processed)",  // 1
    "Unexpected continuation line (have you got more than 19?)",  // 2
    "Unpaired left bracket(s)",  // 3
    "Non-blank label field in continuation line",  // 4
    "Unterminated or empty character constant",  // 5
    "Incomplete Hollerith",  // 6
    "*FCompiler symbol table overflow - routine is too complex",  // 7
    "An integer must be in the range -2147483648 to +2147483647",  // 8
    "Invalid statement order (statement not processed)",  // 9
    "*FCompiler stack overflow - routine is too complex",  // 10
    "A blank SAVE statement has already appeared for this program unit",  // 11
    "%1must be a parameter in this context",  // 12
    "Overflow in constant expression",  // 13
    "Invalid character in expression",  // 14
    "A FORMAT statement must have a label",  // 15
    "Unexpected end of file (END statement assumed)",  // 16
    "%2has already been defined",  // 17
    "Invalid assignment (Have you forgotten to dimension %1?)",  // 18
    "Unidentified statement",  // 19
    "Invalid SPECIAL EQUIVALENCE",  // 20
    "Unidentified type",  // 21
    "Invalid list",  // 22
    "Letter %3 has been redefined",  // 23
    "Exponent out of range in constant",  // 24
    "Invalid character(s) at end of statement",  // 25
    "Missing (",  // 26
    "%1used previously",  // 27
    "Constant expression value out of range for required conversion",  // 28
    "The expression type must be integer in this case",  // 29
    "*A%1has appeared in a type statement",  // 30
    "A substring follows %1where array subscripts are expected",  // 31
    "Invalid character in statement",  // 32
    "Name expected",  // 33
    "%1is an array used with %7 dimensions - the maximum number allowed is 7",  // 34
    "Bracket or comma expected",  // 35
    "Character length <1 or >32767",  // 36
    "*A%1has already been declared with this data type",  // 37
    "%1must be followed by dimensions",  // 38
    "List contains an unexpected character",  // 39
    "%1has already been dimensioned",  // 40
    "%1has already been SAVEd",  // 41
    "Blank common must not be SAVEd",  // 42
    "Only local names and COMMON blocks may be SAVEd",  // 43
    "Slash expected",  // 44
    "%1appears more than once in COMMON",  // 45
    "Lower bound greater than upper bound for array %1",  // 46
    "This statement is incomplete",  // 47
    "%1is not an array",  // 48
    "*AA character variable has been mixed with other types in a COMMON or EQUIVALENCE statement",  // 49
    "%1must be used with %7 subscript(s)",  // 50
    "%1has been used with subscripts out of range",  // 51
    "%1is of the wrong type to appear in a COMMON or EQUIVALENCE statement",  // 52
    "*WRedundant equivalence information",  // 53
    "Invalid equivalence",  // 54
    "Attempt to combine two common blocks with an equivalence",  // 55
    "The origin of common block %6 has been redefined by an equivalence",  // 56
    "Invalid number",  // 57
    "Invalid complex constant",  // 58
    "A double precision number is not allowed in a complex constant",  // 59
    "%1is already in use as %9name",  // 60
    "Unexpected character in expression",  // 61
    "Expression contains a non-integer exponent",  // 62
    "Double precision and complex variables must not be mixed",  // 63
    "%1has not been defined",  // 64
    "%1is followed by an invalid substring",  // 65
    "Only common variables may be referenced in a BLOCK DATA subprogram",  // 66
    "Invalid GOTO statement",  // 67
    "*A%1is longer than 6 characters",  // 68
    "This program unit is too big (split into subroutines)",  // 69
    "%1must be the name of an integer variable",  // 70
    "A blank line must not be labelled",  // 71
    "Invalid mnemonic",  // 72
    "Incomplete instruction",  // 73
    "Invalid registers",  // 74
    "Local name modified",  // 75
    "Missing or invalid operand",  // 76
    "Invalid modifier",  // 77
    "Operand value is too big",  // 78
    "An internal file may be used for formatted, sequential access only",  // 79
    "Illegal memory reference",  // 80
    "Invalid label",  // 81
    "*ACommon variables should be predefined in a BLOCK DATA subprogram",  // 82
    "Invalid ASSIGN statement",  // 83
    "Invalid octal, hexadecimal or binary constant",  // 84
    "Operand is incompatible with opcode",  // 85
    "%1must be the name of a local variable or array",  // 86
    "Implied DO-loops nested too deep",  // 87
    "Invalid implied DO-loop",  // 88
    "Dummy variable used more than once in implied DO",  // 89
    "A substring has been specified for a non-character variable",  // 90
    "%1is an array",  // 91
    "Too few constants",  // 92
    "Too many constants",  // 93
    "*WDOUBLE PRECISION constant(s) required truncation",  // 94
    "*WComplex constant(s) required truncation",  // 95
    "Invalid constant or missing separator",  // 96
    "*AThe storage of character data in non-character variables is a Fortran 77 extension",  // 97
    "INQUIRE must be by file (FILE=) OR unit (UNIT=)",  // 98
    "%1is not a parameter",  // 99
    "*WPRINT * and READ * will be affected by this OPEN statement",  // 100
    "An operand is expected following %4",  // 101
    "%1has been used previously as a subroutine",  // 102
    "%1is a statement function name which must be followed by an argument list",  // 103
    "%4 is followed by an operand of the wrong type",  // 104
    "%4 has incompatible operands",  // 105
    "%4 must have either arithmetic or character operands",  // 106
    "Complex quantities may only be compared by .EQ. or .NE.",  // 107
    "%4 has operand(s) of the wrong type",  // 108
    "Invalid INCLUDE directive",  // 109
    "A range check is only allowed with an INTEGER, REAL or DOUBLE PRECISION statement",  // 110
    "Substring expressions must be of type integer",  // 111
    "%1has non-integer subscript(s)",  // 112
    "%3 found where not expected",  // 113
    "Substring not allowed here",  // 114
    "\"=\" found where not expected",  // 115
    "%1is followed by an invalid character",  // 116
    "Invalid alternate return specifier",  // 117
    "An alternate return specifier is only allowed in a CALL statement",  // 118
    "Invalid statement function dummy argument number %7",  // 119
    "%1must have %7 argument(s) for consistency with its first call in this program unit",  // 120
    "Invalid DO statement",  // 121
    "Invalid call statement",  // 122
    "Invalid DO variable",  // 123
    "%1is a function name which has been used without an argument list",  // 124
    "The type of expression must be arithmetic or logical here",  // 125
    "Invalid statement following logical IF or ELSEIF",  // 126
    "An arithmetic IF statement must be followed by 3 labels",  // 127
    "ELSEIF, ENDIF or ELSE statement wrongly nested",  // 128
    "ELSE has already appeared in this block",  // 129
    "A BLOCK DATA subprogram may contain only specification, COMMON and DATA statements",  // 130
    "%1is in blank common",  // 131
    "*FNo program to compile",  // 132
    "Implied DO-loop has negative increment",  // 133
    "Invalid CHECK directive (ignored)",  // 134
    "Address error in code generation - consult your distributor",  // 135
    "*FRegister allocation error in compiler - consult your distributor",  // 136
    "*FFile %3 cannot be opened",  // 137
    "*FINCLUDE directives nested too deep (>10)",  // 138
    "%1has already appeared in a PURE statement",  // 139
    "Invalid IF or ELSEIF statement",  // 140
    "The left hand side of an assignment must not be constant",  // 141
    "The same character operand must not appear on both sides of an assignment",  // 142
    "%1has been previously defined",  // 143
    "Invalid PARAMETER statement",  // 144
    "%1is an intrinsic function used with invalid argument(s)",  // 145
    "%1is not an intrinsic function (now treated as an external function in this program unit)",  // 146
    "Shift out of range",  // 147
    "Invalid use of .NOT.",  // 148
    "%1is not allowed to have adjustable dimensions",  // 149
    "Constant expression has invalid type",  // 150
    "*C%1could be replaced by its generic equivalent %8   throughout this program unit",  // 151
    "%1is currently in use as a DO or implied DO variable",  // 152
    "Statement is incomplete",  // 153
    "A statement of this type must not terminate a DO-loop",  // 154
    "%2is the label of a non-executable statement which must not be referenced",  // 155
    "%2should precede this statement (invalid DO-loop nesting)",  // 156
    "This DO-loop terminal statement must appear in the same block as the DO statement on line %7",  // 157
    "%2has been referenced from outside the DO-loop, IF, ELSEIF  or ELSE block in which it appears",  // 158
    "*WThis statement will never be executed",  // 159
    "%2(of ELSE or ELSEIF) must not be referenced",  // 160
    "*WThis statement references its own label",  // 161
    "*W%2has not been referenced",  // 162
    "Unterminated DO statement",  // 163
    "Unterminated block-IF statement",  // 164
    "%1is an array name which must be used with %7 subscript(s) in this context",  // 165
    "%1is a function name",  // 166
    "Third parameter of DO statement must not be zero",  // 167
    "A %5statement is only allowed in a function or subroutine",  // 168
    "Invalid common block name",  // 169
    "Too many continuations - buffer filled",  // 170
    "Illegal opcode",  // 171
    "*A%1has not been given an initial value (see -undef and -only_undef options)",  // 172
    "*C%1has not been used",  // 173
    "ANSI - %5 is not allowed",  // 174
    "*AO, Z and Bw.m editing descriptors are a Fortran 77 extension",  // 175
    "Lower substring expression > upper substring expression",  // 176
    "Incomplete %5statement",  // 177
    "Invalid DO statement start, finish or increment expression",  // 178
    "List-directed formatting must not be used with ENCODE",  // 179
    "*WThis loop will never be executed",  // 180
    "*AUse of a non-character array name as a format is a Fortran 77 extension",  // 181
    "Missing separator",  // 182
    "Zero label not allowed",  // 183
    "Input/output list is incomplete",  // 184
    "Constant expression value out of range for data type",  // 185
    "The value assigned to %1is outside its user-specified range",  // 186
    "Lower limit > upper limit in range check for %1",  // 187
    "*WArgument number %7 of %1has been converted to the type of argument number 1",  // 188
    "%1is a PARAMETER name which must not appear in a type statement after it has been defined",  // 189
    "%1is a main program name or subroutine name which must not appear in a type statement",  // 190
    "Argument number %7 is inconsistent with the definition of statement function %1",  // 191
    "*WSource line number > 9999 - line numbering reset to 0000",  // 192
    "Invalid directive",  // 193
    "$unused$*WThis directive is only relevant in LGO mode",  // 194
    "Invalid STOP or PAUSE statement",  // 195
    "%1has been called recursively",  // 196
    "%1must not be followed by a (",  // 197
    "Unit identifier in an auxiliary input/output statement must not be an asterisk",  // 198
    "Invalid input/output statement",  // 199
    "Missing or invalid keyword",  // 200
    "A substring is not allowed following %1",  // 201
    "%5appears more than once",  // 202
    "%5is not allowed with this statement",  // 203
    "Comma missing",  // 204
    "Invalid input/output list",  // 205
    "%5must be followed by a label",  // 206
    "The left hand side of this assignment is invalid",  // 207
    "Missing or invalid unit specifier",  // 208
    "An internal file specifier must not be used with an auxiliary input/output statement",  // 209
    "Invalid FORMAT",  // 210
    "%5is followed by an invalid name or expression",  // 211
    "Invalid format identifier",  // 212
    "%1requires an illegal data type conversion",  // 213
    "%2has been used as a format identifier in an input/output statement",  // 214
    "*AUse of Hollerith data is a Fortran 77 extension",  // 215
    "Zero value not allowed",  // 216
    "Repeat count not allowed",  // 217
    "Digit(s) expected",  // 218
    "Point missing",  // 219
    "*A%7 missing separator(s)",  // 220
    "Unidentified editing descriptor",  // 221
    "Invalid RETURN statement",  // 222
    "An ENTRY statement must not appear in a DO-loop or block IF statement",  // 223
    "%1is of the wrong type",  // 224
    "%1is a duplicate dummy argument",  // 225
    "A character name whose length is (*) must not be used here",  // 226
    "Lower substring expression out of range",  // 227
    "$unused$*FInvalid file suffix - Only .FOR suffix permitted",  // 228
    "Implicitly defined",  // 229
    "Invalid WHILE or DO WHILE statement",  // 230
    "ENDWHILE statement wrongly nested",  // 231
    "An asterisk must only appear as the final bound expression",  // 232
    "%1must not be used in an adjustable array declarator",  // 233
    "Comma missing from list after reference to %1",  // 234
    "%1is too big",  // 235
    "A blank line must not be labelled",  // 236
    "*WCharacter constant(s) required truncation",  // 237
    "%2has been referenced by a non input/output statement",  // 238
    "%2is not a FORMAT statement label",  // 239
    "Redundant brackets are not allowed in an input/output list",  // 240
    "An adjustable array is only allowed in a subroutine or function",  // 241
    "Unable to open library file",  // 242
    "Unidentified statement following logical IF",  // 243
    "*W%1is not a local variable",  // 244
    "This statement could be replaced by a logical IF",  // 245
    "Unit specifier must be in the range 1 to 100",  // 246
    "Upper bound < 1 for array %1",  // 247
    "A constant expression must be used in this case",  // 248
    "*A%6 is too long to be a common block name (name truncated to 32 characters)",  // 249
    "Invalid apostrophe editing",  // 250
    "%1must be an argument",  // 251
    "%2has been referenced by a previous statement",  // 252
    "*A%6starts a common block name which is too long",  // 253
    "%1must be followed by a comma",  // 254
    "*W%1 is inefficiently aligned",  // 255
    "The intrinsic function name %1must not be passed as an argument",  // 256
    "*W%1is not a standard Fortran 77 intrinsic function name",  // 257
    "*W%1has been truncated to %7 characters",  // 258
    "The length of %1must not be (*)",  // 259
    "A substring can only appear in a statement function definition if it is used as an actual argument to a function reference therein",  // 260
    "*AArgument number %7 is inconsistent with previous call(s) of %1in this program unit",  // 261
    "Operators must not be adjacent",  // 262
    "%1has already been allocated to dynamic storage - KORVO restriction (use SAVE or -save option)",  // 263
    "%1must be declared as an INTERNAL PROCEDURE before it is used",  // 264
    "Expression contains divide by zero",  // 265
    "The intrinsic routine %1 has been used inconsistently",  // 266
    "%6has already been SAVEd",  // 267
    "Missing format identifier",  // 268
    "%5 must be followed by a (",  // 269
    "%5 must not be followed by a (",  // 270
    "Upper substring expression out of range",  // 271
    "%1is followed by an unexpected \"(\"",  // 272
    "*ACOMPLEX*16 arguments are a Fortran 77 extension",  // 273
    "*AThis type statement is a Fortran 77 extension",  // 274
    "%1has not appeared in a type specification statement (Type %: assumed)",  // 275
    "%1has been referenced as a label on line %7...",  // 276
    "...and has not appeared in an ASSIGN statement in this program unit",  // 277
    "*WThis form of the PARAMETER statement is a Fortran 77 extension",  // 278
    "Argument of ICHAR must be of length 1",  // 279
    "Too much local static storage required (use COMMON)",  // 280
    "Too much local dynamic storage required (use SAVE or COMMON)",  // 281
    "*WParameter %1is too big to send to the debugger",  // 282
    "Subscript %7 of array %1is out of range",  // 283
    "Subscript(s) of array %1are out of range",  // 284
    "Invalid computed GOTO statement",  // 285
    "*AUnrecognised statement",  // 286
    "%1is an assumed size array (last upper bound is *) which may only appear in an implied DO-loop in an input/output list",  // 287
    "%1is an assumed size array (last upper bound is *) which is not allowed here",  // 288
    "Only INTEGER*4 variables may be given an address value",  // 289
    "Character constant too long",  // 290
    "Character constant too short",  // 291
    "Invalid editing descriptor",  // 292
    "*F%3 More than one library file is specified with the -mklib option",  // 293
    "Compilation failed",  // 294
    "A Fortran name must start with an alphabetic character",  // 295
    "Letter %3 has been used at the start of a PARAMETER name",  // 296
    "Invalid machine instruction generated",  // 297
    "*A%1has been called recursively",  // 298
    "Integer too big",  // 299
    "",  // 300: no text
    "*FVariable name text space overflow",  // 301
    "%1 . . . starts a name which is too long",  // 302
    "*A%1has been used both as a subroutine and as a function in this program unit",  // 303
    "*A%1has been used with the wrong number of bounds in an EQUIVALENCE or DATA statement",  // 304
    "The first parameter of ENCODE or DECODE must be of type integer",  // 305
    "The third parameter of ENCODE or DECODE must be an array name",  // 306
    "*CENCODE-DECODE could be replaced by WRITE-READ using an internal file",  // 307
    "*AThe use of list-directed formatting with an internal file is a Fortran 77 extension",  // 308
    "*F%3 - a BINARY file name cannot be used in multiple compilations.",  // 309
    "*ABusiness editing is a Fortran 77 extension",  // 310
    "Invalid TRACE statement",  // 311
    "Invalid OPTIONS directive",  // 312
    "Incorrectly positioned $ character in FORMAT specification",  // 313
    "%1must be followed by a dummy argument list or \"()\"",  // 314
    "DLLIMPORT or DLLEXPORT property imcompatible with previous instances of this COMMON block",  // 315
    "*F%3 is an unrecognised command line option - if in doubt type \"korvo -help\"",  // 316
    "*FThe %3 option requires an argument       ",  // 317
    "*F%3 More than one listing file is specified with the -list option",  // 318
    "*F%3 More than one binary file is specified with the -binary option",  // 319
    "*FNo source or object files specified",  // 320
    "*AThis form of data initialisation is a Fortran 77 extension",  // 321
    "Data initialisation is not allowed with this statement",  // 322
    "Slashes not paired",  // 323
    "*ALabel references of this type are a Fortran 77 extension",  // 324
    "*AA complex constant must not contain symbolic constants or expressions",  // 325
    "*WThe last operand of this concatenation will never be used",  // 326
    "*WThe last %7 operands of this concatenation will never be used",  // 327
    "*WAt most %7 character(s) of this constant will be used",  // 328
    "*FThe help facility is not available at this installation - please consult your distributor",  // 329
    "A zero or signed repeat count is not allowed",  // 330
    "An integer value is outside the range -32768 to +32767",  // 331
    "Invalid expression enclosed in <>",  // 332
    "*AUse of <> is a Fortran 77 extension",  // 333
    "*W%1is a non-ANSI intrinsic function name. It may not be available in other Fortran 77 implementations",  // 334
    "*C%1 is a rude word even in a Fortran program",  // 335
    "END= is not allowed with this form of READ statement",  // 336
    "%2(of ENDWHILE) must not be referenced from outside the WHILE-block in which it appears",  // 337
    "Unterminated WHILE or DO WHILE statement",  // 338
    "%2has already been used as the label of an executable statement",  // 339
    "A statement must start with a Fortran name or keyword",  // 340
    "List contains an unexpected %3 character after reference to %1",  // 341
    "%1is a function name - a function reference is not allowed in a READ statement list",  // 342
    "%1has been used both as a common block name and as %9 name",  // 343
    "An END statement must not be continued",  // 344
    "Internal procedure %1 has not been defined",  // 345
    "*WThis derived operand was not previously defined",  // 346
    "%5is followed by an invalid %3 character",  // 347
    "*WIf used for output, this %3 editing descriptor would cause the field to be filled with asterisks",  // 348
    "%1has already been declared with a different data type",  // 349
    "\"*\" must be followed by an integer or \"(\" in this context",  // 350
    "*Wthe compiler knows today is April fool's day",  // 351
    "This mnemonic cannot be used in a CODE-EDOC sequence",  // 352
    "%1has adjustable dimensions and must not appear in a COMMON statement",  // 353
    "This option may only be set on the command line",  // 354
    "%3 is an unknown option",  // 355
    "Syntax error",  // 356
    "%3is followed by an unexpected \"(\"",  // 357
    "More than 2 arguments for short call",  // 358
    "DRIVER= and FILE= must not appear in the same OPEN statement",  // 359
    "*CThe IOBUFFER directive is now redundant",  // 360
    "*WThis IOBUFFER directive is now treated as an assignment statement",  // 361
    "*WThe use of .EQ. or .NE. with non-integer operands can produce misleading results",  // 362
    "*FThe WEITEK option is not available with this compiler",  // 363
    "A PROCEDURE statement must not appear in a DO-loop or block-IF statement",  // 364
    "Incorrect register specification",  // 365
    "Comma expected",  // 366
    "%1has not appeared in an EXTERNAL statement (-dclvar)",  // 367
    "%1has not appeared in an INTRINSIC statement (-dclvar)",  // 368
    "*W%1has appeared previously in a non-confirmatory type statement",  // 369
    "*F-optimise cannot be used with -trace, -check, -docheck, -profile, -xref, -fullxref, -do1, or -debug",  // 370
    "",  // 371: no text
    "*FUnimplemented intrinsic",  // 372
    "*WThe code produced by this compilation will not run on this hardware",  // 373
    "*FCompiler storage overflow - routine is too complex",  // 374
    "*FCompiler failure in ZCHLEN",  // 375
    "*FCompiler failure on pass2",  // 376
    "*FUnexpected syntax tree in SAVETREE",  // 377
    "*FCompiler failure - can't free locked/unsuitable register",  // 378
    "*FCan't make ip to dynamic variable",  // 379
    "%1has been defined recursively",  // 380
    "This DO-loop will not execute correctly because %1is an INTEGER*2 variable",  // 381
    "A dummy argument list must only contain variable names or alternate return specifiers",  // 382
    "ANSI - this program unit contains lower case letters",  // 383
    "*AVariable name %1 might indicate an invalid IF..THEN construct",  // 384
    "*AVariable name %1 might indicate an invalid DO construct",  // 385
    "Unpaired right bracket(s)",  // 386
    "Attempt to initialise common block imported from a DLL",  // 387
    "$unused$*WArgument number %7 is inconsistent with the definition of %1(CALLCHECK)",  // 388
    "*WRoutine %1 has been defined within an include file - -check mode abandoned",  // 389
    "",  // 390: no text
    "Too many operands",  // 391
    "$unused$*WArgument number %7 should be an array by the definition of %1(CALLCHECK)",  // 392
    "$unused$*WType of %1 in this call is inconsistent with its definition (CALLCHECK)",  // 393
    "$unused$*CCan't check argument %7 for this call (CALLCHECK)",  // 394
    "*FXREF table overflow - routine has too many symbols",  // 395
    "*FCode buffer overflow. Code buffer has exceeded %7 K bytes. ",  // 396
    "*FData buffer overflow. Data buffer has exceeded %7 K bytes.  ",  // 397
    "*FControl buffer overflow",  // 398
    "Immediate operand not permitted here",  // 399
    "Double memory reference not permitted",  // 400
    "*FCompiler pointer error",  // 401
    "*FDynamic variable occurs in impossible context",  // 402
    "*FUnable to prevent coprocessor pop",  // 403
    "Unsuitable coprocessor operand",  // 404
    "Common variables may not be given an address value",  // 405
    "%1 is a dynamic variable",  // 406
    "Number found where name expected - have you forgotten = before literal operand?",  // 407
    "Operand missing",  // 408
    "*FOptions files cannot be nested",  // 409
    "*WResult of constant integer division is zero",  // 410
    "Labelled and unlabelled DO loops are incorrectly nested",  // 411
    "ENDDO statement wrongly nested",  // 412
    "Macro expansions and/or INCLUDES nested too deep",  // 413
    "Invalid USEMACROEXPANDER directive",  // 414
    "*F%3 is incompatible with previous options on the command line",  // 415
    "*F%3 is incompatible with previous options in this statement",  // 416
    "Invalid temporary variable",  // 417
    "",  // 418: no text
    "Stack frame reference in SPECIAL SUBROUTINE",  // 419
    "*FOptions file cannot be opened",  // 420
    "%1 has already been declared with a different length",  // 421
    "*FCompiler failure - can't obtain enough heap space",  // 422
    "*WCommon block %6has been defined with a different length elsewhere",  // 423
    "Closing square bracket or quote missing ",  // 424
    "*FMore than 400 files on compiler command line",  // 425
    "File %3does not exist",  // 426
    "%3: unrecognised file suffix",  // 427
    "",  // 428: no text
    "*Foption %3 cannot appear in the defaults file",  // 429
    "*AINCLUDE is a Fortran 77 extension",  // 430
    "Syntax error in C_EXTERNAL descriptor list",  // 431
    "%1must have %7 arguments for consistency with its declaration",  // 432
    "Argument number %7 is inconsistent with the declaration of %1",  // 433
    "Invalid namelist group name",  // 434
    "%1is not suitable to appear in a NAMELIST",  // 435
    "NML= used is conjunction with FMT= and/or REC=",  // 436
    "No input/output list should appear for a namelist-directed I/O statement",  // 437
    "Too many INCLUDE directories specified",  // 438
    "*WCharacters found after column 72 (use -NO_WARN73 to suppress)",  // 439
    "*WLinker or -LGO option should follow -LIBRARY, option ignored",  // 440
    "*WNo library file specified, -LIBRARY option is ignored",  // 441
    "*F/STACK requires a value",  // 442
    "*FToo many symbols no of symbols exceeded %7",  // 443
    "*FInternal compiler error - There is not enough memory available for internal buffers (See -db/-cb options)",  // 444
    "*FInternal compiler error - There is not enough memory available for internal buffers, contact your distributor",  // 445
    "*WPARAMS option is only used with -LGO, option ignored",  // 446
    "*WToo many arguments following -PARAMS, program will not be executed",  // 447
    "*FNo file names matching pattern %3",  // 448
    "Arguments of type %:cannot be passed to WINDOW_PRINTF@ or VERUR@ (argument number %7)",  // 449
    "%1must be declared to be of INTEGER type",  // 450
    "*FError found in resource %1",  // 451
    "A WINAPP directive has already appeared in this source file",  // 452
    "*F Invalid code buffer size",  // 453
    "*F Invalid data buffer size",  // 454
    "Syntax error in FPS_EXTERNAL descriptor list",  // 455
    "*WCharacters after column 160 have been ignored",  // 456
    "*FThe total number of relocation exceeds coff object limits of 65,535. Please split source file into two or more files.",  // 457
};
// clang-format on

}  // namespace korvo
