// The location information panel.
#include "screen.h"

void LOCINF(const station_pick &, double, float, double, double, const char *, const char *) {}
