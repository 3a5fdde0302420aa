# Sourced by scripts/test-sanitized.sh: how AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer
# behave in every process the tests start. Expects $reports, the folder that receives the reports.
#
# Every report fails the run: the first report ends the process (so the test fails where the fault is), and
# AddressSanitizer's and LeakSanitizer's reports are also written to $reports/asan.<pid>, which the script checks
# after CTest. The files catch reports from processes whose output nobody reads: the web view helper writes to
# /dev/null, and a host may be torn down by its test script after the test has already decided.
# UndefinedBehaviorSanitizer (GCC 12's runtime) ignores log_path: its reports go to the process's own output.
sanitizers_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_prefix="$(cd "$sanitizers_dir/../.." && pwd)/"

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:check_initialization_order=1:strip_path_prefix=$source_prefix:log_path=$reports/asan"
export LSAN_OPTIONS="suppressions=$sanitizers_dir/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1:suppressions=$sanitizers_dir/ubsan.supp:strip_path_prefix=$source_prefix"
