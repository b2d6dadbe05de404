#!/usr/bin/env bash
# Tests debian_mirror (debian-apt.sh) on apt source folders of both forms, each a small fixture, and that
# debian_apt fails, saying so, when the suite's index cannot be fetched (from archives on this machine that
# cannot serve it: no network is used).
#
#   tools/cross/debian-apt-test.sh
set -euo pipefail
# shellcheck source=debian-apt.sh
. "$(dirname "$0")/debian-apt.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/debian-apt-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
codename=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release | tr -d '"')
: "${codename:?this test needs VERSION_CODENAME in /etc/os-release}"

# name | file under the sources folder | its lines ("\n" between them) | DEBIAN_MIRROR | expected archive, or "fails"
cases=(
  "one-line source with options|sources.list|deb [arch=amd64 signed-by=/k.gpg] http://one.example/debian/ $codename main contrib||http://one.example/debian"
  "the security archive first|sources.list|deb http://sec.example/debian-security $codename-security main\ndeb http://main.example/debian $codename main||http://main.example/debian"
  "a source without main|sources.list.d/a.list|deb http://contrib.example/debian $codename contrib\n# deb http://comment.example/debian $codename main||fails"
  "deb822 stanzas|sources.list.d/debian.sources|Types: deb\nURIs: http://two.example/debian\nSuites: $codename $codename-updates\nComponents: main\nSigned-By: /k.gpg||http://two.example/debian"
  "a disabled stanza and another vendor's|sources.list.d/x.sources|Types: deb\nURIs: http://off.example/debian\nSuites: $codename\nComponents: main\nEnabled: no\n\nTypes: deb\nURIs: http://vendor.example/repo\nSuites: nodistro\nComponents: main\n\nTypes: deb-src deb\nURIs: http://on.example/debian/ http://spare.example/debian\nSuites: $codename\nComponents: contrib main||http://on.example/debian"
  "source lines only|sources.list|deb-src http://src.example/debian $codename main||fails"
  "DEBIAN_MIRROR over the sources|sources.list|deb http://main.example/debian $codename main|http://given.example/debian/|http://given.example/debian"
  "DEBIAN_MIRROR without sources|sources.list.d/none.list||http://given.example/debian|http://given.example/debian"
  "no sources at all|sources.list.d/none.list|||fails"
)
failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name file lines given expected <<<"$entry"
  dir=$work/case
  rm -rf "$dir"
  mkdir -p "$dir/sources.list.d"
  printf '%b\n' "$lines" >"$dir/$file"
  status=0
  got=$(APT_SOURCES_DIR=$dir DEBIAN_MIRROR=$given debian_mirror 2>"$work/err") || status=$?
  if [ "$expected" = fails ]; then
    if [ "$status" -ne 0 ] && [ -z "$got" ] && grep -q "set DEBIAN_MIRROR" "$work/err"; then
      echo "ok   $name: fails, saying so"
      continue
    fi
  elif [ "$status" -eq 0 ] && [ "$got" = "$expected" ]; then
    echo "ok   $name: $got"
    continue
  fi
  echo "FAIL $name: status $status, printed '$got', expected $expected"
  cat "$work/err"
  failures=$((failures + 1))
done

# apt-get update itself ends with status 0 when the archive cannot be reached.
# name | DEBIAN_MIRROR | what is in the apt folder before
fetches=(
  "an archive that cannot be reached|http://127.0.0.1:1/debian|"
  "an archive without the suite|file://$work/archive|mkdir -p $work/archive/dists"
  "an unreachable archive, an index of an earlier run kept|http://127.0.0.1:1/debian|mkdir -p \$apt/lists; echo 'Package: old' >\$apt/lists/127.0.0.1:1_debian_dists_bookworm_main_binary-armel_Packages"
)
for entry in "${fetches[@]}"; do
  IFS='|' read -r name given before <<<"$entry"
  apt=$work/apt
  rm -rf "$apt"
  eval "$before"
  status=0
  (DEBIAN_MIRROR=$given debian_apt "$apt" bookworm armel) 2>"$work/err" || status=$?
  if [ "$status" -ne 0 ] && grep -q "^apt-get: cannot fetch the index of bookworm main armel from $given" "$work/err"; then
    echo "ok   $name: fails, saying so"
  else
    echo "FAIL $name: status $status"
    cat "$work/err"
    failures=$((failures + 1))
  fi
done
echo "$((${#cases[@]} + ${#fetches[@]} - failures)) passed, $failures failed"
((failures == 0))
