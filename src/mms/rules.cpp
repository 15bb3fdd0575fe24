// The message types' rows, in the order of the type octets.
#include "mms/rules.h"

#include "wapstack/mms.h"

namespace wapstack::mms {

namespace {

constexpr Tid R = Tid::Required, O = Tid::Optional, N = Tid::None;

constexpr TypeRule kRules[] = {
    {MMS_M_SEND_REQ, R, true, true, {MMS_FROM, MMS_CONTENT_TYPE}},
    {MMS_M_SEND_CONF, R, false, false, {MMS_RESPONSE_STATUS}},
    {MMS_M_NOTIFICATION_IND, R, false, false,
     {MMS_MESSAGE_CLASS, MMS_MESSAGE_SIZE, MMS_EXPIRY, MMS_CONTENT_LOCATION}},
    {MMS_M_NOTIFYRESP_IND, R, false, false, {MMS_STATUS}},
    {MMS_M_RETRIEVE_CONF, O, true, false, {MMS_DATE, MMS_CONTENT_TYPE}},
    {MMS_M_ACKNOWLEDGE_IND, R, false, false, {}},
    {MMS_M_DELIVERY_IND, N, false, false, {MMS_MESSAGE_ID, MMS_TO, MMS_DATE, MMS_STATUS}},
    {MMS_M_READ_REC_IND, N, false, false, {MMS_MESSAGE_ID, MMS_TO, MMS_FROM, MMS_READ_STATUS}},
    {MMS_M_READ_ORIG_IND, N, false, false, {MMS_MESSAGE_ID, MMS_TO, MMS_FROM, MMS_DATE, MMS_READ_STATUS}},
    {MMS_M_FORWARD_REQ, R, false, true, {MMS_FROM, MMS_CONTENT_LOCATION}},
    {MMS_M_FORWARD_CONF, R, false, false, {MMS_RESPONSE_STATUS}},
    {MMS_M_MBOX_STORE_REQ, R, false, false, {MMS_CONTENT_LOCATION}},
    {MMS_M_MBOX_STORE_CONF, R, false, false, {MMS_STORE_STATUS}},
    {MMS_M_MBOX_VIEW_REQ, R, false, false, {}},
    {MMS_M_MBOX_VIEW_CONF, R, true, false, {MMS_RESPONSE_STATUS}},
    {MMS_M_MBOX_UPLOAD_REQ, R, true, false, {MMS_CONTENT_TYPE}},
    {MMS_M_MBOX_UPLOAD_CONF, R, false, false, {MMS_STORE_STATUS}},
    {MMS_M_MBOX_DELETE_REQ, R, false, false, {MMS_CONTENT_LOCATION}},
    {MMS_M_MBOX_DELETE_CONF, R, false, false, {}},
    {MMS_M_MBOX_DESCR, N, true, false, {MMS_CONTENT_LOCATION}},
    {MMS_M_DELETE_REQ, R, false, false, {MMS_CONTENT_LOCATION}},
    {MMS_M_DELETE_CONF, R, false, false, {}},
    {MMS_M_CANCEL_REQ, R, false, false, {MMS_CANCEL_ID}},
    {MMS_M_CANCEL_CONF, R, false, false, {}},
};

}  // namespace

const TypeRule* ruleOf(uint8_t type) {
  if (type < MMS_M_SEND_REQ || type > MMS_M_CANCEL_CONF) return nullptr;
  return &kRules[type - MMS_M_SEND_REQ];
}

static_assert(sizeof kRules / sizeof kRules[0] == MMS_M_CANCEL_CONF - MMS_M_SEND_REQ + 1, "a row per type");

bool repeatable(uint8_t code, uint8_t type) {
  switch (code) {
    case MMS_BCC: case MMS_CC: case MMS_TO:
    case MMS_PREVIOUSLY_SENT_BY: case MMS_PREVIOUSLY_SENT_DATE:
    case MMS_MM_STATE: case MMS_MM_FLAGS: case MMS_ATTRIBUTES:
      return true;
    case MMS_CONTENT_LOCATION:
      return type == MMS_M_MBOX_VIEW_REQ || type == MMS_M_MBOX_VIEW_CONF || type == MMS_M_MBOX_DELETE_REQ ||
             type == MMS_M_DELETE_REQ || indexedStatus(type);
    case MMS_RESPONSE_STATUS: case MMS_RESPONSE_TEXT:
      return indexedStatus(type);
    default:
      return false;
  }
}

}  // namespace wapstack::mms
