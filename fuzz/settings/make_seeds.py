#!/usr/bin/env python3
"""Writes the seed corpus of the settings fuzz target into the folder given
as the first argument: the initialization files of data/ (the folder given
as the second argument) and small sound and damaged sections."""
import os
import shutil
import sys

seeds = {
    "empty": "",
    "tremolix": "[TREMOLIX]\r\nP1 = 200 # LTA\r\nP2=20\r\nP3 = 1.5\r\nP13 = 5000000\r\nP25 = -3.25e2\r\n",
    "tremolix-lower-header": "[tremolix]\nP1 = 1\n",
    "tremolix-bad-number": "[TREMOLIX]\r\nP26 = 1\r\n",
    "tremolix-bad-value": "[TREMOLIX]\r\nP3 = 1.2.3\r\nP4 = #\r\n",
    "tremolix-no-equals": "[TREMOLIX]\r\nP3 1\r\n",
    "tremolix-long-line": "[TREMOLIX]\r\nP1 = " + "9" * 300 + "\r\n",
    "tremolix-label-close": "[TREMOLIX]\r\nP5 =  3#x\r\nP6 = 5   # y\r\n",
    "grafox": "[GRAFOX]\r\nDISPLAYMODE = 3\r\nCHIPSET = 2\r\nPROMPTBEFORESAVING = YES\r\n"
              "HARDCOPY = PRINT.BAT\r\nTEMP = C:\\TEMP\r\nFONT = SIMPLEX.VEC\r\nPLOTQUEUE = C:\\QUEUE\r\n[OTHER]\r\n",
    "grafox-out-of-range": "[grafox]\ndisplaymode=-99999999999\nchipset=+7\nfont=" + "F" * 400 + "\n",
    "grafox-no-value": "[GRAFOX]\nDISPLAYMODE\nFONT=\n",
    "both": "[GRAFOX]\nDISPLAYMODE=10\n[TREMOLIX]\nP1=1\n",
}

out = sys.argv[1] if len(sys.argv) > 1 else "settings-seeds"
data = sys.argv[2] if len(sys.argv) > 2 else "data"
os.makedirs(out, exist_ok=True)
for name, text in seeds.items():
    with open(os.path.join(out, name + ".ini"), "wb") as f:
        f.write(text.encode("latin-1"))
for name in sorted(os.listdir(data)):
    if name.upper().endswith(".INI"):
        shutil.copyfile(os.path.join(data, name), os.path.join(out, name))
