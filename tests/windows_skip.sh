#!/bin/sh
# A test file that cannot apply on Windows: CTest counts it as skipped, with the reason in its log.
#   windows_skip.sh FILE REASON
echo "$1 is not built for Windows: $2"
exit 77
