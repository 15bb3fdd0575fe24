// The WTP wire vocabulary: PDU types, header bits, TPI and option
// identities, abort types and reasons. Constants and tiny accessors only.
//
// Byte 0 of every PDU: bit 7 CON (TPIs follow), bits 6-3 the PDU type,
// bits 2-0 by type. Bytes 1-2: the TID, most significant byte first.
#pragma once

#include <cstdint>

// ---- PDU types (bits 6-3 of byte 0) ----
constexpr uint8_t kWtpPduConcatenated = 0;  // leading 0x00 byte of a concatenated datagram
constexpr uint8_t kWtpPduInvoke = 1;
constexpr uint8_t kWtpPduResult = 2;
constexpr uint8_t kWtpPduAck = 3;
constexpr uint8_t kWtpPduAbort = 4;
constexpr uint8_t kWtpPduSegInvoke = 5;
constexpr uint8_t kWtpPduSegResult = 6;
constexpr uint8_t kWtpPduNAck = 7;

constexpr uint8_t fnWTP_PduType(uint8_t b0) { return static_cast<uint8_t>((b0 >> 3) & 0x0F); }
// Byte 0 of a PDU of this type, all other bits clear.
constexpr uint8_t fnWTP_PduByte(uint8_t type) { return static_cast<uint8_t>(type << 3); }

// ---- header bits of byte 0 ----
constexpr uint8_t kWtpCon = 0x80;     // TPIs follow the fixed header
constexpr uint8_t kWtpGtr = 0x04;     // last packet of a group
constexpr uint8_t kWtpTtr = 0x02;     // last packet of the message
constexpr uint8_t kWtpRid = 0x01;     // a retransmission
constexpr uint8_t kWtpTveTok = 0x04;  // Ack: TID verification asked (Tve) or answered (Tok)
constexpr uint8_t kWtpAbortTypeMask = 0x07;

// ---- byte 3 of an Invoke ----
constexpr uint8_t kWtpVersionShift = 6;  // bits 7-6: WTP version, 0
constexpr uint8_t kWtpTidNew = 0x20;
constexpr uint8_t kWtpUserAck = 0x10;  // U/P
constexpr uint8_t kWtpClassMask = 0x03;

// ---- concatenated datagrams: 0x00, then each PDU after its length ----
// A length below 128 is one octet, bit 7 clear; a longer one is two
// octets, bit 7 of the first set and 15 bits of length (not a uintvar:
// the two agree only below 128).
constexpr uint8_t kWtpConcatLongLength = 0x80;

// Fixed header lengths: Result and Ack 3, every other PDU 4.
constexpr uint32_t kWtpShortHeader = 3;
constexpr uint32_t kWtpLongHeader = 4;

// The TID's top bit tells the direction: a received TID is stored with it inverted.
constexpr uint16_t kWtpTidDirection = 0x8000;
// The TIDs an initiator numbers its transactions with: 15 bits.
constexpr uint16_t kWtpTidMax = 0x7FFF;
// A TID up to this far ahead of the last one is new; one this far behind
// or more comes after a wrap.
constexpr uint16_t kWtpTidWindow = 16384;

// ---- TPIs: bit 7 CON, bits 6-3 identity, bit 2 long form, bits 1-0 short length ----
constexpr uint8_t kWtpTpiError = 0;
constexpr uint8_t kWtpTpiInfo = 1;
constexpr uint8_t kWtpTpiOption = 2;
constexpr uint8_t kWtpTpiPsn = 3;
constexpr uint8_t kWtpTpiSdu = 4;
constexpr uint8_t kWtpTpiFrameBoundary = 5;
constexpr uint8_t kWtpTpiCon = 0x80;
constexpr uint8_t kWtpTpiLong = 0x04;
constexpr uint8_t kWtpTpiShortLengthMask = 0x03;

constexpr uint8_t fnWTP_TpiIdentity(uint8_t first) { return static_cast<uint8_t>((first >> 3) & 0x0F); }
// First byte of a short-form TPI.
constexpr uint8_t fnWTP_TpiByte(bool con, uint8_t identity, uint8_t length) {
  return static_cast<uint8_t>((con ? kWtpTpiCon : 0) | (identity << 3) | (length & kWtpTpiShortLengthMask));
}
// Error TPI: this code in the low four bits of the first data byte tells
// that the peer does not support the option we sent.
constexpr uint8_t kWtpErrorUnsupportedOption = 2;

// ---- option identities (first data byte of an Option TPI) ----
constexpr uint8_t kWtpOptMaxReceiveUnit = 1;
constexpr uint8_t kWtpOptTotalMessageSize = 2;
constexpr uint8_t kWtpOptDelayTransmissionTimer = 3;
constexpr uint8_t kWtpOptMaxGroup = 4;  // largest group of segments, in bytes
constexpr uint8_t kWtpOptCurrentTid = 5;
constexpr uint8_t kWtpOptNoCachedTid = 6;

// The largest group we announce and accept by default, in bytes.
constexpr int32_t kWtpMaxGroupSize = 6508;

// ---- aborts (byte 0 bits 2-0: type; byte 3: reason) ----
constexpr uint8_t kWtpAbortProvider = 0;
constexpr uint8_t kWtpAbortUser = 1;

// Provider reasons.
constexpr uint8_t kWtpReasonUnknown = 0;
constexpr uint8_t kWtpReasonProtoErr = 1;  // a malformed PDU
constexpr uint8_t kWtpReasonInvalidTid = 2;
constexpr uint8_t kWtpReasonNotImplementedCl2 = 3;
constexpr uint8_t kWtpReasonNotImplementedSar = 4;
constexpr uint8_t kWtpReasonNotImplementedUAck = 5;
constexpr uint8_t kWtpReasonWtpVersionOne = 6;
constexpr uint8_t kWtpReasonCapTempExceeded = 7;
constexpr uint8_t kWtpReasonNoResponse = 8;
constexpr uint8_t kWtpReasonMessageTooLarge = 9;

// The user abort of a control block destroyed while it still runs: the
// reason WSP calls DISCONNECT. Every other user reason is the layer
// above's, carried in abortReason.
constexpr uint8_t kWtpReasonBlockDestroyed = 0xE1;
