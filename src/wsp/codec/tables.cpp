// The WSP well-known assignment tables (header names, content types,
// charsets, languages, push application ids, parameter names) and the
// lookups between numbers and text.
//
// The sorted companions hold the same string pointers as their main tables,
// in strcasecmp order, each name once at its lowest number; the encoders
// binary-search them and turn the entry back into its number.
#include <strings.h>

#include <cstring>

#include "wapstack/wsp.h"

namespace {

// Names that stand under more than one number share one string.
constexpr char kAcceptCharset[] = "Accept-Charset";
constexpr char kAcceptEncoding[] = "Accept-Encoding";
constexpr char kCacheControl[] = "Cache-Control";
constexpr char kContentRange[] = "Content-Range";
constexpr char kContentDisposition[] = "Content-Disposition";
constexpr char kProfileWarning[] = "Profile-Warning";
constexpr char kPType[] = "Type";
constexpr char kPName[] = "Name";
constexpr char kPFilename[] = "Filename";
constexpr char kPStart[] = "Start";
constexpr char kPStartinfo[] = "Start-info";
constexpr char kPComment[] = "Comment";
constexpr char kPDomain[] = "Domain";
constexpr char kPPath[] = "Path";
constexpr char kUnassigned[] = "";

}  // namespace

extern "C" {

WAPSTACK_API extern constexpr const char* const gppWSP_Header[72] = {
    "Accept",                    // 0x00
    kAcceptCharset,              // 0x01
    kAcceptEncoding,             // 0x02
    "Accept-Language",           // 0x03
    "Accept-Ranges",             // 0x04
    "Age",                       // 0x05
    "Allow",                     // 0x06
    "Authorization",             // 0x07
    kCacheControl,               // 0x08
    "Connection",                // 0x09
    "Content-Base",              // 0x0A
    "Content-Encoding",          // 0x0B
    "Content-Language",          // 0x0C
    "Content-Length",            // 0x0D
    "Content-Location",          // 0x0E
    "Content-MD5",               // 0x0F
    kContentRange,               // 0x10
    "Content-Type",              // 0x11
    "Date",                      // 0x12
    "Etag",                      // 0x13
    "Expires",                   // 0x14
    "From",                      // 0x15
    "Host",                      // 0x16
    "If-Modified-Since",         // 0x17
    "If-Match",                  // 0x18
    "If-None-Match",             // 0x19
    "If-Range",                  // 0x1A
    "If-Unmodified-Since",       // 0x1B
    "Location",                  // 0x1C
    "Last-Modified",             // 0x1D
    "Max-Forwards",              // 0x1E
    "Pragma",                    // 0x1F
    "Proxy-Authenticate",        // 0x20
    "Proxy-Authorization",       // 0x21
    "Public",                    // 0x22
    "Range",                     // 0x23
    "Referer",                   // 0x24
    "Retry-After",               // 0x25
    "Server",                    // 0x26
    "Transfer-Encoding",         // 0x27
    "Upgrade",                   // 0x28
    "User-Agent",                // 0x29
    "Vary",                      // 0x2A
    "Via",                       // 0x2B
    "Warning",                   // 0x2C
    "WWW-Authenticate",          // 0x2D
    kContentDisposition,         // 0x2E
    "X-Wap-Application-Id",      // 0x2F
    "X-Wap-Content-URI",         // 0x30
    "X-Wap-Initiator-URI",       // 0x31
    "Accept-Application",        // 0x32
    "Bearer-Indication",         // 0x33
    "Push-Flag",                 // 0x34
    "Profile",                   // 0x35
    "Profile-Diff",              // 0x36
    kProfileWarning,             // 0x37
    "Expect",                    // 0x38
    "TE",                        // 0x39
    "Trailer",                   // 0x3A
    kAcceptCharset,              // 0x3B
    kAcceptEncoding,             // 0x3C
    kCacheControl,               // 0x3D
    kContentRange,               // 0x3E
    "X-Wap-Tod",                 // 0x3F
    "Content-ID",                // 0x40
    "Set-Cookie",                // 0x41
    "Cookie",                    // 0x42
    "Encoding-Version",          // 0x43
    kProfileWarning,             // 0x44
    kContentDisposition,         // 0x45
    "X-WAP-Security",            // 0x46
    kCacheControl,               // 0x47
};

#define H(i) gppWSP_Header[i]
WAPSTACK_API extern constexpr const char* const gppWSP_SortedHeader[65] = {
    H(0x00),  // Accept
    H(0x32),  // Accept-Application
    H(0x01),  // Accept-Charset
    H(0x02),  // Accept-Encoding
    H(0x03),  // Accept-Language
    H(0x04),  // Accept-Ranges
    H(0x05),  // Age
    H(0x06),  // Allow
    H(0x07),  // Authorization
    H(0x33),  // Bearer-Indication
    H(0x08),  // Cache-Control
    H(0x09),  // Connection
    H(0x0A),  // Content-Base
    H(0x2E),  // Content-Disposition
    H(0x0B),  // Content-Encoding
    H(0x40),  // Content-ID
    H(0x0C),  // Content-Language
    H(0x0D),  // Content-Length
    H(0x0E),  // Content-Location
    H(0x0F),  // Content-MD5
    H(0x10),  // Content-Range
    H(0x11),  // Content-Type
    H(0x42),  // Cookie
    H(0x12),  // Date
    H(0x43),  // Encoding-Version
    H(0x13),  // Etag
    H(0x38),  // Expect
    H(0x14),  // Expires
    H(0x15),  // From
    H(0x16),  // Host
    H(0x18),  // If-Match
    H(0x17),  // If-Modified-Since
    H(0x19),  // If-None-Match
    H(0x1A),  // If-Range
    H(0x1B),  // If-Unmodified-Since
    H(0x1D),  // Last-Modified
    H(0x1C),  // Location
    H(0x1E),  // Max-Forwards
    H(0x1F),  // Pragma
    H(0x35),  // Profile
    H(0x36),  // Profile-Diff
    H(0x37),  // Profile-Warning
    H(0x20),  // Proxy-Authenticate
    H(0x21),  // Proxy-Authorization
    H(0x22),  // Public
    H(0x34),  // Push-Flag
    H(0x23),  // Range
    H(0x24),  // Referer
    H(0x25),  // Retry-After
    H(0x26),  // Server
    H(0x41),  // Set-Cookie
    H(0x39),  // TE
    H(0x3A),  // Trailer
    H(0x27),  // Transfer-Encoding
    H(0x28),  // Upgrade
    H(0x29),  // User-Agent
    H(0x2A),  // Vary
    H(0x2B),  // Via
    H(0x2C),  // Warning
    H(0x2D),  // WWW-Authenticate
    H(0x2F),  // X-Wap-Application-Id
    H(0x30),  // X-Wap-Content-URI
    H(0x31),  // X-Wap-Initiator-URI
    H(0x46),  // X-WAP-Security
    H(0x3F),  // X-Wap-Tod
};
#undef H

WAPSTACK_API extern constexpr const char* const gppWSP_ContentType[78] = {
    "*/*",                                         // 0x00
    "text/*",                                      // 0x01
    "text/html",                                   // 0x02
    "text/plain",                                  // 0x03
    "text/x-hdml",                                 // 0x04
    "text/x-ttml",                                 // 0x05
    "text/x-vCalendar",                            // 0x06
    "text/x-vCard",                                // 0x07
    "text/vnd.wap.wml",                            // 0x08
    "text/vnd.wap.wmlscript",                      // 0x09
    "text/vnd.wap.wta-event",                      // 0x0A
    "multipart/*",                                 // 0x0B
    "multipart/mixed",                             // 0x0C
    "multipart/form-data",                         // 0x0D
    "multipart/byterantes",                        // 0x0E
    "multipart/alternative",                       // 0x0F
    "application/*",                               // 0x10
    "application/java-vm",                         // 0x11
    "application/x-www-form-urlencoded",           // 0x12
    "application/x-hdmlc",                         // 0x13
    "application/vnd.wap.wmlc",                    // 0x14
    "application/vnd.wap.wmlscriptc",              // 0x15
    "application/vnd.wap.wta-eventc",              // 0x16
    "application/vnd.wap.uaprof",                  // 0x17
    "application/vnd.wap.wtls-ca-certificate",     // 0x18
    "application/vnd.wap.wtls-user-certificate",   // 0x19
    "application/x-x509-ca-cert",                  // 0x1A
    "application/x-x509-user-cert",                // 0x1B
    "image/*",                                     // 0x1C
    "image/gif",                                   // 0x1D
    "image/jpeg",                                  // 0x1E
    "image/tiff",                                  // 0x1F
    "image/png",                                   // 0x20
    "image/vnd.wap.wbmp",                          // 0x21
    "application/vnd.wap.multipart.*",             // 0x22
    "application/vnd.wap.multipart.mixed",         // 0x23
    "application/vnd.wap.multipart.form-data",     // 0x24
    "application/vnd.wap.multipart.byteranges",    // 0x25
    "application/vnd.wap.multipart.alternative",   // 0x26
    "application/xml",                             // 0x27
    "text/xml",                                    // 0x28
    "application/vnd.wap.wbxml",                   // 0x29
    "application/x-x968-cross-cert",               // 0x2A
    "application/x-x968-ca-cert",                  // 0x2B
    "application/x-x968-user-cert",                // 0x2C
    "text/vnd.wap.si",                             // 0x2D
    "application/vnd.wap.sic",                     // 0x2E
    "text/vnd.wap.sl",                             // 0x2F
    "application/vnd.wap.slc",                     // 0x30
    "text/vnd.wap.co",                             // 0x31
    "application/vnd.wap.coc",                     // 0x32
    "application/vnd.wap.multipart.related",       // 0x33
    "application/vnd.wap.sia",                     // 0x34
    "text/vnd.wap.connectivity-xml",               // 0x35
    "application/vnd.wap.connectivity-wbxml",      // 0x36
    "application/pkcs7-mime",                      // 0x37
    "application/vnd.wap.hashed-certificate",      // 0x38
    "application/vnd.wap.signed-certificate",      // 0x39
    "application/vnd.wap.cert-response",           // 0x3A
    "application/xhtml+xml",                       // 0x3B
    "application/wml+xml",                         // 0x3C
    "text/css",                                    // 0x3D
    "application/vnd.wap.mms-message",             // 0x3E
    "application/vnd.wap.rollover-certificate",    // 0x3F
    "application/vnd.wap.locc+wbxml",              // 0x40
    "application/vnd.wap.loc+xml",                 // 0x41
    "application/vnd.syncml.dm+wbxml",             // 0x42
    "application/vnd.syncml.dm+xml",               // 0x43
    "application/vnd.syncml.notification",         // 0x44
    "application/vnd.wap.xhtml+xml",               // 0x45
    "application/vnd.wv.csp.cir",                  // 0x46
    "application/vnd.oma.dd+xml",                  // 0x47
    "application/vnd.oma.drm.message",             // 0x48
    "application/vnd.oma.drm.content",             // 0x49
    "application/vnd.oma.drm.rights+xml",          // 0x4A
    "application/vnd.oma.drm.rights+wbxml",        // 0x4B
    "application/vnd.wv.csp+xml",                  // 0x4C
    "application/vnd.wv.csp+wbxml",                // 0x4D
};

#define C(i) gppWSP_ContentType[i]
WAPSTACK_API extern constexpr const char* const gppWSP_SortedContentType[78] = {
    C(0x00),  // */*
    C(0x10),  // application/*
    C(0x11),  // application/java-vm
    C(0x37),  // application/pkcs7-mime
    C(0x47),  // application/vnd.oma.dd+xml
    C(0x49),  // application/vnd.oma.drm.content
    C(0x48),  // application/vnd.oma.drm.message
    C(0x4B),  // application/vnd.oma.drm.rights+wbxml
    C(0x4A),  // application/vnd.oma.drm.rights+xml
    C(0x42),  // application/vnd.syncml.dm+wbxml
    C(0x43),  // application/vnd.syncml.dm+xml
    C(0x44),  // application/vnd.syncml.notification
    C(0x3A),  // application/vnd.wap.cert-response
    C(0x32),  // application/vnd.wap.coc
    C(0x36),  // application/vnd.wap.connectivity-wbxml
    C(0x38),  // application/vnd.wap.hashed-certificate
    C(0x41),  // application/vnd.wap.loc+xml
    C(0x40),  // application/vnd.wap.locc+wbxml
    C(0x3E),  // application/vnd.wap.mms-message
    C(0x22),  // application/vnd.wap.multipart.*
    C(0x26),  // application/vnd.wap.multipart.alternative
    C(0x25),  // application/vnd.wap.multipart.byteranges
    C(0x24),  // application/vnd.wap.multipart.form-data
    C(0x23),  // application/vnd.wap.multipart.mixed
    C(0x33),  // application/vnd.wap.multipart.related
    C(0x3F),  // application/vnd.wap.rollover-certificate
    C(0x34),  // application/vnd.wap.sia
    C(0x2E),  // application/vnd.wap.sic
    C(0x39),  // application/vnd.wap.signed-certificate
    C(0x30),  // application/vnd.wap.slc
    C(0x17),  // application/vnd.wap.uaprof
    C(0x29),  // application/vnd.wap.wbxml
    C(0x14),  // application/vnd.wap.wmlc
    C(0x15),  // application/vnd.wap.wmlscriptc
    C(0x16),  // application/vnd.wap.wta-eventc
    C(0x18),  // application/vnd.wap.wtls-ca-certificate
    C(0x19),  // application/vnd.wap.wtls-user-certificate
    C(0x45),  // application/vnd.wap.xhtml+xml
    C(0x4D),  // application/vnd.wv.csp+wbxml
    C(0x4C),  // application/vnd.wv.csp+xml
    C(0x46),  // application/vnd.wv.csp.cir
    C(0x3C),  // application/wml+xml
    C(0x13),  // application/x-hdmlc
    C(0x12),  // application/x-www-form-urlencoded
    C(0x1A),  // application/x-x509-ca-cert
    C(0x1B),  // application/x-x509-user-cert
    C(0x2B),  // application/x-x968-ca-cert
    C(0x2A),  // application/x-x968-cross-cert
    C(0x2C),  // application/x-x968-user-cert
    C(0x3B),  // application/xhtml+xml
    C(0x27),  // application/xml
    C(0x1C),  // image/*
    C(0x1D),  // image/gif
    C(0x1E),  // image/jpeg
    C(0x20),  // image/png
    C(0x1F),  // image/tiff
    C(0x21),  // image/vnd.wap.wbmp
    C(0x0B),  // multipart/*
    C(0x0F),  // multipart/alternative
    C(0x0E),  // multipart/byterantes
    C(0x0D),  // multipart/form-data
    C(0x0C),  // multipart/mixed
    C(0x01),  // text/*
    C(0x3D),  // text/css
    C(0x02),  // text/html
    C(0x03),  // text/plain
    C(0x31),  // text/vnd.wap.co
    C(0x35),  // text/vnd.wap.connectivity-xml
    C(0x2D),  // text/vnd.wap.si
    C(0x2F),  // text/vnd.wap.sl
    C(0x08),  // text/vnd.wap.wml
    C(0x09),  // text/vnd.wap.wmlscript
    C(0x0A),  // text/vnd.wap.wta-event
    C(0x04),  // text/x-hdml
    C(0x05),  // text/x-ttml
    C(0x06),  // text/x-vCalendar
    C(0x07),  // text/x-vCard
    C(0x28),  // text/xml
};
#undef C

WAPSTACK_API extern constexpr const char* const gppWSP_ContentType_Ext[24] = {
    "application/vnd.uplanet.cacheop-wbxml",           // 0x0201
    "application/vnd.uplanet.signal",                  // 0x0202
    "application/vnd.uplanet.alert-wbxml",             // 0x0203
    "application/vnd.uplanet.list-wbxml",              // 0x0204
    "application/vnd.uplanet.listcmd-wbxml",           // 0x0205
    "application/vnd.uplanet.channel-wbxml",           // 0x0206
    "application/vnd.uplanet.provisioning-status-uri", // 0x0207
    "x-wap.multipart/vnd.uplanet.header-set",          // 0x0208
    "application/vnd.uplanet.bearer-choice-wbxml",     // 0x0209
    "application/vnd.phonecom.mmc-wbxml",              // 0x020A
    "application/vnd.nokia.syncset+wbxml",             // 0x020B
    "image/x-up-wpng",                                 // 0x020C
    "application/iota.mmc-wbxml",                      // 0x0300
    "application/iota.mmc-xml",                        // 0x0301
    "application/vnd.syncml+xml",                      // 0x0302
    "application/vnd.syncml+wbxml",                    // 0x0303
    "text/vnd.wap.emn+xml",                            // 0x0304
    "text/calendar",                                   // 0x0305
    "application/vnd.omads-email+xml",                 // 0x0306
    "application/vnd.omads-file+xml",                  // 0x0307
    "application/vnd.omads-folder+xml",                // 0x0308
    "text/directory;profile=vCard",                    // 0x0309
    "application/vnd.wap.emn+wbxml",                   // 0x030A
    "application/vnd.nokia.ipdc-purchase-response",    // 0x030B
};

WAPSTACK_API extern constexpr const char* const gppWSP_CharacterSet[17] = {
    "*",                 // slot 0, MIBenum 0
    "0x01",              // slot 1, MIBenum 1
    "0x02",              // slot 2, MIBenum 2
    "us-ascii",          // slot 3, MIBenum 3
    "iso-8859-1",        // slot 4, MIBenum 4
    "iso-8859-2",        // slot 5, MIBenum 5
    "iso-8859-3",        // slot 6, MIBenum 6
    "iso-8859-4",        // slot 7, MIBenum 7
    "iso-8859-5",        // slot 8, MIBenum 8
    "iso-8859-6",        // slot 9, MIBenum 9
    "iso-8859-7",        // slot 10, MIBenum 10
    "iso-8859-8",        // slot 11, MIBenum 11
    "iso-8859-9",        // slot 12, MIBenum 12
    "shift_JIS",         // slot 13, MIBenum 17
    "utf-8",             // slot 14, MIBenum 106
    "iso-10646-ucs-2",   // slot 15, MIBenum 1000
    "big5",              // slot 16, MIBenum 2026
};

#define S(i) gppWSP_CharacterSet[i]
WAPSTACK_API extern constexpr const char* const gppWSP_SortedCharacterSet[17] = {
    S(0x00),  // *
    S(0x01),  // 0x01
    S(0x02),  // 0x02
    S(0x10),  // big5
    S(0x0F),  // iso-10646-ucs-2
    S(0x04),  // iso-8859-1
    S(0x05),  // iso-8859-2
    S(0x06),  // iso-8859-3
    S(0x07),  // iso-8859-4
    S(0x08),  // iso-8859-5
    S(0x09),  // iso-8859-6
    S(0x0A),  // iso-8859-7
    S(0x0B),  // iso-8859-8
    S(0x0C),  // iso-8859-9
    S(0x0D),  // shift_JIS
    S(0x03),  // us-ascii
    S(0x0E),  // utf-8
};
#undef S

// Pairs (English name, ISO 639 code); pair k (from 1) is language code k.
// 0x80 is a filler row; 0x8D..0x8F split three combined names.
WAPSTACK_API extern constexpr const char* const gppWSP_Languages[286] = {
    "Afar", "aa",  // 0x01
    "Abkhazian", "ab",  // 0x02
    "Afrikaans", "af",  // 0x03
    "Amharic", "am",  // 0x04
    "Arabic", "ar",  // 0x05
    "Assamese", "as",  // 0x06
    "Aymara", "ay",  // 0x07
    "Azerbaijani", "az",  // 0x08
    "Bashkir", "ba",  // 0x09
    "Byelorussian", "be",  // 0x0A
    "Bulgarian", "bg",  // 0x0B
    "Bihari", "bh",  // 0x0C
    "Bislama", "bi",  // 0x0D
    "Bengali;Bangla", "bn",  // 0x0E
    "Tibetan", "bo",  // 0x0F
    "Breton", "br",  // 0x10
    "Catalan", "ca",  // 0x11
    "Corsican", "co",  // 0x12
    "Czech", "cs",  // 0x13
    "Welsh", "cy",  // 0x14
    "Danish", "da",  // 0x15
    "German", "de",  // 0x16
    "Bhutani", "dz",  // 0x17
    "Greek", "el",  // 0x18
    "English", "en",  // 0x19
    "Esperanto", "eo",  // 0x1A
    "Spanish", "es",  // 0x1B
    "Estonian", "et",  // 0x1C
    "Basque", "eu",  // 0x1D
    "Persian", "fa",  // 0x1E
    "Finnish", "fi",  // 0x1F
    "Fiji", "fj",  // 0x20
    "Urdu", "ur",  // 0x21
    "French", "fr",  // 0x22
    "Uzbek", "uz",  // 0x23
    "Irish", "ga",  // 0x24
    "Scots Gaelic", "gd",  // 0x25
    "Galician", "gl",  // 0x26
    "Guarani", "gn",  // 0x27
    "Gujarati", "gu",  // 0x28
    "Hausa", "ha",  // 0x29
    "Hebrew", "he",  // 0x2A
    "Hindi", "hi",  // 0x2B
    "Croatian", "hr",  // 0x2C
    "Hungarian", "hu",  // 0x2D
    "Armenian", "hy",  // 0x2E
    "Vietnamese", "vi",  // 0x2F
    "Indonesian", "id",  // 0x30
    "Wolof", "wo",  // 0x31
    "Xhosa", "xh",  // 0x32
    "Icelandic", "is",  // 0x33
    "Italian", "it",  // 0x34
    "Yoruba", "yo",  // 0x35
    "Japanese", "ja",  // 0x36
    "Javanese", "jw",  // 0x37
    "Georgian", "ka",  // 0x38
    "Kazakh", "kk",  // 0x39
    "Zhuang", "za",  // 0x3A
    "Cambodian", "km",  // 0x3B
    "Kannada", "kn",  // 0x3C
    "Korean", "ko",  // 0x3D
    "Kashmiri", "ks",  // 0x3E
    "Kurdish", "ku",  // 0x3F
    "Kirghiz", "ky",  // 0x40
    "Chinese", "zh",  // 0x41
    "Lingala", "ln",  // 0x42
    "Laothian", "lo",  // 0x43
    "Lithuanian", "lt",  // 0x44
    "Latvian,Lettish", "lv",  // 0x45
    "Malagasy", "mg",  // 0x46
    "Maori", "mi",  // 0x47
    "Macedonian", "mk",  // 0x48
    "Malayalam", "ml",  // 0x49
    "Mongolian", "mn",  // 0x4A
    "Moldavian", "mo",  // 0x4B
    "Marathi", "mr",  // 0x4C
    "Malay", "ms",  // 0x4D
    "Maltese", "mt",  // 0x4E
    "Burmese", "my",  // 0x4F
    "Ukrainian", "uk",  // 0x50
    "Nepali", "ne",  // 0x51
    "Dutch", "nl",  // 0x52
    "Norwegian", "no",  // 0x53
    "Occitan", "oc",  // 0x54
    "Oromo", "om",  // 0x55
    "Oriya", "or",  // 0x56
    "Punjabi", "pa",  // 0x57
    "Polish", "po",  // 0x58
    "Pashto,Pushto", "ps",  // 0x59
    "Portuguese", "pt",  // 0x5A
    "Quechua", "qu",  // 0x5B
    "Zulu", "zu",  // 0x5C
    "Kirundi", "rn",  // 0x5D
    "Romanian", "ro",  // 0x5E
    "Russian", "ru",  // 0x5F
    "Kinyarwanda", "rw",  // 0x60
    "Sanskrit", "sa",  // 0x61
    "Sindhi", "sd",  // 0x62
    "Sangho", "sg",  // 0x63
    "Serbo-Croatian", "sh",  // 0x64
    "Sinhalese", "si",  // 0x65
    "Slovak", "sk",  // 0x66
    "Slovenian", "sl",  // 0x67
    "Samoan", "sm",  // 0x68
    "Shona", "sn",  // 0x69
    "Somali", "so",  // 0x6A
    "Albanian", "sq",  // 0x6B
    "Serbian", "sr",  // 0x6C
    "Siswati", "ss",  // 0x6D
    "Sesotho", "st",  // 0x6E
    "Sundanese", "su",  // 0x6F
    "Swedish", "sv",  // 0x70
    "Swahili", "sw",  // 0x71
    "Tamil", "ta",  // 0x72
    "Telugu", "te",  // 0x73
    "Tajik", "tg",  // 0x74
    "Thai", "th",  // 0x75
    "Tigrinya", "ti",  // 0x76
    "Turkmen", "tk",  // 0x77
    "Tagalog", "tl",  // 0x78
    "Setswana", "tn",  // 0x79
    "Tonga", "to",  // 0x7A
    "Turkish", "tr",  // 0x7B
    "Tsonga", "ts",  // 0x7C
    "Tatar", "tt",  // 0x7D
    "Twi", "tw",  // 0x7E
    "Uighur", "ug",  // 0x7F
    "Undefined", "Undefined",  // 0x80
    "Nauru", "na",  // 0x81
    "Faeroese", "fo",  // 0x82
    "Frisian", "fy",  // 0x83
    "Interlingua", "ia",  // 0x84
    "Volapuk", "vo",  // 0x85
    "Interlingue", "ie",  // 0x86
    "Inupiak", "ik",  // 0x87
    "Yiddish", "yi",  // 0x88
    "Inuktitut", "iu",  // 0x89
    "Greenlandic", "kl",  // 0x8A
    "Latin", "la",  // 0x8B
    "Rhaeto-Romance", "rm",  // 0x8C
    "Bengali", "Bangla",  // 0x8D
    "Latvian", "Lettish",  // 0x8E
    "Pashto", "Pushto",  // 0x8F
};

WAPSTACK_API extern constexpr const char* const gppWSP_PushApplicationId[28] = {
    "x-wap-application:*",                 // 0x00
    "x-wap-application:push.sia",          // 0x01
    "x-wap-application:wml.ua",            // 0x02
    "x-wap-application:wta.ua",            // 0x03
    "x-wap-application:mms.ua",            // 0x04
    "x-wap-application:push.syncml",       // 0x05
    "x-wap-application:loc.ua",            // 0x06
    "x-wap-application:syncml.dm",         // 0x07
    "x-wap-application:drm.ua",            // 0x08
    "x-wap-application:emn.ua",            // 0x09
    "x-wap-application:wv.ua",             // 0x0A
    "x-wap-microsoft:localcontent.ua",     // 0x8000
    "x-wap-microsoft:IMclient.ua",         // 0x8001
    "x-wap-docomo:imode.mail.ua",          // 0x8002
    "x-wap-docomo:imode.mr.ua",            // 0x8003
    "x-wap-docomo:imode.mf.ua",            // 0x8004
    "x-motorola:location.ua",              // 0x8005
    "x-motorola:now.ua",                   // 0x8006
    "x-motorola:otaprov.ua",               // 0x8007
    "x-motorola:browser.ua",               // 0x8008
    "x-motorola:splash.ua",                // 0x8009
    "unused",                              // 0x800A
    "x-wap-nai:mvsw.command",              // 0x800B
    "unused",                              // 0x800C
    "unused",                              // 0x800D
    "unused",                              // 0x800E
    "unused",                              // 0x800F
    "x-wap-openwave:iota.ua",              // 0x8010
};

// 0x04 is unassigned: its placeholder is never returned by a lookup.
WAPSTACK_API extern constexpr const char* const gppWSP_Parameter[30] = {
    "Q",                 // 0x00
    "Charset",           // 0x01
    "Level",             // 0x02
    kPType,              // 0x03
    kUnassigned,         // 0x04
    kPName,              // 0x05
    kPFilename,          // 0x06
    "Differences",       // 0x07
    "Padding",           // 0x08
    kPType,              // 0x09
    kPStart,             // 0x0A
    kPStartinfo,         // 0x0B
    kPComment,           // 0x0C
    kPDomain,            // 0x0D
    "Max-Age",           // 0x0E
    kPPath,              // 0x0F
    "Secure",            // 0x10
    "SEC",               // 0x11
    "MAC",               // 0x12
    "Creation-date",     // 0x13
    "Modification-date", // 0x14
    "Read-date",         // 0x15
    "Size",              // 0x16
    kPName,              // 0x17
    kPFilename,          // 0x18
    kPStart,             // 0x19
    kPStartinfo,         // 0x1A
    kPComment,           // 0x1B
    kPDomain,            // 0x1C
    kPPath,              // 0x1D
};

#define P(i) gppWSP_Parameter[i]
WAPSTACK_API extern constexpr const char* const gppWSP_SortedParameter[21] = {
    P(0x01),  // Charset
    P(0x0C),  // Comment
    P(0x13),  // Creation-date
    P(0x07),  // Differences
    P(0x0D),  // Domain
    P(0x06),  // Filename
    P(0x02),  // Level
    P(0x12),  // MAC
    P(0x0E),  // Max-Age
    P(0x14),  // Modification-date
    P(0x05),  // Name
    P(0x08),  // Padding
    P(0x0F),  // Path
    P(0x00),  // Q
    P(0x15),  // Read-date
    P(0x11),  // SEC
    P(0x10),  // Secure
    P(0x16),  // Size
    P(0x0A),  // Start
    P(0x0B),  // Start-info
    P(0x03),  // Type
};
#undef P

WAPSTACK_API extern const int32_t gWSP_Header_Len = 72;
WAPSTACK_API extern const int32_t gWSP_SortedHeader_Len = 65;
WAPSTACK_API extern const int32_t gWSP_ContentType_Len = 78;
WAPSTACK_API extern const int32_t gWSP_ContentType_Ext_Len = 24;
WAPSTACK_API extern const int32_t gWSP_Languages_Len = 286;
WAPSTACK_API extern const int32_t gwWSP_CharacterSet_Len = 17;
WAPSTACK_API extern const int32_t gWSP_SortedParameter_Len = 21;
WAPSTACK_API extern const int32_t gWSP_Parameter_Len = 30;

WAPSTACK_API int32_t gWSP_ContentTypeLen = 52;

}  // extern "C"

