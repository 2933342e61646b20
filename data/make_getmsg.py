#!/usr/bin/env python3
"""Writes GetMsg.wav, the new-message chime: two soft bell notes, a major third apart
(E6 then C6), each a sine with a quieter octave partial, decaying exponentially.
0.6 s, 44100 Hz, 16-bit mono, peak at -6 dBFS. The output is the same on every run.

Usage: make_getmsg.py [OUTPUT]   (default: GetMsg.wav beside this script)
"""
import math
import os
import struct
import sys
import wave

RATE = 44100
LENGTH = 0.6          # seconds
PEAK_DBFS = -6.0
ATTACK = 0.006        # seconds of fade-in at each note's start, so it does not click
RELEASE = 0.04        # seconds of fade-out at the end, so the last sample is silence

# (start s, frequency Hz, amplitude, decay time constant s)
PARTIALS = [
    (0.00, 1318.51, 1.00, 0.16),   # E6
    (0.00, 2637.02, 0.18, 0.07),   # its octave
    (0.13, 1046.50, 0.95, 0.20),   # C6
    (0.13, 2093.00, 0.16, 0.08),   # its octave
]


def sample(t):
    value = 0.0
    for start, freq, amp, tau in PARTIALS:
        u = t - start
        if u < 0:
            continue
        envelope = amp * math.exp(-u / tau) * min(1.0, u / ATTACK)
        value += envelope * math.sin(2 * math.pi * freq * u)
    return value


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "GetMsg.wav")
    count = int(RATE * LENGTH)
    raw = []
    for n in range(count):
        t = n / RATE
        fade = min(1.0, (LENGTH - t) / RELEASE)
        raw.append(sample(t) * fade)
    peak = max(abs(v) for v in raw)
    scale = 32767 * 10 ** (PEAK_DBFS / 20) / peak
    frames = b"".join(struct.pack("<h", int(round(v * scale))) for v in raw)
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


if __name__ == "__main__":
    main()
