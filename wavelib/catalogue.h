// The structure catalogue of the ZEKO format: the layout of every structure
// type, one catalogue entry per field, and the code tables.
//
// Layouts are packed on 2-byte boundaries and little-endian, exactly as they
// stand in a file; st_get hands out raw blocks, so a structure is read by
// casting the block start to its record. Values that are not given are
// ST_NO_TIME for times and ST_NO_NUMBER for numbers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stream.h"

constexpr int ST_TYPES = 32;           // structure types 0..31
constexpr int ST_FIELD_ENTRIES = 267;  // catalogue entries of all types

constexpr int32_t ST_NO_TIME = -2147472000;  // 1901-12-14 00:00:00 GMT
constexpr int16_t ST_NO_NUMBER = -32767;
constexpr char ST_NO_CHAR = '_';

// Structure type numbers.
enum {
    ST_NO_STRUCT = 0,
    ST_STATION_IDENT = 1,
    ST_STRUCTURE_TAG = 2,
    ST_TERMINATOR = 3,
    ST_EQUIPMENT = 4,
    ST_STATIONCOMP = 5,
    ST_MUXDATA = 6,       // multiplexed data header
    ST_DESCRIPTRACE = 7,  // trace descriptor; its samples follow as data
    ST_LOCTRACE = 8,
    ST_CALIBRATION = 9,
    ST_FEATURE = 10,
    ST_RESIDUAL = 11,
    ST_EVENT = 12,
    ST_EV_DESCRIPT = 13,
    ST_ORIGIN = 14,
    ST_ERROR = 15,
    ST_FOCALMECH = 16,
    ST_MOMENT = 17,
    ST_VELMODEL = 18,
    ST_LAYERS = 19,
    ST_COMMENT = 20,
    ST_PROFILE = 21,
    ST_SHOTGATHER = 22,
    ST_CALIB_POINTS = 23,
    ST_COMPLEX_NUMBER = 24,
    ST_TRIGGERS = 25,
    ST_TRIGSETTING = 26,
    ST_EVENTSETTING = 27,
    ST_DETECTOR = 28,
    ST_ATODINFO = 29,
    ST_TIMECORRECTION = 30,
    ST_INSTRUMENT = 31,
};

// ---------------------------------------------------------------- layouts
// Texts are blank- or NUL-padded to their width and need not end in a NUL.
// Times of 8 bytes are seconds since 1970-01-01 00:00:00 GMT; times of
// 4 bytes are whole seconds since then.

#pragma pack(push, 2)

// Type 1, nested in most other types.
struct station_ident {
    char network[4];          // network name; "unk" when not given
    char station[5];          // station name
    char component;           // component letter (v, n, e, ...)
    int16_t instrument_type;  // code, instrument table
};

// Type 2 is the structtag of stream.h.

// Type 3: closes a group of structures.
struct terminator {
    int16_t beginning_struct;  // number of the structure that began the group
    int16_t unused;
};

// Type 4: one piece of station equipment.
struct equipment {
    station_ident this_comp;
    station_ident last_comp;
    station_ident next_comp;
    char serial_number[8];
    int16_t model;  // code, model table
    int16_t knob_1_setting;
    int16_t knob_2_setting;
    int16_t repair_reason;  // code, repair table
    float frequency;
    int32_t date_effective;  // 4-byte time
};

// Type 5: a station component.
struct stationcomp {
    station_ident sta;
    int16_t component_azimuth;    // degrees
    int16_t component_incidence;  // degrees
    double latitude;              // degrees
    double longitude;             // degrees
    float elevation;              // meters
    char enclosure;
    int8_t annotated_comment;  // code, comment table
    char recorder_type;
    char rock_class;
    int16_t rock_type;  // code, rock table
    char site_condition;
    char sensor_type;
    char data_type;
    char data_units;
    char polarity;
    int8_t status;  // code, status table
    float maximum_gain;
    float clipping_value;
    float conversion_to_mvolts;
    int16_t channel;
    int16_t atod_gain;
    int32_t effective_date;  // 4-byte time
    float clock_correction;
    float station_delay;
};

// Type 6: header of multiplexed (interleaved) data of several channels; the
// samples follow as data. st_get sets number_of_samples from the data length.
struct muxdata {
    char network[4];
    double beginning_time;  // time of the first sample
    int16_t minutes_west_of_gmt;
    int16_t number_of_channels;
    float samples_per_second;
    char data_type;  // sample letter: s r 2 bytes, f l 4, c d v 8, t 12
    char data_descriptor;
    int16_t spare_g;
    int32_t number_of_samples;  // data bytes / element size of data_type
    int32_t demultiplexed_samples;
};

