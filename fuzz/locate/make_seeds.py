#!/usr/bin/env python3
"""Writes the seed corpus of the locate fuzz target into the folder given as
the argument: input files, phase files and StationXML files, sound and
damaged, each behind the byte that chooses how it is read."""
import os
import sys

GOOD_PHA = ("ABCZ IPU0 840424212025.21       27.10ES 2                              00045\r\n"
            "DEFZ P 1 840424212026.05\r\nGHIZ EPD0 840424212025.90       28.00 S 1\r\n"
            "JKLZ P 2 840424212026.40\r\nMNOZ P 0 840424212026.70\r\n" + " " * 17 + "10\r\n")
XML = ('<?xml version="1.0"?>\n<FDSNStationXML xmlns="http://www.fdsn.org/xml/station/1">\n'
       ' <Network code="NC">\n'
       '  <Station code="ABC"><Latitude>37.1</Latitude><Longitude>-121.6</Longitude><Elevation>100</Elevation></Station>\n'
       '  <Station code="DEF"><Latitude>37.25</Latitude><Longitude>-121.45</Longitude></Station>\n'
       '  <Station code="GHI"><Latitude>37.3</Latitude><Longitude>-121.75</Longitude></Station>\n'
       '  <Station code="JKL"><Latitude>37.05</Latitude><Longitude>-121.8</Longitude></Station>\n'
       '  <Station code="MNO"><Latitude>37.4</Latitude><Longitude>-121.55</Longitude></Station>\n'
       ' </Network>\n</FDSNStationXML>\n')

seeds = {
    "inp": "I# an event\nINCLUDE STATIONS.NLL\nINCLUDE MODEL.NLL\nPHASES GOOD.PHA\n",
    "inp-options": "IINCLUDE STATIONS.NLL\nINCLUDE MODEL.NLL\nVPVS 1.8\nTRIALDEPTH 4\nWEIGHTS 1 1 .5 .5 0\n"
                   "DISTWEIGHT 10 30\nDELAY ABCZ 0.1 0.2\nMAGDUR -1 2 0.001\nPHASES GOOD.PHA\n",
    "inp-fixed": "IINCLUDE STATIONS.NLL\nINCLUDE MODEL.NLL\nFIXDEPTH 8\nPHASES GOOD.PHA\n",
    "inp-own-stations": "IGTSRCE ABCZ LATLON 37.1 -121.6 0 0\nGTSRCE DEFZ LATLON 37.2 -121.4 0 0\n"
                        "LAYER 0 6 0 3.5 0 2.7 0\nPHASES GOOD.PHA\n",
    "inp-out-of-order": "ILAYER 5 6 0 3.5 0 2.7 0\nLAYER 2 5 0 3 0 2.7 0\nPHASES GOOD.PHA\n",
    "inp-self": "IINCLUDE FUZZ.INP\n",
    "inp-slow-below": "IINCLUDE STATIONS.NLL\nLAYER 0 6 0 3.5 0 2.7 0\nLAYER 4 3 0 1.5 0 2.7 0\n"
                      "LAYER 9 0.001 0 0 0 2.7 0\nPHASES GOOD.PHA\n",
    "pha": "P" + GOOD_PHA,
    "pha-one-line": "PABCZ P 0 840424212025.21\r\n",
    "pha-bad-number": "PABCZ P X 840424212025.21\r\n",
    "pha-far-apart": "PABCZ P 0 840424212025.21\r\nDEFZ P 0 840424215925.21\r\nGHIZ P 0 840424212099.99\r\n"
                     "JKLZ P 0 840424212000.00\r\nMNOZ P 0 840424212025.21\r\n",
    "pha-unknown": "PQQQZ P 0 840424212025.21\r\n" + GOOD_PHA,
    "xml": "X" + XML,
    "xml-bad-latitude": "X" + XML.replace("37.1<", "north<"),
    "xml-broken": "X" + XML[:120],
}

os.makedirs(sys.argv[1], exist_ok=True)
for name, text in seeds.items():
    with open(os.path.join(sys.argv[1], name), "wb") as f:
        f.write(text.encode("latin-1"))
