#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_dir.h"

// Every test here sees the virtual camera plugin and nothing else: its node lives in a fresh
// directory, the registry is this program's own, and there is no PipeWire server to find.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests re-run this program, so they start from the same clean process state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A death test's child runs this program again and ends without cleaning up: it works in
    // its parent's directory.
    std::optional<camera_test::TempDir> owned;
    const char* inherited = std::getenv("TAVELIN_CAMERA_TEST_DIR");
    std::string scratch = inherited ? inherited : owned.emplace().path();
    setenv("TAVELIN_CAMERA_TEST_DIR", scratch.c_str(), 1);
    // Open to everyone, so that only the node's own mode decides whether it can be opened.
    chmod(scratch.c_str(), 0755);
    std::filesystem::create_directories(scratch + "/runtime");
    setenv("GST_PLUGIN_PATH", TAVELIN_VCAM_PLUGIN_DIR, 1);
    setenv("GST_REGISTRY", TAVELIN_VCAM_REGISTRY, 1);
    setenv("TAVELIN_VCAM_NODE", (scratch + "/video0").c_str(), 1);
    setenv("TAVELIN_VCAM_NAME", "Tavelin Test Camera", 1);
    setenv("XDG_RUNTIME_DIR", (scratch + "/runtime").c_str(), 1);
    unsetenv("PIPEWIRE_REMOTE");
    return RUN_ALL_TESTS();
}
