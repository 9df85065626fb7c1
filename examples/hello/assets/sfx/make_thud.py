#!/usr/bin/env python3
"""Writes thud.wav beside this script: the training dummy taking a blow, a
0.15 s knock falling from 180 to 70 Hz over a burst of soft noise, quickly
faded (22050 Hz, 16-bit mono)."""
import math
import os
import random
import struct
import wave

RATE = 22050
SECONDS = 0.15
FRAMES = int(RATE * SECONDS)
path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "thud.wav")
rng = random.Random(7)
phase = 0.0
noise = 0.0
samples = []
for i in range(FRAMES):
    t = i / FRAMES
    freq = 180.0 - 110.0 * t
    phase += 2 * math.pi * freq / RATE
    noise = 0.7 * noise + 0.3 * rng.uniform(-1.0, 1.0)
    envelope = min(1.0, i / (0.003 * RATE)) * (1.0 - t) ** 3
    v = 0.6 * envelope * (math.sin(phase) + 0.5 * noise)
    samples.append(struct.pack("<h", int(round(max(-1.0, min(1.0, v)) * 32767))))
with wave.open(path, "wb") as out:
    out.setnchannels(1)
    out.setsampwidth(2)
    out.setframerate(RATE)
    out.writeframes(b"".join(samples))
