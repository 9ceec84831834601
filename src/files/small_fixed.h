/* The fixed-point export's arithmetic: values with KSN_VALUE_SHIFT fraction
 * bits in 16 bits, sums in 32. Its exported C source carries a copy. */

/* Toward zero (a right shift of a negative number is not defined in C). AVR shifts a
 * byte at a time first, where a shift by a variable goes bit by bit. */
#if defined(__AVR__)
static uint32_t ksn_shr(uint32_t a, uint8_t s) {
    for (; s >= 8; s -= 8) a >>= 8;
    return a >> s;
}
static int32_t shift_down(int32_t a, int s) {
    return s <= 0 ? a : a >= 0 ? (int32_t)ksn_shr((uint32_t)a, (uint8_t)s) : -(int32_t)ksn_shr(-(uint32_t)a, (uint8_t)s);
}
#else
static int32_t shift_down(int32_t a, int s) { return s <= 0 ? a : a >= 0 ? a >> s : -((-a) >> s); }
#endif

/* The logistic of a sum with `shift` fraction bits: the table between -8 and +8
 * (points 1/16 apart, linear in between), its ends beyond. */
static int32_t logistic_q(int32_t acc, int shift) {
    const int32_t limit = shift <= 27 ? (int32_t)(0x40000000ul >> (27 - shift)) : INT32_MAX; /* 8 << shift */
    int32_t u, index, frac;
    if (shift <= 27 && acc >= limit) return logistic_table[256];
    if (shift <= 27 && acc <= -limit) return logistic_table[0];
    u = shift_down(acc, shift - 12) + 32768; /* 12 fraction bits, from 0 at -8 */
    index = u >> 8;
    frac = u & 255;
    if (index >= 256) return logistic_table[256];
    /* Neighbouring points differ by 0 to 257 (the table rises, at most 1/64 of 2^14 a step, and is
     * rounded), so the step times frac fits 16 bits unsigned: a 16-bit multiply where int has 16 bits. */
    return logistic_table[index] + (int32_t)(((uint16_t)(logistic_table[index + 1] - logistic_table[index]) * (uint16_t)frac) >> 8);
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

#if defined(__AVR__) && defined(__FLASH) && !defined(__STRICT_ANSI__)
/* acc + the n values from x times the n weights from w (in program memory, `skip` bytes
 * between one and the next after its own two), each product by the multiplier's signed
 * 16 x 16-bit steps (AVR201): the same integer sum as the loop in C, in about half its
 * cycles. The pointers are moved into X and Z inside, so every optimisation level finds
 * registers for it. */
static inline int32_t ksn_dot(int32_t acc, const int16_t *x, const __flash int16_t *w, uint16_t n, uint8_t skip) {
    if (n == 0) return acc;
    __asm__ volatile("movw r26, %[x]\n\t"
                     "movw r30, %[w]\n\t"
                     "1:\n\t"
                     "ld r18, X+\n\t"
                     "ld r19, X+\n\t"
                     "lpm r20, Z+\n\t"
                     "lpm r21, Z+\n\t"
                     "add r30, %[skip]\n\t"
                     "adc r31, %[zero]\n\t"
                     "muls r19, r21\n\t"
                     "add %C[acc], r0\n\t"
                     "adc %D[acc], r1\n\t"
                     "mul r18, r20\n\t"
                     "add %A[acc], r0\n\t"
                     "adc %B[acc], r1\n\t"
                     "adc %C[acc], %[zero]\n\t"
                     "adc %D[acc], %[zero]\n\t"
                     "mulsu r19, r20\n\t"
                     "sbc %D[acc], %[zero]\n\t" /* the partial product's sign, into the top byte */
                     "add %B[acc], r0\n\t"
                     "adc %C[acc], r1\n\t"
                     "adc %D[acc], %[zero]\n\t"
                     "mulsu r21, r18\n\t"
                     "sbc %D[acc], %[zero]\n\t"
                     "add %B[acc], r0\n\t"
                     "adc %C[acc], r1\n\t"
                     "adc %D[acc], %[zero]\n\t"
                     "cp r26, %A[end]\n\t"
                     "cpc r27, %B[end]\n\t"
                     "brne 1b\n\t"
                     "clr r1"
                     : [acc] "+r"(acc)
                     : [x] "r"(x), [w] "r"(w), [end] "r"(x + n), [skip] "r"(skip), [zero] "r"((uint8_t)0)
                     : "r0", "r18", "r19", "r20", "r21", "r26", "r27", "r30", "r31", "cc", "memory");
    return acc;
}
#define KSN_DOT(acc, x, w, n, skip) ((acc) = ksn_dot((acc), (x), (w), (uint16_t)(n), (uint8_t)(skip)))
#endif
#define ksn_logistic(acc, shift) logistic_q(acc, shift)
#define ksn_logistic_lanes(acc, shift) logistic_q(acc, shift)
#define ksn_sensor(i, x) sensor_q(i, x)
