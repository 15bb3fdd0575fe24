// Basic authentication: per-request credentials, the instance's list of
// credentials that worked, and the Authorization header field.
#include <cstdlib>
#include <cstring>

#include "common/mem.h"
#include "wapstack/wsp.h"
#include "wsp/client/client_internal.h"
#include "wsp/client/wsp_pdu.h"

namespace {

// Gives null both for null input and when memory runs out, so a null result does not tell the two
// apart.
char* dup(const char* s) {
  if (!s) return nullptr;
  size_t n = std::strlen(s);
  char* d = static_cast<char*>(wapstack::memAlloc(n + 1));
  if (d) std::memcpy(d, s, n + 1);
  return d;
}

// True when text would replace the stored copy by another one.
bool differs(const char* stored, const char* text) { return text && (!stored || std::strcmp(stored, text) != 0); }

// Null text keeps the stored value. The copy is made before the old string is released, so a
// failed allocation leaves the field intact and text may even point at the field's own string.
void replace(char** field, const char* text) {
  if (!text) return;
  char* d = dup(text);
  if (!d) return;
  fnMETHOD_FreeSecret(*field);
  *field = d;
}

}  // namespace

void fnMETHOD_FreeSecret(char* text) {
  if (!text) return;
  std::memset(text, 0, std::strlen(text));  // credentials do not linger in freed memory
  wapstack::memFree(text);
}

int32_t fnMETHOD_IsBasicAuthorization(const WapRequest* r) { return r && r->basicChallenge == 1 ? 1 : 0; }

// Takes over the three strings without copying them. On null the caller still owns them. One of
// user and password may be null, but not both.
WapAuth* fnMETHOD_createAuth(char* realm, char* user, char* password) {
  if (!realm || (!user && !password)) return nullptr;
  auto* a = static_cast<WapAuth*>(wapstack::memCalloc(1, sizeof(WapAuth)));
  if (!a) return nullptr;
  a->realm = realm;
  a->user = user;
  a->password = password;
  return a;
}

// Hands the request's strings to the instance list. New entries go in front, so for a repeated
// realm fnMETHOD_findAuth meets the newest first.
int32_t fnMETHOD_MoveAuthToSessionHandler(WspInstance* inst, WapRequest* r) {
  if (!r->authUser && !r->authPassword) return 0;
  WapAuth* a = r->authRealm ? fnMETHOD_createAuth(r->authRealm, r->authUser, r->authPassword) : nullptr;
  if (a) {
    a->next = inst->authList;
    inst->authList = a;
  } else {
    wapstack::memFree(r->authRealm);
    wapstack::memFree(r->authUser);
    fnMETHOD_FreeSecret(r->authPassword);
  }
  // The strings now belong to the list or are freed, so the request must forget them or they would
  // be released twice.
  r->authRealm = r->authUser = r->authPassword = nullptr;
  return 1;
}

WapAuth* fnMETHOD_findAuth(WspInstance* inst, const char* realm) {
  if (!realm) return nullptr;
  for (WapAuth* a = inst->authList; a; a = a->next)
    if (a->realm && std::strcmp(a->realm, realm) == 0) return a;
  return nullptr;
}

// Frees the strings along with the entries. The caller's head pointer dangles afterwards and must
// be reset if the instance lives on.
int32_t fnMETHOD_destroyAuthList(WapAuth* head) {
  if (!head) return 0;
  while (head) {
    WapAuth* next = head->next;
    wapstack::memFree(head->realm);
    wapstack::memFree(head->user);
    fnMETHOD_FreeSecret(head->password);
    wapstack::memFree(head);
    head = next;
  }
  return 1;
}

// The value is one scheme octet plus both strings with their terminators. For "bob" and "secret"
// it is 3 + 9 = 12, and the field 1 + 1 + 12 = 14 bytes. Above 30 the length needs a quote octet
// and a uintvar: a value of 40 gives 1 + 2 + 40 = 43.
int32_t fnMETHOD_AuthFieldSize(const char* user, const char* password) {
  uint32_t v = 3 + static_cast<uint32_t>(std::strlen(user) + std::strlen(password));
  return 1 + (v <= 30 ? 1 : 1 + fnWAP_UintvarSize(v)) + static_cast<int32_t>(v);
}

