# SPDX-License-Identifier: MIT
# Builds one probe of tests/layering and judges the result.
# cmake -DBUILD=<build folder> -DPROBE=<target> -DHEADER=<name> -DEXPECT=found|not-found -P build.cmake
# A header that must not be found fails the build with the compiler's own "not found" for that
# very name; any other failure is one of the probe, not a proof.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target ${PROBE}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
# GCC's words, or clang's.
string(FIND "${output}" "${HEADER}: No such file or directory" missing)
if(missing LESS 0)
    string(FIND "${output}" "'${HEADER}' file not found" missing)
endif()
if(EXPECT STREQUAL "found")
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${HEADER} should be found, and the probe did not build:\n${output}")
    endif()
elseif(EXPECT STREQUAL "not-found")
    if(result EQUAL 0)
        message(FATAL_ERROR "${HEADER} was found: the room sees a header that is not its own or below it")
    endif()
    if(missing LESS 0)
        message(FATAL_ERROR "the probe failed, but not for want of ${HEADER}:\n${output}")
    endif()
else()
    message(FATAL_ERROR "EXPECT is found or not-found, not '${EXPECT}'")
endif()
