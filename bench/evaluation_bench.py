#!/usr/bin/env python3
"""Moments of a 4096 x 4096 image to order 10 with kalvira and with scikit-image's moments_central,
and 1000 invariants on 10000 moment tables. Usage (after a release build):
    PYTHONPATH=build/release/python python3 bench/evaluation_bench.py [tests/fixtures/evaluation/afinv6indep.txt]
"""
import sys
import time

import numpy as np

import kalvira
from skimage import measure


def best(fn, repeat=3):
    """Best wall time and best processor time (all threads of the process) of a few runs."""
    wall, cpu = [], []
    for _ in range(repeat):
        w0, c0 = time.perf_counter(), time.process_time()
        fn()
        wall.append(time.perf_counter() - w0)
        cpu.append(time.process_time() - c0)
    return "%.3f s (processor %.3f s)" % (min(wall), min(cpu))


rng = np.random.default_rng(1)
img = rng.integers(0, 256, size=(4096, 4096)).astype(np.float64)
t_k1 = best(lambda: kalvira.moments(img, 10, threads=1))
t_k2 = best(lambda: kalvira.moments(img, 10, threads=2))
t_sk = best(lambda: measure.moments_central(img, order=10))
a, b = kalvira.moments(img, 10), measure.moments_central(img, order=10)
print("moments of 4096x4096 to order 10: kalvira %s with 1 thread, %s with 2 threads; "
      "scikit-image moments_central %s" % (t_k1, t_k2, t_sk))
print("  largest relative difference (orders <= 10, even orders): %.2g" %
      max(abs(a[p, q] - b[p, q]) / abs(b[p, q]) for p in range(11) for q in range(11 - p) if (p + q) % 2 == 0))

path = sys.argv[1] if len(sys.argv) > 1 else "tests/fixtures/evaluation/afinv6indep.txt"
inv = kalvira.read_invariants(path)
tables = rng.uniform(-1, 1, size=(10000, inv.order + 1, inv.order + 1))
t_e = best(lambda: kalvira.evaluate(inv, tables, moments=True))
n = len(inv)
print("%d invariants of %s on 10000 tables: %s" % (n, path, t_e))
