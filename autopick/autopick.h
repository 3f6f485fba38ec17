// The automatic P picker and the numbered parameters that tune it.
#pragma once

#include <cstdint>

constexpr int PICKER_PARAM_COUNT = 25;

// P1 to P25 of the [TREMOLIX] section; P1 to P13 tune the picker:
//   P1  LTA length, samples; also the noise stretch before the onset
//   P2  STA length, samples
//   P3  analysis window, seconds; unit of the coda
//   P4  upper bound (exclusive) of a signal window's dominant period, s
//   P5..P9  ratio thresholds: below P5 no pick, below P6 weight 4, ... 1
//           (half of them for the peak-to-noise ratio)
//   P10 least mean absolute amplitude of a trace
//   P11 signal window factor over the quietest window; RMS ratio that
//       accepts a refined onset
//   P12 scan extent, windows
//   P13 lower bound (inclusive) of a signal window's dominant period, s
// P14 to P21 prepare what the picker is given and how far it looks (0 = off, so that a file
// without them picks as the method alone), see pick_prepared_trace:
//   P14 least length, samples, of a constant run at either end of the trace
//       that is left out of the search
//   P15 corner, Hz, of the high-pass copy the pick is looked for on first
//   P16, P17 seconds before and after the pick searched by the AIC onset
//       refinement (P16 0 = no refinement)
//   P18, P19 corners, Hz, of the band-passed copy the AIC looks at
//   P20 samples per second that P1 and P2 are given for: they are scaled
//       to the trace's rate, and so are the onset refinement's own sample
//       counts (0 = all taken as they stand at any rate)
//   P21 most windows the start of the signal is looked for before the
//       strongest signal window (0 = back to the start of the trace), so
//       that a long stretch of noise in front does not pull the scan away
// P22 to P25 work on a station's traces after each has its P (0 = off, so
// that a file without them picks as before), see pick_station_phases and
// burst_checked_weight in spick.h:
//   P22 longest S-P time searched, seconds (0 = no S)
//   P23 horizontals' P: uncertainties off the vertical's before they take it
//   P24 burst in the noise: level, times the noise before a weight-0 or
//       weight-1 P, the trace falls back to before its strongest window
//   P25 upper corner, Hz, of the S band
constexpr int P_LTA_LENGTH = 1;
constexpr int P_STA_LENGTH = 2;
constexpr int P_WINDOW = 3;
constexpr int P_PERIOD_BELOW = 4;
constexpr int P_RATIO_PICK = 5;     // least ratio for a pick
constexpr int P_RATIO_WEIGHT3 = 6;  // ... for weight 3, and so on to P9
constexpr int P_RATIO_WEIGHT2 = 7;
constexpr int P_RATIO_WEIGHT1 = 8;
constexpr int P_RATIO_WEIGHT0 = 9;
constexpr int P_LEAST_LEVEL = 10;
constexpr int P_SIGNAL_FACTOR = 11;
constexpr int P_SCAN_WINDOWS = 12;
constexpr int P_PERIOD_FROM = 13;
constexpr int P_TRIM_RUN = 14;
constexpr int P_HIGH_PASS = 15;
constexpr int P_AIC_BEFORE = 16;
constexpr int P_AIC_AFTER = 17;
constexpr int P_AIC_LOW = 18;
constexpr int P_AIC_HIGH = 19;
constexpr int P_LENGTHS_RATE = 20;
constexpr int P_SIGNAL_REACH = 21;
constexpr int P_S_REACH = 22;
constexpr int P_P_AGREE = 23;
constexpr int P_BURST_FLOOR = 24;
constexpr int P_S_HIGH = 25;
constexpr int PICKER_PARAMS_USED = P_S_HIGH;  // P1 to this one are read

struct picker_params {
    float p[PICKER_PARAM_COUNT];  // p[0] is P1
};

// Pn, for n = 1 .. PICKER_PARAM_COUNT (one of the names above).
inline float picker_param(const picker_params &params, int number) { return params.p[number - 1]; }

// Fills the block with values for local events recorded at 100 samples per
// second (P14 to P25 are 0: none of the prepared input nor the station
// stage), for the
// parameters the file does not give.
void default_picker_params(picker_params &params);

// Reads the [TREMOLIX] section of the initialization file at `path`, from
// its header to the end of the file, and echoes every value stored on
// standard output. Only the parameters named in the file are stored.
// Lines beginning with "P" are parameter lines "Pn = value # label"; a
// value without a decimal point is taken as digits / 10^8.
//   returns 0 (also when the file has no [TREMOLIX] header: a warning on
//   standard error names the file, nothing is stored), or -1 when the
//   file cannot be opened or read, or a parameter line is bad (reported on
//   standard output; parameters stored before stay stored).
int read_picker_params(const char *path, picker_params &params);

// Prepares the samples x[0..n-1] in place and, when `wanted` is not 0,
// looks for a P onset: windows of P3 seconds classified by dominant period
// and amplitude bound an STA/LTA scan; good picks are refined by line
// slopes, weighted by the ratio and the peak-to-noise ratio, and get a
// first motion and a coda.
//   pick: sample number of the onset counted from 1; 0 = no pick; -1 = the
//         scan's work buffer could not be allocated (it is kept from call
//         to call while large enough, and released when it cannot grow).
//   weight: 0 (best) .. 4; 5 when there is no pick.
//   first_motion: 1 up, -1 down, 0 not determined.
//   coda: coda duration, whole seconds; 0 = none.
// The preparation always happens (n >= 1): mean_level is subtracted
// (16-bit, wrapping), then the average of the result, with clipping to
// +-32767. No parameter value or trace length makes it read or write
// outside the trace; a trace it cannot judge gets no pick.
void autopick_trace(int32_t n, int32_t &pick, int16_t *x, const picker_params &params, int16_t &weight, float rate,
                    int16_t &first_motion, int16_t &coda, int16_t mean_level, int16_t wanted);

// autopick_trace with the prepared input of P14 to P19: the samples are
// prepared in place as autopick_trace does (they are what the screen and
// the phase file show), then the pick is looked for on a copy: constant
// runs of P14 samples or more cut off both ends, high-passed at P15 Hz
// (2nd-order causal Butterworth, rounded to counts); on the unfiltered
// stretch when that gives no pick. Weight, first motion and coda are those
// of the copy that gave the pick. With P16 set, the onset is then moved to
// the AIC minimum of a P18 to P19 Hz band-passed copy, from P16 seconds
// before to P17 seconds after it. With P14 to P16 all 0 it is
// autopick_trace itself. pick counts from 1 in the whole trace; -1 when a
// copy could not be allocated.
void pick_prepared_trace(int32_t n, int32_t &pick, int16_t *x, const picker_params &params, int16_t &weight, float rate,
                         int16_t &first_motion, int16_t &coda, int16_t mean_level, int16_t wanted);

// A copy of x[0 .. n-1] through the 2nd-order causal Butterworth sections
// the picker's copies are made with: a high-pass at `low` Hz, then, with
// `high` above 0, a low-pass at `high` Hz; a corner not between 0 and the
// Nyquist frequency leaves its section out. Rounded to counts in out.
void butterworth_copy(const int16_t *x, int32_t n, float rate, float low, float high, int16_t *out);

// Least-squares line through x[first-1 .. first+count-2] (sample numbers
// counted from 1) against t = 1 .. count.
//   slope: the line's slope (0 when count < 2).
//   sum_squares: the plain sum of the squared samples.
void line_fit(const int16_t *x, int32_t first, int32_t count, float &slope, float &sum_squares);