// Type 7: trace descriptor, the header of one demultiplexed trace. Its
// samples follow it at once as the structure's data (the picker reads them
// as 16-bit signed integers whatever data_type says).
struct descriptrace {
    station_ident sta;           // network, station, component letter
    double initial_sample_time;  // time of sample 0, seconds since 1970
    int16_t local_time_diff;     // hours from GMT of the recording's clock
    char data_type;              // sample letter, as in muxdata
    char data_descriptor;
    int16_t digitized_by;  // code, organisation table
    int16_t processed_by;  // code, organisation table
    int32_t number_of_samples;
    float samples_per_second;
    float minimum_data_value;
    float maximum_data_value;
    float average_noise;  // mean level of the samples
    int32_t num_clipped_samples;
    double time_correction;  // seconds added to initial_sample_time
    float rate_correction;   // added to samples_per_second
};

// Type 8: where a trace's data is stored.
struct loctrace {
    station_ident sta;
    int32_t pathname;
    int32_t tape_name;
    int32_t offset;
};

// Type 24.
struct complex_number {
    float real;
    float imaginary;
};

// Type 23: one pole and one zero.
struct calib_points {
    complex_number pole;
    complex_number zero;
};

// Type 9: poles and zeros of a station component.
struct calibration {
    station_ident sta;
    float normalization_factor;
    calib_points calibration[30];
    int32_t beginning_time;  // 4-byte time
    int32_t ending_time;     // 4-byte time
    char undescribed[4];     // carried along unchanged
};

// Type 10: an observed phase (pick) on one component.
struct feature {
    station_ident sta;
    int16_t observed_phase;  // code, phase table
    char onset_descriptor;
    char first_motion;
    int16_t signal_noise;
    char data_source;
    char timing_quality;
    char amplitude_quality;
    char amplitude_units;
    int16_t gain_range_factor;
    double phase_time;
    float phase_amplitude;
    float phase_period;      // seconds
    int32_t time_of_pick;    // 4-byte time
    int16_t pick_authority;  // code, organisation table
    int16_t pick_reader;
};

// Type 11: travel-time residual of one phase in a location.
struct residual {
    int32_t event_number;
    station_ident sta;
    int16_t phase_code;  // code, phase table
    char timing_quality;
    char amplitude_quality;
    float traveltime_residual;  // seconds
    float solution_weight;
    float delay_time;
    float azimuth_to_station;   // degrees
    float distance_to_station;  // km
    float angle_of_emergence;   // degrees
};

// Type 12: event summary.
struct event {
    int16_t organization;  // code, organisation table
    int32_t event_number;
    int16_t number_felt_reports;
    char mm_intensity;
    char event_type;
    char tectonism;
    char waterwaves;
    char mechanism_type;
    char explosive_medium;
    float magnitude_or_lbs_tnt;
};

// Type 13: event name and place.
struct ev_descript {
    char earthquake_name[20];
    char county[16];
    char state[16];
    int16_t local_time_diff;
    int16_t unused;
};

// Type 14: an earthquake location solution.
struct origin {
    int32_t event_number;
    int16_t organization;  // code, organisation table
    char version;
    char processing_status;
    char preferred_location;
    char processing_program;
    char depth_control;
    char convergence;
    int32_t region;
    double origin_time;
    double latitude;   // degrees
    double longitude;  // degrees
    float depth_km;
    float horizontal_error;
    float error_in_depth;
    float rms_of_residuals;
    char crustal_model_used[6];
    int16_t azimuthal_gap;  // degrees
    float closest_station_km;
    int16_t number_of_stations;
    int16_t number_p_phases_rept;
    int16_t number_p_phases_used;
    int16_t number_s_phases_rept;
    int16_t number_s_phases_used;
    int16_t magnitude_type;
    int16_t number_mag_readings;
    int16_t number_mag_s_used;
    float magnitude;
    float magnitude_weight;
    float magnitude_rms;
    int32_t date_solution_done;  // 4-byte time
};

// Type 15 ("error"): covariance matrix of a solution.
struct error_covariance {
    float covariance_matrix[10];
};

