#!/usr/bin/env python3
"""Writes the seed corpus of the interchange fuzz target into the folder given
as the argument: small location listings, phase files and pick records,
sound and damaged. Every input is read both ways."""
import os
import sys

STATION = (" ABCZ  12.3 123     IPU0      12.34                   -0.12  1.00         0.12   1.23"
           "      45  1.2 ES 2 15.67        0.23  1.00   ")
SUMMARY = "  DATE    ORIGIN    LAT N    LONG W    DEPTH    MAG NO GAP DMIN  RMS  ERH  ERZ Q"
SOLUTION = " 900101  0 0 10.00 46 12.34  7 23.45  10.00   2.10 " + " 12" + " 120  1.2 0.05  0.3  0.5 B"
HEADER = "  STN  DIST  AZM AIN PRMK HRMN  P-SEC  TPOBS  TPCAL  DLY/H1 P-RES P-WT AMX PRX CALX K XMAG RMK"
CLOSING = " " * 17 + "10"
RECORD = "\r\n".join([
    "QUAKEKIT PICK RECORD 1",
    "PHASE 79 9C3A0E5B71D2F648",
    "INDEX STATN C P_TIME             P_WGT  P_ONS  P_FM   P_BY S_TIME             S_WGT  S_ONS  S_FM   S_BY CODA   LINE SEED",
    "    0 ABC   Z  1773454626.234567      1     -1     -2 H     1773454628.005000      4      1     -3 A        45 Y    XX.ABC..HHZ",
    "    2 ABC   N           0.000000      5      0      0 -              0.000000      5      0      0 -         0 N    XX.ABC..HHN",
    "END 2", ""])

OWN_TITLES = "  DATE  ORIGIN        LAT       LON     DEPTH  MAG   NO GAP  DMIN  RMS  ERH  ERZ Q"
OWN_SUMMARY = "19840424 212023.50  37.2857 -121.6631   6.00  2.1   37  80   3.2 0.04  0.1  0.2A"

seeds = {
    "own-listing": "\r\n".join(["  LOCATED AFTER 8 ITERATIONS", OWN_TITLES, OWN_SUMMARY, "", HEADER + " " * 40,
                                 STATION, STATION.replace("ABCZ", "DEFZ"), ""]) + "\r\n",
    "own-listing-bad-date": OWN_TITLES + "\r\n" + "19841324" + OWN_SUMMARY[8:] + "\r\n",
    "empty": "",
    "listing": "\r\n".join([SUMMARY, SOLUTION, "", HEADER, STATION, STATION.replace("ABCZ", "DEFZ"), "1"]) + "\r\n",
    "listing-long-line": SUMMARY + "\n" + "x" * 5000 + "\n" + STATION,
    "listing-nul": "  ORIGIN\0\n STN\0\n" + STATION[:60] + "\0" + STATION[61:],
    "listing-bad-summary": SUMMARY + "\r\n" + SOLUTION[:51] + "AB1" + SOLUTION[54:] + "\r\n",
    "phase": "ABCD IPU0 900101000010.00       15.67ES 2                             00045\r\n" + CLOSING + "\r\n",
    "phase-no-station-d": "ABCZ EPD1 071207021230.50\r\nABCD P 3 071207021231.00\r\n",
    "phase-second-line": "XYZZ S 0 900101000000.00\r\nABCD P 1 900101000020.00\r\n",
    "phase-short": "ABCD P 2 900101000030.0\r\n",
    "phase-stars": "ABCD P 0 900101000040.00" + " " * 46 + "*****\r\n",
    "phase-bad-number": "ABCD P X 900101000010.00\r\n",
    "phase-s-without-p": "ABCD     900101000010.00       15.67ES 2\r\n",
    "phase-lf-only": "ABCD IPU0 900101005959.99       75.00ES 2\nABCZ\n",
    "record": RECORD,
    "record-damaged": RECORD.replace("END 2", "END 3"),
}

out = sys.argv[1] if len(sys.argv) > 1 else "interchange-seeds"
os.makedirs(out, exist_ok=True)
for i, (name, text) in enumerate(seeds.items()):
    # The last byte chooses the start year, the rate and the station code:
    # odd for ABCD, even for ABC (read as ABCZ).
    last = 2 * i if name == "phase-no-station-d" else 2 * i + 1
    data = text.encode("latin-1") + (bytes([last]) if name.startswith("phase") else b"")
    with open(os.path.join(out, name + ".txt"), "wb") as f:
        f.write(data)
