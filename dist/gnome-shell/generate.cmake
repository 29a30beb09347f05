# Writes one build of the GNOME Shell extension from extension.source.js:
#   cmake -DBUILD=legacy|module -DSOURCE_DIR=<this folder> -DOUTPUT_DIR=<folder> -DUUID=<uuid> -P generate.cmake
# legacy: GNOME 43 and 44 (imports.gi, an init() function); module: GNOME 45 and later (ES modules,
# a default export). The source's "// @@" lines mark the parts; SHARED is in both.
cmake_minimum_required(VERSION 3.20)

if(BUILD STREQUAL "legacy")
    set(keep LEGACY-IMPORTS LEGACY-ENTRY)
    set(versions "\"43\", \"44\"")
elseif(BUILD STREQUAL "module")
    set(keep MODULE-IMPORTS MODULE-ENTRY)
    set(versions "\"45\", \"46\", \"47\", \"48\"")
else()
    message(FATAL_ERROR "BUILD must be legacy or module, not '${BUILD}'")
endif()
list(APPEND keep SHARED)

# Read whole and split at line ends; ';' and brackets would disturb CMake's lists, so they are
# stood in for meanwhile.
file(READ "${SOURCE_DIR}/extension.source.js" text)
string(REPLACE ";" "@SEMICOLON@" text "${text}")
string(REPLACE "[" "@OPEN@" text "${text}")
string(REPLACE "]" "@CLOSE@" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

set(part HEAD)
set(out "")
foreach(line IN LISTS lines)
    if(line MATCHES "^// @@([A-Z-]+)$")
        set(part ${CMAKE_MATCH_1})
        continue()
    endif()
    if(part STREQUAL "HEAD" OR part IN_LIST keep)
        string(APPEND out "${line}\n")
    endif()
endforeach()
string(REPLACE "@SEMICOLON@" ";" out "${out}")
string(REPLACE "@OPEN@" "[" out "${out}")
string(REPLACE "@CLOSE@" "]" out "${out}")
# The split leaves one line end too many after the file's last line.
string(REGEX REPLACE "\n+$" "\n" out "${out}")

file(MAKE_DIRECTORY "${OUTPUT_DIR}")
file(WRITE "${OUTPUT_DIR}/extension.js.new" "${out}")
file(COPY_FILE "${OUTPUT_DIR}/extension.js.new" "${OUTPUT_DIR}/extension.js" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT_DIR}/extension.js.new")
set(ZEMBRIX_EXTENSION_UUID "${UUID}")
set(SHELL_VERSIONS "${versions}")
configure_file("${SOURCE_DIR}/metadata.json.in" "${OUTPUT_DIR}/metadata.json" @ONLY)
