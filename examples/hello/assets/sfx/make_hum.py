#!/usr/bin/env python3
"""Writes hum.wav beside this script: the circling coin's shimmer, a quarter
second loop of 880 Hz with a gentle tremolo, whole cycles so it loops without
a click (22000 Hz, 16-bit mono)."""
import math

from wav_out import write_mono16

RATE = 22000
FRAMES = RATE // 4  # whole cycles of the tone and of the 8 Hz tremolo
samples = []
for i in range(FRAMES):
    t = i / RATE
    v = 0.25 * (0.75 + 0.25 * math.cos(2 * math.pi * 8 * t)) * math.sin(2 * math.pi * 880 * t)
    samples.append(v)
write_mono16(__file__, "hum.wav", RATE, samples)
