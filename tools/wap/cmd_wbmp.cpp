// wap wbmp2bmp IN.wbmp OUT.bmp
#include <cstdlib>
#include <string>

#include "command.h"
#include "wapstack/wbmp.h"

namespace {

// Converts one image file into another format, entirely in memory. The input is read and converted
// in full before OUT is opened, so a bad input leaves an existing OUT as it was.
int runWbmp2Bmp(int argc, char** argv) {
  static const option kNone[] = {{nullptr, 0, nullptr, 0}};
  wap::Args args(argc, argv, "", kNone);
  for (int c; (c = args.next()) != -1;)
    if (c == '?') return wap::kExitUsage;
  const auto files = args.operands();
  if (files.size() != 2) return wap::usageError("usage: wap wbmp2bmp IN.wbmp OUT.bmp (see wap wbmp2bmp --help)");
  std::string wbmp;
  // readInput has already printed the reason, so only the status is passed on.
  if (!wap::readInput(files[0], wbmp)) return wap::kExitUsage;
  uint32_t size = 0;
  // The converter allocates the result with the malloc passed in, which is why std::free releases
  // it below.
  uint8_t* bmp = SVC_common_wbmpToBmpMemChecked(std::malloc, reinterpret_cast<const uint8_t*>(wbmp.data()),
                                                wbmp.size(), &size);
  if (!bmp)
    return wap::usageError(std::string("'") + files[0] +
                           "' is not a complete WBMP image (header or pixel rows missing, or a zero or "
                           "over-large size)");
  // The result is kept in a variable so that the buffer is freed whether or not the write worked.
  const bool ok = wap::writeOutput(files[1], bmp, size);
  std::free(bmp);
  return ok ? wap::kExitOk : wap::kExitFailure;
}

const char* const kHelp =
    "Converts the WBMP image IN (type 0, '-' for standard input) into a 1-bit\n"
    "Windows BMP written to OUT ('-' for standard output).\n"
    "\n"
    "Options:\n"
    "  -h, --help         this text\n"
    "\n"
    "Exit status:\n"
    "  0  converted\n"
    "  1  OUT could not be written (nothing is left of it)\n"
    "  2  bad usage, an unreadable IN, or IN not a complete WBMP image\n";

}  // namespace

WAP_COMMAND("wbmp2bmp", "IN.wbmp OUT.bmp", "convert a WBMP image to a 1-bit Windows BMP", kHelp, runWbmp2Bmp);
