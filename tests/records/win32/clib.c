/* C routines that the Fortran programs of tests/records call through
   C_EXTERNAL and STDCALL declarations: values, references, C strings in
   and out, and a callee that removes its own arguments. No C library
   calls, so that the object links with the Fortran run time alone. */

int cadd(int a, double b, float c)
{
    return a + (int)(b * 2) + (int)(c * 4);
}

int cbump(int *p)
{
    *p += 1;
    return *p * 10;
}

int clength(const char *s)
{
    int n = 0;
    while (s[n] != '\0')
        n++;
    return n;
}

void cname(char *s)
{
    const char *text = "clib";
    int n = 0;
    for (; text[n] != '\0'; n++)
        s[n] = text[n];
    s[n] = '\0';
}

double chalf(double x)
{
    return x / 2;
}

int __attribute__((stdcall)) wsum(int a, double b, int *c)
{
    return a + (int)b + *c;
}
