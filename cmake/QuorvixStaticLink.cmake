# Static linking of a program against the libraries it would otherwise load
# at every start (libxml2 with ICU, zlib and lzma; PCRE2; the C++ runtime):
# fewer shared objects for the dynamic linker to map and relocate.
#
#   quorvix_link_static(<executable>)
#     Links the archives into <executable> and drops the shared copies
#     (--as-needed). The program exports every symbol the shared libxml2
#     exports, so that a module it loads (the signature module, and the
#     xmlsec and xslt libraries under it) binds to the program's libxml2 and
#     works on the program's documents. When an archive is missing, the
#     program stays dynamic and a message says why.

function(quorvix_link_static target)
  if(QUORVIX_SANITIZE OR QUORVIX_TSAN OR QUORVIX_FUZZ)
    message(STATUS "${target}: linked dynamically (sanitizer or fuzzing build)")
    return()
  endif()
  # Every archive, in link order: libxml2 and what it needs, then PCRE2.
  set(names ${LIBXML2_STATIC_LIBRARIES} ${PCRE2_STATIC_LIBRARIES})
  list(REMOVE_ITEM names m)
  list(REMOVE_DUPLICATES names)
  set(archives)
  foreach(name IN LISTS names)
    find_library(QUORVIX_STATIC_${name} NAMES lib${name}.a
                 HINTS ${LIBXML2_STATIC_LIBRARY_DIRS} ${PCRE2_STATIC_LIBRARY_DIRS} NO_CACHE)
    if(NOT QUORVIX_STATIC_${name})
      message(STATUS "${target}: linked dynamically (no static archive lib${name}.a)")
      return()
    endif()
    list(APPEND archives ${QUORVIX_STATIC_${name}})
  endforeach()
  list(GET LIBXML2_LINK_LIBRARIES 0 shared_xml2)
  if(NOT CMAKE_NM OR NOT EXISTS "${shared_xml2}")
    message(STATUS "${target}: linked dynamically (cannot list the symbols of ${shared_xml2})")
    return()
  endif()
  execute_process(COMMAND ${CMAKE_NM} -D --defined-only "${shared_xml2}"
                  OUTPUT_VARIABLE listing RESULT_VARIABLE nm_result ERROR_QUIET)
  if(NOT nm_result EQUAL 0)
    message(STATUS "${target}: linked dynamically (${CMAKE_NM} failed on ${shared_xml2})")
    return()
  endif()
  string(REGEX MATCHALL "[0-9a-f]+ [A-Za-z] [A-Za-z_][A-Za-z0-9_]*" entries "${listing}")
  set(list_text "{\n")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^[0-9a-f]+ [A-Za-z] " "" symbol "${entry}")
    string(APPEND list_text "  ${symbol};\n")
  endforeach()
  string(APPEND list_text "};\n")
  set(dynamic_list ${CMAKE_CURRENT_BINARY_DIR}/${target}_libxml2_exports.list)
  file(CONFIGURE OUTPUT ${dynamic_list} CONTENT "${list_text}")

  # The whole of libxml2 (each exported symbol must be the program's own) and
  # PCRE2 come before the shared copies on the link line, so --as-needed drops
  # those; ICU, zlib and lzma follow for libxml2's references.
  list(GET archives 0 xml2_archive)
  list(REMOVE_AT archives 0)
  set(pcre2_archive)
  foreach(name IN LISTS PCRE2_STATIC_LIBRARIES)
    if(QUORVIX_STATIC_${name})
      list(APPEND pcre2_archive ${QUORVIX_STATIC_${name}})
      list(REMOVE_ITEM archives ${QUORVIX_STATIC_${name}})
    endif()
  endforeach()
  target_link_libraries(${target} PRIVATE
    "-Wl,--whole-archive" ${xml2_archive} ${pcre2_archive} "-Wl,--no-whole-archive" ${archives})
  target_link_options(${target} PRIVATE -Wl,--as-needed -static-libstdc++ -static-libgcc
                      -Wl,--dynamic-list=${dynamic_list})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${dynamic_list})
  message(STATUS "${target}: libxml2, PCRE2 and the C++ runtime linked statically")
endfunction()
