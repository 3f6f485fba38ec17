// Within the picker's folder: whether its loops take the processor's
// 256-bit vectors (chosen once, at run time; QK_PICKER_LANES=8 in the
// environment keeps every loop to the eight-lane or plain ones, so that
// the tests also run those).
#pragma once

bool autopick_wide_lanes();
