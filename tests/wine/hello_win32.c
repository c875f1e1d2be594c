/* A Win32 console program that shows the wine runner at work: it echoes
   its standard input after a greeting and ends with a chosen status. */
#include <stdio.h>

int main(void)
{
    char line[256];
    printf("hello from win32\n");
    while (fgets(line, sizeof line, stdin))
        printf("echo: %s", line);
    return 3;
}
