# Sanitizer settings shared by scripts/test.sh and scripts/fuzz.sh; sourced,
# with `root` set to the checkout. The suppressions match only libraries
# outside this tree (see the files).
# Allocation stacks by frame pointers: the full unwinder took most of the time
# of a busy test. Programs on Qt get full traces appended (by CTest, and by
# fuzz.sh): their suppressions name frames inside Qt, which has no frame
# pointers.
export ASAN_OPTIONS="fast_unwind_on_malloc=1:detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="suppressions=$root/scripts/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