void fnMETHOD_GetAuth(WapRequest* r, WapPkt** packet, uint8_t method) {
  if (!r || !packet || !*packet || !r->authUser || !r->authPassword) return;
  WapPkt* old = *packet;
  const uint8_t* pdu = old->cursor;
  uint32_t left = old->remaining;
  if (left < 2) return;
  const uint8_t* q = pdu + 1;
  int32_t limit = static_cast<int32_t>(left - 1);
  uint32_t uriLen = 0;
  int32_t n1 = wsp_expandUintVar(&q, &limit, &uriLen);
  if (n1 < 0) return;
  int32_t n2 = 0;
  uint32_t hl = 0;
  if (method == kWspPduPost) {
    limit = static_cast<int32_t>(left - 1 - static_cast<uint32_t>(n1));
    n2 = wsp_expandUintVar(&q, &limit, &hl);
    if (n2 < 0) return;
  }
  uint32_t value = 3 + static_cast<uint32_t>(std::strlen(r->authUser) + std::strlen(r->authPassword));
  uint32_t field = static_cast<uint32_t>(fnMETHOD_AuthFieldSize(r->authUser, r->authPassword));
  uint32_t reserve = static_cast<uint32_t>(old->cursor - old->data);
  uint32_t restOff = 1 + static_cast<uint32_t>(n1 + n2);
  uint32_t newHlLen = method == kWspPduPost ? static_cast<uint32_t>(fnWAP_UintvarSize(hl + field)) : 0;
  uint32_t pduLen = restOff - static_cast<uint32_t>(n2) + newHlLen + (left - restOff) + field;
  WapPkt* p = fnOS_WapPktAlloc(pduLen);  // pduLen + 4 covers a reserve of 1 or 4
  if (!p) return;
  uint8_t* w = p->data + reserve;
  std::memcpy(w, pdu, 1 + static_cast<size_t>(n1));
  w += 1 + n1;
  if (method == kWspPduPost) SVC_wsp_encodeUintvar(&w, hl + field);
  std::memcpy(w, pdu + restOff, left - restOff);
  w += left - restOff;
  *w++ = kWspFieldAuthorization;
  SVC_wsp_encodeValueLength(&w, value);
  *w++ = kWspBasicScheme;
  size_t ul = std::strlen(r->authUser) + 1, pl = std::strlen(r->authPassword) + 1;
  std::memcpy(w, r->authUser, ul);
  w += ul;
  std::memcpy(w, r->authPassword, pl);
  w += pl;
  p->cursor = p->data + reserve;
  p->remaining = static_cast<uint32_t>(w - p->cursor);
  p->size = reserve + p->remaining;
  fnOS_WapPktFree(old);
  *packet = p;
}

// With a limit of 2, two retries pass and the third is refused. A limit of 0 never refuses, though
// retries are still counted.
bool fnMETHOD_TakeAuthRetry(const WspInstance* inst, WapRequest* r) {
  if (inst->maxAuthRetries && r->authRetries >= inst->maxAuthRetries) return false;
  ++r->authRetries;
  return true;
}

void fnMETHOD_HandleChallenge(WspInstance* inst, T_WAP_MCB* m, WapRequest* r, WapPkt* pkt, WspHeaderItem* list) {
  fnOS_WapPktFree(r->resultPkt);
  r->resultPkt = pkt;
  WspHeaderItem* item = fnWSP_QueryHeader(list, "WWW-Authenticate", 1);
  if (!item) {
    fnWSP_DestroyHeader(list);
    return;
  }
  const char* realm = reinterpret_cast<const char*>(item->value);
  WapAuth* a = fnMETHOD_findAuth(inst, realm);
  if (a) SVC_wsp_setAuth(inst, r, a->realm, a->user, a->password);
  if (a && !fnMETHOD_TakeAuthRetry(inst, r)) {
    if (r->response) r->response->status = pkt->cursor[1];  // the refusing Reply's status
    fnOS_WapPktFree(r->resultPkt);
    r->resultPkt = nullptr;
    fnMETHOD_EndAtLimit(inst, m, r, WSP_ERR_AUTH_RETRIES);
  } else if (a) {
    int16_t oldTid = r->tid;
    r->tid = fnWAP_Transaction(inst);
    fnWAP_ResDestroy(r);  // releases the packet held above
    r->response = static_cast<WapResponse*>(wapstack::memCalloc(1, sizeof(WapResponse)));
    fnWAP_MethodOf(inst, r);
    fnWAP_WspAbortTransaction(inst, oldTid);  // its result gave back its slot: the abort takes none
  } else {
    SVC_wsp_setAuth(inst, r, realm, nullptr, nullptr);
    r->status = WSP_ERR_AUTH;
  }
  fnWSP_DestroyHeader(item);
  fnWSP_DestroyHeader(list);
}

extern "C" WAPSTACK_API int32_t SVC_wsp_setAuth(WspInstance* inst, WapRequest* r, const char* realm,
                                               const char* user, const char* password) {
  if (!inst || !r) return 0;
  // Compared before the replacements below, which would make old and new equal. A changed realm
  // alone does not reset the count.
  if (differs(r->authUser, user) || differs(r->authPassword, password)) r->authRetries = 0;  // a new set
  replace(&r->authRealm, realm);
  replace(&r->authUser, user);
  replace(&r->authPassword, password);
  return 1;
}

// Applies from the next challenge on, also to requests already under way, since their counts are
// compared with the instance's current value.
extern "C" WAPSTACK_API int32_t SVC_wsp_setMaxAuthRetries(WspInstance* inst, uint32_t n) {
  if (!inst) return 0;
  inst->maxAuthRetries = n;
  return 1;
}