// Type 16: two nodal planes, degrees.
struct focalmech {
    float strike_plane_a;
    float dip_plane_a;
    float rake_plane_a;
    float strike_plane_b;
    float dip_plane_b;
    float rake_plane_b;
    char preferred_plane;
    char unused[3];
};

// Type 17: moment tensor.
struct moment {
    uint8_t datatypes;  // flags
    char constraints;
    char unused[2];
    float scalar_moment;
    float moment_tensor[6];
};

// Type 18: header of a crustal velocity model.
struct velmodel {
    char network_name[4];
    char model_name[6];
    char unused;
    char type;
    double latitude_pt_a;
    double longitude_pt_a;
    double latitude_pt_b;
    double longitude_pt_b;
    int32_t time_effective;  // 4-byte time
};

// Type 19: one layer of a velocity model.
struct layers {
    float thickness_km;
    float p_velocity_at_top;  // km/s
    float p_velocity_at_base;
    float s_velocity_at_top;
    float s_velocity_at_base;
    int16_t velocity_function;
    int16_t spare;
};

// Type 20: comment header; the comment text follows as data.
struct comment {
    int16_t structure_identifier;
    int16_t field_number;
    int16_t comment_length;
    int16_t unused;
};

// Types 21 and 22: placeholders.
struct profile {
    int16_t not_right;
};
struct shotgather {
    int16_t not_right;
};

// Type 25: trigger averages and counts of one component.
struct triggers {
    station_ident sta;
    int16_t short_term_average;
    int16_t long_term_average;
    int16_t sh_term_abs_average;
    int16_t lg_term_abs_average;
    int16_t trigger_level;
    int16_t number_of_triggers;
    double time_of_first_trigger;
};

// Type 26: trigger settings of a network.
struct trigsetting {
    char network_name[4];
    double last_modification_time;
    int16_t const1;
    int16_t const2;
    int16_t threshold;
    int16_t const3;
    int16_t const4;
    int16_t weighted_ave_increment;
    float sweep_in_seconds;
    float aperture;
    char algorithm;
    char spare;
    int16_t spare2;
};

// Type 27: event-detection settings of a network.
struct eventsetting {
    char network_name[4];
    double last_modification_time;
    int16_t const1;
    int16_t const2;
    int16_t threshold;
    int16_t const3;
    float minduration;  // seconds
    float maxduration;  // seconds
    char algorithm;
    char spare;
    int16_t spare2;
};

// Type 28: detector identity.
struct detector {
    char algorithm;
    char event_type;
    char network_node_id[10];
    float version_number;
    int32_t event_number;
    int32_t spare;
};

// Type 29: analogue-to-digital converter settings.
struct atodinfo {
    int16_t base_address;
    int16_t device_id;
    uint16_t device_flags;
    int16_t extended_bufs;
    int16_t external_mux_control_word;
    char atod_timing_source;
    char atod_trigger_source;
};

// Type 30: clock correction of a component.
struct timecorrection {
    station_ident sta;
    double time_correction;  // seconds
    float rate_correction;
    char synchronization_code;
    char program_code;
    int32_t effective_time;  // 4-byte time
    char undescribed[2];     // carried along unchanged
};

// Type 31: instrument constants of a component.
struct instrument {
    station_ident sta;
    int16_t inst_serial_number;
    int16_t number_of_components;
    int16_t channel_number;
    char sensor_type;
    char data_type;
    int32_t void_sample_value;
    float digitizing_constant;
    float aaf_corner_freq_hz;
    float aaf_poles;
    float trans_natural_freq_hz;
    float trans_damping_coeff;
    float trans_motion_constant;
    float amplifier_gain_db;
    float local_x_coord_m;
    float local_y_coord_m;
    float local_z_coord_m;
    int32_t effective_time;  // 4-byte time
    float pre_event_memory_secs;
    int16_t trigger_number;
    char study_id[6];
    int16_t sensor_serial_number;
};

#pragma pack(pop)

// Every size and offset as it stands in a file.
#define ST_LAYOUT(rec, field, off) static_assert(offsetof(rec, field) == (off), #rec "." #field)
#define ST_SIZE(rec, size) static_assert(sizeof(rec) == (size), "size of " #rec)

ST_SIZE(station_ident, 12);
ST_LAYOUT(station_ident, network, 0);
ST_LAYOUT(station_ident, station, 4);
ST_LAYOUT(station_ident, component, 9);
ST_LAYOUT(station_ident, instrument_type, 10);

