#!/usr/bin/env bash
# Builds the Debian package and checks it as a packager would: lintian with no
# error and no warning, the AppStream metainfo and the desktop entry valid,
# and the man pages, the completion, the metainfo and the documentation folder
# in the package. Skipped, with a message saying why, when a tool it needs is
# missing.
#   scripts/check-deb.sh [BUILD_FOLDER]       (default: build-deb)
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in cpack dpkg-deb dpkg-buildflags lintian appstreamcli desktop-file-validate help2man; do
    if ! command -v "$tool" >/dev/null; then
        echo "The package check is skipped: $tool is not installed (scripts/packages.sh, K7_DEB_PACKAGES)." >&2
        exit 0
    fi
done

deb=$(scripts/make-deb.sh "${1:-build-deb}" | tail -n 1)
failed=0
fail() { echo "package check: $*" >&2; failed=1; }

report=$(lintian --display-info --pedantic "$deb" 2>&1 || true)
errors=$(grep -c '^E: ' <<<"$report" || true)
warnings=$(grep -c '^W: ' <<<"$report" || true)
echo "lintian on $(basename "$deb"): $errors errors, $warnings warnings" >&2
grep -E '^[IP]: ' <<<"$report" | sed 's/^/  /' >&2 || true
[ "$errors" = 0 ] && [ "$warnings" = 0 ] || { grep -E '^[EW]: ' <<<"$report" >&2; fail "lintian is not clean"; }

contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for path in ./usr/bin/k7q2-upgrader ./usr/bin/k7q2tool ./usr/bin/k7q2-boxsim \
    ./usr/share/man/man1/k7q2-upgrader.1.gz ./usr/share/man/man1/k7q2tool.1.gz ./usr/share/man/man1/k7q2-boxsim.1.gz \
    ./usr/share/bash-completion/completions/k7q2tool ./usr/share/metainfo/example.k7q2.upgrader.metainfo.xml \
    ./usr/share/applications/k7q2-upgrader.desktop \
    ./usr/share/doc/k7q2-upgrader/copyright ./usr/share/doc/k7q2-upgrader/changelog.gz \
    ./usr/share/doc/k7q2-upgrader/README.md; do
    grep -qxF "$path" <<<"$contents" || fail "$path is not in the package"
done

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
appstreamcli validate --no-net "$unpacked/usr/share/metainfo/example.k7q2.upgrader.metainfo.xml" >&2 \
    || fail "appstreamcli validate failed"
desktop-file-validate "$unpacked/usr/share/applications/k7q2-upgrader.desktop" >&2 \
    || fail "desktop-file-validate failed"

[ "$failed" = 0 ] && echo "package check: $(basename "$deb") is clean" >&2
exit "$failed"
