#!/usr/bin/env python3
"""Affine invariants as features on real data: scikit-learn's handwritten digits, each image
distorted by a random affine map (rotation, shear, anisotropic scale), classified by the same
classifier on three kinds of features:

  - Kalvira's affine invariants of the image (generated here, normalised to scale);
  - Hu's seven moment invariants (scikit-image, and OpenCV when it is installed);
  - the raw pixels.

Prints a table of accuracies (distorted test digits, the classifier trained on distorted digits or
on the upright ones) and writes plots of invariant values against the rotation angle and
the shear of one digit.

  python3 examples/digits.py                 # all 1797 digits, invariants of up to 6 edges
  python3 examples/digits.py --small         # 300 digits and 4 edges: a few seconds
  python3 examples/digits.py --output DIR    # where the set and the plots go (default: ./digits-output)

Needs the kalvira module (PYTHONPATH=build/dev/python, `make install` or `pip install .`) and
Debian's python3-sklearn, python3-skimage and python3-matplotlib; python3-opencv is optional.
"""
import argparse
import os
import pathlib
import sys
import time

import numpy as np

import kalvira
from sklearn.datasets import load_digits
from sklearn.model_selection import train_test_split
from sklearn.pipeline import make_pipeline
from sklearn.preprocessing import StandardScaler
from sklearn.svm import SVC
from skimage import measure, transform

try:
    import cv2
except ImportError:  # OpenCV is optional
    cv2 = None

SIZE = 48  # the digits are drawn 32 x 32 in the middle of a 48 x 48 canvas, then distorted


def affine_invariant_set(folder, edges):
    """The independent affine invariants of a 2D image up to `edges` edges, made once in `folder`."""
    folder.mkdir(parents=True, exist_ok=True)
    indep = folder / "afinv" / f"afinv{edges}indep.txt"
    if not indep.exists():
        r = kalvira.generate(transformation="affine", edges=1, template=str(folder) + "/")
        for e in range(1, edges):
            r = kalvira.add_edge(transformation="affine", edges=e, template=r["template"])
        r = kalvira.reduce(transformation="affine", edges=edges, template=r["template"])
        r = kalvira.independent(transformation="affine", edges=edges, template=r["template"])
    return kalvira.read_invariants(str(indep))


def canvas(digit):
    """An 8 x 8 digit (values 0..16) as a 32 x 32 image in the middle of a SIZE x SIZE canvas."""
    big = transform.resize(digit / 16.0, (32, 32), order=1, mode="constant", anti_aliasing=False)
    out = np.zeros((SIZE, SIZE))
    o = (SIZE - 32) // 2
    out[o:o + 32, o:o + 32] = big
    return out


def affine_about_centre(angle=0.0, shear=0.0, scale=(1.0, 1.0), size=SIZE):
    """The map x -> A (x - c) + c, A = rotation . shear . anisotropic scale, c the canvas centre."""
    c = (size - 1) / 2.0
    shift = transform.AffineTransform(translation=(-c, -c))
    a = np.array([[np.cos(angle), -np.sin(angle)], [np.sin(angle), np.cos(angle)]]) @ \
        np.array([[1.0, shear], [0.0, 1.0]]) @ np.diag(scale)
    m = np.eye(3)
    m[:2, :2] = a
    return shift + transform.AffineTransform(matrix=m) + transform.AffineTransform(translation=(c, c))


def distort(image, rng):
    angle = rng.uniform(-np.pi / 2, np.pi / 2)
    shear = rng.uniform(-0.4, 0.4)
    scale = rng.uniform(0.75, 1.15, size=2)
    t = affine_about_centre(angle, shear, scale)
    return transform.warp(image, t.inverse, order=1, preserve_range=True)


def kalvira_features(inv, images):
    """Normalised invariants, each brought to the scale of a moment by the root of its degree."""
    return kalvira.evaluate(inv, list(images), normalize=True, degree_root=True)


def hu_skimage(image):
    mu = measure.moments_central(image)
    return measure.moments_hu(measure.moments_normalized(mu))


def eta02(image):
    mu = measure.moments_central(image, order=2)
    return mu[0, 2] / mu[0, 0] ** 2


def hu_opencv(image):
    return cv2.HuMoments(cv2.moments(image.astype(np.float32))).ravel()


def log_scale(h):
    """Hu moments span many orders of magnitude: the usual -sign(h) log10|h|."""
    return -np.sign(h) * np.log10(np.abs(h) + 1e-30)


def accuracy(train_x, train_y, test_x, test_y):
    model = make_pipeline(StandardScaler(), SVC(C=10.0, gamma="scale"))
    model.fit(train_x, train_y)
    return model.score(test_x, test_y)