ST_SIZE(terminator, 4);
ST_LAYOUT(terminator, beginning_struct, 0);
ST_LAYOUT(terminator, unused, 2);

ST_SIZE(equipment, 60);
ST_LAYOUT(equipment, this_comp, 0);
ST_LAYOUT(equipment, last_comp, 12);
ST_LAYOUT(equipment, next_comp, 24);
ST_LAYOUT(equipment, serial_number, 36);
ST_LAYOUT(equipment, model, 44);
ST_LAYOUT(equipment, knob_1_setting, 46);
ST_LAYOUT(equipment, knob_2_setting, 48);
ST_LAYOUT(equipment, repair_reason, 50);
ST_LAYOUT(equipment, frequency, 52);
ST_LAYOUT(equipment, date_effective, 56);

ST_SIZE(stationcomp, 76);
ST_LAYOUT(stationcomp, sta, 0);
ST_LAYOUT(stationcomp, component_azimuth, 12);
ST_LAYOUT(stationcomp, component_incidence, 14);
ST_LAYOUT(stationcomp, latitude, 16);
ST_LAYOUT(stationcomp, longitude, 24);
ST_LAYOUT(stationcomp, elevation, 32);
ST_LAYOUT(stationcomp, enclosure, 36);
ST_LAYOUT(stationcomp, annotated_comment, 37);
ST_LAYOUT(stationcomp, recorder_type, 38);
ST_LAYOUT(stationcomp, rock_class, 39);
ST_LAYOUT(stationcomp, rock_type, 40);
ST_LAYOUT(stationcomp, site_condition, 42);
ST_LAYOUT(stationcomp, sensor_type, 43);
ST_LAYOUT(stationcomp, data_type, 44);
ST_LAYOUT(stationcomp, data_units, 45);
ST_LAYOUT(stationcomp, polarity, 46);
ST_LAYOUT(stationcomp, status, 47);
ST_LAYOUT(stationcomp, maximum_gain, 48);
ST_LAYOUT(stationcomp, clipping_value, 52);
ST_LAYOUT(stationcomp, conversion_to_mvolts, 56);
ST_LAYOUT(stationcomp, channel, 60);
ST_LAYOUT(stationcomp, atod_gain, 62);
ST_LAYOUT(stationcomp, effective_date, 64);
ST_LAYOUT(stationcomp, clock_correction, 68);
ST_LAYOUT(stationcomp, station_delay, 72);

ST_SIZE(muxdata, 32);
ST_LAYOUT(muxdata, network, 0);
ST_LAYOUT(muxdata, beginning_time, 4);
ST_LAYOUT(muxdata, minutes_west_of_gmt, 12);
ST_LAYOUT(muxdata, number_of_channels, 14);
ST_LAYOUT(muxdata, samples_per_second, 16);
ST_LAYOUT(muxdata, data_type, 20);
ST_LAYOUT(muxdata, data_descriptor, 21);
ST_LAYOUT(muxdata, spare_g, 22);
ST_LAYOUT(muxdata, number_of_samples, 24);
ST_LAYOUT(muxdata, demultiplexed_samples, 28);

ST_SIZE(descriptrace, 64);
ST_LAYOUT(descriptrace, sta, 0);
ST_LAYOUT(descriptrace, initial_sample_time, 12);
ST_LAYOUT(descriptrace, local_time_diff, 20);
ST_LAYOUT(descriptrace, data_type, 22);
ST_LAYOUT(descriptrace, data_descriptor, 23);
ST_LAYOUT(descriptrace, digitized_by, 24);
ST_LAYOUT(descriptrace, processed_by, 26);
ST_LAYOUT(descriptrace, number_of_samples, 28);
ST_LAYOUT(descriptrace, samples_per_second, 32);
ST_LAYOUT(descriptrace, minimum_data_value, 36);
ST_LAYOUT(descriptrace, maximum_data_value, 40);
ST_LAYOUT(descriptrace, average_noise, 44);
ST_LAYOUT(descriptrace, num_clipped_samples, 48);
ST_LAYOUT(descriptrace, time_correction, 52);
ST_LAYOUT(descriptrace, rate_correction, 60);

ST_SIZE(loctrace, 24);
ST_LAYOUT(loctrace, sta, 0);
ST_LAYOUT(loctrace, pathname, 12);
ST_LAYOUT(loctrace, tape_name, 16);
ST_LAYOUT(loctrace, offset, 20);

