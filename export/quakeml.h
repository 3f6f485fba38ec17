// The QuakeML 1.2 writer, built only with libxml2 (the export_quakeml
// library).
#pragma once

#include <string>

#include "export.h"

// The QuakeML 1.2 document of the event: one event holding a pick per
// phase of every trace, with waveform ID, time and uncertainty, onset,
// phase hint, polarity and evaluation mode; for an event located, its
// origin (time, place, depth, the 68 % uncertainties, the phases used,
// gap, nearest distance, RMS and the quality letter as a comment) with an
// arrival per pick the location used, the duration magnitude (Md), and
// both as the event's preferred ones.
//   returns EXPORT_OK, or EXPORT_FAILED with problem set.
int quakeml_document(const export_event &event, std::string &xml, std::string &problem);
