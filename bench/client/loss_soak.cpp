#include "client/loss_soak.h"

#include "client/requests.h"
#include "wapgw/drive.h"
#include "wapgw/gateway.h"
#include "wapgw/sim_link.h"
#include "wapstack/client.h"

namespace losssoak {

Soak run(size_t bytes, int pages, double loss, uint64_t seed) {
  Soak soak;
  wapgw::GatewayOptions o;
  o.recordWire = false;
  wapgw::Gateway gw(o);
  const wapgw::Bytes body = wapgw::patternBody(bytes);
  gw.origin().serve("/page", wapgw::Response::ok(body));
  wapgw::SimLink link(gw, 100000, seed);
  link.hangAfterMs = 24 * 3600 * 1000;  // hours of simulated time in all: pages of tens of seconds
  WspInstance* inst = SVC_wsp_createInstance(1, nullptr, 0);
  if (!inst) {
    soak.error = "no instance";
    return soak;
  }
  link.install(inst);
  SVC_wsp_setParam(inst, link.gatewayAddress().c_str(), 9201, 262144, 262144);
  if (SVC_wsp_begin(inst) != 1 || wapgw::connect(link.pacer(), inst, 60000) != 0) {
    soak.error = "the session did not connect";
    requests::release(inst);
    return soak;
  }
  link.toGateway().rates.drop = loss;
  link.toClient().rates.drop = loss;
  for (int i = 0; i < pages; ++i) {
    WapRequest* r = SVC_wsp_get(inst, "http://origin.test/page", nullptr);
    const wapgw::Fetch f = wapgw::fetch(link.pacer(), inst, r, 10 * 60 * 1000);
    SVC_wsp_delRequest(inst, r);
    if (f.ok() && f.body == body) soak.pageMs.push_back(f.tookMs);
    else soak.failed++;
    if (SVC_wsp_getSessionState(inst) != 2) break;  // the session is gone: nothing more to measure
  }
  soak.dropped = link.toGateway().counts().dropped + link.toClient().counts().dropped;
  requests::release(inst);
  return soak;
}

}  // namespace losssoak
