/* The loops of the float and fixed-point C exports: the values on entry,
 * one stage of sums (the processors, or the actions) and the decision, for
 * one case and for CASES cases side by side. The exported C source carries a
 * copy after its tables and helpers, which define what these read:
 *   ksn_value, ksn_sum, ksn_input   a value (and a weight), a sum, an input
 *   ksn_slot, ksn_link              a value slot, a link's index
 *   KSN_PRODUCT(x, w)               a value times a weight, in the sum's type
 *   ksn_logistic(acc, shift)        the logistic of a sum (`shift`: its fraction bits)
 *   ksn_logistic_lanes(acc, shift)  the same, in a form compilers work out several at once
 *   ksn_activate(code, threshold, bit, acc, shift)  any other activation
 *   ksn_sensor(i, x)                input i onto its sensor
 *   KSN_LANES, KSN_INPUTS, KSN_BEST_START, KSN_ACTIONS_READ, KSN_TAIL_LANES
 *   VALUES, SENSORS, DECISIONS, CASES and the tables initial, sensor_receptor, sensor_input
 *   (decision_receptor and decision_output where the actions' values are read).
 * Each stage is called with its tables and sizes as constants, so the
 * compiler makes of every call the code of that stage alone. Every sum adds
 * its links in the trainer's order, so the numbers are those the export's
 * check emulated. */
#if defined(__GNUC__)
#define KSN_INLINE static inline __attribute__((always_inline))
#else
#define KSN_INLINE static inline
#endif

/* A bias folded into the sums: none, where the sum starts, or after the links. */
#define KSN_BIAS_NONE 0
#define KSN_BIAS_FIRST 1
#define KSN_BIAS_LAST 2
/* What becomes of a receiver's sum: its value is kept in the value array, or
 * (an action nothing reads) compared as it is made, by its sum or by its value. */
#define KSN_KEEP 0
#define KSN_COMPARE_SUM 1
#define KSN_COMPARE_VALUE 2

struct ksn_stage {
    const ROM_TABLE ksn_slot *receiver;   /* each receiver's value slot (kept) */
    const ROM_TABLE int32_t *output;      /* each receiver's output ID, 0: none (compared) */
    const ROM_TABLE ksn_slot *source;     /* the senders' slots, unless `first` says where they start */
    const ROM_TABLE ksn_value *weight;    /* blocks of KSN_LANES receivers link by link, then receiver by receiver */
    const ROM_TABLE ksn_sum *bias;        /* each receiver's folded bias term */
    const ROM_TABLE ksn_link *link_start; /* each receiver's first link, and one past the last (not dense) */
    const ROM_TABLE uint8_t *code, *bit;  /* activations, where not all logistic */
    const ROM_TABLE ksn_sum *threshold;
    int count;  /* receivers */
    int full;   /* blocks of KSN_LANES receivers summed side by side */
    int dense;  /* every receiver reads the same senders in the same order */
    int width;  /* links of each receiver of a dense stage */
    int first;  /* a dense stage's senders hold the slots from this one on (-1: see `source`) */
    int bias_at, shift, all_logistic, fate;
    /* The logistics of the receivers after the blocks worked out together
     * after their sums, in this many lanes (at most KSN_TAIL_LANES; 0: one by one). */
    int padded;
};

struct ksn_best {
    ksn_sum value;
    int32_t decided;
};

/* The value array of one case: every value as it starts, the inputs on their sensors. */
KSN_INLINE void ksn_values(ksn_value *v, const ksn_input *inputs) {
    int i;
    for (i = 0; i < VALUES; ++i) v[i] = initial[i];
    for (i = 0; i < SENSORS; ++i) v[sensor_receptor[i]] = ksn_sensor(i, inputs[sensor_input[i]]);
}

#define KSN_SENDER(s, k) ((s)->first >= 0 ? (s)->first + (k) : (s)->source[k])
#define KSN_START(s, i) ((s)->bias_at == KSN_BIAS_FIRST ? (s)->bias[i] : (ksn_sum)0)

/* Receiver i's sum: its value kept, or compared with the best so far (ties
 * keep the first action in the list, as the trainer's rule does). */
