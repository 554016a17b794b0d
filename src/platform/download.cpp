#include "platform/download.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

namespace {
// A Blob behind a temporary link the page clicks; the name is set as the link's download
// attribute, never put into markup.
EM_JS(void, ragbrawl_offer_download, (const char* name, const char* bytes, int size), {
  var data = HEAPU8.slice(bytes, bytes + size);
  var url = URL.createObjectURL(new Blob([data], {type : 'application/octet-stream'}));
  var a = document.createElement('a');
  a.href = url;
  a.download = UTF8ToString(name);
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(function() { URL.revokeObjectURL(url); }, 1000);
});
}  // namespace

bool Download::Available() { return true; }
bool Download::Offer(const std::string& fileName, const std::string& bytes) {
  if (fileName.empty()) return false;
  ragbrawl_offer_download(fileName.c_str(), bytes.data(), static_cast<int>(bytes.size()));
  return true;
}
#else
bool Download::Available() { return false; }
bool Download::Offer(const std::string&, const std::string&) { return false; }
#endif
