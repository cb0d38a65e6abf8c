#!/usr/bin/env bash
# packaging/windows-licenses: the check passes a folder whose every DLL has its notice and
# fails each way a notice can be wanting; a notice carries the texts its files only refer to.
set -uo pipefail
script=$(cd "$(dirname "$0")/../.." && pwd)/packaging/windows-licenses
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0 passed=0
ok() { passed=$((passed + 1)); }
fault() { echo "FAIL: $*"; failed=$((failed + 1)); }

# The folder a Windows user gets: every DLL name the table knows, each library's notice.
folder() {
  rm -rf "$tmp/bin" && mkdir -p "$tmp/bin/licenses" "$tmp/bin/platforms" "$tmp/bin/styles" \
    "$tmp/bin/imageformats"
  local f
  for f in Qt6Core.dll Qt6Widgets.dll platforms/qwindows.dll styles/qmodernwindowsstyle.dll \
           imageformats/qico.dll libharfbuzz-0.dll libfreetype.dll libzip.dll libsqlite3-0.dll \
           zlib1.dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll quirelle.exe; do
    echo binary >"$tmp/bin/$f"
  done
  for f in qt harfbuzz freetype libzip sqlite zlib gcc-runtime winpthread; do
    echo "licence of $f" >"$tmp/bin/licenses/$f.txt"
  done
}

# case <name> <expected exit: 0 or 1> <text the output must hold> <change to the folder...>
case_() {
  local name=$1 want=$2 text=$3; shift 3
  folder
  (cd "$tmp/bin" && eval "$*")
  local out rc=0
  out=$(bash "$script" check "$tmp/bin" 2>&1) || rc=$?
  if [[ $rc -ne $want ]]; then fault "$name: exit $rc, wanted $want: $out"
  elif [[ $out != *"$text"* ]]; then fault "$name: no '$text' in: $out"
  else ok; fi
}
case_ "every DLL has its notice" 0 "13 DLLs" true
case_ "a DLL of no known library" 1 "libfoo-1.dll belongs to no library" "echo x >libfoo-1.dll"
case_ "an unknown plugin folder" 1 "sqldrivers/qsqlite.dll belongs to no library" \
  "mkdir sqldrivers && echo x >sqldrivers/qsqlite.dll"
case_ "an empty notice" 1 "licenses/sqlite.txt is missing or empty" ": >licenses/sqlite.txt"
case_ "a missing notice" 1 "platforms/qwindows.dll (qt): licenses/qt.txt is missing" \
  "rm licenses/qt.txt"
case_ "no DLL at all" 1 "no DLL" "rm -f *.dll */*.dll"

# A notice: its title, each file, then a text the files only name, once, and not one already
# there under another name.
mkdir -p "$tmp/src/debian" "$tmp/src/docs"
printf 'Licence: see /usr/share/common-licenses/GPL-2.\nAlso /usr/share/common-licenses/GPL-2\n' \
  >"$tmp/src/debian/copyright"
cp /usr/share/common-licenses/GPL-2 "$tmp/src/docs/GPLv2.TXT"
printf 'See /usr/share/common-licenses/Apache-2.0 and /usr/share/common-licenses/None.\n' \
  >"$tmp/src/README"
out=$tmp/notice.txt
if bash "$script" notice "$out" "Example 1.0" "$tmp/src/README" "$tmp/src/debian/copyright"; then
  heads=$(grep -c '^===== ' "$out")
  [[ $(head -1 "$out") == "Example 1.0" ]] && ok || fault "notice: no title line"
  grep -q '^===== Apache-2.0 (/usr/share/common-licenses/Apache-2.0 on Debian)' "$out" \
    && grep -q '^===== GPL-2 ' "$out" && [[ $heads -eq 4 ]] \
    && ok || fault "notice: wanted README, copyright, Apache-2.0 and GPL-2 once each ($heads)"
else
  fault "notice failed"
fi
bash "$script" notice "$out" "Example" "$tmp/src/docs/GPLv2.TXT" "$tmp/src/debian/copyright"
[[ $(grep -c '^===== ' "$out") -eq 2 ]] && ok \
  || fault "notice: GPL-2 appended although docs/GPLv2.TXT is the same text"
if bash "$script" notice "$out" "Example" "$tmp/src/missing.txt" 2>/dev/null; then
  fault "notice: a missing licence file was taken"
else ok; fi

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