KSN_INLINE void ksn_finish(ksn_value *v, struct ksn_best *best, const struct ksn_stage *s, int i, ksn_sum acc) {
    if (s->fate == KSN_COMPARE_SUM) {
        if (s->output[i] != 0 && acc > best->value) {
            best->value = acc;
            best->decided = s->output[i];
        }
    } else {
        const ksn_sum y = s->all_logistic ? ksn_logistic(acc, s->shift)
                                          : ksn_activate(s->code[i], s->threshold[i], s->bit[i], acc, s->shift);
        if (s->fate == KSN_KEEP) {
            v[s->receiver[i]] = (ksn_value)y;
        } else if (s->output[i] != 0 && y > best->value) {
            best->value = y;
            best->decided = s->output[i];
        }
    }
}

#if !defined(__AVR__)
/* Blocks summed at once: two where registers are many (TWO_BLOCKS). */
#if defined(TWO_BLOCKS)
#define KSN_MOST_BLOCKS 2
#else
#define KSN_MOST_BLOCKS 1
#endif

/* `blocks` blocks of KSN_LANES receivers from block b on, summed side by side. */
KSN_INLINE void ksn_blocks(ksn_value *v, struct ksn_best *best, const struct ksn_stage *s, int b, int blocks) {
    const int lanes = blocks * KSN_LANES, block_weights = KSN_LANES * s->width;
    ksn_sum acc[KSN_MOST_BLOCKS * KSN_LANES];
    const ROM_TABLE ksn_value *w = s->weight + b * block_weights;
    int j, k;
    for (j = 0; j < lanes; ++j) acc[j] = KSN_START(s, b * KSN_LANES + j);
    for (k = 0; k < s->width; ++k) {
        /* Each block's lanes in a loop of their own, which compilers keep in vector registers. */
        const ksn_sum x = v[KSN_SENDER(s, k)];
        for (j = 0; j < KSN_LANES; ++j) acc[j] += KSN_PRODUCT(x, w[k * KSN_LANES + j]);
#if KSN_MOST_BLOCKS > 1
        if (blocks > 1)
            for (j = 0; j < KSN_LANES; ++j) acc[KSN_LANES + j] += KSN_PRODUCT(x, w[block_weights + k * KSN_LANES + j]);
#endif
    }
    if (s->bias_at == KSN_BIAS_LAST)
        for (j = 0; j < lanes; ++j) acc[j] += s->bias[b * KSN_LANES + j];
    if (s->all_logistic && s->fate == KSN_KEEP) { /* the block's logistics side by side, then the values to their slots */
        for (j = 0; j < lanes; ++j) acc[j] = ksn_logistic_lanes(acc[j], s->shift);
#if UINTPTR_MAX > 0xffffffffu
        {
            /* The slots read first: a store to v cannot then change where the next goes, so
             * 64-bit machines store the block's values side by side (a small device keeps the stack). */
            int to[KSN_MOST_BLOCKS * KSN_LANES];
            for (j = 0; j < lanes; ++j) to[j] = s->receiver[b * KSN_LANES + j];
            for (j = 0; j < lanes; ++j) v[to[j]] = (ksn_value)acc[j];
        }
#else
        for (j = 0; j < lanes; ++j) v[s->receiver[b * KSN_LANES + j]] = (ksn_value)acc[j];
#endif
    } else {
        for (j = 0; j < lanes; ++j) ksn_finish(v, best, s, b * KSN_LANES + j, acc[j]);
    }
}
#endif

/* The sum of receiver i, one of those after the blocks. */
KSN_INLINE ksn_sum ksn_sum_of(const ksn_value *v, const struct ksn_stage *s, int i, int after) {
    ksn_sum acc = KSN_START(s, i);
    int k;
#if defined(__AVR__)
    if (s->dense && s->first >= 0) { /* which avr-gcc keeps in fewer registers */
        const ROM_TABLE ksn_value *w = s->weight + after * s->width + (i - after) * s->width;
        const ksn_value *x = v + s->first;
#if defined(KSN_DOT)
        (void)k;
        KSN_DOT(acc, x, w, s->width, 0);
#else
        for (k = 0; k < s->width; ++k) acc += KSN_PRODUCT(x[k], w[k]);
#endif
    } else
#endif
    if (s->dense) {
        const ROM_TABLE ksn_value *w = s->weight + after * s->width + (i - after) * s->width;
        for (k = 0; k < s->width; ++k) acc += KSN_PRODUCT(v[KSN_SENDER(s, k)], w[k]);
    } else {
        for (k = s->link_start[i]; k < s->link_start[i + 1]; ++k) acc += KSN_PRODUCT(v[s->source[k]], s->weight[k]);
    }
    if (s->bias_at == KSN_BIAS_LAST) acc += s->bias[i];
    return acc;
}

