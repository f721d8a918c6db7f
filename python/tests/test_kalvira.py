"""Tests of the kalvira module on scikit-image's real images.

Which polynomial gives which Hu invariant (rotation invariants of a 2D scalar field, in the order
the dependence elimination writes them for three edges):
  I1 = m20 + m02                                  -> phi1 = I1
  I2 = m20^2 + 2 m11^2 + m02^2                    -> phi2 = 2 I2 - I1^2
  I3 = m30^2 + 3 m21^2 + 3 m12^2 + m03^2          -> phi3 = 4 I3 - 3 I4
  I4 = (m30 + m12)^2 + (m21 + m03)^2              -> phi4 = I4
all normalised by m00^(W/2 + n), which is Hu's eta_pq = mu_pq / mu00^(1 + (p+q)/2) in every factor.
"""
import os
import pathlib
import subprocess

import numpy as np
import pytest

import kalvira

skimage = pytest.importorskip("skimage")
from skimage import data, io, measure, transform  # noqa: E402

DATA = pathlib.Path(data.__file__).parent
FIXTURES = pathlib.Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "evaluation"
BINARY = os.environ.get("KALVIRA_BINARY", "kalvira")


def relative(a, b, scale=None):
    a, b = np.asarray(a, dtype=float), np.asarray(b, dtype=float)
    s = np.abs(b) if scale is None else scale
    return np.max(np.abs(a - b) / s)


@pytest.fixture(scope="session")
def rotation_set(tmp_path_factory):
    """Rotation invariants up to three edges, made by the module's own commands."""
    folder = tmp_path_factory.mktemp("rot")
    lines = []
    r = kalvira.generate(edges=1, template=str(folder) + "/", progress=lines.append)
    for edges in (1, 2):
        r = kalvira.add_edge(edges=edges, template=r["template"])
    r = kalvira.reduce(edges=3, template=r["template"])
    r = kalvira.independent(edges=3, template=r["template"], tests=3)
    assert r["status"] == "done"
    assert any("Done" in line for line in lines)
    return kalvira.read_invariants(r["invariants"])


def grey(name):
    return io.imread(str(DATA / name)).astype(np.float64)


def horse():
    return np.pad((~data.horse()).astype(np.float64), 120)


def test_generated_set_is_the_command_lines(rotation_set):
    assert pathlib.Path(rotation_set.file).read_text() == (FIXTURES / "rotinv3indep.txt").read_text()
    assert rotation_set.names == ["I1", "I2", "I3", "I4", "I5", "I6", "I7"]
    assert rotation_set.order == 6 and rotation_set.dims == 2 and rotation_set.components == 1


@pytest.mark.parametrize("image", ["camera.png", "coins.png", "horse"])
def test_central_moments_equal_scikit_image(image):
    img = horse() if image == "horse" else grey(image)
    ours = kalvira.moments(img, 3)
    theirs = measure.moments_central(img, order=3)
    # Relative to the moment of |x - c|^p |y - c|^q f, the conditioning of each sum (mu10 and mu01
    # are zero up to rounding, so a plain relative error says nothing about them).
    r = np.arange(img.shape[0]) - (img.sum(axis=1) @ np.arange(img.shape[0])) / img.sum()
    c = np.arange(img.shape[1]) - (img.sum(axis=0) @ np.arange(img.shape[1])) / img.sum()
    for p in range(4):
        for q in range(4 - p):
            scale = (np.abs(r)[:, None] ** p * np.abs(c)[None, :] ** q * img).sum()
            assert abs(ours[p, q] - theirs[p, q]) <= 1e-10 * scale, (p, q)
            if p + q != 1:
                assert relative(ours[p, q], theirs[p, q]) < 1e-10, (p, q)


def test_central_moments_of_a_tiff_stack_and_the_readers_agree(tmp_path):
    stack = io.imread(str(DATA / "_blobs_3d_fiji_skeleton.tif")).astype(np.float64)
    assert stack.ndim == 3
    ours = kalvira.moments(stack, 2)
    theirs = measure.moments_central(stack, order=2)
    for idx in np.ndindex(3, 3, 3):
        if sum(idx) <= 2 and sum(idx) != 1:
            assert relative(ours[idx], theirs[idx]) < 1e-10, idx
    # The command's own TIFF reader gives the values that the array gives.
    r = kalvira.generate(dimensionality="3D", edges=2, template=str(tmp_path) + "/")
    inv = kalvira.read_invariants(r["invariants"])
    out = subprocess.run([BINARY, "evaluate", "-q", "--invariants", r["invariants"], str(DATA / "_blobs_3d_fiji_skeleton.tif")],
                         capture_output=True, text=True, check=True).stdout.splitlines()
    cli = np.array([float(x) for x in out[1].split(",")[1:]])
    assert relative(cli, kalvira.evaluate(inv, stack)) < 1e-12


