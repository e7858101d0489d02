#!/usr/bin/env python3
"""Writes the benchmark corpus, the same bytes on every run (fixed seed):

  big.bin       256 MiB of mixed content: runs of text, random bytes and zeros
  small/        5,000 files of 1 to 16 KiB in 50 folders: two thirds text,
                one third random bytes

Usage: corpus.py FOLDER [BIG_MIB]
"""

import os
import random
import sys

WORDS = (
    "backup archive volume folder profile mail settings schedule device copy "
    "verify segment entry header record stream buffer deflate encrypt salt "
    "password key the a of and to in is that for on with as by at from this "
    "Karvel Mailkeep Launchet Cadenzo Pocketry 2024 2025 12:00 error ok done"
).split()


def text_block(rng, size):
    out = []
    n = 0
    while n < size:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 14))) + "\r\n"
        out.append(line)
        n += len(line)
    return "".join(out).encode("ascii")[:size]


def mixed(rng, size, text):
    """size bytes: about 60 % text, 25 % random, 15 % zeros, in runs."""
    parts = []
    n = 0
    while n < size:
        kind = rng.random()
        run = rng.randint(4096, 262144)
        run = min(run, size - n)
        if kind < 0.60:
            at = rng.randrange(0, len(text) - run) if len(text) > run else 0
            parts.append(text[at:at + run])
        elif kind < 0.85:
            parts.append(rng.randbytes(run))
        else:
            parts.append(bytes(run))
        n += run
    return b"".join(parts)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    folder = sys.argv[1]
    big_mib = int(sys.argv[2]) if len(sys.argv) > 2 else 256
    rng = random.Random(20240517)
    text = text_block(rng, 8 << 20)
    os.makedirs(folder, exist_ok=True)

    big = os.path.join(folder, "big.bin")
    if not os.path.exists(big) or os.path.getsize(big) != big_mib << 20:
        with open(big, "wb") as f:
            for _ in range(big_mib):
                f.write(mixed(rng, 1 << 20, text))

    small = os.path.join(folder, "small")
    rng = random.Random(77)
    for i in range(5000):
        sub = os.path.join(small, "d%02d" % (i % 50))
        os.makedirs(sub, exist_ok=True)
        name = os.path.join(sub, "f%04d.dat" % i)
        size = rng.randint(1024, 16384)
        if i % 3 == 2:
            data = rng.randbytes(size)
        else:
            at = rng.randrange(0, len(text) - size)
            data = text[at:at + size]
        if not os.path.exists(name) or os.path.getsize(name) != size or open(name, "rb").read() != data:
            with open(name, "wb") as f:
                f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
