#!/usr/bin/env python3
"""Writes the two stems of the example's music beside this script, 2 s loops
of the same length (16000 Hz, 16-bit mono): base.wav, a soft bass walk and a
pulse that play all the time, and air.wav, a bright arpeggio over the same
bars that the hero script fades in while the hero is in the air."""
import math
import os
import struct
import wave

RATE = 16000
FRAMES = RATE * 2
HERE = os.path.dirname(os.path.abspath(__file__))
BASS = [110.0, 110.0, 146.83, 130.81]       # one note per half second
ARP = [440.0, 554.37, 659.25, 880.0, 659.25, 554.37, 440.0, 329.63]  # one per quarter


def note(freqs, i, span):
    """The note under frame i, its phase time and a short fade at each end."""
    k = i // span
    t = (i % span) / RATE
    edge = min(1.0, (i % span) / 160.0, (span - i % span) / 160.0)
    return freqs[k % len(freqs)], t, edge


def write(name, sample):
    with wave.open(os.path.join(HERE, name), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(
            struct.pack("<h", int(round(max(-1.0, min(1.0, sample(i))) * 32767))) for i in range(FRAMES)))


def base(i):
    f, t, edge = note(BASS, i, RATE // 2)
    pulse = 0.5 + 0.5 * math.cos(2 * math.pi * 4 * i / RATE)
    return edge * (0.30 * math.sin(2 * math.pi * f * t) + 0.08 * pulse * math.sin(2 * math.pi * 2 * f * t))


def air(i):
    f, t, edge = note(ARP, i, RATE // 4)
    decay = math.exp(-6.0 * t)
    return edge * decay * (0.22 * math.sin(2 * math.pi * f * t) + 0.06 * math.sin(2 * math.pi * 2 * f * t))


write("base.wav", base)
write("air.wav", air)
