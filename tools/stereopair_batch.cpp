/*
 * Calls OpenStandardDescriptors first, then runs the batch command on the arguments after argv[0].
 */
#include <string>
#include <vector>

#include "export/standard_descriptors.h"
#include "tools/batch_script.h"

int main(int argc, char** argv) {
    stereopair::OpenStandardDescriptors();
    return stereopair::RunBatchCommand(std::vector<std::string>(argv + 1, argv + argc));
}
