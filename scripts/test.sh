#!/usr/bin/env bash
# Installs what the tests need, builds Tidepool three ways and runs every test:
# a release build, an AddressSanitizer + UndefinedBehaviorSanitizer build, and bounded
# libFuzzer runs. Each tier is configured in full whatever configured its folder before, and a
# tier that finds no test fails. Every tier runs even when an earlier one fails; the summary at
# the end names each tier's outcome and the tests this release cannot run, and the command
# fails if any tier did. Tiers named as arguments run instead: also core-sanitize (the Qt-free
# core under the sanitizers) and trixie (the release and core-sanitize tiers on Debian 13, in a
# root of its own, see test-on-trixie.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/configure.sh
all_tiers=(release sanitize core-sanitize fuzz trixie)
for tier in "$@"; do
    [[ " ${all_tiers[*]} " == *" $tier "* ]] || {
        echo "usage: test.sh [TIER...], each TIER one of: ${all_tiers[*]}" >&2
        exit 2
    }
done

bash scripts/install-deps.sh --tests
jobs=$(nproc)
# Most tests wait (for Xvfb, the buses, the hosts, the programs' own timeouts) more than they
# compute: on two CPUs the release tier's tests kept them 22 % busy at two at a time. So at least
# four run at once, and on a larger machine one per CPU, as they ran there before: twice as many
# desktops as CPUs is more load than the GNOME Shell tests' clicks were seen to hold under.
test_jobs=$((jobs > 4 ? jobs : 4))

# A tier is a function tier_NAME, run with errexit in a subshell of its own, listed in tiers.
tier_release() {
    configure_release_for_tests build/release
    cmake --build build/release -j "$jobs"
    ctest --test-dir build/release --output-on-failure --no-tests=error -j "$test_jobs"
}

tier_sanitize() {
    configure_sanitize_for_tests build/sanitize
    cmake --build build/sanitize -j "$jobs"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build/sanitize --output-on-failure --no-tests=error -j "$test_jobs"
}

tier_core-sanitize() {
    configure_core_sanitize_for_tests build/core-sanitize
    cmake --build build/core-sanitize -j "$jobs"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build/core-sanitize --output-on-failure --no-tests=error -j "$test_jobs"
}

tier_trixie() {
    bash scripts/test-on-trixie.sh release core-sanitize
}

tier_fuzz() {
    configure_fuzz_for_tests build/fuzz
    cmake --build build/fuzz -j "$jobs" --target fuzzers
    ctest --test-dir build/fuzz --output-on-failure --no-tests=error -j "$jobs"
}

if [ $# -gt 0 ]; then
    tiers=("$@")
else
    tiers=(release sanitize fuzz)
fi

# The Debian 13 root is made and its packages installed (network and disk more than CPU) while
# the tiers before it run, at the lowest CPU priority so that it takes what their builds and tests
# leave, in a process group of its own that ends with this command; its output is shown where the
# trixie tier starts, which waits for it. Where that failed, the tier makes the root itself.
trixie_preparation=
if [[ " ${tiers[*]} " == *" trixie "* ]] && [ "${tiers[0]}" != trixie ]; then
    trixie_preparation_log=$(mktemp)
    setsid nice -n 19 bash scripts/test-on-trixie.sh --prepare >"$trixie_preparation_log" 2>&1 &
    trixie_preparation=$!
    trap '[ -z "$trixie_preparation" ] || kill -- -"$trixie_preparation" 2>/dev/null
        rm -f "$trixie_preparation_log"' EXIT
fi
await_trixie_preparation() {
    [ -n "$trixie_preparation" ] || return 0
    wait "$trixie_preparation" || echo "test: making the Debian 13 root beforehand failed"
    cat "$trixie_preparation_log"
    trixie_preparation=
}

# The names and the end of the output of the tests that failed in a tier's build folder, when
# that tier's run wrote them (a build that failed leaves an earlier run's list), so that the end
# of a long log shows why.
failed_tests_of() {
    local folder=$1 started=$2 list log name
    list=$folder/Testing/Temporary/LastTestsFailed.log
    log=$folder/Testing/Temporary/LastTest.log
    [ -f "$list" ] && [ "$(stat -c %Y "$list")" -ge "$started" ] || return 0
    while IFS=: read -r _ name; do
        echo "test:   failed in $folder: $name"
        [ -f "$log" ] || continue
        awk -v name="$name" '
            $0 ~ "^[0-9]+/[0-9]+ Testing: " && $3 == name { found = 1; next }
            found && /^Output:$/ { getline; out = 1; next }
            out && /^<end of output>$/ { exit }
            out { print }' "$log" | tail -n 40 | sed 's/^/test:     /'
    done < <(head -n 10 "$list")
}

outcomes=()
failures=()
failed=0
for tier in "${tiers[@]}"; do
    echo "test: tier $tier: starting"
    started=$(date +%s)
    [ "$tier" != trixie ] || await_trixie_preparation
    # Not in a condition: there errexit would be ignored inside the subshell too.
    set +e
    (
        set -e
        "tier_$tier"
    )
    status=$?
    set -e
    if [ "$status" -eq 0 ]; then
        outcomes+=("$tier: passed")
    else
        outcomes+=("$tier: FAILED (status $status)")
        failed=1
        [ "$tier" = trixie ] || failures+=("$(failed_tests_of "build/$tier" "$started")")
    fi
    echo "test: tier ${outcomes[-1]}"
done

echo "test: summary"
printf 'test:   %s\n' "${outcomes[@]}"
for failure in "${failures[@]}"; do
    [ -z "$failure" ] || printf '%s\n' "$failure"
done
for package in $(bash scripts/install-deps.sh --left-out); do
    echo "test:   not run: the tests of $package, which this release's archive lacks"
done
exit "$failed"
