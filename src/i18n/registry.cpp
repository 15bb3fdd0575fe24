// Charset numbers and names: the MIBenum tables carried in WSP and WBXML, and
// the name table that gives the CharsetId of a converter.
#include "i18n/registry.h"

#include "wapstack/i18n.h"

namespace wapstack::i18n {

// Maps charset names to the numeric ids that select a converter, and pairs numeric charset tokens
// with names. A name goes through SVC_common_getCharsetFromName, which scans this table from the
// top and returns the id of the first row that matches without regard to ASCII case. A token takes
// two steps: its index in CharacterSetToken picks a name in CharacterSetStr, and that name can
// then be looked up here. Finding an id does not mean it can be converted; isSupportedCharset
// answers that separately.
const CharsetName CharsetNameTable[] = {
    {"iso-ir-100", 28591}, {"ISO_8859-1", 28591}, {"ISO-8859-1", 28591}, {"ISO8859-1", 28591},
    {"latin1", 28591}, {"l1", 28591}, {"IBM819", 28591}, {"CP819", 28591},
    {"csISOLatin1", 28591}, {"US-ASCII", 28591}, {"windows-1252", 28591},

    {"iso-ir-101", 28592}, {"ISO_8859-2", 28592}, {"ISO-8859-2", 28592}, {"ISO8859-2", 28592},
    {"latin2", 28592}, {"l2", 28592}, {"csISOLatin2", 28592}, {"windows-1250", 28592},

    {"iso-ir-109", 28593}, {"ISO_8859-3", 28593}, {"ISO-8859-3", 28593}, {"ISO8859-3", 28593},
    {"latin3", 28593}, {"l3", 28593}, {"csISOLatin3", 28593},

    {"iso-ir-110", 28594}, {"ISO_8859-4", 28594}, {"ISO-8859-4", 28594}, {"ISO8859-4", 28594},
    {"latin4", 28594}, {"l4", 28594}, {"csISOLatin4", 28594},

    {"iso-ir-144", 28595}, {"ISO_8859-5", 28595}, {"ISO-8859-5", 28595}, {"ISO8859-5", 28595},
    {"cyrillic", 28595}, {"csISOLatinCyrillic", 28595}, {"windows-1251", 28595},

    {"iso-ir-127", 28596}, {"ISO_8859-6", 28596}, {"ISO-8859-6", 28596}, {"ISO8859-6", 28596},
    {"ECMA-114", 28596}, {"ASMO-708", 28596}, {"arabic", 28596}, {"csISOLatinArabic", 28596},
    {"windows-1256", 28596},

    {"iso-ir-126", 28597}, {"ISO_8859-7", 28597}, {"ISO-8859-7", 28597}, {"ISO8859-7", 28597},
    {"ELOT_928", 28597}, {"ECMA-118", 28597}, {"greek", 28597}, {"greek8", 28597},
    {"windows-1253", 28597},

    {"iso-ir-138", 28598}, {"ISO_8859-8", 28598}, {"ISO-8859-8", 28598}, {"ISO8859-8", 28598},
    {"hebrew", 28598}, {"csISOLatinHebrew", 28598}, {"windows-1255", 28598},

    {"iso-ir-148", 28599}, {"ISO_8859-9", 28599}, {"ISO-8859-9", 28599}, {"ISO8859-9", 28599},
    {"latin5", 28599}, {"l5", 28599}, {"csISOLatin5", 28599}, {"windows-1254", 28599},

    {"ISO-8859-10", 865}, {"ISO8859-10", 865}, {"iso-ir-157", 865}, {"l6", 865},
    {"ISO_8859-10:1992", 865}, {"ISO_8859-10", 865}, {"csISOLatin6", 865}, {"latin6", 865},

    {"ISO-8859-11", 874}, {"ISO8859-11", 874}, {"tis-620", 874}, {"windows-874", 874},

    {"ISO-8859-13", 1257}, {"windows-1257", 1257},

    {"ISO-8859-14", 38598}, {"ISO8859-14", 38598}, {"iso-ir-199", 38598},
    {"ISO_8859-14:1998", 38598}, {"ISO_8859-14", 38598}, {"latin8", 38598},
    {"iso-celtic", 38598}, {"l8", 38598},

    {"ISO-8859-15", 28605}, {"ISO_8859-15", 28605}, {"ISO8859-15", 28605}, {"Latin-9", 28605},

    {"ISO-8859-16", 28606}, {"iso-ir-226", 28606}, {"ISO_8859-16:2001", 28606},
    {"ISO_8859-16", 28606}, {"latin10", 28606}, {"l10", 28606},

    // "GB2312" itself is read as GBK, its superset; its aliases are the strict set.
    {"GBK", 936}, {"CP936", 936}, {"MS936", 936}, {"windows-936", 936}, {"GB2312", 936},

    {"iso-ir-58", 20936}, {"chinese", 20936}, {"csISO58GB231280", 20936}, {"csGB2312", 20936},

    {"BIG5", 950}, {"csBig5", 950}, {"BIG5-HKSCS", 950}, {"EUC-TW", 950},

    {"utf8", 65001}, {"utf-8", 65001},
    {"utf16le", 1200}, {"utf-16le", 1200},
    {"utf16be", 1201}, {"utf-16be", 1201},

    // Known by name, but there is no converter for it.
    {"macDevanagari", 57002},
};

const int32_t kCharsetNameCount = sizeof(CharsetNameTable) / sizeof(CharsetNameTable[0]);
// Adding or removing a row stops the build until this number is changed too, so the table cannot
// change size unnoticed.
static_assert(sizeof(CharsetNameTable) / sizeof(CharsetNameTable[0]) == 125);

// The list is kept by hand beside the name table: it holds each id found there except 57002, which
// has a name but no converter. A new id needs a case here as well as its rows in the table.
bool isSupportedCharset(int32_t charsetId) {
  switch (charsetId) {
    case 28591: case 28592: case 28593: case 28594: case 28595: case 28596: case 28597:
    case 28598: case 28599: case 865: case 874: case 1257: case 38598: case 28605: case 28606:
    case 936: case 20936: case 950: case 65001: case 1200: case 1201:
      return true;
    default:
      return false;
  }
}

namespace {

// ASCII case folding only: charset names are ASCII, and the comparison must
// not depend on the process locale.
bool equalsIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    // Only A to Z are folded, by the fixed distance of 32 to the lower-case letter; bytes above
    // 0x7F must match exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    // Testing for a difference before the terminator keeps the loop inside both strings: "latin1"
    // against "latin10" stops at index 6, where 0 meets '0'.
    if (x != y) return false;
    if (x == 0) return true;
  }
}

}  // namespace

}  // namespace wapstack::i18n

