# wait_for WHAT SECONDS COMMAND...: checks COMMAND ten times a second until it
# succeeds; after SECONDS says what did not appear and fails.
wait_for() {
    local what=$1 seconds=$2
    shift 2
    local tries=$((seconds * 10))
    until "$@"; do
        tries=$((tries - 1))
        if [ "$tries" -le 0 ]; then
            echo "$what did not come up within $seconds s" >&2
            return 1
        fi
        sleep 0.1
    done
}
