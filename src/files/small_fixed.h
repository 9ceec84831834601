/* The fixed-point export's arithmetic: values with KSN_VALUE_SHIFT fraction
 * bits in 16 bits, sums in 32. Its exported C source carries a copy. */

/* Toward zero (a right shift of a negative number is not defined in C). */
static int32_t shift_down(int32_t a, int s) { return s <= 0 ? a : a >= 0 ? a >> s : -((-a) >> s); }

/* The logistic of a sum with `shift` fraction bits: the table between -8 and +8
 * (points 1/16 apart, linear in between), its ends beyond. */
static int32_t logistic_q(int32_t acc, int shift) {
    const int32_t limit = shift <= 27 ? (int32_t)8 << shift : INT32_MAX;
    int32_t u, index, frac;
    if (shift <= 27 && acc >= limit) return logistic_table[256];
    if (shift <= 27 && acc <= -limit) return logistic_table[0];
    u = shift_down(acc, shift - 12) + 32768; /* 12 fraction bits, from 0 at -8 */
    index = u >> 8;
    frac = u & 255;
    if (index >= 256) return logistic_table[256];
    return logistic_table[index] + ((((int32_t)logistic_table[index + 1] - logistic_table[index]) * frac) >> 8);
}

#if KSN_ACTIVATIONS
static int32_t activate_q(int code, int32_t threshold, int bit, int32_t acc, int shift) {
    const int32_t one = (int32_t)1 << KSN_VALUE_SHIFT;
    switch (code) {
    case 0: case 5: return acc >= threshold ? one : 0;
    case 2: return logistic_q(acc, shift);
    case 3: return (acc < 0 ? -acc : acc) <= threshold ? one : 0;
    case 4: return acc <= threshold ? one : 0;
    case 6: return (((uint32_t)shift_down(acc, shift) >> (uint32_t)bit) & 1u) ? one : 0;
    default: return 0;
    }
}
#define ksn_activate(code, threshold, bit, acc, shift) activate_q(code, threshold, bit, acc, shift)
#else
#define ksn_activate(code, threshold, bit, acc, shift) ((ksn_sum)0) /* every receiver is logistic */
#endif

#define KSN_PRODUCT(x, w) ((int32_t)(x) * (int32_t)(w))
#define ksn_logistic(acc, shift) logistic_q(acc, shift)
#define ksn_logistic_lanes(acc, shift) logistic_q(acc, shift)
#define ksn_sensor(i, x) sensor_q(i, x)
