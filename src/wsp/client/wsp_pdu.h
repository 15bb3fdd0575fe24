// The WSP wire vocabulary of the client: PDU types, the Connect's version
// and capabilities, Protocol Options, the Redirect's flags and address, the
// Reply statuses the client acts on, the few header codes it writes itself,
// and the abort reasons. Constants and tiny accessors only, as wtp_pdu.h is
// for WTP.
//
// Every WSP PDU starts with its type. Over WTP it follows the WTP header;
// connectionless, it follows a TID byte.
#pragma once

#include <cstdint>

// ---- PDU types (the first byte) ----
constexpr uint8_t kWspPduConnect = 0x01;
constexpr uint8_t kWspPduConnectReply = 0x02;
constexpr uint8_t kWspPduRedirect = 0x03;
constexpr uint8_t kWspPduReply = 0x04;
constexpr uint8_t kWspPduDisconnect = 0x05;
constexpr uint8_t kWspPduPush = 0x06;
constexpr uint8_t kWspPduConfirmedPush = 0x07;
constexpr uint8_t kWspPduGet = 0x40;
constexpr uint8_t kWspPduPost = 0x60;

// The Connect's Version byte: WSP 1.0.
constexpr uint8_t kWspVersion = 0x10;

// ---- capabilities: each its length, 0x80 | number, its value ----
constexpr uint8_t kWspCapIdentifier = 0x80;
constexpr uint8_t kWspCapNumberMask = 0x7F;
constexpr uint8_t kWspCapClientSdu = 0;
constexpr uint8_t kWspCapServerSdu = 1;
constexpr uint8_t kWspCapProtocolOptions = 2;
constexpr uint8_t kWspCapMethodMor = 3;
constexpr uint8_t kWspCapPushMor = 4;
constexpr uint8_t kWspCapClientMessageSize = 8;
constexpr uint8_t kWspCapServerMessageSize = 9;

// Protocol Options: the push facilities a Connect asks for.
constexpr uint8_t kWspOptConfirmedPush = 0x80;
constexpr uint8_t kWspOptPush = 0x40;
constexpr uint8_t kWspOptPushFacilities = kWspOptConfirmedPush | kWspOptPush;

// ---- Redirect: flags, then one address (first byte, bearer, port, IPv4) ----
constexpr uint8_t kWspRedirectPermanent = 0x80;
constexpr uint8_t kWspRedirectReuseSecurity = 0x40;
constexpr uint8_t kWspAddressHasBearer = 0x80;  // the address's first byte
constexpr uint8_t kWspAddressHasPort = 0x40;
// The flags and the one address form the client reads: its first byte,
// the bearer, the port (2 bytes), the IPv4 address (4).
constexpr uint32_t kWspRedirectLength = 1 + 1 + 1 + 2 + 4;

// The bearer types a Redirect may send the session to: the IP bearers.
constexpr bool fnWSP_IsIpBearer(uint8_t b) {
  return b == 0x00 || (b >= 0x06 && b <= 0x0F) || b == 0x11 || b == 0x12 || b == 0x15 || b == 0x19;
}

// ---- Reply statuses the client acts on (the HTTP code's WSP byte) ----
constexpr uint8_t kWspStatusOk = 0x20;                 // 200
constexpr uint8_t kWspStatusMovedPermanently = 0x31;   // 301
constexpr uint8_t kWspStatusFound = 0x32;              // 302
constexpr uint8_t kWspStatusNotModified = 0x34;        // 304
constexpr uint8_t kWspStatusTemporaryRedirect = 0x37;  // 307
constexpr bool fnWSP_IsRedirect(uint8_t status) {
  return status == kWspStatusMovedPermanently || status == kWspStatusFound || status == kWspStatusTemporaryRedirect;
}
// The Profile-Warning code that lets "Profile" be sent on: 100, "OK".
constexpr uint32_t kWspProfileWarningOk = 0x10;

// ---- header codes the client writes itself ----
constexpr uint8_t kWspFieldContentType = 0x91;    // 0x80 | 0x11
constexpr uint8_t kWspFieldAuthorization = 0x87;  // 0x80 | 0x07
constexpr uint8_t kWspFieldAppId = 0xAF;          // X-Wap-Application-Id, read from pushes
constexpr uint8_t kWspBasicScheme = 0x80;         // Authorization: Basic
// The content type of a Post without one: application/x-www-form-urlencoded.
constexpr uint8_t kWspFormUrlencoded = 0x92;
// application/vnd.wap.mms-message: its number, which a Post writes as text.
constexpr int32_t kWspMmsMessageNumber = 0x3E;

// ---- abort reasons of the session and method machines (user aborts) ----
constexpr uint8_t kWspReasonProtoErr = 0xE0;
constexpr uint8_t kWspReasonDisconnect = 0xE1;
constexpr uint8_t kWspReasonSuspend = 0xE2;
constexpr uint8_t kWspReasonResume = 0xE3;
constexpr uint8_t kWspReasonCongestion = 0xE4;
constexpr uint8_t kWspReasonConnectErr = 0xE5;
constexpr uint8_t kWspReasonMruExceeded = 0xE6;
constexpr uint8_t kWspReasonMorExceeded = 0xE7;
constexpr uint8_t kWspReasonPeerReq = 0xE8;
constexpr uint8_t kWspReasonNetErr = 0xE9;
constexpr uint8_t kWspReasonUserReq = 0xEA;
