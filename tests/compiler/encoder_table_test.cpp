// Every instruction number in the forms that reach it: the encoded bytes,
// GNU's disassembly of them (i686-w64-mingw32-objdump as the independent
// decoder) and the line of the code listing.
//
// GNU's names differ from ours where the forms do: the 16- and 8-bit rows
// (ADDH, ADDB) are "add" with 16- or 8-bit operands, the x87 rows with D
// and Q are "fld QWORD PTR" and the like, FINIT and FCLEX are "fninit" and
// "fnclex", a prefix row shows the prefix joined to the next byte, and
// the Weitek rows are byte moves to the coprocessor's window through GS.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include "compiler/driver/compiler_state.h"
#include "compiler/driver/labels.h"
#include "compiler/driver/symbol_table.h"
#include "compiler/emit/instruction_encoder.h"
#include "emit_fixture.h"
#include "run_command.h"

namespace {

using namespace korvo;
using compiler_test::EmitTest;

// The form of a row picks the emitter that emit() calls and so decides what a, b and c mean. A
// value may be a register, an Operand entry, a count, a distance or plain data, and nothing checks
// that it suits the form. A new form needs a case in emit(), and if its bytes are data rather than
// an instruction, it must also join the data test in the comparison loop.
enum Form {
  // One register operand, in a. The width comes with the instruction number, not with the form:
  // INC EAX is the single byte 40, INCH AX is the same byte behind the 66 operand size prefix, and
  // INCB AL has no such short encoding and takes fe c0.
  REG,
  MEM,
  // Destination register in a, source register in b, or -1 in b to take the immediate from imm.
  // The ADD rows pin the edge of the short immediate: 127 and -127 fit in one byte (83 c0 7f and
  // 83 c0 81), while 128 and also -128 are expected in four bytes after opcode 81. A change that
  // shortens -128 would still be valid machine code but would fail here.
  RR,
  // Memory entry in a, register in b, or -1 in b for an immediate. The immediate comes after the
  // address bytes: ADD C,=5 is 83 05, then C's offset 04 00 00 00, then 05. MOV doesn't shorten
  // its immediate, so MOV I,=-1 carries all four ff bytes.
  MR,
  RM,
  // No operands; a, b and c are zero and are not passed on. The prefixes are here too, as
  // instructions of one byte. What follows a prefix in the image is padding, which is why GNU's
  // text for them ends in int3, as in "repz int3".
  OP,
  // Two x87 stack positions, one of which is 0 in these rows. The side that holds the 0 selects
  // the encoding: FADD with 0,3 is d8 c3 and with 2,0 is dc c2. FST has its source on the left and
  // FLD its destination, so FST with 3,0 copies ST(3) to the top and is expected as "fld st(3)",
  // and FLD with 2,0 as "fst st(2)". FFREE uses a alone.
  X87,
  // Operand in a, which may be a register or an entry, and count in b, where -1 stands for a count
  // in CL. A count of 1 has its own opcode without a count byte: SHL EAX,1 is d1 e0, SHL EAX,4 is
  // c1 e0 04 and SHL EAX,CL is d3 e0.
  SHIFT,
  // A double shift: a is the register or entry that is shifted, b the register that supplies the
  // bits, and c the count, again with -1 for CL. This is the one form that uses c. SHLD X,EAX,4
  // ends in the count byte 04, and SHRD EBX,ECX,CL has no count byte.
  DSHIFT,
  // A branch to label 10, with a as the distance from the start of the instruction to the label,
  // or UNPLACED. The encoded displacement counts from the end, so -10 in a two-byte jump becomes
  // -12, or f4. At -125 it is -127 and still short (74 81); at -126 it would be -128, and the
  // six-byte form is expected with -126 - 6 = -132, or 7c ff ff ff. An unplaced label takes the
  // long form with a zero displacement, as its distance isn't known yet.
  JUMP,
  // An interrupt number in a. Number 3 has the one-byte encoding cc and others take cd and the
  // number, so 33 gives cd 21. The listing shows the number in hexadecimal with two digits.
  INT,
  // One data byte. The value 0x1AB is wider than that on purpose of the row: just its low byte ab
  // is expected, in the code and in the listing alike.
  DB,
  // Four data bytes, lowest first, so 0x12345678 is stored as 78 56 34 12 but listed as 12345678.
  DD,
  // Two data bytes, lowest first. The value -2 is stored as fe ff and listed as FFFE, without a
  // sign.
  DW,
  // Two Weitek registers, a and b, listed as W2% and the like. Both operands and the operation are
  // carried by the address that is written to, so the stored register AL has no meaning of its own
  // in these rows.
  WRR,
  // A Weitek register in a and a CPU register in b, or -1 in b for an immediate from imm. Here the
  // data does travel, as a doubleword: WFADD writes ECX to the window, and the stores WFST and
  // WDFST read from it into EAX. The immediate is listed without the "=" that the CPU instructions
  // show.
  WRC,
  // A CPU register alone in a, or -1 for an immediate. WFSTCTX reads the window into EDX, while
  // WFTST and WFLDCTX write to it.
  WC,
  // A single Weitek register in a. The same instruction number may also occur with a CPU operand:
  // WFTST W9 is a byte move, and WFTST EBX, under WC, a doubleword move.
  WR,
  // A call through the dummy procedure P. The case in emit() takes nothing from the row but the
  // fields, so a and the number are there for the reader and the failure message. P has address
  // 16, which makes the expected operand [ebp-0x10].
  DUMMYCALL,
  // A push of an entry's address plus disp, through the emitter's own routine rather than PUSH
  // with addr set. For X at 0x10 and disp 4 the pushed value is 0x14.
  PUSHADDR,
  DAC
};

// Operands that are entries rather than registers.
enum Operand : std::int32_t { X = 1000, I, D, C, Q, ABS, HERE, L, P, UNPLACED };

// The address parts and switches of a row, each zero unless the row names it. C++ requires the
// names in a row to come in the order of declaration here, as in {.disp = 4, .base = EBX, .reloc =
// 1}, so moving a field can stop the table from compiling. This order is not that of
// EMIT.OPERANDS; emit() maps one to the other.
struct Fields {
  // Used when the operand in its place is -1. Zero is a valid immediate, as in BTS ESI,=0, so it
  // is the -1 and not this field that says an immediate is present.
  std::int32_t imm = 0;
  // Added to the entry's own address: X at 0x10 with disp 8 is encoded as 0x18 and listed as X
  // with 8 inside the brackets. With a base register, 127 still fits one byte (8b 43 7f), while
  // -128 is expected in four (8b 83 80 ff ff ff), the same limit as for immediates.
  std::int32_t disp = 0;
  // The power of two by which the index is multiplied, not the factor: 2 gives ECX*4 and 3 gives
  // ECX*8. With zero and no base, the index is encoded as if it were the base, so [ECX+8] is the
  // short 8b 41 08.
  std::int32_t scale = 0;
  std::int32_t base = 0;
  // Zero means no index. An index with a scale but no base needs a four-byte displacement even
  // when that is zero, as [ECX*8] shows with 8b 04 cd 00 00 00 00.
  std::int32_t index = 0;
  // Set in the rows for the dummy argument D, which then stands for its slot in the frame: MOV EAX
  // reads [ebp-0xc] and the listing shows "=D", the address the slot holds, rather than the value
  // of D.
  std::int32_t slot = 0;
  // Keeps the immediate at four bytes where one would do. ADD EAX,=0 is then 81 c0 00 00 00 00
  // instead of a three-byte instruction, though the listing looks the same.
  std::int32_t keep32 = 0;
  // Keeps the displacement at four bytes, as a field to be relocated must be. [EBX+4] becomes 8b
  // 83 04 00 00 00, where the value alone would fit the one-byte form.
  std::int32_t reloc = 0;
  // Uses the address of the entry as an immediate instead of the memory there: MOV EAX,=X is b8 10
  // 00 00 00. The immediate stays four bytes long even if small, so CMP ECX,=C is 81 f9 04 00 00
  // 00 and not the short 83 form. For Q at 0x20 with disp 2 the value is 0x22, listed as "=Q[2]".
  std::int32_t addr = 0;
};

// One call of the encoder and the three texts it must produce. A row is independent of its
// neighbours: it gets its own stretch of the code image and its own line of the listing, and is
// matched to both by its place in the table. Rows can therefore be added, removed or moved freely,
// as long as each one writes exactly one listing line.
struct Row {
  // The instruction number handed to the emitter. INT, DB, DD, DW, DUMMYCALL, PUSHADDR and DAC
  // have emitters that take no number, so there it serves just to identify the row in a failure
  // message.
  std::int32_t number;
  Form form;
  // Registers and Operand entries share these integers. Entries start at 1000, which keeps them
  // apart from the register codes and from the -1 that marks an immediate or a count in CL.
  std::int32_t a, b, c;
  Fields fields;
  // Lower case, two digits a byte, single blanks between: the format of both code_bytes and GNU's
  // dump, since the texts are compared as strings. Addresses appear as plain offsets, such as 04
  // 00 00 00 for C.
  const char* bytes;
  // Runs of blanks are reduced to one before the comparison. Data forms are not decoded and have
  // an empty string here.
  const char* gnu;      // objdump's text, jump targets relative to the instruction
  // Compared in full, so trailing blanks count: an instruction name is padded to 12 columns even
  // without operands, and 8- and 16-bit register names to four, as in "AL% ".
  const char* listing;  // from column 23 on
};

// clang-format off
const Row ROWS[] = {
    {4, RR, EAX, ECX, 0, {}, "01 c8", "add eax,ecx", "ADD         EAX%,ECX%"},
    {4, MR, X, EDX, 0, {}, "01 15 10 00 00 00", "add DWORD PTR ds:0x10,edx", "ADD         X,EDX%"},
    {4, RM, EBX, I, 0, {}, "03 5d f8", "add ebx,DWORD PTR [ebp-0x8]", "ADD         EBX%,I"},
    {4, RR, EAX, -1, 0, {.imm = 127}, "83 c0 7f", "add eax,0x7f", "ADD         EAX%,=127"},
    {4, RR, EAX, -1, 0, {.imm = -127}, "83 c0 81", "add eax,0xffffff81", "ADD         EAX%,=-127"},
    {4, RR, EAX, -1, 0, {.imm = 128}, "81 c0 80 00 00 00", "add eax,0x80", "ADD         EAX%,=128"},
    {4, RR, EAX, -1, 0, {.imm = -128}, "81 c0 80 ff ff ff", "add eax,0xffffff80", "ADD         EAX%,=-128"},
    {4, RR, EAX, -1, 0, {.keep32 = 1}, "81 c0 00 00 00 00", "add eax,0x0", "ADD         EAX%,=0"},
    {4, MR, C, -1, 0, {.imm = 5}, "83 05 04 00 00 00 05", "add DWORD PTR ds:0x4,0x5", "ADD         C,=5"},
    {5, RR, AL, BL, 0, {}, "00 d8", "add al,bl", "ADDB        AL% ,BL% "},
    {5, RR, AL, -1, 0, {.imm = 1}, "80 c0 01", "add al,0x1", "ADDB        AL% ,=1"},
    {6, RR, AX, BX, 0, {}, "66 01 d8", "add ax,bx", "ADDH        AX% ,BX% "},
    {6, RR, AX, -1, 0, {.imm = 1000}, "66 81 c0 e8 03", "add ax,0x3e8", "ADDH        AX% ,=1000"},
    {6, RR, AX, -1, 0, {.imm = 5}, "66 83 c0 05", "add ax,0x5", "ADDH        AX% ,=5"},
    {1, MR, I, ECX, 0, {}, "11 4d f8", "adc DWORD PTR [ebp-0x8],ecx", "ADC         I,ECX%"},
    {2, RM, CL, ABS, 0, {.base = EBX}, "12 0b", "adc cl,BYTE PTR [ebx]", "ADCB        CL% ,[EBX%]"},
    {3, RM, DX, X, 0, {}, "66 13 15 10 00 00 00", "adc dx,WORD PTR ds:0x10", "ADCH        DX% ,X"},
    {7, RR, EAX, -1, 0, {.imm = 255}, "81 e0 ff 00 00 00", "and eax,0xff", "AND         EAX%,=255"},
    {8, MR, X, -1, 0, {.imm = 15}, "80 25 10 00 00 00 0f", "and BYTE PTR ds:0x10,0xf", "ANDB        X,=15"},
    {9, RR, CX, DX, 0, {}, "66 21 d1", "and cx,dx", "ANDH        CX% ,DX% "},
    {31, RM, EAX, D, 0, {.slot = 1}, "3b 45 f4", "cmp eax,DWORD PTR [ebp-0xc]", "CMP         EAX%,=D"},
    {32, RR, AL, -1, 0, {.imm = 10}, "80 f8 0a", "cmp al,0xa", "CMPB        AL% ,=10"},
    {33, MR, I, AX, 0, {}, "66 39 45 f8", "cmp WORD PTR [ebp-0x8],ax", "CMPH        I,AX% "},
    {230, RR, ESI, EDI, 0, {}, "09 fe", "or esi,edi", "OR          ESI%,EDI%"},
    {231, RM, AH, X, 0, {}, "0a 25 10 00 00 00", "or ah,BYTE PTR ds:0x10", "ORB         AH% ,X"},
    {232, RR, SI, -1, 0, {.imm = -3}, "66 83 ce fd", "or si,0xfffd", "ORH         SI% ,=-3"},
    {274, RM, ECX, ABS, 0, {.base = ESP}, "1b 4c 24 00", "sbb ecx,DWORD PTR [esp+0x0]", "SBB         ECX%,[ESP%]"},
    {275, RR, BH, CH, 0, {}, "18 ef", "sbb bh,ch", "SBBB        BH% ,CH% "},
    {276, MR, C, BX, 0, {}, "66 19 1d 04 00 00 00", "sbb WORD PTR ds:0x4,bx", "SBBH        C,BX% "},
    {329, RM, EDX, ABS, 0, {.disp = 8, .scale = 2, .index = ECX}, "2b 14 8d 08 00 00 00", "sub edx,DWORD PTR [ecx*4+0x8]", "SUB         EDX%,[ECX%*4+8]"},
    {330, MR, X, -1, 0, {.imm = -1}, "80 2d 10 00 00 00 ff", "sub BYTE PTR ds:0x10,0xff", "SUBB        X,=-1"},
    {331, RR, BP, -1, 0, {.imm = 7}, "66 83 ed 07", "sub bp,0x7", "SUBH        BP% ,=7"},
    {381, RR, EBX, EBX, 0, {}, "31 db", "xor ebx,ebx", "XOR         EBX%,EBX%"},
    {382, RM, DL, ABS, 0, {.base = EAX}, "32 10", "xor dl,BYTE PTR [eax]", "XORB        DL% ,[EAX%]"},
    {383, MR, X, SI, 0, {}, "66 31 35 10 00 00 00", "xor WORD PTR ds:0x10,si", "XORH        X,SI% "},
    {25, OP, 0, 0, 0, {}, "66 98", "cbw", "CBW         "},
    {26, OP, 0, 0, 0, {}, "99", "cdq", "CDQ         "},
    {27, OP, 0, 0, 0, {}, "f8", "clc", "CLC         "},
    {28, OP, 0, 0, 0, {}, "fc", "cld", "CLD         "},
    {29, OP, 0, 0, 0, {}, "fa", "cli", "CLI         "},
    {30, OP, 0, 0, 0, {}, "f5", "cmc", "CMC         "},
    {34, OP, 0, 0, 0, {}, "a7", "cmps DWORD PTR ds:[esi],DWORD PTR es:[edi]", "CMPS        "},
    {35, OP, 0, 0, 0, {}, "a6", "cmps BYTE PTR ds:[esi],BYTE PTR es:[edi]", "CMPSB       "},
    {36, OP, 0, 0, 0, {}, "66 a7", "cmps WORD PTR ds:[esi],WORD PTR es:[edi]", "CMPSH       "},
    {37, OP, 0, 0, 0, {}, "66 99", "cwd", "CWD         "},
    {114, OP, 0, 0, 0, {}, "64", "fs int3", "FS          "},
    {137, OP, 0, 0, 0, {}, "65", "gs int3", "GS          "},
    {138, OP, 0, 0, 0, {}, "f4", "hlt", "HLT         "},
    {152, OP, 0, 0, 0, {}, "6d", "ins DWORD PTR es:[edi],dx", "INS         "},
    {153, OP, 0, 0, 0, {}, "6c", "ins BYTE PTR es:[edi],dx", "INSB        "},
    {154, OP, 0, 0, 0, {}, "66 6d", "ins WORD PTR es:[edi],dx", "INSH        "},
    {156, OP, 0, 0, 0, {}, "ce", "into", "INTO        "},
    {157, OP, 0, 0, 0, {}, "cf", "iret", "IRET        "},
    {189, OP, 0, 0, 0, {}, "9f", "lahf", "LAHF        "},
    {193, OP, 0, 0, 0, {}, "c9", "leave", "LEAVE       "},
    {201, OP, 0, 0, 0, {}, "f0", "lock int3", "LOCK        "},
    {202, OP, 0, 0, 0, {}, "ad", "lods eax,DWORD PTR ds:[esi]", "LODS        "},
    {203, OP, 0, 0, 0, {}, "ac", "lods al,BYTE PTR ds:[esi]", "LODSB       "},
    {204, OP, 0, 0, 0, {}, "66 ad", "lods ax,WORD PTR ds:[esi]", "LODSH       "},
    {211, OP, 0, 0, 0, {}, "a5", "movs DWORD PTR es:[edi],DWORD PTR ds:[esi]", "MOVS        "},
    {212, OP, 0, 0, 0, {}, "a4", "movs BYTE PTR es:[edi],BYTE PTR ds:[esi]", "MOVSB       "},
    {213, OP, 0, 0, 0, {}, "66 a5", "movs WORD PTR es:[edi],WORD PTR ds:[esi]", "MOVSH       "},
    {226, OP, 0, 0, 0, {}, "90", "nop", "NOP         "},
    {236, OP, 0, 0, 0, {}, "6f", "outs dx,DWORD PTR ds:[esi]", "OUTS        "},
    {237, OP, 0, 0, 0, {}, "6e", "outs dx,BYTE PTR ds:[esi]", "OUTSB       "},
    {238, OP, 0, 0, 0, {}, "66 6f", "outs dx,WORD PTR ds:[esi]", "OUTSH       "},
    {240, OP, 0, 0, 0, {}, "61", "popa", "POPA        "},
    {241, OP, 0, 0, 0, {}, "9d", "popf", "POPF        "},
    {244, OP, 0, 0, 0, {}, "60", "pusha", "PUSHA       "},
    {245, OP, 0, 0, 0, {}, "9c", "pushf", "PUSHF       "},
    {257, OP, 0, 0, 0, {}, "f3", "repz int3", "REP         "},
    {258, OP, 0, 0, 0, {}, "f2", "repnz int3", "REPNE       "},
    {259, OP, 0, 0, 0, {}, "c3", "ret", "RET         "},
    {260, OP, 0, 0, 0, {}, "cb", "retf", "RETF        "},
    {267, OP, 0, 0, 0, {}, "9e", "sahf", "SAHF        "},
    {277, OP, 0, 0, 0, {}, "af", "scas eax,DWORD PTR es:[edi]", "SCAS        "},
    {278, OP, 0, 0, 0, {}, "ae", "scas al,BYTE PTR es:[edi]", "SCASB       "},
    {279, OP, 0, 0, 0, {}, "66 af", "scas ax,WORD PTR es:[edi]", "SCASH       "},
    {322, OP, 0, 0, 0, {}, "f9", "stc", "STC         "},
    {323, OP, 0, 0, 0, {}, "fd", "std", "STD         "},
    {324, OP, 0, 0, 0, {}, "fb", "sti", "STI         "},
    {325, OP, 0, 0, 0, {}, "ab", "stos DWORD PTR es:[edi],eax", "STOS        "},
    {326, OP, 0, 0, 0, {}, "aa", "stos BYTE PTR es:[edi],al", "STOSB       "},
    {327, OP, 0, 0, 0, {}, "66 ab", "stos WORD PTR es:[edi],ax", "STOSH       "},
    {337, OP, 0, 0, 0, {}, "9b", "fwait", "WAIT        "},
    {158, JUMP, -10, 0, 0, {}, "77 f4", "ja .-10", "JA          Label 10"},
    {159, JUMP, -10, 0, 0, {}, "73 f4", "jae .-10", "JAE         Label 10"},
    {160, JUMP, -10, 0, 0, {}, "72 f4", "jb .-10", "JB          Label 10"},
    {161, JUMP, -10, 0, 0, {}, "76 f4", "jbe .-10", "JBE         Label 10"},
    {162, JUMP, -10, 0, 0, {}, "72 f4", "jb .-10", "JC          Label 10"},
    {163, JUMP, -10, 0, 0, {}, "74 f4", "je .-10", "JE          Label 10"},
    {164, JUMP, -10, 0, 0, {}, "7f f4", "jg .-10", "JG          Label 10"},
    {165, JUMP, -10, 0, 0, {}, "7d f4", "jge .-10", "JGE         Label 10"},
    {166, JUMP, -10, 0, 0, {}, "7c f4", "jl .-10", "JL          Label 10"},
    {167, JUMP, -10, 0, 0, {}, "7e f4", "jle .-10", "JLE         Label 10"},
    {169, JUMP, -10, 0, 0, {}, "76 f4", "jbe .-10", "JNA         Label 10"},
    {170, JUMP, -10, 0, 0, {}, "72 f4", "jb .-10", "JNAE        Label 10"},
    {171, JUMP, -10, 0, 0, {}, "73 f4", "jae .-10", "JNB         Label 10"},
    {172, JUMP, -10, 0, 0, {}, "77 f4", "ja .-10", "JNBE        Label 10"},
    {173, JUMP, -10, 0, 0, {}, "73 f4", "jae .-10", "JNC         Label 10"},
    {174, JUMP, -10, 0, 0, {}, "75 f4", "jne .-10", "JNE         Label 10"},
    {175, JUMP, -10, 0, 0, {}, "7e f4", "jle .-10", "JNG         Label 10"},
    {176, JUMP, -10, 0, 0, {}, "7c f4", "jl .-10", "JNGE        Label 10"},
    {177, JUMP, -10, 0, 0, {}, "7d f4", "jge .-10", "JNL         Label 10"},
    {178, JUMP, -10, 0, 0, {}, "7f f4", "jg .-10", "JNLE        Label 10"},
    {179, JUMP, -10, 0, 0, {}, "71 f4", "jno .-10", "JNO         Label 10"},
    {180, JUMP, -10, 0, 0, {}, "7b f4", "jnp .-10", "JNP         Label 10"},
    {181, JUMP, -10, 0, 0, {}, "79 f4", "jns .-10", "JNS         Label 10"},
    {182, JUMP, -10, 0, 0, {}, "75 f4", "jne .-10", "JNZ         Label 10"},
    {183, JUMP, -10, 0, 0, {}, "70 f4", "jo .-10", "JO          Label 10"},
    {184, JUMP, -10, 0, 0, {}, "7a f4", "jp .-10", "JP          Label 10"},
    {185, JUMP, -10, 0, 0, {}, "7a f4", "jp .-10", "JPE         Label 10"},
    {186, JUMP, -10, 0, 0, {}, "7b f4", "jnp .-10", "JPO         Label 10"},
    {187, JUMP, -10, 0, 0, {}, "78 f4", "js .-10", "JS          Label 10"},
    {188, JUMP, -10, 0, 0, {}, "74 f4", "je .-10", "JZ          Label 10"},
    {163, JUMP, -125, 0, 0, {}, "74 81", "je .-125", "JE          Label 10"},
    {163, JUMP, -126, 0, 0, {}, "0f 84 7c ff ff ff", "je .-126", "JE          Label 10"},
    {174, JUMP, UNPLACED, 0, 0, {}, "0f 85 00 00 00 00", "jne .+6", "JNE         Label 10"},
    {155, INT, 3, 0, 0, {}, "cc", "int3", "INT         03"},
    {155, INT, 33, 0, 0, {}, "cd 21", "int 0x21", "INT         21"},
    {311, SHIFT, EAX, 1, 0, {}, "d1 e0", "shl eax,1", "SHL         EAX%,1"},
    {311, SHIFT, EAX, 4, 0, {}, "c1 e0 04", "shl eax,0x4", "SHL         EAX%,4"},
    {311, SHIFT, EAX, -1, 0, {}, "d3 e0", "shl eax,cl", "SHL         EAX%,CL%"},
    {312, SHIFT, X, 1, 0, {}, "d0 25 10 00 00 00", "shl BYTE PTR ds:0x10,1", "SHLB        X,1"},
    {314, SHIFT, AX, 3, 0, {}, "66 c1 e0 03", "shl ax,0x3", "SHLH        AX% ,3"},
    {315, SHIFT, I, -1, 0, {}, "d3 6d f8", "shr DWORD PTR [ebp-0x8],cl", "SHR         I,CL%"},
    {316, SHIFT, AL, 2, 0, {}, "c0 e8 02", "shr al,0x2", "SHRB        AL% ,2"},
    {318, SHIFT, BX, 1, 0, {}, "66 d1 eb", "shr bx,1", "SHRH        BX% ,1"},
    {268, SHIFT, ECX, 2, 0, {}, "c1 e1 02", "shl ecx,0x2", "SAL         ECX%,2"},
    {269, SHIFT, CL, -1, 0, {}, "d2 e1", "shl cl,cl", "SALB        CL% ,CL%"},
    {270, SHIFT, I, 5, 0, {}, "66 c1 65 f8 05", "shl WORD PTR [ebp-0x8],0x5", "SALH        I,5"},
    {271, SHIFT, EDX, 31, 0, {}, "c1 fa 1f", "sar edx,0x1f", "SAR         EDX%,31"},
    {272, SHIFT, X, -1, 0, {}, "d2 3d 10 00 00 00", "sar BYTE PTR ds:0x10,cl", "SARB        X,CL%"},
    {273, SHIFT, DX, 1, 0, {}, "66 d1 fa", "sar dx,1", "SARH        DX% ,1"},
    {261, SHIFT, ESI, 1, 0, {}, "d1 c6", "rol esi,1", "ROL         ESI%,1"},
    {262, SHIFT, BL, 4, 0, {}, "c0 c3 04", "rol bl,0x4", "ROLB        BL% ,4"},
    {263, SHIFT, X, -1, 0, {}, "66 d3 05 10 00 00 00", "rol WORD PTR ds:0x10,cl", "ROLH        X,CL%"},
    {264, SHIFT, EDI, 8, 0, {}, "c1 cf 08", "ror edi,0x8", "ROR         EDI%,8"},
    {265, SHIFT, AH, 1, 0, {}, "d0 cc", "ror ah,1", "RORB        AH% ,1"},
    {266, SHIFT, CX, -1, 0, {}, "66 d3 c9", "ror cx,cl", "RORH        CX% ,CL%"},
    {251, SHIFT, EAX, -1, 0, {}, "d3 d0", "rcl eax,cl", "RCL         EAX%,CL%"},
    {252, SHIFT, DL, 1, 0, {}, "d0 d2", "rcl dl,1", "RCLB        DL% ,1"},
    {253, SHIFT, AX, 2, 0, {}, "66 c1 d0 02", "rcl ax,0x2", "RCLH        AX% ,2"},
    {254, SHIFT, X, 1, 0, {}, "d1 1d 10 00 00 00", "rcr DWORD PTR ds:0x10,1", "RCR         X,1"},
    {255, SHIFT, BH, 3, 0, {}, "c0 df 03", "rcr bh,0x3", "RCRB        BH% ,3"},
    {256, SHIFT, SI, 1, 0, {}, "66 d1 de", "rcr si,1", "RCRH        SI% ,1"},
    {280, REG, AL, 0, 0, {}, "0f 97 c0", "seta al", "SETA        AL% "},
    {281, REG, CL, 0, 0, {}, "0f 93 c1", "setae cl", "SETAE       CL% "},
    {282, REG, DL, 0, 0, {}, "0f 92 c2", "setb dl", "SETB        DL% "},
    {283, REG, BL, 0, 0, {}, "0f 96 c3", "setbe bl", "SETBE       BL% "},
    {284, REG, AH, 0, 0, {}, "0f 92 c4", "setb ah", "SETC        AH% "},
    {285, REG, CH, 0, 0, {}, "0f 94 c5", "sete ch", "SETE        CH% "},
    {286, REG, DH, 0, 0, {}, "0f 9f c6", "setg dh", "SETG        DH% "},
    {287, REG, BH, 0, 0, {}, "0f 9d c7", "setge bh", "SETGE       BH% "},
    {288, REG, AL, 0, 0, {}, "0f 9c c0", "setl al", "SETL        AL% "},
    {289, REG, CL, 0, 0, {}, "0f 9e c1", "setle cl", "SETLE       CL% "},
    {290, REG, DL, 0, 0, {}, "0f 96 c2", "setbe dl", "SETNA       DL% "},
    {291, REG, BL, 0, 0, {}, "0f 92 c3", "setb bl", "SETNAE      BL% "},
    {292, REG, AH, 0, 0, {}, "0f 93 c4", "setae ah", "SETNB       AH% "},
    {293, REG, CH, 0, 0, {}, "0f 97 c5", "seta ch", "SETNBE      CH% "},
    {294, REG, DH, 0, 0, {}, "0f 93 c6", "setae dh", "SETNC       DH% "},
    {295, REG, BH, 0, 0, {}, "0f 95 c7", "setne bh", "SETNE       BH% "},
    {296, REG, AL, 0, 0, {}, "0f 9e c0", "setle al", "SETNG       AL% "},
    {297, REG, CL, 0, 0, {}, "0f 9c c1", "setl cl", "SETNGE      CL% "},
    {298, REG, DL, 0, 0, {}, "0f 9d c2", "setge dl", "SETNL       DL% "},
    {299, REG, BL, 0, 0, {}, "0f 9f c3", "setg bl", "SETNLE      BL% "},
    {300, REG, AH, 0, 0, {}, "0f 91 c4", "setno ah", "SETNO       AH% "},
    {301, REG, CH, 0, 0, {}, "0f 9b c5", "setnp ch", "SETNP       CH% "},
    {302, REG, DH, 0, 0, {}, "0f 99 c6", "setns dh", "SETNS       DH% "},
    {303, REG, BH, 0, 0, {}, "0f 95 c7", "setne bh", "SETNZ       BH% "},
    {304, REG, AL, 0, 0, {}, "0f 90 c0", "seto al", "SETO        AL% "},
    {305, REG, CL, 0, 0, {}, "0f 9a c1", "setp cl", "SETP        CL% "},
    {306, REG, DL, 0, 0, {}, "0f 9a c2", "setp dl", "SETPE       DL% "},
    {307, REG, BL, 0, 0, {}, "0f 9b c3", "setnp bl", "SETPO       BL% "},
    {308, REG, AH, 0, 0, {}, "0f 98 c4", "sets ah", "SETS        AH% "},
    {309, REG, CH, 0, 0, {}, "0f 94 c5", "sete ch", "SETZ        CH% "},
    {285, MEM, X, 0, 0, {}, "0f 94 05 10 00 00 00", "sete BYTE PTR ds:0x10", "SETE        X"},
    {38, DB, 0x1AB, 0, 0, {}, "ab", "", "DB          AB"},
    {39, DD, 0x12345678, 0, 0, {}, "78 56 34 12", "", "DD          12345678"},
    {56, DW, -2, 0, 0, {}, "fe ff", "", "DW          FFFE"},
    {208, RR, EAX, EBX, 0, {}, "89 d8", "mov eax,ebx", "MOV         EAX%,EBX%"},
    {208, MR, X, ECX, 0, {}, "89 0d 10 00 00 00", "mov DWORD PTR ds:0x10,ecx", "MOV         X,ECX%"},
    {208, RM, EDX, I, 0, {}, "8b 55 f8", "mov edx,DWORD PTR [ebp-0x8]", "MOV         EDX%,I"},
    {208, RR, EAX, -1, 0, {.imm = 5}, "b8 05 00 00 00", "mov eax,0x5", "MOV         EAX%,=5"},
    {208, MR, I, -1, 0, {.imm = -1}, "c7 45 f8 ff ff ff ff", "mov DWORD PTR [ebp-0x8],0xffffffff", "MOV         I,=-1"},
    {208, RM, EAX, X, 0, {.addr = 1}, "b8 10 00 00 00", "mov eax,0x10", "MOV         EAX%,=X"},
    {208, RM, ESI, Q, 0, {}, "8b 35 20 00 00 00", "mov esi,DWORD PTR ds:0x20", "MOV         ESI%,Q"},
    {209, RR, AL, -1, 0, {.imm = 65}, "b0 41", "mov al,0x41", "MOVB        AL% ,=65"},
    {209, MR, X, -1, 0, {.imm = 7}, "c6 05 10 00 00 00 07", "mov BYTE PTR ds:0x10,0x7", "MOVB        X,=7"},
    {209, RM, CL, ABS, 0, {.base = ESI}, "8a 0e", "mov cl,BYTE PTR [esi]", "MOVB        CL% ,[ESI%]"},
    {210, RR, AX, -1, 0, {.imm = 300}, "66 b8 2c 01", "mov ax,0x12c", "MOVH        AX% ,=300"},
    {210, MR, C, DX, 0, {}, "66 89 15 04 00 00 00", "mov WORD PTR ds:0x4,dx", "MOVH        C,DX% "},
    {210, RR, BX, CX, 0, {}, "66 89 cb", "mov bx,cx", "MOVH        BX% ,CX% "},
    {148, REG, EAX, 0, 0, {}, "40", "inc eax", "INC         EAX%"},
    {148, MEM, I, 0, 0, {}, "ff 45 f8", "inc DWORD PTR [ebp-0x8]", "INC         I"},
    {149, REG, AL, 0, 0, {}, "fe c0", "inc al", "INCB        AL% "},
    {150, REG, AX, 0, 0, {}, "66 40", "inc ax", "INCH        AX% "},
    {40, REG, ECX, 0, 0, {}, "49", "dec ecx", "DEC         ECX%"},
    {41, MEM, X, 0, 0, {}, "fe 0d 10 00 00 00", "dec BYTE PTR ds:0x10", "DECB        X"},
    {42, MEM, ABS, 0, 0, {.disp = -4, .base = EBP}, "66 ff 4d fc", "dec WORD PTR [ebp-0x4]", "DECH        [EBP%-4]"},
    {243, REG, EBX, 0, 0, {}, "53", "push ebx", "PUSH        EBX%"},
    {243, MEM, X, 0, 0, {}, "ff 35 10 00 00 00", "push DWORD PTR ds:0x10", "PUSH        X"},
    {243, MEM, X, 0, 0, {.addr = 1}, "68 10 00 00 00", "push 0x10", "PUSH        =X"},
    {246, REG, AX, 0, 0, {}, "66 50", "push ax", "PUSHH       AX% "},
    {239, REG, EDI, 0, 0, {}, "5f", "pop edi", "POP         EDI%"},
    {239, MEM, I, 0, 0, {}, "8f 45 f8", "pop DWORD PTR [ebp-0x8]", "POP         I"},
    {242, REG, CX, 0, 0, {}, "66 59", "pop cx", "POPH        CX% "},
    {168, JUMP, -10, 0, 0, {}, "eb f4", "jmp .-10", "JMP         Label 10"},
    {168, JUMP, -200, 0, 0, {}, "e9 33 ff ff ff", "jmp .-200", "JMP         Label 10"},
    {168, JUMP, UNPLACED, 0, 0, {}, "e9 00 00 00 00", "jmp .+5", "JMP         Label 10"},
    {168, REG, EAX, 0, 0, {}, "ff e0", "jmp eax", "JMP         EAX%"},
    {168, MEM, X, 0, 0, {}, "ff 25 10 00 00 00", "jmp DWORD PTR ds:0x10", "JMP         X"},
    {24, JUMP, -10, 0, 0, {}, "e8 f1 ff ff ff", "call .-10", "CALL        Label 10"},
    {24, JUMP, UNPLACED, 0, 0, {}, "e8 00 00 00 00", "call .+5", "CALL        Label 10"},
    {24, MEM, X, 0, 0, {}, "ff 15 10 00 00 00", "call DWORD PTR ds:0x10", "CALL        X"},
    {58, OP, 0, 0, 0, {}, "d9 f0", "f2xm1", "F2XM1       "},
    {59, OP, 0, 0, 0, {}, "d9 e1", "fabs", "FABS        "},
    {64, OP, 0, 0, 0, {}, "d9 e0", "fchs", "FCHS        "},
    {65, OP, 0, 0, 0, {}, "db e2", "fnclex", "FCLEX       "},
    {68, OP, 0, 0, 0, {}, "de d9", "fcompp", "FCOMPP      "},
    {69, OP, 0, 0, 0, {}, "d9 ff", "fcos", "FCOS        "},
    {70, OP, 0, 0, 0, {}, "d9 f6", "fdecstp", "FDECSTP     "},
    {88, OP, 0, 0, 0, {}, "d9 f7", "fincstp", "FINCSTP     "},
    {89, OP, 0, 0, 0, {}, "db e3", "fninit", "FINIT       "},
    {97, OP, 0, 0, 0, {}, "d9 e8", "fld1", "FLD1        "},
    {100, OP, 0, 0, 0, {}, "d9 ea", "fldl2e", "FLDL2E      "},
    {101, OP, 0, 0, 0, {}, "d9 e9", "fldl2t", "FLDL2T      "},
    {102, OP, 0, 0, 0, {}, "d9 ec", "fldlg2", "FLDLG2      "},
    {103, OP, 0, 0, 0, {}, "d9 ed", "fldln2", "FLDLN2      "},
    {104, OP, 0, 0, 0, {}, "d9 eb", "fldpi", "FLDPI       "},
    {105, OP, 0, 0, 0, {}, "d9 ee", "fldz", "FLDZ        "},
    {108, OP, 0, 0, 0, {}, "d9 d0", "fnop", "FNOP        "},
    {109, OP, 0, 0, 0, {}, "d9 f3", "fpatan", "FPATAN      "},
    {110, OP, 0, 0, 0, {}, "d9 f8", "fprem", "FPREM       "},
    {111, OP, 0, 0, 0, {}, "d9 f2", "fptan", "FPTAN       "},
    {112, OP, 0, 0, 0, {}, "d9 fc", "frndint", "FRNDINT     "},
    {116, OP, 0, 0, 0, {}, "d9 fd", "fscale", "FSCALE      "},
    {117, OP, 0, 0, 0, {}, "db e4", "fnsetpm(287 only)", "FSETPM      "},
    {118, OP, 0, 0, 0, {}, "d9 fe", "fsin", "FSIN        "},
    {119, OP, 0, 0, 0, {}, "d9 fb", "fsincos", "FSINCOS     "},
    {120, OP, 0, 0, 0, {}, "d9 fa", "fsqrt", "FSQRT       "},
    {126, OP, 0, 0, 0, {}, "df e0", "fnstsw ax", "FSTSWAX     "},
    {131, OP, 0, 0, 0, {}, "d9 e4", "ftst", "FTST        "},
    {132, OP, 0, 0, 0, {}, "d9 e5", "fxam", "FXAM        "},
    {134, OP, 0, 0, 0, {}, "d9 f4", "fxtract", "FXTRACT     "},
    {135, OP, 0, 0, 0, {}, "d9 f1", "fyl2x", "FYL2X       "},
    {136, OP, 0, 0, 0, {}, "d9 f9", "fyl2xp1", "FYL2XP1     "},
    {43, MEM, X, 0, 0, {}, "dc 05 10 00 00 00", "fadd QWORD PTR ds:0x10", "DFADD       X"},
    {44, MEM, I, 0, 0, {}, "dc 55 f8", "fcom QWORD PTR [ebp-0x8]", "DFCOM       I"},
    {45, MEM, ABS, 0, 0, {.base = EBX}, "dc 1b", "fcomp QWORD PTR [ebx]", "DFCOMP      [EBX%]"},
    {46, MEM, C, 0, 0, {}, "dc 35 04 00 00 00", "fdiv QWORD PTR ds:0x4", "DFDIV       C"},
    {47, MEM, X, 0, 0, {}, "dd 05 10 00 00 00", "fld QWORD PTR ds:0x10", "DFLD        X"},
    {48, MEM, I, 0, 0, {}, "dc 4d f8", "fmul QWORD PTR [ebp-0x8]", "DFMUL       I"},
    {49, MEM, ABS, 0, 0, {.base = EBX}, "dd 13", "fst QWORD PTR [ebx]", "DFST        [EBX%]"},
    {50, MEM, C, 0, 0, {}, "dd 1d 04 00 00 00", "fstp QWORD PTR ds:0x4", "DFSTP       C"},
    {51, MEM, X, 0, 0, {}, "dc 25 10 00 00 00", "fsub QWORD PTR ds:0x10", "DFSUB       X"},
    {52, MEM, I, 0, 0, {}, "dc 6d f8", "fsubr QWORD PTR [ebp-0x8]", "DFSUBR      I"},
    {60, MEM, ABS, 0, 0, {.base = EBX}, "d8 03", "fadd DWORD PTR [ebx]", "FADD        [EBX%]"},
    {62, MEM, C, 0, 0, {}, "df 25 04 00 00 00", "fbld TBYTE PTR ds:0x4", "FBLD        C"},
    {63, MEM, X, 0, 0, {}, "df 35 10 00 00 00", "fbstp TBYTE PTR ds:0x10", "FBSTP       X"},
    {66, MEM, I, 0, 0, {}, "d8 55 f8", "fcom DWORD PTR [ebp-0x8]", "FCOM        I"},
    {67, MEM, ABS, 0, 0, {.base = EBX}, "d8 1b", "fcomp DWORD PTR [ebx]", "FCOMP       [EBX%]"},
    {71, MEM, C, 0, 0, {}, "d8 35 04 00 00 00", "fdiv DWORD PTR ds:0x4", "FDIV        C"},
    {76, MEM, X, 0, 0, {}, "da 05 10 00 00 00", "fiadd DWORD PTR ds:0x10", "FIADD       X"},
    {77, MEM, I, 0, 0, {}, "de 45 f8", "fiadd WORD PTR [ebp-0x8]", "FIADDH      I"},
    {78, MEM, ABS, 0, 0, {.base = EBX}, "da 13", "ficom DWORD PTR [ebx]", "FICOM       [EBX%]"},
    {79, MEM, C, 0, 0, {}, "66 de 15 04 00 00 00", "data16 ficom WORD PTR ds:0x4", "FICOMH      C"},
    {80, MEM, X, 0, 0, {}, "da 1d 10 00 00 00", "ficomp DWORD PTR ds:0x10", "FICOMP      X"},
    {81, MEM, I, 0, 0, {}, "66 de 5d f8", "data16 ficomp WORD PTR [ebp-0x8]", "FICOMPH     I"},
    {82, MEM, ABS, 0, 0, {.base = EBX}, "da 33", "fidiv DWORD PTR [ebx]", "FIDIV       [EBX%]"},
    {83, MEM, C, 0, 0, {}, "de 35 04 00 00 00", "fidiv WORD PTR ds:0x4", "FIDIVH      C"},
    {84, MEM, X, 0, 0, {}, "db 05 10 00 00 00", "fild DWORD PTR ds:0x10", "FILD        X"},
    {85, MEM, I, 0, 0, {}, "df 45 f8", "fild WORD PTR [ebp-0x8]", "FILDH       I"},
    {86, MEM, ABS, 0, 0, {.base = EBX}, "da 0b", "fimul DWORD PTR [ebx]", "FIMUL       [EBX%]"},
    {87, MEM, C, 0, 0, {}, "de 0d 04 00 00 00", "fimul WORD PTR ds:0x4", "FIMULH      C"},
    {90, MEM, X, 0, 0, {}, "db 15 10 00 00 00", "fist DWORD PTR ds:0x10", "FIST        X"},
    {91, MEM, I, 0, 0, {}, "df 55 f8", "fist WORD PTR [ebp-0x8]", "FISTH       I"},
    {92, MEM, ABS, 0, 0, {.base = EBX}, "db 1b", "fistp DWORD PTR [ebx]", "FISTP       [EBX%]"},
    {93, MEM, C, 0, 0, {}, "df 1d 04 00 00 00", "fistp WORD PTR ds:0x4", "FISTPH      C"},
    {94, MEM, X, 0, 0, {}, "da 25 10 00 00 00", "fisub DWORD PTR ds:0x10", "FISUB       X"},
    {95, MEM, I, 0, 0, {}, "de 65 f8", "fisub WORD PTR [ebp-0x8]", "FISUBH      I"},
    {96, MEM, ABS, 0, 0, {.base = EBX}, "d9 03", "fld DWORD PTR [ebx]", "FLD         [EBX%]"},
    {98, MEM, C, 0, 0, {}, "d9 2d 04 00 00 00", "fldcw WORD PTR ds:0x4", "FLDCW       C"},
    {99, MEM, X, 0, 0, {}, "d9 25 10 00 00 00", "fldenv ds:0x10", "FLDENV      X"},
    {106, MEM, I, 0, 0, {}, "d8 4d f8", "fmul DWORD PTR [ebp-0x8]", "FMUL        I"},
    {113, MEM, ABS, 0, 0, {.base = EBX}, "dd 23", "frstor [ebx]", "FRSTOR      [EBX%]"},
    {115, MEM, C, 0, 0, {}, "dd 35 04 00 00 00", "fnsave ds:0x4", "FSAVE       C"},
    {121, MEM, X, 0, 0, {}, "d9 15 10 00 00 00", "fst DWORD PTR ds:0x10", "FST         X"},
    {122, MEM, I, 0, 0, {}, "d9 7d f8", "fnstcw WORD PTR [ebp-0x8]", "FSTCW       I"},
    {123, MEM, ABS, 0, 0, {.base = EBX}, "d9 33", "fnstenv [ebx]", "FSTENV      [EBX%]"},
    {124, MEM, C, 0, 0, {}, "d9 1d 04 00 00 00", "fstp DWORD PTR ds:0x4", "FSTP        C"},
    {125, MEM, X, 0, 0, {}, "dd 3d 10 00 00 00", "fnstsw WORD PTR ds:0x10", "FSTSW       X"},
    {127, MEM, I, 0, 0, {}, "d8 65 f8", "fsub DWORD PTR [ebp-0x8]", "FSUB        I"},
    {129, MEM, ABS, 0, 0, {.base = EBX}, "d8 2b", "fsubr DWORD PTR [ebx]", "FSUBR       [EBX%]"},
    {247, MEM, C, 0, 0, {}, "df 2d 04 00 00 00", "fild QWORD PTR ds:0x4", "QFILD       C"},
    {248, MEM, X, 0, 0, {}, "df 3d 10 00 00 00", "fistp QWORD PTR ds:0x10", "QFISTP      X"},
    {249, MEM, I, 0, 0, {}, "db 6d f8", "fld TBYTE PTR [ebp-0x8]", "QFLD        I"},
    {250, MEM, ABS, 0, 0, {.base = EBX}, "db 3b", "fstp TBYTE PTR [ebx]", "QFSTP       [EBX%]"},
    {60, X87, 0, 3, 0, {}, "d8 c3", "fadd st,st(3)", "FADD        ST(0),ST(3)"},
    {60, X87, 2, 0, 0, {}, "dc c2", "fadd st(2),st", "FADD        ST(2),ST(0)"},
    {127, X87, 0, 3, 0, {}, "d8 e3", "fsub st,st(3)", "FSUB        ST(0),ST(3)"},
    {127, X87, 2, 0, 0, {}, "dc ea", "fsub st(2),st", "FSUB        ST(2),ST(0)"},
    {129, X87, 2, 0, 0, {}, "dc e2", "fsubr st(2),st", "FSUBR       ST(2),ST(0)"},
    {71, X87, 0, 1, 0, {}, "d8 f1", "fdiv st,st(1)", "FDIV        ST(0),ST(1)"},
    {71, X87, 1, 0, 0, {}, "dc f9", "fdiv st(1),st", "FDIV        ST(1),ST(0)"},
    {52, X87, 3, 0, 0, {}, "dc e3", "fsubr st(3),st", "DFSUBR      ST(3),ST(0)"},
    {106, X87, 4, 0, 0, {}, "dc cc", "fmul st(4),st", "FMUL        ST(4),ST(0)"},
    {66, X87, 0, 1, 0, {}, "d8 d1", "fcom st(1)", "FCOM        ST(0),ST(1)"},
    {67, X87, 0, 2, 0, {}, "d8 da", "fcomp st(2)", "FCOMP       ST(0),ST(2)"},
    {121, X87, 0, 2, 0, {}, "dd d2", "fst st(2)", "FST         ST(0),ST(2)"},
    {121, X87, 3, 0, 0, {}, "d9 c3", "fld st(3)", "FST         ST(3),ST(0)"},
    {124, X87, 0, 1, 0, {}, "dd d9", "fstp st(1)", "FSTP        ST(0),ST(1)"},
    {96, X87, 0, 1, 0, {}, "d9 c1", "fld st(1)", "FLD         ST(0),ST(1)"},
    {96, X87, 2, 0, 0, {}, "dd d2", "fst st(2)", "FLD         ST(2),ST(0)"},
    {47, X87, 0, 5, 0, {}, "d9 c5", "fld st(5)", "DFLD        ST(0),ST(5)"},
    {10, RM, EAX, X, 0, {}, "62 05 10 00 00 00", "bound eax,QWORD PTR ds:0x10", "BOUND       EAX%,X"},
    {11, RM, AX, I, 0, {}, "66 62 45 f8", "bound ax,DWORD PTR [ebp-0x8]", "BOUNDH      AX% ,I"},
    {12, RM, EAX, ABS, 0, {.base = ECX}, "0f bc 01", "bsf eax,DWORD PTR [ecx]", "BSF         EAX%,[ECX%]"},
    {13, RM, AX, X, 0, {}, "66 0f bc 05 10 00 00 00", "bsf ax,WORD PTR ds:0x10", "BSFH        AX% ,X"},
    {14, RM, EDX, I, 0, {}, "0f bd 55 f8", "bsr edx,DWORD PTR [ebp-0x8]", "BSR         EDX%,I"},
    {15, RM, CX, ABS, 0, {.base = EDX}, "66 0f bd 0a", "bsr cx,WORD PTR [edx]", "BSRH        CX% ,[EDX%]"},
    {190, RM, EAX, X, 0, {}, "0f 02 05 10 00 00 00", "lar eax,WORD PTR ds:0x10", "LAR         EAX%,X"},
    {191, RM, ESI, X, 0, {}, "c5 35 10 00 00 00", "lds esi,FWORD PTR ds:0x10", "LDS         ESI%,X"},
    {192, RM, EAX, X, 0, {}, "8d 05 10 00 00 00", "lea eax,ds:0x10", "LEA         EAX%,X"},
    {192, RM, ESI, ABS, 0, {.disp = 4, .scale = 2, .base = EBX, .index = ECX}, "8d 74 8b 04", "lea esi,[ebx+ecx*4+0x4]", "LEA         ESI%,[EBX%+ECX%*4+4]"},
    {192, RM, EDI, I, 0, {}, "8d 7d f8", "lea edi,[ebp-0x8]", "LEA         EDI%,I"},
    {194, RM, EDI, I, 0, {}, "c4 7d f8", "les edi,FWORD PTR [ebp-0x8]", "LES         EDI%,I"},
    {195, RM, EBX, X, 0, {}, "0f b4 1d 10 00 00 00", "lfs ebx,FWORD PTR ds:0x10", "LFS         EBX%,X"},
    {197, RM, EBX, I, 0, {}, "0f b5 5d f8", "lgs ebx,FWORD PTR [ebp-0x8]", "LGS         EBX%,I"},
    {205, RM, ECX, X, 0, {}, "0f 03 0d 10 00 00 00", "lsl ecx,WORD PTR ds:0x10", "LSL         ECX%,X"},
    {206, RM, ESP, X, 0, {}, "0f b2 25 10 00 00 00", "lss esp,FWORD PTR ds:0x10", "LSS         ESP%,X"},
    {214, RR, EAX, BX, 0, {}, "0f bf c3", "movsx eax,bx", "MOVSX       EAX%,BX% "},
    {215, RR, EAX, BL, 0, {}, "0f be c3", "movsx eax,bl", "MOVSXB      EAX%,BL% "},
    {216, RR, AX, CL, 0, {}, "66 0f be c1", "movsx ax,cl", "MOVSXBH     AX% ,CL% "},
    {217, RM, EAX, C, 0, {}, "0f b7 05 04 00 00 00", "movzx eax,WORD PTR ds:0x4", "MOVZX       EAX%,C"},
    {218, RR, EAX, BL, 0, {}, "0f b6 c3", "movzx eax,bl", "MOVZXB      EAX%,BL% "},
    {218, RM, ECX, X, 0, {}, "0f b6 0d 10 00 00 00", "movzx ecx,BYTE PTR ds:0x10", "MOVZXB      ECX%,X"},
    {219, RR, DX, AL, 0, {}, "66 0f b6 d0", "movzx dx,al", "MOVZXBH     DX% ,AL% "},
    {61, X87, 1, 0, 0, {}, "de c1", "faddp st(1),st", "FADDP       ST(1),ST(0)"},
    {72, X87, 1, 0, 0, {}, "de f9", "fdivp st(1),st", "FDIVP       ST(1),ST(0)"},
    {73, X87, 0, 1, 0, {}, "d8 f9", "fdivr st,st(1)", "FDIVR       ST(0),ST(1)"},
    {73, X87, 2, 0, 0, {}, "dc f2", "fdivr st(2),st", "FDIVR       ST(2),ST(0)"},
    {74, X87, 1, 0, 0, {}, "de f1", "fdivrp st(1),st", "FDIVRP      ST(1),ST(0)"},
    {75, X87, 3, 0, 0, {}, "dd c3", "ffree st(3)", "FFREE       ST(3)"},
    {107, X87, 2, 0, 0, {}, "de ca", "fmulp st(2),st", "FMULP       ST(2),ST(0)"},
    {128, X87, 1, 0, 0, {}, "de e9", "fsubp st(1),st", "FSUBP       ST(1),ST(0)"},
    {130, X87, 1, 0, 0, {}, "de e1", "fsubrp st(1),st", "FSUBRP      ST(1),ST(0)"},
    {133, X87, 0, 1, 0, {}, "d9 c9", "fxch st(1)", "FXCH        ST(0),ST(1)"},
    {53, REG, ECX, 0, 0, {}, "f7 f1", "div ecx", "DIV         ECX%"},
    {54, MEM, X, 0, 0, {}, "f6 35 10 00 00 00", "div BYTE PTR ds:0x10", "DIVB        X"},
    {55, MEM, I, 0, 0, {}, "66 f7 75 f8", "div WORD PTR [ebp-0x8]", "DIVH        I"},
    {139, MEM, I, 0, 0, {}, "f7 7d f8", "idiv DWORD PTR [ebp-0x8]", "IDIV        I"},
    {140, REG, BL, 0, 0, {}, "f6 fb", "idiv bl", "IDIVB       BL% "},
    {141, REG, CX, 0, 0, {}, "66 f7 f9", "idiv cx", "IDIVH       CX% "},
    {220, REG, EBX, 0, 0, {}, "f7 e3", "mul ebx", "MUL         EBX%"},
    {221, MEM, X, 0, 0, {}, "f6 25 10 00 00 00", "mul BYTE PTR ds:0x10", "MULB        X"},
    {222, REG, SI, 0, 0, {}, "66 f7 e6", "mul si", "MULH        SI% "},
    {143, REG, CL, 0, 0, {}, "f6 e9", "imul cl", "IMULB       CL% "},
    {145, MEM, X, 0, 0, {}, "f7 2d 10 00 00 00", "imul DWORD PTR ds:0x10", "IMULQ       X"},
    {223, REG, EAX, 0, 0, {}, "f7 d8", "neg eax", "NEG         EAX%"},
    {224, REG, AH, 0, 0, {}, "f6 dc", "neg ah", "NEGB        AH% "},
    {225, MEM, X, 0, 0, {}, "66 f7 1d 10 00 00 00", "neg WORD PTR ds:0x10", "NEGH        X"},
    {227, MEM, I, 0, 0, {}, "f7 55 f8", "not DWORD PTR [ebp-0x8]", "NOT         I"},
    {228, REG, DL, 0, 0, {}, "f6 d2", "not dl", "NOTB        DL% "},
    {229, REG, BX, 0, 0, {}, "66 f7 d3", "not bx", "NOTH        BX% "},
    {142, RR, EAX, ECX, 0, {}, "0f af c1", "imul eax,ecx", "IMUL        EAX%,ECX%"},
    {142, RM, EDX, X, 0, {}, "0f af 15 10 00 00 00", "imul edx,DWORD PTR ds:0x10", "IMUL        EDX%,X"},
    {142, RR, ECX, -1, 0, {.imm = 10}, "69 c9 0a 00 00 00", "imul ecx,ecx,0xa", "IMUL        ECX%,=10"},
    {144, RR, AX, BX, 0, {}, "66 0f af c3", "imul ax,bx", "IMULH       AX% ,BX% "},
    {144, RR, DX, -1, 0, {.imm = 3}, "66 69 d2 03 00", "imul dx,dx,0x3", "IMULH       DX% ,=3"},
    {332, RR, EAX, ECX, 0, {}, "85 c8", "test eax,ecx", "TEST        EAX%,ECX%"},
    {332, MR, X, -1, 0, {.imm = 256}, "f7 05 10 00 00 00 00 01 00 00", "test DWORD PTR ds:0x10,0x100", "TEST        X,=256"},
    {333, RR, AL, -1, 0, {.imm = 1}, "f6 c0 01", "test al,0x1", "TESTB       AL% ,=1"},
    {334, RM, AX, I, 0, {}, "66 85 45 f8", "test WORD PTR [ebp-0x8],ax", "TESTH       I,AX% "},
    {378, RR, EAX, EBX, 0, {}, "87 d8", "xchg eax,ebx", "XCHG        EAX%,EBX%"},
    {379, MR, X, CL, 0, {}, "86 0d 10 00 00 00", "xchg BYTE PTR ds:0x10,cl", "XCHGB       X,CL% "},
    {380, RM, DX, I, 0, {}, "66 87 55 f8", "xchg WORD PTR [ebp-0x8],dx", "XCHGH       DX% ,I"},
    {146, OP, 0, 0, 0, {}, "ed", "in eax,dx", "IN          "},
    {147, OP, 0, 0, 0, {}, "ec", "in al,dx", "INB         "},
    {151, OP, 0, 0, 0, {}, "66 ed", "in ax,dx", "INH         "},
    {233, OP, 0, 0, 0, {}, "ef", "out dx,eax", "OUT         "},
    {234, OP, 0, 0, 0, {}, "ee", "out dx,al", "OUTB        "},
    {235, OP, 0, 0, 0, {}, "66 ef", "out dx,ax", "OUTH        "},
    {196, MEM, X, 0, 0, {}, "0f 01 15 10 00 00 00", "lgdtd ds:0x10", "LGDT        X"},
    {198, MEM, I, 0, 0, {}, "0f 01 5d f8", "lidtd [ebp-0x8]", "LIDT        I"},
    {199, MEM, X, 0, 0, {}, "0f 00 15 10 00 00 00", "lldt WORD PTR ds:0x10", "LLDT        X"},
    {200, MEM, I, 0, 0, {}, "0f 01 75 f8", "lmsw WORD PTR [ebp-0x8]", "LMSW        I"},
    {207, MEM, X, 0, 0, {}, "0f 00 1d 10 00 00 00", "ltr WORD PTR ds:0x10", "LTR         X"},
    {310, MEM, I, 0, 0, {}, "0f 01 45 f8", "sgdtd [ebp-0x8]", "SGDT        I"},
    {319, MEM, X, 0, 0, {}, "0f 01 0d 10 00 00 00", "sidtd ds:0x10", "SIDT        X"},
    {320, MEM, I, 0, 0, {}, "0f 00 45 f8", "sldt WORD PTR [ebp-0x8]", "SLDT        I"},
    {321, MEM, X, 0, 0, {}, "0f 01 25 10 00 00 00", "smsw WORD PTR ds:0x10", "SMSW        X"},
    {328, MEM, I, 0, 0, {}, "0f 00 4d f8", "str WORD PTR [ebp-0x8]", "STR         I"},
    {335, MEM, X, 0, 0, {}, "0f 00 25 10 00 00 00", "verr WORD PTR ds:0x10", "VERR        X"},
    {336, MEM, I, 0, 0, {}, "0f 00 6d f8", "verw WORD PTR [ebp-0x8]", "VERW        I"},
    {313, DSHIFT, X, EAX, 4, {}, "0f a4 05 10 00 00 00 04", "shld DWORD PTR ds:0x10,eax,0x4", "SHLD        X,EAX%,4"},
    {317, DSHIFT, EBX, ECX, -1, {}, "0f ad cb", "shrd ebx,ecx,cl", "SHRD        EBX%,ECX%,CL%"},
    {16, RR, EAX, ECX, 0, {}, "0f a3 c8", "bt eax,ecx", "BT          EAX%,ECX%"},
    {16, RR, EAX, -1, 0, {.imm = 3}, "0f ba e0 03", "bt eax,0x3", "BT          EAX%,=3"},
    {17, MR, X, EDX, 0, {}, "0f bb 15 10 00 00 00", "btc DWORD PTR ds:0x10,edx", "BTC         X,EDX%"},
    {18, RR, AX, -1, 0, {.imm = 15}, "66 0f ba f8 0f", "btc ax,0xf", "BTCH        AX% ,=15"},
    {19, MR, I, BX, 0, {}, "66 0f a3 5d f8", "bt WORD PTR [ebp-0x8],bx", "BTH         I,BX% "},
    {20, MR, X, -1, 0, {.imm = 31}, "0f ba 35 10 00 00 00 1f", "btr DWORD PTR ds:0x10,0x1f", "BTR         X,=31"},
    {21, RR, CX, DX, 0, {}, "66 0f b3 d1", "btr cx,dx", "BTRH        CX% ,DX% "},
    {22, RR, ESI, -1, 0, {.imm = 0}, "0f ba ee 00", "bts esi,0x0", "BTS         ESI%,=0"},
    {23, MR, C, AX, 0, {}, "66 0f ab 05 04 00 00 00", "bts WORD PTR ds:0x4,ax", "BTSH        C,AX% "},
    {338, WRR, 2, 4, 0, {}, "65 88 05 88 ac 00 00", "mov BYTE PTR gs:0xac88,al", "WDFABS      W2%,W4%"},
    {339, WRR, 3, 5, 0, {}, "65 88 05 8d 80 00 00", "mov BYTE PTR gs:0x808d,al", "WDFADD      W3%,W5%"},
    {340, WRR, 4, 6, 0, {}, "65 88 05 92 b8 00 00", "mov BYTE PTR gs:0xb892,al", "WDFAMUL     W4%,W6%"},
    {341, WRR, 5, 7, 0, {}, "65 88 05 97 b0 00 00", "mov BYTE PTR gs:0xb097,al", "WDFCMPR     W5%,W7%"},
    {342, WRR, 6, 8, 0, {}, "65 88 05 18 a1 00 00", "mov BYTE PTR gs:0xa118,al", "WDFCMPRT    W6%,W8%"},
    {343, WRR, 2, 9, 0, {}, "65 88 05 09 41 00 00", "mov BYTE PTR gs:0x4109,al", "WDFCVT      W2%,W9%"},
    {344, WRR, 3, 10, 0, {}, "65 88 05 0e 95 00 00", "mov BYTE PTR gs:0x950e,al", "WDFDIVR     W3%,W10%"},
    {345, WRR, 4, 4, 0, {}, "65 88 05 90 bc 00 00", "mov BYTE PTR gs:0xbc90,al", "WDFIX       W4%,W4%"},
    {346, WRR, 5, 5, 0, {}, "65 88 05 95 84 00 00", "mov BYTE PTR gs:0x8495,al", "WDFLD       W5%,W5%"},
    {347, WRR, 6, 6, 0, {}, "65 88 05 9a 9c 00 00", "mov BYTE PTR gs:0x9c9a,al", "WDFLOAT     W6%,W6%"},
    {348, WRR, 2, 7, 0, {}, "65 88 05 8b c8 00 00", "mov BYTE PTR gs:0xc88b,al", "WDFMAC      W2%,W7%"},
    {349, WRR, 3, 8, 0, {}, "65 88 05 0c 89 00 00", "mov BYTE PTR gs:0x890c,al", "WDFMUL      W3%,W8%"},
    {350, WRR, 4, 9, 0, {}, "65 88 05 11 99 00 00", "mov BYTE PTR gs:0x9911,al", "WDFMULN     W4%,W9%"},
    {351, WRR, 5, 10, 0, {}, "65 88 05 16 a9 00 00", "mov BYTE PTR gs:0xa916,al", "WDFNEG      W5%,W10%"},
    {352, WRR, 6, 4, 0, {}, "65 88 05 98 cc 00 00", "mov BYTE PTR gs:0xcc98,al", "WDFSQRT     W6%,W4%"},
    {353, WRC, 6, EAX, 0, {}, "65 8b 05 18 8c 00 00", "mov eax,DWORD PTR gs:0x8c18", "WDFST       W6%,EAX%"},
    {354, WRR, 3, 6, 0, {}, "65 88 05 8e 90 00 00", "mov BYTE PTR gs:0x908e,al", "WDFSUBR     W3%,W6%"},
    {355, WR, 9, 0, 0, {}, "65 88 05 01 b5 00 00", "mov BYTE PTR gs:0xb501,al", "WDFTST      W9%"},
    {356, WR, 9, 0, 0, {}, "65 88 05 01 a5 00 00", "mov BYTE PTR gs:0xa501,al", "WDFTSTT     W9%"},
    {357, WRR, 6, 9, 0, {}, "65 88 05 19 2d 00 00", "mov BYTE PTR gs:0x2d19,al", "WFABS       W6%,W9%"},
    {358, WRR, 2, 10, 0, {}, "65 88 05 0a 01 00 00", "mov BYTE PTR gs:0x10a,al", "WFADD       W2%,W10%"},
    {359, WRR, 3, 4, 0, {}, "65 88 05 8c 38 00 00", "mov BYTE PTR gs:0x388c,al", "WFAMUL      W3%,W4%"},
    {360, WRR, 4, 5, 0, {}, "65 88 05 91 30 00 00", "mov BYTE PTR gs:0x3091,al", "WFCMPR      W4%,W5%"},
    {361, WRR, 5, 6, 0, {}, "65 88 05 96 20 00 00", "mov BYTE PTR gs:0x2096,al", "WFCMPRT     W5%,W6%"},
    {362, WRR, 6, 7, 0, {}, "65 88 05 9b 44 00 00", "mov BYTE PTR gs:0x449b,al", "WFCVT       W6%,W7%"},
    {363, WRR, 2, 8, 0, {}, "65 88 05 08 15 00 00", "mov BYTE PTR gs:0x1508,al", "WFDIVR      W2%,W8%"},
    {364, WRR, 3, 9, 0, {}, "65 88 05 0d 3d 00 00", "mov BYTE PTR gs:0x3d0d,al", "WFIX        W3%,W9%"},
    {365, WRR, 4, 10, 0, {}, "65 88 05 12 05 00 00", "mov BYTE PTR gs:0x512,al", "WFLD        W4%,W10%"},
    {366, WR, 9, 0, 0, {}, "65 88 05 01 c1 00 00", "mov BYTE PTR gs:0xc101,al", "WFLDCTX     W9%"},
    {367, WRR, 6, 5, 0, {}, "65 88 05 99 1c 00 00", "mov BYTE PTR gs:0x1c99,al", "WFLOAT      W6%,W5%"},
    {368, WRR, 2, 6, 0, {}, "65 88 05 8a 48 00 00", "mov BYTE PTR gs:0x488a,al", "WFMAC       W2%,W6%"},
    {369, WRR, 3, 7, 0, {}, "65 88 05 8f 08 00 00", "mov BYTE PTR gs:0x88f,al", "WFMUL       W3%,W7%"},
    {370, WRR, 4, 8, 0, {}, "65 88 05 10 19 00 00", "mov BYTE PTR gs:0x1910,al", "WFMULN      W4%,W8%"},
    {371, WRR, 5, 9, 0, {}, "65 88 05 15 29 00 00", "mov BYTE PTR gs:0x2915,al", "WFNEG       W5%,W9%"},
    {372, WRR, 6, 10, 0, {}, "65 88 05 1a 4d 00 00", "mov BYTE PTR gs:0x4d1a,al", "WFSQRT      W6%,W10%"},
    {373, WRC, 6, EAX, 0, {}, "65 8b 05 18 0c 00 00", "mov eax,DWORD PTR gs:0xc18", "WFST        W6%,EAX%"},
    {374, WC, EDX, 0, 0, {}, "65 8b 15 00 c4 00 00", "mov edx,DWORD PTR gs:0xc400", "WFSTCTX     EDX%"},
    {375, WRR, 4, 6, 0, {}, "65 88 05 92 10 00 00", "mov BYTE PTR gs:0x1092,al", "WFSUBR      W4%,W6%"},
    {376, WR, 9, 0, 0, {}, "65 88 05 01 35 00 00", "mov BYTE PTR gs:0x3501,al", "WFTST       W9%"},
    {377, WR, 9, 0, 0, {}, "65 88 05 01 25 00 00", "mov BYTE PTR gs:0x2501,al", "WFTSTT      W9%"},
    {358, WRC, 3, ECX, 0, {}, "65 89 0d 0c 00 00 00", "mov DWORD PTR gs:0xc,ecx", "WFADD       W3%,ECX%"},
    {365, WRC, 2, -1, 0, {.imm = 1065353216}, "65 c7 05 08 04 00 00 00 00 80 3f", "mov DWORD PTR gs:0x408,0x3f800000", "WFLD        W2%,1065353216"},
    {366, WC, -1, 0, 0, {.imm = 7}, "65 c7 05 00 c0 00 00 07 00 00 00", "mov DWORD PTR gs:0xc000,0x7", "WFLDCTX     7"},
    {376, WC, EBX, 0, 0, {}, "65 89 1d 00 34 00 00", "mov DWORD PTR gs:0x3400,ebx", "WFTST       EBX%"},
    {24, DUMMYCALL, 0, 0, 0, {}, "ff 55 f0", "call DWORD PTR [ebp-0x10]", "CALL        =P"},
    {243, PUSHADDR, X, 0, 0, {.disp = 4}, "68 14 00 00 00", "push 0x14", "PUSH        =X+4"},
    {243, PUSHADDR, C, 0, 0, {}, "68 04 00 00 00", "push 0x4", "PUSH        =C"},
    {38, DAC, L, 0, 0, {}, "40 00 00 00", "", "DAC         Label 40"},
    {38, DAC, X, 0, 0, {.disp = -2}, "0e 00 00 00", "", "DAC         X-2"},
    {38, DAC, C, 0, 0, {}, "04 00 00 00", "", "DAC         C"},
    {31, RM, ECX, C, 0, {.addr = 1}, "81 f9 04 00 00 00", "cmp ecx,0x4", "CMP         ECX%,=C"},
    {4, RM, EAX, Q, 0, {.disp = 2, .addr = 1}, "81 c0 22 00 00 00", "add eax,0x22", "ADD         EAX%,=Q[2]"},
    {332, RM, EDI, X, 0, {.addr = 1}, "f7 c7 10 00 00 00", "test edi,0x10", "TEST        EDI%,=X"},
    {142, RM, EAX, X, 0, {.addr = 1}, "69 c0 10 00 00 00", "imul eax,eax,0x10", "IMUL        EAX%,=X"},
    {208, RM, EAX, L, 0, {.addr = 1}, "b8 40 00 00 00", "mov eax,0x40", "MOV         EAX%,=Label 40"},
    {208, RM, EAX, L, 0, {}, "8b 05 40 00 00 00", "mov eax,DWORD PTR ds:0x40", "MOV         EAX%,Label 40"},
    {208, RM, EAX, D, 0, {.slot = 1}, "8b 45 f4", "mov eax,DWORD PTR [ebp-0xc]", "MOV         EAX%,=D"},
    {208, RM, ECX, I, 0, {.base = EAX}, "8b 4c 05 f8", "mov ecx,DWORD PTR [ebp+eax*1-0x8]", "MOV         ECX%,I[EAX%]"},
    {208, RM, ECX, X, 0, {.disp = 8, .scale = 2, .index = EDX}, "8b 0c 95 18 00 00 00", "mov ecx,DWORD PTR [edx*4+0x18]", "MOV         ECX%,X[EDX%*4+8]"},
    {208, RM, ECX, X, 0, {.base = EBX}, "8b 8b 10 00 00 00", "mov ecx,DWORD PTR [ebx+0x10]", "MOV         ECX%,X"},
    {208, RM, EAX, ABS, 0, {.disp = 100}, "8b 05 64 00 00 00", "mov eax,DWORD PTR ds:0x64", "MOV         EAX%,[100]"},
    {208, RM, EAX, ABS, 0, {.base = EBP}, "8b 45 00", "mov eax,DWORD PTR [ebp+0x0]", "MOV         EAX%,[EBP%]"},
    {208, RM, EAX, ABS, 0, {.scale = 2, .base = EAX, .index = ECX}, "8b 44 88 00", "mov eax,DWORD PTR [eax+ecx*4+0x0]", "MOV         EAX%,[EAX%+ECX%*4]"},
    {208, RM, EAX, ABS, 0, {.disp = 127, .base = EBX}, "8b 43 7f", "mov eax,DWORD PTR [ebx+0x7f]", "MOV         EAX%,[EBX%+127]"},
    {208, RM, EAX, ABS, 0, {.disp = -128, .base = EBX}, "8b 83 80 ff ff ff", "mov eax,DWORD PTR [ebx-0x80]", "MOV         EAX%,[EBX%-128]"},
    {208, RM, EAX, ABS, 0, {.disp = 4, .base = EBX, .reloc = 1}, "8b 83 04 00 00 00", "mov eax,DWORD PTR [ebx+0x4]", "MOV         EAX%,[EBX%+4]"},
    {208, RM, EAX, ABS, 0, {.disp = 8, .index = ECX}, "8b 41 08", "mov eax,DWORD PTR [ecx+0x8]", "MOV         EAX%,[ECX%+8]"},
    {208, RM, EAX, ABS, 0, {.scale = 3, .index = ECX}, "8b 04 cd 00 00 00 00", "mov eax,DWORD PTR [ecx*8+0x0]", "MOV         EAX%,[ECX%*8]"},
};
// clang-format on

constexpr std::int32_t ROW_SPACING = 32;
// Together with the spacing this puts row i at 256 + 32 * i. The room before the first row keeps
// backward targets above zero: even a jump of -200 in row 0 would aim at 56. The 32 bytes must
// exceed the longest encoding, 11 bytes in the WFLD and WFLDCTX rows with an immediate, and leave
// padding on which the disassembler can fall back into step. Every added row needs another 32
// bytes of code_image.
constexpr std::int32_t FIRST_ROW = 256;

// Translates the rows of the table into encoder calls. The table is built before any test runs and
// can't hold symbol pointers, which exist only after SetUp, so rows name their entries by Operand
// values and entry() looks up the pointers when a row is emitted.
class EncodingTable : public EmitTest {
 protected:
  // Gives the pointer for an Operand value. UNPLACED and register codes fall to the default and
  // give null, so a row of a form that calls this directly, such as MEM or MR, must name a real
  // entry; only SHIFT and DSHIFT may have a register in its place, by way of operand().
  SYMBOL_ENTRY* entry(std::int32_t operand) {
    switch (operand) {
      case X:
        return X_;
      case I:
        return I_;
      case D:
        return D_;
      case C:
        return C_;
      case Q:
        return Q_;
      case ABS:
        return ABS_;
      case HERE:
        return HERE_;
      case L:
        return L_;
      case P:
        return P_;
      default:
        return nullptr;
    }
  }

