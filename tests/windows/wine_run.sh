#!/bin/sh
# Runs a Windows test program under Wine for CTest. Its output goes through a file, not
# CTest's pipe: the services a Wine program starts outlive it and would hold the pipe open,
# so CTest would wait for ever after the program ended.
out=$(mktemp)
wine "$@" >"$out" 2>&1
status=$?
cat "$out"
rm -f "$out"
exit $status
