/*
 * Turns the JSON text of one frame into a BaresipMessage, and a command into a framed JSON object.
 * The netstring is already taken off when ParseBaresipMessage gets the text, while EncodeCommand
 * puts it on itself. The token given to EncodeCommand is what the bridge later looks up when a
 * response carries it back. A parse either fills the whole result or returns false with a reason
 * and leaves the result untouched.
 */
#include "bridge/baresip_message.h"

#include <nlohmann/json.hpp>

#include "bridge/netstring.h"

namespace bridge {
namespace {

using nlohmann::json;

// A string field: absent is empty, any other type is a fault of the stream.
bool StringField(const json& object, const char* name, std::string* out) {
  auto it = object.find(name);
  // An absent or null field leaves `out` as it was, which is empty only because the caller passes
  // a fresh message.
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  *out = it->get<std::string>();
  return true;
}

// Unlike StringField, an absent field is a failure here: a response without "ok" is refused.
bool BoolField(const json& object, const char* name, bool* out) {
  auto it = object.find(name);
  if (it == object.end()) return false;
  if (!it->is_boolean()) return false;
  *out = it->get<bool>();
  return true;
}

}  // namespace

bool ParseBaresipMessage(const std::string& text, BaresipMessage* out, std::string* error) {
  // With exceptions off, bad JSON gives a discarded value to test instead of a throw.
  json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    *error = "baresip: a frame that is not JSON";
    return false;
  }
  if (!doc.is_object()) {
    *error = "baresip: a frame that is not a JSON object";
    return false;
  }
  BaresipMessage m;
  bool flag = false;
  // A "response" that is absent, false or not a boolean falls through to the event test.
  if (BoolField(doc, "response", &flag) && flag) {
    m.kind = BaresipMessage::Kind::kResponse;
    if (!BoolField(doc, "ok", &m.ok) || !StringField(doc, "data", &m.data) || !StringField(doc, "token", &m.token)) {
      *error = "baresip: a response with a field of the wrong type";
      return false;
    }
  } else if (BoolField(doc, "event", &flag) && flag) {
    m.kind = BaresipMessage::Kind::kEvent;
    if (!StringField(doc, "type", &m.type) || !StringField(doc, "class", &m.eventClass) ||
        !StringField(doc, "direction", &m.direction) || !StringField(doc, "peeruri", &m.peerUri) ||
        !StringField(doc, "peerdisplayname", &m.peerName) || !StringField(doc, "id", &m.id) ||
        !StringField(doc, "param", &m.param) || !StringField(doc, "accountaor", &m.accountAor)) {
      *error = "baresip: an event with a field of the wrong type";
      return false;
    }
    // StringField accepts a missing "type", so an event without one is caught here.
    if (m.type.empty()) {
      *error = "baresip: an event without a type";
      return false;
    }
  } else {
    *error = "baresip: a frame that is neither a response nor an event";
    return false;
  }
  *out = std::move(m);
  return true;
}

std::string EncodeCommand(const std::string& command, const std::string& params, const std::string& token) {
  json doc = {{"command", command}, {"params", params}, {"token", token}};
  // Invalid UTF-8 (from a device name, say) is replaced, never thrown at.
  return Netstring(doc.dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace bridge
