/*
 * Keeps the command-line arguments in one function-local vector, which setProcessArguments fills
 * and processArguments reads back.
 */
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace platform {

namespace {
std::vector<std::string>& arguments() {
    static std::vector<std::string> values;
    return values;
}
}  // namespace

const std::vector<std::string>& processArguments() {
    return arguments();
}

void setProcessArguments(int argc, char** argv) {
    // With argc zero the copied range is empty, so passing a null argv clears the list.
    arguments().assign(argv, argv + argc);
}

}  // namespace platform
