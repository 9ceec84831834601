/* The float export's arithmetic, after its logistic (small_logistic.h). Its
 * exported C source carries a copy. */
static int32_t trunc32f(float x) {
    /* NaN fails both tests, so it and anything outside the int32 range come back as INT32_MIN
       rather than reaching a cast that would be undefined. */
    if (!(x > -2147483649.0f && x < 2147483648.0f)) return INT32_MIN;
    return (int32_t)x;
}

static float sensor_f(int i, float x) {
    const int k = sensor_scaling[i], type = scaling_type[k];
    const float scale = scaling_factor[k];
    float out;
    if (type == 0) return x == 0.0f ? 0.0f : 1.0f;
    /* Truncated toward zero, then scaled; a scaling with at most one item always gives 0. */
    if (type == 7) return scaling_items[k] <= 1 ? 0.0f : scale * (float)trunc32f(x);
    if (scale == 0.0f) return -3.0f;
    /* For example, minimum 2, scale 0.5 and x = 6 give (6 - 2) * 0.5 - 3 = -1; an infinite or NaN
       result falls back to -3. */
    out = (x - scaling_minimum[k]) * scale - 3.0f;
    return isfinite(out) ? out : -3.0f;
}

#if KSN_ACTIVATIONS
static float activate_f(int code, float threshold, int bit, float net) {
    switch (code) {
    case 0: case 5: return net >= threshold ? 1.0f : 0.0f;
    case 1: return net;
    case 2: return ksr_logistic_f(net);
    case 3: return (net < 0.0f ? -net : net) <= threshold ? 1.0f : 0.0f;
    case 4: return net <= -threshold ? 1.0f : 0.0f;
    /* A negative net's bits are read in two's complement, since the cast to uint32 wraps. */
    case 6: return (((uint32_t)trunc32f(net) >> (uint32_t)bit) & 1u) ? 1.0f : 0.0f;
    default: return 0.0f;
    }
}
/* The shift is dropped because a float sum has no fraction bits. */
#define ksn_activate(code, threshold, bit, acc, shift) activate_f(code, threshold, bit, acc)
#else
#define ksn_activate(code, threshold, bit, acc, shift) ((ksn_sum)0) /* every receiver is logistic */
#endif

#define KSN_PRODUCT(x, w) ((x) * (w))
#define ksn_logistic(acc, shift) ksr_logistic_f(acc)
#define ksn_logistic_lanes(acc, shift) ksr_logistic_lanes_f(acc)
#define ksn_sensor(i, x) sensor_f(i, x)
