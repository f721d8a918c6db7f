#!/usr/bin/env bash
# `pip install .` of a clone into a fresh virtual environment (Debian's python3 with its packages,
# no network, no build isolation), then the module is imported from the environment. The build of
# SOURCE_DIR's BUILD_DIR is reused, so that only the module's link is repeated.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python=$(command -v python3)
# Without a pip of its own: Debian's pip, seen through the system site, installs into the environment.
"$python" -m venv --system-site-packages --without-pip "$work/venv"
# A copy of the clone (its tracked and new files, not its build folders), so that nothing is
# written into the sources.
mkdir -p "$work/clone"
(cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
   tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -xf - -C "$work/clone"
(cd "$work/clone" && env -u PYTHONPATH KALVIRA_BUILD_DIR="$build" \
   "$work/venv/bin/python" -m pip install --no-build-isolation --no-index --no-deps -q . >"$work/pip.log" 2>&1) ||
  { cat "$work/pip.log"; exit 1; }
out=$(cd "$work" && env -u PYTHONPATH "$work/venv/bin/python" -c \
  'import kalvira; print(kalvira.__version__); print(kalvira.__file__)')
version=$(sed -n 's/^project(kalvira VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ "$(echo "$out" | head -1)" = "$version" ] || { echo "version: $out, expected $version"; exit 1; }
case "$(echo "$out" | tail -1)" in
  "$work/venv/"*) ;;
  *) echo "not imported from the environment: $out"; exit 1 ;;
esac
"$work/venv/bin/python" -m pip show kalvira >"$work/show.txt"
grep -q "^License: MIT" "$work/show.txt" || { echo "no MIT licence in the metadata"; cat "$work/show.txt"; exit 1; }
ls "$work"/venv/lib/python3*/site-packages/kalvira-*.dist-info/LICENSE >/dev/null
"$work/venv/bin/python" -m pip uninstall -y -q kalvira
echo "pip install . into a virtual environment: kalvira $version"