  // A symbol operand, or a register put into the base field.
  SYMBOL_ENTRY* operand(std::int32_t a) {
    // X is the lowest Operand value, so this one comparison separates entries from registers. An
    // enumerator added before X would break it.
    if (a >= X) return entry(a);
    // A null symbol makes the shift emitters take the operand from the base field as a register.
    // This overwrites the base that emit() copied from the row, so it has to run after OPERANDS is
    // set, and a shift of a register can't also use .base.
    EMIT.OPERANDS.BASE = a;
    return nullptr;
  }

  // Encodes one row at the current location counter, which the caller has set to the start of the
  // row. The emitters store the bytes, advance the counter past them and write the listing line,
  // so the caller learns the length from the counter.
  void emit(const Row& row) {
    const Fields& f = row.fields;
    // All operand fields are replaced, so nothing carries over from the row before. The values go
    // in by position: reloc comes before keep32 here, unlike in Fields, and the ninth value is a
    // constant 0 that no row can change. Swapping two of them would still compile, as they are all
    // integers.
    EMIT.OPERANDS = {f.imm, f.disp, f.scale, f.base, f.index, f.slot, f.reloc, f.keep32, 0, f.addr};
    std::int32_t n = row.number;
    switch (row.form) {
      case REG:
        EMIT_OP_REG(n, row.a);
        break;
      case MEM:
        EMIT_OP_MEM(n, entry(row.a));
        break;
      case RR:
        EMIT_OP_REG_REG(n, row.a, row.b);
        break;
      case MR:
        EMIT_OP_MEM_REG(n, entry(row.a), row.b);
        break;
      case RM:
        // The emitter takes the memory entry first and the register second, while the row has the
        // register in a.
        EMIT_OP_REG_MEM(n, entry(row.b), row.a);
        break;
      case OP:
        EMIT_OP(n);
        break;
      case X87:
        EMIT_X87_ST_ST(n, row.a, row.b);
        break;
      case SHIFT:
        EMIT_SHIFT(n, operand(row.a), row.b);
        break;
      case DSHIFT:
        EMIT_DOUBLE_SHIFT(n, operand(row.a), row.b, row.c);
        break;
      case JUMP: {
        // The distance is taken from the counter before anything is emitted, so it runs from the
        // first byte of the jump. For a row at 2000 a distance of -10 gives the target 1990.
        // UNPLACED has to be tested first, since it is an ordinary integer that would otherwise be
        // added as a distance.
        std::uint32_t target = row.a == UNPLACED
                                   ? UNASSIGNED_ADDRESS
                                   : static_cast<std::uint32_t>(EMIT.CODE_BUFFER.LOCATION + row.a);
        // Placing the label moves the location counter for a moment, but label() restores it, so
        // the jump is still emitted at the start of the row. All jump rows use number 10 and so
        // all list "Label 10". The entry must stay in use until the jump is encoded, and is given
        // up after that.
        SYMBOL_ENTRY* target_label = label(10, target);
        EMIT_JUMP_TO_LABEL(n, target_label);
        target_label->KIND = FREE_LABEL_KIND;  // the next row's label 10 is a new one
        break;
      }
      case INT:
        EMIT_INT(row.a);
        break;
      case DB:
        EMIT_DB(row.a);
        break;
      case DD:
        EMIT_DD(row.a);
        break;
      case DW:
        EMIT_DW(row.a);
        break;
      case WRR:
        EMIT_WEITEK_REG_REG(n, row.a, row.b);
        break;
      case WRC:
        EMIT_WEITEK_REG_CPU(n, row.a, row.b);
        break;
      case WC:
        EMIT_WEITEK_CPU(n, row.a);
        break;
      case WR:
        EMIT_WEITEK_REG(n, row.a);
        break;
      case DUMMYCALL:
        // Always P, whatever the row says. The call goes through the slot that P_ describes, so
        // this one form covers the indirect call of a procedure passed as an argument.
        EMIT_CALL(P_);
        break;
      case PUSHADDR:
        EMIT_PUSH_ADDRESS(entry(row.a));
        break;
      case DAC:
        // Stores the entry's address plus disp as four bytes of data. X with -2 gives 0x10 - 2 =
        // 0x0e, stored as 0e 00 00 00, and the label L gives its location 0x40.
        EMIT_DAC(entry(row.a));
        break;
    }
  }