def test_hu_invariants_from_the_rotation_invariants(rotation_set):
    for img in (grey("camera.png"), grey("coins.png"), horse()):
        v = kalvira.evaluate(rotation_set, img, normalize=True)
        hu = measure.moments_hu(measure.moments_normalized(measure.moments_central(img, order=3), 3))
        phi = [v[0], 2 * v[1] - v[0] ** 2, 4 * v[2] - 3 * v[3], v[3]]
        assert relative(phi, hu[:4]) < 1e-10


def test_command_reads_png_like_scikit_image(rotation_set):
    out = subprocess.run([BINARY, "evaluate", "-q", "--normalize", "--invariants", rotation_set.file,
                          str(DATA / "camera.png"), str(DATA / "coins.png")], capture_output=True, text=True, check=True)
    rows = [line.split(",") for line in out.stdout.splitlines()]
    assert rows[0] == ["file"] + rotation_set.names
    for row, name in zip(rows[1:], ["camera.png", "coins.png"]):
        assert relative([float(x) for x in row[1:]], kalvira.evaluate(rotation_set, grey(name), normalize=True)) < 1e-13


@pytest.mark.parametrize("op", [np.rot90, np.fliplr, np.flipud, np.transpose, lambda a: np.rot90(a, 3)])
def test_exact_rotations_and_mirrors_keep_rotation_invariants(rotation_set, op):
    img = grey("camera.png")
    for normalize in (False, True):
        a = kalvira.evaluate(rotation_set, img, normalize=normalize)
        b = kalvira.evaluate(rotation_set, op(img), normalize=normalize)
        assert relative(b, a) < 1e-9


def affine_set():
    return kalvira.read_invariants(str(FIXTURES / "afinv6indep.txt"))


@pytest.mark.parametrize("matrix", [[[2, 1], [1, 1]], [[1, 3], [0, 1]], [[0, -1], [1, 0]], [[3, 5], [1, 2]]])
def test_integer_affine_maps_of_determinant_one_keep_affine_invariants(tmp_path, matrix):
    inv = affine_set()
    rows, cols = np.nonzero(~data.horse())
    pts = np.stack([rows, cols], axis=1)[::7].astype(np.int64)
    weights = (grey("camera.png")[pts[:, 0], pts[:, 1]] + 1).astype(np.int64)
    moved = pts @ np.array(matrix).T + np.array([17, -4])
    files = []
    for name, p in (("a.csv", pts), ("b.csv", moved)):
        path = tmp_path / name
        np.savetxt(path, np.column_stack([p, weights]), fmt="%d", delimiter=",", header="x,y,w", comments="")
        files.append(str(path))
    out = subprocess.run([BINARY, "evaluate", "-q", "--invariants", inv.file] + files,
                         capture_output=True, text=True, check=True).stdout.splitlines()
    a, b = (np.array([float(x) for x in line.split(",")[1:]]) for line in out[1:])
    assert relative(b, a) < 1e-9


def spread(values):
    values = np.asarray(values)
    return np.max(np.abs(values - values[0]) / np.abs(values[0]), axis=0)


def test_resampled_rotations_and_shears_keep_low_order_values(rotation_set, capsys):
    img = horse()
    rotated = transform.rotate(img, 30, resize=True, order=1)
    shear = transform.AffineTransform(shear=0.35)
    sheared = transform.warp(img, shear.inverse, output_shape=(img.shape[0], img.shape[1] + 200), order=1)
    rot = [kalvira.evaluate(rotation_set, x, normalize=True)[:4] for x in (img, rotated)]
    inv = affine_set()
    low = [i for i, w in enumerate(inv.weights) if w <= 8]  # the invariants of the lowest weights
    af = [kalvira.evaluate(inv, x, normalize=True) for x in (img, rotated, sheared)]
    s_rot, s_af = spread(rot), spread(af)
    with capsys.disabled():
        print("\nrotation invariants I1-I4 after a 30 degree rotation: relative spread", np.array2string(s_rot, precision=2))
        print("affine invariants", inv.names, "after rotation and shear: relative spread",
              np.array2string(s_af, precision=2))
    assert np.all(s_rot < 0.01)
    assert np.all(s_af[low] < 0.01)
    assert np.all(s_af < 0.05)


