#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/desktop.h"

// The icon file that sits beside the program: the directory part of the first process argument
// joined with "kestro_logo.png". Empty when there is no argument.
std::string statusIconPath(const std::vector<std::string>& processArguments);

// The icon from `path`, with its longer side scaled to 18 points and marked as a template, or
// the camera symbol when the file cannot be loaded.
std::shared_ptr<platform::Image> loadStatusIcon(const std::string& path);
