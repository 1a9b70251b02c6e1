#!/usr/bin/env bash
# Cross-builds the programs for 64-bit Windows and lays out the folder that
# ships them, then packs it as an installer and a zip:
#   build-windows/k7q2-upgrader/                     k7q2tool.exe, K7Q2_upgrader.exe,
#       the Qt and MinGW DLLs, platforms/, styles/, imageformats/, ini/ and the sample sets
#   build-windows/k7q2-upgrader-<version>-win64.exe  the installer
#   build-windows/k7q2-upgrader-<version>-win64.zip  the same folder, zipped
# It needs the Qt that scripts/windows/build-qt.sh builds and the libcrypto
# that scripts/windows/build-openssl.sh builds and the libpq that
# scripts/windows/build-libpq.sh builds (and builds them when missing).
# K7_WINDOWS_BUILD_DIR  the build folder (default build-windows)
# K7_JOBS               parallel compile jobs (default 2)
# K7_WINDOWS_SIGN_CERT  the maker's code-signing certificate (PEM, with its chain)
# K7_WINDOWS_SIGN_KEY   its private key (PEM); with both, every .exe and .dll
#                       shipped and the installer are signed with Authenticode
# K7_WINDOWS_SIGN_TIMESTAMP  a timestamp server's URL, so that the signatures
#                       outlive the certificate (optional)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
source scripts/windows/common.sh
scripts/install-deps.sh "${K7_WINDOWS_PACKAGES[@]}"
[ -f "$K7_WINDOWS_QT/$K7_WINDOWS_QT_STAMP" ] || scripts/windows/build-qt.sh >/dev/null
[ -f "$K7_WINDOWS_OPENSSL/$K7_WINDOWS_OPENSSL_STAMP" ] || scripts/windows/build-openssl.sh >/dev/null
[ -f "$K7_WINDOWS_LIBPQ/$K7_WINDOWS_LIBPQ_STAMP" ] || scripts/windows/build-libpq.sh >/dev/null

build=${K7_WINDOWS_BUILD_DIR:-build-windows}
mkdir -p "$build"
build=$(cd "$build" && pwd)
jobs=${K7_JOBS:-2}
folder=$build/k7q2-upgrader
version=$(sed -n 's/^project(K7Q2_upgrader VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# Debian's compiler answers "12-posix", others "12": the runtime folder is "12-posix".
gcc_version=$(x86_64-w64-mingw32-gcc-posix -dumpversion)
mingw_runtime=/usr/lib/gcc/x86_64-w64-mingw32/${gcc_version%-posix}-posix
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# The build runs a program it made (the sample images' writer) under Wine,
# which finds Qt's and MinGW's DLLs through WINEPATH.
use_wine_prefix "$build"
windows_path() { echo "Z:${1//\//\\}"; }
export WINEPATH="$(windows_path "$K7_WINDOWS_QT/bin");$(windows_path "$K7_WINDOWS_LIBPQ/lib");$(windows_path "$K7_WINDOWS_LIBPQ/bin");$(windows_path "$mingw_runtime");$(windows_path /usr/x86_64-w64-mingw32/lib)"

# pkg-config answers for Windows' libraries only, never with the machine's own.
export PKG_CONFIG_LIBDIR=$K7_WINDOWS_OPENSSL/lib/pkgconfig PKG_CONFIG_PATH=

started=$(date +%s)
cmake -S . -B "$build/programs" -DCMAKE_TOOLCHAIN_FILE="$root/scripts/windows/mingw-w64.cmake" \
    -DK7_WINDOWS_QT="$K7_WINDOWS_QT" -DK7_WINDOWS_OPENSSL="$K7_WINDOWS_OPENSSL" -DK7_WINDOWS_LIBPQ="$K7_WINDOWS_LIBPQ" -DK7_QT=5 -DCMAKE_BUILD_TYPE=Release \
    -DK7_BUILD_TESTS=OFF -DK7_BUILD_BENCHMARKS=OFF "${launcher[@]}" >/dev/null
cmake --build "$build/programs" -j"$jobs"

# The installation folder holds what the Linux installation holds: the
# programs, the shipped settings and upgrade configurations from the sources
# (the staged copies may carry a run's changes), the sample sets as the build
# made and signed them, and the key that checks them. The staging folder's
# build files and image writer stay behind.
rm -rf "$folder"
mkdir -p "$folder"
staged=$build/programs/dist
cp "$staged/k7q2tool.exe" "$staged/K7Q2_upgrader.exe" "$folder/"
(cd dist && find ini internal_upg internal_special_upg -name '*.ini' -exec cp --parents {} "$folder/" \;)
(cd "$staged" && find internal_upg internal_special_upg \
    \( -name '*.bin' -o -name manifest.json -o -name manifest.json.sig \) -exec cp --parents {} "$folder/" \;)
(cd "$staged" && cp --parents keys/k7q2-build-samples.pub "$folder/")

# What the programs load: Qt's libraries and plugins, and MinGW's runtime.
for library in Qt5Core Qt5Gui Qt5Widgets Qt5SerialPort; do
    cp "$K7_WINDOWS_QT/bin/$library.dll" "$folder/"
done
for plugins in platforms styles imageformats; do
    mkdir -p "$folder/$plugins"
    cp "$K7_WINDOWS_QT/plugins/$plugins"/*.dll "$folder/$plugins/"
done
cp "$mingw_runtime/libstdc++-6.dll" "$mingw_runtime/libgcc_s_seh-1.dll" \
    /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$folder/"
# PostgreSQL installs a DLL beside its import library.
cp "$(find "$K7_WINDOWS_LIBPQ" -name libpq.dll | head -n 1)" "$folder/"

# Authenticode through osslsigncode, SHA-256, when the maker gives its
# certificate and key; the key is read where the maker keeps it, never
# copied into the build folder.
sign_file() {
    [ -n "${K7_WINDOWS_SIGN_CERT:-}" ] || return 0
    local file=$1
    osslsigncode sign -certs "$K7_WINDOWS_SIGN_CERT" -key "$K7_WINDOWS_SIGN_KEY" -h sha256 \
        -n "K7Q2 upgrader" ${K7_WINDOWS_SIGN_TIMESTAMP:+-ts "$K7_WINDOWS_SIGN_TIMESTAMP"} \
        -in "$file" -out "$file.signed" >/dev/null
    mv -f "$file.signed" "$file"
}
if [ -n "${K7_WINDOWS_SIGN_CERT:-}${K7_WINDOWS_SIGN_KEY:-}" ]; then
    [ -f "${K7_WINDOWS_SIGN_CERT:-}" ] && [ -f "${K7_WINDOWS_SIGN_KEY:-}" ] || {
        echo "K7_WINDOWS_SIGN_CERT and K7_WINDOWS_SIGN_KEY must both name files" >&2
        exit 1
    }
    find "$folder" -type f \( -name '*.exe' -o -name '*.dll' \) -print0 |
        while IFS= read -r -d '' shipped; do sign_file "$shipped"; done
fi

cmake -S scripts/windows/package -B "$build/package" -DK7_FOLDER="$folder" -DK7_VERSION="$version" >/dev/null
(cd "$build/package" && cpack >/dev/null)
mv -f "$build/package/k7q2-upgrader-$version-win64.exe" "$build/package/k7q2-upgrader-$version-win64.zip" "$build/"
sign_file "$build/k7q2-upgrader-$version-win64.exe"
echo "Built in $(($(date +%s) - started)) s:" >&2
ls -1 "$folder" "$build/k7q2-upgrader-$version-win64.exe" "$build/k7q2-upgrader-$version-win64.zip"
