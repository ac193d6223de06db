# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2025-2026 The KavorinLumex authors
#
# Run by CPack on the staged package: strips the program as Debian's dh_strip does, which also
# drops the compiler's .comment and .note sections that a plain strip keeps.
set(program "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/kavorinlumex")
execute_process(
    COMMAND "${CPACK_KAVORIN_STRIP}" --remove-section=.comment --remove-section=.note "${program}"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "could not strip ${program}")
endif()
