#include "bridge/redact.h"

#include "bridge/ascii.h"

namespace bridge {

std::string Redact(const std::string& line, const std::string& secret) {
  std::string out = line;
  if (!secret.empty())
    for (std::size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + 3))
      out.replace(at, secret.size(), "***");
  // The parameter's value ends where baresip's reader ends it (white space,
  // ';'), or at a quote or a JSON escape of the text around it.
  std::string lower = Lower(out);
  const std::string key = "auth_pass";
  for (std::size_t at = lower.find(key); at != std::string::npos; at = lower.find(key, at + 1)) {
    std::size_t v = at + key.size();
    while (v < out.size() && (out[v] == ' ' || out[v] == '\t')) ++v;
    if (v >= out.size() || out[v] != '=') continue;
    ++v;
    while (v < out.size() && (out[v] == ' ' || out[v] == '\t')) ++v;
    std::size_t end = out.find_first_of(" \t\r\n;\"\\", v);
    if (end == std::string::npos) end = out.size();
    if (out.compare(v, end - v, "***") == 0) continue;
    out.replace(v, end - v, "***");
    lower = Lower(out);
  }
  return out;
}

}  // namespace bridge