/* One stage of one case. */
KSN_INLINE void ksn_stage(ksn_value *v, struct ksn_best *best, struct ksn_stage stage) {
    const struct ksn_stage *s = &stage;
    const int after = s->full * KSN_LANES;
    int i;
    if (s->full > 0) {
#if defined(__AVR__)
        /* One sum at a time, which AVR keeps in registers: the same links in the same order. */
        for (i = 0; i < after; ++i) {
            ksn_sum acc = KSN_START(s, i);
            const ROM_TABLE ksn_value *w = s->weight + i / KSN_LANES * (KSN_LANES * s->width) + i % KSN_LANES;
            int k;
#if defined(KSN_DOT)
            if (s->first >= 0)
                KSN_DOT(acc, v + s->first, w, s->width, (KSN_LANES - 1) * sizeof(ksn_value));
            else
#endif
                for (k = 0; k < s->width; ++k) acc += KSN_PRODUCT(v[KSN_SENDER(s, k)], w[k * KSN_LANES]);
            if (s->bias_at == KSN_BIAS_LAST) acc += s->bias[i];
            ksn_finish(v, best, s, i, acc);
        }
#else
        int b = 0;
#if defined(TWO_BLOCKS)
        /* Where registers are many, two blocks advance together: twice the sums in
         * flight, each still in link order, so the results are the same. */
        for (; b + 2 <= s->full; b += 2) ksn_blocks(v, best, s, b, 2);
#endif
        for (; b < s->full; ++b) ksn_blocks(v, best, s, b, 1);
#endif
    }
    if (s->padded > 0) {
        /* Their sums first, then their logistics side by side: the spare lanes
         * are worked out too, and dropped. */
        ksn_sum y[KSN_TAIL_LANES] = {0};
        int j;
        for (i = after; i < s->count; ++i) y[i - after] = ksn_sum_of(v, s, i, after);
        for (j = 0; j < s->padded; ++j) y[j] = ksn_logistic_lanes(y[j], s->shift);
        for (j = 0; j < s->count - after; ++j) v[s->receiver[after + j]] = (ksn_value)y[j];
        return;
    }
    for (i = after; i < s->count; ++i) ksn_finish(v, best, s, i, ksn_sum_of(v, s, i, after));
}

/* The decision of one case, once its stages are done. */
KSN_INLINE int32_t ksn_decided(const ksn_value *v, const struct ksn_best *best) {
#if KSN_ACTIONS_READ
    ksn_sum top = best->value;
    int i, winner = -1;
    for (i = 0; i < DECISIONS; ++i)
        if (v[decision_receptor[i]] > top) {
            top = v[decision_receptor[i]];
            winner = i;
        }
    return winner < 0 ? 0 : decision_output[winner];
#else
    (void)v;
    return best->decided;
#endif
}

#if CASES > 1
/* CASES cases side by side: per case the same operations in the same order,
 * so each decides exactly as alone. */
struct ksn_best_cases {
    ksn_sum value[CASES];
    int32_t decided[CASES];
};

KSN_INLINE void ksn_values_cases(ksn_value (*v)[CASES], struct ksn_best_cases *best, const ksn_input *in) {
    int i, c;
    for (i = 0; i < VALUES; ++i)
        for (c = 0; c < CASES; ++c) v[i][c] = initial[i];
    for (i = 0; i < SENSORS; ++i)
        for (c = 0; c < CASES; ++c) v[sensor_receptor[i]][c] = ksn_sensor(i, in[c * KSN_INPUTS + sensor_input[i]]);
    for (c = 0; c < CASES; ++c) {
        best->value[c] = KSN_BEST_START;
        best->decided[c] = 0;
    }
}

