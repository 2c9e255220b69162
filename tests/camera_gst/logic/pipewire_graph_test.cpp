#include "platform/linux/camera/pipewire_graph.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::gst {
namespace {

constexpr std::uint32_t camera = 36;
constexpr pid_t self = 1000;

std::string client(int id, int pid) {
    return R"({"id": )" + std::to_string(id) +
           R"(, "type": "PipeWire:Interface:Client", "info": {"props": {"pipewire.sec.pid": )" +
           std::to_string(pid) + "}}}";
}

std::string node(int id, int clientId) {
    return R"({"id": )" + std::to_string(id) +
           R"(, "type": "PipeWire:Interface:Node", "info": {"state": "running", "props": {"client.id": )" +
           std::to_string(clientId) + "}}}";
}

std::string link(int id, int output, int input) {
    return R"({"id": )" + std::to_string(id) +
           R"(, "type": "PipeWire:Interface:Link", "info": {"output-node-id": )" +
           std::to_string(output) + R"(, "input-node-id": )" + std::to_string(input) +
           R"(, "props": {"client.id": 31}}})";
}

std::string removed(int id) {
    return R"({"id": )" + std::to_string(id) + R"(, "info": null})";
}

void feed(PipeWireGraph& graph, const std::string& objects) {
    graph.apply(*json::parse("[" + objects + "]"));
}

class PipeWireGraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The camera's producer, our own consumer, and another program's client.
        feed(graph, client(35, 500) + "," + node(camera, 35) + "," + client(40, self) + "," +
                        node(41, 40) + "," + client(50, 2000) + "," + node(51, 50));
    }
    PipeWireGraph graph;
};

TEST_F(PipeWireGraphTest, OurOwnConsumerDoesNotMakeTheCameraBusy) {
    feed(graph, link(60, camera, 41));
    EXPECT_FALSE(graph.consumedByOtherProcess(camera, self));
}

TEST_F(PipeWireGraphTest, AnotherProcessConsumingMakesItBusyUntilItsLinkGoes) {
    feed(graph, link(61, camera, 51));
    EXPECT_TRUE(graph.consumedByOtherProcess(camera, self));
    EXPECT_FALSE(graph.consumedByOtherProcess(camera, 2000)) << "as seen from that process";
    feed(graph, link(60, camera, 41));
    EXPECT_TRUE(graph.consumedByOtherProcess(camera, 2000)) << "and now we watch too";
    feed(graph, removed(61));
    EXPECT_FALSE(graph.consumedByOtherProcess(camera, self));
}

TEST_F(PipeWireGraphTest, OnlyLinksOutOfThisNodeCount) {
    feed(graph, link(61, 51, camera) + "," + link(62, 99, 51));
    EXPECT_FALSE(graph.consumedByOtherProcess(camera, self));
}

TEST_F(PipeWireGraphTest, AConsumerOfUnknownOriginCountsAsAnotherProgram) {
    feed(graph, link(63, camera, 77));
    EXPECT_TRUE(graph.consumedByOtherProcess(camera, self));
    feed(graph, removed(63) + "," + removed(40) + "," + link(64, camera, 41));
    EXPECT_TRUE(graph.consumedByOtherProcess(camera, self)) << "our client's record is gone";
}

TEST_F(PipeWireGraphTest, AChangedObjectReplacesItsEarlierState) {
    feed(graph, link(61, camera, 51));
    feed(graph, link(61, 99, 51));
    EXPECT_FALSE(graph.consumedByOtherProcess(camera, self));
}

}  // namespace
}  // namespace platform::gst
