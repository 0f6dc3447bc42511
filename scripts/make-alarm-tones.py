#!/usr/bin/env python3
"""Writes the two alarm tones the program ships: resources/sounds/highalarm.wav (two rising
beeps) and resources/sounds/lowalarm.wav (a lower, falling double beep). Plain 16-bit mono PCM
from the standard library only, so the files can be made again anywhere:

    scripts/make-alarm-tones.py [output folder]
"""
import math
import os
import struct
import sys
import wave

RATE = 22050
VOLUME = 0.5
FADE = 0.006  # seconds of fade in and out, so a beep starts and ends without a click


def sweep(start_hz, end_hz, seconds):
    """A sine beep whose pitch moves from start_hz to end_hz."""
    count = int(RATE * seconds)
    fade = int(RATE * FADE)
    samples = []
    phase = 0.0
    for i in range(count):
        hz = start_hz + (end_hz - start_hz) * i / count
        phase += 2 * math.pi * hz / RATE
        gain = min(1.0, i / fade, (count - 1 - i) / fade)
        samples.append(VOLUME * gain * math.sin(phase))
    return samples


def silence(seconds):
    return [0.0] * int(RATE * seconds)


def write(path, samples):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(round(s * 32767))) for s in samples))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "sounds")
    os.makedirs(folder, exist_ok=True)
    high = sweep(1100, 1700, 0.22) + silence(0.08) + sweep(1100, 1700, 0.22) + silence(0.08)
    low = sweep(520, 440, 0.22) + silence(0.08) + sweep(520, 440, 0.22) + silence(0.08)
    write(os.path.join(folder, "highalarm.wav"), high)
    write(os.path.join(folder, "lowalarm.wav"), low)


if __name__ == "__main__":
    main()
