cmake_minimum_required(VERSION 3.25)
# cmake -DSOURCE=… -DOUTPUT=… -DVERSION_FILE=… -P make_package.cmake: the
# plugin's body as an ES module and as a script that defines
# jsPsychStereopairRds, as jsPsych's own plugins ship.
file(STRINGS ${VERSION_FILE} version LIMIT_COUNT 1)
file(READ ${SOURCE}/plugin.js body)
string(REPLACE "@version@" "${version}" body "${body}")
file(MAKE_DIRECTORY ${OUTPUT})
file(WRITE ${OUTPUT}/index.js
"import { ParameterType } from 'jspsych';

${body}
export default StereopairRdsPlugin;
export { StereopairRdsPlugin };
")
file(WRITE ${OUTPUT}/index.browser.js
"var jsPsychStereopairRds = (function (jspsych) {
'use strict';
const { ParameterType } = jspsych;

${body}
return StereopairRdsPlugin;
})(jsPsychModule);
")
configure_file(${SOURCE}/index.d.ts ${OUTPUT}/index.d.ts @ONLY)
configure_file(${SOURCE}/package.json.in ${OUTPUT}/package.json @ONLY)