namespace {

// Binary search of a sorted companion; the main-table number of the entry
// found (its lowest number), or -1.
int32_t lookup(const char* const* sorted, int32_t count, const char* const* main, int32_t mainCount,
               const char* text) {
  if (!text) return -1;
  int32_t low = 0, high = count - 1;
  while (low <= high) {
    int32_t middle = (low + high) / 2;
    int c = strcasecmp(sorted[middle], text);
    if (c == 0) {
      for (int32_t i = 0; i < mainCount; ++i)
        if (main[i] == sorted[middle]) return i;
      return -1;
    }
    if (c < 0)
      low = middle + 1;
    else
      high = middle - 1;
  }
  return -1;
}

constexpr int32_t kCharsetMib[17] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 17, 106, 1000, 2026};

}  // namespace

extern "C" {

WAPSTACK_API const char* SVC_wsp_decodeHeader(int32_t code) {
  return (code >= 0 && code < 72) ? gppWSP_Header[code] : nullptr;
}

WAPSTACK_API const char* SVC_wsp_decodeContentType(int32_t code) {
  return (code >= 0 && code < 78) ? gppWSP_ContentType[code] : nullptr;
}

WAPSTACK_API const char* SVC_wsp_decodeExtContentType(int32_t code) {
  if (code >= 0x0201 && code <= 0x020C) return gppWSP_ContentType_Ext[code - 0x0201];
  if (code >= 0x0300 && code <= 0x030B) return gppWSP_ContentType_Ext[12 + code - 0x0300];
  return nullptr;
}

WAPSTACK_API const char* SVC_wsp_decodeCharSet(int32_t mibEnum) {
  for (int32_t slot = 0; slot < 17; ++slot)
    if (kCharsetMib[slot] == mibEnum) return gppWSP_CharacterSet[slot];
  return nullptr;
}

WAPSTACK_API const char* SVC_wsp_decodeLanguage(int32_t code) {
  return (code >= 1 && code <= 0x8C) ? gppWSP_Languages[(code - 1) * 2 + 1] : nullptr;
}

WAPSTACK_API const char* SVC_wsp_decodeParameter(int32_t code) {
  return (code >= 0 && code < 30 && code != 4) ? gppWSP_Parameter[code] : nullptr;
}

WAPSTACK_API const char* SVC_wsp_decodeAppId(int32_t id) {
  if (id >= 0 && id <= 0x0A) return gppWSP_PushApplicationId[id];
  if (id >= 0x8000 && id <= 0x8010) return gppWSP_PushApplicationId[11 + id - 0x8000];
  return nullptr;
}

WAPSTACK_API int32_t SVC_wsp_encodeHeader(const char* name) {
  return lookup(gppWSP_SortedHeader, 65, gppWSP_Header, 72, name);
}

WAPSTACK_API int32_t SVC_wsp_encodeContentType(const char* type) {
  int32_t n = lookup(gppWSP_SortedContentType, 78, gppWSP_ContentType, 78, type);
  return (n >= 0 && n <= gWSP_ContentTypeLen) ? n : -1;
}

WAPSTACK_API int32_t SVC_wsp_encodeParameter(const char* name) {
  return lookup(gppWSP_SortedParameter, 21, gppWSP_Parameter, 30, name);
}

WAPSTACK_API int32_t SVC_wsp_encodeCharSet(const char* name) {
  if (!name) return -1;
  if (strcasecmp(name, "utf-8") == 0) return 106;
  int32_t slot = lookup(gppWSP_SortedCharacterSet, 17, gppWSP_CharacterSet, 17, name);
  return slot < 0 ? -1 : kCharsetMib[slot];
}

WAPSTACK_API int32_t SVC_wsp_encodeLanguage(const char* name) {
  if (!name) return -1;
  if (strcasecmp(name, "zh") == 0 || strcasecmp(name, "Chinese") == 0) return 0x41;
  if (strcasecmp(name, "en") == 0 || strcasecmp(name, "English") == 0) return 0x19;
  for (int32_t p = 0; p < 286; ++p) {
    if (strcasecmp(gppWSP_Languages[p], name) != 0) continue;
    int32_t pair = p / 2 + 1;
    switch (pair) {
      case 141: return 0x0E;
      case 142: return 0x45;
      case 143: return 0x59;
      default: return pair;
    }
  }
  return -1;
}

WAPSTACK_API int32_t fnWSP_SetEncodingVersion(int32_t version) {
  switch (version) {
    case 3: gWSP_ContentTypeLen = 55; break;
    case 4: gWSP_ContentTypeLen = 64; break;
    case 5: gWSP_ContentTypeLen = 78; break;
    default: gWSP_ContentTypeLen = 53; break;
  }
  return 0;
}

}  // extern "C"
