# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2025-2026 The KavorinLumex authors
#
# Run by CPack on the staged package, before CPack moves the program's debugging information into
# the -dbgsym package and strips it: drops the compiler's .comment and .note sections, as Debian's
# dh_strip does and a plain strip does not.
set(program "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/kavorinlumex")
execute_process(
    COMMAND "${CPACK_KAVORIN_OBJCOPY}" --remove-section=.comment --remove-section=.note "${program}"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "could not strip ${program}")
endif()
