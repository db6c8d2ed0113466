# build/web/, the browser package, when emscripten is installed: bindings/web/ is a
# project of its own, configured with emcmake and built at every build of
# this tree (its own build tool then decides what is out of date).
include(${CMAKE_CURRENT_LIST_DIR}/jspsych-plugin-rds/plugin.cmake)

find_program(STEREOPAIR_EMCMAKE emcmake)
find_program(STEREOPAIR_NODE node)
if(NOT STEREOPAIR_EMCMAKE OR NOT STEREOPAIR_NODE)
  set(STEREOPAIR_WEB_SKIP_REASON
      "emscripten (emcmake) or node is not installed, so there is no browser package in ${PROJECT_BINARY_DIR}/web; scripts/setup installs them")
  message(NOTICE "stereopair: ${STEREOPAIR_WEB_SKIP_REASON}")
  set(STEREOPAIR_WEB OFF)
  return()
endif()
set(STEREOPAIR_WEB ON)
set(STEREOPAIR_WEB_DIR ${PROJECT_BINARY_DIR}/web)

include(ExternalProject)
# emscripten's own tools need Debian's Node modules, which a Node from
# elsewhere (nodesource) does not look for.
set(web_environment ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
ExternalProject_Add(stereopair_web
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/bindings/web
  BINARY_DIR ${PROJECT_BINARY_DIR}/web-build
  CONFIGURE_COMMAND ${web_environment} ${STEREOPAIR_EMCMAKE} ${CMAKE_COMMAND} -S <SOURCE_DIR> -B <BINARY_DIR>
                    -G ${CMAKE_GENERATOR} -DCMAKE_BUILD_TYPE=Release -DSTEREOPAIR_WEB_OUTPUT_DIR=${STEREOPAIR_WEB_DIR}
                    -DSTEREOPAIR_NODE=${STEREOPAIR_NODE}
  BUILD_COMMAND ${web_environment} ${CMAKE_COMMAND} --build <BINARY_DIR> --parallel 2
  BUILD_ALWAYS TRUE
  BUILD_BYPRODUCTS ${STEREOPAIR_WEB_DIR}/stereopair.js ${STEREOPAIR_WEB_DIR}/stereopair.d.ts
  INSTALL_COMMAND "")
