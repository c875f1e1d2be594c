/* NAMELIST output and input through a group descriptor laid out as the
   compiler lays it out: the member count, the group name, then per member
   its entry length, name, type, address, CHARACTER length and bounds. */
#include <stdio.h>
#include <string.h>

#include "io_calls.h"

/* Gives seven variables their values, writes them as one group to unit 6, reads the group four
   times from unit 5 with the values printed after each read, and writes it once more.
   build_descriptor has to run before any of this, since the statements get only the descriptor and
   find the variables through the addresses in it. */
static int32_t i_value;
static float a_value[3];
static char s_value[6];
static int32_t l_value;
static int16_t m_value[2][2]; /* M(0:1, 1:2) */
static float z_value[2];
static double d_value;

static unsigned char descriptor[512];

/* The length byte counts itself too and no null follows the name: "G" becomes the bytes 2 and 'G'.
   Returns the place behind the name. */
static unsigned char *put_name(unsigned char *at, const char *name)
{
    size_t length = strlen(name);
    *at++ = (unsigned char)(length + 1);
    memcpy(at, name, length);
    return at + length;
}

static unsigned char *put_word(unsigned char *at, int32_t value)
{
    /* Words follow names of any length and so may lie at odd addresses, hence the copy by bytes. */
    memcpy(at, &value, 4);
    return at + 4;
}

static unsigned char *member(unsigned char *at, const char *name, int type, void *address, int32_t length,
                             int dimensions, const int32_t *bounds)
{
    unsigned char *start = at++;
    at = put_name(at, name);
    *at++ = (unsigned char)type;
    at = put_word(at, (int32_t)address);
    at = put_word(at, length);
    *at++ = (unsigned char)dimensions;
    for (int i = 0; i < 2 * dimensions; i++) at = put_word(at, bounds[i]);
    *start = (unsigned char)(at - start);
    return at;
}

static void build_descriptor(void)
{
    static const int32_t a_bounds[] = { 1, 3 }, m_bounds[] = { 0, 1, 1, 2 };
    /* The count must match the number of member calls below. */
    unsigned char *at = put_word(descriptor, 7);
    at = put_name(at, "G");
    at = member(at, "I", T_INT4, &i_value, 4, 0, NULL);
    at = member(at, "A", T_REAL4, a_value, 4, 1, a_bounds);
    at = member(at, "S", T_CHAR, s_value, 6, 0, NULL);
    at = member(at, "L", T_LOG4, &l_value, 4, 0, NULL);
    at = member(at, "M", T_INT2, m_value, 2, 2, m_bounds);
    at = member(at, "Z", T_COMPLEX8, z_value, 8, 0, NULL);
    at = member(at, "D", T_REAL8, &d_value, 8, 0, NULL);
    *at = 0;
}

static void write_group(void)
{
    io_program *p = statement(WNML);
    spec_int(p, C_UNIT, 6);
    spec_address(p, C_NML, descriptor);
    /* There are no transfers and no completion call: the initiation is the whole statement. */
    run(p);
}

static int read_group(int32_t *iostat)
{
    io_program *p = statement(RNML);
    spec_int(p, C_UNIT, 5);
    spec_address(p, C_NML, descriptor);
    spec_variable(p, C_IOSTAT, T_INT4, iostat);
    spec_label(p, C_END, END_LABEL);
    spec_label(p, C_CONTINUE, CONTINUE_LABEL);
    return run(p);
}

int main(void)
{
    build_descriptor();
    i_value = 42;
    a_value[0] = 1.5f;
    a_value[1] = -2.0f;
    a_value[2] = 0.25f;
    memcpy(s_value, "it's  ", 6);
    l_value = 0;
    /* Fortran stores the first subscript fastest, so the C indexes run the other way round:
       m_value[0][1] is M(1,1) and m_value[1][0] is M(0,2). */
    m_value[0][0] = 1, m_value[0][1] = 2, m_value[1][0] = 3, m_value[1][1] = 4;
    z_value[0] = 1.0f, z_value[1] = -1.0f;
    d_value = 0.1;
    write_group();

    int32_t iostat;
    /* The variables are not reset between reads, so a member that a group does not name keeps its
       earlier value. */
    for (int n = 0; n < 4; n++) {
        int label = read_group(&iostat);
        printf("read %d: label %d iostat %d: I=%d A=%g,%g,%g S=[%.6s] L=%d M=%d,%d,%d,%d Z=(%g,%g) D=%g\n", n,
               label, (int)iostat, (int)i_value, a_value[0], a_value[1], a_value[2], s_value, (int)l_value,
               m_value[0][0], m_value[0][1], m_value[1][0], m_value[1][1], z_value[0], z_value[1], d_value);
    }
    write_group();
    return 0;
}
