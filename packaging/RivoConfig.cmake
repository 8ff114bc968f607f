# find_package(Rivo) gives Rivo::rivo: librivo with its headers ("control/rivo.h").
include("${CMAKE_CURRENT_LIST_DIR}/RivoTargets.cmake")
