// The content behind the test gateway: a table from path to response, with
// redirects, Basic challenges and scripted handlers. Every request that
// reaches it is recorded.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "wapgw/bytes.h"
#include "wapgw/wsp_wire.h"

namespace wapgw {

struct Response {
  uint8_t status = wsp::kOk;
  std::string contentType = "text/plain";
  Bytes headers;  // further encoded header fields (wsp::hdr::...)
  Bytes body;
  uint32_t delayMs = 0;  // the origin's latency; the gateway sends hold-on Acks meanwhile

  static Response ok(Bytes body, std::string type = "text/plain");
  static Response withStatus(uint8_t status, Bytes body = {});
};

struct Request {
  uint8_t method = 0;      // wsp::kGet or wsp::kPost
  std::string uri;         // as the client sent it
  std::string path;        // the part from the first '/' after the host
  Bytes headers;           // encoded, as the client sent them
  Bytes contentType;       // a Post's content type, encoded as sent
  Bytes body;              // a Post's body, reassembled
  std::optional<wsp::Credentials> credentials;
  bool connectionless = false;
  uint32_t atMs = 0;
};

class Origin {
 public:
  using Handler = std::function<Response(const Request&)>;

  // Each path (or whole URI) answers with a fixed response or a handler; a
  // request is looked up by its URI, then its path, then the path without
  // its query.
  void serve(const std::string& path, Response response);
  void handle(const std::string& path, Handler handler);
  // A redirect to `location`, written as given (relative or absolute);
  // Kannel drops the bodies of redirects and challenges, so these have none.
  void redirect(const std::string& path, const std::string& location, uint8_t status = wsp::kFound);
  // 401 with a Basic challenge for `realm` unless the request carries
  // exactly `expected`; then `ok`.
  void protect(const std::string& path, const std::string& realm, wsp::Credentials expected, Response ok);

  // What the gateway asks for; unknown paths get `fallback` (404, no body).
  Response respond(const Request& request);
  const std::vector<Request>& requests() const { return requests_; }
  Response fallback = Response::withStatus(wsp::kNotFound);

  static std::string pathOf(const std::string& uri);

 private:
  std::map<std::string, Handler> handlers_;
  std::vector<Request> requests_;
};

}  // namespace wapgw
