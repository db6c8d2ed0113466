# A library's headers are reached as "<folder>/name.h" through an include
# folder that holds that folder alone, so a layer that does not link a
# library cannot include it: the core cannot reach into export/ or app/.
# Shared by the native build and the browser build.
get_filename_component(STEREOPAIR_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

function(stereopair_public_headers target folder)
  set(include_root ${PROJECT_BINARY_DIR}/include/${folder})
  # A folder below the top ("bindings/common") is reached by its whole path.
  get_filename_component(link_parent ${include_root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${link_parent})
  file(CREATE_LINK ${STEREOPAIR_SOURCE_ROOT}/${folder} ${include_root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${include_root})
endfunction()