  // The base class must go first: it creates the entries whose pointers are copied here and the
  // state in which label() and name() work. The two entries made afterwards are needed by this
  // table alone.
  void SetUp() override {
    EmitTest::SetUp();
    X_ = static_local;
    I_ = frame_local;
    D_ = dummy;
    C_ = member;
    Q_ = code_local;
    ABS_ = register_indirect;
    HERE_ = here;
    // Label 40 is placed at 0x40, below the first row, so no row's code shares its address. Its
    // number also keeps it apart from label 10, which the jump rows define and release again and
    // again.
    L_ = label(40, 0x40);
    P_ = name("P", DUMMY_PROCEDURE_USAGE, 16);
  }

  // These have no value until SetUp has run, so entry() must not be used earlier, for example from
  // a constructor.
  SYMBOL_ENTRY *X_, *I_, *D_, *C_, *Q_, *ABS_, *HERE_, *L_, *P_;
};

// What GNU made of the bytes at one offset. Both strings are empty if no instruction was found to
// start there, which is how a lost row shows up in the comparison.
struct Decoded {
  std::string bytes;
  std::string text;
};

// GNU's disassembly of the code image: by offset, the bytes and the text.
std::map<std::int32_t, Decoded> disassemble(const std::filesystem::path& file) {
  // The file is decoded as raw 32-bit code with no headers, so the offsets GNU prints are the
  // offsets in code_image. The Intel syntax puts the destination first, as our listing does. The
  // width of 16 keeps the bytes of an instruction on one line; by default objdump breaks long
  // ones, and the 11-byte Weitek rows would lose their tail.
  auto result = test_support::run_command({{"i686-w64-mingw32-objdump", "-D", "-b", "binary", "-m", "i386",
                                            "-M", "intel", "--insn-width=16", file.string()}});
  // An EXPECT, since the ASSERT macros can't be used in a function that returns a value. If
  // objdump is missing or fails, the test goes on and the rows fail one by one as well.
  EXPECT_EQ(result.status, 0) << result.error;
  std::map<std::int32_t, Decoded> lines;
  // Matches an instruction line: offset and colon, tab, byte pairs, tab, text. The byte group is
  // lazy so that the blanks which pad the column fall to the \s* after it and not into the
  // compared string. Titles and empty lines don't match and are skipped.
  static const std::regex line(R"(^\s*([0-9a-f]+):\t([0-9a-f ]+?)\s*\t(.*?)\s*$)");
  std::smatch match;
  std::istringstream stream(result.output);
  for (std::string text; std::getline(stream, text);) {
    if (!std::regex_match(text, match, line)) continue;
    // GNU pads the mnemonic to a column, so "add    eax,ecx" is reduced to "add eax,ecx" to match
    // the table.
    std::string instruction = std::regex_replace(match[3].str(), std::regex(" +"), " ");
    // Offsets are printed in hexadecimal without a prefix, hence base 16: "100" is 256, the start
    // of the first row. The padding gets entries of its own, which nobody looks up.
    lines[std::stoi(match[1].str(), nullptr, 16)] = {match[2].str(), instruction};
  }
  return lines;
}

// A branch target as a distance from the instruction: "jmp .-10".
std::string relative_targets(const std::string& text, std::int32_t start) {
  // Accepts a jump or call whose whole operand is a number. "jmp eax" and "call DWORD PTR ds:0x10"
  // don't match and come back unchanged, so any row's text may be passed through here.
  static const std::regex branch(R"(^((j\w+|call) )0x([0-9a-f]+)$)");
  std::smatch match;
  if (!std::regex_match(text, match, branch)) return text;
  // GNU prints the absolute target, which would tie the expected text to the row's place in the
  // table. With the start taken off, a jump at 2000 to 0x7c6, or 1990, reads as -10 wherever the
  // row stands.
  std::int32_t distance = std::stoi(match[3].str(), nullptr, 16) - start;
  // A negative number brings its own sign, so only the plus is added. An unplaced call has
  // displacement zero and thus aims at the next instruction, five bytes on: "call .+5".
  return match[1].str() + "." + (distance >= 0 ? "+" : "") + std::to_string(distance);
}

// Works in two passes, so that objdump runs once for the whole table instead of once a row. The
// first pass emits all rows into one image and notes where each begins and ends; the second
// compares our bytes, GNU's decoding and the listing line with the row. GNU acts as a check on the
// table itself: wrong bytes that were copied into a row would still decode to the wrong text.
TEST_F(EncodingTable, EveryInstructionInItsForms) {
  struct Place {
    // The end is one past the last byte, so the two are equal for a row that emitted nothing.
    std::int32_t start, end;
  };
  std::vector<Place> places;
  for (const Row& row : ROWS) {
    // The number of places noted so far is the index of this row: the first starts at 256, the
    // second at 288.
    std::int32_t start = FIRST_ROW + ROW_SPACING * static_cast<std::int32_t>(places.size());
    // Fills the gap from the end of the previous row with int3, a one-byte instruction. If a row's
    // bytes make the decoder run on into the gap, as a prefix or data can, it is back in step
    // after a few bytes and the next row is decoded from its true start. The counter must not have
    // passed start, or the range would be reversed.
    std::fill(code_image.begin() + EMIT.CODE_BUFFER.LOCATION, code_image.begin() + start, 0xCC);
    EMIT.CODE_BUFFER.LOCATION = start;
    emit(row);
    places.push_back({start, EMIT.CODE_BUFFER.LOCATION});
  }
  // Saved now, because the comparison loop reuses the location counter for its own purpose.
  std::int32_t end = EMIT.CODE_BUFFER.LOCATION;
  // Gives the last row the same padding as the others, which it would need if it were a prefix or
  // data. The image must have room for these four bytes.
  std::fill(code_image.begin() + end, code_image.begin() + end + 4, 0xCC);
  // No row may make the compiler print a message, so an error report fails the test even if the
  // bytes come out right.
  EXPECT_EQ(console(), "");
  auto image = directory.path() / "code.bin";
  // The file starts at offset 0 of the image and not at the first row, so that a start noted in
  // places is also the key in the decoded map.
  test_support::write_file(image, std::string(code_image.begin(), code_image.begin() + end + 4));
  auto decoded = disassemble(image);
  std::vector<std::string> listing = listing_lines();
  // Lines are paired with rows by index alone, so one line too many or too few would shift all
  // those after it. The ASSERT ends the test here, which also keeps listing[i] within bounds
  // below.
  ASSERT_EQ(listing.size(), std::size(ROWS));
  for (std::size_t i = 0; i < std::size(ROWS); ++i) {
    const Row& row = ROWS[i];
    // code_bytes reads up to the location counter, so the counter is set back to the end of this
    // row. Otherwise the result would run on through the padding and all later rows.
    EMIT.CODE_BUFFER.LOCATION = places[i].end;
    std::string bytes = code_bytes(places[i].start);
    // If GNU has no instruction at this offset, the lookup adds an empty entry instead of failing,
    // and the row is then reported as a mismatch with nothing decoded.
    const Decoded& gnu = decoded[places[i].start];
    // A prefix shows joined to the padding byte after it; data words are
    // not decoded.
    bool data = row.form == DB || row.form == DW || row.form == DD || row.form == DAC;
    // GNU must find one instruction that covers exactly the bytes of the row. A prefix such as 64
    // is shown as "64 cc", which the last alternative allows. Agreement in the text alone would
    // not be enough, as different encodings can have the same text.
    bool decoded_alike = data || gnu.bytes == bytes || gnu.bytes == bytes + " cc";
    std::string text = data ? "" : relative_targets(gnu.text, places[i].start);
    // Drops the 22 columns before the instruction. A line that is too short is kept whole, so that
    // it appears in the failure message, and substr is never asked to start beyond its end.
    std::string listed = listing[i].size() > 22 ? listing[i].substr(22) : listing[i];
    // An EXPECT, so that one run reports all rows that differ. The message gives the number and
    // the three actual texts, quoted and in the order of the table, which makes them easy to set
    // beside the row. GNU's bytes are added only when they are what disagrees.
    EXPECT_TRUE(bytes == row.bytes && decoded_alike && text == row.gnu && listed == row.listing)
        << "    {" << row.number << ", \"" << bytes << "\", \"" << text << "\", \"" << listed << "\"},"
        << (decoded_alike ? "" : " GNU decoded " + gnu.bytes);
  }
}

}  // namespace
