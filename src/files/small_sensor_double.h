/* An input onto its sensor, as the trainer scales it, then to KSN_VALUE_SHIFT fraction bits
 * (saturating). The fixed-point export with double inputs carries a copy. */
static int16_t sensor_q(int i, double x) {
    const int k = sensor_scaling[i], type = scaling_type[k];
    const int32_t items = scaling_items[k];
    const double scale = scaling_factor[k];
    double out, q;
    if (type == 0) {
        out = x == 0.0 ? 0.0 : 1.0;
    } else if (type == 7) {
        int32_t index = INT32_MIN;
        if (x > -2147483649.0 && x < 2147483648.0) index = (int32_t)x;
        out = items <= 1 ? 0.0 : (double)(float)(scale * (double)index);
    } else if (scale == 0.0) {
        out = -3.0;
    } else {
        out = (x - scaling_minimum[k]) * scale - 3.0;
        if (!isfinite(out)) out = -3.0;
    }
    q = out * (double)((int32_t)1 << KSN_VALUE_SHIFT);
    if (q > 32767.0) q = 32767.0;
    if (q < -32767.0) q = -32767.0;
    return (int16_t)(q >= 0 ? (int32_t)(q + 0.5) : -(int32_t)(-q + 0.5));
}
