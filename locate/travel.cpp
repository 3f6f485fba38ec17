// First arrivals in a flat layered model: the direct wave, whose ray
// parameter is found by a safeguarded Newton search on the distance, and
// the head waves along each layer top below source and receiver, whose
// intercept times and critical distances come from sums prepared once.
#include <cmath>
#include <vector>

#include "locate.h"

void loc_prepare_model(const std::vector<loc_layer> &layers, loc_model &model) {
    size_t L = layers.size();
    model.top.resize(L);
    for (size_t i = 0; i < L; i++) model.top[i] = layers[i].top;
    for (int w = 0; w < 2; w++) {
        loc_wave &wave = model.wave[w];
        wave.v.resize(L);
        for (size_t i = 0; i < L; i++) wave.v[i] = w == LOC_P ? layers[i].vp : layers[i].vs;
        wave.blocking.assign(L, -1);
        wave.eta.assign(L * L, 0.0);
        wave.xi.assign(L * L, 0.0);
        wave.eta_sum.assign(L * (L + 1), 0.0);
        wave.xi_sum.assign(L * (L + 1), 0.0);
        for (size_t n = 1; n < L; n++) {
            double vn = wave.v[n];
            for (size_t i = 0; i < n; i++) {
                double vi = wave.v[i];
                if (vi >= vn) {
                    wave.blocking[n] = static_cast<int>(i);
                    continue;
                }
                wave.eta[n * L + i] = std::sqrt(1.0 / (vi * vi) - 1.0 / (vn * vn));
                wave.xi[n * L + i] = vi / std::sqrt(vn * vn - vi * vi);
            }
            // Whole layers only: the first layer's thickness is measured
            // from its top, the part above it added where a depth lies there.
            for (size_t j = 1; j <= n; j++) {
                double th = model.top[j] - model.top[j - 1];
                wave.eta_sum[n * (L + 1) + j] = wave.eta_sum[n * (L + 1) + j - 1] + th * wave.eta[n * L + j - 1];
                wave.xi_sum[n * (L + 1) + j] = wave.xi_sum[n * (L + 1) + j - 1] + th * wave.xi[n * L + j - 1];
            }
        }
    }
}

// The layer holding depth z: the last whose top is at or above it (the
// first for a depth above the model).
static int layer_of(const loc_model &m, double z) {
    int k = 0;
    int L = static_cast<int>(m.top.size());
    while (k + 1 < L && m.top[static_cast<size_t>(k + 1)] <= z) k++;
    return k;
}

// The leg from depth z (in layer k, above refractor n) down to the top of
// layer n: its intercept time and its horizontal extent at p = 1 / v_n.
static void head_leg(const loc_model &m, const loc_wave &w, int n, double z, int k, double &tau, double &x) {
    size_t L = m.top.size();
    size_t un = static_cast<size_t>(n), uk = static_cast<size_t>(k);
    if (k >= n) {
        tau = x = 0.0;
        return;
    }
    double part = m.top[uk + 1] - z;
    tau = part * w.eta[un * L + uk] + w.eta_sum[un * (L + 1) + un] - w.eta_sum[un * (L + 1) + uk + 1];
    x = part * w.xi[un * L + uk] + w.xi_sum[un * (L + 1) + un] - w.xi_sum[un * (L + 1) + uk + 1];
}

static constexpr double RAD = 180.0 / M_PI;

// Layers a direct ray crosses at most without taking memory.
constexpr int CROSSED_MAX = 64;

