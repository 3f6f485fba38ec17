// A test picture for the current mode, drawn with every raster operation:
// a frame, colour bars, a grid of all colours, a fan of lines and a
// checkerboard of single pixels. Used by the demonstration program and by
// the tests that compare what is shown with what was drawn.
#pragma once

void draw_test_card();
