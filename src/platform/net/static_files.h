#pragma once
// The server's view of the page's folder: which file a request names, if any, and its type.
#include <filesystem>
#include <string>
#include <string_view>

namespace net {
// The regular file under `root` (canonical) that the request target names ("/" is index.html).
// Empty path, with `why` set, for anything that is not plainly a file inside the folder: "..",
// encoded characters, back slashes, hidden names, symbolic links that lead out, folders.
std::filesystem::path ResolveStaticFile(const std::filesystem::path& root, std::string_view target,
                                        std::string& why);
// The Content-Type for a file name's extension ("application/octet-stream" when unknown).
const char* MimeType(const std::filesystem::path& file);
}  // namespace net
