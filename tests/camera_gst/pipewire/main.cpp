#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "pipewire/pipewire_server.h"

namespace {

class PrivatePipeWire : public ::testing::Environment {
public:
    void SetUp() override { server_ = std::make_unique<camera_test::PipeWireServer>(); }
    void TearDown() override { server_.reset(); }

private:
    std::unique_ptr<camera_test::PipeWireServer> server_;
};

}  // namespace

// The cameras here are PipeWire's only: no plugin path, a registry of this program's own. The
// server must be up before the device monitor first connects, and stays up for every test.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    unsetenv("GST_PLUGIN_PATH");
    setenv("GST_REGISTRY", TAVELIN_PIPEWIRE_REGISTRY, 1);
    ::testing::AddGlobalTestEnvironment(new PrivatePipeWire);
    return RUN_ALL_TESTS();
}