def test_colour_map_and_rotation_keep_2d3d_invariants():
    inv = kalvira.read_invariants(str(FIXTURES / "af2D3Dvectadifbinvzo5indep.txt"))
    assert inv.components == 3
    img = io.imread(str(DATA / "astronaut.png")).astype(np.float64)
    b = np.array([[1.0, 0.2, 0.1], [0.1, 0.9, 0.3], [0.2, 0.1, 1.1]])
    b /= np.cbrt(np.linalg.det(b))  # determinant 1: relative invariants keep their values
    mapped = np.rot90(img @ b.T)
    for normalize in (False, True):
        if normalize:
            continue  # the mass of a field changes under a general map of its values (see the user guide)
        assert relative(kalvira.evaluate(inv, mapped), kalvira.evaluate(inv, img)) < 1e-9
    # A general colour map multiplies each invariant by a power of its determinant; ratios of
    # invariants of equal degree are then unchanged.
    b2 = np.array([[0.7, 0.4, 0.0], [0.2, 1.3, 0.1], [0.0, 0.3, 0.8]])
    v1, v2 = kalvira.evaluate(inv, img), kalvira.evaluate(inv, np.rot90(img @ b2.T, 3))
    d = np.linalg.det(b2)
    assert relative(v2 / v1, d ** np.round(np.log(np.abs(v2 / v1)) / np.log(abs(d)))) < 1e-8


def test_moment_tables_evaluate_in_batches(rotation_set):
    imgs = [grey("camera.png"), grey("coins.png"), horse()]
    tables = np.stack([kalvira.moments(x, rotation_set.order) for x in imgs])
    batch = kalvira.evaluate(rotation_set, tables, moments=True, normalize=True)
    assert batch.shape == (3, len(rotation_set))
    direct = kalvira.evaluate(rotation_set, imgs, normalize=True)
    assert relative(batch, direct) < 1e-14
    raw = kalvira.moments(grey("camera.png"), 2, central=False)
    img = grey("camera.png")
    assert relative(raw[1, 0], (img.sum(axis=1) * np.arange(img.shape[0])).sum()) < 1e-13
    m, mass, centroid = kalvira.moments(np.zeros((3, 3, 3)) + 1, 2, dims=2, return_mass=True)
    assert m.shape == (3, 3, 3) and mass == pytest.approx(9 * np.sqrt(3)) and centroid == pytest.approx((1, 1))


def test_bad_input_is_refused_clearly(rotation_set, tmp_path):
    with pytest.raises(ValueError, match="zero total mass"):
        kalvira.evaluate(rotation_set, np.zeros((20, 20)))
    with pytest.raises(ValueError, match="not finite"):
        kalvira.evaluate(rotation_set, np.full((4, 4), np.nan))
    with pytest.raises(ValueError, match="3 value"):
        kalvira.evaluate(rotation_set, np.ones((8, 8, 3)))
    with pytest.raises(RuntimeError, match="cannot be opened"):
        kalvira.read_invariants(str(tmp_path / "missing.txt"))
    with pytest.raises(TypeError, match="unexpected keyword argument 'edge'"):
        kalvira.generate(edge=2, template=str(tmp_path) + "/")
    with pytest.raises(ValueError, match="transformation"):
        kalvira.generate(transformation="shear", template=str(tmp_path) + "/")


def test_missing_template_folder_is_named_like_the_command_line(tmp_path, monkeypatch):
    """A template in a folder that does not exist fails in Python and on the command line alike,
    naming that folder and how to make it; with the folder made, the same call runs."""
    monkeypatch.chdir(tmp_path)
    expected = ("Path 'out/afinv' was not found. The folder 'out/' does not "
                "exist: create it (mkdir -p 'out/') or choose a template in a folder that exists.")
    # Python's message is the text alone; the command line puts the routine's caption before it.
    with pytest.raises(RuntimeError) as e:
        kalvira.generate(transformation="affine", edges=2, template="out/")
    assert str(e.value) == expected
    cli = subprocess.run([BINARY, "generate", "--transformation", "affine", "--edges", "2", "--template", "out/"],
                         capture_output=True, text=True)
    assert cli.returncode == 1 and "Error in StartNewSequence: " + expected in cli.stderr
    (tmp_path / "out").mkdir()
    assert kalvira.generate(transformation="affine", edges=2, template="out/")["status"] == "done"


def test_progress_callback_can_stop_a_command(tmp_path):
    seen = []

    def stop(line):
        seen.append(line)
        return True

    r = kalvira.generate(transformation="affine", edges=4, template=str(tmp_path) + "/", progress=stop)
    assert r["status"] == "stopped" and len(seen) >= 1


