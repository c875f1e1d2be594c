/* A stand-in for kordbg.exe in the tests of bdbg: it shows the name it was
   started under, each word it was given (in brackets, so that blanks and
   empty words show), and each line of its standard input, then ends with
   status 7 so that the caller's status can be checked. */
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  const char* name = argv[0];
  for (const char* c = argv[0]; *c; ++c)
    if (*c == '\\' || *c == '/') name = c + 1;
  printf("program: %s\n", name);
  for (int i = 1; i < argc; ++i) printf("[%s]\n", argv[i]);
  char line[256];
  while (fgets(line, sizeof line, stdin)) printf("input: %s", line);
  return 7;
}
