// The default header sets: the request headers sent when a request carries
// none, and the headers of the session's Connect.
#include "wapstack/wsp.h"

// The handset's UAProf document; a build setting.
#ifndef WAPSTACK_UAPROF_URL
#define WAPSTACK_UAPROF_URL "http://wap.zentor.com/uaprof/Z500.xml"
#endif

extern "C" {

WAPSTACK_API extern const char* const gppWAP_Header2[8] = {
    "Accept",
    "text/vnd.wap.wml,application/wml+xml,text/vnd.wap.wmlscript,application/vnd.wap.wmlc,"
    "application/vnd.wap.wmlscriptc,image/vnd.wap.wbmp,application/vnd.wap.mms-message,"
    "application/vnd.zovavor.vmd,application/vnd.vmd,application/vnd.zovavor.vmd,text/plain,text/html",
    "User-Agent",
    "Velmora-VM2/1.0 UP.Browser/6.2.VELMORA MMP/1.0",
    "Accept-Charset",
    "utf-8",
    "Accept-Language",
    "en",
};

WAPSTACK_API extern const char* const gppWAP_WapConnectHeader[10] = {
    "Accept",         "*/*",
    "Encoding-Version", "1.2",
    "User-Agent",     "Zentor-Z500/OC02-1-1.58-0618/www/MIDP-1.0 Configuration/CLDC-1.0",
    "Accept-Charset", "utf-8",
    "Profile",        WAPSTACK_UAPROF_URL,
};

}  // extern "C"
