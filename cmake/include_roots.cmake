# Headers are included by their path from the project's root ("control/rivo.h",
# "collect/site.h"). A target sees only the folders it may use: each folder gets an
# include root of its own in the build tree, a directory holding just a link to that
# folder, and a target adds the roots of the folders it is allowed to include from.
# An include against the dependency list (README, "Code layout") then fails to build
# ("No such file or directory") instead of tying two rooms together unnoticed.
#
#   rivo_folder_headers(<target> <PUBLIC|PRIVATE|INTERFACE> <folder>)
#
# Tests, benchmarks and fuzz targets may use every folder and keep the project root.
function(rivo_folder_headers target scope folder)
  string(REPLACE "/" "_" key "${folder}")
  set(root ${PROJECT_BINARY_DIR}/include_roots/${key})
  if(NOT EXISTS ${root}/${folder})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()