@pytest.mark.parametrize("how", ["returns True", "raises"])
def test_a_stopped_rerun_leaves_the_previous_files(tmp_path, how):
    first = kalvira.generate(transformation="affine", edges=4, template=str(tmp_path) + "/")
    files = [first["template"] + ending for ending in (".txt", "g.txt", "_statistics.txt")]
    before = [pathlib.Path(f).read_bytes() for f in files]
    assert before[0]

    def stop(line):
        if how == "raises":
            raise KeyboardInterrupt
        return True

    if how == "raises":
        with pytest.raises(KeyboardInterrupt):
            kalvira.generate(transformation="affine", edges=4, template=str(tmp_path) + "/", progress=stop)
    else:
        r = kalvira.generate(transformation="affine", edges=4, template=str(tmp_path) + "/", progress=stop)
        assert r["status"] == "stopped"
    assert [pathlib.Path(f).read_bytes() for f in files] == before
    # The stopped run's records stand under the partial name; the sequence is still read whole.
    assert pathlib.Path(first["template"] + ".partial.txt").exists()
    assert len(kalvira.read_invariants(first["invariants"])) > 0


def test_an_incomplete_sequence_is_refused(tmp_path):
    def stop(line):
        return True

    r = kalvira.generate(transformation="affine", edges=4, template=str(tmp_path) + "/", progress=stop)
    assert r["status"] == "stopped"
    with pytest.raises(RuntimeError, match="is incomplete: its generation did not finish"):
        kalvira.reduce(transformation="affine", edges=4, template=str(tmp_path) + "/")
    with pytest.raises(RuntimeError, match="is incomplete"):
        kalvira.read_invariants(r["template"] + ".partial.txt")


def test_arguments_are_checked_like_the_command_line(rotation_set, tmp_path):
    folder = str(tmp_path) + "/"
    # An empty batch of moment tables gives no rows (it once divided by the batch size).
    empty = kalvira.evaluate(rotation_set, np.ones((0, rotation_set.order + 1, rotation_set.order + 1)),
                             moments=True)
    assert empty.shape == (0, len(rotation_set))
    # Tolerances: finite and 0 or more, as --tolerance-svd and --tolerance-rref take them.
    for bad in (float("nan"), -1.0, float("inf")):
        with pytest.raises(ValueError, match="tolerance_svd: .* is not a finite number of 0 or more"):
            kalvira.independent(edges=3, template=folder, tolerance_svd=bad)
        with pytest.raises(ValueError, match="tolerance_rref"):
            kalvira.independent(edges=3, template=folder, tolerance_rref=bad)
    # Wrong types are TypeError naming the argument, not RuntimeError "Unable to cast".
    for kwargs in ({"edges": "2"}, {"edges": 2.0}, {"edges": True}, {"template": 3},
                   {"moment_values": "yes"}, {"symmetric": "1,2"}):
        with pytest.raises(TypeError, match=next(iter(kwargs))):
            kalvira.generate(**{"template": folder, **kwargs})
    with pytest.raises(TypeError, match="tolerance_svd: expected a number"):
        kalvira.independent(edges=3, template=folder, tolerance_svd="small")
    with pytest.raises(ValueError, match="edges: 100000000000 is outside"):
        kalvira.generate(edges=10**11, template=folder)
    # Messages are the program's sentences, without the names of its routines.
    with pytest.raises(RuntimeError) as refused:
        kalvira.generate(contravariant_rank=1, result_contravariant_rank=2, template=folder)
    assert str(refused.value).startswith("The output contavariant rank 2 cannot be greater")
    with pytest.raises(ValueError) as zero:
        kalvira.evaluate(rotation_set, np.zeros((20, 20)))
    assert str(zero.value).startswith("The data have zero total mass")


def test_values_that_overflow_are_refused(rotation_set):
    with pytest.raises(ValueError, match="beyond the range of floating-point numbers"):
        kalvira.evaluate(rotation_set, np.full((8, 8), 1e300))
    with pytest.raises(ValueError, match="array n. 2: .*beyond the range"):
        kalvira.evaluate(rotation_set, [np.ones((8, 8)), np.full((8, 8), 1e300)])
    tables = np.stack([kalvira.moments(np.ones((8, 8)), rotation_set.order)] * 2)
    tables[1, 2, 0] = np.inf
    with pytest.raises(ValueError, match="moment table n. 2"):
        kalvira.evaluate(rotation_set, tables, moments=True)
