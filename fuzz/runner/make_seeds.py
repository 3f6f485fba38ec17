#!/usr/bin/env python3
"""Seeds for picks_fuzz: a picks.csv as the real recordings have it, rows
with odd times, and bare times."""
import os
import sys

SEEDS = {
    "picks.csv": "file,network,station,channels,p_time,s_time\n"
                 "NC_PSM_2007120702123974.mseed,NC,PSM,EHE EHN EHZ,2007-12-07T02:12:39.740Z,2007-12-07T02:12:42.570Z\n"
                 "BG_ACR_2012082505145960.mseed,BG,ACR,DPZ,2012-08-25T05:14:59.600Z,\n",
    "reordered.csv": "p_time,station,file\r\n2007-12-07T02:12:39Z,PSM,x.ms\r\n,,\r\n",
    "time.txt": "1969-12-31T23:59:59.999999Z",
    "header-only.csv": "file,network,station,channels,p_time,s_time\n",
}

out = sys.argv[1] if len(sys.argv) > 1 else "seeds"
os.makedirs(out, exist_ok=True)
for name, text in SEEDS.items():
    with open(os.path.join(out, name), "w", newline="") as f:
        f.write(text)
