// The station chooser.
#include "screen.h"

int16_t CHOSTA(const int16_t &, const station_table &) { return 0; }
