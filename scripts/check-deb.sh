#!/usr/bin/env bash
# Builds the Debian packages and checks them as a packager would: lintian with
# no error and no warning on every package and every debug-symbols package,
# the AppStream metainfo and the desktop entry valid, the man pages valid to
# groff, each package holding what it should, the command-line tool's package
# free of any GUI library, and the debug symbols of every program there.
# Skipped, with a message saying why, when a tool it needs is missing.
#   scripts/check-deb.sh [BUILD_FOLDER]       (default: build-deb)
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in cpack dpkg-deb dpkg-buildflags lintian appstreamcli desktop-file-validate man; do
    if ! command -v "$tool" >/dev/null; then
        echo "The package check is skipped: $tool is not installed (scripts/packages.sh, K7_DEB_PACKAGES)." >&2
        exit 0
    fi
done

build=${1:-build-deb}
scripts/make-deb.sh "$build" >/dev/null
failed=0
fail() { echo "package check: $*" >&2; failed=1; }

# package_file NAME [deb|ddeb]: the one file of that package in the build folder.
package_file() {
    local suffix=${2:-deb}
    local found=("$build"/"$1"_*."$suffix")
    [ -e "${found[0]}" ] && echo "${found[0]}"
}

lintian_clean() {
    local report errors warnings
    report=$(lintian --display-info --pedantic "$1" 2>&1 || true)
    errors=$(grep -c '^E: ' <<<"$report" || true)
    warnings=$(grep -c '^W: ' <<<"$report" || true)
    echo "lintian on $(basename "$1"): $errors errors, $warnings warnings" >&2
    grep -E '^[IP]: ' <<<"$report" | sed 's/^/  /' >&2 || true
    [ "$errors" = 0 ] && [ "$warnings" = 0 ] || { grep -E '^[EW]: ' <<<"$report" >&2; fail "lintian is not clean on $1"; }
}

# holds PACKAGE_FILE PATH...: every path is in the package.
holds() {
    local deb=$1 contents path
    shift
    contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
    for path in "$@"; do
        grep -qxF "$path" <<<"$contents" || fail "$path is not in $(basename "$deb")"
    done
}

tool=$(package_file k7q2tool) || fail "no k7q2tool package"
window=$(package_file k7q2-upgrader) || fail "no k7q2-upgrader package"
boxsim=$(package_file k7q2-boxsim) || fail "no k7q2-boxsim package"
[ "$failed" = 0 ] || exit 1

for package in k7q2tool k7q2-upgrader k7q2-boxsim; do
    deb=$(package_file "$package")
    lintian_clean "$deb"
    holds "$deb" "./usr/share/doc/$package/copyright" "./usr/share/doc/$package/changelog.gz" \
        "./usr/share/man/man1/$package.1.gz"
    if symbols=$(package_file "$package-dbgsym" ddeb); then
        lintian_clean "$symbols"
        grep -q '/usr/lib/debug/.build-id/.*\.debug$' <<<"$(dpkg-deb -c "$symbols")" \
            || fail "$(basename "$symbols") holds no debug symbols"
        grep -q ' /' <<<"$(dpkg-deb --ctrl-tarfile "$symbols" | tar -xO ./md5sums)" \
            && fail "$(basename "$symbols") lists an absolute path in its md5sums"
    else
        fail "no debug symbols package for $package"
    fi
done

holds "$tool" ./usr/bin/k7q2tool ./usr/share/bash-completion/completions/k7q2tool ./etc/k7q2-upgrader/K7Q2A_upgrader.ini \
    ./usr/share/k7q2-upgrader/ini/K7Q2A_upgrader.ini ./usr/share/k7q2-upgrader/schema/failure.schema.json \
    ./usr/share/doc/k7q2tool/README.md
holds "$window" ./usr/bin/k7q2-upgrader ./usr/share/applications/k7q2-upgrader.desktop \
    ./usr/share/metainfo/example.k7q2.upgrader.metainfo.xml
holds "$boxsim" ./usr/bin/k7q2-boxsim

# A line's headless server installs the tool without the X and GL stack.
tool_depends=$(dpkg-deb -f "$tool" Depends)
if grep -Eq 'libqt[56](gui|widgets)|libx|libgl|libegl' <<<"$tool_depends"; then
    fail "k7q2tool depends on GUI libraries: $tool_depends"
fi
dpkg-deb -f "$window" Depends | grep -q 'k7q2tool (= ' || fail "k7q2-upgrader does not depend on its k7q2tool"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
for deb in "$tool" "$window" "$boxsim"; do
    dpkg-deb -x "$deb" "$unpacked"
done
appstreamcli validate --no-net "$unpacked/usr/share/metainfo/example.k7q2.upgrader.metainfo.xml" >&2 \
    || fail "appstreamcli validate failed"
desktop-file-validate "$unpacked/usr/share/applications/k7q2-upgrader.desktop" >&2 \
    || fail "desktop-file-validate failed"
for page in "$unpacked"/usr/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
# Every picture and note the installed README links is installed beside it.
readme_dir="$unpacked/usr/share/doc/k7q2tool"
for link in $(grep -o '](docs/[^)#]*)' "$readme_dir/README.md" | sed 's/^](//; s/)$//' | sort -u); do
    [ -e "$readme_dir/$link" ] || fail "the installed README links $link, which is not installed"
done

# An administrator's edit of /etc/k7q2-upgrader survives an upgrade, as dpkg
# keeps a configuration file: the packages go into a private root, the file
# is edited, and a newer k7q2tool (this one under a higher version, with new
# shipped defaults in that file) is installed over it.
conffile=etc/k7q2-upgrader/K7Q2A_upgrader.ini
grep -qxF "/$conffile" <<<"$(dpkg-deb --ctrl-tarfile "$tool" | tar -xO ./conffiles)" \
    || fail "k7q2tool does not mark /$conffile as a configuration file"
root="$unpacked/root"
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status"
dpkg_root() { dpkg --root="$root" --log=/dev/null --force-depends --force-script-chrootless "$@" >/dev/null; }
dpkg_root -i "$tool" "$window" "$boxsim" || fail "the packages do not install"
sed -i 's/^;name=.*/name=edited-by-the-administrator/' "$root/$conffile"
newer="$unpacked/newer"
dpkg-deb -R "$tool" "$newer"
sed -i 's/^Version: .*/&+newer/' "$newer/DEBIAN/control"
echo "; a newer default" >>"$newer/$conffile"
(cd "$newer" && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | LC_ALL=C sort -z | xargs -0 md5sum) \
    >"$newer/DEBIAN/md5sums"
dpkg-deb --root-owner-group -b "$newer" "$unpacked/newer.deb" >/dev/null
dpkg_root --force-confold -i "$unpacked/newer.deb" || fail "the newer k7q2tool does not install"
grep -qx 'name=edited-by-the-administrator' "$root/$conffile" || fail "the upgrade lost the edit of /$conffile"
[ -e "$root/$conffile.dpkg-dist" ] || fail "the upgrade did not keep the newer defaults beside the edited file"

[ "$failed" = 0 ] && echo "package check: $(basename "$tool"), $(basename "$window") and $(basename "$boxsim") are clean" >&2
exit "$failed"
