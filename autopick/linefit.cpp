// Least-squares line through a run of samples.
#include "autopick.h"

void line_fit(const int16_t *x, int32_t first, int32_t count, float &slope, float &sum_squares) {
    float st = 0.0f, sx = 0.0f, stt = 0.0f, stx = 0.0f, sxx = 0.0f;
    for (int32_t t = 1; t <= count; t++) {
        int32_t v = x[first + t - 2];
        int32_t tx = t * v;  // formed as a 32-bit integer before it is added
        st += static_cast<float>(t);
        sx += static_cast<float>(v);
        stt += static_cast<float>(t) * static_cast<float>(t);
        stx += static_cast<float>(tx);
        sxx += static_cast<float>(v) * static_cast<float>(v);
    }
    float c = static_cast<float>(count);
    float denominator = c * stt - st * st;
    slope = denominator != 0.0f ? (c * stx - st * sx) / denominator : 0.0f;
    sum_squares = sxx;
}
