// The ZEKO waveform file library.
#pragma once

#include "report.h"
#include "timeconv.h"
#include "stream.h"
#include "catalogue.h"
#include "defaults.h"