extern "C" {

// Exported data: declared with its visibility in wapstack/i18n.h.
// 1015 (UTF-16 of unstated byte order) is named like 1014.
const int32_t CharacterSetToken[WAPSTACK_CHARSET_TOKEN_COUNT] = {
    3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 17, 106, 1013, 1014, 1015, 1000, 1001, 2026,
};

// Parallel to CharacterSetToken: entry i here names token i there, so both must be edited together
// and in the same order. For example, index 11 pairs 106 with "UTF-8". The tokens are not in
// ascending order (1000 follows 1015), which rules out a binary search. SHIFT-JIS, UCS2 and
// UCS4-4321 have no row in the name table, so looking them up gives -1.
const char* const CharacterSetStr[WAPSTACK_CHARSET_TOKEN_COUNT] = {
    "US-ASCII",   "ISO-8859-1", "ISO-8859-2", "ISO-8859-3", "ISO-8859-4", "ISO-8859-5",
    "ISO-8859-6", "ISO-8859-7", "ISO-8859-8", "ISO-8859-9", "SHIFT-JIS",  "UTF-8",
    "UTF-16BE",   "UTF-16LE",   "UTF-16LE",   "UCS2",       "UCS4-4321",  "BIG5",
};

WAPSTACK_API int32_t SVC_common_getCharsetFromName(const char* name) {
  using namespace wapstack::i18n;
  // A null name and an unknown one give the same answer, -1.
  if (!name) return -1;
  // The whole name must match, with no trimming and no skipping of punctuation, which is why
  // spellings such as "utf8" and "utf-8" have rows of their own.
  for (const CharsetName& row : CharsetNameTable)
    if (equalsIgnoringCase(row.name, name)) return row.id;
  return -1;
}

}  // extern "C"
