"""The block runner itself: a failing block fails the run, no-run and text blocks are left alone,
blocks share their folder, and a block without an info string or an indented block is refused."""
import pathlib
import subprocess
import sys

RUNNER = pathlib.Path(__file__).with_name("run_blocks.py")


def run(tmp_path, text):
    doc = tmp_path / "doc.md"
    doc.write_text(text)
    r = subprocess.run([sys.executable, str(RUNNER), str(doc)], capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


def test_blocks_run_in_order_in_one_folder(tmp_path):
    code, out = run(tmp_path, "```sh\necho 7 > n.txt\n```\n\n```python\nassert open('n.txt').read() == '7\\n'\n```\n"
                              "\n```text\nnot a command\n```\n\n```sh no-run\nexit 1\n```\n")
    assert code == 0, out
    assert "2 blocks ran, 1 not run, 0 failed" in out


def test_a_failing_block_fails_the_run_and_is_shown(tmp_path):
    code, out = run(tmp_path, "# t\n\n```sh\ntrue\n```\n\n```sh\nfalse | cat\n```\n")
    assert code == 1
    assert "doc.md:7: sh block FAILED" in out and "1 failed" in out


def test_a_python_error_fails_the_run(tmp_path):
    code, out = run(tmp_path, "```python\nraise ValueError('shown')\n```\n")
    assert code == 1 and "ValueError: shown" in out


def test_unmarked_blocks_are_refused(tmp_path):
    code, out = run(tmp_path, "Text.\n\n    kalvira generate\n\n```\nkalvira show\n```\n\n- a list\n\n    continued item\n")
    assert code == 1
    assert "doc.md:3: an indented code block" in out
    assert "doc.md:5: a code block without an info string" in out
    assert "doc.md:11" not in out


def test_an_output_block_is_compared_with_what_the_block_before_printed(tmp_path):
    code, out = run(tmp_path, "```sh\nprintf 'a  \\nb\\n'\n```\n\n```text output\na\nb\n```\n")
    assert code == 0, out
    code, out = run(tmp_path, "```sh\necho 3\n```\n\n```text output\n4\n```\n")
    assert code == 1 and "doc.md:5: output block DIFFERS" in out
