#!/usr/bin/env python3
"""Regenerates sound/signal.wav, the program's signal sound: a two-tone beep of 0.3 s, mono,
16 bit, 44.1 kHz PCM. The WAVE file is committed; run this only to change the sound."""
import math
import os
import struct
import wave

RATE = 44100
TONES = [(880.0, 0.15), (1318.5, 0.15)]  # A5 then E6: a rising fifth reads as "done"
FADE = 0.012  # seconds; softens every edge so the tones do not click
GLIDE = 0.006  # seconds each tone fades out/in at the change
AMPLITUDE = 0.45


def envelope(t, length, edge):
    if t < edge:
        return 0.5 - 0.5 * math.cos(math.pi * t / edge)
    if t > length - edge:
        return 0.5 - 0.5 * math.cos(math.pi * (length - t) / edge)
    return 1.0


def samples():
    total = sum(length for _, length in TONES)
    start = 0.0
    for freq, length in TONES:
        count = int(round(length * RATE))
        for i in range(count):
            t = i / RATE
            whole = start + t
            level = envelope(t, length, GLIDE) * envelope(whole, total, FADE)
            # A little of the second harmonic makes the beep rounder than a bare sine.
            wave_value = math.sin(2 * math.pi * freq * t) + 0.2 * math.sin(4 * math.pi * freq * t)
            yield int(round(32767 * AMPLITUDE * level * wave_value / 1.2))
        start += length


def main():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sound", "signal.wav")
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", s) for s in samples()))


if __name__ == "__main__":
    main()
