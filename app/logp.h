#pragma once

#include <string_view>

// Writes `message` and a newline to standard error as one whole line. Any thread.
void logp(std::string_view message);