ST_SIZE(complex_number, 8);
ST_LAYOUT(complex_number, real, 0);
ST_LAYOUT(complex_number, imaginary, 4);

ST_SIZE(calib_points, 16);
ST_LAYOUT(calib_points, pole, 0);
ST_LAYOUT(calib_points, zero, 8);

ST_SIZE(calibration, 508);
ST_LAYOUT(calibration, sta, 0);
ST_LAYOUT(calibration, normalization_factor, 12);
ST_LAYOUT(calibration, calibration, 16);
ST_LAYOUT(calibration, beginning_time, 496);
ST_LAYOUT(calibration, ending_time, 500);
ST_LAYOUT(calibration, undescribed, 504);

ST_SIZE(feature, 48);
ST_LAYOUT(feature, sta, 0);
ST_LAYOUT(feature, observed_phase, 12);
ST_LAYOUT(feature, onset_descriptor, 14);
ST_LAYOUT(feature, first_motion, 15);
ST_LAYOUT(feature, signal_noise, 16);
ST_LAYOUT(feature, data_source, 18);
ST_LAYOUT(feature, timing_quality, 19);
ST_LAYOUT(feature, amplitude_quality, 20);
ST_LAYOUT(feature, amplitude_units, 21);
ST_LAYOUT(feature, gain_range_factor, 22);
ST_LAYOUT(feature, phase_time, 24);
ST_LAYOUT(feature, phase_amplitude, 32);
ST_LAYOUT(feature, phase_period, 36);
ST_LAYOUT(feature, time_of_pick, 40);
ST_LAYOUT(feature, pick_authority, 44);
ST_LAYOUT(feature, pick_reader, 46);

ST_SIZE(residual, 44);
ST_LAYOUT(residual, event_number, 0);
ST_LAYOUT(residual, sta, 4);
ST_LAYOUT(residual, phase_code, 16);
ST_LAYOUT(residual, timing_quality, 18);
ST_LAYOUT(residual, amplitude_quality, 19);
ST_LAYOUT(residual, traveltime_residual, 20);
ST_LAYOUT(residual, solution_weight, 24);
ST_LAYOUT(residual, delay_time, 28);
ST_LAYOUT(residual, azimuth_to_station, 32);
ST_LAYOUT(residual, distance_to_station, 36);
ST_LAYOUT(residual, angle_of_emergence, 40);

ST_SIZE(event, 18);
ST_LAYOUT(event, organization, 0);
ST_LAYOUT(event, event_number, 2);
ST_LAYOUT(event, number_felt_reports, 6);
ST_LAYOUT(event, mm_intensity, 8);
ST_LAYOUT(event, event_type, 9);
ST_LAYOUT(event, tectonism, 10);
ST_LAYOUT(event, waterwaves, 11);
ST_LAYOUT(event, mechanism_type, 12);
ST_LAYOUT(event, explosive_medium, 13);
ST_LAYOUT(event, magnitude_or_lbs_tnt, 14);

ST_SIZE(ev_descript, 56);
ST_LAYOUT(ev_descript, earthquake_name, 0);
ST_LAYOUT(ev_descript, county, 20);
ST_LAYOUT(ev_descript, state, 36);
ST_LAYOUT(ev_descript, local_time_diff, 52);
ST_LAYOUT(ev_descript, unused, 54);

ST_SIZE(origin, 100);
ST_LAYOUT(origin, event_number, 0);
ST_LAYOUT(origin, organization, 4);
ST_LAYOUT(origin, version, 6);
ST_LAYOUT(origin, processing_status, 7);
ST_LAYOUT(origin, preferred_location, 8);
ST_LAYOUT(origin, processing_program, 9);
ST_LAYOUT(origin, depth_control, 10);
ST_LAYOUT(origin, convergence, 11);
ST_LAYOUT(origin, region, 12);
ST_LAYOUT(origin, origin_time, 16);
ST_LAYOUT(origin, latitude, 24);
ST_LAYOUT(origin, longitude, 32);
ST_LAYOUT(origin, depth_km, 40);
ST_LAYOUT(origin, horizontal_error, 44);
ST_LAYOUT(origin, error_in_depth, 48);
ST_LAYOUT(origin, rms_of_residuals, 52);
ST_LAYOUT(origin, crustal_model_used, 56);
ST_LAYOUT(origin, azimuthal_gap, 62);
ST_LAYOUT(origin, closest_station_km, 64);
ST_LAYOUT(origin, number_of_stations, 68);
ST_LAYOUT(origin, number_p_phases_rept, 70);
ST_LAYOUT(origin, number_p_phases_used, 72);
ST_LAYOUT(origin, number_s_phases_rept, 74);
ST_LAYOUT(origin, number_s_phases_used, 76);
ST_LAYOUT(origin, magnitude_type, 78);
ST_LAYOUT(origin, number_mag_readings, 80);
ST_LAYOUT(origin, number_mag_s_used, 82);
ST_LAYOUT(origin, magnitude, 84);
ST_LAYOUT(origin, magnitude_weight, 88);
ST_LAYOUT(origin, magnitude_rms, 92);
ST_LAYOUT(origin, date_solution_done, 96);

