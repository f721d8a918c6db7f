#!/usr/bin/env bash
# Installs a Debian package of Kalvira, runs the command and imports the module as installed, and
# removes it again, checking that nothing of it is left. Needs root (or sudo): `make package-test`.
set -euo pipefail
deb=$1
sudo=$([ "$(id -u)" = 0 ] || echo sudo)
if dpkg-query -W -f='${Status}' kalvira 2>/dev/null | grep -q "install ok installed"; then
  echo "a kalvira package is installed already; remove it first (dpkg -r kalvira)"; exit 1
fi
$sudo dpkg -i "$deb" >/dev/null || { $sudo apt-get install -y -f -qq >/dev/null; }
trap '$sudo dpkg -r kalvira >/dev/null 2>&1 || true' EXIT
files=$(dpkg -L kalvira)
version=$(/usr/bin/kalvira --version)
module=$(cd / && env -u PYTHONPATH /usr/bin/python3 -c 'import kalvira; print(kalvira.__version__, kalvira.__file__)')
echo "$files" | grep -q '^/usr/share/doc/kalvira/copyright$'
grep -q "MIT License" /usr/share/doc/kalvira/copyright
[ "$version" = "kalvira ${module%% *}" ] || { echo "versions differ: '$version', '$module'"; exit 1; }
$sudo dpkg -r kalvira >/dev/null
trap - EXIT
left=$(for f in $files; do [ -f "$f" ] && echo "$f"; done || true)
[ -z "$left" ] || { echo "left after removal: $left"; exit 1; }
! command -v kalvira >/dev/null || [ "$(command -v kalvira)" != /usr/bin/kalvira ]
echo "installed, ran ($version; module ${module#* }) and removed: $deb"
