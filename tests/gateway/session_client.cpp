// A client instance driven line by line, for the tests against Kannel that
// need one instance to live across what happens to the gateway (a restart,
// a lossy relay). The first begin makes the instance; it lives until the
// input ends. Commands on standard input, one answer line each on standard
// output:
//
//   begin IP 9201|9200   SVC_wsp_setParam, SVC_wsp_begin and SVC_wsp_ready:
//                        "begin R" (R: SVC_wsp_ready's result; -1 when
//                        SVC_wsp_setParam or SVC_wsp_begin refused)
//   get URL FILE         SVC_wsp_get and the blocking SVC_wsp_getData; the body
//                        goes to FILE: "get N MS" (N: the length or the negative
//                        code, MS: how long it took)
//   state                "state S" (SVC_wsp_getSessionState)
//   exit                 SVC_wsp_exit: "exit 0"
//   deadline MS          SVC_wsp_setConnectionlessDeadline: "deadline 1"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "wapstack/wapstack.h"

namespace {

long long msSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

int32_t get(WspInstance* inst, const std::string& url, const std::string& file) {
  WapRequest* r = SVC_wsp_get(inst, url.c_str(), "Accept: */*");
  if (!r) return WSP_ERR_INVALID;
  uint8_t* data = nullptr;
  int32_t n = SVC_wsp_getData(inst, r, &data);
  FILE* f = std::fopen(file.c_str(), "wb");
  if (f) {
    if (n > 0) std::fwrite(data, 1, static_cast<size_t>(n), f);
    std::fclose(f);
  }
  std::free(data);
  SVC_wsp_delRequest(inst, r);
  return n;
}

}  // namespace

int main() {
  SVC_common_setLogSink(SVC_common_logDiscard, nullptr);
  WspInstance* inst = nullptr;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "begin") {
      std::string ip;
      uint32_t type = 9201;
      in >> ip >> type;
      if (!inst) inst = SVC_wsp_createInstance(1, nullptr, 0);
      int32_t r = -1;
      if (inst && SVC_wsp_setParam(inst, ip.c_str(), type, 262144, 262144) == 1 && SVC_wsp_begin(inst) == 1)
        r = SVC_wsp_ready(inst);
      std::cout << "begin " << r << std::endl;
    } else if (command == "get" && inst) {
      std::string url, file;
      in >> url >> file;
      auto start = std::chrono::steady_clock::now();
      int32_t n = get(inst, url, file);
      std::cout << "get " << n << " " << msSince(start) << std::endl;
    } else if (command == "state") {
      std::cout << "state " << SVC_wsp_getSessionState(inst) << std::endl;
    } else if (command == "exit") {
      std::cout << "exit " << SVC_wsp_exit(inst) << std::endl;
    } else if (command == "deadline") {
      uint32_t ms = 0;
      in >> ms;
      std::cout << "deadline " << SVC_wsp_setConnectionlessDeadline(inst, ms) << std::endl;
    } else {
      std::cout << "unknown " << command << std::endl;
    }
  }
  SVC_wsp_destroyInstance(inst);
  return 0;
}
