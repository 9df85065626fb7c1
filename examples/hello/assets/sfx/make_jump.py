#!/usr/bin/env python3
"""Writes jump.wav beside this script: the hero's hop, a 0.18 s chirp rising
from 300 to 900 Hz with a soft attack and a quick fade (22050 Hz, 16-bit mono)."""
import math
import os
import struct
import wave

RATE = 22050
SECONDS = 0.18
FRAMES = int(RATE * SECONDS)
path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "jump.wav")
phase = 0.0
samples = []
for i in range(FRAMES):
    t = i / FRAMES
    freq = 300.0 + 600.0 * t * t
    phase += 2 * math.pi * freq / RATE
    envelope = min(1.0, i / (0.01 * RATE)) * (1.0 - t) ** 2
    v = 0.45 * envelope * (math.sin(phase) + 0.25 * math.sin(2 * phase))
    samples.append(struct.pack("<h", int(round(max(-1.0, min(1.0, v)) * 32767))))
with wave.open(path, "wb") as out:
    out.setnchannels(1)
    out.setsampwidth(2)
    out.setframerate(RATE)
    out.writeframes(b"".join(samples))
