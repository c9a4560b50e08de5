#!/usr/bin/env bash
# Runs the VST3 validator on the bundle and prints its whole output. Passes
# when every test passes except one: the plug-in's single program has an empty
# name by design, which "Scan Programs" of the general tests reports as a
# failure. Any other failure, and that one going missing, fails the run.
#
#   tests/validate-bundle.sh VALIDATOR BUNDLE [VALIDATOR OPTION...]   (e.g. -e)
set -uo pipefail

if [ $# -lt 2 ]; then
    echo "usage: $0 VALIDATOR BUNDLE [VALIDATOR OPTION...]" >&2
    exit 2
fi
validator=$1 bundle=$2
shift 2
[ -x "$validator" ] || { echo "FAIL: no validator executable at $validator" >&2; exit 1; }
[ -d "$bundle" ] || { echo "FAIL: no bundle at $bundle (build the VST3 target first)" >&2; exit 1; }

log=$(mktemp)
trap 'rm -f "$log"' EXIT

"$validator" "$@" "$bundle" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
echo

awk -v status="$status" '
    function fail(msg) { print "FAIL: " msg; bad = 1 }

    /^TestSuite : / { suite = substr($0, 13); suites[suite] = 1; next }
    /^\[Succeeded\]$/ { test = ""; next }
    /^\[XXXXXXX Failed\]$/ {
        marked++
        where = suite " > " test
        if (suite == "General Tests" && test ~ /^Scan Programs(: |$)/ && unnamed)
            expected++
        else
            others = others "\n    " where
        test = ""
        next
    }
    /^\[[^][]+\]$/ {
        # A test header: "[Name]", or "[Name: description]" when it has one.
        test = substr($0, 2, length($0) - 2)
        unnamed = 0
        next
    }
    /^ERROR: Programlist 000->Program 000: has no name!!!$/ { unnamed = 1 }
    /^Failed to (setup|teardown) test!$/ { broken = broken "\n    " suite " > " test ": " $0 }
    /^Result: [0-9]+ tests passed, [0-9]+ tests failed$/ { results++; passed = $2; failed = $5 }

    END {
        if (results != 1) {
            fail("the validator did not finish its tests (" results + 0 " result lines, exit status " status ")")
            exit 1
        }
        if (!("General Tests" in suites) || passed == 0)
            fail("the validator ran no general tests on the plug-in")
        if (broken != "")
            fail("tests that could not be set up or torn down:" broken)
        if (others != "")
            fail("unexpected failures:" others)
        if (failed != marked)
            fail(failed " failures counted but " marked " marked; look for \"Error:\" lines above")
        if (expected != 1)
            fail("\"General Tests > Scan Programs\" did not report the nameless program; " \
                 "the plug-in keeps one program with an empty name, so its absence means the " \
                 "validator did not check it")
        # The validator exits with -1 when any test failed; anything else is a crash.
        if (status != 255)
            fail("the validator exited with status " status " instead of 255")
        if (bad)
            exit 1
        print "OK: " passed " tests passed; the only failure is the expected nameless program"
    }
' "$log"
