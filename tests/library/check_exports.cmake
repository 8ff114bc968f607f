cmake_minimum_required(VERSION 3.25)
# Fails unless the symbols of namespace rivo that LIBRARY exports are exactly the
# members listed in EXPECTED (one demangled name a line): an export that is not
# listed leaks an internal, a listed one that is missing breaks hosts. A new export
# is a decision: add its line to the list in the same change. Symbols of the C++
# library's own templates are not ours and are not looked at.
#   cmake -DLIBRARY=librivo.so -DTOOL=nm -DCXXFILT=c++filt -DEXPECTED=public_interface.txt -P check_exports.cmake
#   cmake -DLIBRARY=rivo.dll -DTOOL=x86_64-w64-mingw32-objdump -DWINDOWS=1 ... -P check_exports.cmake
if(WINDOWS)
  # The export table of a DLL: "[ n] name" lines after "[Ordinal/Name Pointer] Table".
  execute_process(COMMAND ${TOOL} -p ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
  if(at LESS 0)
    set(dump "")
  else()
    string(SUBSTRING "${dump}" ${at} -1 dump)
  endif()
  string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" rows "${dump}")
  set(row_prefix "^\\[ *[0-9]+\\] ")
else()
  execute_process(COMMAND ${TOOL} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  string(REGEX MATCHALL "[^\n]+" rows "${dump}")
  set(row_prefix "^[0-9a-f]* *[A-Za-z] ")
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} could not read ${LIBRARY}")
endif()

# Ours: Itanium-mangled names of namespace rivo ("4rivo" right after the nesting
# mark, or after the vtable/typeinfo prefix).
set(mangled)
foreach(row IN LISTS rows)
  string(REGEX REPLACE "${row_prefix}" "" name "${row}")
  if(name MATCHES "^_Z(N|T[ISV]N)4rivo")
    list(APPEND mangled "${name}")
  endif()
endforeach()
if(NOT mangled)
  message(FATAL_ERROR "${LIBRARY} exports nothing of the control")
endif()

execute_process(COMMAND ${CXXFILT} ${mangled} OUTPUT_VARIABLE demangled RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${CXXFILT} could not demangle the exported names")
endif()
string(REGEX MATCHALL "[^\n]+" exported "${demangled}")
list(REMOVE_DUPLICATES exported)

file(STRINGS "${EXPECTED}" lines)
set(expected)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^(#|[ \t]*$)")
    list(APPEND expected "${line}")
  endif()
endforeach()

set(unlisted ${exported})
list(REMOVE_ITEM unlisted ${expected})
set(missing ${expected})
list(REMOVE_ITEM missing ${exported})
set(problems "")
if(unlisted)
  list(JOIN unlisted "\n  " text)
  string(APPEND problems "exported by ${LIBRARY} but not in ${EXPECTED}:\n  ${text}\n")
endif()
if(missing)
  list(JOIN missing "\n  " text)
  string(APPEND problems "in ${EXPECTED} but not exported by ${LIBRARY}:\n  ${text}\n")
endif()
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
list(LENGTH exported count)
message(STATUS "${LIBRARY}: exports the ${count} listed members, nothing else of the control")