def plots(inv, image, folder, names=4):
    """Invariant values of one digit against the rotation angle and the shear, relative to the
    undistorted digit's, beside Hu's phi1 and phi2 and the normalised central moment eta02, which
    is no invariant. The digit gets a wide border so that no shear pushes it off the canvas."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    image = np.pad(image, 32)
    size = image.shape[0]
    angles = np.linspace(-180, 180, 73)
    shears = np.linspace(-1.0, 1.0, 41)
    base_k = kalvira_features(inv, [image])[0]
    base_h = hu_skimage(image)
    base_e = eta02(image)
    files, changes = [], []
    for label, values, make in (
            ("rotation angle (degrees)", angles, lambda a: affine_about_centre(angle=np.radians(a), size=size)),
            ("shear", shears, lambda s: affine_about_centre(shear=s, size=size))):
        warped = [transform.warp(image, make(v).inverse, order=1, preserve_range=True) for v in values]
        k = kalvira_features(inv, warped)
        changes.append(np.max(np.abs(k / base_k - 1)))
        h = np.array([hu_skimage(w) for w in warped])
        fig, ax = plt.subplots(figsize=(7, 4))
        for i in range(min(names, k.shape[1])):
            ax.plot(values, k[:, i] / base_k[i], label=f"Kalvira {inv.names[i]}")
        ax.plot(values, h[:, 0] / base_h[0], "--", label="Hu phi1")
        ax.plot(values, h[:, 1] / base_h[1], "--", label="Hu phi2")
        ax.plot(values, np.array([eta02(w) for w in warped]) / base_e, ":", label="eta02 (no invariant)")
        ax.set_xlabel(label)
        ax.set_ylabel("value / value of the undistorted digit")
        ax.set_ylim(0, 2.5)
        ax.legend(fontsize="small", ncol=2)
        ax.grid(alpha=0.3)
        name = folder / ("invariants-vs-rotation.png" if "rotation" in label else "invariants-vs-shear.png")
        fig.tight_layout()
        fig.savefig(name, dpi=100)
        plt.close(fig)
        files.append(name)
    print(f"Largest change of the {k.shape[1]} invariants of one digit: {100 * changes[0]:.2f}% over the rotations, "
          f"{100 * changes[1]:.2f}% over the shears (resampling)")
    return files


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--small", action="store_true", help="300 digits and invariants of up to 4 edges")
    ap.add_argument("--output", default="digits-output", help="folder of the invariant set and the plots")
    ap.add_argument("--seed", type=int, default=7)
    args = ap.parse_args(argv)
    out = pathlib.Path(args.output).resolve()
    out.mkdir(parents=True, exist_ok=True)
    edges = 4 if args.small else 6
    rng = np.random.default_rng(args.seed)

    digits = load_digits()
    count = 300 if args.small else len(digits.images)
    pick = rng.permutation(len(digits.images))[:count]
    images = [canvas(d) for d in digits.images[pick]]
    labels = digits.target[pick]
    distorted = [distort(im, rng) for im in images]

    start = time.monotonic()
    inv = affine_invariant_set(out / "invariants", edges)
    kinds = {f"Kalvira affine invariants ({len(inv)}, up to {edges} edges)": lambda ims: kalvira_features(inv, ims),
             "Hu moments, scikit-image (7)": lambda ims: log_scale(np.array([hu_skimage(i) for i in ims]))}
    if cv2 is not None:
        kinds["Hu moments, OpenCV (7)"] = lambda ims: log_scale(np.array([hu_opencv(i) for i in ims]))
    kinds[f"raw pixels ({SIZE}x{SIZE})"] = lambda ims: np.array([i.ravel() for i in ims])
    kinds["Kalvira invariants + Hu moments"] = lambda ims: np.hstack([kalvira_features(inv, ims), log_scale(
        np.array([hu_skimage(i) for i in ims]))])

    train, test = train_test_split(np.arange(count), test_size=0.3, random_state=args.seed, stratify=labels)
    print(f"{count} digits, each distorted by a random affine map (rotation within +-90 degrees, shear within "
          f"+-0.4, scale 0.75 to 1.15 per axis); an RBF support vector machine on standardised features, "
          f"{len(train)} digits to train, {len(test)} to test.")
    print()
    print("| features | trained on distorted digits | trained on upright digits |")
    print("|---|---|---|")
    results = {}
    for name, make in kinds.items():
        d, u = make(distorted), make(images)
        results[name] = (accuracy(d[train], labels[train], d[test], labels[test]),
                         accuracy(u[train], labels[train], d[test], labels[test]))
        print(f"| {name} | {results[name][0]:.3f} | {results[name][1]:.3f} |")
    if cv2 is None:
        print("(OpenCV is not installed: Debian's python3-opencv adds its Hu moments)")
    files = plots(inv, images[0], out)
    print()
    print("Plots: " + ", ".join(str(f) for f in files))
    print(f"({time.monotonic() - start:.1f} s)")
    # The invariants must carry the information: far above chance (0.1) even on the small run.
    kalvira_accuracy = min(next(iter(results.values())))
    if kalvira_accuracy < 0.3:
        print(f"the affine invariants reached only {kalvira_accuracy:.3f}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
