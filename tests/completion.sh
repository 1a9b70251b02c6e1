#!/usr/bin/env bash
# The bash completion of k7q2tool, asked as bash asks it at a Tab, with the
# tool of the staged installation on the PATH.
#   completion.sh DIST_DIR COMPLETION_FILE
set -uo pipefail
dist=$(cd "$1" && pwd)
source "$2"
PATH="$dist:$PATH"
# compopt only works while bash itself completes; what it sets is not asked here.
compopt() { :; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/installation" "$work/records"
touch "$work/line3.jsonl"
cd "$work" || exit 1

failed=0
passed=0
# expect "WORDS TYPED" "WORD THAT MUST BE OFFERED" ["WORD THAT MUST NOT BE"]
expect() {
    local words=() reply
    read -r -a words <<<"$1"
    [[ $1 == *" " ]] && words+=("")
    COMP_WORDS=(k7q2tool "${words[@]}")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _k7q2tool
    reply=" ${COMPREPLY[*]} "
    if [[ -n $2 && $reply != *" $2 "* ]] || [[ -n ${3:-} && $reply == *" $3 "* ]]; then
        echo "FAIL: k7q2tool $1<TAB> offered:${reply}(wanted '$2'${3:+, not '$3'})"
        failed=$((failed + 1))
    else
        passed=$((passed + 1))
    fi
}

expect "up" upgrade
expect "help " exit-status
expect "--installation " installation upgrade
expect "--installation ins" installation
expect "-p ttyS0 up" upgrade
expect "--port /dev/null sc" scan
expect "--config x.ini up" upgrade
expect "report --since " "" line3.jsonl
expect "report " line3.jsonl
expect "upgrade --rec" --record
expect "upgrade --record li" line3.jsonl

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
