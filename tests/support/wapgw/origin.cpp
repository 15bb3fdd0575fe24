/*
 * Registers canned answers under a path or whole URI, all kept as handlers in one table where a
 * later registration for the same key replaces the earlier one, and answers requests from it while
 * logging them.
 */
#include "wapgw/origin.h"

#include <utility>

namespace wapgw {

Response Response::ok(Bytes body, std::string type) {
  Response r;
  r.body = std::move(body);
  r.contentType = std::move(type);
  return r;
}

Response Response::withStatus(uint8_t status, Bytes body) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

std::string Origin::pathOf(const std::string& uri) {
  size_t scheme = uri.find("://");
  size_t from = scheme == std::string::npos ? 0 : uri.find('/', scheme + 3);
  return from == std::string::npos ? "/" : uri.substr(from);
}

void Origin::serve(const std::string& path, Response response) {
  handlers_[path] = [response](const Request&) { return response; };
}

void Origin::handle(const std::string& path, Handler handler) { handlers_[path] = std::move(handler); }

void Origin::redirect(const std::string& path, const std::string& location, uint8_t status) {
  Response r = Response::withStatus(status);
  r.headers = wsp::hdr::location(location);
  serve(path, r);
}

void Origin::protect(const std::string& path, const std::string& realm, wsp::Credentials expected, Response ok) {
  handle(path, [realm, expected, ok](const Request& q) {
    if (q.credentials && *q.credentials == expected) return ok;
    Response challenge = Response::withStatus(wsp::kUnauthorized);
    challenge.headers = wsp::hdr::wwwAuthenticateBasic(realm);
    return challenge;
  });
}

Response Origin::respond(const Request& request) {
  // Logged before the lookup, so requests that end in the fallback are recorded too.
  requests_.push_back(request);
  auto it = handlers_.find(request.uri);
  if (it == handlers_.end()) it = handlers_.find(request.path);
  // With no '?' the find gives npos and substr keeps the whole path, so this repeats the previous
  // lookup harmlessly.
  if (it == handlers_.end()) it = handlers_.find(request.path.substr(0, request.path.find('?')));
  return it == handlers_.end() ? fallback : it->second(request);
}

}  // namespace wapgw
