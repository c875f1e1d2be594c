/* The clocks that the benchmark programs read, for every compiler alike:
 * elapsed seconds since the first call, from the performance counter. The
 * process's CPU time is no use under wine, whose figures for it move in
 * steps of 10 ms or more. Both compilers' names are given: korvo calls
 * BTIMER and DTIME, gfortran btimer_ and dtime_ (cdecl, result in ST(0)). */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

static double elapsed_seconds(void)
{
    static LARGE_INTEGER frequency, start;
    LARGE_INTEGER now;
    if (!frequency.QuadPart) {
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
    }
    QueryPerformanceCounter(&now);
    return (double)(now.QuadPart - start.QuadPart) / (double)frequency.QuadPart;
}

float BTIMER(void) { return (float)elapsed_seconds(); }
float btimer_(void) { return (float)elapsed_seconds(); }

/* The Livermore loops' timer: REAL*8 DTIME(CPUTYM), the time also in CPUTYM(1). */
double DTIME(float *times)
{
    double seconds = elapsed_seconds();
    times[0] = (float)seconds;
    times[1] = 0;
    return seconds;
}
double dtime_(float *times) { return DTIME(times); }
