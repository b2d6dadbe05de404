# Sourced by the scripts that fetch Debian packages: where from (debian_mirror), and an apt-get of their own
# for one suite and architecture (debian_apt).
#
# DEBIAN_MIRROR, when set, is the archive (the URI of an apt source, e.g. http://HOST/debian). Otherwise
# it is the build machine's own: the first apt source of type deb, with the component main, for this
# machine's release (VERSION_CODENAME of /etc/os-release), from /etc/apt/sources.list,
# /etc/apt/sources.list.d/*.list (one-line form) or /etc/apt/sources.list.d/*.sources (deb822 form).
# Without either it fails, saying so: no archive is built in.
# APT_SOURCES_DIR (default /etc/apt) is where the sources are read from.

debian_mirror() {
  if [ -n "${DEBIAN_MIRROR:-}" ]; then
    echo "${DEBIAN_MIRROR%/}"
    return 0
  fi
  local dir=${APT_SOURCES_DIR:-/etc/apt} codename= uri= file
  codename=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release 2>/dev/null | tr -d '"' | head -n1)
  local one_line=() deb822=()
  [ -f "$dir/sources.list" ] && one_line+=("$dir/sources.list")
  for file in "$dir"/sources.list.d/*.list; do [ -f "$file" ] && one_line+=("$file"); done
  for file in "$dir"/sources.list.d/*.sources; do [ -f "$file" ] && deb822+=("$file"); done
  if ((${#one_line[@]})); then
    # deb [options] URI SUITE COMPONENT...
    uri=$(awk -v codename="$codename" '
      $1 == "deb" {
        i = 2
        if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
        suite = $(i + 1); main = 0
        for (j = i + 2; j <= NF; j++) if ($j == "main") main = 1
        if (main && (codename == "" || suite == codename)) { print $i; exit }
      }' "${one_line[@]}")
  fi
  if [ -z "$uri" ] && ((${#deb822[@]})); then
    # Stanzas of "Field: value" lines, separated by blank lines; each file ends one.
    uri=$(awk -v codename="$codename" '
      function has(list, word,   n, k, w) { n = split(list, w, /[ \t]+/); for (k = 1; k <= n; k++) if (w[k] == word) return 1; return 0 }
      function stanza_end() {
        if (has(f["types"], "deb") && has(f["components"], "main") && tolower(f["enabled"]) != "no" &&
            (codename == "" || has(f["suites"], codename)) && f["uris"] != "") {
          split(f["uris"], u, /[ \t]+/); print u[1]; found = 1; exit
        }
        delete f
      }
      FNR == 1 && NR > 1 { stanza_end() }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { stanza_end(); next }
      /^[A-Za-z-]+:/ { key = tolower(substr($0, 1, index($0, ":") - 1)); value = substr($0, index($0, ":") + 1)
                       gsub(/^[ \t]+|[ \t]+$/, "", value); f[key] = value }
      END { if (!found) stanza_end() }' "${deb822[@]}")
  fi
  if [ -z "$uri" ]; then
    echo "no Debian archive found: this machine's apt sources ($dir/sources.list, $dir/sources.list.d/) have" \
         "no deb source of ${codename:-its release} with the component main; set DEBIAN_MIRROR to the archive's URI" >&2
    return 1
  fi
  echo "${uri%/}"
}

# debian_apt FOLDER SUITE ARCH: sets APT_CONFIG to a configuration of apt-get's own in FOLDER, for SUITE's main
# component and the architecture ARCH, from the archive debian_mirror names, and fetches the suite's index;
# it fails, saying why, when that index cannot be fetched.
# None of the machine's sources, preferences or installed packages take part, and nothing is installed:
# `apt-get download NAME...` fetches packages by name, `apt-get install --download-only NAME...` them with
# everything they depend on, into FOLDER/archives.
debian_apt() {
  local dir=$1 suite=$2 arch=$3 mirror keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  mirror=$(debian_mirror) || return 1
  if [ ! -f "$keyring" ]; then
    echo "$keyring is missing (apt-get install debian-archive-keyring)" >&2
    return 1
  fi
  mkdir -p "$dir/lists/partial" "$dir/archives/partial" "$dir/preferences.d" "$dir/sources.list.d"
  : >"$dir/status"
  echo "deb [signed-by=$keyring] $mirror $suite main" >"$dir/sources.list"
  cat >"$dir/apt.conf" <<EOF
Dir::Etc::sourcelist "$dir/sources.list";
Dir::Etc::sourceparts "$dir/sources.list.d";
Dir::Etc::preferences "$dir/preferences";
Dir::Etc::preferencesparts "$dir/preferences.d";
Dir::State::lists "$dir/lists";
Dir::State::status "$dir/status";
Dir::Cache "$dir";
Dir::Cache::archives "$dir/archives";
APT::Architecture "$arch";
APT::Architectures { "$arch"; };
APT::Install-Recommends "false";
Acquire::Languages "none";
Debug::NoLocking "true";
EOF
  [ "$(id -u)" -ne 0 ] || echo 'APT::Sandbox::User "root";' >>"$dir/apt.conf"
  export APT_CONFIG=$dir/apt.conf
  echo "apt-get: $suite $arch from $mirror" >&2
  # apt-get update ends with status 0 when it cannot reach the archive, only warning that it keeps the
  # indexes it had (none, on a first run): a failed fetch is told by its lines, and by the index missing.
  local status=0 index
  apt-get -q update >"$dir/update.log" 2>&1 || status=$?
  index=$(find "$dir/lists" -maxdepth 1 -name "*_dists_${suite}_main_binary-${arch}_Packages*" | head -n1)
  if ((status != 0)) || [ -z "$index" ] || grep -q '^Err:\|^E: \|^W: Failed to fetch\|^W: Some index files failed' "$dir/update.log"; then
    echo "apt-get: cannot fetch the index of $suite main $arch from $mirror (apt-get update, status $status):" >&2
    grep '^Err:\|^  \|^[EW]: ' "$dir/update.log" | head -n 20 >&2 || cat "$dir/update.log" >&2
    return 1
  fi
}
