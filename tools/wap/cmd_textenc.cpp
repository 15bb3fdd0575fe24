// wap base64 encode|decode, wap qp encode|decode, wap 7bit pack|unpack:
// standard input to standard output, converted piece by piece through a
// bounded buffer the way a library caller would.
#include <cstdio>
#include <cstring>
#include <string>

#include "command.h"
#include "wapstack/textenc.h"

namespace {

using Converter = int32_t (*)(uint8_t*, int32_t, const uint8_t*, int32_t*);

struct Form {
  const char* command;
  const char* forward;  // mode names, in the order of the converters
  const char* backward;
  Converter forwardFn;
  Converter backwardFn;
  const char* inputName;  // what the backward direction reads, for messages
};

const Form kForms[] = {
    {"base64", "encode", "decode", SVC_common_encodeBase64, SVC_common_decodeBase64, "base64"},
    {"qp", "encode", "decode", SVC_common_encodeQuotedPrintable, SVC_common_decodeQuotedPrintable,
     "quoted-printable"},
    {"7bit", "unpack", "pack", SVC_common_encode7Bit, SVC_common_decode7Bit, "septets"},
};

const Form* formNamed(const char* name) {
  for (const auto& f : kForms)
    if (std::strcmp(f.command, name) == 0) return &f;
  return nullptr;
}

int run(int argc, char** argv) {
  const Form* form = formNamed(argv[0]);
  const std::string usage = std::string("usage: wap ") + form->command + " " + form->forward + "|" + form->backward +
                            " < INPUT > OUTPUT";
  if (argc != 2) return wap::usageError(usage);
  Converter convert;
  if (std::strcmp(argv[1], form->forward) == 0)
    convert = form->forwardFn;
  else if (std::strcmp(argv[1], form->backward) == 0)
    convert = form->backwardFn;
  else
    return wap::usageError("unknown mode '" + std::string(argv[1]) + "'; " + usage);

  std::string input;
  if (!wap::readInput(nullptr, input)) return wap::usageError("cannot read standard input");
  const auto* in = reinterpret_cast<const uint8_t*>(input.data());
  const size_t length = input.size();

  if (convert == SVC_common_decode7Bit) {
    for (size_t i = 0; i < length; ++i)
      if (in[i] > 0x7F) {
        std::fprintf(stderr, "wap: 7bit: byte 0x%02X at offset %zu is not a septet (0-127)\n", in[i], i);
        return wap::kExitUsage;
      }
  }

  uint8_t buffer[8192];
  size_t pos = 0;
  while (pos < length) {
    int32_t rest = static_cast<int32_t>(length - pos < 0x40000000 ? length - pos : 0x40000000);
    const int32_t written = convert(buffer, sizeof buffer, in + pos, &rest);
    if (written < 0) {
      std::fprintf(stderr, "wap: %s %s: the input is not valid %s (near offset %zu)\n", form->command, argv[1],
                   form->inputName, pos);
      return wap::kExitUsage;
    }
    if (rest <= 0) {
      std::fprintf(stderr, "wap: %s %s: %zu bytes at the end of the input do not form a whole group\n",
                   form->command, argv[1], length - pos);
      return wap::kExitUsage;
    }
    if (std::fwrite(buffer, 1, static_cast<size_t>(written), stdout) != static_cast<size_t>(written))
      return wap::usageError("cannot write standard output");
    pos += static_cast<size_t>(rest);
  }
  if (std::fflush(stdout) != 0) return wap::usageError("cannot write standard output");
  return wap::kExitOk;
}

}  // namespace

WAP_COMMAND("base64", "encode|decode", "base64 with 76-character CR LF lines, stdin to stdout", run);
WAP_COMMAND("qp", "encode|decode", "quoted-printable, stdin to stdout", run);
WAP_COMMAND("7bit", "pack|unpack", "GSM 7-bit: pack septets (one a byte) into octets, or unpack", run);
