/* What the picker's speed is measured against, written in plain C. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The classic recursive STA/LTA of the textbooks on x[0 .. n-1]: the
   squared samples averaged with weights 1/ns and 1/nl, their ratio for
   every sample into ratio[] (0 while the LTA fills, the first nl samples).
   returns the index of the ratio's first maximum. wide: built for the
   256-bit vectors (the caller knows the processor has them). */
int64_t classic_sta_lta(const int16_t *x, int64_t n, int32_t ns, int32_t nl, double *ratio, int wide);

/* One plain pass: the sum of the squared samples. wide as above. */
int64_t sum_of_squares(const int16_t *x, int64_t n, int wide);

/* The least that removing the mean in place takes: the samples summed
   (from the end to the start, a block at a time), then the average
   subtracted from each in place (16-bit, wrapping). returns the sum.
   wide as above. */
int64_t mean_removal(int16_t *x, int64_t n, int wide);

#ifdef __cplusplus
}
#endif
