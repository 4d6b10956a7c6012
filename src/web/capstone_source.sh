#!/usr/bin/env bash
# Fetches Debian's source package of Capstone into DIR and unpacks it there,
# without touching the system's apt setup:
#   src/web/capstone_source.sh DIR
# The deb-src entries are derived from the system's own Debian entries (same
# mirrors, suites and keyring) into a private apt state under DIR. apt checks
# the signed Release file against Debian's archive keyring and every file it
# downloads (the .dsc and the tarballs) against the hashes that file covers;
# a mismatch fails the fetch. The version is the one of the installed
# libcapstone-dev, so the page decodes as the native build does.
set -euo pipefail
dir="$(realpath -m "$1")"
apt_dir="$dir/apt"
codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/sources.list.d" "$apt_dir/cache/archives/partial"

# deb822 stanzas of the Debian archive (those for this release signed by
# Debian's keyring), as deb-src.
: >"$apt_dir/sources.list.d/debian-src.sources"
for file in /etc/apt/sources.list.d/*.sources; do
  [ -f "$file" ] || continue
  awk -v codename="$codename" '
    function flush() {
      if (stanza != "" && stanza ~ /debian-archive-keyring/ && stanza ~ ("Suites:[^\n]*" codename))
        printf "%s\n", stanza
      stanza = ""
    }
    /^[[:space:]]*$/ { flush(); next }
    /^Types:/ { $0 = "Types: deb-src" }
    { stanza = stanza $0 "\n" }
    END { flush() }
  ' "$file" >>"$apt_dir/sources.list.d/debian-src.sources"
done
# One-line entries for this release, as deb-src.
sed -n -E "s/^deb (.*[[:space:]]$codename([-/][^[:space:]]*)?[[:space:]].*)$/deb-src \\1/p" \
  /etc/apt/sources.list 2>/dev/null >"$apt_dir/sources.list" || true
if [ ! -s "$apt_dir/sources.list" ] && [ ! -s "$apt_dir/sources.list.d/debian-src.sources" ]; then
  echo "capstone_source.sh: no Debian $codename entry in the apt sources to derive deb-src from" >&2
  exit 1
fi

apt_options=(
  -o "Dir::Etc::SourceList=$apt_dir/sources.list"
  -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o "Debug::NoLocking=1"
)
apt-get "${apt_options[@]}" -q update
version="$(dpkg-query -W -f='${source:Version}' libcapstone-dev 2>/dev/null || true)"
cd "$dir"
apt-get "${apt_options[@]}" -q source --download-only "capstone${version:+=$version}"
dsc="$(ls capstone_*.dsc | head -n 1)"
rm -rf "$dir/capstone"
# dpkg-source also checks the .dsc's own signature when a Debian keyring is
# installed (debian-keyring); apt's hash chain above already binds it.
dpkg-source -x "$dsc" "$dir/capstone"
