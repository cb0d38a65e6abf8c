#!/usr/bin/env bash
# scripts/windows-deps on a cache whose libraries were built before it kept licence notices:
# it adds each notice from the cached source trees, builds nothing, and leaves a notice that is
# there alone. Needs the host's Qt and library -dev packages (their versions name the cache).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0 passed=0
ok() { passed=$((passed + 1)); }
fault() { echo "FAIL: $*"; failed=$((failed + 1)); }

for p in qt6-base-dev-tools libharfbuzz-dev libfreetype-dev libzip-dev libsqlite3-dev; do
  if ! dpkg-query -W "$p" >/dev/null 2>&1; then
    echo "windows_deps_notices_test: $p is not installed (bash scripts/setup installs it)"
    exit 1
  fi
done
upstream() { local v=${1#*:}; v=${v%-*}; echo "${v%%+*}"; }
src_of() { dpkg-query -W -f='${source:Package}=${source:Version}' "$1"; }
qt_deb=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
hb=$(src_of libharfbuzz-dev) ft=$(src_of libfreetype-dev) zip=$(src_of libzip-dev)
sq=$(src_of libsqlite3-dev)

# A cache as an earlier run left it: both prefixes complete, the source trees unpacked.
cache=$tmp/cache
qt=$cache/qt6-mingw-$(upstream "$qt_deb")
libs=$cache/mingw-libs-$(upstream "${hb#*=}")-$(upstream "${ft#*=}")-$(upstream "${zip#*=}")-$(upstream "${sq#*=}")
mkdir -p "$qt" "$libs" && touch "$qt/.complete" "$libs/.complete"
tree() {  # <source=version> <licence files...>
  local dir=$cache/src/${1/=/-} f; shift
  mkdir -p "$dir/debian"
  printf 'Files: *\nLicense: GPL-2\n /usr/share/common-licenses/GPL-2\n' >"$dir/debian/copyright"
  for f in "$@"; do mkdir -p "$dir/$(dirname "$f")" && echo "licence text of $dir/$f" >"$dir/$f"; done
}
tree "qt6-base=$qt_deb" LICENSES/LGPL-3.0-only.txt LICENSES/GPL-3.0-only.txt
tree "$ft" LICENSE.TXT docs/FTL.TXT
tree "$hb" COPYING
tree "$zip" LICENSE
tree "$sq" LICENSE.md
mkdir -p "$libs/licenses" && echo "kept as it is" >"$libs/licenses/harfbuzz.txt"

if out=$(QUIRELLE_WIN_CACHE=$cache bash "$root/scripts/windows-deps" 2>&1); then
  ok
else
  fault "windows-deps failed on a complete cache: $out"
fi
[[ $(printf '%s\n' "$out" | tail -2) == "$qt"$'\n'"$libs" ]] && ok \
  || fault "the prefixes were not printed last: $out"
[[ ! -e $cache/build && ! -e $cache/qt-build.log ]] && ok || fault "something was built"
for n in "$qt/licenses/qt.txt:LICENSES/LGPL-3.0-only.txt" "$qt/licenses/qt.txt:LICENSES/GPL-3.0-only.txt" \
         "$libs/licenses/freetype.txt:docs/FTL.TXT" "$libs/licenses/libzip.txt:debian/copyright" \
         "$libs/licenses/sqlite.txt:LICENSE.md" "$libs/licenses/sqlite.txt:GPL-2 (/usr/share"; do
  grep -q "^===== ${n#*:}" "${n%%:*}" 2>/dev/null && ok || fault "${n%%:*} lacks ${n#*:}"
done
[[ $(cat "$libs/licenses/harfbuzz.txt") == "kept as it is" ]] && ok \
  || fault "an existing notice was made again"

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
