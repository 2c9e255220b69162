/*
 * Finds and prepares the menu-bar icon: a file named beside the program, loaded and scaled, or a
 * system camera symbol when there is no path or the file does not load.
 */
#include "menubar/status_icon.h"

#include <filesystem>

std::string statusIconPath(const std::vector<std::string>& processArguments) {
    if (processArguments.empty())
        return {};
    const std::filesystem::path program(processArguments.front());
    return (program.parent_path() / "kestro_logo.png").string();
}

std::shared_ptr<platform::Image> loadStatusIcon(const std::string& path) {
    auto image = path.empty() ? nullptr : platform::Image::initWithContentsOfFile(path);
    if (!image)
        return platform::Image::imageWithSystemSymbolName("camera.on.rectangle.fill", "Tavelin");
    const auto [w, h] = image->size();
    // Example: a 36 by 24 image scales by 18/36 to 18 by 12.
    const double factor = w <= h ? 18.0 / h : 18.0 / w;
    image->setSize({w * factor, h * factor});
    image->setTemplate(true);
    return image;
}
