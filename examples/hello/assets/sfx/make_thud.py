#!/usr/bin/env python3
"""Writes thud.wav beside this script: the training dummy taking a blow, a
0.15 s knock falling from 180 to 70 Hz over a burst of soft noise, quickly
faded (22050 Hz, 16-bit mono)."""
import math
import random

from wav_out import write_mono16

RATE = 22050
SECONDS = 0.15
FRAMES = int(RATE * SECONDS)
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
    samples.append(v)
write_mono16(__file__, "thud.wav", RATE, samples)
