// wap wbmp2bmp IN.wbmp OUT.bmp
#include <cstdio>
#include <cstdlib>
#include <string>

#include "command.h"
#include "wapstack/wbmp.h"

namespace {

int runWbmp2Bmp(int argc, char** argv) {
  if (argc != 3) return wap::usageError("usage: wap wbmp2bmp IN.wbmp OUT.bmp");
  std::string wbmp;
  if (!wap::readInput(argv[1], wbmp)) return wap::usageError(std::string("cannot read '") + argv[1] + "'");
  uint32_t size = 0;
  uint8_t* bmp = SVC_common_wbmpToBmpMemChecked(std::malloc, reinterpret_cast<const uint8_t*>(wbmp.data()),
                                                wbmp.size(), &size);
  if (!bmp) {
    std::fprintf(stderr,
                 "wap: '%s' is not a complete WBMP image (header or pixel rows missing, or a zero or "
                 "over-large size)\n",
                 argv[1]);
    return wap::kExitUsage;
  }
  FILE* out = std::fopen(argv[2], "wb");
  bool ok = out && std::fwrite(bmp, 1, size, out) == size;
  if (out && std::fclose(out) != 0) ok = false;
  std::free(bmp);
  if (!ok) {
    std::remove(argv[2]);
    return wap::usageError(std::string("cannot write '") + argv[2] + "'");
  }
  return wap::kExitOk;
}

}  // namespace

WAP_COMMAND("wbmp2bmp", "IN.wbmp OUT.bmp", "convert a WBMP image to a 1-bit Windows BMP", runWbmp2Bmp);
