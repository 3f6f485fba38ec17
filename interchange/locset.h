// The location setting: the directory where the location program leaves
// its listings, read once at start-up from EPIF_LOC.INI.
#pragma once

constexpr int LOCATION_WIDTH = 128;

struct location_setting {
    char text[LOCATION_WIDTH + 1];  // 128 characters, blank padded, then a NUL
};

// Reads the first "LOC=" line of EPIF_LOC.INI in the current directory.
//   setting: the directory after the "=" followed by one backslash, blank
//            padded (LOC=C:\LOC\OUT gives "C:\LOC\OUT\ ..."); all blanks when
//            the file or the line is missing or cannot be read.
// A directory longer than 124 characters leaves no room for the backslash
// and a listing name; it is refused with a warning on standard error and
// the setting stays blank.
void RDLOC(location_setting &setting);
