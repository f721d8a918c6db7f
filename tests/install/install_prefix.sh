#!/usr/bin/env bash
# Installs a build as `make install` does, into ~/.local of a temporary home and into another
# prefix, and runs the installed command and module the way a shell and python3 find them.
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python=$(command -v python3)

# Default prefix: ~/.local. The shell finds ~/.local/bin on PATH, python3 its user site by itself.
home=$work/home
mkdir -p "$home"
HOME=$home cmake --install "$build" --prefix "$home/.local" >"$work/install.log"
test -x "$home/.local/bin/kalvira"
if [ -f "$build/src/ui/kalvira-gui" ]; then test -x "$home/.local/bin/kalvira-gui"; fi
test -f "$home/.local/share/doc/kalvira/LICENSE"
version=$(env -u PYTHONPATH HOME="$home" PATH="$home/.local/bin:/usr/bin:/bin" kalvira --version)
module=$(cd "$work" && env -u PYTHONPATH HOME="$home" "$python" -c \
  'import kalvira; print(kalvira.__version__, kalvira.__file__)')
case "$module" in
  *"$home/.local/lib/"*) ;;
  *) echo "the module was not imported from the installed folder: $module"; exit 1 ;;
esac
[ "$version" = "kalvira ${module%% *}" ] || { echo "versions differ: '$version' and '$module'"; exit 1; }

# Another prefix: the module goes below it and the installation says what to put on PYTHONPATH.
prefix=$work/opt
cmake --install "$build" --prefix "$prefix" >/dev/null
hint=$("$python" "$(dirname "$0")/../../scripts/python-site.py" --check "$prefix")
folder=$("$python" "$(dirname "$0")/../../scripts/python-site.py" "$prefix")
echo "$hint" | grep -q "PYTHONPATH=\"$folder\"" || { echo "no PYTHONPATH hint: $hint"; exit 1; }
(cd "$work" && env PYTHONPATH="$folder" HOME="$home" "$python" -c 'import kalvira; kalvira.__version__')
"$prefix/bin/kalvira" --version >/dev/null
echo "installed and ran: $version; module $module"
