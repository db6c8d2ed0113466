# build/web/jspsych-plugin-rds/, the jsPsych plugin beside the stereopair
# package: plain JavaScript wrapped at build time into an ES module and a
# script for a page, with its declarations and package.json. It needs no
# compiler, so it is made whether or not emscripten is installed.
set(rds_plugin_source ${CMAKE_CURRENT_LIST_DIR})
set(rds_plugin_dir ${PROJECT_BINARY_DIR}/web/jspsych-plugin-rds)
set(rds_plugin_outputs
    ${rds_plugin_dir}/index.js ${rds_plugin_dir}/index.browser.js
    ${rds_plugin_dir}/index.d.ts ${rds_plugin_dir}/package.json)
add_custom_command(
  OUTPUT ${rds_plugin_outputs}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${rds_plugin_source} -DOUTPUT=${rds_plugin_dir}
          -DVERSION_FILE=${PROJECT_SOURCE_DIR}/VERSION -P ${rds_plugin_source}/make_package.cmake
  DEPENDS ${rds_plugin_source}/plugin.js ${rds_plugin_source}/index.d.ts ${rds_plugin_source}/package.json.in
          ${rds_plugin_source}/make_package.cmake ${PROJECT_SOURCE_DIR}/VERSION
  COMMENT "jsPsych plugin package in ${rds_plugin_dir}"
  VERBATIM)
add_custom_target(stereopair_jspsych_plugin_rds ALL DEPENDS ${rds_plugin_outputs})
set(STEREOPAIR_RDS_PLUGIN_DIR ${rds_plugin_dir})
