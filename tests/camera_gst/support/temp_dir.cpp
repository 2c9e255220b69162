/*
 * Makes a uniquely named directory under /tmp with mkdtemp, throwing on failure, and removes it
 * recursively on destruction, ignoring errors.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

namespace camera_test {

TempDir::TempDir() {
    std::string pattern = "/tmp/tavelin-camera-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot make a temporary directory");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace camera_test
