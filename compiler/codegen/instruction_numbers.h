// The instruction numbers of the OPCODE_TABLE that the code generator names.
// They are the table's row numbers, so that the encoder needs no lookup.
#pragma once

#include <cstdint>

namespace korvo::op {

// clang-format off
enum Instruction : std::int32_t {
  // Each value must equal its instruction's row in OPCODE_TABLE, so a row inserted or removed
  // there shifts every later number here. The gaps are rows that get no name. Where an integer
  // operation has three sizes, the plain name is the 4-byte form, B the byte form and H the 2-byte
  // form: ADD 4, ADDB 5, ADDH 6. The rows of such a trio are not always adjacent (SHL is 311, SHLH
  // 314), so a form cannot be reached by adding to another.
  ADD = 4, ADDB = 5, ADDH = 6, AND = 7, ANDB = 8, ANDH = 9, BT = 16, BTR = 20, BTS = 22, CALL = 24, CBW = 25,
  CDQ = 26, CLD = 28, CMP = 31, CMPB = 32, CMPH = 33, CMPSB = 35, CWD = 37, DEC = 40, DECB = 41, DECH = 42,
  DFADD = 43, DFCOM = 44, DFCOMP = 45, DFDIV = 46, DFLD = 47, DFMUL = 48, DFST = 49, DFSTP = 50, DFSUB = 51,
  DFSUBR = 52, FABS = 59, FADD = 60, FADDP = 61, FCHS = 64, FCOM = 66, FCOMP = 67, FCOMPP = 68, FCOS = 69,
  FDECSTP = 70, FDIV = 71, FDIVP = 72, FDIVR = 73, FDIVRP = 74, FFREE = 75, FIADD = 76, FIADDH = 77, FIDIV = 82,
  FIDIVH = 83, FILD = 84, FILDH = 85, FIMUL = 86, FIMULH = 87, FINCSTP = 88, FISTP = 92, FISTPH = 93,
  FISUB = 94, FISUBH = 95, FLD = 96, FLD1 = 97, FLDCW = 98, FLDZ = 105, FMUL = 106, FMULP = 107, FPREM = 110,
  FRNDINT = 112, FSIN = 118, FSQRT = 120, FST = 121, FSTP = 124, FSTSWAX = 126, FSUB = 127, FSUBP = 128,
  FSUBR = 129, FSUBRP = 130, FTST = 131, FXCH = 133, IDIV = 139, IDIVB = 140, IDIVH = 141, IMUL = 142,
  IMULB = 143, IMULH = 144, INC = 148, INCB = 149, INCH = 150, JA = 158, JAE = 159, JB = 160, JBE = 161,
  JC = 162, JE = 163, JG = 164, JGE = 165, JL = 166, JLE = 167, JMP = 168, JNC = 173, JNE = 174, JNO = 179,
  JNP = 180, JNZ = 182, JP = 184, LEA = 192, MOV = 208, MOVB = 209, MOVH = 210, MOVS = 211, MOVSB = 212,
  MOVSH = 213, MOVSX = 214, MOVSXB = 215, MOVSXBH = 216, MOVZX = 217, MOVZXB = 218, NEG = 223, NEGB = 224,
  NEGH = 225, NOP = 226, OR = 230, ORB = 231, ORH = 232, POP = 239, POPH = 242, PUSH = 243, REP = 257,
  REPNE = 258, ROL = 261, ROLB = 262, ROLH = 263, ROR = 264, RORB = 265, RORH = 266, SAHF = 267, SBB = 274,
  SCASB = 278, SETA = 280, SETAE = 281, SETB = 282, SETBE = 283, SETE = 285, SETG = 286, SETGE = 287,
  SETL = 288, SETLE = 289, SETNE = 295, SETNP = 301, SETP = 305, SHL = 311, SHLB = 312, SHLH = 314, SHR = 315,
  SHRB = 316, SHRH = 318, STC = 322, STD = 323, STOS = 325, STOSB = 326, STOSH = 327, SUB = 329, SUBB = 330,
  SUBH = 331, TEST = 332, TESTB = 333, TESTH = 334, WAIT = 337, XOR = 381, XORB = 382, XORH = 383,
};
// clang-format on

// The form of an instruction for an operand of 1, 2 or 4 bytes.
constexpr std::int32_t BY_SIZE(std::int32_t size, std::int32_t byte, std::int32_t half, std::int32_t word) {
  // Every size other than 1 and 2 falls through to the word form, 4 or not, so the caller must
  // pass a checked size. For example, size 2 with CMPB, CMPH and CMP gives CMPH, 33.
  return size == 1 ? byte : size == 2 ? half : word;
}

}  // namespace korvo::op
