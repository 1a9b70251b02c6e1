#!/usr/bin/env bash
# The staged installation folder holds what an installation holds, and none
# of the build's own files.
#   staged_folder.sh DIST_DIR
set -uo pipefail
cd "$1" || exit 1
failed=0
passed=0
for leftover in Makefile CMakeFiles cmake_install.cmake CTestTestfile.cmake make_sample_images *_autogen; do
    if [ -e "$leftover" ]; then
        echo "FAIL: the staged folder holds the build's $leftover"
        failed=$((failed + 1))
    else
        passed=$((passed + 1))
    fi
done
for shipped in K7Q2_upgrader k7q2tool k7q2-boxsim ini/K7Q2A_upgrader.ini internal_upg keys schema/failure.schema.json; do
    if [ ! -e "$shipped" ]; then
        echo "FAIL: the staged folder lacks $shipped"
        failed=$((failed + 1))
    else
        passed=$((passed + 1))
    fi
done
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