ST_SIZE(error_covariance, 40);
ST_LAYOUT(error_covariance, covariance_matrix, 0);

ST_SIZE(focalmech, 28);
ST_LAYOUT(focalmech, strike_plane_a, 0);
ST_LAYOUT(focalmech, dip_plane_a, 4);
ST_LAYOUT(focalmech, rake_plane_a, 8);
ST_LAYOUT(focalmech, strike_plane_b, 12);
ST_LAYOUT(focalmech, dip_plane_b, 16);
ST_LAYOUT(focalmech, rake_plane_b, 20);
ST_LAYOUT(focalmech, preferred_plane, 24);
ST_LAYOUT(focalmech, unused, 25);

ST_SIZE(moment, 32);
ST_LAYOUT(moment, datatypes, 0);
ST_LAYOUT(moment, constraints, 1);
ST_LAYOUT(moment, unused, 2);
ST_LAYOUT(moment, scalar_moment, 4);
ST_LAYOUT(moment, moment_tensor, 8);

ST_SIZE(velmodel, 48);
ST_LAYOUT(velmodel, network_name, 0);
ST_LAYOUT(velmodel, model_name, 4);
ST_LAYOUT(velmodel, unused, 10);
ST_LAYOUT(velmodel, type, 11);
ST_LAYOUT(velmodel, latitude_pt_a, 12);
ST_LAYOUT(velmodel, longitude_pt_a, 20);
ST_LAYOUT(velmodel, latitude_pt_b, 28);
ST_LAYOUT(velmodel, longitude_pt_b, 36);
ST_LAYOUT(velmodel, time_effective, 44);

ST_SIZE(layers, 24);
ST_LAYOUT(layers, thickness_km, 0);
ST_LAYOUT(layers, p_velocity_at_top, 4);
ST_LAYOUT(layers, p_velocity_at_base, 8);
ST_LAYOUT(layers, s_velocity_at_top, 12);
ST_LAYOUT(layers, s_velocity_at_base, 16);
ST_LAYOUT(layers, velocity_function, 20);
ST_LAYOUT(layers, spare, 22);

ST_SIZE(comment, 8);
ST_LAYOUT(comment, structure_identifier, 0);
ST_LAYOUT(comment, field_number, 2);
ST_LAYOUT(comment, comment_length, 4);
ST_LAYOUT(comment, unused, 6);

ST_SIZE(profile, 2);
ST_SIZE(shotgather, 2);

ST_SIZE(triggers, 32);
ST_LAYOUT(triggers, sta, 0);
ST_LAYOUT(triggers, short_term_average, 12);
ST_LAYOUT(triggers, long_term_average, 14);
ST_LAYOUT(triggers, sh_term_abs_average, 16);
ST_LAYOUT(triggers, lg_term_abs_average, 18);
ST_LAYOUT(triggers, trigger_level, 20);
ST_LAYOUT(triggers, number_of_triggers, 22);
ST_LAYOUT(triggers, time_of_first_trigger, 24);

ST_SIZE(trigsetting, 36);
ST_LAYOUT(trigsetting, network_name, 0);
ST_LAYOUT(trigsetting, last_modification_time, 4);
ST_LAYOUT(trigsetting, const1, 12);
ST_LAYOUT(trigsetting, const2, 14);
ST_LAYOUT(trigsetting, threshold, 16);
ST_LAYOUT(trigsetting, const3, 18);
ST_LAYOUT(trigsetting, const4, 20);
ST_LAYOUT(trigsetting, weighted_ave_increment, 22);
ST_LAYOUT(trigsetting, sweep_in_seconds, 24);
ST_LAYOUT(trigsetting, aperture, 28);
ST_LAYOUT(trigsetting, algorithm, 32);
ST_LAYOUT(trigsetting, spare, 33);
ST_LAYOUT(trigsetting, spare2, 34);

