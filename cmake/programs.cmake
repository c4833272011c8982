# Reads the table of programs (variants/programs.txt) and sets, for the rest of the build:
#   FACETLAB_ARCHITECTURE        the target's architecture as the table's arch column names it,
#                                x86 or aarch64: the rows built are that architecture's
#   FACETLAB_PROGRAMS            the programs' names, best first
#   FACETLAB_BASELINE_PROGRAM    the last row, the program every x86-64 processor runs
#   FACETLAB_FLAGS_<name>        its compiler flags
#   FACETLAB_INDEX_<name>        its row number
#   FACETLAB_FEATURES_<name>     the processor features its check asks for
#   FACETLAB_SETS_<name>         the instruction sets --version names
#   FACETLAB_ROTATION_<name>     its rotation form, A or B
#   FACETLAB_DEFINES_<name>      the definitions its sources are compiled with: the row number and
#                                one macro per variant point (variants/variant.h reads them)
#   FACETLAB_GENERATED_INCLUDE   the directory of the generated variants/program_rows.h
# and writes ${CMAKE_BINARY_DIR}/programs.tsv, the table for the test scripts and the bench tools:
# a line per row, those of the other architecture as comment lines that begin with #other (the
# image tests compare with those programs' recorded images, not their runs).
function(facetlab_read_programs table)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  file(STRINGS ${table} lines)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    set(architecture aarch64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
    set(architecture x86)
  else()
    message(FATAL_ERROR "${table} holds no programs for the processor ${CMAKE_SYSTEM_PROCESSOR} (x86 and aarch64 only)")
  endif()
  set(FACETLAB_ARCHITECTURE ${architecture} PARENT_SCOPE)
  set(other_programs)
  set(columns name flags features sets code rotation writes lanes float_lanes bump product_lanes block arch)
  list(LENGTH columns column_count)
  set(programs)
  set(rows_h "")
  set(tsv "# name\tfeatures\tsets\tcode\trotation\twrites\tlanes\tfloat_lanes\tbump\tblock\tarch\n")
  set(all_features)
  set(index 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*(#|$)")
      continue()
    endif()
    string(REPLACE "|" ";" fields "${line}")
    list(LENGTH fields count)
    if(NOT count EQUAL column_count)
      message(FATAL_ERROR "${table}: a row needs ${column_count} fields separated by |, this one has ${count}: ${line}")
    endif()
    set(k 0)
    foreach(column IN LISTS columns)
      list(GET fields ${k} value)
      string(STRIP "${value}" value)
      string(REGEX REPLACE "[ \t]+" " " value "${value}")
      set(${column} "${value}")
      math(EXPR k "${k} + 1")
    endforeach()
    # The example program's row counts only in a build that asks for it.
    if(name STREQUAL "example" AND NOT FACETLAB_EXAMPLE_PROGRAM)
      continue()
    endif()
    if(NOT arch MATCHES "^(x86|aarch64)$")
      message(FATAL_ERROR "${table}: row ${name}: arch is x86 or aarch64, not '${arch}'")
    endif()
    if(code STREQUAL "")
      set(code "-") # an empty field would vanish between two tabs in the scripts' read
    endif()
    if(NOT name MATCHES "^[a-z0-9]+$")
      message(FATAL_ERROR "${table}: a program's name is lower-case letters and digits: '${name}'")
    endif()
    if(NOT rotation MATCHES "^[AB]$" OR NOT writes MATCHES "^[a-z0-9]+$" OR NOT lanes MATCHES "^[0-9]+$"
       OR NOT float_lanes MATCHES "^[0-9]+$" OR NOT bump MATCHES "^(vector|scalar)$"
       OR NOT product_lanes MATCHES "^[0-9]+$" OR NOT block MATCHES "^[0-9]+x[0-9]+$")
      message(FATAL_ERROR "${table}: row ${name}: rotation is A or B, writes a word, lanes, float lanes, "
                          "product lanes numbers, bump vector or scalar, block rows x columns")
    endif()
    if(name IN_LIST programs OR name IN_LIST other_programs)
      message(FATAL_ERROR "${table}: program ${name} appears twice")
    endif()
    if(NOT arch STREQUAL architecture)
      list(APPEND other_programs ${name})
      string(APPEND tsv "#other\t${name}\t${features}\t${sets}\t${code}\t${rotation}\t${writes}\t${lanes}\t${float_lanes}\t${bump}\t${block}\t${arch}\n")
      continue()
    endif()
    # Every x86 row is built for 32-bit Windows too: the lane-masked programs as well, whose 32- and
    # 64-byte vectors keep to frames that realign themselves from the 4-byte-aligned stacks Windows
    # starts threads and callbacks on (CMakeLists.txt, tests/windows/stack_frames.sh), and whose
    # AVX-512 code makes do with the eight vector registers of 32-bit mode (zmm0 to zmm7; the
    # compiler spills what does not fit, to those realigned frames).
    list(APPEND programs ${name})
    separate_arguments(flag_list UNIX_COMMAND "${flags}")
    # Clang holds AVX-512F to imply FMA, and -mno-fma turns AVX-512 off again; its builds (the
    # fuzz targets) keep the FMA flag there. Contraction stays off (-ffp-contract=off), so no
    # fused operation is formed from the code, and the programs themselves are built with GCC.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND "-mavx512f" IN_LIST flag_list)
      list(REMOVE_ITEM flag_list -mno-fma)
    endif()
    set(FACETLAB_FLAGS_${name} ${flag_list} PARENT_SCOPE)
    set(FACETLAB_INDEX_${name} ${index} PARENT_SCOPE)
    string(TOUPPER "${writes}" writes_upper)
    string(REGEX REPLACE "x.*" "" block_rows "${block}")
    string(REGEX REPLACE ".*x" "" block_columns "${block}")
    set(bump_vector 0)
    if(bump STREQUAL "vector")
      set(bump_vector 1)
    endif()
    set(FACETLAB_DEFINES_${name}
      FACETLAB_PROGRAM_INDEX=${index} FACETLAB_ROTATION_FORM_${rotation}=1 FACETLAB_GROUP_WRITES_${writes_upper}=1
      FACETLAB_GROUP_LANES=${lanes} FACETLAB_FLOAT_DEPTH_LANES=${float_lanes}
      FACETLAB_VECTOR_BUMP_INDICES=${bump_vector} FACETLAB_PRODUCT_LANES=${product_lanes}
      FACETLAB_BLOCK_ROWS=${block_rows} FACETLAB_BLOCK_COLUMNS=${block_columns} PARENT_SCOPE)
    string(REPLACE " " ";" feature_list "${features}")
    set(FACETLAB_FEATURES_${name} ${feature_list} PARENT_SCOPE)
    set(FACETLAB_SETS_${name} "${sets}" PARENT_SCOPE)
    set(FACETLAB_ROTATION_${name} ${rotation} PARENT_SCOPE)
    foreach(feature IN LISTS feature_list)
      if(NOT feature IN_LIST all_features)
        list(APPEND all_features ${feature})
      endif()
    endforeach()
    string(APPEND rows_h
      "    ROW(${index}, \"${name}\", \"${sets}\", \"${features}\", '${rotation}', \"${writes}\", ${lanes}, "
      "${float_lanes}, ${bump_vector}, ${block_rows}, ${block_columns}) \\\n")
    string(APPEND tsv "${name}\t${features}\t${sets}\t${code}\t${rotation}\t${writes}\t${lanes}\t${float_lanes}\t${bump}\t${block}\t${arch}\n")
    math(EXPR index "${index} + 1")
  endforeach()
  if(index EQUAL 0)
    message(FATAL_ERROR "${table} holds no program for ${architecture}")
  endif()
  list(GET programs -1 baseline)
  set(features_h "")
  foreach(feature IN LISTS all_features)
    string(APPEND features_h " FEATURE(\"${feature}\")")
  endforeach()
  set(generated ${CMAKE_BINARY_DIR}/generated)
  file(CONFIGURE OUTPUT ${generated}/variants/program_rows.h CONTENT
"// Written by cmake/programs.cmake from variants/programs.txt; edit the table, not this file.
#pragma once

#define FACETLAB_PROGRAM_COUNT ${index}
// ROW(index, name, instruction sets, processor features, rotation form, group writes, group lanes,
//     float-depth lanes, vector bump indices, block rows, block columns), best first.
#define FACETLAB_PROGRAM_ROWS(ROW) \\
${rows_h}
// Every processor feature some row checks, each once.
#define FACETLAB_PROCESSOR_FEATURES(FEATURE)${features_h}
")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/programs.tsv CONTENT "${tsv}")
  set(FACETLAB_PROGRAMS ${programs} PARENT_SCOPE)
  set(FACETLAB_BASELINE_PROGRAM ${baseline} PARENT_SCOPE)
  set(FACETLAB_GENERATED_INCLUDE ${generated} PARENT_SCOPE)
endfunction()
