/* A fixed-point input onto its sensor, in integers: ((x - minimum) * factor) / 2^shift - 3,
 * rounded half away from zero, with KSN_VALUE_SHIFT fraction bits (saturating). The fixed-point
 * export with fixed-point inputs carries a copy. */
#define KSN_ONE ((int64_t)1 << KSN_VALUE_SHIFT)
static int16_t sensor_q(int i, int32_t x) {
    const int k = sensor_scaling[i], type = scaling_type[k];
    int64_t q;
    if (type == 0) return x == 0 ? 0 : (int16_t)KSN_ONE;
    if (type == 7) {
        const int64_t d = (int64_t)scaling_items[k] - 1;
        int64_t num;
        if (d <= 0) return 0;
        num = (int64_t)(x / ((int32_t)1 << KSN_INPUT_SHIFT)) * (4 * KSN_ONE);
        q = num >= 0 ? (num + d / 2) / d : -((-num + d / 2) / d);
    } else if (scaling_factor[k] == 0) {
        q = -3 * KSN_ONE;
    } else {
        const int64_t p = ((int64_t)x - scaling_minimum[k]) * scaling_factor[k], m = p < 0 ? -p : p;
        q = (m + ((int64_t)1 << (scaling_shift[k] - 1))) >> scaling_shift[k];
        q = (p < 0 ? -q : q) - 3 * KSN_ONE;
    }
    if (q > 32767) q = 32767;
    if (q < -32767) q = -32767;
    return (int16_t)q;
}
