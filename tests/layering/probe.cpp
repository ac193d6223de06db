// SPDX-License-Identifier: MIT
// One header, as a file of the room under test would include it: the build defines which.
#include PROBE_HEADER
