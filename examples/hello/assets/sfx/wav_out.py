"""The WAV writer the sound scripts share: samples in -1..1 beside the script
that made them, as 16-bit mono."""
import os
import struct
import wave


def write_mono16(script, name, rate, values):
    path = os.path.join(os.path.dirname(os.path.abspath(script)), name)
    frames = b"".join(struct.pack("<h", int(round(max(-1.0, min(1.0, v)) * 32767))) for v in values)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(frames)
