"""`kalvira show --plain` prints formulas that Python and SymPy read: parsed by SymPy, every formula
equals the polynomial of its record in the invariant file."""
import os
import subprocess

import pytest

sympy = pytest.importorskip("sympy")
import sympy.parsing.sympy_parser  # noqa: E402

BINARY = os.environ.get("KALVIRA_BINARY", "kalvira")

# (options, inner dimension, contravariant rank, covariant rank): invariants of a few families, with
# coefficients -1 in front, powers, indexed moments and alternating signs; the last two are
# vector-valued (one equation per component, fillers of coefficient 0 left out) and of a field with a
# covariant index.
FAMILIES = [
    (["--edges", "4"], 2, 0, 0),
    (["--dimensionality", "3D", "--edges", "3"], 3, 0, 0),
    (["--transformation", "affine", "--edges", "4", "--min-order", "1"], 2, 0, 0),
    (["--contravariant-rank", "1", "--edges", "3"], 2, 1, 0),
    (["--transformation", "affine", "--contravariant-rank", "1", "--edges", "4"], 2, 1, 0),
    (["--contravariant-rank", "1", "--result-contravariant-rank", "1", "--edges", "3"], 2, 1, 0),
    (["--transformation", "affine", "--contravariant-rank", "1", "--covariant-rank", "1", "--edges", "3"],
     2, 1, 1),
]


def index_list(values):
    together = all(0 <= v < 10 for v in values)
    return ("" if together else "_").join(str(v) for v in values)


def records(path, dims, contra, co):
    """The records of an invariant file: per record a list of terms (coefficient, factor entries)."""
    lines = [line.split() for line in open(path).read().splitlines()]
    out, i = [], 0
    while i < len(lines):
        numbers = lines[i]
        i += 1
        if len(numbers) < 3:
            continue
        header = [int(v) for v in numbers]
        terms, factors = header[1], header[2]
        if len(header) >= 6:
            dims, contra, co = header[3], header[4], header[5]
        width = dims + contra + co
        record = []
        for _ in range(terms):
            values = [int(float(v)) for v in lines[i]]
            i += 1
            assert len(values) == 1 + factors * width
            record.append((values[0], [values[1 + k * width:1 + (k + 1) * width] for k in range(factors)]))
        out.append((record, dims, contra, co))
    return out


def polynomial(record, dims, contra, co):
    total = sympy.Integer(0)
    for coef, factors in record:
        term = sympy.Integer(coef)
        for f in factors:
            name = "m" + index_list(f[:dims])
            if contra:
                name += "_" + index_list(f[dims:dims + contra])
            if co:
                name += "_" + index_list(f[dims + contra:])
            term *= sympy.Symbol(name)
        total += term
    return total


@pytest.mark.parametrize("options,dims,contra,co", FAMILIES)
def test_plain_formulas_are_the_files_polynomials(tmp_path, options, dims, contra, co):
    at = options.index("--edges")
    edges, family = int(options[at + 1]), options[:at] + options[at + 2:]

    def run(*args):
        done = subprocess.run([BINARY, *args, *family, "-q"], cwd=tmp_path, capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        return done.stdout

    run("generate", "--edges", "1")
    for n in range(1, edges):
        run("add-edge", "--edges", str(n))
    shown = run("show", "--plain", "--latex-source", "all", "--edges", str(edges))
    equations = [line.strip() for line in shown.splitlines() if line.startswith("  ")]
    path = shown.splitlines()[-1].split(" in ", 1)[1]
    expected = records(path, dims, contra, co)
    # The equations of each invariant: "I_3 = ..." for a scalar, "P_3_1 = ...", "P_3_2 = ..." for the
    # components of a tensor-valued one.
    by_invariant = {}
    for equation in equations:
        name = equation.split(" = ")[0].split("_")
        by_invariant.setdefault(int(name[1]), []).append(equation)
    assert sorted(by_invariant) == list(range(1, len(expected) + 1)) and expected
    transformations = sympy.parsing.sympy_parser.standard_transformations  # "^" is not a power here
    for k, (record, d, c, v) in enumerate(expected, start=1):
        components = by_invariant[k]
        per_component = len(record) // len(components)
        assert per_component * len(components) == len(record)
        for j, equation in enumerate(components):
            name, formula = equation.split(" = ")
            if len(components) > 1:
                assert name.endswith("_%d_%d" % (k, j + 1)), equation
            part = record[j * per_component:(j + 1) * per_component]
            parsed = sympy.parsing.sympy_parser.parse_expr(formula, transformations=transformations)
            assert sympy.expand(parsed - polynomial(part, d, c, v)) == 0, equation
            compile(equation, "<show --plain>", "exec")  # a Python statement as it stands
