#pragma once
#include <string>

// Hands bytes to the player as a file to keep. In the browser that is a download (the page's
// data folder lives in the browser and cannot be opened); on the desktop there is nothing to do,
// stored files are in the data folder already.
namespace Download {
bool Available();
// False where downloads are not available, or the name is empty.
bool Offer(const std::string& fileName, const std::string& bytes);
}  // namespace Download
