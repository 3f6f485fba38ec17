// Within the picker's folder: 2nd-order Butterworth sections for the
// filtered copies the picks are looked for on.
#pragma once

#include <cmath>

// y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
struct biquad {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;  // state, transposed direct form II

    double step(double in) {
        const double out = b0 * in + s1;
        s1 = b1 * in - a1 * out + s2;
        s2 = b2 * in - a2 * out;
        return out;
    }
};

// The section by the bilinear transform with the corner prewarped; false
// when the corner does not lie strictly between 0 and the Nyquist
// frequency.
inline bool butterworth(double corner, double rate, bool high, biquad &f) {
    if (!(corner > 0.0) || !(rate > 0.0) || !(corner < 0.5 * rate)) return false;
    const double k = std::tan(M_PI * corner / rate), root2 = std::sqrt(2.0);
    const double norm = 1.0 / (1.0 + root2 * k + k * k);
    f.a1 = 2.0 * (k * k - 1.0) * norm;
    f.a2 = (1.0 - root2 * k + k * k) * norm;
    if (high) {
        f.b0 = norm;
        f.b1 = -2.0 * norm;
    } else {
        f.b0 = k * k * norm;
        f.b1 = 2.0 * f.b0;
    }
    f.b2 = f.b0;
    f.s1 = f.s2 = 0.0;
    return true;
}
