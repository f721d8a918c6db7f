"""The module's own API beside the commands: its version, the whole pipeline, sets generated on
demand into a cache (with a lock between processes), evaluation of a set in one call, the magnitude
normalisation and the invariants that are zero on central moments."""
import os
import pathlib
import re
import subprocess
import sys
import warnings

import numpy as np
import pytest

import kalvira


def image():
    rng = np.random.default_rng(5)
    a = np.zeros((40, 50))
    a[5:30, 8:45] = rng.random((25, 37)) + 0.5
    return a


def test_version():
    assert re.fullmatch(r"\d+\.\d+(\.\d+)?", kalvira.__version__)


def test_pipeline_runs_every_stage_with_readable_progress(tmp_path):
    lines = []
    r = kalvira.pipeline(transformation="affine", edges=4, template=str(tmp_path) + "/", tests=2,
                         progress=lines.append)
    assert r["status"] == "done"
    assert pathlib.Path(r["invariants"]).name == "afinv4indep.txt"
    assert pathlib.Path(r["document"]).exists() and pathlib.Path(r["pictures"]).is_dir()
    assert lines[0] == "[1/8] generate with 1 edge"
    assert "[8/8] draw graphs" in lines
    # The generation's raw node numbers ("1 1 ") come as a sentence.
    assert any(line.startswith("Generating: graph ") for line in lines)
    assert not any(re.fullmatch(r"[\d ]+", line) for line in lines)


def cached_set_in_process(cache):
    code = ("import kalvira; s = kalvira.invariant_set(transformation='affine', edges=4, "
            "source='independent'); print(' '.join(s.names)); print(s.file)")
    env = dict(os.environ, XDG_CACHE_HOME=str(cache))
    return subprocess.Popen([sys.executable, "-c", code], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


def test_invariant_set_is_generated_once_into_the_cache(tmp_path, monkeypatch):
    cache = tmp_path / "cache"
    # Two processes ask for the same set at once: one generates it, the other waits and reads it.
    first, second = cached_set_in_process(cache), cached_set_in_process(cache)
    outputs = [p.communicate(timeout=300) for p in (first, second)]
    assert [p.returncode for p in (first, second)] == [0, 0], outputs
    assert outputs[0][0] == outputs[1][0]
    names, file = outputs[0][0].splitlines()
    assert file.startswith(str(cache / "kalvira") + "/")
    statistics = pathlib.Path(file.replace("indep.txt", "_statistics.txt")).read_text()
    assert statistics.count("Removing of dependent invariants") == 1

    monkeypatch.setenv("XDG_CACHE_HOME", str(cache))
    before = os.stat(file).st_mtime_ns
    s = kalvira.invariant_set(transformation="affine", edges=4, source="independent")
    assert os.stat(file).st_mtime_ns == before and " ".join(s.names) == names
    # The set's own evaluate: one array, or a list of arrays, in one call.
    one = s.evaluate(image(), normalize=True)
    both = s.evaluate([image(), image().T], normalize=True)
    assert one.shape == (len(s),) and both.shape == (2, len(s))
    assert np.array_equal(both[0], one)
    np.testing.assert_allclose(both[1], one, rtol=1e-9)  # a transpose is an affine map
    assert np.array_equal(one, kalvira.evaluate(s, image(), normalize=True))

    with pytest.raises(ValueError):
        kalvira.invariant_set(transformation="affine", edges=4, source="reduced")
    with pytest.raises(TypeError):
        kalvira.invariant_set(transformation="affine", edges=4, template="elsewhere/")


def test_degree_root_brings_values_to_one_scale(tmp_path):
    r = kalvira.pipeline(transformation="affine", edges=4, template=str(tmp_path) + "/", tests=2)
    s = kalvira.read_invariants(r["invariants"])
    v = s.evaluate(image(), normalize=True)
    rooted = s.evaluate(image(), normalize=True, degree_root=True)
    degrees = np.array(s.degrees)
    np.testing.assert_allclose(rooted, np.sign(v) * np.abs(v) ** (1.0 / degrees), rtol=1e-12)
    assert np.ptp(np.log10(np.abs(rooted))) < np.ptp(np.log10(np.abs(v)))
    tables = kalvira.moments(image(), order=s.order)
    np.testing.assert_allclose(s.evaluate(tables, normalize=True, moments=True, degree_root=True), rooted,
                               rtol=1e-9)


def test_invariants_zero_on_central_moments_are_named_and_can_be_left_out(tmp_path):
    r = kalvira.generate(transformation="affine", edges=1, min_order=1, template=str(tmp_path) + "/")
    for edges in (1, 2, 3):
        r = kalvira.add_edge(transformation="affine", edges=edges, min_order=1, template=r["template"])
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        s = kalvira.read_invariants(r["invariants"])
    assert s.central_zero and any("first-order moment" in str(w.message) for w in caught)
    values = dict(zip(s.names, s.evaluate(image())))
    scale = max(abs(values[n]) for n in s.names if n not in s.central_zero)
    assert all(abs(values[n]) < 1e-9 * scale for n in s.central_zero)
    kept = kalvira.read_invariants(r["invariants"], omit_central_zero=True)
    assert kept.names == [n for n in s.names if n not in s.central_zero] and not kept.central_zero


@pytest.mark.parametrize("command", ["generate", "independent"])
def test_number_keywords_take_the_command_line_ranges(command, tmp_path):
    """Every whole-number option that the command line shows as "N (lo..hi, ...)" and that Python
    takes as a keyword has the same range: lo and hi are taken, lo - 1 and hi + 1 refused. A keyword
    that follows the number stops the call before any work."""
    binary = os.environ.get("KALVIRA_BINARY", "kalvira")
    help_text = subprocess.run([binary, command, "--help"], capture_output=True, text=True,
                               check=True).stdout
    ranges = re.findall(r"--([a-z-]+) N \((-?\d+)\.\.(-?\d+),", help_text)
    assert len(ranges) >= 6, help_text
    run = getattr(kalvira, command)
    taken = 0
    for option, low, high in ranges:
        keyword, low, high = option.replace("-", "_"), int(low), int(high)
        for value in (low, high):
            with pytest.raises(TypeError) as stopped:
                run(**{keyword: value, "no_such_keyword": 1, "template": str(tmp_path) + "/"})
            if f"'{keyword}'" in str(stopped.value):
                break  # Python has no such keyword
            assert "'no_such_keyword'" in str(stopped.value), (keyword, value)
        else:
            taken += 1
            for value in (low - 1, high + 1):
                with pytest.raises(ValueError, match=f"{keyword}: {value} is outside {low} to {high}"):
                    run(**{keyword: value, "template": str(tmp_path) + "/"})
    assert taken >= 6
