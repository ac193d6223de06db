# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2025-2026 The KavorinLumex authors
#
# The removal of an install from source: install_manifest.txt names the files an install laid
# down (without DESTDIR), install_folders.txt the place installed into, DESTDIR and the folders
# the install made, and uninstall.sh beside them removes both.
# Every install() here names its folder in the global property KAVORIN_INSTALL_FOLDERS.

# Writes the script that runs first in an install: it notes which of the install's folders, and
# of the folders above them, do not exist yet. A second install into the same place keeps what
# the first one noted.
function(kavorin_write_install_folders script)
    get_property(folders GLOBAL PROPERTY KAVORIN_INSTALL_FOLDERS)
    list(REMOVE_DUPLICATES folders)
    set(record ${PROJECT_BINARY_DIR}/install_folders.txt)
    file(CONFIGURE OUTPUT ${script} @ONLY CONTENT [=[
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
cmake_path(NORMAL_PATH root)
set(created)
if(EXISTS "@record@")
    file(STRINGS "@record@" noted)
    list(POP_FRONT noted noted_root noted_destdir)
    if(noted_root STREQUAL root)
        foreach(folder IN LISTS noted)
            if(IS_DIRECTORY "${folder}")
                list(APPEND created "${folder}")
            endif()
        endforeach()
    endif()
endif()
foreach(folder IN ITEMS @folders@)
    set(path "${root}/${folder}")
    cmake_path(NORMAL_PATH path)
    string(REGEX REPLACE "(.)/$" "\\1" path "${path}")
    while(NOT EXISTS "${path}")
        list(APPEND created "${path}")
        cmake_path(GET path PARENT_PATH path)
    endwhile()
endforeach()
list(REMOVE_DUPLICATES created)
# The deepest first, so that a folder is emptied before its parent is removed.
list(SORT created ORDER DESCENDING)
list(JOIN created "\n" lines)
file(WRITE "@record@" "${root}\nDESTDIR=$ENV{DESTDIR}\n${lines}\n")
]=])
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/uninstall.sh ${PROJECT_BINARY_DIR}/uninstall.sh COPYONLY)
    # Last of all: every file installed lies in a folder named above, or the removal would miss
    # the folders that its install made.
    install(CODE "set(kavorin_install_folders [[${folders}]])")
    install(CODE [=[
# The manifest names the files without DESTDIR.
set(root "${CMAKE_INSTALL_PREFIX}")
foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    cmake_path(GET file PARENT_PATH folder)
    cmake_path(RELATIVE_PATH folder BASE_DIRECTORY "${root}")
    list(FIND kavorin_install_folders "${folder}" known)
    if(known EQUAL -1)
        message(FATAL_ERROR "${file} is installed into a folder missing from KAVORIN_INSTALL_FOLDERS")
    endif()
endforeach()
]=])
endfunction()

# install() with one DESTINATION, noted for the removal.
function(kavorin_install)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" DESTINATION "")
    install(${ARGV})
    set_property(GLOBAL APPEND PROPERTY KAVORIN_INSTALL_FOLDERS ${arg_DESTINATION})
endfunction()