ST_SIZE(eventsetting, 32);
ST_LAYOUT(eventsetting, network_name, 0);
ST_LAYOUT(eventsetting, last_modification_time, 4);
ST_LAYOUT(eventsetting, const1, 12);
ST_LAYOUT(eventsetting, const2, 14);
ST_LAYOUT(eventsetting, threshold, 16);
ST_LAYOUT(eventsetting, const3, 18);
ST_LAYOUT(eventsetting, minduration, 20);
ST_LAYOUT(eventsetting, maxduration, 24);
ST_LAYOUT(eventsetting, algorithm, 28);
ST_LAYOUT(eventsetting, spare, 29);
ST_LAYOUT(eventsetting, spare2, 30);

ST_SIZE(detector, 24);
ST_LAYOUT(detector, algorithm, 0);
ST_LAYOUT(detector, event_type, 1);
ST_LAYOUT(detector, network_node_id, 2);
ST_LAYOUT(detector, version_number, 12);
ST_LAYOUT(detector, event_number, 16);
ST_LAYOUT(detector, spare, 20);

ST_SIZE(atodinfo, 12);
ST_LAYOUT(atodinfo, base_address, 0);
ST_LAYOUT(atodinfo, device_id, 2);
ST_LAYOUT(atodinfo, device_flags, 4);
ST_LAYOUT(atodinfo, extended_bufs, 6);
ST_LAYOUT(atodinfo, external_mux_control_word, 8);
ST_LAYOUT(atodinfo, atod_timing_source, 10);
ST_LAYOUT(atodinfo, atod_trigger_source, 11);

ST_SIZE(timecorrection, 32);
ST_LAYOUT(timecorrection, sta, 0);
ST_LAYOUT(timecorrection, time_correction, 12);
ST_LAYOUT(timecorrection, rate_correction, 20);
ST_LAYOUT(timecorrection, synchronization_code, 24);
ST_LAYOUT(timecorrection, program_code, 25);
ST_LAYOUT(timecorrection, effective_time, 26);
ST_LAYOUT(timecorrection, undescribed, 30);

ST_SIZE(instrument, 82);
ST_LAYOUT(instrument, sta, 0);
ST_LAYOUT(instrument, inst_serial_number, 12);
ST_LAYOUT(instrument, number_of_components, 14);
ST_LAYOUT(instrument, channel_number, 16);
ST_LAYOUT(instrument, sensor_type, 18);
ST_LAYOUT(instrument, data_type, 19);
ST_LAYOUT(instrument, void_sample_value, 20);
ST_LAYOUT(instrument, digitizing_constant, 24);
ST_LAYOUT(instrument, aaf_corner_freq_hz, 28);
ST_LAYOUT(instrument, aaf_poles, 32);
ST_LAYOUT(instrument, trans_natural_freq_hz, 36);
ST_LAYOUT(instrument, trans_damping_coeff, 40);
ST_LAYOUT(instrument, trans_motion_constant, 44);
ST_LAYOUT(instrument, amplifier_gain_db, 48);
ST_LAYOUT(instrument, local_x_coord_m, 52);
ST_LAYOUT(instrument, local_y_coord_m, 56);
ST_LAYOUT(instrument, local_z_coord_m, 60);
ST_LAYOUT(instrument, effective_time, 64);
ST_LAYOUT(instrument, pre_event_memory_secs, 68);
ST_LAYOUT(instrument, trigger_number, 72);
ST_LAYOUT(instrument, study_id, 74);
ST_LAYOUT(instrument, sensor_serial_number, 80);

#undef ST_LAYOUT
#undef ST_SIZE

// ---------------------------------------------------------------- catalogue

