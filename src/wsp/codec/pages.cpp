// The code pages as data: WSP's header field names with the grammar of each
// value (the field name assignments of WAP-230 and their encoding versions),
// MMS's field names (MMS encapsulation 1.0 to 1.3), the WSP well-known
// parameters, and the names of token values. Rows are laid out as their
// source tables are, one code per row.
#include <strings.h>

#include <cstring>

#include "wsp/codec/grammar.h"

namespace wapstack::wsp {

namespace {

using G = Grammar;

// Major number in the high four bits, minor in the low four, so 0x13 is 1.3 and versions order
// correctly as plain integers. Rows without a name carry 0 instead.
constexpr uint8_t v11 = 0x11, v12 = 0x12, v13 = 0x13, v14 = 0x14;  // WSP encoding versions
// The two sets overlap in value (v11 and m11 are both 0x11), so a row's version has a meaning only
// together with the table it stands in: v for WSP fields and parameters, m for MMS fields.
constexpr uint8_t m10 = 0x10, m11 = 0x11, m12 = 0x12, m13 = 0x13;  // MMS versions

// Makes two constants from one list: the array of code and text pairs, and a TokenTable that
// points at it. The count comes from sizeof, so a pair added to a list needs no other edit. The
// commas inside the braces split the pairs into separate macro arguments, which __VA_ARGS__ joins
// again. The closing semicolon is left to each use.
#define TOKENS(name, ...)                                 \
  constexpr TokenName name##Names[] = {__VA_ARGS__};      \
  constexpr TokenTable name = {name##Names, sizeof(name##Names) / sizeof(name##Names[0])}

// ---- WSP token values ----
TOKENS(kConnection, {0x80, "close"});
// The same codes as kAcceptEncoding but without "*": a wildcard makes sense in a request for
// codings, not as the coding of a body.
TOKENS(kContentEncoding, {0x80, "gzip"}, {0x81, "compress"}, {0x82, "deflate"});
// Shared by two rows, 0x02 and its later encoding version 0x3C, so a change here affects both
// field codes.
TOKENS(kAcceptEncoding, {0x80, "gzip"}, {0x81, "compress"}, {0x82, "deflate"}, {0x83, "*"});
TOKENS(kAcceptRanges, {0x80, "none"}, {0x81, "bytes"});
TOKENS(kTransferEncoding, {0x80, "chunked"});
// Starts at 0x81, so a lookup of 0x80 finds nothing. "chunked" is 0x82 here but 0x80 in
// kTransferEncoding, so the two tables cannot stand in for each other.
TOKENS(kTransferCodings, {0x81, "trailers"}, {0x82, "chunked"}, {0x83, "identity"}, {0x84, "gzip"},
       {0x85, "compress"}, {0x86, "deflate"});
// Used by both Content-Disposition rows, 0x2E and 0x45.
TOKENS(kDisposition, {0x80, "form-data"}, {0x81, "attachment"}, {0x82, "inline"});
// Used by all three Cache-Control rows: 0x08, 0x3D and 0x47. They differ in encoding version, not
// in grammar or directives.
TOKENS(kCacheDirectives, {0x80, "no-cache"}, {0x81, "no-store"}, {0x82, "max-age"}, {0x83, "max-stale"},
       {0x84, "min-fresh"}, {0x85, "only-if-cached"}, {0x86, "public"}, {0x87, "private"},
       {0x88, "no-transform"}, {0x89, "must-revalidate"}, {0x8A, "proxy-revalidate"}, {0x8B, "s-maxage"});
// The codes are the WSP method PDU types with the high bit set: Get 0x40 becomes 0xC0 and Post
// 0x60 becomes 0xE0. Hence the gap between 0xC4 and 0xE0, which rules out indexing by code.
TOKENS(kMethods, {0xC0, "GET"}, {0xC1, "OPTIONS"}, {0xC2, "HEAD"}, {0xC3, "DELETE"}, {0xC4, "TRACE"},
       {0xE0, "POST"}, {0xE1, "PUT"});
TOKENS(kPragma, {0x80, "no-cache"});
TOKENS(kExpect, {0x80, "100-continue"});
TOKENS(kSecurity, {0x80, "close-subordinate"});

// ---- MMS token values ----
TOKENS(kYesNo, {0x80, "Yes"}, {0x81, "No"});
TOKENS(kPriority, {0x80, "Low"}, {0x81, "Normal"}, {0x82, "High"});
TOKENS(kVisibility, {0x80, "Hide"}, {0x81, "Show"});
// The one MMS list whose field row uses TokenOrText; the other rows with a token table use Token
// or MmsStatus.
TOKENS(kMessageClass, {0x80, "Personal"}, {0x81, "Advertisement"}, {0x82, "Informational"}, {0x83, "Auto"});
// The texts are compared whole, spaces included, so "Deleted" alone does not find 0x81.
TOKENS(kReadStatus, {0x80, "Read"}, {0x81, "Deleted without being read"});
TOKENS(kReplyCharging, {0x80, "Requested"}, {0x81, "Requested text only"}, {0x82, "Accepted"},
       {0x83, "Accepted text only"});
TOKENS(kMmState, {0x80, "Draft"}, {0x81, "Sent"}, {0x82, "New"}, {0x83, "Retrieved"}, {0x84, "Forwarded"});
// Success is 0x80, transient failures start at 0xC0 and permanent ones at 0xE0. The response and
// retrieve status lists have the same ranges but number the cases differently: 0xC1 is a network
// problem here, an unresolved sending address there and a missing message in the third. Each field
// must therefore keep its own table.
TOKENS(kStoreStatus, {0x80, "Success"}, {0xC0, "Error-transient-failure"},
       {0xC1, "Error-transient-network-problem"}, {0xE0, "Error-permanent-failure"},
       {0xE1, "Error-permanent-service-denied"}, {0xE2, "Error-permanent-message-format-corrupt"},
       {0xE3, "Error-permanent-message-not-found"}, {0xE4, "Error-permanent-mmbox-full"});
TOKENS(kContentClass, {0x80, "text"}, {0x81, "image-basic"}, {0x82, "image-rich"}, {0x83, "video-basic"},
       {0x84, "video-rich"}, {0x85, "megapixel"}, {0x86, "content-basic"}, {0x87, "content-rich"});
TOKENS(kRetrievalMode, {0x80, "Manual"});
TOKENS(kCancelStatus, {0x80, "Cancel request successfully received"}, {0x81, "Cancel request corrupted"});

#undef TOKENS

// These four lists are plain arrays because TOKENS would put the finished tables inside this
// unnamed namespace; tableOf builds them below, in wapstack::wsp itself.
constexpr TokenName kMessageTypeNames[] = {
    {0x80, "m-send-req"},        {0x81, "m-send-conf"},        {0x82, "m-notification-ind"},
    {0x83, "m-notifyresp-ind"},  {0x84, "m-retrieve-conf"},    {0x85, "m-acknowledge-ind"},
    {0x86, "m-delivery-ind"},    {0x87, "m-read-rec-ind"},     {0x88, "m-read-orig-ind"},
    {0x89, "m-forward-req"},     {0x8A, "m-forward-conf"},     {0x8B, "m-mbox-store-req"},
    {0x8C, "m-mbox-store-conf"}, {0x8D, "m-mbox-view-req"},    {0x8E, "m-mbox-view-conf"},
    {0x8F, "m-mbox-upload-req"}, {0x90, "m-mbox-upload-conf"}, {0x91, "m-mbox-delete-req"},
    {0x92, "m-mbox-delete-conf"}, {0x93, "m-mbox-descr"},      {0x94, "m-delete-req"},
    {0x95, "m-delete-conf"},     {0x96, "m-cancel-req"},       {0x97, "m-cancel-conf"},
};

// What became of a message, for X-Mms-Status. It is unrelated to kResponseStatusNames, although
// both begin at 0x80: there 0x80 is "Ok", here it is "Expired".
constexpr TokenName kStatusNames[] = {
    {0x80, "Expired"},      {0x81, "Retrieved"},     {0x82, "Rejected"},  {0x83, "Deferred"},
    {0x84, "Unrecognised"}, {0x85, "Indeterminate"}, {0x86, "Forwarded"}, {0x87, "Unreachable"},
};

// Some failures have both a general code and a permanent one, such as 0x83 and 0xE2 for a corrupt
// message format. Their texts differ by the word "permanent", so looking up a text still gives one
// code.
constexpr TokenName kResponseStatusNames[] = {
    {0x80, "Ok"},
    {0x81, "Error-unspecified"},
    {0x82, "Error-service-denied"},
    {0x83, "Error-message-format-corrupt"},
    {0x84, "Error-sending-address-unresolved"},
    {0x85, "Error-message-not-found"},
    {0x86, "Error-network-problem"},
    {0x87, "Error-content-not-accepted"},
    {0x88, "Error-unsupported-message"},
    {0xC0, "Error-transient-failure"},
    {0xC1, "Error-transient-sending-address-unresolved"},
    {0xC2, "Error-transient-message-not-found"},
    {0xC3, "Error-transient-network-problem"},
    {0xC4, "Error-transient-partial-success"},
    {0xE0, "Error-permanent-failure"},
    {0xE1, "Error-permanent-service-denied"},
    {0xE2, "Error-permanent-message-format-corrupt"},
    {0xE3, "Error-permanent-sending-address-unresolved"},
    {0xE4, "Error-permanent-message-not-found"},
    {0xE5, "Error-permanent-content-not-accepted"},
    {0xE6, "Error-permanent-reply-charging-limitations-not-met"},
    {0xE7, "Error-permanent-reply-charging-request-not-accepted"},
    {0xE8, "Error-permanent-reply-charging-forwarding-denied"},
    {0xE9, "Error-permanent-reply-charging-not-supported"},
    {0xEA, "Error-permanent-address-hiding-not-supported"},
    {0xEB, "Error-permanent-lack-of-prepaid"},
};

constexpr TokenName kRetrieveStatusNames[] = {
    {0x80, "Ok"},
    {0xC0, "Error-transient-failure"},
    {0xC1, "Error-transient-message-not-found"},
    {0xC2, "Error-transient-network-problem"},
    {0xE0, "Error-permanent-failure"},
    {0xE1, "Error-permanent-service-denied"},
    {0xE2, "Error-permanent-message-not-found"},
    {0xE3, "Error-permanent-content-unsupported"},
};

// N is deduced from the array reference, so the row count cannot drift from the list; a bare
// pointer would not compile here.
template <size_t N>
constexpr TokenTable tableOf(const TokenName (&names)[N]) {
  // The count is cast to eight bits, so a list may have at most 255 rows: 256 would turn into 0
  // and the table would look empty.
  return {names, static_cast<uint8_t>(N)};
}

}  // namespace

// These tables must stand before kMmsFields, whose rows take their addresses. Their initialisers
// are constant expressions, so the tables are filled before any code runs and do not depend on the
// order in which source files are initialised.
const TokenTable kMmsMessageTypes = tableOf(kMessageTypeNames);
// Despite the name, this is not the table for the MmsStatus grammar: row 0x15 reads it with Token,
// while MmsStatus goes with kMmsResponseStatus in row 0x12.
const TokenTable kMmsStatus = tableOf(kStatusNames);
const TokenTable kMmsResponseStatus = tableOf(kResponseStatusNames);
const TokenTable kMmsRetrieveStatus = tableOf(kRetrieveStatusNames);

namespace {

// WSP header field names (the order of gppWSP_Header, which a test checks).
constexpr FieldDef kWspFields[] = {
    {0x00, "Accept", G::Media, nullptr, v11, 0},
    {0x01, "Accept-Charset", G::Charset, nullptr, v11, 0},
    {0x02, "Accept-Encoding", G::Encoding, &kAcceptEncoding, v11, 0},
    {0x03, "Accept-Language", G::Language, nullptr, v11, 0},
    {0x04, "Accept-Ranges", G::TokenOrText, &kAcceptRanges, v11, 0},
    {0x05, "Age", G::Integer, nullptr, v11, 0},
    {0x06, "Allow", G::Method, &kMethods, v11, 0},
    {0x07, "Authorization", G::Credentials, nullptr, v11, 0},
    {0x08, "Cache-Control", G::CacheControl, &kCacheDirectives, v11, 0},
    {0x09, "Connection", G::TokenOrText, &kConnection, v11, 0},
    {0x0A, "Content-Base", G::Text, nullptr, v11, 0},
    {0x0B, "Content-Encoding", G::TokenOrText, &kContentEncoding, v11, 0},
    {0x0C, "Content-Language", G::Language, nullptr, v11, 0},
    {0x0D, "Content-Length", G::Integer, nullptr, v11, 0},
    {0x0E, "Content-Location", G::Text, nullptr, v11, 0},
    {0x0F, "Content-MD5", G::LengthData, nullptr, v11, 0},
    {0x10, "Content-Range", G::ContentRange, nullptr, v11, 0},
    {0x11, "Content-Type", G::Media, nullptr, v11, 0},
    {0x12, "Date", G::Date, nullptr, v11, 0},
    {0x13, "Etag", G::Text, nullptr, v11, 0},
    {0x14, "Expires", G::Date, nullptr, v11, 0},
    {0x15, "From", G::Text, nullptr, v11, 0},
    {0x16, "Host", G::Text, nullptr, v11, 0},
    {0x17, "If-Modified-Since", G::Date, nullptr, v11, 0},
    {0x18, "If-Match", G::Text, nullptr, v11, 0},
    {0x19, "If-None-Match", G::Text, nullptr, v11, 0},
    {0x1A, "If-Range", G::IfRange, nullptr, v11, 0},
    {0x1B, "If-Unmodified-Since", G::Date, nullptr, v11, 0},
    {0x1C, "Location", G::Text, nullptr, v11, 0},
    {0x1D, "Last-Modified", G::Date, nullptr, v11, 0},
    {0x1E, "Max-Forwards", G::Integer, nullptr, v11, 0},
    {0x1F, "Pragma", G::Pragma, &kPragma, v11, 0},
    {0x20, "Proxy-Authenticate", G::Challenge, nullptr, v11, 0},
    {0x21, "Proxy-Authorization", G::Credentials, nullptr, v11, 0},
    {0x22, "Public", G::Method, &kMethods, v11, 0},
    {0x23, "Range", G::Range, nullptr, v11, 0},
    {0x24, "Referer", G::Text, nullptr, v11, 0},
    {0x25, "Retry-After", G::RetryAfter, nullptr, v11, 0},
    {0x26, "Server", G::Text, nullptr, v11, 0},
    {0x27, "Transfer-Encoding", G::TokenOrText, &kTransferEncoding, v11, 0},
    {0x28, "Upgrade", G::Text, nullptr, v11, 0},
    {0x29, "User-Agent", G::Text, nullptr, v11, 0},
    {0x2A, "Vary", G::FieldName, nullptr, v11, 0},
    {0x2B, "Via", G::Text, nullptr, v11, 0},
    {0x2C, "Warning", G::Warning, nullptr, v11, 0},
    {0x2D, "WWW-Authenticate", G::Challenge, nullptr, v11, 0},
    {0x2E, "Content-Disposition", G::Disposition, &kDisposition, v11, 0},
    {0x2F, "X-Wap-Application-Id", G::ApplicationId, nullptr, v12, 0},
    {0x30, "X-Wap-Content-URI", G::Text, nullptr, v12, 0},
    {0x31, "X-Wap-Initiator-URI", G::Text, nullptr, v12, 0},
    {0x32, "Accept-Application", G::AcceptApplication, nullptr, v12, 0},
    {0x33, "Bearer-Indication", G::Integer, nullptr, v12, 0},
    {0x34, "Push-Flag", G::ShortInteger, nullptr, v12, 0},
    {0x35, "Profile", G::Text, nullptr, v12, 0},
    {0x36, "Profile-Diff", G::LengthData, nullptr, v12, 0},
    {0x37, "Profile-Warning", G::WarnCode, nullptr, v12, 0},
    {0x38, "Expect", G::Expect, &kExpect, v13, 0},
    {0x39, "TE", G::TransferCoding, &kTransferCodings, v13, 0},
    {0x3A, "Trailer", G::FieldName, nullptr, v13, 0},
    {0x3B, "Accept-Charset", G::Charset, nullptr, v13, 0},
    {0x3C, "Accept-Encoding", G::Encoding, &kAcceptEncoding, v13, 0},
    {0x3D, "Cache-Control", G::CacheControl, &kCacheDirectives, v13, 0},
    {0x3E, "Content-Range", G::ContentRange, nullptr, v13, 0},
    {0x3F, "X-Wap-Tod", G::Date, nullptr, v13, 0},
    {0x40, "Content-ID", G::QuotedString, nullptr, v13, 0},
    {0x41, "Set-Cookie", G::Cookie, nullptr, v13, 0},
    {0x42, "Cookie", G::Cookie, nullptr, v13, 0},
    {0x43, "Encoding-Version", G::Version, nullptr, v13, 0},
    {0x44, "Profile-Warning", G::WarnCode, nullptr, v14, 0},
    {0x45, "Content-Disposition", G::Disposition, &kDisposition, v14, 0},
    {0x46, "X-WAP-Security", G::TokenOrText, &kSecurity, v14, 0},
    {0x47, "Cache-Control", G::CacheControl, &kCacheDirectives, v14, 0},
};

// MMS field names; code 0x00 is not assigned.
constexpr FieldDef kMmsFields[] = {
    {0x00, nullptr, G::Opaque, nullptr, 0, 0},
    {0x01, "Bcc", G::EncodedString, nullptr, m10, 0},
    {0x02, "Cc", G::EncodedString, nullptr, m10, 0},
    {0x03, "X-Mms-Content-Location", G::MmsUri, nullptr, m10, 0},
    {0x04, "Content-Type", G::Media, nullptr, m10, kFieldEndsBlock},
    {0x05, "Date", G::Date, nullptr, m10, 0},
    {0x06, "X-Mms-Delivery-Report", G::Token, &kYesNo, m10, 0},
    {0x07, "X-Mms-Delivery-Time", G::MmsTime, nullptr, m10, 0},
    {0x08, "X-Mms-Expiry", G::MmsTime, nullptr, m10, 0},
    {0x09, "From", G::MmsFrom, nullptr, m10, 0},
    {0x0A, "X-Mms-Message-Class", G::TokenOrText, &kMessageClass, m10, 0},
    {0x0B, "Message-ID", G::Text, nullptr, m10, 0},
    {0x0C, "X-Mms-Message-Type", G::Token, &kMmsMessageTypes, m10, 0},
    {0x0D, "X-Mms-MMS-Version", G::Version, nullptr, m10, 0},
    {0x0E, "X-Mms-Message-Size", G::Integer, nullptr, m10, 0},
    {0x0F, "X-Mms-Priority", G::Token, &kPriority, m10, 0},
    {0x10, "X-Mms-Read-Report", G::Token, &kYesNo, m10, 0},
    {0x11, "X-Mms-Report-Allowed", G::Token, &kYesNo, m10, 0},
    {0x12, "X-Mms-Response-Status", G::MmsStatus, &kMmsResponseStatus, m10, 0},
    {0x13, "X-Mms-Response-Text", G::EncodedString, nullptr, m10, 0},
    {0x14, "X-Mms-Sender-Visibility", G::Token, &kVisibility, m10, 0},
    {0x15, "X-Mms-Status", G::Token, &kMmsStatus, m10, 0},
    {0x16, "Subject", G::EncodedString, nullptr, m10, 0},
    {0x17, "To", G::EncodedString, nullptr, m10, 0},
    {0x18, "X-Mms-Transaction-ID", G::Text, nullptr, m10, 0},
    {0x19, "X-Mms-Retrieve-Status", G::Token, &kMmsRetrieveStatus, m11, 0},
    {0x1A, "X-Mms-Retrieve-Text", G::EncodedString, nullptr, m11, 0},
    {0x1B, "X-Mms-Read-Status", G::Token, &kReadStatus, m11, 0},
    {0x1C, "X-Mms-Reply-Charging", G::Token, &kReplyCharging, m11, 0},
    {0x1D, "X-Mms-Reply-Charging-Deadline", G::MmsTime, nullptr, m11, 0},
    {0x1E, "X-Mms-Reply-Charging-ID", G::Text, nullptr, m11, 0},
    {0x1F, "X-Mms-Reply-Charging-Size", G::Integer, nullptr, m11, 0},
    {0x20, "X-Mms-Previously-Sent-By", G::MmsSentBy, nullptr, m11, 0},
    {0x21, "X-Mms-Previously-Sent-Date", G::MmsSentDate, nullptr, m11, 0},
    {0x22, "X-Mms-Store", G::Token, &kYesNo, m12, 0},
    {0x23, "X-Mms-MM-State", G::Token, &kMmState, m12, 0},
    {0x24, "X-Mms-MM-Flags", G::MmsFlags, nullptr, m12, 0},
    {0x25, "X-Mms-Store-Status", G::Token, &kStoreStatus, m12, 0},
    {0x26, "X-Mms-Store-Status-Text", G::EncodedString, nullptr, m12, 0},
    {0x27, "X-Mms-Stored", G::Token, &kYesNo, m12, 0},
    {0x28, "X-Mms-Attributes", G::MmsField, nullptr, m12, 0},
    {0x29, "X-Mms-Totals", G::Token, &kYesNo, m12, 0},
    {0x2A, "X-Mms-Mbox-Totals", G::MmsCount, nullptr, m12, 0},
    {0x2B, "X-Mms-Quotas", G::Token, &kYesNo, m12, 0},
    {0x2C, "X-Mms-Mbox-Quotas", G::MmsCount, nullptr, m12, 0},
    {0x2D, "X-Mms-Message-Count", G::Integer, nullptr, m12, 0},
    {0x2E, "Content", G::Opaque, nullptr, m12, 0},
    {0x2F, "X-Mms-Start", G::Integer, nullptr, m12, 0},
    {0x30, "Additional-headers", G::Opaque, nullptr, m12, 0},
    {0x31, "X-Mms-Distribution-Indicator", G::Token, &kYesNo, m12, 0},
    {0x32, "X-Mms-Element-Descriptor", G::MmsElement, nullptr, m12, 0},
    {0x33, "X-Mms-Limit", G::Integer, nullptr, m12, 0},
    {0x34, "X-Mms-Recommended-Retrieval-Mode", G::Token, &kRetrievalMode, m13, 0},
    {0x35, "X-Mms-Recommended-Retrieval-Mode-Text", G::EncodedString, nullptr, m13, 0},
    {0x36, "X-Mms-Status-Text", G::EncodedString, nullptr, m13, 0},
    {0x37, "X-Mms-Applic-ID", G::Text, nullptr, m13, 0},
    {0x38, "X-Mms-Reply-Applic-ID", G::Text, nullptr, m13, 0},
    {0x39, "X-Mms-Aux-Applic-Info", G::Text, nullptr, m13, 0},
    {0x3A, "X-Mms-Content-Class", G::Token, &kContentClass, m13, 0},
    {0x3B, "X-Mms-DRM-Content", G::Token, &kYesNo, m13, 0},
    {0x3C, "X-Mms-Adaptation-Allowed", G::Token, &kYesNo, m13, 0},
    {0x3D, "X-Mms-Replace-ID", G::Text, nullptr, m13, 0},
    {0x3E, "X-Mms-Cancel-ID", G::Text, nullptr, m13, 0},
    {0x3F, "X-Mms-Cancel-Status", G::Token, &kCancelStatus, m13, 0},
};

// WSP well-known parameters (the order of gppWSP_Parameter).
constexpr ParamDef kParams[] = {
    {0x00, "Q", G::QValue, v11},
    {0x01, "Charset", G::Charset, v11},
    {0x02, "Level", G::Version, v11},
    {0x03, "Type", G::Integer, v11},
    {0x04, nullptr, G::Opaque, 0},
    {0x05, "Name", G::Text, v11},
    {0x06, "Filename", G::Text, v11},
    {0x07, "Differences", G::FieldName, v11},
    {0x08, "Padding", G::ShortInteger, v11},
    {0x09, "Type", G::Media, v12},
    {0x0A, "Start", G::Text, v12},
    {0x0B, "Start-info", G::Text, v12},
    {0x0C, "Comment", G::Text, v13},
    {0x0D, "Domain", G::Text, v13},
    {0x0E, "Max-Age", G::Integer, v13},
    {0x0F, "Path", G::Text, v13},
    {0x10, "Secure", G::NoValue, v13},
    {0x11, "SEC", G::ShortInteger, v14},
    {0x12, "MAC", G::TextValue, v14},
    {0x13, "Creation-date", G::Date, v14},
    {0x14, "Modification-date", G::Date, v14},
    {0x15, "Read-date", G::Date, v14},
    {0x16, "Size", G::Integer, v14},
    {0x17, "Name", G::TextValue, v14},
    {0x18, "Filename", G::TextValue, v14},
    {0x19, "Start", G::TextValue, v14},
    {0x1A, "Start-info", G::TextValue, v14},
    {0x1B, "Comment", G::TextValue, v14},
    {0x1C, "Domain", G::TextValue, v14},
    {0x1D, "Path", G::TextValue, v14},
};

// Narrows a row count to the eight bits of a page: 72 rows for WSP, 64 for MMS. Inside CodePage
// and TokenTable members the plain name count means their own field, not this function.
constexpr uint8_t count(size_t n) { return static_cast<uint8_t>(n); }

// Compares without regard to case. a must end in a NUL, while b is n bytes and needs none. The
// length test comes first so that a prefix does not match: "Typ" with n = 3 fails against "Type",
// whose length is 4.
bool sameName(const char* a, const char* b, size_t n) { return std::strlen(a) == n && strncasecmp(a, b, n) == 0; }

}  // namespace

// Field codes mean something only within their page: 0x09 is Connection here and From in the MMS
// page.
const CodePage kWspPage = {1, "WSP", kWspFields, count(sizeof kWspFields / sizeof kWspFields[0]), 0};
// Differs from the WSP page in its last member too: kReadLenientQuote is set here, where WSP has
// 0.
const CodePage kMmsPage = {0, "MMS", kMmsFields, count(sizeof kMmsFields / sizeof kMmsFields[0]),
                           kReadLenientQuote};

// A name may stand in several rows, and the first one wins. "Cache-Control" gives row 0x08 rather
// than 0x3D or 0x47, so a lookup by name yields the code of the lowest encoding version. The
// result points into the static table and must not be freed.
const FieldDef* CodePage::byName(const char* name, size_t n) const {
  // The name test has to come before sameName, which would pass a null name to strlen; MMS row
  // 0x00 is such a row.
  for (uint8_t i = 0; i < count; ++i)
    if (fields[i].name && sameName(fields[i].name, name, n)) return &fields[i];
  // Null means that the page has no code for this name.
  return nullptr;
}

// The code is used as the index, so each row of kParams must sit at the position of its own code;
// unassigned codes need a placeholder row. Leaving out the one at 0x04 would make 0x05 return
// Filename instead of Name.
const ParamDef* paramByCode(uint8_t code) {
  // The range test guards the array access and so comes first. With 30 rows, 0x1D is the last
  // valid code; 0x1E and above give null, as does the nameless 0x04. A parameter byte of 0x85,
  // masked by the caller to 0x05, gives Name.
  return code < sizeof kParams / sizeof kParams[0] && kParams[code].name ? &kParams[code] : nullptr;
}

// As with field names, the first of several rows wins: "Name" gives 0x05 with the Text grammar,
// not 0x17 with TextValue, and "Type" gives the Integer row 0x03, not the Media row 0x09. A caller
// that wants the later forms has to go by code.
const ParamDef* paramByName(const char* name, size_t n) {
  // Skips the placeholder at 0x04, whose null name cannot be compared.
  for (const ParamDef& p : kParams)
    if (p.name && sameName(p.name, name, n)) return &p;
  return nullptr;
}

// Takes the octet as sent, high bit included: 0x80 finds a name, 0x00 does not. The 64-bit
// argument is compared in full, so a large number such as 0x180 is not mistaken for 0x80.
const char* TokenTable::nameOf(uint64_t octet) const {
  // A search rather than an index, because several tables have gaps or do not start at 0x80.
  for (uint8_t i = 0; i < count; ++i)
    if (names[i].octet == octet) return names[i].name;
  // Null tells the caller that the octet has no name in this table.
  return nullptr;
}

// The reverse of nameOf, ignoring case. The signed 32-bit result leaves room for -1 beside all
// octets from 0 to 255.
int32_t TokenTable::octetOf(const char* name, size_t n) const {
  // Names are not tested for null here, so every row of a token table must have one, unlike the
  // rows of fields and parameters.
  for (uint8_t i = 0; i < count; ++i)
    if (sameName(names[i].name, name, n)) return names[i].octet;
  return -1;
}

}  // namespace wapstack::wsp
