#!/usr/bin/env python3
"""Writes jump.wav beside this script: the hero's hop, a 0.18 s chirp rising
from 300 to 900 Hz with a soft attack and a quick fade (22050 Hz, 16-bit mono)."""
import math

from wav_out import write_mono16

RATE = 22050
SECONDS = 0.18
FRAMES = int(RATE * SECONDS)
phase = 0.0
samples = []
for i in range(FRAMES):
    t = i / FRAMES
    freq = 300.0 + 600.0 * t * t
    phase += 2 * math.pi * freq / RATE
    envelope = min(1.0, i / (0.01 * RATE)) * (1.0 - t) ** 2
    v = 0.45 * envelope * (math.sin(phase) + 0.25 * math.sin(2 * phase))
    samples.append(v)
write_mono16(__file__, "jump.wav", RATE, samples)
