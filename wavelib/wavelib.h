// The ZEKO waveform file library.
#pragma once

#include "report.h"
#include "timeconv.h"
#if __has_include("stream.h")
#include "stream.h"
#endif
#if __has_include("catalogue.h")
#include "catalogue.h"
#endif
#if __has_include("defaults.h")
#include "defaults.h"
#endif
