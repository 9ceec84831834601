/* A fixed-point input onto its sensor, in integers: ((x - minimum) * factor) / 2^shift - 3,
 * rounded half away from zero, with KSN_VALUE_SHIFT fraction bits (saturating). The fixed-point
 * export with fixed-point inputs carries a copy. */
#define KSN_ONE ((int64_t)1 << KSN_VALUE_SHIFT)
#if defined(__AVR__)
/* A 16 x 16-bit product by the hardware multiplier (avr-gcc calls its 32-bit multiply for it). */
__attribute__((always_inline)) static inline uint32_t ksn_mul16(uint16_t a, uint16_t b) {
    uint32_t r;
    __asm__("mul %A1, %A2\n\t"
            "movw %A0, r0\n\t"
            "mul %B1, %B2\n\t"
            "movw %C0, r0\n\t"
            "mul %A1, %B2\n\t"
            "add %B0, r0\n\t"
            "adc %C0, r1\n\t"
            "clr r1\n\t" /* keeps the carry */
            "adc %D0, r1\n\t"
            "mul %B1, %A2\n\t"
            "add %B0, r0\n\t"
            "adc %C0, r1\n\t"
            "clr r1\n\t"
            "adc %D0, r1"
            : "=&r"(r)
            : "r"(a), "r"(b));
    return r;
}

/* ((x - minimum) * factor) / 2^s rounded half away from zero, for s from 1 to 62 and
 * |factor| below 2^30, from 32-bit pieces: the 64-bit form's result exactly, any magnitude
 * of 2^17 or more given as 2^17 (beyond every value the sensor can hold), in half its cycles
 * and without the 64-bit library routines. */
static int32_t ksn_scaled(int32_t x, int32_t minimum, int32_t factor, uint8_t s) {
    uint8_t negative = x < minimum;
    const uint32_t d = negative ? (uint32_t)minimum - (uint32_t)x : (uint32_t)x - (uint32_t)minimum;
    const uint32_t f = factor < 0 ? -(uint32_t)factor : (uint32_t)factor;
    const uint16_t a0 = (uint16_t)d, a1 = (uint16_t)(d >> 16), b0 = (uint16_t)f, b1 = (uint16_t)(f >> 16);
    const uint32_t ll = ksn_mul16(a0, b0), lh = ksn_mul16(a0, b1), hl = ksn_mul16(a1, b0), mid = lh + hl;
    uint32_t hi = ksn_mul16(a1, b1), lo, r;
    negative ^= factor < 0;
    if (mid < lh) hi += 0x10000ul;
    lo = ll + (mid << 16);
    hi += (mid >> 16) + (lo < ll);
    if (s >= 32) {
        const uint8_t u = s - 32;
        r = u ? (hi + ((uint32_t)1 << (u - 1))) >> u : hi + (lo >> 31);
    } else {
        const uint8_t t = 32 - s;
        const uint32_t before = lo;
        lo += (uint32_t)0x80000000ul >> t;
        if (lo < before) ++hi;
        const uint32_t low = t <= 8 ? (uint32_t)((uint8_t)(lo >> 24) >> (8 - t))
                             : t <= 16 ? (uint32_t)((uint16_t)(lo >> 16) >> (16 - t)) : lo >> (32 - t);
        if (t <= 17)
            r = hi >= (0x20000ul >> t) ? 0x20000ul : (hi << t) | low;
        else
            r = hi ? 0x20000ul : low;
    }
    if (r > 0x20000ul) r = 0x20000ul;
    return negative ? -(int32_t)r : (int32_t)r;
}
#endif

/* Held to what 16 bits carry, symmetrically. */
#define KSN_HELD(q) ((q) > 32767 ? 32767 : (q) < -32767 ? -32767 : (q))

static int16_t sensor_q(int i, int32_t x) {
    const int k = sensor_scaling[i], type = scaling_type[k];
    if (type == 0) return x == 0 ? 0 : (int16_t)KSN_ONE;
#if KSN_LIST_INPUTS
    if (type == 7) {
        const int64_t d = (int64_t)scaling_items[k] - 1;
        int64_t num, q;
        if (d <= 0) return 0;
        num = (int64_t)(x / ((int32_t)1 << KSN_INPUT_SHIFT)) * (4 * KSN_ONE);
        q = num >= 0 ? (num + d / 2) / d : -((-num + d / 2) / d);
        return (int16_t)KSN_HELD(q);
    }
#endif
    if (scaling_factor[k] == 0) return (int16_t)KSN_HELD(-3 * KSN_ONE);
    {
#if defined(__AVR__)
        const int32_t q = ksn_scaled(x, scaling_minimum[k], scaling_factor[k], scaling_shift[k]) - 3 * (int32_t)KSN_ONE;
#else
        const int64_t p = ((int64_t)x - scaling_minimum[k]) * scaling_factor[k], m = p < 0 ? -p : p;
        int64_t q = (m + ((int64_t)1 << (scaling_shift[k] - 1))) >> scaling_shift[k];
        q = (p < 0 ? -q : q) - 3 * KSN_ONE;
#endif
        return (int16_t)KSN_HELD(q);
    }
}
