#pragma once

#include <initializer_list>
#include <string>
#include <vector>

// The two lines of one sync pass.
std::vector<std::string> syncLines(bool on, bool ready, bool busy);

// What building the camera writes on a normal start, up to the pass that follows the first
// report of the camera's busy flag (free).
std::vector<std::string> pipelineLines(const std::string& deviceName);

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts);