/* Receiver i's sums of every case. */
KSN_INLINE void ksn_finish_cases(ksn_value (*v)[CASES], struct ksn_best_cases *best, const struct ksn_stage *s, int i,
                                 ksn_sum *acc) {
    int c;
    if (s->all_logistic && s->fate == KSN_KEEP) {
        ksn_value *to = v[s->receiver[i]];
        for (c = 0; c < CASES; ++c) acc[c] = ksn_logistic_lanes(acc[c], s->shift);
        for (c = 0; c < CASES; ++c) to[c] = (ksn_value)acc[c];
        return;
    }
    for (c = 0; c < CASES; ++c) {
        if (s->fate == KSN_COMPARE_SUM) {
            if (s->output[i] != 0 && acc[c] > best->value[c]) {
                best->value[c] = acc[c];
                best->decided[c] = s->output[i];
            }
        } else {
            const ksn_sum y = s->all_logistic ? ksn_logistic(acc[c], s->shift)
                                              : ksn_activate(s->code[i], s->threshold[i], s->bit[i], acc[c], s->shift);
            if (s->fate == KSN_KEEP) {
                v[s->receiver[i]][c] = (ksn_value)y;
            } else if (s->output[i] != 0 && y > best->value[c]) {
                best->value[c] = y;
                best->decided[c] = s->output[i];
            }
        }
    }
}

/* One stage of CASES cases. */
KSN_INLINE void ksn_stage_cases(ksn_value (*v)[CASES], struct ksn_best_cases *best, struct ksn_stage stage) {
    const struct ksn_stage *s = &stage;
    const int after = s->full * KSN_LANES;
    ksn_sum acc[KSN_LANES][CASES];
    int i, k, b, j, c;
    for (b = 0; b < s->full; ++b) {
        const ROM_TABLE ksn_value *w = s->weight + b * (KSN_LANES * s->width);
        for (j = 0; j < KSN_LANES; ++j)
            for (c = 0; c < CASES; ++c) acc[j][c] = KSN_START(s, b * KSN_LANES + j);
        for (k = 0; k < s->width; ++k) {
            const ksn_value *x = v[KSN_SENDER(s, k)];
            for (j = 0; j < KSN_LANES; ++j) {
                const ksn_sum wk = w[k * KSN_LANES + j];
                for (c = 0; c < CASES; ++c) acc[j][c] += KSN_PRODUCT(x[c], wk);
            }
        }
        if (s->bias_at == KSN_BIAS_LAST)
            for (j = 0; j < KSN_LANES; ++j)
                for (c = 0; c < CASES; ++c) acc[j][c] += s->bias[b * KSN_LANES + j];
        for (j = 0; j < KSN_LANES; ++j) ksn_finish_cases(v, best, s, b * KSN_LANES + j, acc[j]);
    }
    for (i = after; i < s->count; ++i) {
        for (c = 0; c < CASES; ++c) acc[0][c] = KSN_START(s, i);
        if (s->dense) {
            const ROM_TABLE ksn_value *w = s->weight + after * s->width + (i - after) * s->width;
            for (k = 0; k < s->width; ++k) {
                const ksn_sum wk = w[k];
                const ksn_value *x = v[KSN_SENDER(s, k)];
                for (c = 0; c < CASES; ++c) acc[0][c] += KSN_PRODUCT(x[c], wk);
            }
        } else {
            for (k = s->link_start[i]; k < s->link_start[i + 1]; ++k) {
                const ksn_sum wk = s->weight[k];
                const ksn_value *x = v[s->source[k]];
                for (c = 0; c < CASES; ++c) acc[0][c] += KSN_PRODUCT(x[c], wk);
            }
        }
        if (s->bias_at == KSN_BIAS_LAST)
            for (c = 0; c < CASES; ++c) acc[0][c] += s->bias[i];
        ksn_finish_cases(v, best, s, i, acc[0]);
    }
}

/* The decisions of CASES cases, once their stages are done. */
KSN_INLINE void ksn_decided_cases(ksn_value (*v)[CASES], const struct ksn_best_cases *best, int32_t *decisions) {
    int c;
    for (c = 0; c < CASES; ++c) {
#if KSN_ACTIONS_READ
        ksn_sum top = best->value[c];
        int i, winner = -1;
        for (i = 0; i < DECISIONS; ++i)
            if (v[decision_receptor[i]][c] > top) {
                top = v[decision_receptor[i]][c];
                winner = i;
            }
        decisions[c] = winner < 0 ? 0 : decision_output[winner];
#else
        (void)v;
        decisions[c] = best->decided[c];
#endif
    }
}
#endif