void loc_travel_time(const loc_model &m, int wave, double dist, double zs, double zr, loc_travel &r, double &p_guess) {
    const loc_wave &w = m.wave[wave];
    int L = static_cast<int>(m.top.size());
    bool source_deep = zs >= zr;
    double za = source_deep ? zr : zs, zb = source_deep ? zs : zr;
    int ka = layer_of(m, za), kb_layer = layer_of(m, zb), kb = kb_layer;
    // A deep end on a layer top lies at the foot of the layer above.
    if (kb > ka && m.top[static_cast<size_t>(kb)] >= zb) kb--;
    double x = dist < 0 ? 0.0 : dist;

    // Direct wave: the thickness and squared speed of each layer crossed.
    int crossed = kb - ka + 1;
    double d_small[CROSSED_MAX], v_small[CROSSED_MAX];
    std::vector<double> d_big, v_big;
    double *d = d_small, *v2 = v_small;
    if (crossed > CROSSED_MAX) {
        d_big.resize(static_cast<size_t>(crossed));
        v_big.resize(static_cast<size_t>(crossed));
        d = d_big.data();
        v2 = v_big.data();
    }
    double vmax = 0.0;
    for (int i = ka; i <= kb; i++) {
        double lower = i == ka ? za : m.top[static_cast<size_t>(i)];
        double upper = i == kb ? zb : m.top[static_cast<size_t>(i + 1)];
        double v = w.v[static_cast<size_t>(i)];
        d[i - ka] = upper - lower;
        v2[i - ka] = v * v;
        vmax = std::fmax(vmax, v);
    }
    int ks = source_deep ? kb : ka;
    double vs = w.v[static_cast<size_t>(ks)];
    double p = 0.0, t = 0.0;
    bool flat = zb - za < 1e-9;
    if (flat) {
        p = x > 0 ? 1.0 / vs : 0.0;
        t = x / vs;
    } else if (x > 0) {
        double lo = 0.0, hi = 1.0 / vmax;
        double h = zb - za;
        p = p_guess > 0 && p_guess < hi ? p_guess : x / (vmax * std::sqrt(x * x + h * h));
        for (int it = 0; it < 100; it++) {
            // x(p) = sum d p v / c and its slope sum d v / c^3, c = sqrt(1 - p^2 v^2)
            double xp = 0.0, dxdp = 0.0, pp = p * p;
            for (int i = 0; i < crossed; i++) {
                double c2 = 1.0 - pp * v2[i];
                double q = d[i] * std::sqrt(v2[i]) / std::sqrt(c2);
                xp += q;
                dxdp += q / c2;
            }
            xp *= p;
            double miss = xp - x;
            if (std::fabs(miss) < 1e-7) break;
            if (miss > 0) hi = p;
            else lo = p;
            double next = p - miss / dxdp;
            if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
            if (next == p) break;
            p = next;
        }
        t = p * x;
        for (int i = 0; i < crossed; i++) t += d[i] * std::sqrt(std::fmax(0.0, 1.0 / v2[i] - p * p));
    } else {
        for (int i = 0; i < crossed; i++) t += d[i] / std::sqrt(v2[i]);
    }
    p_guess = p;
    double eta_s = std::sqrt(std::fmax(0.0, 1.0 / (vs * vs) - p * p));
    r.t = t;
    r.dtdd = p;
    r.dtdz = flat ? 0.0 : source_deep ? eta_s : -eta_s;
    double sine = std::fmin(1.0, p * vs);
    r.takeoff = source_deep ? 180.0 - std::asin(sine) * RAD : std::asin(sine) * RAD;
    r.head = false;

    // Head waves along the layer tops at or below the deep end.
    int kzs = source_deep ? kb_layer : ka;
    int best = -1;
    for (int n = kb_layer + (m.top[static_cast<size_t>(kb_layer)] < zb ? 1 : 0); n < L; n++) {
        if (n < 1 || w.blocking[static_cast<size_t>(n)] >= ka || ka >= n) continue;
        double ta, xa, tb, xb;
        head_leg(m, w, n, za, ka, ta, xa);
        head_leg(m, w, n, zb, kb_layer, tb, xb);
        if (x < xa + xb) continue;
        double th = x / w.v[static_cast<size_t>(n)] + ta + tb;
        if (th >= r.t) continue;
        r.t = th;
        best = n;
    }
    if (best >= 0) {
        double vn = w.v[static_cast<size_t>(best)];
        double vk = w.v[static_cast<size_t>(kzs < best ? kzs : best - 1)];
        r.dtdd = 1.0 / vn;
        r.dtdz = -std::sqrt(std::fmax(0.0, 1.0 / (vk * vk) - 1.0 / (vn * vn)));
        r.takeoff = std::asin(std::fmin(1.0, vk / vn)) * RAD;
        r.head = true;
    }
}