// Field kinds.
enum {
    KIND_CHAR = 1,    // one character
    KIND_CODE8 = 2,   // 8-bit signed integer, coded
    KIND_TEXT = 3,    // text of count characters, NUL-terminated when shorter
    KIND_FLAGS8 = 4,  // one byte of flags
    KIND_INT16 = 5,
    KIND_INT32 = 6,
    KIND_REAL32 = 7,
    KIND_REAL64 = 8,    // a time correction, seconds
    KIND_NESTED = 9,    // one nested structure of nested_type
    KIND_TIME32 = 10,   // whole seconds since 1970
    KIND_TIME64 = 11,   // seconds since 1970
    KIND_DEGREES = 12,  // 64-bit latitude or longitude
    KIND_ARRAY = 13,    // count nested structures of nested_type
    KIND_COMPLEX = 14,  // one nested complex number (type 24)
    KIND_UINT16 = 15,
};

// One row of a code table; a table ends with a row whose text is nullptr.
struct code_entry {
    int32_t code;
    const char *text;
};

// One catalogue entry: a field of a structure type.
struct field_descr {
    int32_t struct_type;       // type the field belongs to
    const char *name;          // the field's name
    int32_t kind;              // KIND_...
    int32_t count;             // elements (characters of a text); 1 for plain fields
    int32_t offset;            // byte offset in the structure
    const code_entry *codes;   // code table of a coded field, else nullptr
    const char *default_text;  // value standing for no data, applied by kind
    const char *format;        // print format of one element; "" for nested kinds
    int32_t nested_type;       // type nested by kinds 9, 13, 14; else 0
    int32_t screen_row;        // form layout (unused by this system)
    int32_t screen_column;
    const char *allowed_input;  // characters a form accepts
};

// All fields of all types, in type order and in structure order.
extern const field_descr field_catalogue[ST_FIELD_ENTRIES];

// Index in field_catalogue of each type's first entry.
extern const int16_t first_descr[ST_TYPES];

// Each type's length in bytes: what st_put writes as len_struct and what
// st_create allocates.
extern const int16_t struct_lengths[ST_TYPES];

// Code tables.
extern const code_entry instrument_codes[];    // "instrument type", type 1
extern const code_entry machine_codes[];       // "machine type", type 2 (codes are characters)
extern const code_entry model_codes[];         // "model", type 4
extern const code_entry repair_codes[];        // "repair reason", type 4
extern const code_entry comment_codes[];       // "annotated comment", type 5
extern const code_entry rock_codes[];          // "rock type", type 5
extern const code_entry status_codes[];        // "status", type 5
extern const code_entry phase_codes[];         // "observed phase", "phase code"
extern const code_entry organisation_codes[];  // digitizing, processing, picking bodies
extern const code_entry struct_names[];        // type number -> structure type name

// The name of a structure type, or "unknown type" outside 0..31.
const char *st_type_name(int type);

// Width in bytes of one element of a field (a nested structure's length
// for the nested kinds).
int32_t st_element_size(const field_descr &field);

// The number of catalogue entries of a type (0 outside 0..31).
int st_field_count(int type);

// Shows element `element` of a field of the structure at base with the
// field's print format into out (size bytes, always NUL-terminated). The
// value is read by the field's kind and passed as the format's conversion
// expects; a text is bounded by its width, whether or not it ends in a NUL.
//   returns what snprintf returns; 0 with out empty for the nested kinds,
//   an element outside 0..count-1 or a field without a format.
int st_format_field(const field_descr &field, const char *base, int32_t element, char *out, size_t size);

// ---------------------------------------------------------------- trace descriptors

// The trace descriptor at the start of a block of st_get; a structure
// shorter than the layout leaves the missing fields zero.
descriptrace st_descriptor(const char *block, int32_t len_struct);

// The descriptor's station name: at most 5 characters up to a NUL, without
// trailing blanks, NUL padded (so a three-letter name leaves the fourth
// byte NUL for the phase file's "Z" rule).
void st_station_name(const descriptrace &d, char name[6]);

// A time-code trace (station IRIG...), not a recording.
bool st_time_code(const descriptrace &d);

// A descriptor whose timing cannot be true: a start time or time
// correction that is no finite number, a start outside 1900 to 2100, or a
// rate that is not above 0. Nothing picked on such a trace could be placed.
bool st_timing_damaged(const descriptrace &d);

// The trace's 16-bit samples start at the structure length rounded down to
// an even byte; a block (got bytes) that holds fewer samples than the
// descriptor announces (its data skipped for want of memory, or a short
// data block) is taken as far as it goes.
int32_t st_data_offset(int32_t len_struct);
int32_t st_sample_count(const descriptrace &d, int32_t got, int32_t len_struct);
